// Real files from other projects in the formats of readnex, readnexd and readphylipd: each
// loads with the taxa, names and lengths (or distances) it holds, or ends with the clear report
// for a variant these readers do not take. Skipped when the external data is not present.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "msakit.h"
#include "support.h"

namespace {

enum class Reader { kNexus, kNexusDistances, kPhylipDistances };

// FNV-1a (64 bits) of every row as "name<TAB>residues<LF>".
unsigned long long rows_digest(const MSA *msa) {
    unsigned long long h = 0xcbf29ce484222325ULL;
    auto add = [&](const std::string &bytes) {
        for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    };
    for (int i = 0; i < msa->seqnum; ++i)
        add(std::string(msa->name[i]) + "\t" + msa->seq[i] + "\n");
    return h;
}

// One line describing the loaded record: rows, columns, first and last names, whether every
// row holds seqlen characters, and for matrices two distances and whether dist is symmetric.
void print_summary(const MSA *msa) {
    bool lengths_ok = true;
    bool symmetric = true;
    for (int i = 0; i < msa->seqnum; ++i) {
        lengths_ok = lengths_ok && static_cast<int>(std::string(msa->seq[i]).size()) == msa->seqlen;
        for (int j = 0; msa->isdist == 1 && j < msa->seqnum; ++j)
            symmetric = symmetric && msa->dist[i][j] == msa->dist[j][i];
    }
    const int last = msa->seqnum - 1;
    std::printf("rows=%d cols=%d first=%s last=%s lengths=%s", msa->seqnum, msa->seqlen,
                msa->name[0], msa->name[last], lengths_ok ? "ok" : "ragged");
    // Alignments also print a digest of every "name<TAB>row<LF>": the expected values are those
    // of Biopython's reading of the same file, lower-cased.
    if (msa->isdist == 0) std::printf(" rows_fnv=%016llx", rows_digest(msa));
    if (msa->isdist == 1)
        std::printf(" d10=%g dlast=%g %s", msa->dist[1][0], msa->dist[last][last - 1],
                    symmetric ? "symmetric" : "asymmetric");
}

struct Case {
    const char *file;
    Reader reader;
    const char *out;  // the summary (after any progress line), or "" for a refused file
    const char *err;  // the report for a refused file; "%s" stands for its path
};

const Case kCases[] = {
    // NEXUS DATA and CHARACTERS blocks. Where Biopython refuses the file for a reason of its
    // own (its charlabels reading, 'O' in a protein matrix) the digest is that of Biopython's
    // reading without the charlabels statement, or (intrablock-comment, long-names,
    // quoted-strings1, characters) the rows as the file spells them.
    {"biopython/codonposset.nex", Reader::kNexus,
     "rows=2 cols=22 first=aegotheles last=aerodramus lengths=ok rows_fnv=1f0572eb0d6c83fd", ""},
    // MATCHCHAR=.: the dots stand for the first row's residues; the rows equal those of
    // ncl's primates.nex, which spells them out.
    {"bioperl/Primate_mtDNA.nex", Reader::kNexus,
     "rows=12 cols=898 first=homo_sapiens last=lemur_catta lengths=ok rows_fnv=a9bb1cad5974c2dd",
     ""},
    {"ncl/NTSValidIn/primates.nex", Reader::kNexus,
     "rows=12 cols=898 first=tarsius_syrichta last=saimiri_sciureus lengths=ok "
     "rows_fnv=d35bf583cc11c9ad",
     ""},
    // Quoted names holding blanks, quotes and brackets; the second block spells 't2 the name'
    // as t2_the_name.
    {"biopython/test_Nexus_input.nex", Reader::kNexus,
     "rows=9 cols=48 first=t1 last=t9 lengths=ok rows_fnv=ca2f945f996e7ee1", ""},
    // The block ends with 'endblock;'; a quoted 'Homo sapiens'.
    {"bioperl/testaln.nexus", Reader::kNexus,
     "rows=4 cols=50 first=homo sapiens last=pongo_pigmaeus lengths=ok rows_fnv=6037e50b44f19379",
     ""},
    // NTAX stands only in a TAXA block; the CHARACTERS block declares NCHAR alone.
    {"bioperl/char-interleave.nex", Reader::kNexus,
     "rows=8 cols=6 first=a last=h lengths=ok rows_fnv=dbd5f574c302edc5", ""},
    {"bioperl/char-matrix-spaces.nex", Reader::kNexus,
     "rows=8 cols=6 first=a last=h lengths=ok rows_fnv=dbd5f574c302edc5", ""},
    {"bioperl/intrablock-comment.nex", Reader::kNexus,
     "rows=8 cols=5 first=a last=h lengths=ok rows_fnv=d58d465287dbbd3e", ""},
    {"bioperl/long-names.nex", Reader::kNexus,
     "rows=8 cols=5 first=a last=h lengths=ok rows_fnv=3e173fda795435e8", ""},
    // A double-quoted name, "OTU C".
    {"bioperl/quoted-strings1.nex", Reader::kNexus,
     "rows=8 cols=5 first=a last=h lengths=ok rows_fnv=55411868490e2fec", ""},
    // Carriage returns alone end the lines.
    {"ncl/NTSValidIn/basic-bush-mac.nex", Reader::kNexus,
     "rows=8 cols=6 first=a last=h lengths=ok rows_fnv=dbd5f574c302edc5", ""},
    // The first of five CHARACTERS blocks, 6 x 45.
    {"ncl/data/characters.nex", Reader::kNexus,
     "rows=6 cols=45 first=p._fimbriata last=p._macrophylla lengths=ok rows_fnv=d869348099ec3f4b",
     ""},

    // NEXUS DISTANCES blocks. The first block of ncl's distances.nex leaves out 'triangle': the
    // NEXUS default, lower-triangular (here without the diagonal).
    {"ncl/NTSValidIn/distances.nex", Reader::kNexusDistances,
     "rows=10 cols=0 first=sa_nca last=m_ca lengths=ok d10=2.684 dlast=4.829 symmetric", ""},
    {"ncl/data/distances.nex", Reader::kNexusDistances,
     "rows=8 cols=0 first=taxon_1 last=taxon_8 lengths=ok d10=1 dlast=28 symmetric", ""},

    // PHYLIP distance matrices.
    {"bioperl/neighbor.dist", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=3 cols=0 first=SINFRUP001 last=ENSP000002 lengths=ok d10=0.16316 "
     "dlast=0.27995 symmetric",
     ""},
    {"bioperl/phylipdist.out", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=5 cols=0 first=Alpha last=Epsilon lengths=ok d10=4.23419 "
     "dlast=4.43345 symmetric",
     ""},
    // Rows wrapped over five lines each.
    {"bioperl/phylipdist-36.out", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=39 cols=0 first=CBG01299 last=CBG00435 lengths=ok d10=0.0817 "
     "dlast=5.3441 symmetric",
     ""},
    {"scikit-bio/phylip_dm_valid_lt.dist", Reader::kPhylipDistances,
     "\n*** format = 4\nrows=14 cols=0 first=Mouse last=Human lengths=ok d10=1.7043 "
     "dlast=0.2712 symmetric",
     ""},
    {"scikit-bio/phylip_dm_valid_sq.dist", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=5 cols=0 first=Alpha last=Epsilon lengths=ok d10=1 dlast=1 "
     "symmetric",
     ""},
    {"phylip/distance.data", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=7 cols=0 first=Bovine last=Human lengths=ok d10=1.2385 dlast=0.257 "
     "symmetric",
     ""},
    // Names filling all ten characters run into the first value ('catcatcatc0.0').
    {"scikit-bio/phylip_dm_good_simple_strict_square.dist", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=4 cols=0 first=catcatcatc last=superlizar lengths=ok d10=0.2 "
     "dlast=0.8 symmetric",
     ""},
    // Names shorter than ten characters, not padded, tab-separated ('0', '1' ...): the
    // first-word names.
    {"scikit-bio/phylip_dm_simple_lt.dist", Reader::kPhylipDistances,
     "\n*** format = 4\nrows=4 cols=0 first=0 last=3 lengths=ok d10=1 dlast=6 symmetric", ""},
    {"scikit-bio/phylip_dm_simple_sq.dist", Reader::kPhylipDistances,
     "\n*** format = 1\nrows=4 cols=0 first=0 last=3 lengths=ok d10=1 dlast=6 symmetric", ""},
    // Invalid per its source: rows 1-4 carry a diagonal, the later rows do not. The first rows
    // set the layout; the first row that does not fit it is named.
    {"scikit-bio/phylip_dm_invalid_wrong_number_dists_lt.dist", Reader::kPhylipDistances,
     "\n*** format = 5\n",
     "\n ERROR162: PHYLIP distance file \"%s\": row 5 (\"Squir_Monk\", line 6) holds 4 values, "
     "expected 5 for a lower triangle with diagonal of 14 taxa \n\n"},
};

TEST(ExternalFiles, NexusAndDistanceMatrices) {
    const std::string root = msakit_test::external_data_dir();
    if (root.empty()) GTEST_SKIP() << "external test data not present";
    for (const Case &c : kCases) {
        const std::string path = root + "/" + c.file;
        const auto r = msakit_test::run_in_child([&] {
            MSA *msa = MSAinit();
            switch (c.reader) {
                case Reader::kNexus:
                    readnex(path.c_str(), msa);
                    break;
                case Reader::kNexusDistances:
                    readnexd(path.c_str(), msa);
                    break;
                case Reader::kPhylipDistances:
                    readphylipd(path.c_str(), msa);
                    break;
            }
            print_summary(msa);
            MSAdestroy(&msa);
        });
        const bool refused = c.err[0] != '\0';
        EXPECT_EQ(r.exit_code, refused ? 1 : 0) << c.file << "\n" << r.err;
        std::string err = c.err;
        if (const size_t at = err.find("%s"); at != std::string::npos) err.replace(at, 2, path);
        EXPECT_EQ(r.err, err) << c.file;
        EXPECT_EQ(r.out, c.out) << c.file;
    }
}

}  // namespace
