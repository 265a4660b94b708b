// Real CLUSTAL alignments from other projects, loaded by readaln: the fast column removals,
// MSAdeldups and MSAfixnamesphy give what their literal versions give, and the PHYLIP names
// come out at most ten characters long.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "literal_edits.h"
#include "msakit.h"
#include "support.h"

namespace {

// The CLUSTAL files listed in the collection's MANIFEST.tsv (path, ..., format, ...).
std::vector<std::string> clustal_files(const std::string &dir) {
    std::vector<std::string> paths;
    std::istringstream manifest(msakit_test::read_file(dir + "/MANIFEST.tsv"));
    std::string line;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() > 4 && fields[4] == "clustal") paths.push_back(dir + "/" + fields[0]);
    }
    return paths;
}

MSA *load(const std::string &path) {
    MSA *msa = MSAinit();
    readaln(path.c_str(), msa);
    return msa;
}

void expect_same(const MSA *got, const MSA *want) {
    ASSERT_EQ(got->seqnum, want->seqnum);
    EXPECT_EQ(got->seqlen, want->seqlen);
    for (int r = 0; r < want->seqnum; ++r) {
        EXPECT_STREQ(got->seq[r], want->seq[r]) << "row " << r;
        EXPECT_STREQ(got->name[r], want->name[r]) << "row " << r;
        EXPECT_EQ(got->deleted[r], want->deleted[r]) << "row " << r;
        EXPECT_EQ(got->checksum[r], want->checksum[r]) << "row " << r;
    }
}

}  // namespace

TEST(RealAlignments, FastEditsAgreeWithTheLiteralOnes) {
    const std::string dir = msakit_test::external_data_dir();
    if (dir.empty()) GTEST_SKIP() << "no external test data beside the checkout";
    namespace literal = msakit_test::literal;
    using Edit = std::function<void(MSA *)>;
    // Duplicates first, so the removals that skip deleted rows meet some.
    const std::pair<Edit, Edit> edits[] = {
        {[](MSA *m) { MSAdeldups(m), MSAdelgap(m); },
         [](MSA *m) { literal::deldups(m), literal::delgap(m); }},
        {[](MSA *m) { MSAmingap(m); }, literal::mingap},
        {[](MSA *m) { MSAdelallgaps(m, 5, 300, 2, 10, 0.3); },
         [](MSA *m) { literal::delallgaps(m, 5, 300, 2, 10, 0.3); }},
        {[](MSA *m) { MSAfixnamesphy(m); }, literal::fixnamesphy},
    };
    const std::vector<std::string> files = clustal_files(dir);
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        SCOPED_TRACE(path);
        for (const auto &[fast, slow] : edits) {
            MSA *got = load(path);
            MSA *want = load(path);
            fast(got);
            slow(want);
            expect_same(got, want);
            MSAdestroy(&got);
            MSAdestroy(&want);
        }
        MSA *msa = MSAfixnamesphy(load(path));
        for (int r = 0; r < msa->seqnum; ++r) EXPECT_LE(std::string(msa->name[r]).size(), 10u);
        if (path.ends_with("promals3d.aln")) {
            // Names can end equal: row 6 ('gi_12644509...') is rewritten in row 5's turn to
            // 'gi_1264451', row 4's name, and is not compared with row 4 again.
            EXPECT_STREQ(msa->name[4], "gi_1264451");
            EXPECT_STREQ(msa->name[6], "gi_1264451");
        }
        MSAdestroy(&msa);
    }
}
