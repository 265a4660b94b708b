// Interop with real tools, both ways. Sequences are generated from a seed, aligned by Clustal
// Omega and MAFFT, converted by EMBOSS seqret and Biopython, and must load with the rows and
// names that Biopython reads; our outputs must open in Biopython, EMBOSS, PHYLIP and seqkit
// with the same content. A missing tool skips its test with the Debian package to install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "interop_test.h"

namespace {

namespace fs = std::filesystem;
using namespace msakit_interop;

const Family kDna{"dna", 11, "ACGT", 130, 6, "DNA"};
const Family kProtein{"prot", 23, "ACDEFGHIKLMNPQRSTVWY", 150, 7, "protein"};
// Names longer than PHYLIP's ten characters, all alike in their first ten.
const Family kLongNames{"Felis_catus_", 31, "ACGT", 120, 5, "DNA"};

// Rows and names agree modulo the readers' rules: residues compared in upper case (the CLUSTAL
// reader upper-cases them, the NEXUS reader lower-cases them); NEXUS names are lower-cased.
void expect_same_rows(const std::vector<Row> &ours, const std::vector<Row> &theirs,
                      bool lower_case_names, const std::string &what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    ASSERT_FALSE(ours.empty()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].name, lower_case_names ? lower(theirs[i].name) : theirs[i].name)
            << what << " row " << i;
        EXPECT_EQ(upper(ours[i].text), upper(theirs[i].text)) << what << " row " << i;
    }
}

// The rows of an MSF file as written (name, then the residue groups of each block line; the
// ruler lines start with blanks), as A2M.
std::string msf_rows_as_a2m(const std::string &msf) {
    std::istringstream lines(msf.substr(msf.find("\n//") + 3));
    std::vector<std::string> order;
    std::map<std::string, std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || std::isspace(static_cast<unsigned char>(line[0]))) continue;
        std::istringstream words(line);
        std::string name, group;
        words >> name;
        if (!rows.count(name)) order.push_back(name);
        while (words >> group) rows[name] += group;
    }
    std::string a2m;
    for (const std::string &name : order) a2m += ">" + name + "\n" + rows[name] + "\n";
    return a2m;
}

class RealToolsFiles : public Interop, public ::testing::WithParamInterface<Family> {};

TEST_P(RealToolsFiles, LoadWithTheRowsAndNamesBiopythonReads) {
    NEED(clustalo, "clustalo", "clustalo");
    NEED(mafft, "mafft", "mafft");
    NEED(seqret, "seqret", "emboss");
    const Family family = GetParam();
    SCOPED_TRACE(std::string(family.label) + " seed " + std::to_string(family.seed));
    const std::string aligned = mafft_alignment(family, mafft);
    const std::string input = file(std::string(family.label) + ".fa");
    ok({clustalo, "-i", input, "-o", file("clustalo.aln"), "--outfmt=clu", "--force",
        "--threads=1"});
    ok({clustalo, "-i", input, "-o", file("clustalo.fa"), "--outfmt=fa", "--force", "--threads=1"});
    ok({clustalo, "-i", input, "-o", file("clustalo.phy"), "--outfmt=phy", "--force",
        "--threads=1"});
    for (const auto &[name, format] :
         std::vector<std::pair<std::string, std::string>>{{"seqret.aln", "clustal"},
                                                          {"seqret.phy", "phylip"},
                                                          {"seqret.nex", "nexus"},
                                                          {"seqret.fa", "fasta"},
                                                          {"seqret.msf", "msf"}}) {
        ok({seqret, "-sequence", aligned, "-outseq", file(name), "-osformat2", format, "-auto"});
    }
    for (const auto &[name, format] :
         std::vector<std::pair<std::string, std::string>>{{"bio.aln", "clustal"},
                                                          {"bio.phy", "phylip"},
                                                          {"bio.nex", "nexus"},
                                                          {"bio.fa", "fasta"}}) {
        ok({python, script, "convert", aligned, "fasta", file(name), format, family.molecule});
    }
    struct Case {
        std::string file, biopython_format;
        bool nexus;
    };
    const std::vector<Case> cases = {
        {"clustalo.aln", "clustal", false}, {"clustalo.fa", "fasta", false},
        {"clustalo.phy", "phylip", false},  {"bio.fa", "fasta", false},
        {aligned, "fasta", false},          {"seqret.aln", "clustal", false},
        {"seqret.phy", "phylip", false},    {"seqret.nex", "nexus", true},
        {"seqret.fa", "fasta", false},      {"bio.aln", "clustal", false},
        {"bio.phy", "phylip", false},       {"bio.nex", "nexus", true},
        {"seqret.msf", "msf", false},
    };
    auto path_of = [&](const Case &c) { return c.file[0] == '/' ? c.file : file(c.file); };
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case &c : cases) files.emplace_back(c.biopython_format, path_of(c));
    const auto theirs = biopython_read(files);
    for (const Case &c : cases) {
        expect_same_rows(load_with_library(path_of(c)), theirs.at(path_of(c)), c.nexus, c.file);
    }
    // The GCG checksums that seqret declares in its MSF file equal ours for the same characters
    // (the MSF rows as written, gaps '.' and '~' included).
    const std::string msf = msakit_test::read_file(file("seqret.msf"));
    std::vector<int> declared;
    for (std::size_t at = msf.find("Name: "); at != std::string::npos;
         at = msf.find("Name: ", at + 1)) {
        declared.push_back(std::atoi(msf.c_str() + msf.find("Check: ", at) + 7));
    }
    declared.push_back(std::atoi(msf.c_str() + msf.find("CompCheck: ") + 11));
    msakit_test::write_file(file("msf_rows.a2m"), msf_rows_as_a2m(msf));
    EXPECT_EQ(checksums(file("msf_rows.a2m")), declared);
}

INSTANTIATE_TEST_SUITE_P(Families, RealToolsFiles, ::testing::Values(kDna, kProtein),
                         [](const auto &info) { return std::string(info.param.label); });

class OurFiles : public Interop, public ::testing::WithParamInterface<Family> {};

TEST_P(OurFiles, OpenInBiopythonAndEmbossWithTheSameContent) {
    NEED(mafft, "mafft", "mafft");
    NEED(seqret, "seqret", "emboss");
    const Family family = GetParam();
    SCOPED_TRACE(std::string(family.label) + " seed " + std::to_string(family.seed));
    const std::string aligned = mafft_alignment(family, mafft);
    const std::vector<Row> rows = load_with_library(aligned);
    struct Case {
        std::string to, biopython_format, emboss_format;
    };
    const std::vector<Case> cases = {{"clustal", "clustal", "clustal"},
                                     {"phylip", "phylip-relaxed", "phylip"},
                                     {"nexus", "nexus", "nexus"},
                                     {"a2m", "fasta", "fasta"}};
    // Our file of each format, and EMBOSS's FASTA of it; Biopython reads them all.
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case &c : cases) {
        const std::string ours = file("ours." + c.to);
        ok({msakit, "convert", aligned, "--to", c.to, "-o", ours, "--force"});
        const std::string back = file("emboss." + c.to + ".fa");
        ok({seqret, "-sequence", ours, "-sformat1", c.emboss_format, "-outseq", back, "-osformat2",
            "fasta", "-auto"});
        files.emplace_back(c.biopython_format, ours);
        files.emplace_back("fasta", back);
    }
    const auto theirs = biopython_read(files);
    for (const auto &[format, path] : files) expect_same_rows(rows, theirs.at(path), false, path);
}

INSTANTIATE_TEST_SUITE_P(Families, OurFiles, ::testing::Values(kDna, kProtein),
                         [](const auto &info) { return std::string(info.param.label); });

// Our PHYLIP output (after --phylip-names) goes through a PHYLIP distance program; its matrix
// loads with the same taxa and the values an independent parser reads.
void expect_same_matrix(const std::vector<Row> &ours, const std::vector<Row> &theirs,
                        const std::string &what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].name, theirs[i].name) << what;
        std::istringstream a(ours[i].text), b(theirs[i].text);
        std::size_t values = 0;
        for (double x, y; a >> x && b >> y; ++values) {
            EXPECT_NEAR(x, y, 1e-6) << what << " row " << i << " value " << values;
        }
        EXPECT_EQ(values, ours.size()) << what << " row " << i;
    }
}

TEST_F(Interop, PhylipDistanceProgramsReadOurPhylipAndWeReadTheirMatrices) {
    NEED(mafft, "mafft", "mafft");
    NEED(dnadist, "dnadist", "phylip");
    NEED(protdist, "protdist", "phylip");
    struct Case {
        Family family;
        std::string program, answers, label;
    };
    const std::vector<Case> cases = {
        {kDna, dnadist, "Y\n", "dnadist square"},
        {kDna, dnadist, "L\nY\n", "dnadist lower-triangular"},
        {kProtein, protdist, "Y\n", "protdist square (rows wrapped)"},
        {kLongNames, dnadist, "Y\n", "dnadist names made PHYLIP names"},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string aligned = mafft_alignment(c.family, mafft);
        fs::remove(file("infile"));
        fs::remove(file("outfile"));
        ok({msakit, "clean", aligned, "--to", "phylip", "--phylip-names", "-o", "infile"});
        ok({c.program}, c.answers);
        const std::string matrix = file("matrix" + std::to_string(++number) + ".dist");
        fs::rename(file("outfile"), matrix);
        const std::vector<Row> ours = load_with_library(matrix);
        expect_same_matrix(ours, parse_rows(ok({python, script, "dist", matrix})), c.label);
        const std::vector<Row> taxa = load_with_library(file("infile"));
        ASSERT_EQ(ours.size(), taxa.size());
        for (std::size_t i = 0; i < taxa.size(); ++i) EXPECT_EQ(ours[i].name, taxa[i].name);
        if (c.family.label == kLongNames.label) {
            EXPECT_EQ(taxa[0].name, "Felis_catu");
            EXPECT_EQ(taxa[4].name, "Felis_cat4");
        }
    }
}

TEST_F(Interop, SeqkitReadsOurFastaExport) {
    NEED(mafft, "mafft", "mafft");
    NEED(seqkit, "seqkit", "seqkit");
    const std::string aligned = mafft_alignment(kProtein, mafft);
    fs::create_directory(file("rows"));
    ok({msakit, "explode", aligned, "-C", file("rows")});
    std::vector<std::string> argv = {seqkit, "fx2tab"};
    const std::vector<Row> rows = load_with_library(aligned);
    for (const Row &row : rows) argv.push_back(file("rows/" + row.name + ".fst"));
    const std::vector<Row> read = parse_rows(ok(argv));
    ASSERT_EQ(read.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string letters;
        for (const char c : rows[i].text) {
            if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
        }
        EXPECT_EQ(read[i].name, rows[i].name);
        EXPECT_EQ(read[i].text, letters + "\t") << rows[i].name;  // fx2tab ends rows with a tab
    }
}

// Strict PHYLIP from seqret and Clustal Omega glues a name of ten characters to its residues;
// the layout rule reads it with strict names, as Biopython does.
TEST_F(Interop, StrictPhylipNamesOfTenCharactersLoadAsBiopythonReadsThem) {
    NEED(seqret, "seqret", "emboss");
    msakit_test::write_file(file("ten.fa"), ">Seq1_alpha\nACGTACGTAC\n>Seq2_betaX\nACGTACGTAA\n");
    ok({seqret, "-sequence", file("ten.fa"), "-outseq", file("ten.phy"), "-osformat2", "phylip",
        "-auto"});
    ASSERT_NE(msakit_test::read_file(file("ten.phy")).find("\nSeq1_alphaACGTACGTAC\n"),
              std::string::npos);
    const std::vector<Row> theirs = biopython_read("phylip", file("ten.phy"));
    EXPECT_EQ(theirs,
              (std::vector<Row>{{"Seq1_alpha", "ACGTACGTAC"}, {"Seq2_betaX", "ACGTACGTAA"}}));
    expect_same_rows(load_with_library(file("ten.phy")), theirs, false, "ten.phy");
}

// Real files of other projects (the shared test data, when it is beside the checkout): every
// file in a format we read that both we and Biopython load gives the same rows and names,
// modulo the documented rules. A2M names are whole header lines where Biopython keeps the
// first word; MSF gaps '.' and '~' are '-' for Biopython. Files that one side refuses are
// listed, not judged (the readers' own tests hold what we do with them).
TEST_F(Interop, RealFilesOfOtherProjectsLoadAsBiopythonReadsThem) {
    const std::string data = msakit_test::external_data_dir();
    if (data.empty()) GTEST_SKIP() << "no shared test data beside the checkout";
    const std::map<std::string, std::string> biopython_format = {
        {"clustal", "clustal"},
        {"fasta", "fasta"},
        {"a2m", "fasta"},
        {"phylip-interleaved", "phylip-relaxed"},
        {"nexus-interleaved", "nexus"},
        {"nexus-sequential", "nexus"},
        {"msf", "msf"}};
    // (file, its format) of every file in a format both sides read.
    std::vector<std::pair<std::string, std::string>> files, requests;
    std::istringstream manifest(msakit_test::read_file(data + "/MANIFEST.tsv"));
    std::string line, refused;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() < 5 || !biopython_format.count(fields[4])) continue;
        files.emplace_back(fields[0], fields[4]);
        requests.emplace_back(biopython_format.at(fields[4]), data + "/" + fields[0]);
    }
    const auto theirs = biopython_read(requests);
    int compared = 0;
    for (const auto &[name, format] : files) {
        const std::string path = data + "/" + name;
        const auto loaded = msakit_test::run_in_child([&] {
            MSA *msa = getmsa(path.c_str());
            MSAdestroy(&msa);
        });
        if (loaded.exit_code != 0 || !theirs.count(path)) {
            refused += "\n  " + name + (loaded.exit_code ? " (msakit)" : " (Biopython)");
            continue;
        }
        std::vector<Row> ours = load_with_library(path), bio = theirs.at(path);
        for (Row &row : ours) {
            if (format == "fasta" || format == "a2m")
                row.name = row.name.substr(0, row.name.find(' '));
        }
        for (std::vector<Row> *side : {&ours, &bio}) {
            for (Row &row : *side) {
                if (format != "msf") continue;
                std::replace(row.text.begin(), row.text.end(), '.', '-');
                std::replace(row.text.begin(), row.text.end(), '~', '-');
            }
        }
        expect_same_rows(ours, bio, format.rfind("nexus", 0) == 0, name);
        ++compared;
    }
    EXPECT_GT(compared, 10);
    std::printf("compared %d real files; refused by one side:%s\n", compared, refused.c_str());
}

}  // namespace
