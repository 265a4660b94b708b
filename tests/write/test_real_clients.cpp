// Files we write open in other tools: EMBOSS seqret reads our A2M, CLUSTAL, PHYLIP and NEXUS
// output and gives back the names and rows. Skipped where seqret is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;

namespace {

// An unset PATH is searched as empty text and gives false. Empty entries, which a shell takes as
// the current folder, are skipped, so a seqret lying in the working directory does not count.
bool have_program(const std::string &name) {
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    std::string dir;
    while (std::getline(path, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// name -> residues of a FASTA text.
std::map<std::string, std::string> parse_fasta(const std::string &text) {
    std::map<std::string, std::string> rows;
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '>') {
            // The name ends at the first blank, as seqret may add a description after it. The
            // blank's position counts the '>' too, hence the minus one: in ">alpha x" it is at 6,
            // and substr(1, 5) gives "alpha".
            name = line.substr(
                1, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 1);
            // Makes the entry even if no residues follow, so an empty record still counts in the
            // size check.
            rows[name];
        } else {
            // Sequence lines are joined until the next header, so the width at which seqret wraps
            // its output does not matter.
            rows[name] += line;
        }
    }
    return rows;
}

}  // namespace

TEST(RealClients, SeqretReadsEveryAlignmentFormat) {
    if (!have_program("seqret")) GTEST_SKIP() << "EMBOSS seqret is not installed";
    // PHYLIP readers take ten-character names, so the names here fit ten.
    const std::vector<msakit_test::Row> rows = {
        {"alpha", std::string(70, 'A') + "CGT-acgt" + std::string(52, 'T')},
        {"beta_2", "AC-T" + std::string(126, 'G')},
        {"gamma", std::string(130, 'C')},
    };
    const struct {
        msakit_test::WindowedWriter write;
        const char *extension;
        const char *emboss_format;
    } formats[] = {{writea2m, ".a2m", "fasta"},
                   {writealn, ".aln", "clustal"},
                   {writephylip, ".phy", "phylip"},
                   {writenex, ".nex", "nexus"}};
    for (const auto &f : formats) {
        MSA *msa = make_record(rows, 130);
        msakit_test::ScratchDir dir;
        const std::string base = dir.file("client");
        f.write(msa, 0, 130, base.c_str());
        const std::string input = base + f.extension;
        // On success execlp replaces the child and does not return, so exit code 127 means that
        // seqret could not be started.
        const auto r = msakit_test::run_in_child([&] {
            execlp("seqret", "seqret", "-auto", "-sformat", f.emboss_format, "-sequence",
                   input.c_str(), "-osformat2", "fasta", "-outseq", "stdout",
                   static_cast<char *>(nullptr));
            _exit(127);
        });
        ASSERT_EQ(r.exit_code, 0) << f.emboss_format << ": " << r.err;
        const auto got = parse_fasta(r.out);
        ASSERT_EQ(got.size(), rows.size()) << f.emboss_format << ":\n" << r.out;
        for (const auto &row : rows) {
            // Checked before at(), which throws for a name that is not in the map.
            ASSERT_EQ(got.count(row.name), 1u) << f.emboss_format << " " << row.name;
            EXPECT_EQ(got.at(row.name), row.seq) << f.emboss_format << " " << row.name;
        }
        MSAdestroy(&msa);
    }
}
