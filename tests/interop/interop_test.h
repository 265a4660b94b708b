// The fixture of the interop tests (the real tools found on PATH, a scratch folder, Biopython
// batches in one interpreter) and the judge that compares what we load from a file with what
// Biopython reads from it, tallying each file as exact, refused or wrong.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interop.h"

namespace msakit_interop {

namespace fs = std::filesystem;

struct Family {
    const char *label;
    unsigned seed;
    const char *alphabet;
    int length;
    int count;
    const char *molecule;  // Biopython's molecule_type
};

class Interop : public ::testing::Test {
public:  // the judge below reads through these
    void SetUp() override {
        python = python_with_biopython();
        if (python.empty())
            GTEST_SKIP() << "Biopython not found (Debian package python3-biopython)";
        script = std::string(MSAKIT_SOURCE_DIR) + "/tests/interop/biopython_side.py";
        msakit = (fs::read_symlink("/proc/self/exe").parent_path() / "msakit").string();
    }

    std::string file(const std::string &name) const { return dir.file(name); }

    // Runs a program in the scratch folder and expects it to succeed.
    std::string ok(const std::vector<std::string> &argv, const std::string &stdin_text = "") {
        const auto r = run(argv, dir.path(), stdin_text);
        EXPECT_EQ(r.exit_code, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << "\n"
                                  << r.err << r.out;
        return r.out;
    }

    // Biopython's rows of each (format, path), read by one interpreter; a file it refuses has
    // no entry.
    std::map<std::string, std::vector<Row>> biopython_read(
        const std::vector<std::pair<std::string, std::string>> &files) {
        std::vector<std::string> argv = {python, script, "read"};
        for (const auto &[format, path] : files) {
            argv.push_back(format);
            argv.push_back(path);
        }
        return batches(ok(argv));
    }

    // The names and full matrices of PHYLIP distance files as the plain parser reads them; a
    // malformed file has no entry.
    std::map<std::string, std::vector<Row>> parser_read_dists(
        const std::vector<std::string> &paths) {
        std::vector<std::string> argv = {python, script, "dists"};
        argv.insert(argv.end(), paths.begin(), paths.end());
        return batches(ok(argv));
    }

    // The Biopython side's output of several files: '==' TAB file, then that file's rows.
    static std::map<std::string, std::vector<Row>> batches(const std::string &output) {
        std::map<std::string, std::vector<Row>> rows;
        std::vector<Row> *current = nullptr;
        for (const Row &row : parse_rows(output)) {
            if (row.name == "==") {
                current = &rows[row.text];
            } else if (row.name == "==!") {
                current = nullptr;  // refused: no entry for the file
            } else if (current) {
                current->push_back(row);
            }
        }
        return rows;
    }
    std::vector<Row> biopython_read(const std::string &format, const std::string &path) {
        return biopython_read({{format, path}})[path];
    }

    // Writes the family, aligns it with MAFFT and returns the aligned FASTA's path.
    std::string mafft_alignment(const Family &family, const std::string &mafft) {
        msakit_test::write_file(
            file(std::string(family.label) + ".fa"),
            family_fasta(family.seed, family.alphabet, family.length, family.count, family.label));
        const std::string aligned = file(std::string(family.label) + ".mafft.fa");
        msakit_test::write_file(aligned,
                                ok({mafft, "--quiet", file(std::string(family.label) + ".fa")}));
        return aligned;
    }

    std::string python, script, msakit;
    msakit_test::ScratchDir dir;
};

#define NEED(var, program, package)                                             \
    const std::string var =                                                     \
        std::string(program) == "dnadist" || std::string(program) == "protdist" \
            ? phylip_program(program)                                           \
            : find_program(program);                                            \
    if (var.empty()) GTEST_SKIP() << program << " not found (Debian package " << package << ")"

// A file to judge: who wrote it and how, what kind of file it is for our readers, and where
// the truth comes from (Biopython's reading of `reference`, or of the file itself).
struct Made {
    std::string producer, format;  // e.g. "clustalo", "--outfmt=phy"
    std::string kind;              // a2m, clustal, phylip, nexus, msf, stockholm or dist
    std::string path;
    std::string reference_format;  // Biopython's format name ("dist": the plain parser; "":
                                   // no independent reader of the format)
    std::string reference = "";    // the file the truth is read from; the file itself when ""
    std::string broken = "";       // why the file itself is broken: it must be refused
};

// Rows and names agree modulo the readers' rules: residues compared without case (the CLUSTAL
// reader upper-cases them, the NEXUS reader lower-cases them); NEXUS names are lower-cased
// (and Biopython renames a repeated NEXUS name NAME.copy, NAME.copy1..., where we keep it as
// written); an A2M/FASTA name is the whole header line where Biopython's id is its first word; MSF
// and Stockholm gaps '.' and '~' are '-' for the comparison; a distance matrix's names have their
// blanks and '-' made '_' (but for the last character) as the PHYLIP distance reader stores
// them, and its values agree to 1e-6. Returns "" or the first difference.
inline std::string difference(std::vector<Row> ours, std::vector<Row> theirs,
                              const std::string &kind) {
    if (ours.size() != theirs.size())
        return std::to_string(ours.size()) + " rows, expected " + std::to_string(theirs.size());
    if (ours.empty()) return "no rows";
    for (std::size_t i = 0; i < ours.size(); ++i) {
        Row &a = ours[i], &b = theirs[i];
        if (kind == "a2m") a.name = a.name.substr(0, a.name.find_first_of(" \t"));
        if (kind == "nexus") {
            b.name = lower(b.name);
            const std::size_t copy = b.name.find(".copy");
            if (copy != std::string::npos &&
                b.name.find_first_not_of("0123456789", copy + 5) == std::string::npos)
                b.name.resize(copy);
        }
        if (kind == "dist") {
            for (std::size_t k = 0; k + 1 < b.name.size(); ++k) {
                if (b.name[k] == ' ' || b.name[k] == '\t' || b.name[k] == '-') b.name[k] = '_';
            }
        }
        if (kind == "msf" || kind == "stockholm") {
            for (std::string *text : {&a.text, &b.text}) {
                std::replace(text->begin(), text->end(), '.', '-');
                std::replace(text->begin(), text->end(), '~', '-');
            }
        }
        const std::string row = "row " + std::to_string(i + 1) + ": ";
        if (a.name != b.name) return row + "name '" + a.name + "', expected '" + b.name + "'";
        if (kind == "dist") {
            std::istringstream x(a.text), y(b.text);
            std::size_t values = 0;
            for (double u, v; x >> u && y >> v; ++values) {
                if (std::abs(u - v) > 1e-6)
                    return row + "value " + std::to_string(values + 1) + " is " +
                           std::to_string(u) + ", expected " + std::to_string(v);
            }
            if (values != ours.size()) return row + std::to_string(values) + " values";
        } else if (upper(a.text) != upper(b.text)) {
            return row + "'" + a.text + "', expected '" + b.text + "'";
        }
    }
    return "";
}

// The outcome of one file. `exact`: loads with the reference's rows and names. `refused`: the
// reference reads but we refuse the file. `wrong`: exit 0 with other rows or names. A broken
// file is `broken-refused` (as it must be) or `broken-loaded`. A file whose reference
// Biopython refuses (or that no independent reader reads) is `biopython-refused`, or
// `both-refused` when we refuse it too; both are counted apart.
struct Tally {
    std::map<std::string, int> outcomes;
    std::vector<std::string> both_refused;  // each file with our message

    // Prints one line per file, for tests/interop/tally.sh: tally TAB producer TAB format TAB
    // outcome TAB file.
    void add(const Made &made, const std::string &outcome) {
        ++outcomes[outcome];
        std::printf("tally\t%s\t%s\t%s\t%s\n", made.producer.c_str(), made.format.c_str(),
                    outcome.c_str(), fs::path(made.path).filename().c_str());
    }
    void print_summary(const std::string &what) const {
        const int exact = count("exact");
        const int readable = exact + count("refused") + count("wrong");
        std::printf(
            "%s: %d of %d files that Biopython reads load exactly; refused %d, wrong %d; "
            "broken and refused %d, broken and loaded %d; Biopython refused %d\n",
            what.c_str(), exact, readable, count("refused"), count("wrong"),
            count("broken-refused"), count("broken-loaded"),
            count("biopython-refused") + count("both-refused"));
    }
    int count(const std::string &outcome) const {
        const auto found = outcomes.find(outcome);
        return found == outcomes.end() ? 0 : found->second;
    }
};

// Judges every file against its reference (all references read by one interpreter): fails on
// a file that loads wrong, on a readable file that is refused, on a broken file that loads and
// on any crash.
inline Tally judge(Interop &test, const std::vector<Made> &made) {
    std::vector<std::pair<std::string, std::string>> reads;
    std::vector<std::string> dists;
    auto reference_of = [](const Made &m) { return m.reference.empty() ? m.path : m.reference; };
    std::set<std::string> asked;  // a file that is the reference of several is read once
    for (const Made &m : made) {
        if (m.reference_format.empty() || !asked.insert(reference_of(m)).second) continue;
        if (m.reference_format == "dist") {
            dists.push_back(reference_of(m));
        } else {
            reads.emplace_back(m.reference_format, reference_of(m));
        }
    }
    auto truth =
        reads.empty() ? std::map<std::string, std::vector<Row>>{} : test.biopython_read(reads);
    if (!dists.empty()) truth.merge(test.parser_read_dists(dists));
    Tally tally;
    for (const Made &m : made) {
        const std::string what = m.producer + " " + m.format + " (" + m.path + ")";
        const Loaded loaded = try_load(m.path);
        if (loaded.exit_code != 0 && loaded.exit_code != 1) {
            ADD_FAILURE() << what << ": crashed (status " << loaded.exit_code << ")\n"
                          << loaded.message;
            tally.add(m, "crashed");
        } else if (!m.broken.empty()) {
            const bool refused = loaded.exit_code == 1 && !loaded.message.empty();
            EXPECT_TRUE(refused) << what << " is broken (" << m.broken
                                 << ") and must be refused with a message";
            tally.add(m, refused ? "broken-refused" : "broken-loaded");
        } else if (!truth.count(reference_of(m))) {
            tally.add(m, loaded.exit_code == 0 ? "biopython-refused" : "both-refused");
            if (loaded.exit_code != 0) tally.both_refused.push_back(m.path + "\n" + loaded.message);
        } else if (loaded.exit_code != 0) {
            ADD_FAILURE() << what << ": refused, but Biopython reads it\n" << loaded.message;
            tally.add(m, "refused");
        } else {
            const std::string diff = difference(loaded.rows, truth.at(reference_of(m)), m.kind);
            EXPECT_EQ(diff, "") << what << " loads wrong";
            tally.add(m, diff.empty() ? "exact" : "wrong");
        }
    }
    return tally;
}

}  // namespace msakit_interop
