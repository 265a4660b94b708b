// The NEXUS alignment writer byte for byte: the header, blocks of 60 with a blank after every
// tenth column, the window cut, left-out rows, the data type guess, names whole and quoted, and
// the one-row form; awkward names read back through readnex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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
           " interleave gap=-;\n    Matrix";
}

// "\n" then the written name right-aligned in its field (16 unless a longer name widens it),
// two blanks and the residues.
std::string row_line(const std::string &name, const std::string &residues, size_t field = 16) {
    return "\n" + std::string(field - std::min(field, name.size()), ' ') + name + "  " + residues;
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

// The data type from the letters of every row: protein and digit first as they come in the
// scan, then nucleotides (a c g t u, n and the IUPAC codes) against the other residues.
TEST(Nexus, DatatypeGuess) {
    struct Case {
        std::vector<std::string> rows;
        const char *datatype;
    } cases[] = {
        {{"acgtn", "acgt-"}, "dna"},     // every residue a nucleotide letter
        {{"acgtx"}, "protein"},          // a, c, g, t exactly 0.8 of the residues
        {{"ACGTXACGTX"}, "protein"},     // the same in capitals
        {{"acgtxacgtacgt"}, "dna"},      // 12 of 13
        {{"ACGT", "acgT"}, "dna"},       // capitals count as their lower-case letters
        {{"ACGTACGTE"}, "protein"},      // so does a protein capital
        {{"ac1e"}, "standard"},          // the digit comes first
        {{"ace1"}, "protein"},           // the protein letter comes first
        {{"acgt", "0101"}, "standard"},  // later rows are scanned too
        {{"0120", "1?21"}, "standard"},  // discrete characters
        {{"----", "?..."}, "protein"},   // no residue: 0/0 fails the comparison
        {{"acgtacgtacgtacgtacgtacgtz"}, "protein"},
        // DNA with N and the IUPAC codes: N counts as a nucleotide letter, and so do the codes
        // while they are fewer than the unambiguous bases.
        {{"acgtn"}, "dna"},
        {{"NNNNACGT"}, "dna"},
        {{"ACGTNNNNNNNNNNNN"}, "dna"},
        {{"acgtrykmswbdhvn", "ACGTACGTACGTACGTACGT"}, "dna"},  // 10 codes, 24 bases
        {{"ACGTRYKM"}, "protein"},                             // as many codes as bases
        {{"nnnn"}, "protein"},                                 // no unambiguous base
        // RNA: u and no t; with t as well it stays DNA.
        {{"acgu"}, "rna"},
        {{"ACGUACGU", "ACGU-ACG"}, "rna"},
        {{"ACGUNNNACGU"}, "rna"},
        {{"acgurykacguacgu"}, "rna"},
        {{"acgtacgu"}, "dna"},
        // Proteins spelled in nucleotide letters: without e, f, i, l, p, q and z every residue
        // but x (and a few rare ones) is also an IUPAC code, so the codes decide.
        {{"MASKDHRTNGCVWYASKDHR"}, "protein"},                    // 14 codes, 5 bases
        {{"ACGTNACGTNRSTE"}, "protein"},                          // e ends the scan
        {{"GCTAAGSTNAGCTAGCTRGCTAACGTXXXXXXXXXXXX"}, "protein"},  // x outweighs
    };
    for (const Case &c : cases) {
        std::vector<msakit_test::Row> rows;
        size_t n = 0;  // the longest row; shorter rows end at their NUL
        for (const std::string &r : c.rows) {
            rows.push_back({"r", r});
            n = std::max(n, r.size());
        }
        MSA *msa = make_record(rows, static_cast<int>(n));
        const std::string file = nex(msa, 0, static_cast<int>(n));
        EXPECT_NE(file.find(std::string("datatype=") + c.datatype + " "), std::string::npos)
            << c.rows[0] << ": " << file;
        MSAdestroy(&msa);
    }
}

// Names are written whole: the longest written name sets one field for every row of every
// block, so names that share their first 16 characters stay apart and the columns stay aligned.
// Rows left out of the matrix do not widen it.
TEST(Nexus, LongNamesWidenTheFieldOfEveryRow) {
    const std::string a(65, 'a');
    MSA *msa = make_record({{"Homo_sapiens_gene_A", a},
                            {"x", a},
                            {"Homo_sapiens_gene_B", a},
                            {"an_all_gap_row_with_a_longer_name", std::string(65, '-')}},
                           65, 64);
    const std::string full = "aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa ";
    std::string expected = header(3, 65, "dna");
    for (const std::string &residues : {full, std::string("aaaaa")}) {
        expected += row_line("Homo_sapiens_gene_A", residues, 19) + row_line("x", residues, 19) +
                    row_line("Homo_sapiens_gene_B", residues, 19) + "\n";
    }
    EXPECT_EQ(nex(msa, 0, 65), expected + kFooter);
    MSAdestroy(&msa);
}

// A name of exactly 16 keeps the field of 16; a quoted one counts with its quotes.
TEST(Nexus, FieldCountsTheWrittenWord) {
    MSA *msa = make_record({{"exactly_16_chars", "acgt"}, {"z", "acgt"}}, 4);
    EXPECT_EQ(nex(msa, 0, 4), header(2, 4, "dna") + row_line("exactly_16_chars", "acgt") +
                                  row_line("z", "acgt") + "\n" + kFooter);
    MSAdestroy(&msa);
    msa = make_record({{"a name of 15 ch", "acgt"}, {"z", "acgt"}}, 4);
    EXPECT_EQ(nex(msa, 0, 4), header(2, 4, "dna") + row_line("'a name of 15 ch'", "acgt", 17) +
                                  row_line("z", "acgt", 17) + "\n" + kFooter);
    MSAdestroy(&msa);
}

// The names NEXUS reads as more than one word, or as punctuation, go in single quotes with a
// quote inside doubled; all others are written as they are.
std::vector<std::pair<std::string, std::string>> awkward_names() {
    std::vector<std::pair<std::string, std::string>> names = {
        {"Homo1 Homo sapiens", "'Homo1 Homo sapiens'"},
        {"tab\tinside", "'tab\tinside'"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"", "''"},
        {"Homo_sapiens.v2|sp", "Homo_sapiens.v2|sp"},  // '_', '.' and '|' need no quotes
        {"caf\xc3\xa9", "caf\xc3\xa9"},                // nor bytes past ASCII
    };
    for (char c : std::string("()[]{}/\\,;:=*\"`+-<>"))
        names.push_back({std::string("a") + c + "b", std::string("'a") + c + "b'"});
    return names;
}

TEST(Nexus, AwkwardNamesAreQuoted) {
    for (const auto &[name, word] : awkward_names()) {
        MSA *msa = make_record({{name, "acgt"}}, 4);
        EXPECT_EQ(nex(msa, 0, 4), header(1, 4, "dna") + row_line(word, "acgt") + "\n" + kFooter)
            << name;
        MSAdestroy(&msa);
    }
}

// A record of many rows makes every line's name as it writes the line, instead of keeping the
// written names: the same words, quoted the same, in a field widened the same.
TEST(Nexus, AwkwardNamesOfManyRows) {
    const auto names = awkward_names();
    constexpr int kRows = 100000;
    std::vector<msakit_test::Row> rows;
    std::string expected;
    size_t field = 16;
    for (const auto &[name, word] : names) field = std::max(field, word.size());
    for (int i = 0; i < kRows; ++i) {
        const auto &[name, word] = names[static_cast<size_t>(i) % names.size()];
        rows.push_back({name, i % 3 == 0 ? "acg" : "a-t"});
    }
    for (int i = 0; i < kRows; ++i)
        expected += row_line(names[static_cast<size_t>(i) % names.size()].second,
                             rows[static_cast<size_t>(i)].seq, field);
    MSA *msa = make_record(rows, 3);
    const std::string got = nex(msa, 0, 3);
    expected = header(kRows, 3, "dna") + expected + "\n" + kFooter;
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    EXPECT_TRUE(got == expected) << "first difference at byte " << differ.first - got.begin();
    MSAdestroy(&msa);
}

// Every awkward name in one file, with names that 16 characters would have made equal: readnex
// gives each name back whole (lower-cased, as it reads every NEXUS name), with its row.
TEST(Nexus, AwkwardNamesReadBack) {
    std::vector<msakit_test::Row> rows;
    for (const auto &[name, word] : awkward_names()) rows.push_back({name, ""});
    rows.push_back({"Bacillus_subtilis_strain_168", ""});
    rows.push_back({"Bacillus_subtilis_strain_PY79", ""});
    rows.push_back({"exactly_16_chars", ""});
    const std::string residues = "acgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtac";
    for (size_t i = 0; i < rows.size(); ++i) rows[i].seq = residues.substr(i % 4) + "gtac";
    for (auto &row : rows) row.seq.resize(62, '-');
    MSA *msa = make_record(rows, 62, 64);
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("awkward");
    writenex(msa, 0, 62, base.c_str());
    MSAdestroy(&msa);

    MSA *back = MSAinit();
    readnex((base + ".nex").c_str(), back);
    ASSERT_EQ(back->seqnum, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string name = rows[i].name;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(back->name[i], name);
        EXPECT_EQ(back->seq[i], rows[i].seq);
    }
    MSAdestroy(&back);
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

// The data type of a record large enough (over 4 MB) to be classified in row ranges on several
// threads: the first row in row order holding a protein letter or a digit decides, wherever the
// ranges part, and before it the rows holding one are searched whole. Each case puts a few such
// rows (row, column, byte) into 400 rows of DNA of 12,000 columns.
TEST(Nexus, DatatypeOfLargeRecordsOnAnyNumberOfThreads) {
    struct Mark {
        int row;
        int column;
        char byte;
    };
    const struct {
        std::vector<Mark> marks;
        const char *datatype;
    } cases[] = {
        {{}, "dna"},
        {{{399, 11999, 'e'}}, "protein"},
        {{{250, 5, '7'}, {251, 0, 'l'}}, "standard"},
        {{{250, 6, '7'}, {250, 5, 'q'}, {3, 11998, '1'}, {3, 11999, 'f'}}, "standard"},
        {{{390, 0, '0'}, {10, 600, 'z'}}, "protein"},
        {{{0, 0, 'u'}}, "dna"},
    };
    constexpr int kRows = 400;
    constexpr int kColumns = 12000;
    for (const auto &c : cases) {
        std::vector<msakit_test::Row> rows;
        for (int i = 0; i < kRows; ++i) {
            std::string row(kColumns, 'a');
            for (int k = 0; k < kColumns; ++k) row[static_cast<size_t>(k)] = "acgt-"[(k + i) % 5];
            rows.push_back({"r" + std::to_string(i), row});
        }
        for (const Mark &m : c.marks)
            rows[static_cast<size_t>(m.row)].seq[static_cast<size_t>(m.column)] = m.byte;
        MSA *msa = make_record(rows, kColumns);
        for (const char *threads : {"1", "3", "8"}) {
            SCOPED_TRACE(std::string(c.datatype) + " on " + threads + " threads");
            setenv("MSAKIT_THREADS", threads, 1);
            const std::string file = nex(msa, 0, kColumns);
            EXPECT_GT(file.size(), size_t{4} << 20);
            EXPECT_EQ(file.substr(0, header(kRows, kColumns, c.datatype).size()),
                      header(kRows, kColumns, c.datatype));
        }
        unsetenv("MSAKIT_THREADS");
        MSAdestroy(&msa);
    }
}
