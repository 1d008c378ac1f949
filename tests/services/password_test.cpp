#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "on_leaving.h"
#include "services_fixture.h"
#include "velmarin/platform/advapi32.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/mpr.h"

namespace velmarin::test {
namespace {

using platform::DialogResult;
using platform::DialogSpec;

// Answers dialogs from a script and records what it was asked to show. A
// dialog that the script does not expect fails the test and is cancelled.
// While a dialog shows, meanwhile (when set) runs once, after that dialog's
// answer is taken from the script: what another program does while the user
// types.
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
        if (meanwhile) std::exchange(meanwhile, nullptr)();
        return answer;
    }
    std::deque<DialogResult> script;
    std::vector<DialogSpec> shown;
    std::function<void()> meanwhile;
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

const std::string kUnreadable =
    "The password settings cannot be read, so the password cannot be changed.";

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

    // What the change dialog says when the settings cannot be read, and why.
    std::string unreadable_message(const std::string& why) const {
        return kUnreadable + "\n\n" + registry_.string() + ": " + why + ".";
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

// The old password is asked for exactly when a hash is stored, whatever the
// flag says; the check asks when the flag reads as set, by the one reading of
// the flag. A line that names the flag or the hash but cannot be read makes
// the settings unreadable: nothing is asked and nothing stored.
TEST_F(PasswordProvider, TheOldPasswordIsAskedExactlyWhenAHashIsStored) {
    write_registry("REGEDIT4\n");
    ASSERT_EQ(change({ok({"old", "old"})}), static_cast<DWORD>(ERROR_SUCCESS));
    const std::string stored = registry_text();
    const std::size_t at = stored.find("\"ScreenSavePasswordHash\"");
    ASSERT_NE(at, std::string::npos);
    const std::string hash_line = stored.substr(at, stored.find('\n', at) + 1 - at);
    const std::string desktop = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n";
    const auto flag = [](const char* data) {
        return std::string("\"ScreenSaveUsePassword\"=") + data + "\n";
    };

    struct Flag {
        const char* what;
        std::string line;  // the flag's line, line 4 of the file
        bool reads_set;
        bool damaged;
    };
    const Flag flags[] = {
        {"no flag", "", false, false},
        {"dword 0", flag("dword:00000000"), false, false},
        {"dword 1", flag("dword:00000001"), true, false},
        {"the text 00", flag("\"00\""), false, false},
        {"the text +1", flag("\"+1\""), true, false},
        {"a comment after a dword", flag("dword:1 ; on"), true, true},
        {"text after the quotes", flag("\"1\"x"), true, true},
    };
    struct Case {
        std::string what;
        std::string text;
        bool hash_stored;
        bool check_asks;
        std::string why;  // empty when the settings can be read
    };
    std::vector<Case> cases;
    for (const Flag& f : flags) {
        for (const bool hash : {false, true}) {
            cases.push_back({std::string(f.what) + (hash ? ", a hash" : ", no hash"),
                             desktop + f.line + (hash ? hash_line : ""), hash, f.reads_set,
                             f.damaged ? "line 4 cannot be read" : ""});
        }
    }
    cases.push_back({"the hash without its closing quote",
                     desktop + hash_line.substr(0, hash_line.size() - 2) + "\n", false, true,
                     "line 4 cannot be read"});
    cases.push_back({"the hash under a header that cannot be read",
                     "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop] ; x\n" + hash_line,
                     false, true, "line 4 cannot be read"});
    cases.push_back({"the hash taken into a value that asks for a continuation",
                     desktop + "\"Pattern\"=hex:0a,\\\n" + hash_line, false, true,
                     "line 5 cannot be read"});
    cases.push_back({"the hash as binary data", desktop + "\"ScreenSavePasswordHash\"=hex:24,79\n",
                     false, true, "the line of ScreenSavePasswordHash cannot be read"});
    cases.push_back({"a flag too large to read", desktop + flag("\"1e999\"") + hash_line, true,
                     true, "the line of ScreenSaveUsePassword cannot be read"});

    for (const Case& c : cases) {
        write_registry(c.text);
        if (c.check_asks) {
            EXPECT_EQ(verify({ok({"old"})}) != FALSE, c.why.empty() && c.hash_stored) << c.what;
        } else {
            EXPECT_NE(verify({}), FALSE) << c.what;
        }

        if (!c.why.empty()) {
            EXPECT_EQ(change({message_ok()}), static_cast<DWORD>(ERROR_CANTWRITE)) << c.what;
            ASSERT_EQ(dialogs_->shown.size(), 1u) << c.what;
            EXPECT_EQ(dialogs_->shown[0].text, unreadable_message(c.why)) << c.what;
            EXPECT_EQ(registry_text(), c.text) << c.what;
            continue;
        }
        std::vector<std::string> answer = {"new", "new"};
        if (c.hash_stored) answer.insert(answer.begin(), "old");
        EXPECT_EQ(change({ok(answer)}), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
        ASSERT_EQ(dialogs_->shown.size(), 1u) << c.what;
        std::vector<std::string> labels;
        for (const auto& field : dialogs_->shown[0].fields) labels.push_back(field.label);
        std::vector<std::string> expected = {"New password:", "Confirm new password:"};
        if (c.hash_stored) expected.insert(expected.begin(), "Old password:");
        EXPECT_EQ(labels, expected) << c.what;
        // What OK stored: the flag on and the new password's hash.
        EXPECT_EQ(use_password_flag(), 1) << c.what;
        EXPECT_NE(verify({ok({"new"})}), FALSE) << c.what;
        EXPECT_EQ(verify({ok({"old"})}), FALSE) << c.what;
    }
}

// The provider's values land in a section of their own, readable, however
// the file before them ends; a last line that asks for a continuation does
// not take them in, and keeps its own value.
TEST_F(PasswordProvider, ANewSectionIsReadableWhateverTheFileEndsWith) {
    const std::string other = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Other]\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a continuation and no line feed", other + "\"Tail\"=hex:01,\\"},
        {"a continuation and a line feed", other + "\"Tail\"=hex:01,\\\n"},
        {"a value and no line feed", other + "\"Tail\"=hex:01"},
        {"carriage returns", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Other]\r\n\"Tail\"=hex:01\r\n"},
    };
    for (const Case& c : cases) {
        write_registry(c.text);
        EXPECT_EQ(change({ok({"new", "new"})}), static_cast<DWORD>(ERROR_SUCCESS)) << c.what;
        EXPECT_EQ(use_password_flag(), 1) << c.what;
        EXPECT_NE(verify({ok({"new"})}), FALSE) << c.what;
        HKEY key = 0;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Other", 0, KEY_READ, &key), ERROR_SUCCESS);
        std::uint8_t tail[4] = {};
        DWORD size = sizeof tail;
        EXPECT_EQ(RegQueryValueExA(key, "Tail", nullptr, nullptr, tail, &size), ERROR_SUCCESS)
            << c.what;
        EXPECT_EQ(size, 1u) << c.what;
        RegCloseKey(key);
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

bool alarm_rang = false;

// Settings that someone else could have written or that are not a plain file
// cannot be read: the change is refused, says why and changes nothing, and
// the check asks. A link is never followed, dangling or not: its target may
// lie where others can swap it. Nothing waits on a FIFO; the alarm catches a
// reader that would.
TEST_F(PasswordProvider, SettingsThatAreNotAPlainFileOfTheUsersOwnCannotBeRead) {
    const std::filesystem::path config = registry_.parent_path();
    const std::filesystem::path target = config / "target.reg";
    const auto link_to = [&](const std::filesystem::path& to) {
        std::filesystem::create_symlink(to, registry_);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        bool needs_root;
        std::string why;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(registry_.c_str(), 0600), 0); }, false,
         "it is not a regular file"},
        {"a folder", [&] { std::filesystem::create_directory(registry_); }, false,
         "it is not a regular file"},
        {"a link to a file of the user's own",
         [&] {
             write_registry(kOtherSettings);
             std::filesystem::rename(registry_, target);
             link_to(target);
         },
         false, "it is a link, not a regular file"},
        {"a dangling link", [&] { link_to(target); }, false, "it is a link, not a regular file"},
        {"a file in a folder others can write",
         [&] {
             write_registry(kOtherSettings);
             ::chmod(config.c_str(), 0777);
         },
         false, "another user can write to its folder"},
        {"a file its group can write",
         [&] {
             write_registry(kOtherSettings);
             ::chmod(registry_.c_str(), 0620);
         },
         false, "another user can write to it"},
        {"a file of another user",
         [&] {
             write_registry(kOtherSettings);
             ASSERT_EQ(::chown(registry_.c_str(), 65534, 65534), 0);
         },
         true, "another user can write to it"},
        {"a folder of another user",
         [&] {
             write_registry(kOtherSettings);
             ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0);
         },
         true, "another user can write to its folder"},
    };
    struct sigaction ring {};
    ring.sa_handler = [](int) { alarm_rang = true; };
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &ring, &previous), 0);  // no SA_RESTART: a wait ends
    const OnLeaving restored([&] { ::sigaction(SIGALRM, &previous, nullptr); });
    for (const Case& c : cases) {
        if (c.needs_root && ::geteuid() != 0) continue;
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        ::chmod(config.c_str(), 0700);
        c.make();
        if (HasFatalFailure()) return;
        const bool target_before = std::filesystem::exists(target);
        const bool was_link =
            std::filesystem::is_symlink(std::filesystem::symlink_status(registry_));
        alarm_rang = false;
        ::alarm(5);
        EXPECT_EQ(change({message_ok()}), static_cast<DWORD>(ERROR_CANTWRITE)) << c.what;
        ASSERT_EQ(dialogs_->shown.size(), 1u) << c.what;
        EXPECT_EQ(dialogs_->shown[0].text, unreadable_message(c.why)) << c.what;
        EXPECT_EQ(verify({ok({""})}), FALSE) << c.what;
        ::alarm(0);
        EXPECT_FALSE(alarm_rang) << c.what << ": the reader waited";
        if (std::filesystem::is_regular_file(registry_)) {
            EXPECT_EQ(registry_text(), kOtherSettings) << c.what;
        }
        // A writer neither replaces a link nor makes its target.
        EXPECT_EQ(std::filesystem::is_symlink(std::filesystem::symlink_status(registry_)), was_link)
            << c.what;
        EXPECT_EQ(std::filesystem::exists(target), target_before) << c.what;
        ::chmod(config.c_str(), 0700);
    }
}

// Two change dialogs over one file: the one that shows first stores only while
// the file still holds what its user was checked against. Otherwise it says
// so and asks again, now for the password that the other one stored.
TEST_F(PasswordProvider, AChangeNeverOverwritesAPasswordItWasNotCheckedAgainst) {
    struct Case {
        const char* what;
        std::vector<DialogResult> before;  // what is stored first, if anything
        DialogResult first;                // the answer to the dialog that shows first
        DialogResult second;               // the one that opens and closes meanwhile
    };
    const Case cases[] = {
        {"no password when the dialog opened",
         {},
         ok({"first", "first"}),
         ok({"second", "second"})},
        {"checked against an old password",
         {ok({"old", "old"})},
         ok({"old", "first", "first"}),
         ok({"old", "second", "second"})},
    };
    for (const Case& c : cases) {
        write_registry(kOtherSettings);
        if (!c.before.empty()) {
            ASSERT_EQ(change(c.before), static_cast<DWORD>(ERROR_SUCCESS));
        }
        dialogs_->meanwhile = [&] {
            EXPECT_EQ(PwdChangePasswordA("SCRSAVE", kOwner, 0, 0),
                      static_cast<DWORD>(ERROR_SUCCESS))
                << c.what;
        };
        // The first dialog's answer, the second dialog's, then the message and
        // the first dialog again, cancelled.
        EXPECT_EQ(change({c.first, c.second, message_ok(), cancel(3)}),
                  static_cast<DWORD>(ERROR_CANCELLED))
            << c.what;
        ASSERT_EQ(dialogs_->shown.size(), 4u) << c.what;
        EXPECT_EQ(dialogs_->shown[2].text, "The password was changed meanwhile.") << c.what;
        EXPECT_EQ(dialogs_->shown[3].fields.size(), 3u) << c.what << ": the old password is asked";
        EXPECT_NE(verify({ok({"second"})}), FALSE) << c.what;
        EXPECT_EQ(verify({ok({"first"})}), FALSE) << c.what;
        expect_other_settings_kept();
    }
}

// A writer killed in the middle of its work leaves its new file beside the
// registry file. While a writer holds the folder, its file stays; once it is
// gone, the next reader removes what it left.
TEST_F(PasswordProvider, AKilledWritersFileGoesWithTheNextRead) {
    const std::filesystem::path config = registry_.parent_path();
    const std::filesystem::path left = config / ".registry.reg.new";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        ::close(ready[0]);
        const int folder = ::open(config.c_str(), O_RDONLY | O_DIRECTORY);
        ::flock(folder, LOCK_EX);
        std::ofstream(left) << "REGEDIT4\n; half written";
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    // Only the writer writes: a writer that dies unready ends the read.
    ::close(ready[1]);
    const platform::FileDescriptor read_end(ready[0]);
    ASSERT_GT(writer, 0);
    // The paused writer goes whenever the test leaves, a failure among the ways.
    const auto end_writer = [&writer] {
        if (writer <= 0) return;
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        writer = 0;
    };
    const OnLeaving ended(end_writer);
    char byte = 0;
    ASSERT_EQ(::read(read_end.get(), &byte, 1), 1);

    EXPECT_EQ(use_password_flag(), -1);
    EXPECT_TRUE(std::filesystem::exists(left)) << "a writer at work lost its file";

    end_writer();
    EXPECT_EQ(use_password_flag(), -1);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_EQ(change({ok({"new", "new"})}), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(use_password_flag(), 1);
    EXPECT_EQ(names_in(config), std::vector<std::string>{"registry.reg"});
}

}  // namespace
}  // namespace velmarin::test
