#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "services_fixture.h"
#include "velmarin/platform/advapi32.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/mpr.h"

namespace velmarin::test {
namespace {

using platform::DialogResult;
using platform::DialogSpec;

// Answers dialogs from a script and records what it was asked to show. A
// dialog that the script does not expect fails the test and is cancelled.
class ScriptedDialogs : public platform::DialogDriver {
  public:
    DialogResult run_modal(const DialogSpec& spec) override {
        shown.push_back(spec);
        if (script.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << spec.text;
            return {static_cast<int>(spec.buttons.size()) - 1, {}};
        }
        DialogResult answer = script.front();
        script.pop_front();
        return answer;
    }
    std::deque<DialogResult> script;
    std::vector<DialogSpec> shown;
};

DialogResult ok(std::vector<std::string> values) {
    return {0, std::move(values)};
}
DialogResult message_ok() {
    return {0, {}};
}
DialogResult cancel(std::size_t fields) {
    return {1, std::vector<std::string>(fields)};
}

constexpr HWND kOwner = 0x1E00007;

// Other keys and values, a line that cannot be read, and at the very end a
// value whose last line asks for a continuation (as a cut-off file has).
const std::string kOtherSettings =
    "REGEDIT4\n"
    "\n"
    "; kept as it is\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
    "\"Blob\"=hex:01,02,03\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\"Wallpaper\"=\"C:\\\\bliss.bmp\"\n"
    "a line nobody can read\n"
    "\"Pattern\"=hex:0a,0b,\\";

class PasswordProvider : public ServicesFolder {
  protected:
    void SetUp() override {
        ServicesFolder::SetUp();
        auto driver = std::make_unique<ScriptedDialogs>();
        dialogs_ = driver.get();
        platform::install_dialog_driver(std::move(driver));
        write_registry(kOtherSettings);
    }
    void TearDown() override {
        EXPECT_TRUE(dialogs_->script.empty()) << "dialogs left unanswered";
        platform::install_dialog_driver(nullptr);
        ServicesFolder::TearDown();
    }

    DWORD change(std::vector<DialogResult> answers) {
        dialogs_->script.assign(answers.begin(), answers.end());
        dialogs_->shown.clear();
        return PwdChangePasswordA("SCRSAVE", kOwner, 0, 0);
    }
    BOOL verify(std::vector<DialogResult> answers) {
        dialogs_->script.assign(answers.begin(), answers.end());
        dialogs_->shown.clear();
        return VerifyScreenSavePwd(kOwner);
    }
    // "ScreenSaveUsePassword" as the registry reader sees it; -1 when missing.
    long use_password_flag() {
        HKEY key = 0;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return -1;
        }
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        const LONG status = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type,
                                             reinterpret_cast<LPBYTE>(&value), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return -1;
        EXPECT_EQ(type, REG_DWORD);
        return static_cast<long>(value);
    }
    // The other keys and values of the file are all still there.
    void expect_other_settings_kept() {
        const std::string text = registry_text();
        for (const char* line :
             {"; kept as it is", "\"Wallpaper\"=\"C:\\\\bliss.bmp\"", "a line nobody can read",
              "[HKEY_LOCAL_MACHINE\\Software\\Other]", "\"Blob\"=hex:01,02,03"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
        HKEY key = 0;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        std::uint8_t pattern[8] = {};
        DWORD size = sizeof pattern;
        EXPECT_EQ(RegQueryValueExA(key, "Pattern", nullptr, nullptr, pattern, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(size, 2u);
        EXPECT_EQ(pattern[1], 0x0b);
        RegCloseKey(key);
    }

    ScriptedDialogs* dialogs_ = nullptr;
};

TEST_F(PasswordProvider, SetChangeVerifyAndClear) {
    const std::vector<std::string> secrets = {"first secret", "wrong guess", "second secret",
                                              "typo"};

    // Nothing set: the check passes without asking.
    EXPECT_NE(verify({}), FALSE);
    EXPECT_TRUE(dialogs_->shown.empty());

    // Set: no old password is asked for; every field is masked and the dialog
    // belongs to the host's window.
    EXPECT_EQ(change({ok({"first secret", "first secret"})}), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].owner, kOwner);
    ASSERT_EQ(dialogs_->shown[0].fields.size(), 2u);
    for (const auto& field : dialogs_->shown[0].fields) EXPECT_TRUE(field.masked) << field.label;
    EXPECT_EQ(use_password_flag(), 1);
    EXPECT_NE(registry_text().find("\"ScreenSavePasswordHash\"=\"$y$"), std::string::npos);

    EXPECT_NE(verify({ok({"first secret"})}), FALSE);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].owner, kOwner);
    ASSERT_EQ(dialogs_->shown[0].fields.size(), 1u);
    EXPECT_TRUE(dialogs_->shown[0].fields[0].masked);
    EXPECT_EQ(verify({ok({"wrong guess"})}), FALSE);
    EXPECT_EQ(verify({cancel(1)}), FALSE);

    // Change: a wrong old password is refused with a message and the dialog
    // comes again; then the right one changes it.
    EXPECT_EQ(change({ok({"wrong guess", "second secret", "second secret"}), message_ok(),
                      ok({"first secret", "second secret", "second secret"})}),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(dialogs_->shown.size(), 3u);
    EXPECT_EQ(dialogs_->shown[0].fields.size(), 3u);
    EXPECT_EQ(dialogs_->shown[1].buttons, std::vector<std::string>{"OK"});
    EXPECT_NE(verify({ok({"second secret"})}), FALSE);
    EXPECT_EQ(verify({ok({"first secret"})}), FALSE);

    // A confirmation that differs changes nothing.
    EXPECT_EQ(change({ok({"second secret", "typo", "type"}), message_ok(), cancel(3)}),
              static_cast<DWORD>(ERROR_CANCELLED));
    ASSERT_EQ(dialogs_->shown.size(), 3u);
    EXPECT_EQ(dialogs_->shown[1].text, "The passwords did not match.");
    EXPECT_NE(verify({ok({"second secret"})}), FALSE);

    // Clear: an empty new password.
    EXPECT_EQ(change({ok({"second secret", "", ""})}), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(use_password_flag(), 0);
    EXPECT_EQ(registry_text().find("ScreenSavePasswordHash"), std::string::npos);
    EXPECT_NE(verify({}), FALSE);

    const std::string text = registry_text();
    for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    expect_other_settings_kept();
    struct stat status {};
    ASSERT_EQ(::stat(registry_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(PasswordProvider, NoDialogShowsAPassword) {
    change({ok({"alpha one", "alpha two"}), message_ok(), ok({"alpha one", "alpha one"})});
    verify({ok({"alpha two"})});
    for (const auto& spec : dialogs_->shown) {
        for (const char* secret : {"alpha one", "alpha two"}) {
            EXPECT_EQ(spec.title.find(secret), std::string::npos);
            EXPECT_EQ(spec.text.find(secret), std::string::npos);
            for (const auto& field : spec.fields)
                EXPECT_EQ(field.label.find(secret), std::string::npos);
        }
    }
}

TEST_F(PasswordProvider, TheFlagDecidesWhetherAPasswordIsAsked) {
    struct Case {
        const char* what;
        const char* values;
        bool asks;
    };
    const Case cases[] = {
        {"flag 0 beside a hash",
         "\"ScreenSaveUsePassword\"=dword:00000000\n\"ScreenSavePasswordHash\"=\"$y$x\"\n", false},
        {"no flag", "", false},
        {"flag as text \"0\"", "\"ScreenSaveUsePassword\"=\"0\"\n", false},
        {"flag as text \"1\"", "\"ScreenSaveUsePassword\"=\"1\"\n", true},
        {"flag 1 without a hash", "\"ScreenSaveUsePassword\"=dword:00000001\n", true},
    };
    for (const auto& c : cases) {
        write_registry(std::string("REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n") +
                       c.values);
        if (c.asks) {
            // No hash to match: no password opens it.
            EXPECT_EQ(verify({ok({""})}), FALSE) << c.what;
        } else {
            EXPECT_NE(verify({}), FALSE) << c.what;
        }
    }
}

TEST_F(PasswordProvider, OtherProvidersGetAnErrorAndNoDialog) {
    for (const char* provider : {"MSNETWORK", "SCRSAVE2", ""}) {
        EXPECT_EQ(PwdChangePasswordA(provider, kOwner, 0, 0),
                  static_cast<DWORD>(ERROR_BAD_PROVIDER))
            << provider;
    }
    EXPECT_EQ(PwdChangePasswordA(nullptr, kOwner, 0, 0), static_cast<DWORD>(ERROR_BAD_PROVIDER));
    EXPECT_TRUE(dialogs_->shown.empty());
    dialogs_->script = {cancel(2)};
    EXPECT_EQ(PwdChangePasswordA("scrsave", kOwner, 0, 0), static_cast<DWORD>(ERROR_CANCELLED));
}

// A settings file it cannot read is left alone, and it opens nothing: with no
// way to know whether a password is set, the check asks and nothing matches.
TEST_F(PasswordProvider, AFileItCannotReadIsLeftAloneAndOpensNothing) {
    const std::string foreign =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"Y\"=\"z\"\n";
    write_registry(foreign);
    EXPECT_EQ(change({message_ok()}), static_cast<DWORD>(ERROR_CANTWRITE));
    EXPECT_EQ(registry_text(), foreign);
    EXPECT_EQ(verify({ok({""})}), FALSE);
    EXPECT_EQ(verify({ok({"anything"})}), FALSE);
    EXPECT_EQ(registry_text(), foreign);
}

// The registry file is replaced by renaming a complete new file over it; when
// that step fails the old file is untouched and no new file is left behind.
TEST_F(PasswordProvider, AFailedReplacementKeepsTheOldFile) {
    const auto failing_rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    try {
        platform::replace_file(
            registry_, 0600,
            [](int fd) { platform::write_all(fd, std::vector<std::uint8_t>(64, 'x'), "new"); },
            failing_rename);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::path_file_access_error);
    }
    EXPECT_EQ(registry_text(), kOtherSettings);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(registry_.parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    // A failure while the content is written is no different.
    EXPECT_THROW(
        platform::replace_file(registry_, 0600,
                               [](int) { throw RuntimeError(ErrorNumber::disk_full, "full"); }),
        RuntimeError);
    EXPECT_EQ(registry_text(), kOtherSettings);
}

}  // namespace
}  // namespace velmarin::test
