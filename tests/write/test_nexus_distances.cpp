// The NEXUS distance writer byte for byte: the TAXA and DISTANCES blocks, the number format,
// names whole and quoted where NEXUS needs it, one name field that fits the longest, every row
// written, and the line on stdout; awkward names read back through readnexd.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "msakit.h"
#include "write_support.h"

using msakit_test::distance_record;
using msakit_test::run_in_child;

namespace {

// Writes msa in a child (for its stdout) and returns the file.
std::string nexd(MSA *msa, std::string *stdout_text = nullptr) {
    msakit_test::ScratchDir dir;
    const std::string base = dir.file("d");
    const auto r = run_in_child([&] { writenexd(msa, base.c_str()); });
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\n NEXUS file '" + base + ".nex' written out. \n");
    if (stdout_text != nullptr) *stdout_text = r.out;
    return msakit_test::read_file(base + ".nex");
}

std::string taxa(const std::vector<std::string> &names) {
    std::string text =
        "#NEXUS\n\nbegin taxa;\n    dimensions ntax=" + std::to_string(names.size()) +
        ";\n    taxlabels\n";
    for (const std::string &n : names) text += "        " + n + "\n";
    return text + "    ;\nend;\n\n";
}

const std::string kDistancesHead =
    "begin distances;\n    format\n        triangle=lower;\n    matrix\n";
const std::string kEnd = "    ;\nend;\n\n";

}  // namespace

TEST(NexusDistances, TwoTaxaExample) {
    MSA *msa = distance_record({"alpha", "beta"}, {0, 0.25, 0});
    EXPECT_EQ(nexd(msa), taxa({"alpha", "beta"}) + kDistancesHead + "        alpha" +
                             std::string(11, ' ') + "    0.00000\n" + "        beta" +
                             std::string(12, ' ') + "    0.25000    0.00000\n" + kEnd);
    MSAdestroy(&msa);
}

// A name longer than 16 is written whole and widens the matrix's name field for every row.
TEST(NexusDistances, WideValuesLongNamesAndDeletedRows) {
    const std::string long_name = "a_taxon_name_of_26_letters";
    MSA *msa = distance_record({long_name, "b"}, {-0.5, 123456.789, 1e12});
    msa->deleted[1] = 1;
    msa->allgap[0] = 1;
    EXPECT_EQ(nexd(msa), taxa({long_name, "b"}) + kDistancesHead + "        " + long_name +
                             "   -0.50000\n" + "        b" + std::string(25, ' ') +
                             " 123456.78900 1000000000000.00000\n" + kEnd);
    MSAdestroy(&msa);
}

// Names that share their first 16 characters, a name of exactly 16 and names NEXUS must quote:
// the same quoted word in the list and the matrix, the field as wide as the longest word.
TEST(NexusDistances, AwkwardNamesAreQuotedAndWhole) {
    const std::vector<std::string> names = {"Homo_sapiens_gene_A", "Homo_sapiens_gene_B",
                                            "exactly_16_chars",    "Mus musculus",
                                            "it's (odd)",          "a-b,c;d"};
    const std::vector<std::string> words = {"Homo_sapiens_gene_A", "Homo_sapiens_gene_B",
                                            "exactly_16_chars",    "'Mus musculus'",
                                            "'it''s (odd)'",       "'a-b,c;d'"};
    std::vector<double> lower(names.size() * (names.size() + 1) / 2);
    for (size_t k = 0; k < lower.size(); ++k) lower[k] = 0.125 * static_cast<double>(k);
    MSA *msa = distance_record(names, lower);
    std::string expected = taxa(words) + kDistancesHead;
    size_t next = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        expected += "        " + words[i] + std::string(19 - words[i].size(), ' ');
        for (size_t j = 0; j <= i; ++j) {
            char value[32];
            std::snprintf(value, sizeof value, " %10.5f", lower[next++]);
            expected += value;
        }
        expected += "\n";
    }
    const std::string file = nexd(msa);
    EXPECT_EQ(file, expected + kEnd);
    MSAdestroy(&msa);

    // readnexd gives every name back whole, lower-cased as it reads every NEXUS name.
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("back.nex");
    msakit_test::write_file(path, file);
    MSA *back = MSAinit();
    const auto read = run_in_child([&] {
        readnexd(path.c_str(), back);
        for (int i = 0; i < back->seqnum; ++i) std::fprintf(stderr, "%s\n", back->name[i]);
    });
    ASSERT_EQ(read.exit_code, 0) << read.out;
    std::string names_back;
    for (std::string name : names) {
        for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names_back += name + "\n";
    }
    EXPECT_EQ(read.err, names_back);
    MSAdestroy(&back);
}

TEST(NexusDistances, NoRows) {
    MSA *msa = MSAinit();
    MSAalloc(msa, 0, 0, 8);
    EXPECT_EQ(nexd(msa), taxa({}) + kDistancesHead + kEnd);
    MSAdestroy(&msa);
}

// Every value as " %10.5f" would spell it: ties, negative zero, huge values, infinities, NaN,
// and a seeded run of random values over many magnitudes.
TEST(NexusDistances, ValuesAsPrintfSpellsThem) {
    std::vector<double> values = {
        0.0,      -0.0,      0.000005, 0.000015,      2.5e-6,  1.000005,
        -1.5e-6,  0.125,     1e300,    -1e300,        1e-300,  123456789.123456,
        HUGE_VAL, -HUGE_VAL, NAN,      0.99999949999, 0.999995};
    const unsigned seed = msakit_test::random_seed("NexusDistances");
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-8, 12);
    for (int i = 0; i < 2000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));

    // 64 taxa hold 2080 values in their lower triangle; the values fill it row by row.
    const int n = 64;
    values.resize(n * (n + 1) / 2, 0.0);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("t" + std::to_string(i));
    MSA *msa = distance_record(names, values);
    std::string expected;
    size_t next = 0;
    for (int i = 0; i < n; ++i) {
        char field[400];
        std::snprintf(field, sizeof field, "        %-16.16s",
                      names[static_cast<size_t>(i)].c_str());
        expected += field;
        for (int j = 0; j <= i; ++j) {
            std::snprintf(field, sizeof field, " %10.5f", values[next++]);
            expected += field;
        }
        expected += "\n";
    }
    const std::string file = nexd(msa);
    EXPECT_EQ(file, taxa(names) + kDistancesHead + expected + kEnd) << "seed " << seed;
    MSAdestroy(&msa);
}
