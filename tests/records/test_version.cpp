// msakit_version() and the MSAKIT_VERSION_* macros: both come from the version the project
// is configured with, and agree.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "msakit.h"
#include "support.h"

TEST(Version, LibraryAndMacrosAgreeWithTheProjectVersion) {
    const std::string cmake =
        msakit_test::read_file(std::string(MSAKIT_SOURCE_DIR) + "/CMakeLists.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(msakit VERSION ([0-9.]+))")));
    const std::string macros = std::to_string(MSAKIT_VERSION_MAJOR) + "." +
                               std::to_string(MSAKIT_VERSION_MINOR) + "." +
                               std::to_string(MSAKIT_VERSION_PATCH);
    EXPECT_EQ(macros, m[1].str());
    ASSERT_NE(msakit_version(), nullptr);
    EXPECT_EQ(std::string(msakit_version()), macros);
    EXPECT_EQ(msakit_version(), msakit_version());  // one static string, never released
}
