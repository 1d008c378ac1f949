#include "registry_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace velmarin::platform::registry {

namespace {

// Bounds that keep any file, however made, cheap to read: every step below is
// linear in the file's size.
constexpr std::size_t kMaxValueLength = 1u << 20;
constexpr std::size_t kMaxKeyNameLength = 255;
// Bytes a line of hex data holds when the file is written, as regedit wraps.
constexpr std::size_t kHexBytesPerLine = 25;

constexpr std::array<std::string_view, 7> kRootKeyNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// A carriage return counts as a blank: a line reads the same whatever line
// ends the file was written with, and so again once this editor has written
// it with its own.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_name(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && same_name(text.substr(0, prefix.size()), prefix);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One to eight hexadecimal digits and nothing else.
std::optional<DWORD> read_hex_number(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    DWORD value = 0;
    for (const char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<DWORD>(digit);
    }
    return value;
}

// A text in double quotes at the start of rest, with \\ and \" inside; rest
// moves past the closing quote.
std::optional<std::string> read_quoted(std::string_view& rest) {
    if (rest.empty() || rest.front() != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') {
            rest.remove_prefix(i + 1);
            return text;
        }
        if (c == '\\') {
            if (i + 1 >= rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '"'))
                return std::nullopt;
            ++i;
        }
        text += rest[i];
    }
    return std::nullopt;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// "[HKEY_...\A\B]": the key, or nothing when the header cannot be read
// (deletions "[-...]" included: this file only records keys).
std::optional<KeyPath> read_section_header(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    std::string_view inside = line.substr(1, line.size() - 2);
    KeyPath key;
    while (true) {
        const std::size_t end = inside.find('\\');
        const std::string_view name = inside.substr(0, end);
        if (name.empty() || name.size() > kMaxKeyNameLength) return std::nullopt;
        key.emplace_back(name);
        if (end == std::string_view::npos) break;
        inside.remove_prefix(end + 1);
    }
    const auto root =
        std::find_if(kRootKeyNames.begin(), kRootKeyNames.end(),
                     [&](std::string_view root_name) { return same_name(root_name, key[0]); });
    if (root == kRootKeyNames.end()) return std::nullopt;
    key[0] = *root;
    return key;
}

bool is_prefix(const KeyPath& prefix, const KeyPath& key) {
    if (prefix.size() > key.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (!same_name(prefix[i], key[i])) return false;
    }
    return true;
}

bool same_key(const KeyPath& a, const KeyPath& b) {
    return a.size() == b.size() && is_prefix(a, b);
}

std::string key_text(const KeyPath& key) {
    std::string text;
    for (const auto& name : key) {
        if (!text.empty()) text += '\\';
        text += name;
    }
    return text;
}

// The lines that record a value, each with its line feed, wrapped as
// regedit wraps hex data.
std::string entry_lines(std::string_view name, const Value& value) {
    std::string lines = name.empty() ? std::string("@") : quoted(name);
    lines += '=';
    const auto& data = value.data;
    const bool plain_text = value.type == REG_SZ && !data.empty() && data.back() == 0 &&
                            std::none_of(data.begin(), data.end() - 1, [](std::uint8_t b) {
                                return b == 0 || b == '\n' || b == '\r';
                            });
    if (plain_text) {
        lines +=
            quoted(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
        return lines + '\n';
    }
    char digits[16];
    if (value.type == REG_DWORD && data.size() == 4) {
        const DWORD number =
            data[0] | (DWORD{data[1]} << 8) | (DWORD{data[2]} << 16) | (DWORD{data[3]} << 24);
        std::snprintf(digits, sizeof digits, "%08x", number);
        return lines + "dword:" + digits + '\n';
    }
    if (value.type == REG_BINARY) {
        lines += "hex:";
    } else {
        std::snprintf(digits, sizeof digits, "%x", value.type);
        lines += std::string("hex(") + digits + "):";
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        lines += digits;
        if (i + 1 == data.size()) break;
        lines += ',';
        if ((i + 1) % kHexBytesPerLine == 0) lines += "\\\n  ";
    }
    return lines + '\n';
}

// The line that starts at offset, without its line feed, and where the next
// one starts.
struct Line {
    std::string_view text;
    std::size_t next = 0;
};

Line line_at(std::string_view text, std::size_t offset) {
    const std::size_t end = text.find('\n', offset);
    if (end == std::string_view::npos) return {text.substr(offset), text.size()};
    return {text.substr(offset, end - offset), end + 1};
}

// The start of a value's first line, up to its data: the name, or nothing
// when there is no name and "=" to read.
struct Head {
    std::string name;
    std::string_view data;  // trimmed
};

std::optional<Head> read_head(std::string_view line) {
    std::string_view rest = trim(line);
    Head head;
    if (rest.front() == '@') {
        rest.remove_prefix(1);
    } else {
        auto name = read_quoted(rest);
        if (!name) return std::nullopt;
        head.name = std::move(*name);
    }
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    head.data = trim(rest.substr(1));
    return head;
}

}  // namespace

Value string_value(std::string_view text) {
    Value value{REG_SZ, std::vector<std::uint8_t>(text.begin(), text.end())};
    value.data.push_back(0);
    return value;
}

Value dword_value(DWORD number) {
    return {REG_DWORD,
            {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
             static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string_view> root_key_name(HKEY key) {
    if (key < HKEY_CLASSES_ROOT || key > HKEY_DYN_DATA) return std::nullopt;
    return kRootKeyNames[key - HKEY_CLASSES_ROOT];
}

// One step of a walk over the lines after the header: a blank line, a
// section header, or a line that is not one of these, with the lines that
// continue it when it starts a hex value.
struct Document::Step {
    std::size_t begin = 0;   // where its first line starts
    std::size_t end = 0;     // where the line after its last one starts
    std::size_t line = 0;    // the number of its first line
    std::string_view first;  // its first line, trimmed
    std::string_view last;   // its last line, trimmed
    bool header = false;     // a section header, which section now names
    // The key of the section it lies in; none before the first header.
    const std::optional<KeyPath>* section = nullptr;
    // A value's start, in a section whose key can be read.
    std::optional<Head> head;

    // The value its lines give, if they can be read.
    std::optional<Value> value(std::string_view text) const;
};

std::optional<Value> Document::Step::value(std::string_view text) const {
    if (!head) return std::nullopt;
    std::string_view rest = head->data;
    if (!rest.empty() && rest.front() == '"') {
        auto quoted_text = read_quoted(rest);
        if (!quoted_text || !trim(rest).empty()) return std::nullopt;
        return string_value(*quoted_text);
    }
    if (starts_with_name(rest, "dword:")) {
        const auto number = read_hex_number(trim(rest.substr(6)));
        if (!number) return std::nullopt;
        return dword_value(*number);
    }
    if (!starts_with_name(rest, "hex")) return std::nullopt;
    rest.remove_prefix(3);
    Value value{REG_BINARY, {}};
    if (!rest.empty() && rest.front() == '(') {
        const std::size_t close = rest.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        const auto type = read_hex_number(rest.substr(1, close - 1));
        if (!type) return std::nullopt;
        value.type = *type;
        rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    rest.remove_prefix(1);
    std::string list;
    for (std::size_t offset = begin; offset < end;) {
        const Line line = line_at(text, offset);
        if (offset > begin) rest = line.text;
        rest = trim(rest);
        if (rest.ends_with('\\')) rest.remove_suffix(1);
        if (list.size() + rest.size() > kMaxValueLength) return std::nullopt;
        list += rest;
        offset = line.next;
    }
    std::string_view bytes = list;
    while (!bytes.empty()) {
        const std::size_t comma = bytes.find(',');
        const std::string_view token = trim(bytes.substr(0, comma));
        bytes.remove_prefix(comma == std::string_view::npos ? bytes.size() : comma + 1);
        if (token.empty()) continue;
        const auto byte = token.size() <= 2 ? read_hex_number(token) : std::nullopt;
        if (!byte) return std::nullopt;
        value.data.push_back(static_cast<std::uint8_t>(*byte));
    }
    return value;
}

template <class Visit>
void Document::walk(Visit&& visit) const {
    const std::string_view text = text_;
    std::optional<KeyPath> section_key;
    bool in_section = false;
    std::size_t number = 2;  // the header is the first line
    for (std::size_t offset = body_; offset < text.size();) {
        Step step;
        step.begin = offset;
        step.line = number++;
        Line line = line_at(text, offset);
        step.first = trim(line.text);
        step.last = step.first;
        step.end = line.next;
        if (!step.first.empty() && step.first.front() == '[') {
            section_key = read_section_header(step.first);
            in_section = true;
            step.header = true;
        } else if (!step.first.empty() && in_section && section_key) {
            step.head = read_head(step.first);
            // A hex value takes this line and as many more as end in a
            // backslash. They are the value's whether or not its bytes can
            // be read, so that no line is read twice.
            if (step.head && starts_with_name(step.head->data, "hex")) {
                while (step.last.ends_with('\\') && step.end < text.size()) {
                    line = line_at(text, step.end);
                    step.last = trim(line.text);
                    step.end = line.next;
                    ++number;
                }
            }
        }
        if (in_section) step.section = &section_key;
        visit(step);
        offset = step.end;
    }
}

std::string_view describe(Problem problem) {
    switch (problem) {
        case Problem::none:
            break;
        case Problem::not_regedit4:
            return "it is not a REGEDIT4 file";
        case Problem::too_large:
            static_assert(kMaxFileSize == 8u << 20, "the message names the limit");
            return "it is larger than 8 MiB";
        case Problem::not_regular_file:
            return "it is not a regular file";
        case Problem::link:
            return "it is a link, not a regular file";
        case Problem::others_can_write:
            return "another user can write to it";
        case Problem::folder_others_can_write:
            return "another user can write to its folder";
        case Problem::cannot_read:
            return "it cannot be read";
    }
    return "it can be read";
}

Document Document::unreadable(Problem problem) {
    Document document;
    document.problem_ = problem;
    return document;
}

Document Document::empty() {
    return parse("REGEDIT4\n\n");
}

Document Document::parse(std::string text) {
    Document document;
    if (text.size() > kMaxFileSize) return unreadable(Problem::too_large);
    const std::size_t header_start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const Line header = line_at(text, header_start);
    if (trim(header.text) != "REGEDIT4") return unreadable(Problem::not_regedit4);
    document.text_ = std::move(text);
    document.body_ = header.next;
    document.problem_ = Problem::none;
    return document;
}

bool Document::key_exists(const KeyPath& key) const {
    bool exists = false;
    walk([&](const Step& step) {
        if (step.header && *step.section) exists = exists || is_prefix(key, **step.section);
    });
    return exists;
}

std::optional<Value> Document::find(const KeyPath& key, std::string_view name) const {
    std::optional<Value> found;
    walk([&](const Step& step) {
        if (!step.head || !same_name(step.head->name, name) || !same_key(**step.section, key))
            return;
        if (auto value = step.value(text_)) found = std::move(value);
    });
    return found;
}

std::optional<std::size_t> Document::unreadable_line(std::string_view name) const {
    std::optional<std::size_t> found;
    walk([&](const Step& step) {
        if (found) return;
        std::size_t number = step.line;
        for (std::size_t offset = step.begin; offset < step.end; ++number) {
            const Line line = line_at(text_, offset);
            offset = line.next;
            std::string_view rest = trim(line.text);
            const auto named = read_quoted(rest);
            if (!named || !same_name(*named, name)) continue;
            if (number == step.line && step.value(text_)) continue;
            found = number;
            return;
        }
    });
    return found;
}

std::vector<Document::Item> Document::items() const {
    std::vector<Item> items;
    walk([&](const Step& step) {
        if (!step.head) return;
        if (auto value = step.value(text_))
            items.push_back({**step.section, step.head->name, std::move(*value)});
    });
    return items;
}

void Document::remove(const KeyPath& key, std::string_view name) {
    if (!readable()) return;
    // One pass that keeps every line no matching value takes, however many
    // values match.
    std::string kept;
    std::size_t copied = 0;
    walk([&](const Step& step) {
        if (!step.head || !same_name(step.head->name, name) || !same_key(**step.section, key) ||
            !step.value(text_)) {
            return;
        }
        if (kept.empty()) kept.reserve(text_.size());
        kept.append(text_, copied, step.begin - copied);
        copied = step.end;
    });
    if (copied == 0) return;
    kept.append(text_, copied);
    text_ = std::move(kept);
}

void Document::set(const KeyPath& key, std::string_view name, const Value& value) {
    if (!readable()) return;
    remove(key, name);
    // The end of the section's last line that is not blank, in the file's
    // last section of the key.
    std::optional<std::size_t> at;
    bool continued = false;
    walk([&](const Step& step) {
        if (step.section == nullptr || !*step.section || step.first.empty() ||
            !same_key(**step.section, key)) {
            return;
        }
        at = step.end;
        continued = step.last.ends_with('\\');
    });
    std::string lines;
    std::size_t insert_at = text_.size();
    if (at) {
        insert_at = *at;
        // A line that asks for a continuation would take the new value as
        // its own; a blank line ends it.
        if (text_[insert_at - 1] != '\n') lines += '\n';
        if (continued) lines += '\n';
    } else {
        if (text_.back() != '\n') text_ += '\n';
        // The file's last line, between the line feed before it and its own.
        const std::size_t feed = text_.size() - 1;
        const std::size_t before = feed == 0 ? std::string::npos : text_.rfind('\n', feed - 1);
        const std::size_t start = before == std::string::npos ? 0 : before + 1;
        if (!trim(std::string_view(text_).substr(start, feed - start)).empty()) lines += '\n';
        insert_at = text_.size();
        lines += "[" + key_text(key) + "]\n";
    }
    lines += entry_lines(name, value);
    text_.insert(insert_at, lines);
}

}  // namespace velmarin::platform::registry
