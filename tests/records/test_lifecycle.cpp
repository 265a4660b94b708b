// Creating, sizing and releasing records, arrays and distance matrices, and the fatal reports
// of running out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "msakit.h"
#include "records_fixture.h"
#include "support.h"

using msakit_test::run_in_child;

namespace {

bool all_zero(const int *values, int count) {
    for (int i = 0; i < count; ++i)
        if (values[i] != 0) return false;
    return true;
}

void limit_address_space(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

TEST(Lifecycle, InitGivesAnEmptyRecord) {
    MSA *msa = MSAinit();
    ASSERT_NE(msa->filename, nullptr);
    EXPECT_STREQ(msa->filename, "");
    EXPECT_EQ(msa->isdist + msa->maxseqnum + msa->maxseqlen + msa->seqnum + msa->seqlen +
                  msa->multichecksum,
              0);
    EXPECT_EQ(msa->seq, nullptr);
    EXPECT_EQ(msa->name, nullptr);
    EXPECT_EQ(msa->dist, nullptr);
    EXPECT_EQ(msa->checksum, nullptr);
    MSAdestroy(&msa);
    EXPECT_EQ(msa, nullptr);
    MSAdestroy(&msa);  // a second release through the nulled pointer does nothing
    MSAdestroy(nullptr);
}

TEST(Lifecycle, AllocSizesRowsNamesAndFlags) {
    MSA *msa = MSAinit();
    MSAalloc(msa, 3, 10, 32);
    EXPECT_EQ(msa->maxseqnum, 3);
    EXPECT_EQ(msa->seqnum, 3);
    EXPECT_EQ(msa->maxseqlen, 10);
    EXPECT_EQ(msa->seqlen, 10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(msa->seq[i], "");
        EXPECT_STREQ(msa->name[i], "");
        // Room for 11 residues and 33 name characters, each with a terminator.
        std::memset(msa->seq[i], 'A', 11);
        std::memset(msa->name[i], 'n', 33);
        EXPECT_EQ(msa->seq[i][11], '\0');
        EXPECT_EQ(msa->name[i][33], '\0');
    }
    EXPECT_TRUE(all_zero(msa->checksum, 4));
    EXPECT_TRUE(all_zero(msa->deleted, 4));
    EXPECT_TRUE(all_zero(msa->allgap, 4));
    MSAdestroy(&msa);
}

TEST(Lifecycle, ZeroRowsAndLoweredRowCount) {
    MSA *empty = MSAinit();
    MSAalloc(empty, 0, 0, 8192);
    EXPECT_EQ(empty->seqnum, 0);
    EXPECT_NE(empty->seq, nullptr);
    MSAdestroy(&empty);

    // Every allocated row is released, also those past a lowered seqnum (LeakSanitizer and
    // valgrind see the rest).
    MSA *msa = msakit_test::make_record({{"a", "AC"}, {"b", "GT"}, {"c", "TT"}}, 2);
    msa->seqnum = 1;
    MSAdestroy(&msa);
    EXPECT_EQ(msa, nullptr);
}

TEST(Lifecycle, DistanceMatrix) {
    MSA *msa = MSAinit();
    MSAalloc(msa, 4, 0, 8192);
    EXPECT_EQ(DISTalloc(msa), msa);
    EXPECT_EQ(msa->isdist, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(msa->dist[i][j], 0.0);
    msa->dist[3][2] = 0.25;
    DISTfree(msa);
    EXPECT_EQ(msa->dist, nullptr);
    EXPECT_EQ(msa->isdist, 1);
    DISTfree(msa);  // nothing left to release
    DISTalloc(msa);
    MSAdestroy(&msa);  // releases the matrix with the record
}

TEST(Lifecycle, ArrayOfRecords) {
    MSAA *msaa = MSAAalloc(3);
    EXPECT_EQ(msaa->msanum, 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(msaa->msa[i], nullptr);
        EXPECT_EQ(msaa->msa[i]->seqnum, 0);
        EXPECT_EQ(msaa->msaflag[i], 0);
    }
    MSAalloc(msaa->msa[1], 2, 5, 32);
    MSAAdestroy(&msaa);
    EXPECT_EQ(msaa, nullptr);
    MSAAdestroy(&msaa);

    MSAA *none = MSAAalloc(0);
    EXPECT_EQ(none->msanum, 0);
    MSAAdestroy(&none);
}

// Running out of memory, made real by a small address-space limit in the child. The limits
// cannot be combined with AddressSanitizer's shadow memory.
class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        if (msakit_test::built_with_asan())
            GTEST_SKIP() << "address-space limits need a build without ASan";
    }
};

// The blocks are chained from a global so that the compiler cannot drop the allocations.
void *g_heap_chain = nullptr;

void exhaust_heap() {
    limit_address_space(256u << 20);
    void *&chain = g_heap_chain;
    for (size_t size = 1u << 20; size >= 16; size /= 2) {
        for (void *p = std::malloc(size); p != nullptr; p = std::malloc(size)) {
            *static_cast<void **>(p) = chain;
            chain = p;
        }
    }
}

TEST_F(OutOfMemory, EveryAllocationIsReported) {
    struct Case {
        const char *what;
        void (*run)();
        const char *message;
    };
    const Case cases[] = {
        {"MSAalloc arrays", [] { MSAalloc(MSAinit(), 100000000, 1, 1); },  // 800 MB of pointers
         "ERROR59: could not allocate memory in function MSAalloc()"},
        {"MSAalloc rows", [] { MSAalloc(MSAinit(), 2, 600000000, 32); },  // rows of 600 MB
         "ERROR59: could not allocate memory in function MSAalloc()"},
        {"MSAAalloc", [] { MSAAalloc(200000000); },  // 1.6 GB of slots
         "ERROR79: could not allocate memory in function MSAalloc_array()"},
        {"DISTalloc",
         [] {
             MSA *msa = MSAinit();
             MSAalloc(msa, 0, 0, 0);
             msa->seqnum = 20000;  // 20000 x 20000 doubles: 3.2 GB
             DISTalloc(msa);
         },
         "ERROR59: could not allocate memory in function DISTalloc()"},
        {"MSAinit",
         [] {
             exhaust_heap();
             MSAinit();
         },
         "ERROR59: could not allocate memory in function MSAinit()"},
    };
    for (const Case &c : cases) {
        const auto r = run_in_child([&c] {
            limit_address_space(512u << 20);
            c.run();
        });
        EXPECT_EQ(r.exit_code, 1) << c.what;
        EXPECT_EQ(r.err,
                  std::string("\n ERROR: Cannot allocate memory\n\n ") + c.message + ". \n\n")
            << c.what;
    }
}

TEST(Lifecycle, NegativeSizesAreRefused) {
    const auto r = run_in_child([] {
        MSA *msa = MSAinit();
        MSAalloc(msa, -2, 10, 32);
    });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR45: cannot size an alignment of -2 rows of 10 columns with names of 32 "
              "characters. \n\n");
}

TEST(Lifecycle, NegativeArrayCountIsRefused) {
    const auto r = run_in_child([] { MSAAalloc(-1); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "\n ERROR: Invalid argument\n"
              "\n ERROR79: could not allocate memory in function MSAalloc_array(). \n\n");
}
