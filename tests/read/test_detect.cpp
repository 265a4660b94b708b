// The probes isnexdist and ismsf: which line piece holds their words, the pieces of long lines,
// the piece-0 rule, and the report for a file that cannot be opened.
#include <gtest/gtest.h>

#include <string>

#include "msakit.h"
#include "read_fixture.h"

namespace {

int probe(int (*fn)(const char *), const std::string &content) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("f"), content);
    return fn(dir.file("f").c_str());
}

TEST(Probes, PieceNumbers) {
    struct Case {
        const char *title;
        std::string content;
        int nexdist;
        int msf;
    };
    const std::string long_line(300, 'x');  // two pieces: 254 characters, then the rest
    const Case cases[] = {
        {"distances block on line 2", "#NEXUS\n\nBEGIN DISTANCES;\n", 2, 0},
        {"words in either order, inside longer words", "#NEXUS\nxdistancesx beginning\n", 1, 0},
        {"words on different lines do not count", "#NEXUS\nbegin\ndistances;\n", 0, 0},
        {"a match in piece 0 gives 0", "#NEXUS begin distances;\nbegin distances\n", 0, 0},
        {"MSF: on line 3", "!!NA_MULTIPLE_ALIGNMENT\n\n x.msf MSF: 10 ..\n", 0, 2},
        {"MSF: is case-sensitive", "a\nmsf: 10\n", 0, 0},
        {"long lines count as several pieces", long_line + "\nMSF:\n", 0, 2},
        {"empty file", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(probe(isnexdist, c.content), c.nexdist);
        EXPECT_EQ(probe(ismsf, c.content), c.msf);
    }
}

TEST(Probes, UnreadableFile) {
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { isnexdist(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { ismsf(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
}

}  // namespace

namespace {

// Which reader getmsa chose, told by what it left: the row count, isdist and row 0's name.
struct Loaded {
    int seqnum;
    int isdist;
    std::string name0;
};

TEST(Getmsa, PicksTheReaderByTheFirstLine) {
    struct Case {
        const char *title;
        std::string content;
        Loaded expected;
    };
    const std::string nexus_data =
        "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=2 NCHAR=4;\nFORMAT DATATYPE=DNA GAP=-;\nMATRIX\n"
        "Alpha ACGT\nBeta AC-T\n;\nEND;\n";
    const std::string nexus_distances =
        "#NEXUS\nbegin taxa;\ndimensions ntax=2;\nend;\nbegin distances;\nformat "
        "triangle=lower;\nmatrix\nalpha 0\nbeta 1 0\n;\nend;\n";
    const Case cases[] = {
        {"A2M", ">s1\nAC\n>s2\nAG\n", {2, 0, "s1"}},
        {"CLUSTAL", "CLUSTAL W (1.83) multiple sequence alignment\n\na AC\nb AG\n", {2, 0, "a"}},
        {"NEXUS data", nexus_data, {2, 0, "alpha"}},
        {"NEXUS distances", nexus_distances, {2, 1, "alpha"}},
        {"NEXUS with begin distances on its first line only",
         "#NEXUS begin distances;\nBEGIN DATA;\nDIMENSIONS NTAX=1 NCHAR=2;\nFORMAT "
         "GAP=-;\nMATRIX\nx "
         "AC\n;\nEND;\n",
         {1, 0, "x"}},
        {"PHYLIP alignment", "2 4\na ACGT\nb AC-T\n", {2, 0, "a"}},
        {"PHYLIP distances", "2\nalpha     0.0 1.0\nbeta      1.0 0.0\n", {2, 1, "alpha"}},
        {"PHYLIP distances, count with leading blanks",
         "  2\nalpha     0.0 1.0\nbeta      1.0 0.0\n",
         {2, 1, "alpha"}},
        {"MSF by its first line",
         "!!AA_MULTIPLE_ALIGNMENT 1.0\n MSF: 2\n Name: p\n//\np MK\n",
         {1, 0, "p"}},
        {"MSF by MSF: on a later line",
         "!!NA_MULTIPLE_ALIGNMENT\n MSF: 2\n Name: n\n//\nn AC\n",
         {1, 0, "n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::ScratchDir dir;
        const std::string path = dir.file("f");
        msakit_test::write_file(path, c.content);
        const auto result = msakit_test::run_in_child([&] {
            MSA *msa = getmsa(path.c_str());
            std::fprintf(stderr, "%d %d %s", msa->seqnum, msa->isdist,
                         msa->seqnum > 0 ? msa->name[0] : "");
            MSAdestroy(&msa);
        });
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, std::to_string(c.expected.seqnum) + " " +
                                  std::to_string(c.expected.isdist) + " " + c.expected.name0);
    }
}

TEST(Getmsa, UnrecognisedAndUnreadableFiles) {
    const std::string unknown =
        "\n ERROR6: file does not seem to be A2M, CLUSTAL, NEXUS, PHYLIP, or MSF format. \n\n";
    const std::string inputs[] = {
        "",                                      // an empty file
        "clustal W\n\na AC\n",                   // the tests are case-sensitive
        "#nexus\n",                              //
        " >s1\nAC\n",                            // and anchored at the first byte
        " x.msf  MSF: 2\n Name: a\n//\na AC\n",  // MSF: on the first line alone gives piece 0
    };
    for (const std::string &input : inputs) {
        SCOPED_TRACE(input);
        msakit_test::expect_fatal([](const char *path, MSA *) { getmsa(path); }, input, unknown);
    }
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { getmsa(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
}

}  // namespace
