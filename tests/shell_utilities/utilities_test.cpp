// The registry reader and the password flag, the password check for the
// viewer's window, and the copy of the program into the system directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "headless_run_time.h"
#include "velmarin/forms/app.h"
#include "velmarin/platform/advapi32.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/mpr.h"
#include "velmarin/shell/ekran_koru_yordam.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::shell {
namespace {

using namespace EkranKoruYordam;

// ReadRegValue takes its root as a 32-bit integer, so the predefined handle is passed in that
// form.
constexpr auto kCurrentUser = static_cast<std::int32_t>(HKEY_CURRENT_USER);
// A header and the desktop section. Cases append their value lines.
const std::string kDesktop = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n";

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Utilities : public test::HeadlessRunTime {
  protected:
    void SetUp() override {
        HeadlessRunTime::SetUp();
        registry_file = *scratch / "registry.reg";
        // Points the registry at a file in this test's scratch folder. Clearing the system
        // directory setting makes any install go to the default place.
        setenv("VELMARIN_REGISTRY", registry_file.c_str(), 1);
        unsetenv("VELMARIN_SYSTEM_DIR");
    }

    void TearDown() override {
        HeadlessRunTime::TearDown();
        unsetenv("VELMARIN_REGISTRY");
        unsetenv("VELMARIN_SYSTEM_DIR");
    }

    // Closed to others' writes whatever the umask, as settings must be.
    void write_registry(const std::string& text) {
        std::ofstream(registry_file, std::ios::binary) << text;
        std::filesystem::permissions(registry_file, std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    }

    // The handle the registry gives the next key it opens, less one.
    static HKEY last_handle() {
        HKEY key = 0;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
        RegCloseKey(key);
        return key;
    }

    std::filesystem::path registry_file;
};

TEST_F(Utilities, TheRegistryReaderGivesTextAndClosesTheKeyOnEveryPath) {
    const auto flag = [](const std::string& data) {
        return kDesktop + "\"ScreenSaveUsePassword\"=" + data + "\n";
    };
    const std::string digits_254(254, '7');
    struct Case {
        const char* what;
        std::string registry;
        std::string text;
        bool password_set;
    };
    // A dword comes back as three characters: 1 as "001", 42 as "042", and 1234 cut to "123". A
    // 254-character string is read whole, while 255 characters do not fit and read as empty.
    // PasswordFlagSet is true for a non-zero number, including 0.5.
    const Case cases[] = {
        {"the string 1", flag("\"1\""), "1", true},
        {"the string 0", flag("\"0\""), "0", false},
        {"a fraction counts", flag("\"0.5\""), "0.5", true},
        {"dword 1", flag("dword:00000001"), "001", true},
        {"dword 0", flag("dword:00000000"), "000", false},
        {"dword 42", flag("dword:0000002a"), "042", true},
        {"dword 1234 keeps three characters", flag("dword:000004d2"), "123", true},
        {"254 characters are read whole", flag("\"" + digits_254 + "\""), digits_254, true},
        {"255 characters do not fit", flag("\"" + digits_254 + "7\""), "", false},
        {"a value without data", flag("hex:"), "", false},
        {"a string without data", flag("hex(1):"), "", false},
        {"no such value", kDesktop + "\"ScreenSaveActive\"=\"1\"\n", "", false},
        {"no such key", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel]\n", "", false},
        {"no registry at all", "", "", false},
    };
    for (const Case& c : cases) {
        // An empty registry text stands for no file at all, so the file is removed rather than
        // written empty.
        if (c.registry.empty()) {
            std::filesystem::remove(registry_file);
        } else {
            write_registry(c.registry);
        }
        const HKEY before = last_handle();
        EXPECT_EQ(ReadRegValue(kCurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword"),
                  c.text)
            << c.what;
        // If ReadRegValue had left its key open, closing the handle after before would succeed.
        EXPECT_NE(RegCloseKey(before + 1), ERROR_SUCCESS) << c.what << ": the key is left open";
        EXPECT_EQ(PasswordFlagSet(), c.password_set) << c.what;
    }
}

// Beside a stored hash, the password check asks exactly when the flag reader
// takes the flag as set: the provider and the shell have one reading of it. A
// flag that holds a number too large to read is an error for the reader, and
// the check, which cannot tell, asks.
TEST_F(Utilities, ThePasswordCheckAsksExactlyWhenTheFlagReadsAsSet) {
    // Stores a password through the provider's change dialog, answered twice, and cuts the
    // resulting hash line out of the file. Each case then writes only that hash and its own flag.
    dialogs->push_answer({0, {"deniz", "deniz"}});
    ASSERT_EQ(PwdChangePasswordA("SCRSAVE", 0, 0, 0), ERROR_SUCCESS);
    const std::string stored = file_text(registry_file);
    const std::size_t hash_line = stored.find("\"ScreenSavePasswordHash\"");
    ASSERT_NE(hash_line, std::string::npos);
    const std::string hash = stored.substr(hash_line, stored.find('\n', hash_line) - hash_line);

    struct Case {
        const char* what;
        std::string flag;              // the value's line; empty for none
        std::optional<bool> flag_set;  // none: the reader raises an overflow
    };
    // The cases show that the flag reads as a number. A sign, &H hex, a blank between digits or a
    // fraction still count. Binary data of one byte and a dword of one byte read as not set, while
    // five bytes or two bytes read as set. Text that is not a number reads as 0.
    const Case cases[] = {
        {"the string 1", "\"1\"", true},
        {"a sign", "\"+1\"", true},
        {"hexadecimal", "\"&H1\"", true},
        {"hexadecimal 0", "\"&H0\"", false},
        {"a blank between digits", "\"0 1\"", true},
        {"a fraction", "\"0.5\"", true},
        {"an expandable string 1", "hex(2):31,00", true},
        {"five bytes of binary", "hex:31,00,00,00,00", true},
        {"one byte of binary, cut away", "hex:31", false},
        {"dword 1", "dword:00000001", true},
        {"dword 1234", "dword:000004d2", true},
        {"a dword of one byte", "hex(4):01", false},
        {"a dword of two bytes", "hex(4):00,00", true},
        {"the string 0", "\"0\"", false},
        {"the string 00", "\"00\"", false},
        {"a blank and 0", "\" 0\"", false},
        {"0.0", "\"0.0\"", false},
        {"no", "\"no\"", false},
        {"letters", "\"abc\"", false},
        {"255 characters do not fit", "\"" + std::string(255, '1') + "\"", false},
        {"dword 0", "dword:00000000", false},
        {"no flag", "", false},
        {"too large to read", "\"1e999\"", std::nullopt},
    };
    for (const Case& c : cases) {
        write_registry(kDesktop + hash + "\n" +
                       (c.flag.empty() ? "" : "\"ScreenSaveUsePassword\"=" + c.flag + "\n"));
        if (c.flag_set) {
            EXPECT_EQ(PasswordFlagSet(), *c.flag_set) << c.what;
        } else {
            EXPECT_THROW(PasswordFlagSet(), RuntimeError) << c.what;
        }
        dialogs->clear();
        // When the flag reader throws, the check is expected to ask anyway. Whenever asked, the
        // dialog is given the stored password.
        const bool asks = c.flag_set.value_or(true);
        if (asks) dialogs->push_answer({0, {"deniz"}});
        // A non-zero result is expected in every readable case. Only the case whose flag reader
        // throws is refused, even though the password was asked for.
        EXPECT_EQ(VerifyScreenSavePwd(0) != FALSE, c.flag_set.has_value()) << c.what;
        EXPECT_EQ(!dialogs->shown().empty(), asks) << c.what;
        dialogs->clear();
    }
}

TEST_F(Utilities, TheRegistryReaderTakesOnlyThePredefinedRootKeys) {
    write_registry(kDesktop + "\"ScreenSaveUsePassword\"=\"1\"\n");
    HKEY control_panel = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel", 0, KEY_READ, &control_panel),
              ERROR_SUCCESS);
    // Tried as roots: an opened subkey's handle, a value outside the predefined roots, and -1.
    // Each gives empty text.
    for (const auto root : {static_cast<std::int32_t>(control_panel),
                            static_cast<std::int32_t>(0x80000007u), std::int32_t{-1}}) {
        EXPECT_EQ(ReadRegValue(root, "Desktop", "ScreenSaveUsePassword"), "") << root;
    }
    // The next handle still follows the subkey's, so ReadRegValue opened no key for these roots.
    EXPECT_EQ(last_handle(), control_panel + 1) << "nothing was opened";
    RegCloseKey(control_panel);
    EXPECT_EQ(ReadRegValue(kCurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "1");
}

TEST_F(Utilities, ThePasswordCheckAsksForTheViewersWindowLoadingTheViewerFirst) {
    // The viewer's form starts unloaded. CheckPassword loads it, and with no password stored it
    // accepts at once without any dialog.
    viewer::Form1& viewer = forms::instance<viewer::Form1>();
    ASSERT_FALSE(viewer.Loaded());
    EXPECT_NE(CheckPassword(), 0) << "no password: accepted at once";
    EXPECT_TRUE(viewer.Loaded());
    EXPECT_TRUE(dialogs->shown().empty());

    dialogs->push_answer({0, {"deniz", "deniz"}});
    ASSERT_EQ(PwdChangePasswordA("SCRSAVE", 0, 0, 0), ERROR_SUCCESS);
    struct Case {
        const char* what;
        platform::DialogResult answer;
        bool accepted;
    };
    // An answer of 1 stands for cancel here and is refused. Every case shows exactly one dialog,
    // owned by the viewer's window.
    const Case cases[] = {
        {"the password", {0, {"deniz"}}, true},
        {"another", {0, {"kara"}}, false},
        {"cancelled", {1, {""}}, false},
    };
    for (const Case& c : cases) {
        dialogs->clear();
        dialogs->push_answer(c.answer);
        EXPECT_EQ(CheckPassword() != 0, c.accepted) << c.what;
        ASSERT_EQ(dialogs->shown().size(), 1u) << c.what;
        EXPECT_EQ(dialogs->shown()[0].owner, viewer.hWnd()) << c.what;
    }
}

TEST_F(Utilities, InstallingCopiesTheExeBesideTheProgramIntoTheSystemDirectory) {
    const std::string name = forms::app_exe_name();
    const std::filesystem::path exe = forms::app_path() + "/" + name + ".exe";
    struct Case {
        const char* what;
        std::optional<std::string> system_directory;
        bool exe_present;
        std::optional<ErrorNumber> error;
        std::filesystem::path copied_into;  // below drive C
    };
    // The copy goes below drive C as the program's name plus ".scr". "C:\" plus 141 characters
    // makes 144, which fits a 145-byte buffer together with its zero. One more character fails
    // with path_not_found, as does a system directory on drive D.
    const Case cases[] = {
        {"the program's .exe", std::nullopt, true, std::nullopt, "WINDOWS/system32"},
        {"no .exe beside the program", std::nullopt, false, ErrorNumber::file_not_found,
         "WINDOWS/system32"},
        {"a system directory on a drive that is not there", "D:\\WINDOWS\\system32", true,
         ErrorNumber::path_not_found, "WINDOWS/system32"},
        {"a system directory of 144 characters", "C:\\" + std::string(141, 'd'), true, std::nullopt,
         std::string(141, 'd')},
        {"a system directory too long for its buffer", "C:\\" + std::string(142, 'd'), true,
         ErrorNumber::path_not_found, std::string(142, 'd')},
    };
    viewer::Form1& viewer = forms::instance<viewer::Form1>();
    for (const Case& c : cases) {
        const std::filesystem::path installed = drive_c / c.copied_into / (name + ".scr");
        // Removing the old copy first means a failing case cannot pass on a file left by an
        // earlier one.
        std::filesystem::remove(installed);
        if (c.system_directory) {
            setenv("VELMARIN_SYSTEM_DIR", c.system_directory->c_str(), 1);
        } else {
            unsetenv("VELMARIN_SYSTEM_DIR");
        }
        // Each case writes distinct contents, so the copy can be traced to its own case.
        if (c.exe_present) std::ofstream(exe, std::ios::binary) << "MZ " << c.what;
        std::optional<ErrorNumber> error;
        std::string message;
        try {
            viewer.ekran_koruyucu_yap();
        } catch (const RuntimeError& e) {
            error = e.number();
            message = e.what();
        }
        // The fake exe is removed after every case, so the next case without one really finds
        // none.
        std::filesystem::remove(exe);
        EXPECT_EQ(error, c.error) << c.what << ": " << message;
        if (!c.error) {
            EXPECT_EQ(file_text(installed), std::string("MZ ") + c.what);
        } else {
            EXPECT_FALSE(std::filesystem::exists(installed)) << c.what;
        }
        if (!c.exe_present) {
            // When the exe is missing, the error message must name the path that was looked for.
            EXPECT_NE(message.find(exe.string()), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace velmarin::shell
