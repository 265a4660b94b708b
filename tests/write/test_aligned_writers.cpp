// The MSF, Stockholm and aligned FASTA writers: their bytes, the window and row rules they share
// with the other writers, names with blanks and long names, read-back through our readers and
// through the programs people run next (Biopython, EMBOSS, Clustal Omega, HMMER) where present.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;
using msakit_test::Row;
using msakit_test::run_in_child;

namespace {

// Holds the width at 60 so that writefasta, which takes one argument more than the other writers,
// fits the WindowedWriter signature and can stand in the table below.
void write_fasta_60(MSA *msa, int start, int len, const char *base) {
    writefasta(msa, start, len, 60, base);
}

// One format's writer paired with the reader that takes its files back. The writer appends the
// extension to the base path it is given, so tests open base + extension. The function field is
// the name expected inside the writer's error texts, so it must match the spelling the library
// prints.
struct AlignedWriter {
    const char *function;
    const char *extension;
    msakit_test::WindowedWriter write;
    MSA *(*read)(const std::string &path);
};

// The library's readers fill a record handed to them, so this makes an empty one first. The caller
// owns the result and must pass it to MSAdestroy.
MSA *read_into(void (*reader)(const char *, MSA *), const std::string &path) {
    MSA *msa = MSAinit();
    reader(path.c_str(), msa);
    return msa;
}

// The table is built once, on the first call. Its lambdas capture nothing, which is what lets them
// convert to the plain function pointer in the read field.
const std::vector<AlignedWriter> &aligned_writers() {
    static const std::vector<AlignedWriter> writers = {
        {"writemsf", ".msf", writemsf, [](const std::string &p) { return read_into(readmsf, p); }},
        {"writestockholm", ".sto", writestockholm,
         [](const std::string &p) { return read_into(readstockholm, p); }},
        {"writefasta", ".fasta", write_fasta_60,
         [](const std::string &p) { return read_into(reada2m, p); }},
    };
    return writers;
}

// Rows with the names a user's data holds: blanks, a long shared prefix, punctuation.
const std::vector<Row> kAwkward = {
    {"Homo sapiens gene A", "ACGT-ACGTTTGACGATCGATCGATGCTAGCTAGCTAGCTAGCTAGCTACGATCGACTAGCTAGCTAC"},
    {"Homo_sapiens_gene_B", "ACGTTACGTAC--TTGACGATCGATCGATGCTAGCTAGCTAGCTAGCTAGCTACGATCGACTAGCTAG"},
    {"x(1),y", "ACGTTACGTACGATTGACGATCG-TCGATGCTAGCTAGCTAGCTAGCTAGCTACGATCGACTAGCTAG"},
};
// Must equal the length of each row above. At 68 the rows need a second FASTA line (60 + 8) and a
// second MSF block (50 + 18). The number is also spelled out in the checksum test's " Len: 68" and
// in the hmmbuild summary, so change them together.
constexpr int kAwkwardColumns = 68;

// Gives the name as MSF and Stockholm files hold it: "Homo sapiens gene A" becomes
// "Homo_sapiens_gene_A". It works on its own copy, so the caller's name keeps its blanks.
std::string one_word(std::string name) {
    for (char &c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// The program's exit status and output, 127 when it cannot be started.
msakit_test::ChildResult run_program(const std::vector<std::string> &argv,
                                     const std::string &folder = ".") {
    return run_in_child([&] {
        // The change of folder happens in the child and leaves the test process where it was.
        // Status 126 keeps a bad folder apart from 127, which callers take to mean that the
        // program is not installed and skip.
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char *> args;
        // execvp wants pointers to non-const characters. They point into argv's own strings, which
        // outlive the call.
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // Returns only on failure, so the next line is reached just when the program could not be
        // started. _exit leaves without running the exit handlers or flushing the stdio buffers
        // inherited from the test process.
        execvp(args[0], args.data());
        _exit(127);
    });
}

// name<TAB>residues lines from Biopython's reading of a file.
std::map<std::string, std::string> biopython_rows(const std::string &path, const char *format,
                                                  bool *ran) {
    // The path and the format arrive through sys.argv, so neither needs quoting inside the script.
    const std::string script =
        "import sys\nfrom Bio import AlignIO\na = AlignIO.read(sys.argv[1], sys.argv[2])\n"
        "for r in a: print(r.id + '\\t' + str(r.seq))\n";
    const auto r = run_program({"/usr/bin/python3", "-c", script, path, format});
    *ran = r.exit_code == 0 || r.err.find("No module named") == std::string::npos;
    std::map<std::string, std::string> rows;
    if (r.exit_code != 0) {
        // A failed run gives one row that no expected map holds, so the caller's comparison fails
        // and prints Python's error text.
        rows["(failed)"] = r.err;
        return rows;
    }
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        rows[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
    }
    return rows;
}

// name -> residues of FASTA text (the name up to its first blank).
std::map<std::string, std::string> fasta_rows(const std::string &text) {
    std::map<std::string, std::string> rows;
    std::istringstream lines(text);
    std::string line, name;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '>') {
            // For ">alpha one" the blank is at 6, so five characters from position 1 give "alpha".
            // Without a blank, find gives npos and substr takes the rest of the line.
            name = line.substr(1, line.find(' ') - 1);
            // Makes the entry even when no residues follow, so an empty row still counts.
            rows[name];
        } else {
            // Joins a wrapped row's lines into one string.
            rows[name] += line;
        }
    }
    return rows;
}

}  // namespace

// Pins literal numbers: the file's Check is the sum of the rows', 3161 + 3009 = 6170. Names are
// padded to the longest, eight characters for "beta_two", and two blanks follow, so the ruler's 1
// stands over the first residue and its 9 over the last. Each '-' is written as '.'.
TEST(AlignedWriters, MsfBytes) {
    MSA *msa = make_record({{"alpha", "ACGT-ACGT"}, {"beta two", "ACG--ACGT"}}, 9);
    EXPECT_EQ(msakit_test::written(writemsf, ".msf", msa, 0, 9),
              "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n out.msf MSF: 9 Type: N Check: 6170 ..\n\n"
              " Name: alpha    Len: 9 Check: 3161 Weight: 1.00\n"
              " Name: beta_two Len: 9 Check: 3009 Weight: 1.00\n\n//\n\n"
              "          1       9\nalpha     ACGT.ACGT\nbeta_two  ACG..ACGT\n");
    MSAdestroy(&msa);
}

// Blocks of 50 in groups of ten, the column numbers over each block, protein by its letters.
TEST(AlignedWriters, MsfBlocksAndType) {
    // 58 columns make one full block of 50 and a second of 8. L is no nucleotide code, so the row
    // can only be protein.
    const std::string row = std::string(55, 'M') + "-KL";
    MSA *msa = make_record({{"p", row}}, 58);
    const std::string group = std::string(10, 'M');
    // Taken from the library, so this test pins the layout and not the sum. With a single row the
    // file's Check and the row's are the same number.
    const int check = GCGmsfchecksum(msa, 0);
    // The 51 blanks put the end of "50" over the last residue: 3 columns of name field, 50
    // residues and 4 blanks between groups make 57, as do 4 + 51 + 2.
    EXPECT_EQ(
        msakit_test::written(writemsf, ".msf", msa, 0, 58),
        "!!AA_MULTIPLE_ALIGNMENT 1.0\n\n out.msf MSF: 58 Type: P Check: " + std::to_string(check) +
            " ..\n\n Name: p Len: 58 Check: " + std::to_string(check) +
            " Weight: 1.00\n\n//\n\n   1" + std::string(51, ' ') + "50\np  " + group + " " + group +
            " " + group + " " + group + " " + group + "\n\n   51    58\np  MMMMM.KL\n");
    MSAdestroy(&msa);
}

// Unlike MSF, Stockholm keeps each gap character as given, '-' in the first row and '.' in the
// second.
TEST(AlignedWriters, StockholmBytes) {
    MSA *msa = make_record({{"alpha", "ACGT-ACGT"}, {"beta two", "ACG..ACGT"}}, 9);
    EXPECT_EQ(msakit_test::written(writestockholm, ".sto", msa, 0, 9),
              "# STOCKHOLM 1.0\n\nalpha    ACGT-ACGT\nbeta_two ACG..ACGT\n//\n");
    MSAdestroy(&msa);
}

// Width 0 puts a row on one line. Widths 9 and 3 divide the nine columns exactly and must leave no
// empty line behind; width 4 leaves a last line of one residue.
TEST(AlignedWriters, FastaLineWidths) {
    MSA *msa = make_record({{"alpha one", "ACGT-ACGT"}, {"beta", "ACG--ACGT"}}, 9);
    const struct {
        int width;
        std::string want;
    } cases[] = {
        {0, ">alpha one\nACGT-ACGT\n>beta\nACG--ACGT\n"},
        {60, ">alpha one\nACGT-ACGT\n>beta\nACG--ACGT\n"},
        {9, ">alpha one\nACGT-ACGT\n>beta\nACG--ACGT\n"},
        {4, ">alpha one\nACGT\n-ACG\nT\n>beta\nACG-\n-ACG\nT\n"},
        {3, ">alpha one\nACG\nT-A\nCGT\n>beta\nACG\n--A\nCGT\n"},
    };
    for (const auto &c : cases) {
        msakit_test::ScratchDir dir;
        const std::string base = dir.file("w");
        writefasta(msa, 0, 9, c.width, base.c_str());
        EXPECT_EQ(msakit_test::read_file(base + ".fasta"), c.want) << c.width;
    }
    MSAdestroy(&msa);
}

// The window rules every writer keeps: the cut, rows all-gap in the window left out (and
// marked), deleted rows left out, and a row that ends early filled with gaps to the window's
// length: every format here needs rows of one length.
TEST(AlignedWriters, WindowsAllGapDeletedAndShortRows) {
    for (const AlignedWriter &w : aligned_writers()) {
        SCOPED_TRACE(w.function);
        MSA *msa = make_record(
            {{"a", "ACGTACGT"}, {"gaps", "AC----GT"}, {"gone", "ACGTACGT"}, {"short", "ACGTA"}}, 8);
        // Marks the row "gone", which must stay out of every file written below.
        msa->deleted[2] = 1;
        // From column 2 only six columns remain, so the length of 100 is cut to 6. In that window
        // "gaps" reads "----GT" and is kept.
        const std::string text = msakit_test::written(w.write, w.extension, msa, 2, 100);
        EXPECT_EQ(msakit_test::flags(msa->allgap, 4), (std::vector<int>{0, 0, 0, 0}));
        // Columns 2 to 5 of "gaps" are "----", so the row is now left out and marked. The marks
        // are worked out anew for each write.
        const std::string narrow = msakit_test::written(w.write, w.extension, msa, 2, 4);
        EXPECT_EQ(msakit_test::flags(msa->allgap, 4), (std::vector<int>{0, 1, 0, 0}));
        EXPECT_EQ(narrow.find("gaps"), std::string::npos) << narrow;
        EXPECT_EQ(narrow.find("gone"), std::string::npos) << narrow;
        msakit_test::ScratchDir dir;
        const std::string base = dir.file("back");
        // Writing the wide window again after the narrow one also shows that the mark just set
        // does not keep "gaps" out of a later file.
        w.write(msa, 2, 100, base.c_str());
        MSA *back = w.read(base + w.extension);
        // Stops the test here on a wrong count, since the lines below index three rows.
        ASSERT_EQ(back->seqnum, 3) << text;
        EXPECT_STREQ(back->seq[0], "GTACGT");
        EXPECT_STREQ(back->seq[1], "----GT");
        // "ACGTA" from column 2 is "GTA", filled with three gaps to the window's six columns.
        EXPECT_STREQ(back->seq[2], "GTA---");
        MSAdestroy(&back);
        MSAdestroy(&msa);
    }
}

TEST(AlignedWriters, AwkwardNamesReadBackThroughOurReaders) {
    for (const AlignedWriter &w : aligned_writers()) {
        SCOPED_TRACE(w.function);
        MSA *msa = make_record(kAwkward, kAwkwardColumns);
        msakit_test::ScratchDir dir;
        const std::string base = dir.file("awkward");
        w.write(msa, 0, kAwkwardColumns, base.c_str());
        MSA *back = w.read(base + w.extension);
        ASSERT_EQ(back->seqnum, 3);
        ASSERT_EQ(back->seqlen, kAwkwardColumns);
        for (int i = 0; i < 3; ++i) {
            const Row &row = kAwkward[static_cast<size_t>(i)];
            // FASTA keeps the whole name; MSF and Stockholm names are one word.
            const bool whole = std::string(w.extension) == ".fasta";
            EXPECT_EQ(back->name[i], whole ? row.name : one_word(row.name));
            EXPECT_EQ(back->seq[i], row.seq);
            if (std::string(w.extension) == ".msf") {
                EXPECT_EQ(GCGmsfchecksum(back, i), GCGmsfchecksum(msa, i));
            }
        }
        MSAdestroy(&back);
        MSAdestroy(&msa);
    }
}

// The Check: values of our MSF are GCGmsfchecksum's, over the window as written.
TEST(AlignedWriters, MsfChecksumsAreThoseOfTheRowsWritten) {
    MSA *msa = make_record(kAwkward, kAwkwardColumns);
    const std::string text = msakit_test::written(writemsf, ".msf", msa, 0, kAwkwardColumns);
    for (int i = 0; i < 3; ++i) {
        // Leaves out the name, whose padding depends on the longest one. The checksums can be
        // taken from msa itself because the window covers the whole alignment.
        const std::string line =
            " Len: 68 Check: " + std::to_string(GCGmsfchecksum(msa, i)) + " Weight: 1.00\n";
        EXPECT_NE(text.find(line), std::string::npos) << i << "\n" << text;
    }
    EXPECT_NE(
        text.find(" MSF: 68 Type: N Check: " + std::to_string(GCGmsfmultichecksum(msa)) + " .."),
        std::string::npos)
        << text;
    MSAdestroy(&msa);
}

TEST(AlignedWriters, Reports) {
    MSA *msa = make_record({{"a", "ACGT"}}, 4);
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("x");
    // The writer ends its process with status 1 on an error, so each failing call runs in a child
    // to keep the test itself alive.
    auto r = run_in_child([&] { writefasta(msa, 0, 4, -1, base.c_str()); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR180: line width -1 in function writefasta(): expected 0 (one line per "
              "row) or more. \n\n");
    EXPECT_FALSE(access((base + ".fasta").c_str(), F_OK) == 0) << "nothing is opened";
    for (const AlignedWriter &w : aligned_writers()) {
        SCOPED_TRACE(w.function);
        r = run_in_child([&] { w.write(msa, 5, 1, base.c_str()); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err,
                  "\n ERROR102: start column 5 is outside the 4 columns of the alignment "
                  "in function " +
                      std::string(w.function) + "(). \n\n");
        // These folders are never made, so opening the file must fail although the window is
        // valid.
        const std::string missing = dir.file("no/such/folder/x");
        r = run_in_child([&] { w.write(msa, 0, 4, missing.c_str()); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("ERROR181: file \"" + missing + w.extension + "\" not found."),
                  std::string::npos)
            << r.err;
    }
    MSAdestroy(&msa);
}

// Biopython reads all three with our rows and names; EMBOSS seqret and Clustal Omega read our
// MSF; hmmbuild builds a profile from our Stockholm and counts its sequences.
TEST(AlignedWriters, OtherProgramsReadOurFiles) {
    MSA *msa = make_record(kAwkward, kAwkwardColumns);
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("awkward");
    writemsf(msa, 0, kAwkwardColumns, base.c_str());
    writestockholm(msa, 0, kAwkwardColumns, base.c_str());
    writefasta(msa, 0, kAwkwardColumns, 60, base.c_str());
    std::map<std::string, std::string> want;
    // Keyed by the one-word names, which all but the FASTA comparison expect. A map makes the
    // order of the rows irrelevant.
    for (const Row &row : kAwkward) want[one_word(row.name)] = row.seq;
    bool ran = false;
    const auto bio_sto = biopython_rows(base + ".sto", "stockholm", &ran);
    if (ran) {
        EXPECT_EQ(bio_sto, want);
        // Biopython, like us, reads MSF's '.' as '-'.
        EXPECT_EQ(biopython_rows(base + ".msf", "msf", &ran), want);
        std::map<std::string, std::string> fasta;
        // Biopython's FASTA id ends at the first blank, so "Homo sapiens gene A" is expected as
        // "Homo". The three shortened names still differ, so no row overwrites another.
        for (const Row &row : kAwkward) fasta[row.name.substr(0, row.name.find(' '))] = row.seq;
        EXPECT_EQ(biopython_rows(base + ".fasta", "fasta", &ran), fasta);
    }
    const auto seqret = run_program({"seqret", "-auto", "-sformat", "msf", "-sequence",
                                     base + ".msf", "-osformat2", "fasta", "-outseq", "stdout"});
    // Status 127 means the program could not be started, and its checks are skipped. Any other
    // failure stops the test.
    if (seqret.exit_code != 127) {
        ASSERT_EQ(seqret.exit_code, 0) << seqret.err;
        EXPECT_EQ(fasta_rows(seqret.out), want);
    }
    const auto clustalo = run_program({"clustalo", "-i", base + ".msf", "--infmt=msf",
                                       "--outfmt=fa", "--dealign", "-o", dir.file("c.fa")});
    if (clustalo.exit_code != 127) {
        ASSERT_EQ(clustalo.exit_code, 0) << clustalo.err;
        const auto rows = fasta_rows(msakit_test::read_file(dir.file("c.fa")));
        ASSERT_EQ(rows.size(), 3u);
        // Only names are compared: --dealign drops our gaps and Clustal Omega aligns the rows
        // afresh, so its gaps may fall elsewhere.
        for (const auto &[name, seq] : want) EXPECT_EQ(rows.count(name), 1u) << name;
    }
    // Runs inside the scratch folder. Our Stockholm file carries no ID line, so hmmbuild names the
    // profile after the file, which is where "awkward" in the summary comes from.
    const auto hmmbuild =
        run_program({"hmmbuild", "--dna", dir.file("p.hmm"), base + ".sto"}, dir.path());
    if (hmmbuild.exit_code != 127) {
        ASSERT_EQ(hmmbuild.exit_code, 0) << hmmbuild.err;
        // The summary line: index, name, nseq, alen.
        EXPECT_NE(hmmbuild.out.find("awkward                  3    68"), std::string::npos)
            << hmmbuild.out;
    }
    MSAdestroy(&msa);
}
