#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "services_fixture.h"
#include "velmarin/platform/kernel32.h"

namespace velmarin::test {
namespace {

using SystemDirectory = ServicesFolder;

TEST_F(SystemDirectory, LengthsFollowTheWindowsContract) {
    const std::string path = "C:\\WINDOWS\\system32";  // 19 characters
    struct Case {
        UINT size;
        UINT result;
        bool written;
    };
    // A too-small buffer only asks for the size: nothing is made for it.
    for (UINT short_size : {19u, 0u}) {
        char buffer[145];
        EXPECT_EQ(GetSystemDirectoryA(buffer, short_size), 20u);
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "C" / "WINDOWS"));
    const Case cases[] = {
        {145, 19, true},  // large
        {20, 19, true},   // exact: the path and its zero
        {19, 20, false},  // one short: the size needed, with the zero
        {0, 20, false},
    };
    for (const auto& c : cases) {
        char buffer[145];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetSystemDirectoryA(buffer, c.size), c.result) << c.size;
        if (c.written) {
            EXPECT_EQ(std::string(buffer), path) << c.size;
        } else {
            EXPECT_EQ(buffer[0], '#') << c.size;
        }
    }
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), 20u);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "C" / "WINDOWS" / "system32"));
}

TEST_F(SystemDirectory, TheSettingMovesIt) {
    char buffer[145] = {};
    ::setenv("VELMARIN_SYSTEM_DIR", "C:\\Saver\\", 1);
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "C:\\Saver");
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "C" / "Saver"));

    // Where the directory cannot be had, the result is 0.
    for (const char* unusable : {"D:\\WINDOWS", "C:\\..\\outside"}) {
        ::setenv("VELMARIN_SYSTEM_DIR", unusable, 1);
        EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u) << unusable;
    }
}

}  // namespace
}  // namespace velmarin::test
