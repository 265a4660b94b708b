// Name buffers of the records made from other records (the duplicates, MSAmult, MSAmerge,
// MSAcombine2): sized from the longest name the sources hold, never under 128, so that names of
// 1 and of 8192 characters both come through whole and every edit that rewrites names stays
// inside its buffers (run under AddressSanitizer to see the last).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "msakit.h"
#include "records_fixture.h"

using msakit_test::make_record;

namespace {

// Three rows of "AC-GT" under names of `length` characters each ('a', 'b', 'c' repeated), in a
// record sized by the host for exactly those names.
MSA *named(size_t length) {
    std::vector<msakit_test::Row> rows;
    for (char c : {'a', 'b', 'c'}) rows.push_back({std::string(length, c), "AC-GT"});
    return make_record(rows, 5, static_cast<int>(length));
}

std::vector<std::string> names_of(const MSA *msa) { return {msa->name, msa->name + msa->seqnum}; }

// The pairs of records to stack or join: a copy of source twice.
MSA *merged(MSA *source) {
    MSAA *pair = MSAAalloc(2);
    for (int i = 0; i < 2; ++i) {
        MSAdestroy(&pair->msa[i]);
        pair->msa[i] = MSAduplicate(source);
    }
    MSA *result = MSAmerge(pair);
    MSAAdestroy(&pair);
    return result;
}

MSA *combined(MSA *source) {
    MSAA *three = MSAAalloc(3);
    for (int i = 0; i < 2; ++i) {
        MSAdestroy(&three->msa[i]);
        three->msa[i] = MSAduplicate(source);
    }
    MSAcombine2(three, 0, 1, 0, 0, 2);
    MSA *result = three->msa[2];
    three->msa[2] = nullptr;
    MSAAdestroy(&three);
    return result;
}

struct Copy {
    const char *title;
    std::function<MSA *(MSA *)> make;
    // The source's names as the result holds them, in its row order.
    std::function<std::vector<std::string>(const std::vector<std::string> &)> expected_names;
};

std::vector<std::string> same(const std::vector<std::string> &names) { return names; }
std::vector<std::string> twice(const std::vector<std::string> &names) {
    std::vector<std::string> both = names;
    both.insert(both.end(), names.begin(), names.end());
    return both;
}

const std::vector<Copy> &copies() {
    static const std::vector<Copy> made = {
        {"MSAduplicate", [](MSA *m) { return MSAduplicate(m); }, same},
        {"MSAduplicate_noflags", [](MSA *m) { return MSAduplicate_noflags(m); }, same},
        {"MSAduplicate_empty", [](MSA *m) { return MSAduplicate_empty(m); }, same},
        {"MSAmult", [](MSA *m) { return MSAmult(MSAduplicate(m), 2); }, same},
        // MSAmerge marks the first copy of each repeated row; the names stay.
        {"MSAmerge", merged, twice},
        {"MSAcombine2", combined, twice},
    };
    return made;
}

}  // namespace

TEST(CopyCapacity, NamesComeThroughWholeAndRewritesFit) {
    for (const size_t length : {size_t{1}, size_t{127}, size_t{128}, size_t{8192}}) {
        MSA *source = named(length);
        const std::vector<std::string> names = names_of(source);
        for (const Copy &copy : copies()) {
            SCOPED_TRACE(std::string(copy.title) + " of names of " + std::to_string(length));
            MSA *made = copy.make(source);
            EXPECT_EQ(names_of(made), copy.expected_names(names));
            // Short names get short buffers (not the 8 KB every copy once had), and every buffer
            // holds the longest source name and a terminator, and at least 128 characters.
            for (int i = 0; i < made->seqnum; ++i) {
                const size_t room = malloc_usable_size(made->name[i]);
                EXPECT_GE(room, std::max<size_t>(length, 128) + 1);
                if (length < 128) {
                    EXPECT_LT(room, 256u);
                }
                std::memset(made->name[i], 'z', std::max<size_t>(length, 128));
                made->name[i][std::max<size_t>(length, 128)] = '\0';
                std::strcpy(made->name[i], names[static_cast<size_t>(i) % names.size()].c_str());
            }
            // The library's own rewrites and the edits that copy names back and forth.
            MSAuniquenames(made, 127);
            MSAfixnamesphy(made);
            MSAdelgap(made);
            MSAdeldups(made);
            MSA *back = MSAduplicate(made);
            MSAcpy(made, back);
            MSAdestroy(&back);
            MSAdestroy(&made);
        }
        MSAdestroy(&source);
    }
}

TEST(CopyCapacity, CpyCutsNamesPastTheLongestACopyKeeps) {
    // A host may write names longer than any reader keeps into buffers of its own; copies keep
    // 8192 characters of them, as long as the A2M readers' cut.
    MSA *source = named(9000);
    MSA *dup = MSAduplicate(source);
    EXPECT_EQ(std::string(dup->name[0]), std::string(8192, 'a'));
    MSA *host = make_record({{"", ""}, {"", ""}, {"", ""}}, 5, 9000);
    MSAcpy(host, source);
    EXPECT_EQ(std::string(host->name[2]), std::string(8192, 'c'));
    MSAdestroy(&host);
    MSAdestroy(&dup);
    MSAdestroy(&source);
}

// One long name among very many rows: buffers of the longest name for every row would cost
// 20,000 x 8 KB for 8 KB of names, so each buffer is fitted to its own name instead (at least
// 128), when the readers build the record and when it is copied. The names stay whole.
TEST(CopyCapacity, OneLongNameAmongManyRowsGetsItsOwnBuffer) {
    constexpr int kRows = 20000;
    const std::string long_name(8192, 'L');
    std::string fasta = ">" + long_name + "\nAC\n";
    std::string msf =
        "!!AA_MULTIPLE_ALIGNMENT 1.0\n\n MSF: 2 Type: P Check: 0 ..\n\n Name: " + long_name +
        " Len: 2\n";
    std::string msf_rows = "\n//\n\n" + long_name + " AC\n";
    for (int i = 1; i < kRows; ++i) {
        const std::string name = "r" + std::to_string(i);
        fasta += ">" + name + "\nAC\n";
        msf += " Name: " + name + " Len: 2\n";
        msf_rows += name + " AC\n";
    }
    msf += msf_rows;
    for (const std::string *text : {&fasta, &msf}) {
        MSA *read = nullptr;
        msakit_error err = MSAKIT_ERROR_INIT;
        ASSERT_EQ(msakit_read_memory(text->data(), text->size(), "one-long-name", nullptr, &read,
                                     nullptr, &err),
                  MSAKIT_OK)
            << err.number << " " << (err.text != nullptr ? err.text : "");
        ASSERT_EQ(read->seqnum, kRows);
        for (const Copy &copy : copies()) {
            SCOPED_TRACE(copy.title);
            MSA *made = copy.make(read);
            for (int i = 0; i < made->seqnum; ++i) {
                const size_t length = std::strlen(made->name[i]);
                EXPECT_GE(malloc_usable_size(made->name[i]), std::max<size_t>(length, 128) + 1);
                if (length < 128 && malloc_usable_size(made->name[i]) >= 256) {
                    ADD_FAILURE() << "row " << i << " has a buffer of "
                                  << malloc_usable_size(made->name[i]);
                    break;
                }
            }
            EXPECT_EQ(std::string(made->name[0]), long_name);
            EXPECT_EQ(std::string(made->name[made->seqnum - 1]), "r" + std::to_string(kRows - 1));
            // The rewrites that the 128-character least capacity is there for still fit.
            MSAuniquenames(made, 127);
            MSAfixnamesphy(made);
            MSAdestroy(&made);
        }
        EXPECT_EQ(std::string(read->name[0]), long_name);
        EXPECT_LT(malloc_usable_size(read->name[1]), 256u);
        MSAdestroy(&read);
    }
}
