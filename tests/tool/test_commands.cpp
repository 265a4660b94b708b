// Each subcommand end to end on small inputs: the bytes it writes (files or standard output),
// its exit status, and where the library's own progress lines go.
#include <gtest/gtest.h>

#include <filesystem>

#include "tool_runner.h"

namespace {

using msakit_test::write_file;
using msakit_tool_test::file_or_missing;
using msakit_tool_test::run_tool;

// Runs the command-line tool in a child process and compares its output bytes, exit status and
// files with literal expectations. A test first writes its inputs with input(), then calls tool(),
// which starts in the same scratch folder, so plain relative names work in arguments and in
// messages. The test framework makes a new fixture for each test, so files left by one are not
// seen by another, but several runs within a test do share the folder.
class Commands : public ::testing::Test {
protected:
    // Writes an input into the scratch folder, which is also the working folder of the tool.
    void input(const std::string &name, const std::string &content) {
        write_file(dir.file(name), content);
    }
    msakit_test::ChildResult tool(const std::vector<std::string> &args) {
        return run_tool(args, dir.path());
    }
    msakit_test::ScratchDir dir;
};

// Column 5 is a gap in both rows and column 4 only in beta, so a window on columns 4 and 5 leaves
// beta with nothing but gaps.
const std::string kTwoRows = ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n";

// The options must start with --to and a format, since the test labels failures with the second
// option.
struct ConvertCase {
    std::vector<std::string> options;
    std::string out;
};

TEST_F(Commands, ConvertWritesEachFormatAWindowOrARow) {
    input("two.a2m", kTwoRows);
    // Windows are cut before lines are wrapped: --start 2 --len 6 takes CGT-AC from alpha, which
    // --width 3 breaks into CGT and -AC. A start without a length runs to the last column, so
    // --start 8 gives GT. A width of 0 puts the whole row on one line.
    const std::vector<ConvertCase> cases = {
        {{"--to", "a2m"}, ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n\n"},
        // fasta is aligned FASTA of 60 a line, without A2M's closing empty line.
        {{"--to", "fasta"}, ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n"},
        {{"--to", "afa", "--width", "4"}, ">alpha\nACGT\n-ACG\nT\n>beta\nACG-\n-ACG\nT\n"},
        {{"--to", "fa", "--width", "0", "--row", "beta"}, ">beta\nACG--ACGT\n"},
        {{"--to", "fasta", "--width", "3", "--start", "2", "--len", "6"},
         ">alpha\nCGT\n-AC\n>beta\nCG-\n-AC\n"},
        {{"--to", "stockholm"}, "# STOCKHOLM 1.0\n\nalpha ACGT-ACGT\nbeta  ACG--ACGT\n//\n"},
        {{"--to", "sto", "--start", "3", "--len", "3"},
         "# STOCKHOLM 1.0\n\nalpha GT-\nbeta  G--\n//\n"},
        {{"--to", "clustal"},
         "CLUSTAL W (1.83) multiple sequence alignment\n\n\nalpha                 ACGT-ACGT\n"
         "beta                  ACG--ACGT\n\n\n"},
        {{"--to", "phy"},
         "2 9\nalpha                ACGT-ACGT\nbeta                 ACG--ACGT\n\n\n"},
        {{"--to", "psib"},
         "alpha                               ACGT-ACGT\nbeta                                "
         "ACG--ACGT\n\n"},
        {{"--to", "nex"},
         "#NEXUS\n\nBegin data;\n    Dimensions ntax=2 nchar=9;\n    Format datatype=dna "
         "interleave gap=-;\n    Matrix\n           alpha  ACGT-ACGT\n            beta  "
         "ACG--ACGT\n    ;\nEnd;\n\n"},
        // Columns 3 to 6, counted from 1; --len alone runs from column 1.
        {{"--to", "a2m", "--start", "3", "--len", "4"}, ">alpha\nGT-A\n>beta\nG--A\n\n"},
        {{"--to", "a2m", "--len", "2"}, ">alpha\nAC\n>beta\nAC\n\n"},
        {{"--to", "a2m", "--start", "8"}, ">alpha\nGT\n>beta\nGT\n\n"},
        // A window in which a row holds only gaps leaves that row out.
        {{"--to", "a2m", "--start", "4", "--len", "2"}, ">alpha\nT-\n\n"},
        // One row, by name or by number, with a one-row writer or without one.
        {{"--to", "a2m", "--row", "beta"}, ">beta\nACG--ACGT\n\n"},
        {{"--to", "clustal", "--row", "2"},
         "CLUSTAL W (1.83) multiple sequence alignment\n\n\nbeta                  ACG--ACGT\n\n\n"},
        {{"--to", "phylip", "--row", "1"}, "1 9\nalpha                ACGT-ACGT\n\n\n"},
        {{"--to", "psib", "--row", "beta"}, "beta                                ACG--ACGT\n\n"},
    };
    for (const ConvertCase &c : cases) {
        // With standard output as the target no file is created, so the cases can reuse one input
        // without meeting the refusal to replace an existing file.
        std::vector<std::string> args = {"convert", "two.a2m", "-o", "-"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = tool(args);
        EXPECT_EQ(r.exit_code, 0) << c.options[1] << ": " << r.err;
        // The number of options helps tell apart cases that share a format.
        EXPECT_EQ(r.out, c.out) << c.options[1] << " " << c.options.size();
    }
}

// The matrix is square and symmetric, while the NEXUS text below holds its lower triangle with the
// diagonal: 0 for alpha, then 0.25 and 0 for beta.
const std::string kMatrix = "2\nalpha     0.0 0.25\nbeta      0.25 0.0\n";
const std::string kMatrixNexus =
    "#NEXUS\n\nbegin taxa;\n    dimensions ntax=2;\n    taxlabels\n        alpha\n        beta\n"
    "    ;\nend;\n\nbegin distances;\n    format\n        triangle=lower;\n    matrix\n"
    "        alpha               0.00000\n        beta                0.25000    0.00000\n"
    "    ;\nend;\n\n";

TEST_F(Commands, ConvertWritesADistanceMatrixAsNexusDistances) {
    input("m.dist", kMatrix);
    // To a file: the library's lines stay on standard output, naming the real file.
    const auto to_file = tool({"convert", "m.dist", "--to", "nexus"});
    EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
    // Without -o the output takes the input's name with the extension of the new format, here
    // m.dist to m.nex.
    EXPECT_EQ(file_or_missing(dir.file("m.nex")), kMatrixNexus);
    EXPECT_EQ(to_file.out, "\n*** format = 1\n\n NEXUS file 'm.nex' written out. \n");
    // To standard output: the file alone there, the library's lines on standard error.
    const auto to_stdout = tool({"convert", "m.dist", "--to", "nexus", "-o", "-"});
    EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, kMatrixNexus);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It stops at the quote because the file name the library reports in this mode is not part of
    // the expectation.
    EXPECT_EQ(to_stdout.err.rfind("\n*** format = 1\n\n NEXUS file '", 0), 0u) << to_stdout.err;
}

TEST_F(Commands, LibraryProgressLinesStayOnStandardOutputUnlessItCarriesData) {
    input("two.phy", "2 9\nalpha     ACGT-ACGT\nbeta      ACG--ACGT\n");
    const auto to_file = tool({"convert", "two.phy", "--to", "a2m"});
    EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
    // No newline follows the progress line here: the tool writes nothing of its own after it, so
    // the line stays open.
    EXPECT_EQ(to_file.out, "\nseqnum:2 seqlen:9");
    EXPECT_EQ(file_or_missing(dir.file("two.a2m")), ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n\n");
    const auto to_stdout = tool({"convert", "two.phy", "--to", "a2m", "-o", "-"});
    EXPECT_EQ(to_stdout.out, ">alpha\nACGT-ACGT\n>beta\nACG--ACGT\n\n");
    // The library leaves its line open; the tool ends it before its own output.
    EXPECT_EQ(to_stdout.err, "\nseqnum:2 seqlen:9\n");
}

// Standard output and standard error on one terminal: what the tool writes after a progress
// line starts on a line of its own, whichever stream the line went to.
TEST_F(Commands, ToolOutputNeverTrailsAnOpenProgressLine) {
    input("two.phy", "2 9\nalpha     ACGT-ACGT\nbeta      ACG--ACGT\n");
    input("m.dist", "2\nalpha     0.0 0.25\nbeta      0.25 0.0\n");
    struct Case {
        std::vector<std::string> args;
        std::string starts;  // the first bytes of both streams together
    };
    const std::vector<Case> cases = {
        {{"info", "two.phy"}, "\nseqnum:2 seqlen:9\nfile: two.phy\n"},
        {{"checksum", "two.phy"}, "\nseqnum:2 seqlen:9\n"},
        {{"print", "two.phy"}, "\nseqnum:2 seqlen:9\n\n msa->seqnum = 2 \n"},
        {{"convert", "two.phy", "--to", "a2m", "-o", "-"}, "\nseqnum:2 seqlen:9\n>alpha\n"},
        // A usage error after the file is read, and a failure of the tool's own.
        {{"convert", "m.dist", "--to", "a2m", "-o", "-"},
         "\n*** format = 1\nmsakit convert: a distance matrix is written only as nexus"},
        {{"convert", "two.phy", "--to", "a2m", "-o", "nowhere/x.a2m"},
         "\nseqnum:2 seqlen:9\nmsakit: cannot write nowhere/x.a2m"},
    };
    for (const Case &c : cases) {
        // Started directly and not through tool(), because both streams have to land in one
        // capture to show their order.
        const auto r = msakit_test::run_in_child([&] {
            // After dup2 the two descriptors share one file offset, so bytes from either stream
            // follow each other in the order they are written. The folder change makes the
            // relative names in the cases resolve. If either step fails the child leaves before
            // the tool starts, and the comparison below fails on the missing output.
            if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0 || ::chdir(dir.path().c_str()) != 0) {
                _exit(126);
            }
            msakit_tool_test::exec_tool(c.args);
        });
        // Just the beginning is compared, which is where the progress line meets the tool's first
        // output. For print there is one more newline, as the printed record itself opens with an
        // empty line.
        EXPECT_EQ(r.out.substr(0, c.starts.size()), c.starts) << c.args[0] << ": " << r.out;
    }
}

// Alpha and gamma are equal, which makes one duplicate row. The gaps number 1 + 2 + 1 = 4 of 27
// cells, a share of 0.1481, and column 5 is the one column with gaps alone. The row checksums add
// up to the total: 3161 + 3009 + 3161 = 9331.
const std::string kDna = ">alpha\nacgt-acgt\n>beta\nacg--acgt\n>gamma\nacgt-acgt\n";

TEST_F(Commands, InfoReportsTheLibrarysView) {
    input("dna.a2m", kDna);
    const auto text = tool({"info", "dna.a2m", "--rows"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out,
              "file: dna.a2m\nformat: a2m\nrows: 3\ncolumns: 9\ndatatype: dna\n"
              "gap share: 0.1481\nall-gap columns: 1\nduplicate rows: 1\nchecksum: 9331\n"
              "name\tlength\tresidues\tchecksum\nalpha\t9\t8\t3161\nbeta\t9\t7\t3009\n"
              "gamma\t9\t8\t3161\n");
    const auto json = tool({"info", "dna.a2m", "--json"});
    EXPECT_EQ(json.out,
              "{\"file\": \"dna.a2m\", \"format\": \"a2m\", \"rows\": 3, \"columns\": 9, "
              "\"datatype\": \"dna\", \"gap_share\": 0.1481, \"all_gap_columns\": 1, "
              "\"duplicate_rows\": 1, \"checksum\": 9331}\n");
    input("q.a2m", ">say \"hi\"\\\tnow\nAC\n");
    const auto quoted = tool({"info", "q.a2m", "--json", "--rows"});
    EXPECT_NE(quoted.out.find("\"row_list\": [{\"name\": \"say \\\"hi\\\"\\\\\\u0009now\", "
                              "\"length\": 2, \"residues\": 2, \"checksum\": 199}]}\n"),
              std::string::npos)
        << quoted.out;
}

TEST_F(Commands, InfoNamesEveryDetectedFormat) {
    input("m.dist", kMatrix);
    input("x.msf",
          "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n x.msf MSF: 4 Type: N Check: 0 ..\n\n"
          " Name: alpha Len: 4 Check: 0 Weight: 1.00\n Name: beta Len: 4 Check: 0 Weight: 1.00\n"
          "\n//\n\nalpha ACGT\nbeta  AC.T\n");
    input("two.phy", "2 9\nalpha     ACGT-ACGT\nbeta      ACG--ACGT\n");
    const auto matrix = tool({"info", "m.dist", "--rows"});
    EXPECT_EQ(matrix.exit_code, 0) << matrix.err;
    EXPECT_EQ(matrix.out, "file: m.dist\nformat: phylip-distances\ntaxa: 2\nalpha\nbeta\n");
    // The report itself occupies standard output, so the library's progress line is expected on
    // standard error, closed by a newline.
    EXPECT_EQ(matrix.err, "\n*** format = 1\n");
    const auto msf = tool({"info", "x.msf"});
    EXPECT_EQ(msf.exit_code, 0) << msf.err;
    // Compares the lines before the data type, enough to pin the format and the size of the
    // alignment.
    EXPECT_EQ(msf.out.substr(0, msf.out.find("datatype")),
              "file: x.msf\nformat: msf\nrows: 2\ncolumns: 4\n");
    const auto phylip = tool({"info", "two.phy", "--json"});
    EXPECT_EQ(phylip.out.rfind("{\"file\": \"two.phy\", \"format\": \"phylip\", \"rows\": 2, ", 0),
              0u)
        << phylip.out;
    // The library's detection names what it loads: headers of other aligners, any case of
    // #NEXUS, Stockholm.
    input("m.aln", "MUSCLE (3.8) multiple sequence alignment\n\n\nalpha ACGT\nbeta  AC-T\n");
    input("s.sth", "# STOCKHOLM 1.0\n\nalpha ACGT\nbeta  AC.T\n//\n");
    input("l.nex",
          "#nexus\nbegin data;\ndimensions ntax=2 nchar=4;\nformat gap=-;\nmatrix\nalpha ACGT\n"
          "beta AC-T\n;\nend;\n");
    // In each of these files a different feature is put to the test: a header naming another
    // aligner, the Stockholm header, and #nexus in lower case.
    for (const auto &[file, format] :
         {std::pair{"m.aln", "clustal"}, {"s.sth", "stockholm"}, {"l.nex", "nexus"}}) {
        const auto info = tool({"info", file});
        EXPECT_EQ(info.exit_code, 0) << info.err;
        EXPECT_EQ(info.out.substr(0, info.out.find("rows")),
                  std::string("file: ") + file + "\nformat: " + format + "\n");
    }
}

struct CleanCase {
    std::vector<std::string> options;
    std::string out;
};

// Without options the rows come out unchanged. Removing duplicates keeps the last copy, so two
// stays and one goes.
TEST_F(Commands, CleanAppliesTheRequestedStepsInItsFixedOrder) {
    // Columns 3 and 6 are all gaps; rows one and two are equal; columns 5 and 7 hold one gap.
    input("c.a2m", ">one\nac-gt-a\n>two\nac-gt-a\n>three\naa-g--a\n>four\ntc-ga--\n");
    // A column goes when its gap share is above the limit, not when it equals it: one gap in four
    // rows is 0.25, which falls at 0.2 and stays at 0.25. --columns restricts which columns may be
    // dropped, so 1:5 removes 3 and 5 but leaves 6 and 7. --rows restricts the rows that are
    // counted: over rows 1 to 3 column 7 has no gap and stays, while column 5 has one in three and
    // goes. Row four is still written.
    const std::vector<CleanCase> cases = {
        {{}, ">one\nac-gt-a\n>two\nac-gt-a\n>three\naa-g--a\n>four\ntc-ga--\n\n"},
        {{"--drop-empty-columns"}, ">one\nacgta\n>two\nacgta\n>three\naag-a\n>four\ntcga-\n\n"},
        {{"--drop-gap-columns"}, ">one\nacgta\n>two\nacgta\n>three\naag-a\n>four\ntcga-\n\n"},
        {{"--dedup"}, ">two\nac-gt-a\n>three\naa-g--a\n>four\ntc-ga--\n\n"},
        {{"--dedup", "--drop-empty-columns"}, ">two\nacgta\n>three\naag-a\n>four\ntcga-\n\n"},
        {{"--max-gap", "0.2"}, ">one\nacg\n>two\nacg\n>three\naag\n>four\ntcg\n\n"},
        {{"--max-gap", "0.25"}, ">one\nacgta\n>two\nacgta\n>three\naag-a\n>four\ntcga-\n\n"},
        {{"--max-gap", "0.2", "--columns", "1:5"},
         ">one\nacg-a\n>two\nacg-a\n>three\naag-a\n>four\ntcg--\n\n"},
        {{"--max-gap", "0.2", "--columns", "6:"},
         ">one\nac-gt\n>two\nac-gt\n>three\naa-g-\n>four\ntc-ga\n\n"},
        {{"--max-gap", "0.2", "--rows", "1:3"},
         ">one\nacga\n>two\nacga\n>three\naaga\n>four\ntcg-\n\n"},
    };
    for (const CleanCase &c : cases) {
        std::vector<std::string> args = {"clean", "c.a2m", "--to", "a2m", "-o", "-"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The first case has no options, so its label cannot be read from the list.
        EXPECT_EQ(r.out, c.out) << (c.options.empty() ? "(none)" : c.options[0]);
    }
}

// Spaces and the hyphen become underscores and names are cut to ten characters, which makes all
// three Homo_sapie. The first keeps that form; the later ones give up their last character for a
// number, so they stay distinct within the ten.
TEST_F(Commands, CleanFixesNamesForPhylip) {
    input("n.a2m", ">Homo sapiens 1\nAC\n>Homo sapiens 2\nAC\n>Homo-sapiens\nAG\n");
    const auto r = tool({"clean", "n.a2m", "--to", "phylip", "--phylip-names", "-o", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "3 2\nHomo_sapie           AC\nHomo_sapi1           AC\nHomo_sapi2           AG\n"
              "\n\n");
}

TEST_F(Commands, MergeCombineAndWiden) {
    input("x.a2m", ">r1\nAC-T\n>r2\nAG-T\n");
    input("y.a2m", ">r3\nAC-T\n>r4\nGG-A\n");
    // All-gap column dropped; r1 repeats r3 and is left out.
    const auto merged = tool({"merge", "x.a2m", "y.a2m", "--to", "a2m"});
    EXPECT_EQ(file_or_missing(dir.file("x.a2m")), ">r1\nAC-T\n>r2\nAG-T\n");  // not replaced
    EXPECT_EQ(merged.exit_code, 2);
    EXPECT_EQ(merged.err.rfind("msakit merge: output file 'x.a2m' exists; use --force", 0), 0u);
    // Standard output replaces no file, so --force is not needed. The four rows are stacked first,
    // and the duplicate and the empty column are judged on the whole stack: r1 goes because r3
    // repeats it, and column 3 goes because it is a gap in all of them.
    const auto forced = tool({"merge", "x.a2m", "y.a2m", "--to", "a2m", "-o", "-"});
    EXPECT_EQ(forced.out, ">r2\nAGT\n>r3\nACT\n>r4\nGGA\n\n");

    input("a.a2m", ">a1\nAC-GT\n>a2\nA-TGT\n");
    input("b.a2m", ">b1\nACG-T\n>b2\nTCGAT\n>b3\nAC-GA\n");
    // The reference rows a1 and b1 both read ACGT without gaps, and their residues line up the two
    // alignments. Each side's own gap column is kept, giving 4 + 1 + 1 = 6 columns: a1 becomes
    // AC-G-T and b2 becomes TC-GAT. b1 is left out since a1 already stands for it. The second pair
    // names the same rows by number, so the result must be equal.
    for (const std::vector<std::string> &refs :
         {std::vector<std::string>{"a1", "b1"}, std::vector<std::string>{"1", "1"}}) {
        const auto combined =
            tool({"combine", "a.a2m", refs[0], "b.a2m", refs[1], "--to", "a2m", "-o", "-"});
        EXPECT_EQ(combined.exit_code, 0) << combined.err;
        EXPECT_EQ(combined.out, ">a1\nAC-G-T\n>a2\nA-TG-T\n>b2\nTC-GAT\n>b3\nAC--GA\n\n");
    }

    input("w.a2m", ">w\nAC-\n");
    const auto widened = tool({"widen", "w.a2m", "--factor", "3", "--to", "a2m", "-o", "wide.a2m"});
    EXPECT_EQ(widened.exit_code, 0) << widened.err;
    // Each column is repeated three times in place, gaps included.
    EXPECT_EQ(file_or_missing(dir.file("wide.a2m")), ">w\nAAACCC---\n\n");
}

// Names are split at the bar and field 2 becomes the file name, so the first row goes to
// P12345.fst. The row is written without its gaps, both - and . being dropped: MK-LV..A becomes
// MKLVA. Letter case and the full name in the header are kept.
TEST_F(Commands, ExplodeWritesOneFilePerRowIntoTheGivenFolder) {
    input("e.a2m", ">sp|P12345|ABC_HUMAN\nMK-LV..A\n>tr|Q9\nmklvaaaa\n");
    std::filesystem::create_directory(dir.file("rows"));
    const auto r = tool({"explode", "e.a2m", "--field", "2", "-C", "rows"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "field[1] = \"sp\"\nfield[2] = \"P12345\"\n** field[2] = \"P12345\"\n"
              "field[1] = \"tr\"\nfield[2] = \"Q9\"\n** field[2] = \"Q9\"\n");
    EXPECT_EQ(file_or_missing(dir.file("rows/P12345.fst")), ">sp|P12345|ABC_HUMAN\nMKLVA\n");
    EXPECT_EQ(file_or_missing(dir.file("rows/Q9.fst")), ">tr|Q9\nmklvaaaa\n");
    // Files already there are replaced only with --force; nothing is written otherwise.
    write_file(dir.file("rows/Q9.fst"), "keep\n");
    // P12345 is the first row, so its file would reappear if the rows were checked and written one
    // by one. Its absence after the refusal shows that the existing Q9 file is found before
    // anything is written.
    std::filesystem::remove(dir.file("rows/P12345.fst"));
    const auto refused = tool({"explode", "e.a2m", "--field", "2", "-C", "rows"});
    EXPECT_EQ(refused.exit_code, 2);
    // Only the first line of the message is compared.
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
              "msakit explode: output file 'rows/Q9.fst' exists; use --force to replace it");
    EXPECT_EQ(file_or_missing(dir.file("rows/Q9.fst")), "keep\n");
    EXPECT_EQ(file_or_missing(dir.file("rows/P12345.fst")), "<missing>");
    const auto forced = tool({"explode", "e.a2m", "--field", "2", "-C", "rows", "--force"});
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_EQ(file_or_missing(dir.file("rows/Q9.fst")), ">tr|Q9\nmklvaaaa\n");
}

// MSF output declares GCG's checksums, gaps counted as '.': checksum and info give the same
// values for the file we wrote and for its source.
TEST_F(Commands, MsfOutputDeclaresTheChecksumsThatChecksumReports) {
    // In alpha the gap in column 5 adds 46 x 5 = 230 to a total of 3161. Beta has a gap in place
    // of T in column 4, which takes away (84 - 46) x 4 = 152 and gives 3009. The file's own
    // checksum is the sum of both, 6170.
    input("two.a2m", kTwoRows);
    const auto written = tool({"convert", "two.a2m", "--to", "msf", "-o", "two.msf"});
    ASSERT_EQ(written.exit_code, 0) << written.err;
    const std::string msf = file_or_missing(dir.file("two.msf"));
    EXPECT_EQ(msf.substr(0, 29), "!!NA_MULTIPLE_ALIGNMENT 1.0\n\n");
    EXPECT_NE(msf.find(" MSF: 9 Type: N Check: 6170 ..\n"), std::string::npos) << msf;
    EXPECT_NE(msf.find(" Name: alpha Len: 9 Check: 3161 Weight: 1.00\n"
                       " Name: beta  Len: 9 Check: 3009 Weight: 1.00\n\n//\n\n"
                       "       1       9\nalpha  ACGT.ACGT\nbeta   ACG..ACGT\n"),
              std::string::npos)
        << msf;
    const std::string rows = "3161\talpha\n3009\tbeta\n6170\n";
    // The first run reads the file just written and the second its source, where the gaps are
    // hyphens; the same expected text serves both.
    EXPECT_EQ(tool({"checksum", "two.msf", "--rows"}).out, rows);
    EXPECT_EQ(tool({"checksum", "two.a2m", "--rows"}).out, rows);
    EXPECT_NE(tool({"info", "two.msf"}).out.find("checksum: 6170\n"), std::string::npos);
}

// A distance matrix converts to a square PHYLIP matrix (.dist by default) with ten-character
// names made distinct, and reads back with the same values.
TEST_F(Commands, DistanceMatrixConvertsToPhylip) {
    input("m.nex",
          "#NEXUS\nbegin taxa;\n dimensions ntax=3;\n taxlabels Homo_sapiens_A "
          "Homo_sapiens_B Pan;\nend;\nbegin distances;\n format triangle=lower;\n "
          "matrix\n Homo_sapiens_A 0\n Homo_sapiens_B 0.25 0\n Pan 0.5 0.125 0\n ;\nend;\n");
    // The NEXUS reader gives the names in lower case.
    const auto r = tool({"convert", "m.nex", "--to", "phylip"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The lower triangle is mirrored into a full square. Cut to ten characters the two long names
    // would both be homo_sapie, so the second keeps eight and ends in _1. Pan is padded to the
    // same width.
    const std::string want =
        "    3\nhomo_sapie  0.000000  0.250000  0.500000\nhomo_sap_1  0.250000  0.000000  "
        "0.125000\npan         0.500000  0.125000  0.000000\n";
    EXPECT_EQ(file_or_missing(dir.file("m.dist")), want);
    // These names already fit and differ, so writing the matrix again must give the same bytes,
    // not just the same values.
    EXPECT_EQ(tool({"convert", "m.dist", "--to", "phylip", "-o", "-"}).out, want);
    // Picking a row is refused for a matrix, with the usage status 2.
    const auto windowed = tool({"convert", "m.dist", "--to", "phylip", "--row", "1", "-o", "-"});
    EXPECT_EQ(windowed.exit_code, 2);
    const auto width = tool({"convert", "m.dist", "--to", "clustal", "--width", "3", "-o", "-"});
    EXPECT_EQ(width.exit_code, 2);
    // The status alone would not tell which option was refused, so the message is checked as well.
    EXPECT_NE(width.err.find("--width applies to --to fasta"), std::string::npos) << width.err;
}

TEST_F(Commands, CommonChecksumAndPrint) {
    input("p.a2m", ">p\nACDEFG\n");
    input("q.a2m", ">q0\nKKKKKK\n>q\nXACDEY\n");
    const auto common = tool({"common", "p.a2m", "q.a2m"});
    EXPECT_EQ(common.exit_code, 0) << common.err;
    // The longest stretch shared by any pair of rows is ACDE: columns 1 to 4 of p and 2 to 5 of q,
    // which is the second row of its file. The last number on each line is one past the end, hence
    // 5 and 6.
    EXPECT_EQ(common.out, "length\t4\na\t1\tp\t1\t5\nb\t2\tq\t2\t6\n");
    input("g.a2m", ">g\n------\n");
    // A row of gaps has no residues to share, so the length is 0 and no row lines follow.
    EXPECT_EQ(tool({"common", "p.a2m", "g.a2m"}).out, "length\t0\n");

    input("k.a2m", ">r1\nACGT\n>r2\nacgt\n");
    // Case does not count: ACGT and acgt both give 65 + 134 + 213 + 336 = 748, and the file's
    // checksum is their sum.
    EXPECT_EQ(tool({"checksum", "k.a2m"}).out, "1496\n");
    EXPECT_EQ(tool({"checksum", "k.a2m", "--rows"}).out, "748\tr1\n748\tr2\n1496\n");
    // Gaps count as GCG's '.' (46), not as '-' (45): AC-GT weighs one more in column 3.
    input("g2.a2m", ">r1\nAC-GT\n>r2\nAC.GT\n");
    // Both spellings of the gap add 46 x 3 = 138, so the two rows agree at 1041.
    EXPECT_EQ(tool({"checksum", "g2.a2m", "--rows"}).out, "1041\tr1\n1041\tr2\n2082\n");

    input("two.a2m", kTwoRows);
    const auto printed = tool({"print", "two.a2m"});
    EXPECT_EQ(printed.exit_code, 0) << printed.err;
    // Rows are numbered from 0 here, unlike the row numbers taken by --row and combine, which
    // start at 1.
    EXPECT_EQ(printed.out,
              "\n msa->seqnum = 2 \n msa->seqlen = 9 \n\n  0: alpha            ACGT-ACGT\n"
              "  1: beta             ACG--ACGT\n\n");
}

}  // namespace
