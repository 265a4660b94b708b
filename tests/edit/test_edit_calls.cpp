// The checked forms of the record, copy and edit functions: each failure comes back with the
// exact text the fatal function writes and its number, the records stay usable, and a
// successful call gives what the fatal function gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../records/records_fixture.h"
#include "msakit.h"
#include "support.h"

namespace {

using msakit_test::make_record;
using msakit_test::run_in_child;

// Deriving from the C struct lets an Error be passed wherever a msakit_error pointer is expected,
// and the destructor clears it on every way out of a scope, including the early return of a failed
// ASSERT.
struct Error : msakit_error {
    Error() : msakit_error MSAKIT_ERROR_INIT {}
    ~Error() { msakit_error_clear(this); }
};

// Two alignments of two rows that share the sequence ACGT (row 0 of each).
MSAA *two_alignments() {
    // Slots 0 and 1 get new records, so the ones allocated with the array are destroyed first.
    // Slot 2 keeps its own and serves as the target of a combination.
    MSAA *msaa = MSAAalloc(3);
    MSAdestroy(&msaa->msa[0]);
    MSAdestroy(&msaa->msa[1]);
    msaa->msa[0] = make_record({{"s", "AC-GT"}, {"a", "ACCGT"}}, 5);
    msaa->msa[1] = make_record({{"s", "ACG-T"}, {"b", "ACGGT"}, {"c", "A-GGT"}}, 5);
    return msaa;
}

// One call that must fail, in both its forms. `number` is the error number reported in err, and
// `status` is both the checked function's return value and err.status.
struct Failing {
    const char *what;
    // Runs the call on the records, fatal (err null) or checked; returns the checked status.
    std::function<int(MSA *, MSAA *, msakit_error *)> call;
    int number;
    int status;
};

// The lambdas capture nothing and get their records as arguments, so one table serves both runs of
// a case and every child works on records of its own.
const std::vector<Failing> &failing_cases() {
    static const std::vector<Failing> cases = {
        {"a negative row count",
         [](MSA *, MSAA *, msakit_error *err) {
             MSA *made = nullptr;
             if (err == nullptr) {
                 MSAalloc(MSAinit(), -1, 4, 8);
                 // Reached only if the fatal function returns, in which case the parent's check
                 // for exit code 1 fails.
                 return 0;
             }
             return msakit_new(-1, 4, 8, &made, err);
         },
         45, MSAKIT_E_ARGUMENT},
        {"a copy into a smaller record",
         [](MSA *msa, MSAA *, msakit_error *err) {
             MSA *small = make_record({{"x", "A"}}, 1);
             const int status =
                 err == nullptr ? (MSAcpy(small, msa), 0) : msakit_copy(small, msa, err);
             MSAdestroy(&small);
             return status;
         },
         43, MSAKIT_E_ARGUMENT},
        {"a row outside the record",
         [](MSA *msa, MSAA *, msakit_error *err) {
             int sum = 0;
             return err == nullptr ? GCGchecksum(msa, 9) : msakit_checksum(msa, 9, &sum, err);
         },
         111, MSAKIT_E_ARGUMENT},
        {"a name width of 0",
         [](MSA *msa, MSAA *, msakit_error *err) {
             return err == nullptr ? (MSAuniquenames(msa, 0), 0) : msakit_uniquenames(msa, 0, err);
         },
         176, MSAKIT_E_ARGUMENT},
        {"a combination into its own source",
         [](MSA *, MSAA *msaa, msakit_error *err) {
             // The last argument names the target slot; here it is 0, which is also the first
             // source.
             return err == nullptr ? (MSAcombine2(msaa, 0, 1, 0, 0, 0), 0)
                                   : msakit_combine2(msaa, 0, 1, 0, 0, 0, err);
         },
         116, MSAKIT_E_ARGUMENT},
        {"a merge of different lengths",
         [](MSA *, MSAA *msaa, msakit_error *err) {
             // Only the stored length changes: slot 0 still says 5, so the two lengths differ.
             msaa->msa[1]->seqlen = 4;
             MSA *merged = nullptr;
             return err == nullptr ? (MSAmerge(msaa), 0) : msakit_merge(msaa, &merged, err);
         },
         99, MSAKIT_E_ARGUMENT},
    };
    return cases;
}

TEST(EditCalls, EachFailureComesBackAsTheFatalReportWouldPrintIt) {
    for (const Failing &c : failing_cases()) {
        SCOPED_TRACE(c.what);
        // The fatal form ends its process, so it runs in a child, and its error output becomes the
        // text expected from the checked form.
        const msakit_test::ChildResult fatal = run_in_child([&] {
            MSA *msa = make_record({{"a", "ACGT"}, {"b", "AC-T"}}, 4);
            c.call(msa, two_alignments(), nullptr);
        });
        EXPECT_EQ(fatal.exit_code, 1);
        // Without this check, two empty texts would compare as equal.
        ASSERT_FALSE(fatal.err.empty());

        // The checked form runs in a child too, so that its standard output carries the results
        // and anything it writes to standard error is caught.
        const msakit_test::ChildResult checked = run_in_child([&] {
            MSA *msa = make_record({{"a", "ACGT"}, {"b", "AC-T"}}, 4);
            MSAA *msaa = two_alignments();
            Error err;
            const int status = c.call(msa, msaa, &err);
            // What the parent compares: the status, the number and the text.
            std::printf("%d %d %d|%s", status, err.status, err.number, err.text);
            // The records are still whole: a later call on them works.
            int sum = 0;
            // A failure here adds words to the output, which breaks the parent's exact comparison.
            if (msakit_checksum(msa, 0, &sum, &err) != MSAKIT_OK || sum != GCGchecksum(msa, 0))
                std::printf("|records damaged");
            MSAdestroy(&msa);
            MSAAdestroy(&msaa);
        });
        EXPECT_EQ(checked.exit_code, 0);
        EXPECT_EQ(checked.err, "");
        // The status appears twice, as return value and as err.status, followed by the number and
        // the text. The first case therefore ends in 45, a bar and the fatal message.
        EXPECT_EQ(checked.out, std::to_string(c.status) + " " + std::to_string(c.status) + " " +
                                   std::to_string(c.number) + "|" + fatal.err);
    }
}

TEST(EditCalls, SuccessGivesWhatTheFatalFunctionGives) {
    MSA *msa = make_record({{"a", "AC-GT"}, {"b", "AC-GT"}, {"c", "A--GA"}}, 5);
    // The checked calls work on msa and the fatal ones on this duplicate, so both must go through
    // the same steps in the same order for the later comparisons to hold.
    MSA *copy = MSAduplicate(msa);
    Error err;
    ASSERT_EQ(msakit_deldups(msa, &err), MSAKIT_OK);
    MSAdeldups(copy);
    EXPECT_EQ(std::vector<int>(msa->deleted, msa->deleted + 3),
              std::vector<int>(copy->deleted, copy->deleted + 3));
    ASSERT_EQ(msakit_mingap(msa, &err), MSAKIT_OK);
    MSAmingap(copy);
    EXPECT_STREQ(msa->seq[2], copy->seq[2]);
    // Column 2 is a gap in all three rows, so 5 columns become 4.
    EXPECT_EQ(msa->seqlen, 4);
    int sum = 0;
    ASSERT_EQ(msakit_msfmultichecksum(msa, &sum, &err), MSAKIT_OK);
    EXPECT_EQ(sum, GCGmsfmultichecksum(copy));

    MSAA *msaa = two_alignments();
    ASSERT_EQ(msakit_combine2(msaa, 0, 1, 0, 0, 2, &err), MSAKIT_OK);
    // Slot 0 brings 2 rows and slot 1 brings 3, and the row named s in both is counted twice.
    EXPECT_EQ(msaa->msa[2]->seqnum, 5);
    msakit_segment segment;
    ASSERT_EQ(msakit_seqeq(msaa->msa[0], msaa->msa[1], &segment, &err), MSAKIT_OK);
    // Row 0 is AC-GT in one record and ACG-T in the other; without gaps both read ACGT, which
    // gives 4 residues.
    EXPECT_EQ(segment.length, 4);
    EXPECT_EQ(segment.seq1, 0);
    MSA *widened = nullptr;
    ASSERT_EQ(msakit_mult(copy, 2, &widened, &err), MSAKIT_OK);
    // The copy has 4 columns after its gap column was removed, and a factor of 2 makes 8.
    EXPECT_EQ(widened->seqlen, 8);
    MSAdestroy(&widened);
    MSAAdestroy(&msaa);
    MSAdestroy(&msa);
}

}  // namespace
