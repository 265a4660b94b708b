// Names for PHYLIP programs and back: clean --phylip-names leaves every name distinct,
// convert --to phylip-strict writes ten distinct characters, --name-map writes the map, and
// rename puts the original names back into trees (hand-made, IQ-TREE's, PHYLIP neighbor's).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "../interop/interop.h"
#include "tool_runner.h"

namespace {

using msakit_test::write_file;
using msakit_tool_test::run_tool;

class Names : public ::testing::Test {
protected:
    // Runs with the scratch folder as working directory, so the bare file names in the arguments
    // and those given to read() and dir.file() mean the same files.
    msakit_test::ChildResult tool(const std::vector<std::string> &args) {
        return run_tool(args, dir.path());
    }
    std::string read(const std::string &name) { return msakit_test::read_file(dir.file(name)); }
    msakit_test::ScratchDir dir;
};

// Names MSAfixnamesphy leaves equal (a rewritten name is not compared with earlier rows), and
// names that collide after cutting to ten.
const std::string kAwkward =
    ">ABCDEFGHI1\nACGTACGTAC\n>ABCDEFGHIJ\nACGTACGTAA\n>ABCDEFGHIJ\nACGTACGAAC\n"
    ">Bacillus subtilis A\nACGTACTTAC\n>Bacillus subtilis B\nACGTAGGTAC\n";

// Rows get their names in order, and a name already taken has its end replaced by a number. The
// third row repeats ABCDEFGHIJ, so it becomes ABCDEFGH_1. "Bacillus subtilis A" is cut to its
// first ten characters with the blank as an underscore, Bacillus_s; B would give the same and
// becomes Bacillus_1.
TEST_F(Names, CleanPhylipNamesLeavesEveryNameDistinctAndWritesTheMap) {
    write_file(dir.file("in.fa"), kAwkward);
    const auto r = tool({"clean", "in.fa", "--to", "phylip", "--phylip-names", "--name-map",
                         "names.tsv", "-o", "out.phy"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read("out.phy"),
              "5 10\nABCDEFGHI1           ACGTACGTAC\nABCDEFGHIJ           ACGTACGTAA\n"
              "ABCDEFGH_1           ACGTACGAAC\nBacillus_s           ACGTACTTAC\n"
              "Bacillus_1           ACGTAGGTAC\n\n\n");
    // The map has one line for each row, in row order, new name first, with unchanged names
    // included. ABCDEFGHIJ therefore stands twice on the right, once for each row that had it.
    EXPECT_EQ(read("names.tsv"),
              "ABCDEFGHI1\tABCDEFGHI1\nABCDEFGHIJ\tABCDEFGHIJ\nABCDEFGH_1\tABCDEFGHIJ\n"
              "Bacillus_s\tBacillus subtilis A\nBacillus_1\tBacillus subtilis B\n");
    // Our own reader takes the result back with five names (no ERROR80, no lost row).
    const auto info = tool({"info", "out.phy"});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("rows: 5\n"), std::string::npos) << info.out;
}

TEST_F(Names, ConvertToStrictPhylipWritesTenDistinctCharactersAndTheMap) {
    write_file(dir.file("in.fa"), kAwkward);
    const auto r = tool(
        {"convert", "in.fa", "--to", "phylip-strict", "--name-map", "map.tsv", "-o", "strict.phy"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The names are the ones clean gives, but the sequence follows after a single blank instead of
    // wide padding.
    EXPECT_EQ(read("strict.phy"),
              "5 10\nABCDEFGHI1 ACGTACGTAC\nABCDEFGHIJ ACGTACGTAA\nABCDEFGH_1 ACGTACGAAC\n"
              "Bacillus_s ACGTACTTAC\nBacillus_1 ACGTAGGTAC\n\n\n");
    EXPECT_EQ(read("map.tsv"),
              "ABCDEFGHI1\tABCDEFGHI1\nABCDEFGHIJ\tABCDEFGHIJ\nABCDEFGH_1\tABCDEFGHIJ\n"
              "Bacillus_s\tBacillus subtilis A\nBacillus_1\tBacillus subtilis B\n");
    // One row: its map holds that row only, under the name the one-row file gives it.
    const auto one = tool({"convert", "in.fa", "--to", "phylip-strict", "--row", "5", "--name-map",
                           "one.tsv", "-o", "-"});
    ASSERT_EQ(one.exit_code, 0) << one.err;
    // With no other row to collide with, "Bacillus subtilis B" gets Bacillus_s here, the name that
    // stands for A in map.tsv. A map therefore fits only the output it was written with.
    EXPECT_EQ(one.out, "1 10\nBacillus_s ACGTAGGTAC\n\n\n");
    EXPECT_EQ(read("one.tsv"), "Bacillus_s\tBacillus subtilis B\n");
}

// A refused command exits with 2 and names the problem on the first line of its error output; only
// that line is compared.
TEST_F(Names, NameMapUsageErrors) {
    write_file(dir.file("in.fa"), kAwkward);
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"convert", "in.fa", "--to", "phylip", "--name-map", "m", "-o", "-"},
         "msakit convert: --name-map goes with --to phylip-strict"},
        {{"clean", "in.fa", "--to", "phylip", "--name-map", "m", "-o", "-"},
         "msakit clean: --name-map requires --phylip-names"},
        {{"rename", "t.nwk"}, "msakit rename: --name-map is required"},
    };
    for (const Case &c : cases) {
        const auto r = tool(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args[0];
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << r.err;
        // The first two cases name "m" as their map, and a refused command must not leave it
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("m"))) << c.args[0];
    }
    write_file(dir.file("bad.tsv"), "a\tb\nno tab here\n");
    write_file(dir.file("t.nwk"), "(a,b);\n");
    const auto r = tool({"rename", "t.nwk", "--name-map", "bad.tsv"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "msakit rename: line 2 of the name map bad.tsv is not 'new name<TAB>original "
              "name'");
}

TEST_F(Names, RenameReplacesWholeLabelsOnly) {
    // The names cover what quoting depends on: blanks, parentheses and apostrophes need quotes in
    // a tree, Homo_sapiens does not. The key 0.1 is also a branch length in the first tree and
    // must stay untouched there.
    write_file(dir.file("map.tsv"),
               "Bacillus_s\tBacillus subtilis A\nBacillus_1\tBacillus (sp.) 'B'\n"
               "Homo_sapie\tHomo_sapiens\n0.1\tnever a branch length\n");
    // An apostrophe inside a quoted label is doubled, so Bacillus (sp.) 'B' is written as
    // 'Bacillus (sp.) ''B'''. Comments in square brackets, white space and branch lengths must
    // come through as they were.
    struct Case {
        std::string tree, want;
    } cases[] = {
        {"(Bacillus_s:0.1,Homo_sapie:0.2,other:0.3);\n",
         "('Bacillus subtilis A':0.1,Homo_sapiens:0.2,other:0.3);\n"},
        // Quoted labels, comments, labels that only begin with a mapped name, inner labels.
        {"('Bacillus_1':0.2,[Bacillus_s]Bacillus_s_x:1,(Homo_sapie)Bacillus_1: 0.1);",
         "('Bacillus (sp.) ''B''':0.2,[Bacillus_s]Bacillus_s_x:1,(Homo_sapiens)'Bacillus (sp.) "
         "''B''': 0.1);"},
        {"( Homo_sapie ,\n\tBacillus_s\n);", "( Homo_sapiens ,\n\t'Bacillus subtilis A'\n);"},
    };
    for (const Case &c : cases) {
        write_file(dir.file("t.nwk"), c.tree);
        const auto r = tool({"rename", "t.nwk", "--name-map", "map.tsv"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.want);
    }
    // t.nwk still holds the last tree of the loop, hence cases[2] as the expected text.
    const auto to_file = tool({"rename", "t.nwk", "--name-map", "map.tsv", "-o", "renamed.nwk"});
    EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
    EXPECT_EQ(read("renamed.nwk"), cases[2].want);
    // The same command again: renamed.nwk now exists and --force is not given, so it is refused.
    EXPECT_EQ(tool({"rename", "t.nwk", "--name-map", "map.tsv", "-o", "renamed.nwk"}).exit_code, 2);
}

// Every original name stands in the renamed tree, and no renamed one is left.
void expect_original_names(const std::string &tree, const std::string &map) {
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        const std::string renamed = line.substr(0, line.find('\t'));
        const std::string original = line.substr(line.find('\t') + 1);
        // A name with a blank must stand in quotes in the tree, so the quoted form is searched
        // for. Blanks are the only characters looked at, which is enough for the names the caller
        // makes.
        const bool bare = original.find(' ') == std::string::npos;
        EXPECT_NE(tree.find(bare ? original : "'" + original + "'"), std::string::npos)
            << original << " in " << tree;
        if (renamed != original) {
            // A leaf label follows "(" or "," and ends at the ":" of its branch length. Searching
            // with these around it keeps a new name from matching inside a longer label.
            EXPECT_EQ(tree.find("(" + renamed + ":"), std::string::npos) << tree;
            EXPECT_EQ(tree.find("," + renamed + ":"), std::string::npos) << tree;
        }
    }
}

// Strict PHYLIP of names that collide after cutting goes through IQ-TREE and through PHYLIP's
// dnadist + neighbor; rename gives their trees the original names.
TEST_F(Names, TreesFromIqtreeAndNeighborGetTheOriginalNamesBack) {
    // Six aligned rows: one random ancestor with point changes, seeded.
    std::mt19937 random(7);
    std::string ancestor;
    for (int c = 0; c < 120; ++c) ancestor += "ACGT"[random() % 4];
    std::string fasta;
    for (int row = 1; row <= 6; ++row) {
        std::string seq = ancestor;
        // Row 1 gets 6 draws and row 6 gets 36, so the rows lie at different distances from the
        // ancestor. These are upper limits, as a draw can hit the same column twice or put back
        // the same base.
        for (int k = 0; k < 6 * row; ++k) seq[random() % seq.size()] = "ACGT"[random() % 4];
        // All six names share their first ten characters, "Bacillus s", so cutting alone would
        // make them equal and only the map can tell the rows apart.
        fasta += ">Bacillus subtilis strain " + std::to_string(row) + "\n" + seq + "\n";
    }
    write_file(dir.file("in.fa"), fasta);
    ASSERT_EQ(
        tool({"convert", "in.fa", "--to", "phylip-strict", "--name-map", "map.tsv", "-o", "x.phy"})
            .exit_code,
        0);
    const std::string map = read("map.tsv");
    // An empty path means the program was not found; its part is then left out and the other can
    // still run.
    const std::string iqtree = msakit_interop::find_program("iqtree2");
    if (!iqtree.empty()) {
        const auto run = msakit_interop::run(
            {iqtree, "-s", "x.phy", "-m", "JC", "--fast", "-nt", "1", "-seed", "1", "-quiet"},
            dir.path());
        ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
        // IQ-TREE names its tree after the alignment file, with .treefile added.
        const auto r = tool({"rename", "x.phy.treefile", "--name-map", "map.tsv"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_original_names(r.out, map);
    }
    const std::string dnadist = msakit_interop::phylip_program("dnadist");
    const std::string neighbor = msakit_interop::phylip_program("neighbor");
    if (!dnadist.empty() && !neighbor.empty()) {
        // PHYLIP's programs take no file arguments: they read "infile" and write "outfile" and
        // "outtree" in the working directory. The "Y" on standard input accepts the settings in
        // their menu.
        std::filesystem::copy_file(dir.file("x.phy"), dir.file("infile"));
        ASSERT_EQ(msakit_interop::run({dnadist}, dir.path(), "Y\n").exit_code, 0);
        // dnadist's distances become neighbor's input, replacing the alignment. Moving outfile
        // away also matters because neighbor writes a file of that name and would ask about an
        // existing one, using up the single "Y" meant for its menu.
        std::filesystem::rename(dir.file("outfile"), dir.file("x.dist"));
        std::filesystem::rename(dir.file("x.dist"), dir.file("infile"));
        const auto nj = msakit_interop::run({neighbor}, dir.path(), "Y\n");
        ASSERT_EQ(nj.exit_code, 0) << nj.out;
        const auto r = tool({"rename", "outtree", "--name-map", "map.tsv"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        expect_original_names(r.out, map);
        // neighbor read six distinct taxa.
        std::set<std::string> taxa;
        std::istringstream lines(map);
        // The new names are exactly ten characters long, so the first ten characters of a map line
        // are the whole name.
        for (std::string line; std::getline(lines, line);) taxa.insert(line.substr(0, 10));
        EXPECT_EQ(taxa.size(), 6u);
    }
    // Skipped only if neither route could run; one complete route is enough for the test to count.
    if (iqtree.empty() && (dnadist.empty() || neighbor.empty())) {
        GTEST_SKIP() << "neither iqtree2 nor PHYLIP's dnadist and neighbor found";
    }
}

}  // namespace
