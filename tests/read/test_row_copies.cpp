// The residue copies of the MSF and Stockholm readers against a byte-by-byte reference: runs of
// random bytes (blanks, NUL, gap characters, bytes above 127) of every length up to 200, ending
// anywhere up to the text's end, with the MSF copy's 64-byte steps (where the CPU has them) and
// with its 16-byte or byte loops.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "msf_stockholm_generated.h"
#include "read/rows.h"
#include "read/text.h"

namespace {

// What the MSF copy keeps of bytes: no whitespace, '.' and '~' as '-'; "NUL" when one is there.
std::string kept_without_blanks(const std::string &bytes) {
    if (bytes.find('\0') != std::string::npos) return "NUL";
    std::string kept;
    for (const char c : bytes)
        if (!msakit::is_space(static_cast<unsigned char>(c)))
            kept += c == '.' || c == '~' ? '-' : c;
    return kept;
}

// A run of n random bytes, mostly residues and blanks.
std::string random_run(std::mt19937 &random, size_t n, bool with_nul) {
    static const std::string common = "ACGTacgt..~~--  \t\r\n\v\f*X";
    std::string run;
    for (size_t k = 0; k < n; ++k) {
        const unsigned pick = random() % 64;
        run += pick < 60 ? common[random() % common.size()] : static_cast<char>(1 + random() % 255);
    }
    if (with_nul && n > 0) run[random() % n] = '\0';
    return run;
}

TEST(RowCopies, MatchTheByteByByteRules) {
    msakit_test::on_both_copies([] {
        std::mt19937 random(12);
        for (size_t n = 0; n <= 200; ++n) {
            for (size_t trail = 0; trail < 70; trail += 1 + trail / 8) {
                SCOPED_TRACE("run of " + std::to_string(n) + ", text ends " +
                             std::to_string(trail) + " bytes behind it");
                const std::string run = random_run(random, n, random() % 8 == 0);
                // The text holds the run and trail bytes behind it, which are never kept.
                const std::string text = run + std::string(trail, 'Q');
                const char *src = text.data();
                const char *text_end = text.data() + text.size();
                std::string out(n + msakit::kCopySlack, '#');

                const size_t kept =
                    msakit::copy_residues_without_blanks(src, n, text_end, out.data());
                const std::string expected = kept_without_blanks(run);
                if (expected == "NUL") {
                    EXPECT_EQ(kept, msakit::kNulMet);
                } else {
                    ASSERT_EQ(kept, expected.size());
                    EXPECT_EQ(out.substr(0, kept), expected);
                }

                std::string dashes(n + msakit::kCopySlack, '#');
                msakit::copy_dots_as_dashes(src, n, text_end, dashes.data());
                std::string dotted = run;
                for (char &c : dotted) c = c == '.' ? '-' : c;
                EXPECT_EQ(dashes.substr(0, n), dotted);
            }
        }
    });
}

}  // namespace
