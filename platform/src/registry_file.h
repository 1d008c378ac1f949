// The registry file: reading the REGEDIT4 text, and editing it line by line so
// that everything the editor does not touch (other keys and values, comments,
// lines it cannot read) stays exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarin/platform/advapi32.h"

namespace velmarin::platform::registry {

// The largest registry file that is read; a larger one cannot be read.
inline constexpr std::size_t kMaxFileSize = 8u << 20;

struct Value {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
    bool operator==(const Value&) const = default;
};

Value string_value(std::string_view text);  // REG_SZ with its terminating zero
Value dword_value(DWORD value);

// A key by its names: the root key's full name first, then the subkeys.
using KeyPath = std::vector<std::string>;

bool same_name(std::string_view a, std::string_view b);

// Why the registry cannot be read.
enum class Problem {
    none,
    not_regedit4,
    too_large,  // larger than kMaxFileSize
    not_regular_file,
    link,
    others_can_write,         // the file is not the user's own, or group or others may write it
    folder_others_can_write,  // the same of its folder
    cannot_read,              // the file or its folder cannot be opened or read
};

// A few words for the user on why: "another user can write to it".
std::string_view describe(Problem problem);

// The full name of a root key, or nothing for any other handle.
std::optional<std::string_view> root_key_name(HKEY key);

class Document {
  public:
    // A registry with no keys, as a missing file is.
    static Document empty();
    // Never fails: a text that is not REGEDIT4 gives a document that holds
    // nothing and cannot be stored. The document keeps the text itself and
    // reads it where it lies: a query walks the text anew and holds nothing
    // for each line, so that a document takes hardly more memory than its
    // text, whatever the lines are.
    static Document parse(std::string text);

    // A document that holds nothing and cannot be stored, for the reason.
    static Document unreadable(Problem problem);

    // Whether the text was a REGEDIT4 file within the size limits.
    bool readable() const { return problem_ == Problem::none; }
    Problem problem() const { return problem_; }

    // Whether a section names the key, or a key below it.
    bool key_exists(const KeyPath& key) const;
    // The value the file gives last for the name, if any.
    std::optional<Value> find(const KeyPath& key, std::string_view name) const;
    // The number of the first line (the file's first being 1) that begins
    // with the name in quotes, under any key, but gives no value: its value
    // cannot be read, or no key can be told for it (it lies before every
    // section, under a header that cannot be read, or among another value's
    // continued lines). Such a line may be meant to hold the value.
    std::optional<std::size_t> unreadable_line(std::string_view name) const;

    struct Item {
        KeyPath key;
        std::string name;
        Value value;
        bool operator==(const Item&) const = default;
    };
    // Every value the file gives, in the file's order.
    std::vector<Item> items() const;

    void set(const KeyPath& key, std::string_view name, const Value& value);
    void remove(const KeyPath& key, std::string_view name);

    const std::string& text() const { return text_; }

  private:
    struct Step;
    // Calls visit with each step of the lines after the header, in order.
    template <class Visit>
    void walk(Visit&& visit) const;

    std::string text_;
    std::size_t body_ = 0;  // where the line after the header starts
    Problem problem_ = Problem::cannot_read;
};

// Where the registry file lies: $VELMARIN_REGISTRY (an absolute path), else
// $XDG_CONFIG_HOME/velmarin/registry.reg, else ~/.config/velmarin/registry.reg.
std::filesystem::path file_path();

// The registry as the file holds it now. A missing file, or a missing folder,
// is an empty registry. These give a document that is not readable(), without
// waiting on anything: a path that is not a regular file (a FIFO, a device, a
// folder, a symbolic link, which is never followed, dangling or not), a file
// or folder that is not the user's own or that group or others may write, a
// file larger than kMaxFileSize, and text that is not REGEDIT4. A temporary file that an earlier
// writer left behind, killed in the middle of its work, is removed on the way.
Document load();

// Changes the registry in one step: change gets the document as the file
// holds it now and returns whether to store it. Other writers wait from the
// read to the replacement, so that a change is never made to a file that
// another writer changed meanwhile. The new file (mode 0600) is written beside
// the old one and renamed over it, so that readers find the old file or the
// new one, never a part. Raises RuntimeError when
// a document to store is not readable() or the file cannot be replaced (the
// old file then stays as it was, and nothing new is left behind).
void update(const std::function<bool(Document&)>& change);

}  // namespace velmarin::platform::registry
