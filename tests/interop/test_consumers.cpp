// The consumers: what we write from alignments with awkward names (blanks, punctuation, long
// shared prefixes, names that a cut to 10 or 16 characters makes equal) must open in the
// programs people run next, which must find every taxon under a distinct name: RAxML, IQ-TREE,
// PhyML, MrBayes, FastTree, dnadist and neighbor, hmmbuild, and Biopython on every format we
// write. Names in a tree that a program wrote from our renamed taxa go back to the originals
// with `msakit rename --name-map`. A missing program skips its test with its Debian package.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "interop_test.h"

namespace {

using namespace msakit_interop;

// Families of invented sequences (family_fasta), padded with '-' to one length so that each is
// an alignment. Blanks, Newick and NEXUS punctuation, names alike in their first 10 and 16
// characters, and a short name ("Bacillus_2") that a numbered cut name can run into:
const Kin kAwkward{
    "awkward",
    1001,
    "ACGT",
    120,
    {"Homo sapiens 1", "Homo sapiens 2", "sp|P69905|HBA_HUMAN", "E.coli_K-12", "gene(6)", "it's",
     "Bacillus_subtilis_A1", "Bacillus_subtilis_A2", "Bacillus_subtilis_B1", "Bacillus_2",
     "Homo_sapiens_gene_A", "Homo_sapiens_gene_B"},
    "DNA"};
const Kin kAwkwardProtein{"awkprot",
                          1002,
                          "ACDEFGHIKLMNPQRSTVWY",
                          100,
                          {"sp|P69905|HBA_HUMAN", "sp|P69905|HBA_MOUSE", "sp|P68871|HBB_HUMAN",
                           "Homo sapiens 1", "Homo sapiens 2", "gene(6)", "it's", "E.coli_K-12"},
                          "protein"};
// Nucleotides that NEXUS must declare as such: RNA, and DNA with IUPAC codes (N R Y K M S W make
// up about a third of its residues).
const Kin kRna{"rna",
               1005,
               "ACGU",
               90,
               {"Bacillus_subtilis_16S_A", "Bacillus_subtilis_16S_B", "E.coli_K12_16S",
                "Homo_sapiens_18S_rRNA"},
               "RNA"};
const Kin kIupac{"iupac",
                 1006,
                 "ACGTACGTACGTNRYKMSW",
                 90,
                 {"Bacillus_subtilis_A1", "Bacillus_subtilis_A2", "E.coli_K12", "Homo_sapiens_1"},
                 "DNA"};
// Long names that tree programs take as we write them (blanks as '_'): no Newick punctuation.
const Kin kLong{"long",
                1003,
                "ACGT",
                110,
                {"Homo sapiens 1", "Homo sapiens 2", "sp|P69905|HBA_HUMAN", "E.coli_K-12",
                 "Bacillus_subtilis_A1", "Bacillus_subtilis_A2", "Bacillus_subtilis_B1",
                 "Homo_sapiens_gene_A", "Homo_sapiens_gene_B"},
                "DNA"};
// Long names that need no quotes in NEXUS, alike in their first 16 characters.
const Kin kPrefixes{
    "prefixes",
    1004,
    "ACGT",
    100,
    {"Bacillus_subtilis_A1", "Bacillus_subtilis_A2", "Bacillus_subtilis_B1", "Bacillus_subtilis_B2",
     "Homo_sapiens_gene_A", "Homo_sapiens_gene_B", "E.coli_K12"},
    "DNA"};

std::string blanks_as_underscores(std::string name) {
    for (char &c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// IQ-TREE's own renaming: a character other than a letter, a digit or one of _-./| becomes '_'.
std::string iqtree_name(std::string name) {
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("_-./|", c)) c = '_';
    }
    return name;
}

// The leaf labels of a Newick tree, in order: quoted labels unquoted ('' is a quote), unquoted
// labels as written; internal labels, branch lengths and [comments] skipped.
std::vector<std::string> newick_leaves(const std::string &tree) {
    std::vector<std::string> leaves;
    bool at_leaf = false;
    for (std::size_t i = 0; i < tree.size();) {
        const char c = tree[i];
        if (c == '(' || c == ',' || c == ')') {
            at_leaf = c != ')';
            ++i;
        } else if (c == '[') {
            i = std::min(tree.find(']', i), tree.size() - 1) + 1;
        } else if (c == ':') {
            while (i < tree.size() && !std::strchr(",();", tree[i])) ++i;
        } else if (c == ';') {
            break;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            std::string label;
            if (c == '\'') {
                for (++i; i < tree.size(); ++i) {
                    if (tree[i] != '\'') {
                        label += tree[i];
                    } else if (i + 1 < tree.size() && tree[i + 1] == '\'') {
                        label += tree[++i];
                    } else {
                        ++i;
                        break;
                    }
                }
            } else {
                while (i < tree.size() && !std::strchr(",():;[", tree[i])) label += tree[i++];
                while (!label.empty() && std::isspace(static_cast<unsigned char>(label.back())))
                    label.pop_back();
            }
            if (at_leaf) leaves.push_back(label);
            at_leaf = false;
        }
    }
    return leaves;
}

// A consumer found `found`: as many taxa as we wrote, all distinct, and the names `expected`.
void expect_taxa(std::vector<std::string> found, std::vector<std::string> expected,
                 const std::string &what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(found.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size())
        << "repeated names";
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

std::vector<std::string> names_of(const std::vector<Row> &rows) {
    std::vector<std::string> names;
    for (const Row &row : rows) names.push_back(row.name);
    return names;
}

// The lines of `text` that start with `prefix` (after leading blanks), without it.
std::vector<std::string> lines_after(const std::string &text, const std::string &prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0)
            found.push_back(line.substr(start + prefix.size()));
    }
    return found;
}

// One file of ours for a consumer: `msakit COMMAND family --to TO` (clean makes PHYLIP names),
// with a name map when `mapped`, and further options.
struct Job {
    const Kin &kin;
    std::string command, to;
    bool mapped = false;
    std::vector<std::string> extra = {};
};

class Consumers : public Interop {
protected:
    // The file a job writes, its name map, and the words that say what it is.
    struct Written {
        std::string path, map, what;
    };
    Written write(const Job &job) {
        std::vector<std::string> extra = job.extra;
        if (job.command == "clean") extra.push_back("--phylip-names");
        const std::string map = file(job.kin.label + "." + std::to_string(outputs + 1) + ".map");
        if (job.mapped) extra.insert(extra.end(), {"--name-map", map});
        const std::string path = ours(job.kin, job.command, job.to, extra);
        std::string what = job.kin.label + " " + job.command + " --to " + job.to;
        for (const std::string &word : job.extra) what += " " + word;
        return {path, job.mapped ? map : "", what};
    }

    // The family's alignment as FASTA in the scratch folder.
    std::string aligned(const Kin &kin) {
        const std::string path = file(kin.label + ".fa");
        if (fs::exists(path)) return path;
        std::vector<Row> rows;
        std::istringstream fasta(family_fasta(kin.seed, kin.alphabet, kin.length, kin.names));
        for (std::string line; std::getline(fasta, line);) {
            if (line[0] == '>') {
                rows.push_back({line.substr(1), ""});
            } else {
                rows.back().text += line;
            }
        }
        std::size_t width = 0;
        for (const Row &row : rows) width = std::max(width, row.text.size());
        std::string text;
        for (Row &row : rows) {
            row.text.resize(width, '-');
            text += ">" + row.name + "\n" + row.text + "\n";
        }
        msakit_test::write_file(path, text);
        return path;
    }

    // Our file of the family: `msakit COMMAND family.fa --to TO -o PATH` and the extra options.
    std::string ours(const Kin &kin, const std::string &command, const std::string &to,
                     const std::vector<std::string> &extra = {}) {
        const std::string path =
            file(kin.label + "." + std::to_string(++outputs) + "." + command + "." + to);
        std::vector<std::string> argv = {msakit, command, aligned(kin), "--to",
                                         to,     "-o",    path,         "--force"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ok(argv);
        return path;
    }

    // The names of a file as our library reads it back.
    std::vector<std::string> our_names(const std::string &path) {
        return names_of(load_with_library(path));
    }

    // `msakit rename TREE --name-map MAP` puts the family's original names back into a tree.
    void expect_renamed(const std::string &tree, const std::string &map, const Kin &kin,
                        const std::string &what) {
        const std::string renamed = tree + ".renamed";
        ok({msakit, "rename", tree, "--name-map", map, "-o", renamed});
        if (!fs::exists(renamed)) return;
        expect_taxa(newick_leaves(msakit_test::read_file(renamed)), kin.names,
                    what + ", renamed with the name map");
    }

    // Biopython's names of each (format, path), one interpreter for all.
    std::map<std::string, std::vector<Row>> biopython_names(
        const std::vector<std::pair<std::string, std::string>> &files) {
        std::vector<std::string> argv = {python, script, "names"};
        for (const auto &[format, path] : files) argv.insert(argv.end(), {format, path});
        return batches(ok(argv));
    }

    int outputs = 0;  // numbers our files, so that each run writes its own
};

#define NEED_ONE_OF(var, first, second, package) \
    std::string var = find_program(first);       \
    if (var.empty()) var = find_program(second); \
    if (var.empty())                             \
    GTEST_SKIP() << first << " or " << second << " not found (Debian package " << package << ")"

// Our relaxed PHYLIP of long names as written, and our PHYLIP of awkward names made distinct
// (--phylip-names, and strict PHYLIP) with the map that takes RAxML's tree back to them.
TEST_F(Consumers, RaxmlReadsOurPhylip) {
    NEED(raxml, "raxmlHPC", "raxml");
    const std::vector<Job> jobs = {{kLong, "convert", "phylip"},
                                   {kAwkward, "clean", "phylip", true},
                                   {kAwkward, "convert", "phylip-strict", true},
                                   {kAwkwardProtein, "convert", "phylip-strict", true}};
    int run_number = 0;
    for (const Job &c : jobs) {
        const auto [phy, map, what] = write(c);
        SCOPED_TRACE(what);
        const std::string name = "t" + std::to_string(++run_number);
        // -y: a parsimony tree only; -T 2: the threaded build's smallest team.
        const auto r = run({raxml, "-y", "-s", phy, "-n", name, "-m",
                            c.kin.dna() ? "GTRCAT" : "PROTCATJTT", "-p", "1", "-T", "2"},
                           dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string tree = file("RAxML_parsimonyTree." + name);
        ASSERT_TRUE(fs::exists(tree)) << r.out;
        const std::vector<std::string> leaves = newick_leaves(msakit_test::read_file(tree));
        expect_taxa(leaves, our_names(phy), what);
        if (c.command == "convert" && c.to == "phylip") {
            std::vector<std::string> written;
            for (const std::string &n : c.kin.names) written.push_back(blanks_as_underscores(n));
            expect_taxa(leaves, written, what + ": names whole");
        }
        if (c.mapped) expect_renamed(tree, map, c.kin, what);
    }
}

// IQ-TREE lists the sequences it read in its log (after its own renaming of characters that
// Newick cannot hold).
TEST_F(Consumers, IqTreeReadsOurPhylipAndNexus) {
    NEED(iqtree, "iqtree2", "iqtree");
    const std::vector<Job> jobs = {{kLong, "convert", "phylip"},
                                   {kLong, "convert", "nexus"},
                                   {kAwkward, "convert", "nexus"},
                                   {kAwkwardProtein, "convert", "nexus"},
                                   {kAwkward, "convert", "phylip-strict", true}};
    for (const Job &c : jobs) {
        const auto [input, map, what] = write(c);
        SCOPED_TRACE(what);
        const std::string prefix = input + ".iq";
        const auto r = run({iqtree, "-s", input, "-m", c.kin.dna() ? "JC" : "LG", "-n", "0", "-nt",
                            "1", "--prefix", prefix, "-redo", "-quiet"},
                           dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string log =
            fs::exists(prefix + ".log") ? msakit_test::read_file(prefix + ".log") : r.out + r.err;
        const std::vector<std::string> counts = lines_after(log, "Alignment has ");
        ASSERT_FALSE(counts.empty()) << log;
        EXPECT_EQ(std::atoi(counts[0].c_str()), static_cast<int>(c.kin.names.size())) << log;
        // The table of sequences: "  N  name  gap%  passed  p%", then "****  TOTAL".
        std::vector<std::string> listed;
        std::istringstream lines(log.substr(std::min(log.find("Gap/Ambiguity"), log.size())));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line) && line.rfind("****", 0) != 0) {
            std::istringstream words(line);
            std::string number, name;
            if (words >> number >> name) listed.push_back(name);
        }
        std::vector<std::string> expected;
        if (c.to == "nexus") {
            for (const std::string &n : c.kin.names) expected.push_back(iqtree_name(n));
        } else if (c.to == "phylip") {
            for (const std::string &n : c.kin.names) expected.push_back(blanks_as_underscores(n));
        } else {
            expected = our_names(input);
        }
        expect_taxa(listed, expected, what);
        if (c.mapped && fs::exists(prefix + ".treefile"))
            expect_renamed(prefix + ".treefile", map, c.kin, what);
    }
}

// PhyML on strict PHYLIP of awkward names and on relaxed PHYLIP of long names; its BioNJ tree
// (-o n: nothing optimised) holds every taxon.
TEST_F(Consumers, PhymlReadsOurStrictAndRelaxedPhylip) {
    // The packaged `phyml` is a script that starts the MPI build on every core; the serial
    // program beside it is the one to run.
    std::string phyml = find_program("/usr/lib/phyml/bin/phyml");
    if (phyml.empty()) {
        phyml = find_program("phyml");
        ::setenv("PHYMLMPI", "no", 1);
    }
    if (phyml.empty()) GTEST_SKIP() << "phyml not found (Debian package phyml)";
    struct Case {
        const Kin &kin;
        std::string to;
    };
    for (const Case &c : std::vector<Case>{
             {kAwkward, "phylip-strict"}, {kAwkwardProtein, "phylip-strict"}, {kLong, "phylip"}}) {
        const std::string what = c.kin.label + " --to " + c.to;
        SCOPED_TRACE(what);
        const std::string phy = ours(c.kin, "convert", c.to);
        const auto r =
            run({phyml, "-i", phy, "-d", c.kin.dna() ? "nt" : "aa", "-b", "0", "-o", "n", "-m",
                 c.kin.dna() ? "JC69" : "LG", "-c", "1", "--quiet", "--no_memory_check"},
                dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::string tree = phy + "_phyml_tree.txt";
        ASSERT_TRUE(fs::exists(tree)) << r.out;
        expect_taxa(newick_leaves(msakit_test::read_file(tree)), our_names(phy), what);
    }
}

// MrBayes lists each taxon of the matrix it reads ("Taxon 1 -> name") and its data type. MrBayes
// 3.2 takes no quoted names, so the awkward family goes through --phylip-names; long names that
// need no quotes go as they are, whole; RNA and DNA with IUPAC codes are read as nucleotides.
TEST_F(Consumers, MrBayesExecutesOurNexus) {
    NEED(mb, "mb", "mrbayes");
    for (const Job &c : std::vector<Job>{{kPrefixes, "convert", "nexus"},
                                         {kAwkward, "clean", "nexus"},
                                         {kRna, "convert", "nexus"},
                                         {kIupac, "convert", "nexus"}}) {
        const auto [nex, map, what] = write(c);
        SCOPED_TRACE(what);
        const auto r = run({mb}, dir.path(),
                           "set autoclose=yes nowarn=yes;\nexecute " +
                               fs::path(nex).filename().string() + ";\nquit;\n");
        const std::string log = r.out + r.err;
        EXPECT_NE(log.find("Successfully read matrix"), std::string::npos) << log;
        EXPECT_EQ(log.find("Error"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string(c.kin.molecule) == "RNA" ? "Data is Rna" : "Data is Dna"),
                  std::string::npos)
            << log;
        std::vector<std::string> taxa;
        for (const std::string &rest : lines_after(log, "Taxon ")) {
            const std::size_t arrow = rest.find("-> ");
            if (arrow != std::string::npos) taxa.push_back(rest.substr(arrow + 3));
        }
        if (c.command == "convert") {
            expect_taxa(taxa, c.kin.names, what);
        } else {  // our NEXUS reader gives the names in lower case
            for (std::string &taxon : taxa) taxon = lower(taxon);
            expect_taxa(taxa, our_names(nex), what);
        }
    }
}

// FastTree takes a FASTA name up to its first blank or parenthesis: long names without either
// go as written (one line per row, and wrapped rows), the awkward family through
// --phylip-names with its map.
TEST_F(Consumers, FastTreeReadsOurFasta) {
    NEED_ONE_OF(fasttree, "FastTree", "fasttree", "fasttree");
    const std::vector<Job> jobs = {{kPrefixes, "convert", "fasta", false, {"--width", "0"}},
                                   {kPrefixes, "convert", "fasta", false, {"--width", "50"}},
                                   {kAwkward, "clean", "fasta", true},
                                   {kAwkwardProtein, "clean", "fasta", true}};
    for (const Job &c : jobs) {
        const auto [input, map, what] = write(c);
        SCOPED_TRACE(what);
        std::vector<std::string> argv = {fasttree, "-quiet", "-nopr"};
        if (c.kin.dna()) argv.push_back("-nt");
        argv.push_back(input);
        const auto r = run(argv, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        expect_taxa(newick_leaves(r.out), our_names(input), what);
        if (c.mapped) {
            const std::string tree = input + ".tree";
            msakit_test::write_file(tree, r.out);
            expect_renamed(tree, map, c.kin, what);
        }
    }
}

// dnadist reads our strict PHYLIP, neighbor its matrix, and also that matrix after a round
// through NEXUS and back to a PHYLIP distance matrix by `msakit convert`; the trees hold every
// taxon, and the map takes them back to the original names.
TEST_F(Consumers, DnadistAndNeighborReadOurStrictPhylipAndDistances) {
    const std::string dnadist = phylip_program("dnadist"), neighbor = phylip_program("neighbor");
    if (dnadist.empty() || neighbor.empty())
        GTEST_SKIP() << "dnadist or neighbor not found (Debian package phylip)";
    const auto [phy, map, what] = write({kAwkward, "convert", "phylip-strict", true});
    const std::vector<std::string> names = our_names(phy);
    const fs::path folder = file("phylip");
    fs::create_directories(folder);
    fs::copy_file(phy, folder / "infile");
    auto phylip_run = [&](const std::string &program) {
        fs::remove(folder / "outfile");
        fs::remove(folder / "outtree");
        const auto r = run({program}, folder, "Y\n");
        EXPECT_EQ(r.exit_code, 0) << program << "\n" << r.out << r.err;
    };
    phylip_run(dnadist);
    const std::string matrix = file("awkward.dnadist");
    fs::rename(folder / "outfile", matrix);
    expect_taxa(names_of(parse_rows(ok({python, script, "dist", matrix}))), names,
                "dnadist's matrix");

    const std::string nexus = file("awkward.dist.nex"), back = file("awkward.dist.phy");
    ok({msakit, "convert", matrix, "--to", "nexus", "-o", nexus});
    ok({msakit, "convert", nexus, "--to", "phylip", "-o", back});
    // Our PHYLIP distance reader stores a name's '-' as '_' (but for its last character), and
    // the NEXUS leg lower-cases names, so names that went through both keep those changes;
    // they are no longer the map's.
    std::vector<std::string> ours = our_names(matrix);
    for (std::string &name : ours)
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Leg {
        std::string label, source;
        std::vector<std::string> names;
        bool mapped;
    };
    for (const auto &[label, source, taxa, mapped] :
         std::vector<Leg>{{"dnadist", matrix, names, true}, {"ours", back, ours, false}}) {
        SCOPED_TRACE("neighbor on the matrix of " + label);
        if (!fs::exists(source)) continue;
        fs::remove(folder / "infile");
        fs::copy_file(source, folder / "infile");
        phylip_run(neighbor);
        const std::string tree = file("awkward." + label + ".neighbor.tree");
        if (!fs::exists(folder / "outtree")) {
            ADD_FAILURE() << "neighbor wrote no tree";
            continue;
        }
        fs::rename(folder / "outtree", tree);
        expect_taxa(newick_leaves(msakit_test::read_file(tree)), taxa, "neighbor's tree");
        if (mapped) expect_renamed(tree, map, kAwkward, "neighbor's tree");
    }
}

// hmmbuild counts the sequences of our Stockholm file, and the alignment it saves (-O) holds
// the names we wrote.
TEST_F(Consumers, HmmbuildReadsOurStockholm) {
    NEED(hmmbuild, "hmmbuild", "hmmer");
    for (const Kin &kin : {kAwkward, kAwkwardProtein}) {
        SCOPED_TRACE(kin.label);
        const std::string sto = ours(kin, "convert", "stockholm");
        const std::string saved = sto + ".saved";
        const std::string out =
            ok({hmmbuild, kin.dna() ? "--dna" : "--amino", "-O", saved, sto + ".hmm", sto});
        // The summary line: idx name nseq alen mlen ...
        int nseq = -1;
        std::istringstream lines(out);
        for (std::string line; nseq < 0 && std::getline(lines, line);) {
            std::istringstream words(line);
            std::string idx, name;
            int count = -1;
            if (!line.empty() && line[0] != '#' && words >> idx >> name >> count) nseq = count;
        }
        EXPECT_EQ(nseq, static_cast<int>(kin.names.size())) << out;
        const auto theirs = biopython_names({{"stockholm", sto}, {"stockholm", saved}});
        ASSERT_TRUE(theirs.count(saved) && theirs.count(sto)) << "Biopython refused " << sto;
        expect_taxa(names_of(theirs.at(saved)), our_names(sto), "hmmbuild -O");
        expect_taxa(names_of(theirs.at(sto)), our_names(sto), "Biopython");
    }
}

// Biopython reads every format we write with our rows and names, every name distinct; the
// formats that keep names whole give the original names (CLUSTAL and PHYLIP with blanks as '_').
TEST_F(Consumers, BiopythonReadsEveryFormatWeWrite) {
    struct Format {
        std::string to, kind, biopython;
    };
    const std::vector<Format> formats = {{"clustal", "clustal", "clustal"},
                                         {"phylip", "phylip", "phylip-relaxed"},
                                         {"phylip-strict", "phylip", "phylip"},
                                         {"nexus", "nexus", "nexus"},
                                         {"stockholm", "stockholm", "stockholm"},
                                         {"msf", "msf", "msf"},
                                         {"fasta", "a2m", "fasta"}};
    struct Written {
        const Kin *kin;
        const Format *format;
        std::string path;
    };
    std::vector<Written> written;
    std::vector<Made> made;
    std::vector<std::pair<std::string, std::string>> files;
    for (const Kin *kin : {&kAwkward, &kAwkwardProtein}) {
        for (const Format &format : formats) {
            const std::string path = ours(*kin, "convert", format.to);
            if (!fs::exists(path)) continue;  // the failed run is already reported
            written.push_back({kin, &format, path});
            made.push_back({"msakit", "--to " + format.to, format.kind, path, format.biopython});
            files.emplace_back(format.biopython, path);
        }
    }
    ASSERT_FALSE(made.empty());
    judge(*this, made).print_summary("msakit");
    const auto theirs = biopython_names(files);
    for (const Written &w : written) {
        const std::string what = w.kin->label + " --to " + w.format->to;
        if (!theirs.count(w.path)) {
            ADD_FAILURE() << what << ": Biopython refuses our file " << w.path;
            continue;
        }
        const std::string &to = w.format->to;
        std::vector<std::string> expected;
        if (to == "nexus" || to == "fasta") {
            expected = w.kin->names;
        } else if (to == "clustal" || to == "phylip") {
            for (const std::string &n : w.kin->names) expected.push_back(blanks_as_underscores(n));
        } else {
            expected = our_names(w.path);
        }
        expect_taxa(names_of(theirs.at(w.path)), expected, what);
        if (to == "phylip-strict") {
            for (const Row &row : theirs.at(w.path)) EXPECT_LE(row.name.size(), 10u) << what;
        }
    }
}

}  // namespace
