// Our NEXUS writer's output, with names that NEXUS must quote and names alike in their first 16
// characters, read by Biopython and by IQ-TREE: the same taxa, every name whole and distinct.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "interop_test.h"

namespace msakit_interop {
namespace {

const std::vector<std::string> kAwkwardNames = {"Homo1 Homo sapiens",
                                                "Bacillus_subtilis_strain_A",
                                                "Bacillus_subtilis_strain_B",
                                                "it's (odd)",
                                                "a-b+c<d>e=f*g",
                                                "x/y\\z,w;v:u[t]{s}\"r`q",
                                                "exactly_sixteen_",
                                                "Mus_musculus"};

// Related rows of one length: a random ancestor with a few changes and gaps per row.
std::vector<msakit_test::Row> related_rows(unsigned seed, const std::string &alphabet, int length) {
    std::mt19937 random(seed);
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += alphabet[random() % alphabet.size()];
    std::vector<msakit_test::Row> rows;
    for (const std::string &name : kAwkwardNames) {
        std::string row = ancestor;
        for (int i = 0; i < length / 6; ++i) row[random() % row.size()] = alphabet[random() % 4];
        row[random() % row.size()] = '-';
        rows.push_back({name, row});
    }
    return rows;
}

// IQ-TREE's names of the taxa it read: the leaves of its tree, each taken back through the
// log's list of the names it changed for Newick ("original -> changed").
std::vector<std::string> iqtree_taxa(const std::string &log, const std::string &tree) {
    std::vector<std::pair<std::string, std::string>> changed;
    const std::string list = "Some sequence names are changed as follows:\n";
    const size_t at = log.find(list);
    if (at != std::string::npos) {
        std::istringstream lines(log.substr(at + list.size()));
        for (std::string line; std::getline(lines, line) && !line.empty();) {
            const size_t arrow = line.rfind(" -> ");
            if (arrow != std::string::npos)
                changed.emplace_back(line.substr(arrow + 4), line.substr(0, arrow));
        }
    }
    std::vector<std::string> taxa;
    std::string leaf;
    for (char c : tree) {
        if (c == '(' || c == ')' || c == ',' || c == ';' || c == '\n') {
            const std::string name = leaf.substr(0, leaf.find(':'));
            if (!name.empty()) {
                const auto original = std::find_if(changed.begin(), changed.end(),
                                                   [&](const auto &p) { return p.first == name; });
                taxa.push_back(original == changed.end() ? name : original->second);
            }
            leaf.clear();
        } else {
            leaf += c;
        }
    }
    std::sort(taxa.begin(), taxa.end());
    return taxa;
}

// RNA without ambiguity codes: IQ-TREE 2.0.7 (its NEXUS reader) expands N, Y, K, W, B, D and H
// in an "rna" matrix to sets holding T and refuses them.
TEST_F(Interop, NexusWriterNamesReachBiopythonAndIqTree) {
    const struct {
        const char *alphabet, *datatype, *model;
    } kinds[] = {{"ACGT", "dna", "JC"},
                 {"ACGTN", "dna", "JC"},
                 {"ACGU", "rna", "JC"},
                 {"ACDEFGHIKLMNPQRSTVWY", "protein", "LG"}};
    std::vector<std::string> sorted_names = kAwkwardNames;
    std::sort(sorted_names.begin(), sorted_names.end());
    const std::string iqtree = find_program("iqtree2");
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.alphabet);
        const std::vector<msakit_test::Row> rows = related_rows(11, kind.alphabet, 90);
        MSA *msa = msakit_test::make_record(rows, 90, 64);
        const std::string base = file(kind.alphabet);
        writenex(msa, 0, 90, base.c_str());
        MSAdestroy(&msa);
        const std::string path = base + ".nex";
        ASSERT_NE(msakit_test::read_file(path).find(std::string("datatype=") + kind.datatype),
                  std::string::npos);

        const std::vector<Row> read = biopython_read("nexus", path);
        ASSERT_EQ(read.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(read[i].name, rows[i].name);
            EXPECT_EQ(read[i].text, rows[i].seq);
        }

        if (iqtree.empty()) continue;  // IQ-TREE (Debian package iqtree) is optional here
        const std::string prefix = base + ".iqtree";
        ok({iqtree, "-s", path, "-m", kind.model, "-n", "0", "--prefix", prefix, "-quiet",
            "-redo"});
        const std::string log = msakit_test::read_file(prefix + ".log");
        EXPECT_NE(log.find("Alignment has " + std::to_string(rows.size()) + " sequences"),
                  std::string::npos);
        EXPECT_EQ(iqtree_taxa(log, msakit_test::read_file(prefix + ".treefile")), sorted_names);
    }
    if (iqtree.empty()) GTEST_SKIP() << "iqtree2 not found (Debian package iqtree)";
}

}  // namespace
}  // namespace msakit_interop
