// The memory destination at sizes where its room is made ahead and its fresh pages handed out on
// several threads: the bytes kept and added in order, the room left over given back, and every
// writer's output in memory the same bytes as its file, on one thread and on many, whether the
// writer's estimate of its size is short or exact.
#include <gtest/gtest.h>
#include <malloc.h>

#include <random>
#include <string>
#include <vector>

#include "msakit.h"
#include "support.h"
#include "write/destination.h"
#include "write_support.h"

namespace {

constexpr size_t kLarge = size_t{40} << 20;  // well above the size where threads touch pages

TEST(MemoryDestination, ExpectedRoomKeepsTheBytesAndIsGivenBackWhenUnused) {
    msakit::OutputDestination destination;
    destination.kind = msakit::OutputDestination::Kind::memory;
    const std::string head = "written before the room was made\n";
    ASSERT_TRUE(destination.append(head.data(), head.size()));
    for (const char *threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + threads);
        const msakit_test::ThreadSetting setting(threads);
        // Room for much more than is written: what is written stays, and the rest goes back.
        ASSERT_TRUE(destination.reserve_expected(kLarge));
        EXPECT_GE(destination.capacity - destination.size, kLarge);
        EXPECT_EQ(std::string(destination.data, destination.size), head);
    }
    std::string tail(3 << 20, 'x');
    for (size_t k = 0; k < tail.size(); ++k) tail[k] = static_cast<char>('a' + k % 26);
    ASSERT_TRUE(destination.append(tail.data(), tail.size()));
    size_t size = 0;
    char *taken = destination.take_memory(&size);
    ASSERT_NE(taken, nullptr);
    ASSERT_EQ(size, head.size() + tail.size());
    EXPECT_EQ(std::string(taken, size), head + tail);
    EXPECT_EQ(taken[size], '\0');
    // A page or so over the bytes, not the 40 MB made ready for them.
    EXPECT_LT(malloc_usable_size(taken), size + (size_t{1} << 20));
    MyFree(taken);
}

// msakit_write_memory and msakit_write_path of one record, the buffer named as the file.
void expect_memory_is_file(MSA *msa, const char *format) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("out");
    msakit_write_options options = MSAKIT_WRITE_OPTIONS_INIT;
    options.name = path.c_str();
    ASSERT_EQ(msakit_write_path(msa, path.c_str(), format, &options, nullptr), MSAKIT_OK);
    const std::string file = msakit_test::read_file(path);
    EXPECT_GT(file.size(), kLarge / 2) << format;
    char *data = nullptr;
    size_t size = 0;
    ASSERT_EQ(msakit_write_memory(msa, format, &options, &data, &size, nullptr), MSAKIT_OK);
    const std::string memory(data, size);
    EXPECT_EQ(data[size], '\0');
    MyFree(data);
    EXPECT_TRUE(memory == file) << format << ": " << memory.size() << " bytes in memory, "
                                << file.size() << " in the file";
}

// 1,000 rows of 25,000 columns: 25 MB of any alignment writer's output.
MSA *large_alignment() {
    std::mt19937 random(7);
    MSA *msa = MSAinit();
    MSAalloc(msa, 1000, 25000, 16);
    for (int i = 0; i < msa->seqnum; ++i) {
        std::snprintf(msa->name[i], 17, "row_%d", i);
        for (int c = 0; c < msa->seqlen; ++c) msa->seq[i][c] = "ACGT-"[random() % 5];
        msa->seq[i][msa->seqlen] = '\0';
    }
    return msa;
}

TEST(MemoryDestination, LargeAlignmentsAreTheirFiles) {
    MSA *msa = large_alignment();
    for (const char *threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("MSAKIT_THREADS=") + threads);
        const msakit_test::ThreadSetting setting(threads);
        for (const char *format :
             {"a2m", "fasta", "clustal", "phylip", "nexus", "msf", "psib", "stockholm"})
            expect_memory_is_file(msa, format);
    }
    MSAdestroy(&msa);
}

// Distances of 2,000 taxa (24 to 45 MB). The writers expect values below ten; with `wide`,
// every tenth is in the thousands, so the output outgrows the room made for it.
MSA *large_distances(bool wide) {
    std::mt19937 random(11);
    std::vector<std::string> names;
    std::vector<double> lower;
    for (int i = 0; i < 2000; ++i) {
        names.push_back("taxon_" + std::to_string(i));
        for (int j = 0; j <= i; ++j) {
            const double value = static_cast<double>(random() % 3000000) / 1e6;
            lower.push_back(j == i ? 0.0 : wide && random() % 10 == 0 ? value * 1000 : value);
        }
    }
    return msakit_test::distance_record(names, lower);
}

TEST(MemoryDestination, LargeDistanceMatricesAreTheirFiles) {
    for (const bool wide : {false, true}) {
        MSA *msa = large_distances(wide);
        for (const char *threads : {"1", "8"}) {
            SCOPED_TRACE(std::string(wide ? "wide values" : "values below ten") +
                         ", MSAKIT_THREADS=" + threads);
            const msakit_test::ThreadSetting setting(threads);
            expect_memory_is_file(msa, "phylip-distances");
            expect_memory_is_file(msa, "nexus-distances");
        }
        MSAdestroy(&msa);
    }
}

}  // namespace
