// The NEXUS alignment writer byte for byte: the header, blocks of 60 with a blank after every
// tenth column, the window cut, left-out rows, the data type guess and the one-row form.
#include <gtest/gtest.h>

#include <string>

#include "msakit.h"
#include "write_support.h"

using msakit_test::flags;
using msakit_test::make_record;
using msakit_test::written;

namespace {

std::string nex(MSA *msa, int start, int len) { return written(writenex, ".nex", msa, start, len); }

std::string header(int ntax, int nchar, const std::string &datatype) {
    return "#NEXUS\n\nBegin data;\n    Dimensions ntax=" + std::to_string(ntax) +
           " nchar=" + std::to_string(nchar) + ";\n    Format datatype=" + datatype +
           " interleave=yes gap=-;\n    Matrix";
}

// "\n" then the name right-aligned in 16 (cut to 16), two blanks and the residues.
std::string row_line(const std::string &name, const std::string &residues) {
    std::string field = name.substr(0, 16);
    field.insert(0, 16 - field.size(), ' ');
    return "\n" + field + "  " + residues;
}

const std::string kFooter = "    ;\nEnd;\n\n";

}  // namespace

TEST(Nexus, TwoRowExample) {
    MSA *msa = make_record({{"alpha", "acgtacgtacgt"}, {"beta", "acgtacg-acgt"}}, 12);
    EXPECT_EQ(nex(msa, 0, 12), header(2, 12, "dna") + row_line("alpha", "acgtacgtac gt") +
                                   row_line("beta", "acgtacg-ac gt") + "\n" + kFooter);
    MSAdestroy(&msa);
}

TEST(Nexus, SixtyColumnsEndWithANamesOnlyBlock) {
    const std::string row(60, 'a');
    std::string grouped;
    for (int g = 0; g < 6; ++g) grouped += std::string(10, 'a') + " ";
    MSA *msa = make_record({{"x", row}}, 60);
    EXPECT_EQ(nex(msa, 0, 60), header(1, 60, "dna") + row_line("x", grouped) + "\n" +
                                   row_line("x", "") + "\n" + kFooter);
    MSAdestroy(&msa);
}

// Groups of ten count from the window start; the cut value is nchar.
TEST(Nexus, WindowIsCutAndGroupedFromItsStart) {
    MSA *msa = make_record({{"x", "ttttaaaaaaaaaaccc"}}, 17);
    EXPECT_EQ(nex(msa, 4, 50),
              header(1, 13, "dna") + row_line("x", "aaaaaaaaaa ccc") + "\n" + kFooter);
    MSAdestroy(&msa);
}

TEST(Nexus, LeftOutRowsStillVoteOnTheDatatype) {
    // The deleted and all-gap rows hold the only protein letters; they are not written but
    // make the file "protein".
    MSA *msa = make_record({{"dna", "acgtacgt"}, {"gaps", "-?.-lllq"}, {"deleted", "ffffffff"}}, 8);
    msa->deleted[2] = 1;
    EXPECT_EQ(nex(msa, 0, 4), header(1, 4, "protein") + row_line("dna", "acgt") + "\n" + kFooter);
    EXPECT_EQ(flags(msa->allgap, 3), (std::vector<int>{0, 1, 0}));
    MSAdestroy(&msa);
}

TEST(Nexus, DatatypeGuess) {
    struct Case {
        std::vector<std::string> rows;
        const char *datatype;
    } cases[] = {
        {{"acgtn", "acgt-"}, "dna"},     // 8 of 9 residues
        {{"acgu"}, "protein"},           // 0.75
        {{"acgtn"}, "protein"},          // exactly 0.8
        {{"ACGT", "acgT"}, "dna"},       // capitals count as their lower-case letters
        {{"ACGTACGTE"}, "protein"},      // so does a protein capital
        {{"NNNNACGT"}, "protein"},       // 0.5
        {{"ac1e"}, "standard"},          // the digit comes first
        {{"ace1"}, "protein"},           // the protein letter comes first
        {{"acgt", "0101"}, "standard"},  // later rows are scanned too
        {{"----", "?..."}, "protein"},   // no residue: 0/0 fails the comparison
        {{"acgtacgtacgtacgtacgtacgtz"}, "protein"},
    };
    for (const Case &c : cases) {
        std::vector<msakit_test::Row> rows;
        for (const std::string &r : c.rows) rows.push_back({"r", r});
        const int n = static_cast<int>(c.rows[0].size());
        MSA *msa = make_record(rows, n);
        const std::string file = nex(msa, 0, n);
        EXPECT_NE(file.find(std::string("datatype=") + c.datatype + " "), std::string::npos)
            << c.rows[0] << ": " << file;
        MSAdestroy(&msa);
    }
}

TEST(Nexus, LongNamesAreCutTo16) {
    MSA *msa = make_record({{"a_name_longer_than_sixteen", "acgt"}}, 4);
    EXPECT_EQ(nex(msa, 0, 4), header(1, 4, "dna") + "\na_name_longer_th  acgt\n" + kFooter);
    MSAdestroy(&msa);
}

TEST(Nexus, OneRowForm) {
    MSA *msa = make_record(
        {{"r0", "aaaa"}, {"r1", "cccc"}, {"r2", "gg-g"}, {"r3", "tttt"}, {"r4", "acgt"}}, 4);
    msa->deleted[4] = 1;
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("one");
    writenex_seq(msa, 2, base.c_str());
    EXPECT_EQ(msakit_test::read_file(base + ".nex"),
              header(1, 4, "dna") + row_line("r2", "gg-g") + "\n" + kFooter);
    EXPECT_EQ(flags(msa->deleted, 5), (std::vector<int>{0, 0, 0, 0, 0}));
    MSAdestroy(&msa);
}
