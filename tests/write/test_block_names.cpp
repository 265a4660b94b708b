// The block writers on awkward names: blanks inside names, long shared prefixes, names of
// exactly the field's width and one more. Byte for byte where the field's width is met, and read
// back through our readers and Biopython (clustal, phylip-relaxed, strict phylip).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../interop/interop.h"
#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;

namespace {

struct BlockWriter {
    const char *function;
    msakit_test::WindowedWriter write;
    const char *extension;
    size_t width;     // the layout's name field
    std::string gap;  // what follows the field
};

const BlockWriter kWriters[] = {
    {"writealn", writealn, ".aln", 16, "      "},
    {"writephylip", writephylip, ".phy", 20, " "},
    {"writepsib", writepsib, ".psib", 30, "      "},
};

// The first line of row `name` in the file, or "".
std::string line_of(const std::string &text, const std::string &name) {
    const auto at = text.find("\n" + name);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// 130 columns (three blocks) of DNA for each name.
MSA *awkward_record(const std::vector<std::string> &names) {
    std::vector<msakit_test::Row> rows;
    for (size_t r = 0; r < names.size(); ++r) {
        std::string seq;
        for (int c = 0; c < 130; ++c) seq += "ACGT-"[(c * 7 + r * 3) % 5];
        rows.push_back({names[r], seq});
    }
    return make_record(rows, 130, 256);
}

const std::vector<std::string> kAwkward = {
    "seq one human",
    "Homo_sapiens_gene_A_long_prefix",
    "Homo_sapiens_gene_B_long_prefix",
    "n16_abcdefghijkl",
    "n17_abcdefghijklm",
    "n20_abcdefghijklmnop",
    "n21_abcdefghijklmnopq",
    "n30_abcdefghijklmnopqrstuvwxyz",
    "n31_abcdefghijklmnopqrstuvwxyz_",
};

std::string underscored(std::string name) {
    for (char &c : name) c = c == ' ' ? '_' : c;
    return name;
}

std::vector<std::string> names_read(const std::vector<msakit_interop::Row> &rows) {
    std::vector<std::string> names;
    for (const auto &row : rows) names.push_back(row.name);
    return names;
}

// The rows Biopython reads from path in `format`, or nothing (skipped) without Biopython.
std::vector<msakit_interop::Row> biopython_rows(const std::string &path, const char *format,
                                                const std::string &python) {
    const auto r = msakit_interop::run(
        {python, "-c",
         "import sys\nfrom Bio import AlignIO\nfor r in AlignIO.read(sys.argv[1], sys.argv[2]):\n"
         "    print(r.id + '\\t' + str(r.seq))\n",
         path, format},
        "/tmp");
    EXPECT_EQ(r.exit_code, 0) << path << " as " << format << "\n" << r.err;
    return msakit_interop::parse_rows(r.out);
}

}  // namespace

// A name of exactly the field's width keeps the fixed layout's bytes; one character more widens
// the field by one for every row, the separator unchanged.
TEST(BlockNames, FieldWidthAndOneMore) {
    for (const BlockWriter &w : kWriters) {
        for (size_t extra : {size_t{0}, size_t{1}}) {
            const std::string name(w.width + extra, 'n');
            MSA *msa = make_record({{name, "ACGT"}, {"b", "AC-T"}}, 4);
            const std::string text = msakit_test::written(w.write, w.extension, msa, 0, 4);
            const size_t field = w.width + extra;
            EXPECT_EQ(line_of("\n" + text, name), name + w.gap + "ACGT") << w.function;
            EXPECT_EQ(line_of(text, "b"), "b" + std::string(field - 1, ' ') + w.gap + "AC-T")
                << w.function << " width " << field;
            MSAdestroy(&msa);
        }
    }
}

// Blanks inside names are written as '_', whole names in every block, and every line of a block
// starts its residues in one column.
TEST(BlockNames, AwkwardNamesStayWholeAndAligned) {
    MSA *msa = awkward_record(kAwkward);
    for (const BlockWriter &w : kWriters) {
        const std::string text = msakit_test::written(w.write, w.extension, msa, 0, 130);
        const size_t field = std::max<size_t>(w.width, 31) + w.gap.size();
        for (const std::string &name : kAwkward) {
            const std::string line = line_of("\n" + text, underscored(name));
            ASSERT_FALSE(line.empty()) << w.function << " " << name;
            EXPECT_EQ(line.find_first_of("ACGT-", underscored(name).size()), field)
                << w.function << " " << name;
        }
        EXPECT_EQ(text.find("seq one"), std::string::npos) << w.function;
    }
    MSAdestroy(&msa);
}

// What the writers give reads back, by our readers and by Biopython, as the written names and
// rows.
TEST(BlockNames, ReadBackByOurReadersAndBiopython) {
    MSA *msa = awkward_record(kAwkward);
    std::vector<msakit_interop::Row> want;
    for (int r = 0; r < msa->seqnum; ++r) want.push_back({underscored(kAwkward[r]), msa->seq[r]});
    msakit_test::ScratchDir dir;
    const std::string python = msakit_interop::python_with_biopython();
    struct Case {
        msakit_test::WindowedWriter write;
        const char *extension;
        const char *biopython;
    } cases[] = {{writealn, ".aln", "clustal"}, {writephylip, ".phy", "phylip-relaxed"}};
    for (const Case &c : cases) {
        const std::string base = dir.file(std::string("awkward") + c.biopython);
        c.write(msa, 0, 130, base.c_str());
        EXPECT_EQ(msakit_interop::load_with_library(base + c.extension), want) << c.biopython;
        if (!python.empty()) {
            EXPECT_EQ(biopython_rows(base + c.extension, c.biopython, python), want) << c.biopython;
        }
    }
    MSAdestroy(&msa);
}

// Strict PHYLIP: ten-character names, distinct, as MSAuniquenames gives them; the record's own
// names unchanged; read back by our reader and by Biopython's strict "phylip".
TEST(BlockNames, StrictPhylipNamesAreTenDistinctCharacters) {
    MSA *msa = awkward_record(kAwkward);
    MSA *renamed = MSAduplicate(msa);
    MSAuniquenames(renamed, 10);
    std::vector<msakit_interop::Row> want;
    for (int r = 0; r < msa->seqnum; ++r) want.push_back({renamed->name[r], msa->seq[r]});
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("strict");
    writephylip_strict(msa, 0, 130, base.c_str());
    for (int r = 0; r < msa->seqnum; ++r) EXPECT_EQ(msa->name[r], kAwkward[r]);
    const std::string text = msakit_test::read_file(base + ".phy");
    // The first block: every line is a ten-character field and a blank, then the residues.
    for (int r = 0; r < msa->seqnum; ++r) {
        std::string field = renamed->name[r];
        field.resize(10, ' ');
        EXPECT_NE(text.find("\n" + field + " " + std::string(msa->seq[r], 60) + "\n"),
                  std::string::npos)
            << field;
    }
    const auto names = names_read(msakit_interop::load_with_library(base + ".phy"));
    EXPECT_EQ(names, names_read(want));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), kAwkward.size());
    const std::string python = msakit_interop::python_with_biopython();
    if (!python.empty()) {
        EXPECT_EQ(biopython_rows(base + ".phy", "phylip", python), want);
    }
    MSAdestroy(&renamed);
    MSAdestroy(&msa);
}
