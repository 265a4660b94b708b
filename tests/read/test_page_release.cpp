// Giving back the pages of a mapped text behind a reader: the text reads the same afterwards,
// rewritten text and the terminator stay, and the A2M and CLUSTAL readers leave little of a
// multi-MiB file resident while their rows equal those read from a copy in memory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "msakit.h"
#include "read/readers.h"
#include "read/text.h"
#include "records/threads.h"
#include "support.h"

namespace {

using msakit::FileText;

// The resident bytes of the mapping that holds `address`, from /proc/self/smaps; -1 when the
// system does not show them.
long resident_bytes_at(const void *address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &start, &dash, &end) == 3 && dash == '-') {
            inside = at >= start && at < end;
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) return kb * 1024;
    }
    return -1;
}

// Rows of `columns` residues in lines of 60, the residues varying with the row and column.
std::string residues_of(size_t row, size_t columns) {
    std::string residues(columns, 'a');
    for (size_t c = 0; c < columns; ++c) residues[c] = "acgt-ACGT"[(row * 7 + c * 13 + c / 5) % 9];
    return residues;
}

std::string a2m_text(size_t rows, size_t columns) {
    std::string text;
    for (size_t r = 0; r < rows; ++r) {
        text += ">row" + std::to_string(r) + " the row's description\n";
        const std::string residues = residues_of(r, columns);
        for (size_t c = 0; c < columns; c += 60) text += residues.substr(c, 60) + "\n";
    }
    return text;
}

std::string clustal_text(size_t rows, size_t columns) {
    std::vector<std::string> residues;
    for (size_t r = 0; r < rows; ++r) residues.push_back(residues_of(r, columns));
    std::string text = "CLUSTAL W (1.83) multiple sequence alignment\n\n\n";
    for (size_t c = 0; c < columns; c += 60) {
        for (size_t r = 0; r < rows; ++r) {
            std::string name = "row" + std::to_string(r);
            name.resize(16, ' ');
            text += name + residues[r].substr(c, 60) + "\n";
        }
        text += std::string(16, ' ') + std::string(60, '*') + "\n\n";
    }
    return text;
}

// Interleaved relaxed PHYLIP: names in the first block only, blocks of 60 apart.
std::string phylip_text(size_t rows, size_t columns) {
    std::vector<std::string> residues;
    for (size_t r = 0; r < rows; ++r) residues.push_back(residues_of(r, columns));
    std::string text = std::to_string(rows) + " " + std::to_string(columns) + "\n";
    for (size_t c = 0; c < columns; c += 60) {
        for (size_t r = 0; r < rows; ++r)
            text +=
                (c == 0 ? "row" + std::to_string(r) + "  " : "") + residues[r].substr(c, 60) + "\n";
        text += "\n";
    }
    return text;
}

// Blocks of 60 columns whose lines start with the row's name, as MSF and Stockholm write them.
std::string named_blocks(const std::vector<std::string> &residues, size_t columns) {
    std::string text;
    for (size_t c = 0; c < columns; c += 60) {
        for (size_t r = 0; r < residues.size(); ++r)
            text += "row" + std::to_string(r) + "  " + residues[r].substr(c, 60) + "\n";
        text += "\n";
    }
    return text;
}

std::vector<std::string> rows_of(size_t rows, size_t columns) {
    std::vector<std::string> residues;
    for (size_t r = 0; r < rows; ++r) residues.push_back(residues_of(r, columns));
    return residues;
}

std::string msf_text(size_t rows, size_t columns) {
    std::string text = "PileUp\n\n MSF: " + std::to_string(columns) + "  Type: N  Check: 0 ..\n\n";
    for (size_t r = 0; r < rows; ++r)
        text += " Name: row" + std::to_string(r) + " Len: " + std::to_string(columns) +
                " Check: 0 Weight: 1.00\n";
    return text + "\n//\n\n" + named_blocks(rows_of(rows, columns), columns);
}

std::string stockholm_text(size_t rows, size_t columns) {
    return "# STOCKHOLM 1.0\n\n" + named_blocks(rows_of(rows, columns), columns) + "//\n";
}

// A square PHYLIP distance matrix, names in the ten-character field.
std::string distance_text(size_t taxa) {
    std::string text = std::to_string(taxa) + "\n";
    for (size_t r = 0; r < taxa; ++r) {
        std::string name = "t" + std::to_string(r);
        name.resize(10, ' ');
        text += name;
        for (size_t c = 0; c < taxa; ++c) text += (r + c) % 7 == 0 ? " 0.25" : " 0.10";
        text += "\n";
    }
    return text;
}

// The same matrix as a NEXUS DISTANCES block, the full square, one row a line.
std::string nexus_distance_text(size_t taxa) {
    std::string text = "#NEXUS\nbegin taxa;\n dimensions ntax=" + std::to_string(taxa) +
                       ";\nend;\nbegin distances;\n format triangle=both;\n matrix\n";
    for (size_t r = 0; r < taxa; ++r) {
        text += "t" + std::to_string(r);
        for (size_t c = 0; c < taxa; ++c) text += (r + c) % 7 == 0 ? " 0.25" : " 0.10";
        text += "\n";
    }
    return text + ";\nend;\n";
}

struct Rows {
    std::vector<std::string> names;
    std::vector<std::string> rows;
};

Rows read_with(msakit::ReaderCore core, FileText &text, const char *path) {
    MSA *msa = MSAinit();
    core(text, path, msa);
    Rows read{{msa->name, msa->name + msa->seqnum}, {msa->seq, msa->seq + msa->seqnum}};
    MSAdestroy(&msa);
    return read;
}

}  // namespace

// Pages given back read as the file again; a text rewritten through edit_data() gives nothing
// back (the rewrite would be lost), and the terminator's page always stays.
TEST(PageRelease, GivenBackPagesReadTheSameAndRewritesStay) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::string bytes(8 * msakit::kMapFromBytes + page / 2, 'x');
    for (size_t i = 0; i < bytes.size(); i += 61) bytes[i] = static_cast<char>('a' + i % 26);
    msakit_test::ScratchDir dir;
    msakit_test::write_file(dir.file("f"), bytes);

    FileText text;
    ASSERT_TRUE(text.load(dir.file("f").c_str(), "test"));
    ASSERT_TRUE(text.mapped());
    // Every page read once, as a reader would.
    long letters = 0;
    for (size_t i = 0; i < text.size(); i += page) letters += text.data()[i] != 'x';
    EXPECT_GT(letters, 0);
    const long before = resident_bytes_at(text.data());
    const size_t released_to = text.release_pages(0, text.size());
    // Released up to a page start: the walk goes on from there.
    EXPECT_LE(released_to, text.size());
    EXPECT_EQ((reinterpret_cast<uintptr_t>(text.data()) + released_to) % page, 0u);
    const long after = resident_bytes_at(text.data());
    if (before >= 0 && after >= 0) {
        EXPECT_GE(before, static_cast<long>(bytes.size() / 2));
        EXPECT_LE(after, static_cast<long>(2 * page));
    }
    EXPECT_TRUE(text.view() == bytes);
    EXPECT_EQ(text.data()[text.size()], '\0');
    // A stretch inside one page gives nothing back and the walk goes on from where it began.
    EXPECT_EQ(text.release_pages(page + 1, page + 2), page + 1);

    FileText rewritten;
    ASSERT_TRUE(rewritten.load(dir.file("f").c_str(), "test"));
    rewritten.edit_data()[3 * page] = '#';
    rewritten.release_pages(0, rewritten.size());
    EXPECT_EQ(rewritten.data()[3 * page], '#');

    // Text in a buffer has no pages to give back.
    FileText copied;
    copied.load_memory(bytes.data(), bytes.size(), "bytes", "test", nullptr);
    EXPECT_FALSE(copied.mapped());
    EXPECT_EQ(copied.release_pages(0, copied.size()), copied.size());
    EXPECT_TRUE(copied.view() == bytes);
}

// The readers give back what they have walked: after reading a 24 MB file, each of its walks
// (one per thread of the A2M reader) leaves at most a release step and its edge pages
// resident, and the rows are those read from the same bytes copied into memory.
TEST(PageRelease, ReadersLeaveLittleOfALargeFileResident) {
    struct Case {
        const char *title;
        msakit::ReaderCore core;
        std::string text;
        size_t walks;
    };
    const Case cases[] = {
        {"A2M", msakit::read_a2m_text, a2m_text(2000, 12000),
         static_cast<size_t>(msakit::kWorkThreadsMax)},
        {"A2M upper-cased", msakit::read_a2m_upper_text, a2m_text(2000, 12000),
         static_cast<size_t>(msakit::kWorkThreadsMax)},
        {"CLUSTAL", msakit::read_clustal_text, clustal_text(2000, 9600), 2},
        {"PHYLIP", msakit::read_phylip_text, phylip_text(2000, 9600), 2},
        {"MSF", msakit::read_msf_text, msf_text(2000, 9600), 1},
        {"Stockholm", msakit::read_stockholm_text, stockholm_text(2000, 9600), 1},
        {"PHYLIP distances", msakit::read_phylip_distances_text, distance_text(2000), 1},
    };
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::ScratchDir dir;
        const std::string path = dir.file("input");
        msakit_test::write_file(path, c.text);
        FileText mapped;
        ASSERT_TRUE(mapped.load(path.c_str(), "test"));
        ASSERT_TRUE(mapped.mapped());
        const Rows from_file = read_with(c.core, mapped, path.c_str());
        const long resident = resident_bytes_at(mapped.data());
        if (resident >= 0) {
            EXPECT_LE(static_cast<size_t>(resident),
                      c.walks * (msakit::kReleaseStepBytes + 2 * page) + 4 * page)
                << "of " << c.text.size() << " bytes";
        }
        FileText copied;
        copied.load_memory(c.text.data(), c.text.size(), path.c_str(), "test", nullptr);
        const Rows from_memory = read_with(c.core, copied, path.c_str());
        ASSERT_EQ(from_file.rows.size(), 2000u);
        EXPECT_EQ(from_file.names, from_memory.names);
        EXPECT_TRUE(from_file.rows == from_memory.rows);
        // The mapped text still reads as the file.
        EXPECT_TRUE(mapped.view() == c.text);
    }
}

namespace {

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
long status_bytes(const char *field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        long kb = 0;
        if (line.rfind(prefix, 0) == 0 &&
            std::sscanf(line.c_str() + prefix.size(), "%ld", &kb) == 1)
            return kb * 1024;
    }
    return -1;
}

// Sets the peak resident set back to the resident set now; false where the system refuses.
bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace

// How much the resident set peaks above where it stands, while a child process runs load (a
// fresh child each time, so that two loads start from the same memory); -1 where the system
// keeps no resettable peak.
template <class Load>
long peak_growth_in_child(const Load &load) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        long growth = -1;
        const long before = status_bytes("VmRSS");
        if (before >= 0 && reset_peak_resident()) {
            load();
            growth = status_bytes("VmHWM") - before;
        }
        const ssize_t written = write(pipe_ends[1], &growth, sizeof growth);
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(pipe_ends[1]);
    long growth = -1;
    if (read(pipe_ends[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return growth;
}

// The distance readers give the mapped file's pages back before the matrix takes its own, then
// behind the rows they read: loading a 20 MB matrix file from its mapping peaks no higher than
// loading it from a copy already in memory, give or take a release step, never by the file.
TEST(PageRelease, DistanceReadersPeakAtTheMatrixAlone) {
    struct Case {
        const char *title;
        msakit::ReaderCore core;
        std::string text;
    };
    const Case cases[] = {
        {"PHYLIP distances", msakit::read_phylip_distances_text, distance_text(2000)},
        {"NEXUS distances", msakit::read_nexus_distances_text, nexus_distance_text(2000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        msakit_test::ScratchDir dir;
        const std::string path = dir.file("input");
        msakit_test::write_file(path, c.text);
        FileText copied;
        copied.load_memory(c.text.data(), c.text.size(), path.c_str(), "test", nullptr);
        const auto load_from = [&](FileText &text) {
            MSA *msa = MSAinit();
            c.core(text, path.c_str(), msa);
            MSAdestroy(&msa);
        };
        const long from_memory = peak_growth_in_child([&] { load_from(copied); });
        const long from_file = peak_growth_in_child([&] {
            FileText mapped;
            if (mapped.load(path.c_str(), "test") && mapped.mapped()) load_from(mapped);
        });
        if (from_memory < 0 || from_file < 0) GTEST_SKIP() << "no resettable peak resident set";
        EXPECT_LE(from_file, from_memory + static_cast<long>(2 * msakit::kReleaseStepBytes))
            << "of a " << c.text.size() << "-byte file, from memory " << from_memory;
    }
}
