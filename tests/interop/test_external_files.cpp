// Every file of the shared real-file collection (MANIFEST.tsv beside them) in a format we
// read: it loads with the rows and names Biopython reads (distance matrices: the names and
// values the plain parser of biopython_side.py reads), or it is one of the genuinely broken
// files below and is refused with a message. A file that no independent reader reads must
// still load. Skipped when the collection is not beside the checkout.
#include <gtest/gtest.h>

#include <set>

#include "interop_test.h"

namespace {

using namespace msakit_interop;

// The files whose content contradicts itself, and why.
const std::map<std::string, std::string> kBroken = {
    {"bioperl/testaln.fasta", "rows of unequal length"},
    {"biopython/DOA_prot.msf", "the MSF: length is not the rows' length"},
    {"biopython/alignment.phylip", "the rows hold 225 residues, the count line says 222"},
    {"bioperl/testaln.msf", "the MSF: length is not the rows' length"},
    {"scikit-bio/phylip_dm_invalid_wrong_number_dists_lt.dist", "a row lacks a value"},
    // A quoted first name with blanks runs past the ten-character field, and the second row
    // begins with blanks: no reading gives the declared 3 x 100.
    {"bioperl/protpars_longid.phy", "names fit no PHYLIP name rule"},
};

struct Reading {
    const char *kind;       // for our comparison rules
    const char *reference;  // Biopython's format, "dist" (the plain parser) or "" (none)
};

// MANIFEST's format column: how each kind of file is read on both sides.
const std::map<std::string, Reading> kReadings = {
    {"clustal", {"clustal", "clustal"}},
    {"fasta", {"a2m", "fasta"}},
    {"a2m", {"a2m", "fasta"}},
    {"msf", {"msf", "msf"}},
    {"stockholm", {"stockholm", "stockholm"}},
    {"nexus-interleaved", {"nexus", "nexus"}},
    {"nexus-sequential", {"nexus", "nexus"}},
    {"phylip-interleaved", {"phylip", "phylip"}},
    {"phylip-sequential", {"phylip", "phylip-sequential"}},
    {"phylip-distance-square", {"dist", "dist"}},
    {"phylip-distance-lower", {"dist", "dist"}},
    {"phylip-distance-lower-diag", {"dist", "dist"}},
    {"nexus-distances", {"dist", ""}},
};

TEST_F(Interop, EveryExternalFileLoadsAsBiopythonReadsItOrIsRefusedAsBroken) {
    const std::string data = msakit_test::external_data_dir();
    if (data.empty()) GTEST_SKIP() << "no shared test data beside the checkout";
    std::istringstream manifest(msakit_test::read_file(data + "/MANIFEST.tsv"));
    std::string line;
    std::getline(manifest, line);  // the column names
    std::vector<Made> made;
    std::set<std::string> broken_seen;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        ASSERT_GE(fields.size(), 5u) << line;
        const auto reading = kReadings.find(fields[4]);
        ASSERT_NE(reading, kReadings.end()) << "a format this test does not know: " << line;
        const std::string project = fields[0].substr(0, fields[0].find('/'));
        Made m{"external/" + project, fields[4], reading->second.kind, data + "/" + fields[0],
               reading->second.reference};
        if (const auto broken = kBroken.find(fields[0]); broken != kBroken.end()) {
            m.broken = broken->second;
            broken_seen.insert(fields[0]);
        }
        made.push_back(m);
    }
    EXPECT_EQ(broken_seen.size(), kBroken.size()) << "a broken file is missing from MANIFEST.tsv";
    const Tally tally = judge(*this, made);
    for (const std::string &file : tally.both_refused) {
        ADD_FAILURE() << "no independent reader reads it, but it is not broken and must load: "
                      << file;
    }
    tally.print_summary("external files");
}

}  // namespace
