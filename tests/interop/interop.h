// Helpers of the interop tests: finding the real tools, running them in a scratch folder,
// generating related sequences from a seed, and reading a file with our library in a child
// process (so that a fatal report fails the test instead of ending it).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "msakit.h"
#include "support.h"

namespace msakit_interop {

struct Row {
    std::string name;
    std::string text;  // residues of an alignment row, or a distance row's values
    bool operator==(const Row &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Row &row) {
    return out << row.name << "\t" << row.text;
}

// An executable found on PATH (or at an absolute path), or "".
inline std::string find_program(const std::string &name) {
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs argv[0] (a path) with its arguments in `cwd`, standard input from `stdin_text`; a run
// that takes more than a minute is ended (SIGALRM), so a tool that hangs fails the test.
inline msakit_test::ChildResult run(const std::vector<std::string> &argv, const std::string &cwd,
                                    const std::string &stdin_text = "") {
    const std::string input = cwd + "/.stdin";
    msakit_test::write_file(input, stdin_text);
    return msakit_test::run_in_child([&] {
        const int in = ::open(input.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
        ::alarm(60);  // kept across execv
        std::vector<char *> args;
        for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    });
}

// A python3 that can import Biopython (Debian's lives beside /usr/bin/python3), or "".
inline std::string python_with_biopython() {
    for (const std::string candidate : {"/usr/bin/python3", "python3"}) {
        const std::string program = find_program(candidate);
        if (program.empty()) continue;
        if (run({program, "-c", "import Bio.AlignIO"}, "/tmp").exit_code == 0) return program;
    }
    return "";
}

// A PHYLIP program (dnadist, protdist), or "".
inline std::string phylip_program(const std::string &name) {
    const std::string packaged = find_program("/usr/lib/phylip/bin/" + name);
    return packaged.empty() ? find_program(name) : packaged;
}

// `name` TAB `text` lines, as the Biopython side prints them.
inline std::vector<Row> parse_rows(const std::string &lines) {
    std::vector<Row> rows;
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        rows.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return rows;
}

// What getmsa made of a file, read in a child process: its exit status, its fatal report (the
// child's stdout: the readers print their messages there) and the rows, or for a distance
// matrix the names and values with six decimals.
struct Loaded {
    int exit_code = -1;
    std::string message;
    std::vector<Row> rows;
};

inline Loaded try_load(const std::string &path) {
    const auto child = msakit_test::run_in_child([&] {
        MSA *msa = getmsa(path.c_str());
        std::fflush(stdout);
        std::string text;
        for (int i = 0; i < msa->seqnum; ++i) {
            text += msa->name[i];
            text += "\t";
            if (msa->isdist) {
                for (int j = 0; j < msa->seqnum; ++j) {
                    char value[64];
                    std::snprintf(value, sizeof value, "%s%.6f", j ? " " : "", msa->dist[i][j]);
                    text += value;
                }
            } else {
                text += msa->seq[i];
            }
            text += "\n";
        }
        MSAdestroy(&msa);
        std::fprintf(stderr, "%s", text.c_str());  // stdout carries the readers' own lines
    });
    Loaded loaded{child.exited ? child.exit_code : 128 + child.signal, child.out + child.err, {}};
    if (loaded.exit_code == 0) loaded.rows = parse_rows(child.err);
    return loaded;
}

// The rows that getmsa loads from `path`; a fatal report becomes a test failure with the
// library's message.
inline std::vector<Row> load_with_library(const std::string &path) {
    const Loaded loaded = try_load(path);
    EXPECT_EQ(loaded.exit_code, 0) << path << ": " << loaded.message;
    return loaded.rows;
}

// GCG checksums of the rows of `path` as getmsa loads them, then of the whole alignment.
inline std::vector<int> checksums(const std::string &path) {
    const auto child = msakit_test::run_in_child([&] {
        MSA *msa = getmsa(path.c_str());
        for (int i = 0; i < msa->seqnum; ++i) {
            std::fprintf(stderr, "%d\n", GCGchecksum(msa, i));
        }
        std::fprintf(stderr, "%d\n", GCGmultichecksum(msa));
        MSAdestroy(&msa);
    });
    EXPECT_EQ(child.exit_code, 0) << path << ": " << child.err;
    std::vector<int> sums;
    std::istringstream in(child.err);
    for (int value; in >> value;) sums.push_back(value);
    return sums;
}

// FASTA of related sequences, one per name, from one random ancestor of `length` residues
// drawn from `alphabet`, with point changes and a few insertions and deletions. The same seed
// gives the same file.
inline std::string family_fasta(unsigned seed, const std::string &alphabet, int length,
                                const std::vector<std::string> &names) {
    std::mt19937 random(seed);
    auto residue = [&] { return alphabet[random() % alphabet.size()]; };
    std::string ancestor;
    for (int i = 0; i < length; ++i) ancestor += residue();
    std::string fasta;
    for (const std::string &name : names) {
        std::string s = ancestor;
        for (int i = 0; i < length / 8; ++i) s[random() % s.size()] = residue();
        for (int event = 0; event < 2; ++event) {
            const std::size_t at = random() % (s.size() - 5);
            const std::size_t size = 1 + random() % 4;
            if (random() % 2) {
                s.erase(at, size);
            } else {
                for (std::size_t k = 0; k < size; ++k) s.insert(s.begin() + at, residue());
            }
        }
        fasta += ">" + name + "\n";
        for (std::size_t i = 0; i < s.size(); i += 60) fasta += s.substr(i, 60) + "\n";
    }
    return fasta;
}

// A family of related sequences: its label, the seed and alphabet of family_fasta, the
// ancestor's length and one name per sequence.
struct Kin {
    std::string label;
    unsigned seed;
    const char *alphabet;
    int length;
    std::vector<std::string> names;
    const char *molecule;  // Biopython's molecule_type: DNA, RNA or protein
    bool dna() const { return std::string(alphabet) == "ACGT"; }
};

// The same with `count` names: `prefix` and a number.
inline std::string family_fasta(unsigned seed, const std::string &alphabet, int length, int count,
                                const std::string &prefix) {
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) names.push_back(prefix + std::to_string(n));
    return family_fasta(seed, alphabet, length, names);
}

inline std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace msakit_interop
