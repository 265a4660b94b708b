// The PHYLIP distance writer: the square layout byte for byte, names made fit for PHYLIP's
// ten-character field and distinct, read-back through readphylipd, and PHYLIP's neighbor
// building a tree from our file where it is installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "msakit.h"
#include "write_support.h"

using msakit_test::run_in_child;

namespace {

// Runs the writer in the test's own process, so it suits only records that are expected to
// succeed; cases that end in an error report go through run_in_child instead.
std::string phylipd(MSA *msa, const std::string &base) {
    writephylipd(msa, base.c_str());
    return msakit_test::read_file(base + ".dist");
}

// A record of n taxa with the given names and distance |i - j| / 8.
MSA *taxa(const std::vector<std::string> &names) {
    // The lower triangle goes in row by row with its diagonal: three names give 0, then 0.125, 0,
    // then 0.25, 0.125, 0. Since j never exceeds i, the unsigned i - j cannot wrap, and eighths
    // are exact in binary.
    std::vector<double> lower;
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = 0; j <= i; ++j) lower.push_back(static_cast<double>(i - j) / 8);
    }
    return msakit_test::distance_record(names, lower);
}

}  // namespace

TEST(PhylipDistances, SquareBytes) {
    // The single off-diagonal value 0.25 has to appear in both rows of the square.
    MSA *msa = msakit_test::distance_record({"alpha", "beta"}, {0, 0.25, 0});
    msakit_test::ScratchDir dir;
    EXPECT_EQ(phylipd(msa, dir.file("d")),
              "    2\nalpha       0.000000  0.250000\nbeta        0.250000  0.000000\n");
    MSAdestroy(&msa);
}

// Names are those MSAuniquenames gives within ten characters: blanks become '_', names are cut
// and made distinct. The record's names stay as they were.
TEST(PhylipDistances, NamesFitTenCharactersAndStayDistinct) {
    // The first two names are both "Homo_sapie" after ten characters. "Homo_sapi1" already fills
    // the field, and "Pan1" looks like a numbered "Pan", so given names stand beside ones that
    // need a suffix.
    const std::vector<std::string> names = {"Homo sapiens gene A",
                                            "Homo sapiens gene B",
                                            "Homo_sapi1",
                                            "Pan",
                                            "Pan",
                                            "Pan1",
                                            "x",
                                            "x",
                                            "x"};
    MSA *msa = taxa(names);
    msakit_test::ScratchDir dir;
    const std::string text = phylipd(msa, dir.file("n"));
    // MSAuniquenames changes the names in the record it gets, so it runs on a copy; msa must keep
    // its own for the comparison at the end.
    MSA *renamed = MSAduplicate(msa);
    MSAuniquenames(renamed, 10);
    const std::vector<std::string> want(renamed->name, renamed->name + renamed->seqnum);
    MSAdestroy(&renamed);
    // Without this, a repeated name in both lists would still pass the comparison of got with
    // want.
    EXPECT_EQ(std::set<std::string>(want.begin(), want.end()).size(), names.size());
    std::vector<std::string> got;
    // Starts behind the count line. Each step needs a newline at the end of its row; after the
    // last one, at equals text.size() and the loop ends.
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        std::string field = text.substr(at, 10);
        // Drops the padding. A field of blanks alone gives npos + 1, which is 0, and so becomes
        // empty.
        field.erase(field.find_last_not_of(' ') + 1);
        got.push_back(field);
        at = text.find('\n', at) + 1;
    }
    EXPECT_EQ(got, want) << text;
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(msa->name[i], names[i]);
    MSAdestroy(&msa);
}

TEST(PhylipDistances, ReadsBackWithTheSameValues) {
    // 1e-6 is the smallest step six decimals can show, and 1234.500000 takes 11 characters, more
    // than the ten a small value takes with its leading blanks.
    const std::vector<double> lower = {0, 0.123456, 0, 1e-6, 2.5, 0, 1234.5, 0.000001, 7, 0};
    MSA *msa = msakit_test::distance_record({"a", "b", "c", "d"}, lower);
    msa->deleted[1] = 1;  // flags do not matter: every row is written
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("back");
    writephylipd(msa, base.c_str());
    MSA *back = MSAinit();
    testing::internal::CaptureStdout();
    readphylipd((base + ".dist").c_str(), back);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n*** format = 1\n");
    // Stops here on a wrong count, because the loop below indexes four names and a 4 by 4 matrix.
    ASSERT_EQ(back->seqnum, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(back->name[i], msa->name[i]);
        // Rounding to six decimals moves a value by at most half of the last digit, 5e-7.
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(back->dist[i][j], msa->dist[i][j], 5e-7);
    }
    MSAdestroy(&back);
    MSAdestroy(&msa);
}

TEST(PhylipDistances, NoRowsAndReports) {
    MSA *empty = MSAinit();
    MSAalloc(empty, 0, 0, 8);
    msakit_test::ScratchDir dir;
    EXPECT_EQ(phylipd(empty, dir.file("e")), "    0\n");
    MSAdestroy(&empty);

    MSA *alignment = msakit_test::make_record({{"a", "ACGT"}}, 4);
    // The report ends the process with status 1, so the call needs a child.
    auto r = run_in_child([&] { writephylipd(alignment, dir.file("x").c_str()); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR102: the record holds no distance matrix in function "
              "writephylipd(). \n\n");
    MSAdestroy(&alignment);

    MSA *msa = taxa({"a", "b"});
    const std::string missing = dir.file("no/folder/d");
    r = run_in_child([&] { writephylipd(msa, missing.c_str()); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("ERROR181: file \"" + missing + ".dist\" not found."), std::string::npos)
        << r.err;
    MSAdestroy(&msa);
}

// neighbor reads `infile` from its folder and answers "Y" to its menu; the tree holds every
// taxon once, under the names we wrote.
TEST(PhylipDistances, NeighborBuildsATreeFromOurFile) {
    const std::string neighbor = "/usr/lib/phylip/bin/neighbor";
    if (access(neighbor.c_str(), X_OK) != 0) GTEST_SKIP() << "PHYLIP's neighbor is not installed";
    // Both cats shorten to "Felis_catu"; the second is cut to eight characters to make room for
    // "_1", giving "Felis_ca_1".
    MSA *msa = taxa({"Felis catus one", "Felis catus two", "Canis", "Ursus arctos", "Phoca"});
    msakit_test::ScratchDir dir;
    writephylipd(msa, dir.file("infile").c_str());
    // The writer always appends ".dist", while neighbor looks for a file called exactly `infile`.
    ASSERT_EQ(std::rename(dir.file("infile.dist").c_str(), dir.file("infile").c_str()), 0);
    // Changing folder, redirecting stdin and execl affect the whole process, so they happen in the
    // child and leave the test runner as it was.
    const auto r = run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        std::FILE *answers = std::freopen("/dev/null", "r", stdin);
        (void)answers;
        const std::string menu = dir.file("menu");
        msakit_test::write_file(menu, "Y\n");
        if (std::freopen(menu.c_str(), "r", stdin) == nullptr) _exit(125);
        // execl returns only when it fails; 125, 126 and 127 then tell which step went wrong.
        execl(neighbor.c_str(), "neighbor", static_cast<char *>(nullptr));
        _exit(127);
    });
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string tree = msakit_test::read_file(dir.file("outtree"));
    // The colon before the branch length marks the end of a name, so a longer name with the same
    // beginning does not match.
    for (const char *name : {"Felis_catu", "Felis_ca_1", "Canis", "Ursus_arct", "Phoca"}) {
        EXPECT_NE(tree.find(std::string(name) + ":"), std::string::npos) << name << "\n" << tree;
    }
    MSAdestroy(&msa);
}
