#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "velmarin/platform/advapi32.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/platform/user32.h"

namespace {

void no_procedure(HWND, UINT, UINT, DWORD) {}

// Every library of the stand-in refuses what it does not support the same
// way: its failure value, and in debug builds one line on standard error
// naming the routine and the reason. None of these calls needs a driver.
TEST(Refusals, FailWithTheRoutinesResultAndSayWhyInDebugBuilds) {
    struct Case {
        const char* routine;
        std::function<long long()> call;
        long long result;
        const char* why;
    };
    const Case cases[] = {
        {"SetTimer", [] { return SetTimer(1, 1, 100, no_procedure); }, 0,
         "timer procedures are not supported; ticks come as WM_TIMER"},
        {"FindWindowA", [] { return FindWindowA("Class", "Caption"); }, 0,
         "only a search by caption, with a null class name, is supported"},
        {"ChoosePixelFormat", [] { return ChoosePixelFormat(1, nullptr); }, 0, "no request given"},
        {"RegOpenKeyExA",
         [] {
             HKEY opened = 0;
             return RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ | KEY_SET_VALUE,
                                  &opened);
         },
         ERROR_ACCESS_DENIED, "keys open for reading only"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const long long result = c.call();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.routine;
#ifdef NDEBUG
        EXPECT_EQ(said, "") << c.routine;
#else
        EXPECT_EQ(said, "velmarin: " + std::string(c.routine) + ": " + c.why + "\n");
#endif
    }
}

}  // namespace
