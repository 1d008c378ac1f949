#include <crypt.h>
#include <strings.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry_file.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/error.h"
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
constexpr const char* kUnreadable =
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
    bool set = false;
    std::string hash;         // empty when the registry holds none
    bool unreadable = false;  // the settings file exists but cannot be read
    bool operator==(const PasswordState&) const = default;
};

std::string_view text_of(const registry::Value& value) {
    std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    return text.substr(0, text.find('\0'));
}

// "ScreenSaveUsePassword" is off only in the forms that say off to every
// reader: no value, the dword 0 this provider writes, the text "0" and the
// empty text. Any other value counts as on, one this provider cannot make
// sense of included: a program that reads the flag its own way, leniently as
// a number say, may take it as on, and the check must then ask.
bool flag_is_set(const std::optional<registry::Value>& flag) {
    if (!flag) return false;
    if (flag->type == REG_DWORD && flag->data.size() == 4) {
        return flag->data != std::vector<std::uint8_t>(4, 0);
    }
    if (flag->type == REG_SZ) {
        const std::string_view text = text_of(*flag);
        return !(text.empty() || text == "0");
    }
    return true;
}

PasswordState state_of(const registry::Document& document) {
    PasswordState state;
    if (!document.readable()) {
        // Whether a password is set cannot be known: fail closed, so that a
        // damaged settings file never unlocks the screen saver.
        state.set = true;
        state.unreadable = true;
        return state;
    }
    state.set = flag_is_set(document.find(desktop_key(), kUsePassword));
    if (const auto hash = document.find(desktop_key(), kPasswordHash);
        hash && hash->type == REG_SZ) {
        state.hash = text_of(*hash);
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

// The hash and the flag change together, in one replacement of the file, and
// only while the file still holds the state the user was checked against.
Stored store_password(const std::string& password, const PasswordState& checked) {
    // Hashed before the file is locked: the hash takes its time on purpose.
    const std::string hash = password.empty() ? std::string() : new_hash(password);
    Stored outcome = Stored::stored;
    registry::update([&](registry::Document& document) {
        const PasswordState now = state_of(document);
        if (now.unreadable) {
            outcome = Stored::unreadable;
            return false;
        }
        if (now != checked) {
            outcome = Stored::changed_meanwhile;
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

}  // namespace

DWORD PwdChangePasswordA(LPCSTR lpcRegkeyname, HWND hwnd, DWORD uiReserved1, DWORD uiReserved2) {
    (void)uiReserved1;
    (void)uiReserved2;
    if (lpcRegkeyname == nullptr || ::strcasecmp(lpcRegkeyname, "SCRSAVE") != 0)
        return ERROR_BAD_PROVIDER;

    for (;;) {
        const PasswordState state = read_state();
        if (state.unreadable) {
            tell(hwnd, kUnreadable);
            return ERROR_CANTWRITE;
        }
        DialogSpec spec{hwnd,
                        "Change Password",
                        "Change the password of the screen saver.",
                        velmarin::platform::DialogIcon::none,
                        {},
                        {"OK", "Cancel"}};
        if (state.set) spec.fields.push_back(DialogField{"Old password:", true});
        spec.fields.push_back(DialogField{"New password:", true});
        spec.fields.push_back(DialogField{"Confirm new password:", true});

        DialogResult answer = velmarin::platform::dialog_driver().run_modal(spec);
        const WipeOnExit wipe(answer.values);
        if (answer.button != 0 || answer.values.size() != spec.fields.size())
            return ERROR_CANCELLED;

        const std::string* old_password = state.set ? &answer.values[0] : nullptr;
        const std::string& new_password = answer.values[state.set ? 1 : 0];
        const std::string& confirmation = answer.values[state.set ? 2 : 1];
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
        Stored outcome = Stored::stored;
        try {
            outcome = store_password(new_password, state);
        } catch (const RuntimeError&) {
            tell(hwnd, "The password could not be saved.");
            return ERROR_CANTWRITE;
        }
        switch (outcome) {
            case Stored::stored:
                return ERROR_SUCCESS;
            case Stored::changed_meanwhile:
                // Asked again, now against the password that is stored.
                tell(hwnd, "The password was changed meanwhile.");
                continue;
            case Stored::unreadable:
                tell(hwnd, kUnreadable);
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
