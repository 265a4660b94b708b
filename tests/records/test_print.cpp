// The exact bytes MSAprint writes to stdout and MSAmultiprint's banners on stderr.
#include <gtest/gtest.h>

#include "msakit.h"
#include "records_fixture.h"
#include "support.h"

using msakit_test::make_record;
using msakit_test::run_in_child;

// The record is built before the fork, so the child prints an inherited copy and the parent still
// releases its own. The deleted row is skipped, yet the header counts 3 rows and the last row
// keeps its number 2. Names are padded or cut to 16 characters, as in a_name_of_21_let.
TEST(Print, RowsNamesAndDeletedRows) {
    MSA *msa = make_record(
        {{"abc", "AC-GT"}, {"deleted_row", "ACGTT"}, {"a_name_of_21_letters", "TTTTT"}}, 5);
    msa->deleted[1] = 1;
    const auto r = run_in_child([msa] { MSAprint(msa); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "\n msa->seqnum = 3 \n"
              " msa->seqlen = 5 \n\n"
              "  0: abc              AC-GT\n"
              "  2: a_name_of_21_let TTTTT\n"
              "\n");
    EXPECT_EQ(r.err, "");
    MSAdestroy(&msa);
}

TEST(Print, ZeroRows) {
    MSA *msa = MSAinit();
    MSAalloc(msa, 0, 0, 8192);
    const auto r = run_in_child([msa] { MSAprint(msa); });
    EXPECT_EQ(r.out, "\n msa->seqnum = 0 \n msa->seqlen = 0 \n\n\n");
    MSAdestroy(&msa);
}

// The first record keeps its zero rows. In the second, one of two columns is filled, so the row
// ends after A.
TEST(Print, MultiprintBannersGoToStderr) {
    MSAA *msaa = MSAAalloc(2);
    MSAalloc(msaa->msa[1], 1, 2, 32);
    msaa->msa[1]->seq[0][0] = 'A';
    const auto r = run_in_child([msaa] { MSAmultiprint(msaa); });
    EXPECT_EQ(r.err, "\n msas[0]:\n msas[1]:");
    EXPECT_EQ(r.out,
              "\n msa->seqnum = 0 \n msa->seqlen = 0 \n\n\n"
              "\n msa->seqnum = 1 \n msa->seqlen = 2 \n\n  0:                  A\n\n");
    MSAAdestroy(&msaa);
}
