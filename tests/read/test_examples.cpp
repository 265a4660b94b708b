// The example alignments in examples/: every format of one alignment loads through getmsa with
// the rows and names of its FASTA form (compared without case: CLUSTAL upper-cases residues,
// NEXUS lower-cases names).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "msakit.h"
#include "support.h"

namespace {

// Works on a copy, so the loaded record keeps its own letter case.
std::string folded(const char *text) {
    std::string s(text);
    // The inner cast matters where char is signed: std::tolower is undefined for negative values
    // other than EOF, which bytes above 127 would give.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Keeps the order of the rows, so comparing two results also checks row order and, through the
// vector sizes, the row count.
std::vector<std::string> folded_rows(char **rows, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(folded(rows[i]));
    return out;
}

TEST(Examples, EveryFormatHoldsTheSameAlignment) {
    const std::string dir = std::string(MSAKIT_SOURCE_DIR) + "/examples/";
    struct Example {
        const char *stem;
        std::vector<const char *> extensions;
    };
    const Example examples[] = {
        {"globins", {".aln", ".phy", ".nex", ".msf"}},
        {"dna_taxa", {".aln", ".phy", ".nex"}},
    };
    for (const Example &example : examples) {
        MSA *reference = getmsa((dir + example.stem + ".fasta").c_str());
        // A one-row reference could not show rows swapped or dropped between formats.
        ASSERT_GT(reference->seqnum, 1);
        for (const char *extension : example.extensions) {
            const std::string path = dir + example.stem + extension;
            // Names the file in a failure, since the same checks run for each extension.
            SCOPED_TRACE(path);
            MSA *msa = getmsa(path.c_str());
            // EXPECT rather than ASSERT lets the remaining formats be checked after a mismatch.
            EXPECT_EQ(msa->seqlen, reference->seqlen);
            EXPECT_EQ(folded_rows(msa->seq, msa->seqnum),
                      folded_rows(reference->seq, reference->seqnum));
            EXPECT_EQ(folded_rows(msa->name, msa->seqnum),
                      folded_rows(reference->name, reference->seqnum));
            MSAdestroy(&msa);
        }
        MSAdestroy(&reference);
    }
}

}  // namespace
