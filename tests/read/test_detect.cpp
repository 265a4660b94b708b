// The probes isnexdist and ismsf: which line piece holds their words, the pieces of long lines,
// the piece-0 rule, and the report for a file that cannot be opened.
#include <gtest/gtest.h>

#include <string>

#include "msakit.h"
#include "read_fixture.h"

namespace {

int probe(int (*fn)(const char *), const std::string &content) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("f"), content);
    return fn(dir.file("f").c_str());
}

TEST(Probes, PieceNumbers) {
    struct Case {
        const char *title;
        std::string content;
        int nexdist;
        int msf;
    };
    const std::string long_line(300, 'x');  // two pieces: 254 characters, then the rest
    const Case cases[] = {
        {"distances block on line 2", "#NEXUS\n\nBEGIN DISTANCES;\n", 2, 0},
        {"words in either order, inside longer words", "#NEXUS\nxdistancesx beginning\n", 1, 0},
        {"words on different lines do not count", "#NEXUS\nbegin\ndistances;\n", 0, 0},
        {"a match in piece 0 gives 0", "#NEXUS begin distances;\nbegin distances\n", 0, 0},
        {"MSF: on line 3", "!!NA_MULTIPLE_ALIGNMENT\n\n x.msf MSF: 10 ..\n", 0, 2},
        {"MSF: is case-sensitive", "a\nmsf: 10\n", 0, 0},
        {"long lines count as several pieces", long_line + "\nMSF:\n", 0, 2},
        {"empty file", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(probe(isnexdist, c.content), c.nexdist);
        EXPECT_EQ(probe(ismsf, c.content), c.msf);
    }
}

TEST(Probes, UnreadableFile) {
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { isnexdist(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
    msakit_test::expect_missing_file_report([](const char *path, MSA *) { ismsf(path); },
                                            "\n ERROR5: file \"%s\" not found. \n\n");
}

}  // namespace
