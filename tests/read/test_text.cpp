// The readers' text machinery: loading files (regular, memfd, missing, a directory,
// gzip-compressed, with a byte-order mark, large files mapped) and the cursor's line pieces and
// tokens, checked against what stdio's fgets and sscanf do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gzip_fixture.h"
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

// Large regular files are mapped; the text must read exactly as the read path gives it,
// terminated also when the file ends on a page boundary (the NUL comes from the page behind).
TEST(FileText, LargeFilesAreMappedAndTerminated) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char *title;
        size_t size;
        bool with_mark;
        bool mapped;
    };
    const Case cases[] = {
        {"one byte under the threshold: read", msakit::kMapFromBytes - 1, false, false},
        {"the threshold, a whole number of pages", msakit::kMapFromBytes, false, true},
        {"a page and one byte more", msakit::kMapFromBytes + page + 1, false, true},
        {"one byte short of a page boundary", msakit::kMapFromBytes + page - 1, false, true},
        {"a byte-order mark, passed over", msakit::kMapFromBytes + 5, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string bytes(c.size, 'x');
        for (size_t i = 0; i < bytes.size(); i += 61) bytes[i] = '\n';
        bytes.back() = 'z';
        if (c.with_mark) bytes.replace(0, bom.size(), bom);
        msakit_test::ScratchDir dir;
        msakit_test::write_file(dir.file("f"), bytes);
        FileText text;
        ASSERT_TRUE(text.load(dir.file("f").c_str(), "test"));
        EXPECT_EQ(text.mapped(), c.mapped);
        EXPECT_EQ(text.size(), bytes.size() - (c.with_mark ? bom.size() : 0));
        EXPECT_TRUE(text.view() == std::string_view(bytes).substr(c.with_mark ? bom.size() : 0));
        EXPECT_EQ(text.data()[text.size()], '\0');

        // Moved texts keep their bytes; the one moved from is empty.
        FileText moved(std::move(text));
        EXPECT_EQ(text.size(), 0u);
        EXPECT_STREQ(text.data(), "");
        FileText assigned;
        ASSERT_TRUE(assigned.load(dir.file("f").c_str(), "test"));
        assigned = std::move(moved);
        EXPECT_EQ(assigned.mapped(), c.mapped);
        EXPECT_EQ(assigned.data()[assigned.size()], '\0');
        EXPECT_EQ(assigned.data()[assigned.size() - 1], 'z');
    }
}

// A reader that rewrites mapped text changes only its own copy, never the file; a descriptor
// that stands inside a large file is mapped from there (at any offset, not only a page start)
// and left at the end; gzip-compressed large files are unpacked, not mapped.
TEST(FileText, MappedTextIsPrivateAndStartsWhereTheDescriptorStands) {
    msakit_test::ScratchDir dir;
    std::string bytes(msakit::kMapFromBytes * 2 + 17, 'a');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    msakit_test::write_file(dir.file("f"), bytes);

    FileText text;
    ASSERT_TRUE(text.load(dir.file("f").c_str(), "test"));
    ASSERT_TRUE(text.mapped());
    text.edit_data()[0] = 'X';
    text.truncate(10);
    EXPECT_EQ(text.view(), "Xbcdefghij");
    EXPECT_EQ(msakit_test::read_file(dir.file("f")), bytes);

    for (size_t offset : {size_t{0}, size_t{1}, size_t{4096}, size_t{5000}}) {
        SCOPED_TRACE(offset);
        const int fd = open(dir.file("f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(lseek(fd, static_cast<off_t>(offset), SEEK_SET), static_cast<off_t>(offset));
        FileText from_fd;
        ASSERT_TRUE(from_fd.load_fd(fd, "descriptor", "test"));
        EXPECT_TRUE(from_fd.mapped());
        EXPECT_TRUE(from_fd.view() == std::string_view(bytes).substr(offset));
        EXPECT_EQ(from_fd.data()[from_fd.size()], '\0');
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(bytes.size()));
        close(fd);
    }

    msakit_test::write_file(dir.file("f.gz"), msakit_test::gzip(bytes));
    FileText unpacked;
    ASSERT_TRUE(unpacked.load(dir.file("f.gz").c_str(), "test"));
    EXPECT_FALSE(unpacked.mapped());
    EXPECT_TRUE(unpacked.view() == bytes);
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

// Tokens are found 16 bytes at a time: every split of a token or of the whitespace around it
// across those steps takes the same bytes as a walk byte by byte.
TEST(Tokens, ChunkedScanTakesWhatAByteWalkTakes) {
    const auto byte_walk = [](std::string_view text, size_t *pos, size_t width) {
        if (*pos >= text.size()) return std::string_view{};
        size_t p = *pos;
        while (p < text.size() && msakit::is_space(static_cast<unsigned char>(text[p]))) ++p;
        const size_t start = p;
        const size_t stop = text.size() - p > width ? p + width : text.size();
        while (p < stop && !msakit::is_space(static_cast<unsigned char>(text[p]))) ++p;
        *pos = p;
        return text.substr(start, p - start);
    };
    const std::uint32_t seed =
        msakit_test::random_seed("Tokens.ChunkedScanTakesWhatAByteWalkTakes");
    std::mt19937 random(seed);
    const std::string bytes("AC-GT.x\0\x80\xff\x08\x0e \t\n\v\f\r", 19);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 80, ' ');
        // Runs of one class, so that tokens and gaps of every length cross the 16-byte steps.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = i > 0 && random() % 4 != 0 ? text[i - 1] : bytes[random() % bytes.size()];
        const size_t width = random() % 3 == 0 ? msakit::kNoWidth : random() % 40;
        size_t now = text.empty() ? 0 : random() % text.size();
        size_t before = now;
        for (;;) {
            const std::string_view token = msakit::next_token(text, &now, width);
            const std::string_view expected = byte_walk(text, &before, width);
            ASSERT_EQ(token.data(), expected.data()) << "seed " << seed << ", round " << round;
            ASSERT_EQ(token.size(), expected.size()) << "seed " << seed << ", round " << round;
            ASSERT_EQ(now, before) << "seed " << seed << ", round " << round;
            if (token.empty()) break;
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

// Loading path in a process of 48 MiB address space must end with the reader's own report.
void expect_own_report_beyond_memory(const std::string &path) {
    const auto r = msakit_test::run_in_child([&path] {
        const rlimit limit{48u << 20, 48u << 20};
        setrlimit(RLIMIT_AS, &limit);
        FileText big;
        big.load(path.c_str(), [] {
            std::fputs("own report", stderr);
            std::exit(1);
        });
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "own report");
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
    expect_own_report_beyond_memory(dir.file("big"));
}

// gzip-compressed files load as the text they hold, whole or as a head, in one member or in
// several (as bgzip and `cat a.gz b.gz` make them), and so does a byte-order mark before the
// first line, also inside a compressed file.
TEST(FileText, UnpacksGzipAndDropsAByteOrderMark) {
    const std::string text = "# STOCKHOLM 1.0\nalpha ACGT\n" + std::string(100000, 'a') + "\n//\n";
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char *title;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", text, text},
        {"one member", msakit_test::gzip(text), text},
        {"three members", msakit_test::gzip(text, 3), text},
        {"members of one byte each", msakit_test::gzip("ab\n", 3), "ab\n"},
        {"an empty member among others",
         msakit_test::gzip("x") + msakit_test::gzip("") + msakit_test::gzip("y"), "xy"},
        {"zero padding after the last member", msakit_test::gzip(text) + std::string(512, '\0'),
         text},
        {"an empty text", msakit_test::gzip(""), ""},
        {"a byte-order mark", bom + text, text},
        {"a byte-order mark alone", bom, ""},
        {"a byte-order mark inside the compressed text", msakit_test::gzip(bom + text), text},
        {"only the first of two marks goes", bom + bom + "x", bom + "x"},
        {"a mark later in the text stays", "x" + bom, "x" + bom},
        {"1f alone is no gzip", "\x1f", "\x1f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::ScratchDir dir;
        msakit_test::write_file(dir.file("f"), c.bytes);
        FileText whole;
        ASSERT_TRUE(whole.load(dir.file("f").c_str(), "test"));
        EXPECT_EQ(whole.view(), c.expected);
        EXPECT_EQ(whole.data()[whole.size()], '\0');
        for (size_t max_bytes : {0u, 1u, 254u, 70000u}) {
            FileText head;
            ASSERT_TRUE(head.load_head(dir.file("f").c_str(), max_bytes, "test"));
            EXPECT_EQ(head.view(), c.expected.substr(0, max_bytes)) << max_bytes;
            EXPECT_EQ(head.data()[head.size()], '\0');
        }
    }
}

// A head unpacks only what it needs: the broken end of a long compressed file is not reached.
TEST(FileText, GzipHeadStopsEarly) {
    const std::string text(1u << 20, 'x');
    std::string packed = msakit_test::gzip(text);
    packed.resize(packed.size() / 2);
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("f"), packed);
    FileText head;
    ASSERT_TRUE(head.load_head(dir.file("f").c_str(), 254, "test"));
    EXPECT_EQ(head.view(), text.substr(0, 254));
}

// A compressed stream cut short or corrupt is a report naming the file, never a text.
TEST(FileText, BrokenGzipIsReported) {
    const std::string text = "2 4\nalpha ACGT\nbeta AC-T\n";
    const std::string packed = msakit_test::gzip(text);
    std::string flipped = packed;
    flipped[12] = static_cast<char>(flipped[12] ^ 0x55);  // inside the deflate data
    std::string bad_crc = packed;
    bad_crc[packed.size() - 6] = static_cast<char>(bad_crc[packed.size() - 6] ^ 1);
    struct Case {
        const char *title;
        std::string bytes;
        std::string message_start;  // the report up to its detail
    };
    const Case cases[] = {
        {"the magic bytes alone", "\x1f\x8b", "\n ERROR121: file"},
        {"cut inside the header", packed.substr(0, 5), "\n ERROR121: file"},
        {"cut before the trailer", packed.substr(0, packed.size() - 8), "\n ERROR121: file"},
        {"cut inside the second member", packed + packed.substr(0, 15), "\n ERROR121: file"},
        {"corrupt data", flipped, "\n ERROR122: file"},
        {"a wrong checksum", bad_crc, "\n ERROR122: file"},
        {"text after the last member", packed + "trailing\n", "\n ERROR122: file"},
        {"a wrong compression method", std::string("\x1f\x8b\x07\0\0\0\0\0\0\x03xx", 12),
         "\n ERROR122: file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::ScratchDir dir;
        const std::string path = dir.file("f");
        msakit_test::write_file(path, c.bytes);
        for (bool head : {false, true}) {
            const auto r = msakit_test::run_in_child([&] {
                FileText t;
                if (head)
                    t.load_head(path.c_str(), 1u << 20, "test");
                else
                    t.load(path.c_str(), "test");
                std::fputs("loaded", stderr);
            });
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err.rfind(c.message_start + " \"" + path + "\"", 0), 0u) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - 3), " \n\n") << r.err;
        }
    }
    // The whole message of a stream cut short.
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("f");
    msakit_test::write_file(path, packed.substr(0, packed.size() - 8));
    const auto r = msakit_test::run_in_child([&] {
        FileText t;
        t.load(path.c_str(), "test");
    });
    EXPECT_EQ(r.err, "\n ERROR121: file \"" + path +
                         "\" is gzip-compressed, but its compressed data end before the gzip "
                         "stream does (after " +
                         std::to_string(text.size()) +
                         " unpacked bytes): the file was cut short; copy or download it again. "
                         "\n\n");
}

// Unpacked text beyond memory ends with the no-memory report, as a plain file's does.
TEST(FileText, GzipBeyondMemoryIsTheNoMemoryReport) {
    if (msakit_test::built_with_asan())
        GTEST_SKIP() << "address-space limits need a build without ASan";
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("big.gz"), msakit_test::gzip(std::string(256u << 20, 'x')));
    expect_own_report_beyond_memory(dir.file("big.gz"));
}

// Pieces cut at another line end, as the probes read files without a line feed.
TEST(TextCursor, PiecesAtCarriageReturns) {
    const std::string input = "#NEXUS\rbegin distances;\r\rend;";
    TextCursor cursor(input.data(), input.size());
    std::string_view piece;
    std::vector<std::string> pieces;
    while (cursor.next_piece(255, &piece, '\r')) pieces.emplace_back(piece);
    EXPECT_EQ(pieces, (std::vector<std::string>{"#NEXUS\r", "begin distances;\r", "\r", "end;"}));
}

}  // namespace
