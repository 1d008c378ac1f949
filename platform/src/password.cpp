#include <crypt.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry_file.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/lenient_number.h"
#include "velmarin/platform/mpr.h"

namespace {

namespace registry = velmarin::platform::registry;
using velmarin::ErrorNumber;
using velmarin::RuntimeError;
using velmarin::platform::DialogField;
using velmarin::platform::DialogResult;
using velmarin::platform::DialogSpec;

constexpr std::string_view kUsePassword = "ScreenSaveUsePassword";
constexpr std::string_view kPasswordHash = "ScreenSavePasswordHash";
constexpr std::string_view kUnreadable =
    "The password settings cannot be read, so the password cannot be changed.";

// A longer password would not reach the hash whole.
static_assert(velmarin::platform::kMaxFieldBytes < CRYPT_MAX_PASSPHRASE_SIZE);

const registry::KeyPath& desktop_key() {
    static const registry::KeyPath key = {"HKEY_CURRENT_USER", "Control Panel", "Desktop"};
    return key;
}

// Overwrites the answers a dialog gave once they are no longer needed.
class WipeOnExit {
  public:
    explicit WipeOnExit(std::vector<std::string>& secrets) : secrets_(secrets) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() {
        for (auto& secret : secrets_) ::explicit_bzero(secret.data(), secret.size());
    }

  private:
    std::vector<std::string>& secrets_;
};

// The work area of the hash function, which holds a copy of the password;
// wiped when it goes.
class CryptArea {
  public:
    CryptArea() : data_(std::make_unique<crypt_data>()) {}
    CryptArea(const CryptArea&) = delete;
    CryptArea& operator=(const CryptArea&) = delete;
    ~CryptArea() { ::explicit_bzero(data_.get(), sizeof(crypt_data)); }
    const char* hash(const std::string& password, const char* setting) {
        return ::crypt_rn(password.c_str(), setting, data_.get(), sizeof(crypt_data));
    }

  private:
    std::unique_ptr<crypt_data> data_;
};

// Compares in a time that depends only on the lengths, which hashes of one
// method share.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

struct PasswordState {
    bool set = false;        // whether the check asks for the password
    std::string hash;        // empty when the registry holds none
    std::string unreadable;  // why the settings cannot be read; empty when they can
    bool operator==(const PasswordState&) const = default;
};

std::string_view text_of(const registry::Value& value) {
    std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    return text.substr(0, text.find('\0'));
}

// "ScreenSaveUsePassword" read as the shell's PasswordFlagSet reads it, so
// that the system has one reading of the flag: the text a query into 255
// bytes filled with blanks gives (a dword as the decimal digits of its value
// held in single precision, at least three of them), cut to the stored length
// less one, read by the lenient number reading; set when that is not 0. A
// value longer than the buffer reads as the empty text. Raises RuntimeError
// when the text holds a number too large to read.
bool flag_reads_set(const std::optional<registry::Value>& flag) {
    constexpr std::size_t kBufferSize = 255;
    if (!flag || flag->data.empty() || flag->data.size() > kBufferSize) return false;
    std::string text(kBufferSize, ' ');
    std::copy(flag->data.begin(), flag->data.end(), text.begin());
    if (flag->type == REG_DWORD) {
        const auto byte = [&](int i) { return static_cast<unsigned char>(text[i]); };
        const auto single = static_cast<float>(byte(0) + 256.0 * byte(1) + 65536.0 * byte(2) +
                                               16777216.0 * byte(3));
        char digits[32];
        std::snprintf(digits, sizeof digits, "%03.0f", static_cast<double>(single));
        text = digits;
    }
    return velmarin::platform::read_number_leniently(text.substr(0, flag->data.size() - 1)) != 0;
}

// Whether the value holds a hash as new_hash makes them: text that begins
// with "$", with its terminating zero and no other.
bool is_hash(const registry::Value& value) {
    const std::string_view text = text_of(value);
    return value.type == REG_SZ && text.starts_with('$') && text.size() + 1 == value.data.size();
}

PasswordState unreadable(std::string why) {
    // Whether a password is set cannot be known: fail closed, so that damaged
    // settings never unlock the screen saver nor let a stored password be
    // replaced without it.
    PasswordState state;
    state.set = true;
    state.unreadable = std::move(why);
    return state;
}

PasswordState state_of(const registry::Document& document) {
    if (!document.readable())
        return unreadable(std::string(registry::describe(document.problem())));
    for (const std::string_view name : {kUsePassword, kPasswordHash}) {
        if (const auto line = document.unreadable_line(name))
            return unreadable("line " + std::to_string(*line) + " cannot be read");
    }
    PasswordState state;
    if (const auto hash = document.find(desktop_key(), kPasswordHash)) {
        if (!is_hash(*hash))
            return unreadable("the line of " + std::string(kPasswordHash) + " cannot be read");
        state.hash = text_of(*hash);
    }
    try {
        state.set = flag_reads_set(document.find(desktop_key(), kUsePassword));
    } catch (const RuntimeError&) {
        return unreadable("the line of " + std::string(kUsePassword) + " cannot be read");
    }
    return state;
}

PasswordState read_state() {
    return state_of(registry::load());
}

bool matches(const std::string& password, const std::string& hash) {
    if (hash.empty() || hash.front() != '$') return false;
    CryptArea area;
    const char* computed = area.hash(password, hash.c_str());
    return computed != nullptr && equal_in_constant_time(computed, hash);
}

std::string new_hash(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (::crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
        throw RuntimeError(ErrorNumber::unsupported, "no salt for the password hash");
    }
    CryptArea area;
    const char* hash = area.hash(password, setting);
    if (hash == nullptr || hash[0] != '$') {
        throw RuntimeError(ErrorNumber::unsupported, "the password could not be hashed");
    }
    return hash;
}

enum class Stored { stored, changed_meanwhile, unreadable };

struct StoreOutcome {
    Stored stored = Stored::stored;
    std::string unreadable;  // why, when the settings could not be read
};

// The hash and the flag change together, in one replacement of the file, and
// only while the file still holds the state the user was checked against.
StoreOutcome store_password(const std::string& password, const PasswordState& checked) {
    // Hashed before the file is locked: the hash takes its time on purpose.
    const std::string hash = password.empty() ? std::string() : new_hash(password);
    StoreOutcome outcome;
    registry::update([&](registry::Document& document) {
        const PasswordState now = state_of(document);
        if (!now.unreadable.empty()) {
            outcome = {Stored::unreadable, now.unreadable};
            return false;
        }
        if (now != checked) {
            outcome.stored = Stored::changed_meanwhile;
            return false;
        }
        if (password.empty()) {
            document.remove(desktop_key(), kPasswordHash);
            document.set(desktop_key(), kUsePassword, registry::dword_value(0));
        } else {
            document.set(desktop_key(), kPasswordHash, registry::string_value(hash));
            document.set(desktop_key(), kUsePassword, registry::dword_value(1));
        }
        return true;
    });
    return outcome;
}

void tell(HWND owner, const std::string& text) {
    velmarin::platform::dialog_driver().run_modal(DialogSpec{
        owner, "Change Password", text, velmarin::platform::DialogIcon::none, {}, {"OK"}});
}

// Says that the settings cannot be read, where they lie and why, so that the
// user knows what to put right.
void tell_unreadable(HWND owner, const std::string& why) {
    std::string where;
    try {
        where = registry::file_path().string() + ": ";
    } catch (const RuntimeError& error) {
        where = std::string(error.what()) + "; ";
    }
    tell(owner, std::string(kUnreadable) + "\n\n" + where + why + ".");
}

}  // namespace

DWORD PwdChangePasswordA(LPCSTR lpcRegkeyname, HWND hwnd, DWORD uiReserved1, DWORD uiReserved2) {
    (void)uiReserved1;
    (void)uiReserved2;
    if (lpcRegkeyname == nullptr || ::strcasecmp(lpcRegkeyname, "SCRSAVE") != 0)
        return ERROR_BAD_PROVIDER;

    for (;;) {
        const PasswordState state = read_state();
        if (!state.unreadable.empty()) {
            tell_unreadable(hwnd, state.unreadable);
            return ERROR_CANTWRITE;
        }
        // The old password is asked for exactly when one is stored, whatever
        // the flag says: without it no one could set a first password, and
        // with it anyone at the desktop could replace the one stored.
        const bool has_old = !state.hash.empty();
        DialogSpec spec{hwnd,
                        "Change Password",
                        "Change the password of the screen saver.",
                        velmarin::platform::DialogIcon::none,
                        {},
                        {"OK", "Cancel"}};
        if (has_old) spec.fields.push_back(DialogField{"Old password:", true});
        spec.fields.push_back(DialogField{"New password:", true});
        spec.fields.push_back(DialogField{"Confirm new password:", true});

        DialogResult answer = velmarin::platform::dialog_driver().run_modal(spec);
        const WipeOnExit wipe(answer.values);
        if (answer.button != 0 || answer.values.size() != spec.fields.size())
            return ERROR_CANCELLED;

        const std::string* old_password = has_old ? &answer.values[0] : nullptr;
        const std::string& new_password = answer.values[has_old ? 1 : 0];
        const std::string& confirmation = answer.values[has_old ? 2 : 1];
        if (old_password != nullptr && !matches(*old_password, state.hash)) {
            tell(hwnd, "The old password is not correct.");
            continue;
        }
        if (new_password != confirmation) {
            tell(hwnd, "The passwords did not match.");
            continue;
        }
        if (new_password.size() > velmarin::platform::kMaxFieldBytes) {
            tell(hwnd, "The new password is too long.");
            continue;
        }
        StoreOutcome outcome;
        try {
            outcome = store_password(new_password, state);
        } catch (const RuntimeError&) {
            tell(hwnd, "The password could not be saved.");
            return ERROR_CANTWRITE;
        }
        switch (outcome.stored) {
            case Stored::stored:
                return ERROR_SUCCESS;
            case Stored::changed_meanwhile:
                // Asked again, now against the password that is stored.
                tell(hwnd, "The password was changed meanwhile.");
                continue;
            case Stored::unreadable:
                tell_unreadable(hwnd, outcome.unreadable);
                return ERROR_CANTWRITE;
        }
    }
}

BOOL VerifyScreenSavePwd(HWND hwnd) {
    const PasswordState state = read_state();
    if (!state.set) return TRUE;
    DialogResult answer = velmarin::platform::dialog_driver().run_modal(
        DialogSpec{hwnd,
                   "Screen Saver",
                   "Type the password of the screen saver.",
                   velmarin::platform::DialogIcon::none,
                   {DialogField{"Password:", true}},
                   {"OK", "Cancel"}});
    const WipeOnExit wipe(answer.values);
    if (answer.button != 0 || answer.values.size() != 1) return FALSE;
    return matches(answer.values[0], state.hash) ? TRUE : FALSE;
}
