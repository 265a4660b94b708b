// Our host routines do what the library relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "records/host.h"
#include "support.h"

TEST(Host, MystrncpyStopsAtTheBound) {
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    mystrncpy(buf, "ACGT", 5);  // a row of 4 copied with seqlen + 1 arrives whole
    EXPECT_STREQ(buf, "ACGT");
    EXPECT_EQ(buf[5], 'x');  // nothing behind the terminator
    std::memset(buf, 'x', sizeof buf);
    mystrncpy(buf, "ACGTACGTACGT", 4);
    EXPECT_STREQ(buf, "ACG");
    EXPECT_EQ(buf[4], 'x');
}

TEST(Host, CaseConversionInPlace) {
    char text[] = "acGT-.\xe9z";
    EXPECT_EQ(strtoupper(text), text);
    EXPECT_STREQ(text, "ACGT-.\xe9Z");
    strtolower(text);
    EXPECT_STREQ(text, "acgt-.\xe9z");
}

TEST(Host, StreamRoutines) {
    msakit_test::ScratchDir dir;
    const std::string path = dir.file("f.txt");
    msakit_test::write_file(path, "5 3\n \t\r\n>next\n");
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getfilesize(f), 14);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);  // slurpfile starts at byte 0 anyway
    char *text = slurpfile(f);
    EXPECT_STREQ(text, "5 3\n \t\r\n>next\n");
    MyFree(text);
    std::fseek(f, 4, SEEK_SET);
    skipspace(f);  // the whitespace and the '>' after it
    EXPECT_EQ(std::getc(f), 'n');
    std::fclose(f);
    MyFree(nullptr);
}
