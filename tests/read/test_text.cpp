// The readers' text machinery: loading files (regular, memfd, missing, a directory) and the
// cursor's line pieces and tokens, checked against what stdio's fgets and sscanf do.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "read/text.h"
#include "support.h"

namespace {

using msakit::FileText;
using msakit::TextCursor;

TEST(FileText, LoadsRegularFileMemfdAndEmptyFile) {
    msakit_test::ScratchDir dir;
    const std::string bytes("line one\nline\0two\r\n", 20);
    msakit_test::write_file(dir.file("a.txt"), bytes);
    FileText text;
    ASSERT_TRUE(text.load(dir.file("a.txt").c_str(), "test"));
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.data()[text.size()], '\0');

    const int fd = memfd_create("text", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    FileText from_memfd;
    ASSERT_TRUE(from_memfd.load(proc.c_str(), "test"));
    EXPECT_EQ(from_memfd.view(), bytes);
    close(fd);

    msakit_test::write_file(dir.file("empty"), "");
    FileText empty;
    ASSERT_TRUE(empty.load(dir.file("empty").c_str(), "test"));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_STREQ(empty.data(), "");
}

TEST(FileText, LoadsTheHeadOfAFile) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("a.txt"), "0123456789");
    for (size_t max_bytes : {0u, 4u, 10u, 50u}) {
        FileText head;
        ASSERT_TRUE(head.load_head(dir.file("a.txt").c_str(), max_bytes, "test"));
        EXPECT_EQ(head.view(), std::string("0123456789").substr(0, max_bytes));
        EXPECT_EQ(head.data()[head.size()], '\0');
    }
}

TEST(FileText, FailuresKeepErrno) {
    msakit_test::ScratchDir dir;
    FileText text;
    errno = 0;
    EXPECT_FALSE(text.load(dir.file("missing").c_str(), "test"));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(text.load(dir.path().c_str(), "test"));
    EXPECT_EQ(errno, EISDIR);
}

TEST(TextCursor, ByteStepsStopAtTheEnds) {
    const char data[] = "ab";
    TextCursor cursor(data, 2);
    cursor.unget();  // at the start: nothing happens
    EXPECT_EQ(cursor.peek(), 'a');
    EXPECT_EQ(cursor.get(), 'a');
    const size_t mark = cursor.tell();
    EXPECT_EQ(cursor.get(), 'b');
    EXPECT_EQ(cursor.get(), -1);
    EXPECT_EQ(cursor.get(), -1);
    EXPECT_TRUE(cursor.at_end());
    cursor.unget();
    EXPECT_EQ(cursor.get(), 'b');
    cursor.seek(mark);
    EXPECT_EQ(cursor.get(), 'b');
    cursor.seek(99);
    EXPECT_EQ(cursor.tell(), 2u);
    const unsigned char high[] = {0xE9};
    TextCursor latin(reinterpret_cast<const char *>(high), 1);
    EXPECT_EQ(latin.get(), 0xE9);  // bytes come back non-negative, as getc gives them
}

TEST(TextCursor, SkipSpaceForms) {
    const char data[] = " \t\r\n\v\f>x";
    TextCursor cursor(data, sizeof data - 1);
    cursor.skip_space();
    EXPECT_EQ(cursor.peek(), '>');
    cursor.rewind();
    cursor.skip_space_and_next();
    EXPECT_EQ(cursor.get(), 'x');
    cursor.skip_space_and_next();  // at the end: stays there
    EXPECT_TRUE(cursor.at_end());
}

// Every piece of every input, for several limits, against fgets on the same bytes.
TEST(TextCursor, PiecesMatchFgets) {
    const std::string inputs[] = {
        "",
        "\n",
        "abc",
        "abc\ndef\n",
        "one\n\ntwo\r\nthree",
        std::string("nul\0inside\nnext\n", 17),
        std::string(300, 'x') + "\n" + "tail",
    };
    for (const std::string &input : inputs) {
        for (size_t limit : {2u, 3u, 4u, 255u, 512u}) {
            std::string copy = input;
            FILE *stream =
                input.empty() ? fopen("/dev/null", "r") : fmemopen(copy.data(), copy.size(), "r");
            ASSERT_NE(stream, nullptr);
            TextCursor cursor(input.data(), input.size());
            for (int piece_number = 0;; ++piece_number) {
                char expected[600];
                char got[600];
                const bool stdio_ok = fgets(expected, static_cast<int>(limit), stream) != nullptr;
                const size_t before = cursor.tell();
                const bool ok = cursor.read_piece(got, limit);
                ASSERT_EQ(ok, stdio_ok) << "limit " << limit << " piece " << piece_number;
                if (!ok) break;
                EXPECT_STREQ(got, expected) << "limit " << limit << " piece " << piece_number;
                EXPECT_EQ(static_cast<long>(cursor.tell()), ftell(stream));
                EXPECT_GT(cursor.tell(), before);
            }
            fclose(stream);
        }
    }
}

TEST(Tokens, MatchSscanfWidths) {
    struct Case {
        const char *line;
        size_t width;
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"  alpha   ACGT 40\n", msakit::kNoWidth, "alpha", "ACGT"},
        {"alpha\tACGT", 3, "alp", "ha"},  // a cut token leaves its rest for the next one
        {"   \n", msakit::kNoWidth, "", ""},
        {"", 30, "", ""},
        {"x", 30, "x", ""},
    };
    for (const Case &c : cases) {
        size_t pos = 0;
        const std::string_view line(c.line);
        EXPECT_EQ(msakit::next_token(line, &pos, c.width), c.first) << c.line;
        EXPECT_EQ(msakit::next_token(line, &pos, c.width), c.second) << c.line;
    }
    EXPECT_EQ(msakit::first_token("  seq1 AC", 30), "seq1");

    char small[4];
    msakit::copy_view(small, sizeof small, "abcdef");
    EXPECT_STREQ(small, "abc");
    msakit::copy_view(small, sizeof small, "");
    EXPECT_STREQ(small, "");
}

// Readers that rewrite the bytes in place shorten them with truncate; a reader's own memory
// report replaces the ERROR59 one.
TEST(FileText, InPlaceRewriteAndOwnMemoryReport) {
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("a.txt"), "abcdef");
    FileText text;
    ASSERT_TRUE(text.load(dir.file("a.txt").c_str(), [] { std::_Exit(3); }));
    text.edit_data()[0] = 'X';
    text.truncate(2);
    EXPECT_EQ(text.view(), "Xb");
    EXPECT_EQ(text.data()[2], '\0');
    text.truncate(5);  // never grows
    EXPECT_EQ(text.size(), 2u);

    if (msakit_test::built_with_asan()) return;  // address-space limits need a build without ASan
    msakit_test::write_file(dir.file("big"), std::string(64u << 20, 'x'));
    const auto r = msakit_test::run_in_child([&dir] {
        const rlimit limit{48u << 20, 48u << 20};
        setrlimit(RLIMIT_AS, &limit);
        FileText big;
        big.load(dir.file("big").c_str(), [] {
            std::fputs("own report", stderr);
            std::exit(1);
        });
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "own report");
}

}  // namespace
