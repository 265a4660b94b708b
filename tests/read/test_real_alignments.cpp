// Real A2M/FASTA, CLUSTAL, PHYLIP, MSF and Stockholm files written by other tools (the external
// test data folder, skipped when absent): each loads with the rows, names and lengths it holds, or
// ends with the clear report of a variant or an inconsistency the readers refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "read_fixture.h"

namespace {

struct Loads {
    const char *path;            // under the external data folder
    msakit_test::Reader reader;  // null: through getmsa
    int rows;
    int columns;
    const char *first_name;
    const char *last_name;
};

const Loads kLoads[] = {
    {"biopython/clustalw.aln", nullptr, 2, 601, "gi|4959044|gb|AAD34209.1|AF069",
     "gi|671626|emb|CAA85685.1|"},
    {"biopython/odd_consensus.aln", nullptr, 2, 687, "AT3G20900.1-CDS", "AT3G20900.1-SEQ"},
    {"biopython/promals3d.aln", nullptr, 20, 414, "gi_13925890_gb_AAK49457.1",
     "gi_13919597_gb_AAK33134.1"},
    // CLUSTAL layout under the aligner's own first word (MUSCLE, Kalign, PROBCONS).
    {"biopython/muscle.aln", nullptr, 3, 687, "Test1seq", "AT3G20900.1-CDS"},
    {"biopython/kalign.aln", nullptr, 2, 27, "Test1seq", "AT3G20900"},
    {"biopython/probcons.aln", nullptr, 5, 101, "plas_horvu", "azup_achcy"},
    {"bioperl/testaln.clustalw", nullptr, 6, 422, "P84139", "gb|443893|124775"},
    {"bioperl/longnames.aln", nullptr, 14, 394, "Spar_21273", "183.m01790"},
    {"bioperl/mini-align.aln", nullptr, 4, 33, "P84139", "gb|443893|124775"},
    {"bioperl/hs_owlmonkey.aln", nullptr, 2, 189, "human", "owlmonkey"},
    {"clustal-js/p53.clustal", nullptr, 34, 426, "sp|Q9W678|P53_BARBU", "sp|O57538|P53_XIPHE"},
    {"clustal-js/file.aln", nullptr, 3, 142, "sp|P69905|HBA_HUMAN", "sp|P13786|HBAZ_CAPHI"},
    {"biopython/probcons.a2m", nullptr, 5, 101, "plas_horvu", "azup_achcy"},
    {"biopython/muscle.fa", nullptr, 3, 687, "Test1seq", "AT3G20900.1-CDS"},
    // The header lines end in a blank, which stays in the name.
    {"bioperl/nei_gojobori_test.aln", nullptr, 3, 171, "seq1 ", "seq3 "},
    {"biopython/interlaced.phy", nullptr, 3, 384, "CYS1_DICDI", "CATH_HUMAN"},
    {"biopython/interlaced2.phy", nullptr, 4, 131, "IXI_234", "IXI_237"},
    {"biopython/one.dat", nullptr, 8, 286, "V_Harveyi_", "HISJ_E_COL"},
    {"biopython/two.dat", nullptr, 5, 60, "Tax1", "Tax5"},
    {"phylip/dna.data", nullptr, 7, 232, "Bovine", "Human"},
    {"phylip/prot.data", nullptr, 3, 474, "CAM", "BM3"},
    // Sequential PHYLIP, continuation lines indented or not; blank lines between rows.
    {"biopython/sequential.phy", nullptr, 3, 384, "CYS1_DICDI", "CATH_HUMAN"},
    {"biopython/five.dat", nullptr, 5, 42, "Turkey", "Gorilla"},
    {"bioperl/noninterleaved.phy", nullptr, 4, 297, "SBP-5.05", "REC_SBP0.2"},
    // Strict ten-character names, with blanks inside or running into the residues.
    {"biopython/four.dat", nullptr, 5, 42, "Turkey", "Gorilla"},
    {"biopython/reference_dna.phy", nullptr, 6, 13, "Archaeopt", "B.subtilis"},
    {"bioperl/testaln.phylip", nullptr, 4, 50, "Homo sapie", "Pongo pigm"},
    {"bioperl/ids-with-spaces.phy", nullptr, 18, 162, "A BAD ID", "A49905"},
    // The first name is all blanks: an empty name.
    {"scikit-bio/phylip_variable_length_ids", nullptr, 6, 6, "", "ab def42ij"},
    {"bioperl/cysprot1a.msf", nullptr, 3, 383, "ALEU_HORVU", "CYS1_DICDI"},
    // Stockholm with #=GC and #=GR lines, two blocks, no line feed after "//".
    {"biopython/simple.sth", nullptr, 2, 104, "AP001509.1", "AE007476.1"},
};

struct Refused {
    const char *path;
    msakit_test::Reader reader;
    const char *message;  // "%s" stands for the path
};

const Refused kRefused[] = {
    // A quoted name with blanks, longer than the ten-character field, and an indented second
    // row (so the file reads as sequential): no reading gives 3 rows of 100 (Biopython refuses
    // it too).
    {"bioperl/protpars_longid.phy", nullptr,
     "\n ERROR80: file \"%s\": sequence 1 has 113 characters, expected 100 \n\n"},
    // PAML's count line ' 5 222 I' says 222 columns; every row holds 225.
    {"biopython/alignment.phylip", nullptr,
     "\n ERROR80: file \"%s\": sequence 1 has 225 characters, expected 222 \n\n"},
    // Rows of unequal length: not an alignment.
    {"bioperl/testaln.fasta", nullptr,
     "\n ERROR80: file \"%s\": sequence 2 has 389 characters, expected 378 \n\n"},
    // MSF headers whose MSF: length disagrees with the rows (62 and 16 for rows of 250 and
    // 242 residues).
    {"biopython/DOA_prot.msf", nullptr,
     "\n ERROR80: file \"%s\": sequence 1 has 250 characters, expected 62 \n\n"},
    {"bioperl/testaln.msf", nullptr,
     "\n ERROR80: file \"%s\": sequence 1 has 242 characters, expected 16 \n\n"},
};

std::string external(const char *path) { return msakit_test::external_data_dir() + "/" + path; }

TEST(RealAlignments, LoadWithTheirRowsNamesAndLengths) {
    if (msakit_test::external_data_dir().empty()) GTEST_SKIP() << "no external test data";
    for (const Loads &c : kLoads) {
        SCOPED_TRACE(c.path);
        const std::string path = external(c.path);
        MSA *msa = nullptr;
        if (c.reader != nullptr) {
            msa = MSAinit();
            c.reader(path.c_str(), msa);
        } else {
            msa = getmsa(path.c_str());
        }
        EXPECT_EQ(msa->seqnum, c.rows);
        EXPECT_EQ(msa->seqlen, c.columns);
        for (int r = 0; r < msa->seqnum; ++r)
            EXPECT_EQ(std::strlen(msa->seq[r]), static_cast<size_t>(c.columns)) << "row " << r;
        ASSERT_GT(msa->seqnum, 0);
        EXPECT_STREQ(msa->name[0], c.first_name);
        EXPECT_STREQ(msa->name[msa->seqnum - 1], c.last_name);
        MSAdestroy(&msa);
    }
}

TEST(RealAlignments, VariantsAndInconsistentFilesAreRefused) {
    if (msakit_test::external_data_dir().empty()) GTEST_SKIP() << "no external test data";
    for (const Refused &c : kRefused) {
        SCOPED_TRACE(c.path);
        const std::string path = external(c.path);
        const auto result = msakit_test::run_in_child([&] {
            if (c.reader != nullptr) {
                MSA *msa = MSAinit();
                c.reader(path.c_str(), msa);
            } else {
                getmsa(path.c_str());
            }
        });
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, msakit_test::with_path(c.message, path));
    }
}

// Every file of our formats in the manifest is in one of the two tables, so a file added to the
// folder is not silently left out.
TEST(RealAlignments, EveryManifestFileOfOurFormatsIsCovered) {
    if (msakit_test::external_data_dir().empty()) GTEST_SKIP() << "no external test data";
    std::set<std::string> covered;
    for (const Loads &c : kLoads) covered.insert(c.path);
    for (const Refused &c : kRefused) covered.insert(c.path);
    std::ifstream manifest(msakit_test::external_data_dir() + "/MANIFEST.tsv");
    ASSERT_TRUE(manifest.good());
    const std::set<std::string> ours = {
        "clustal", "a2m", "fasta", "phylip-interleaved", "phylip-sequential", "msf", "stockholm"};
    std::string line;
    std::getline(manifest, line);  // the column names
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path, repository, source, licence, format;
        std::getline(fields, path, '\t');
        std::getline(fields, repository, '\t');
        std::getline(fields, source, '\t');
        std::getline(fields, licence, '\t');
        std::getline(fields, format, '\t');
        if (ours.count(format) != 0) {
            EXPECT_EQ(covered.count(path), 1u) << path;
        }
    }
}

}  // namespace
