// The per-sequence FASTA export and its field scanner: file names from a field of the name
// ('/' made '_'), the whole name and the letters on lines of 70, and the trace on stdout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msakit.h"
#include "write_support.h"

using msakit_test::make_record;
using msakit_test::read_file;
using msakit_test::run_in_child;

namespace {

// Exports msa with field k inside dir (the export writes to the current directory) and
// returns the child's result.
msakit_test::ChildResult explode_in(const msakit_test::ScratchDir &dir, MSA *msa, int k) {
    return run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        writefasta_explode(msa, k);
    });
}

std::set<std::string> files_in(const msakit_test::ScratchDir &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        names.insert(std::filesystem::relative(entry.path(), dir.path()).string());
    }
    return names;
}

struct Scan {
    int length;
    std::string field;
    std::string trace;
};

Scan scan(const std::string &name, int k) {
    Scan result;
    const auto r = run_in_child([&] {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        char *p = buffer;
        const int n = scan_fasta_name(name.c_str(), &p, k);
        // Report the length and all 64 bytes through stderr.
        std::fprintf(stderr, "%d:", n);
        std::fwrite(buffer, 1, sizeof buffer, stderr);
    });
    const size_t colon = r.err.find(':');
    result.length = std::stoi(r.err.substr(0, colon));
    const std::string bytes = r.err.substr(colon + 1);
    EXPECT_EQ(bytes.size(), 64u);
    result.field = bytes.substr(0, bytes.find('\0'));
    // Everything after the field is NUL up to the 64th byte.
    EXPECT_EQ(bytes.find_first_not_of('\0', result.field.size()), std::string::npos) << name;
    result.trace = r.out;
    return result;
}

}  // namespace

TEST(FastaExplode, NamesTheFileAfterAField) {
    MSA *msa = make_record({{"sp|P12345|ABC_HUMAN", "MK-LV..A"}}, 8);
    msakit_test::ScratchDir dir;
    auto r = explode_in(dir, msa, 2);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "field[1] = \"sp\"\nfield[2] = \"P12345\"\n** field[2] = \"P12345\"\n");
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"P12345.fst"}));
    EXPECT_EQ(read_file(dir.file("P12345.fst")), ">sp|P12345|ABC_HUMAN\nMKLVA\n");

    // No field 4: the file is ".fst" and nothing is marked.
    msakit_test::ScratchDir other;
    r = explode_in(other, msa, 4);
    EXPECT_EQ(r.out, "field[1] = \"sp\"\nfield[2] = \"P12345\"\nfield[3] = \"ABC_HUMAN\"\n");
    EXPECT_EQ(files_in(other), (std::set<std::string>{".fst"}));
    MSAdestroy(&msa);
}

// A field holding '/' must not lead the export out of the current directory: the file name
// has '_' instead, the name line inside keeps the name as it is.
TEST(FastaExplode, SlashInTheFieldBecomesUnderscore) {
    MSA *msa = make_record({{"sp|../../x|y", "AC"}, {"tr|/tmp/abs|z", "GT"}}, 2);
    msakit_test::ScratchDir dir;
    const auto r = explode_in(dir, msa, 2);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{".._.._x.fst", "_tmp_abs.fst"}));
    EXPECT_EQ(read_file(dir.file(".._.._x.fst")), ">sp|../../x|y\nAC\n");
    EXPECT_EQ(read_file(dir.file("_tmp_abs.fst")), ">tr|/tmp/abs|z\nGT\n");
    MSAdestroy(&msa);
}

TEST(FastaExplode, LettersOnLinesOf70) {
    const std::string s70(70, 'a');
    struct Case {
        std::string row;
        std::string content;
    } cases[] = {
        {s70 + s70, s70 + "\n" + s70 + "\n\n"},
        {s70 + "-B", s70 + "\nB\n"},
        {"aC-1*9 .?Zz", "aCZz\n"},  // digits, '*', blanks and gaps are left out
        {"----..??", "\n"},         // a row of gaps still gets its file
    };
    for (const Case &c : cases) {
        const int n = static_cast<int>(c.row.size());
        MSA *msa = make_record({{"id", c.row}}, n);
        msa->deleted[0] = 1;  // exported all the same
        msakit_test::ScratchDir dir;
        EXPECT_EQ(explode_in(dir, msa, 1).exit_code, 0);
        EXPECT_EQ(read_file(dir.file("id.fst")), ">id\n" + c.content) << c.row;
        MSAdestroy(&msa);
    }
}

// The letters are picked out 16 bytes at a time (by shuffles where the CPU has them): rows of
// every byte value, of lengths around the block size, and with letters in long runs or alone,
// against the plain filter of one byte at a time. Seeded; the seed is in every failure.
TEST(FastaExplode, LettersOfAnyBytesMatchTheBytewiseFilter) {
    const unsigned seed = 20261221;
    unsigned state = seed;
    const auto next = [&state] {
        state = state * 1103515245U + 12345U;
        return state >> 16;
    };
    std::vector<msakit_test::Row> rows;
    std::vector<std::string> expected;
    for (int i = 0; i < 120; ++i) {
        const size_t length = i < 40 ? static_cast<size_t>(i) : 40 + next() % 400;
        // Every few rows mostly letters, so that whole blocks of letters occur beside mixed ones.
        const unsigned letter_share = i % 3 == 0 ? 95 : (i % 3 == 1 ? 60 : 10);
        std::string row;
        for (size_t k = 0; k < length; ++k) {
            unsigned char c;
            if (next() % 100 < letter_share) {
                c = static_cast<unsigned char>((next() % 2 == 0 ? 'a' : 'A') + next() % 26);
            } else {
                c = static_cast<unsigned char>(1 + next() % 255);  // any byte but NUL
            }
            row.push_back(static_cast<char>(c));
        }
        std::string letters;
        for (const char c : row) {
            if (std::isalpha(static_cast<unsigned char>(c)) != 0 &&
                static_cast<unsigned char>(c) < 128)
                letters.push_back(c);
        }
        std::string content;
        for (size_t k = 0; k < letters.size(); k += 70) {
            content += letters.substr(k, 70);
            if (letters.size() - k >= 70) content += '\n';
        }
        expected.push_back(content + "\n");
        rows.push_back({"r" + std::to_string(i), row});
    }
    MSA *msa = make_record(rows, 440);
    msakit_test::ScratchDir dir;
    ASSERT_EQ(msakit_write_explode(msa, 1, dir.path().c_str(), nullptr), MSAKIT_OK);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read_file(dir.file(rows[i].name + ".fst")),
                  ">" + rows[i].name + "\n" + expected[i])
            << "seed " << seed << ", row " << i;
    }
    MSAdestroy(&msa);
}

TEST(FastaExplode, RowsSharingAFileLeaveTheLast) {
    MSA *msa = make_record({{"a|same", "AAA"}, {"b|same", "CCC"}, {"c|other", "GGG"}}, 3);
    msakit_test::ScratchDir dir;
    EXPECT_EQ(explode_in(dir, msa, 2).exit_code, 0);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"same.fst", "other.fst"}));
    EXPECT_EQ(read_file(dir.file("same.fst")), ">b|same\nCCC\n");
    MSAdestroy(&msa);
}

// A record large enough for several files to be written at once (6 MB): 300 rows, named so
// that some share a file, with a gap every 11th column.
MSA *large_record() {
    std::vector<msakit_test::Row> rows;
    const std::string bases = "ACGTacgt";
    for (int i = 0; i < 300; ++i) {
        std::string row(20000, '-');
        for (size_t k = 0; k < row.size(); ++k)
            if (k % 11 != 10) row[k] = bases[(k * 7 + static_cast<size_t>(i)) % bases.size()];
        // Rows 5 and 290 share "s5.fst", as do rows 7 and 8 ("s7.fst"): rows of one file are
        // never written at once, so rows 8 .. 289 are (5.6 MB).
        const int file = i == 290 ? 5 : (i == 8 ? 7 : i);
        rows.push_back({"x|s" + std::to_string(file) + "|row" + std::to_string(i), row});
    }
    return make_record(rows, 20000);
}

std::map<std::string, std::string> contents_of(const msakit_test::ScratchDir &dir) {
    std::map<std::string, std::string> contents;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry).string()
                         : entry.is_directory() ? "(folder)"
                                                : read_file(entry.path().string());
    }
    return contents;
}

// Each entry's mode, owner and link count, as "<mode> <uid> <links>" (symbolic links
// themselves, not what they lead to).
std::map<std::string, std::string> modes_of(const msakit_test::ScratchDir &dir) {
    std::map<std::string, std::string> modes;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) != 0) continue;
        modes[entry.path().filename().string()] = std::to_string(status.st_mode) + " " +
                                                  std::to_string(status.st_uid) + " " +
                                                  std::to_string(status.st_nlink);
    }
    return modes;
}

// What an export in a child with MSAKIT_THREADS=threads leaves: its result and the folder's files.
struct Export {
    msakit_test::ChildResult result;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> modes;
};
// The user an export runs as when files must be refused to it: root may write any file, so a
// child of root's exports as nobody.
constexpr uid_t kNobody = 65534;
Export explode_with_threads(MSA *msa, const char *threads,
                            const std::function<void(const msakit_test::ScratchDir &)> &prepare,
                            bool as_nobody = false) {
    msakit_test::ScratchDir dir;
    prepare(dir);
    if (as_nobody && geteuid() == 0) chmod(dir.path().c_str(), 0777);
    Export e;
    e.result = run_in_child([&] {
        setenv("MSAKIT_THREADS", threads, 1);
        if (chdir(dir.path().c_str()) != 0) _exit(99);
        if (as_nobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(98);
        writefasta_explode(msa, 2);
    });
    e.files = contents_of(dir);
    e.modes = modes_of(dir);
    return e;
}

// The entries that two listings of a folder do not share, or hold differently, each with the
// first bytes of both sides ("-" where a side lacks it).
std::string differing(const std::map<std::string, std::string> &a,
                      const std::map<std::string, std::string> &b) {
    std::string out;
    const auto head = [](const std::map<std::string, std::string> &m, const std::string &key) {
        const auto it = m.find(key);
        return it == m.end() ? std::string("-")
                             : std::to_string(it->second.size()) + " bytes \"" +
                                   it->second.substr(0, 24) + "\"";
    };
    std::set<std::string> keys;
    for (const auto *m : {&a, &b})
        for (const auto &entry : *m) keys.insert(entry.first);
    for (const std::string &key : keys) {
        const auto x = a.find(key), y = b.find(key);
        if (x != a.end() && y != b.end() && x->second == y->second) continue;
        out += key + ": " + head(a, key) + " against " + head(b, key) + "\n";
    }
    return out;
}

// Exports with 1, 2 and 8 threads from the same start and expects the same of all: exit
// status, traces, report, files, and each file's mode, owner and links. The one-thread export
// is returned.
Export same_whatever_the_threads(
    MSA *msa, const std::function<void(const msakit_test::ScratchDir &)> &prepare,
    const std::string &what, bool as_nobody = false) {
    const Export one = explode_with_threads(msa, "1", prepare, as_nobody);
    for (const char *threads : {"2", "8"}) {
        const Export many = explode_with_threads(msa, threads, prepare, as_nobody);
        EXPECT_EQ(many.result.exit_code, one.result.exit_code) << what << " " << threads;
        EXPECT_EQ(many.result.out, one.result.out) << what << " " << threads;
        EXPECT_EQ(many.result.err, one.result.err) << what << " " << threads;
        EXPECT_EQ(differing(many.files, one.files), "") << what << " " << threads;
        EXPECT_EQ(differing(many.modes, one.modes), "") << what << " " << threads;
    }
    return one;
}

// Several files are written at once on large records; whatever the threads, the same files,
// the same traces in the same order, and the same report for the first row that fails, with
// the files of the rows before it written and none of the rows after it.
TEST(FastaExplode, SameFilesAndReportsWhateverTheThreads) {
    MSA *msa = large_record();
    const auto none = [](const msakit_test::ScratchDir &) {};
    // An existing file is replaced in row order, a link to a file not yet there leads the row's
    // text to it before the row of that name replaces it, and a folder in the way stops the
    // export at its row.
    const auto existing = [](const msakit_test::ScratchDir &dir) {
        std::FILE *f = std::fopen(dir.file("s40.fst").c_str(), "w");
        std::fputs("old\n", f);
        std::fclose(f);
        std::filesystem::create_symlink("s60.fst", dir.file("s50.fst"));
    };
    const auto folder_in_the_way = [&](const msakit_test::ScratchDir &dir) {
        existing(dir);
        std::filesystem::create_directory(dir.file("s150.fst"));
    };
    // Writing into a device that is full fails after the file is open.
    const auto full_in_the_way = [&](const msakit_test::ScratchDir &dir) {
        existing(dir);
        std::filesystem::create_symlink("/dev/full", dir.file("s150.fst"));
    };
    const std::function<void(const msakit_test::ScratchDir &)> setups[] = {
        none, existing, folder_in_the_way, full_in_the_way};
    const char *const reports[] = {
        "\n ERROR: Is a directory\n"
        "\n ERROR103: cannot open file \"s150.fst\" for writing in function "
        "writefasta_explode(). \n\n",
        "\n ERROR: No space left on device\n"
        "\n ERROR101: could not write file \"s150.fst\" in function writefasta_explode(). \n\n"};
    for (size_t setup = 0; setup < 4; ++setup) {
        const Export one = explode_with_threads(msa, "1", setups[setup]);
        EXPECT_EQ(one.result.exit_code, setup >= 2 ? 1 : 0) << setup;
        for (const char *threads : {"2", "8"}) {
            const Export many = explode_with_threads(msa, threads, setups[setup]);
            EXPECT_EQ(many.result.exit_code, one.result.exit_code) << setup << " " << threads;
            EXPECT_EQ(many.result.out, one.result.out) << setup << " " << threads;
            EXPECT_EQ(many.result.err, one.result.err) << setup << " " << threads;
            EXPECT_TRUE(many.files == one.files) << setup << " " << threads;
        }
        if (setup == 0) {
            EXPECT_EQ(one.files.size(), 298U);  // 300 rows, two pairs sharing a file
            EXPECT_EQ(one.files.at("s5.fst").substr(0, 13), ">x|s5|row290\n");
            EXPECT_EQ(one.files.at("s7.fst").substr(0, 11), ">x|s7|row8\n");
        }
        if (setup == 1) {
            EXPECT_EQ(one.files.at("s50.fst"), "-> s60.fst");
            EXPECT_EQ(one.files.at("s60.fst").substr(0, 12), ">x|s60|row60");
            EXPECT_EQ(one.files.at("s40.fst").substr(0, 12), ">x|s40|row40");
        }
        if (setup >= 2) {
            EXPECT_EQ(one.result.err, reports[setup - 2]) << setup;
            EXPECT_EQ(one.files.count("s149.fst"), 1U) << setup;
            EXPECT_EQ(one.files.count("s151.fst"), 0U) << setup;
            EXPECT_NE(one.result.out.find("** field[2] = \"s150\"\n"), std::string::npos);
            EXPECT_EQ(one.result.out.find("\"s151\""), std::string::npos) << setup;
        }
    }
    MSAdestroy(&msa);
}

// Every file there already, from an export before or not: old texts longer and shorter than
// the new ones, a second link to a file, a file of mode 0600, a link to a file of another name.
// They are replaced in row order as a one-thread export replaces them, links, modes and owners
// kept, and a row whose file cannot be opened or written stops the export there, with the files
// of later rows as they were.
TEST(FastaExplode, ReplacesFilesAsOneThreadDoes) {
    MSA *msa = large_record();
    const auto there = [](const msakit_test::ScratchDir &dir) {
        for (int file = 0; file < 300; ++file) {
            if (file == 8 || file == 290) continue;  // rows 8 and 290 share the files of 7 and 5
            const std::string name = dir.file("s" + std::to_string(file) + ".fst");
            // Every third old file is longer than the new one, the others shorter.
            msakit_test::write_file(
                name, std::string(file % 3 == 0 ? 30000 : 100, static_cast<char>('a' + file % 26)));
        }
        std::filesystem::create_hard_link(dir.file("s20.fst"), dir.file("second_link"));
        chmod(dir.file("s30.fst").c_str(), 0600);
        std::filesystem::remove(dir.file("s60.fst"));
        std::filesystem::create_symlink("target", dir.file("s60.fst"));
        msakit_test::write_file(dir.file("target"), "old target\n");
    };
    const Export all = same_whatever_the_threads(msa, there, "all there");
    EXPECT_EQ(all.result.exit_code, 0);
    EXPECT_EQ(all.files.size(), 300U);  // 298 files, the second link and the link's target
    EXPECT_EQ(all.files.at("s3.fst").substr(0, 11), ">x|s3|row3\n");
    EXPECT_EQ(all.files.at("s3.fst").size(), 18453U);  // cut from 30,000 bytes
    EXPECT_EQ(all.files.at("s100.fst").substr(0, 13), ">x|s100|row10");
    EXPECT_EQ(all.files.at("second_link"), all.files.at("s20.fst"));
    EXPECT_EQ(all.modes.at("s20.fst").substr(all.modes.at("s20.fst").size() - 2), " 2");
    EXPECT_EQ(all.modes.at("s30.fst").substr(0, all.modes.at("s30.fst").find(' ')),
              std::to_string(S_IFREG | 0600));
    EXPECT_EQ(all.files.at("s60.fst"), "-> target");
    EXPECT_EQ(all.files.at("target").substr(0, 13), ">x|s60|row60\n");

    // Row 150's file cannot be opened (a folder there, a file the export may not write) or
    // cannot be written (a full device): the report is row 150's, files before it are
    // replaced, files after it keep their old text.
    struct Failure {
        const char *what;
        std::function<void(const msakit_test::ScratchDir &)> in_the_way;
        bool as_nobody;
        const char *err;
    } failures[] = {
        {"a folder",
         [](const msakit_test::ScratchDir &dir) {
             std::filesystem::remove(dir.file("s150.fst"));
             std::filesystem::create_directory(dir.file("s150.fst"));
         },
         false,
         "\n ERROR: Is a directory\n"
         "\n ERROR103: cannot open file \"s150.fst\" for writing in function "
         "writefasta_explode(). \n\n"},
        {"a read-only file",
         [](const msakit_test::ScratchDir &dir) {
             chmod(dir.file("s150.fst").c_str(), 0444);
             if (geteuid() == 0) {
                 // nobody owns the other files, so that only row 150's is refused
                 for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
                     if (entry.path().filename() != "s150.fst")
                         lchown(entry.path().c_str(), kNobody, kNobody);
             }
         },
         true,
         "\n ERROR: Permission denied\n"
         "\n ERROR103: cannot open file \"s150.fst\" for writing in function "
         "writefasta_explode(). \n\n"},
        {"a full device",
         [](const msakit_test::ScratchDir &dir) {
             std::filesystem::remove(dir.file("s150.fst"));
             std::filesystem::create_symlink("/dev/full", dir.file("s150.fst"));
         },
         false,
         "\n ERROR: No space left on device\n"
         "\n ERROR101: could not write file \"s150.fst\" in function "
         "writefasta_explode(). \n\n"},
    };
    for (const Failure &failure : failures) {
        const auto prepare = [&](const msakit_test::ScratchDir &dir) {
            there(dir);
            failure.in_the_way(dir);
        };
        const Export one = same_whatever_the_threads(msa, prepare, failure.what, failure.as_nobody);
        EXPECT_EQ(one.result.exit_code, 1) << failure.what;
        EXPECT_EQ(one.result.err, failure.err) << failure.what;
        EXPECT_EQ(one.files.at("s149.fst").substr(0, 14), ">x|s149|row149") << failure.what;
        EXPECT_EQ(one.files.at("s151.fst"), std::string(100, 'a' + 151 % 26)) << failure.what;
        EXPECT_EQ(one.files.at("s153.fst"), std::string(30000, 'a' + 153 % 26)) << failure.what;
        EXPECT_EQ(one.result.out.find("\"s151\""), std::string::npos) << failure.what;
    }
    MSAdestroy(&msa);
}

// The same through msakit_write_explode into a folder, whose files' writes are guarded from
// SIGPIPE and whose reports name the folder: the failing row's report is given back, the
// traces come through the progress callback, and the files are the same whatever the threads.
TEST(FastaExplode, ReplacingIntoAFolderGivesTheFailingRowsReport) {
    MSA *msa = large_record();
    std::string expected_files;
    for (const char *threads : {"1", "2", "8"}) {
        msakit_test::ScratchDir dir;
        for (int file = 0; file < 300; ++file)
            msakit_test::write_file(dir.file("s" + std::to_string(file) + ".fst"), "old\n");
        std::filesystem::remove(dir.file("s150.fst"));
        std::filesystem::create_symlink("/dev/full", dir.file("s150.fst"));
        const auto r = run_in_child([&] {
            setenv("MSAKIT_THREADS", threads, 1);
            msakit_set_progress([](const char *line, void *) { std::fputs(line, stdout); },
                                nullptr);
            msakit_error err = MSAKIT_ERROR_INIT;
            const int status = msakit_write_explode(msa, 2, dir.path().c_str(), &err);
            std::fprintf(stderr, "%d %d %d %s|%s", status, err.status, err.number, err.text,
                         err.file);
            msakit_error_clear(&err);
        });
        EXPECT_EQ(r.exit_code, 0) << threads;
        EXPECT_EQ(r.err, std::to_string(MSAKIT_E_IO) + " " + std::to_string(MSAKIT_E_IO) +
                             " 101 \n ERROR: No space left on device\n\n ERROR101: could not "
                             "write file \"" +
                             dir.file("s150.fst") + "\" in function writefasta_explode(). \n\n|" +
                             dir.path())
            << threads;
        EXPECT_NE(r.out.find("** field[2] = \"s150\"\n"), std::string::npos) << threads;
        EXPECT_EQ(r.out.find("\"s151\""), std::string::npos) << threads;
        std::string files;
        for (const auto &[name, text] : contents_of(dir)) files += name + ":" + text + "\n";
        EXPECT_NE(files.find("s151.fst:old\n"), std::string::npos) << threads;
        EXPECT_EQ(files.find("s149.fst:old\n"), std::string::npos) << threads;
        if (expected_files.empty()) expected_files = files;
        EXPECT_TRUE(files == expected_files) << threads;
    }
    MSAdestroy(&msa);
}

namespace {
// While set, the threads that lay out texts ahead are made late now and then, as a busy host
// sets a thread aside: they time each piece with the thread's processor clock, and every third
// reading of that clock here first sleeps a few milliseconds.
std::atomic<bool> late_threads{false};
std::atomic<int> late_readings{0};
}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec *now) {
    if (clock == CLOCK_THREAD_CPUTIME_ID && late_threads.load()) {
        const int reading = late_readings.fetch_add(1);
        if (reading % 3 == 0) {
            const timespec pause{0, (1 + reading % 4) * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    return static_cast<int>(syscall(SYS_clock_gettime, clock, now));
}

// Replacing files while the threads that lay out texts ahead are late: a place of theirs must
// not be taken for a new piece while a late thread still lays out an older one there (the
// calling thread having laid out the pieces between itself). Every file holds its own row.
TEST(FastaExplode, ReplacedFilesHoldTheirOwnRowsWhenTheThreadsAheadAreLate) {
    MSA *msa = large_record();
    const auto old_files = [](const msakit_test::ScratchDir &dir) {
        for (int file = 0; file < 300; ++file)
            if (file != 8 && file != 290)  // rows 8 and 290 write the files of 7 and 5
                msakit_test::write_file(dir.file("s" + std::to_string(file) + ".fst"), "old\n");
    };
    const Export one = explode_with_threads(msa, "1", old_files);
    ASSERT_EQ(one.result.exit_code, 0);
    const auto r = run_in_child([&] {
        setenv("MSAKIT_THREADS", "8", 1);
        late_threads = true;
        int failed = 0;
        for (int round = 0; round < 20 && failed == 0; ++round) {
            msakit_test::ScratchDir dir;
            old_files(dir);
            msakit_error err = MSAKIT_ERROR_INIT;
            if (msakit_write_explode(msa, 2, dir.path().c_str(), &err) != MSAKIT_OK) failed = 1;
            msakit_error_clear(&err);
            const std::string wrong = differing(contents_of(dir), one.files);
            if (!wrong.empty()) {
                std::fputs(wrong.c_str(), stderr);
                failed = 2;
            }
        }
        if (late_readings.load() == 0) failed = 3;  // the threads ahead were never late
        std::fflush(stderr);
        std::_Exit(failed);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    MSAdestroy(&msa);
}

TEST(FastaExplode, OpenFailureIsReported) {
    MSA *msa = make_record({{"x|dir|y", "AC"}}, 2);
    msakit_test::ScratchDir dir;
    std::filesystem::create_directory(dir.file("dir.fst"));  // a folder where the file goes
    const auto r = explode_in(dir, msa, 2);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR: Is a directory\n"
              "\n ERROR103: cannot open file \"dir.fst\" for writing in function "
              "writefasta_explode(). \n\n");
    MSAdestroy(&msa);
}

TEST(ScanFastaName, Fields) {
    const std::string s70(70, 'q');
    struct Case {
        std::string name;
        int k;
        int length;
        std::string field;
        int traced;  // trace lines, the marked one included
    } cases[] = {
        {"x|yy|zzz", 3, 3, "zzz", 4},
        {"x|yy|zzz", 5, 0, "", 3},
        {"x|yy|zzz", 0, 0, "", 3},
        {"x|yy|zzz", -1, 0, "", 3},
        {"wholename", 1, 9, "wholename", 2},
        {s70, 1, 63, s70.substr(0, 63), 2},  // cut to 63
        {s70 + "|b", 2, 0, "", 1},           // a field past 63 ends the scan
        {"|lead", 1, 0, "", 2},              // empty first field
        {"|lead", 2, 4, "lead", 3},
        {"a||b", 2, 0, "", 3},
        {"a||b", 3, 1, "b", 4},
        {"a|", 2, 0, "", 1},  // a final '|' opens no field
        {"", 1, 0, "", 0},
    };
    for (const Case &c : cases) {
        const Scan s = scan(c.name, c.k);
        EXPECT_EQ(s.length, c.length) << c.name << " " << c.k;
        EXPECT_EQ(s.field, c.field) << c.name << " " << c.k;
        EXPECT_EQ(std::count(s.trace.begin(), s.trace.end(), '\n'), c.traced)
            << c.name << " " << c.k << ": " << s.trace;
    }
    EXPECT_EQ(scan("|lead", 2).trace,
              "field[1] = \"\"\nfield[2] = \"lead\"\n** field[2] = \"lead\"\n");
}
