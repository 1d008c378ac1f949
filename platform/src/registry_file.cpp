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

// The lines that record a value, wrapped as regedit wraps hex data.
std::vector<std::string> entry_lines(std::string_view name, const Value& value) {
    std::string line = name.empty() ? std::string("@") : quoted(name);
    line += '=';
    const auto& data = value.data;
    const bool plain_text = value.type == REG_SZ && !data.empty() && data.back() == 0 &&
                            std::none_of(data.begin(), data.end() - 1, [](std::uint8_t b) {
                                return b == 0 || b == '\n' || b == '\r';
                            });
    if (plain_text) {
        line +=
            quoted(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
        return {line};
    }
    char digits[16];
    if (value.type == REG_DWORD && data.size() == 4) {
        const DWORD number =
            data[0] | (DWORD{data[1]} << 8) | (DWORD{data[2]} << 16) | (DWORD{data[3]} << 24);
        std::snprintf(digits, sizeof digits, "%08x", number);
        return {line + "dword:" + digits};
    }
    if (value.type == REG_BINARY) {
        line += "hex:";
    } else {
        std::snprintf(digits, sizeof digits, "%x", value.type);
        line += std::string("hex(") + digits + "):";
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        line += digits;
        if (i + 1 == data.size()) break;
        line += ',';
        if ((i + 1) % kHexBytesPerLine == 0) {
            lines.push_back(line + "\\");
            line = "  ";
        }
    }
    lines.push_back(line);
    return lines;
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

Document Document::empty() {
    return parse("REGEDIT4\n\n");
}

Document Document::parse(std::string_view text) {
    Document document;
    if (text.size() > kMaxFileSize) return document;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    document.lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                            1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        document.lines_.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    document.readable_ = !document.lines_.empty() && trim(document.lines_[0]) == "REGEDIT4";
    if (!document.readable_) document.lines_.clear();
    document.index();
    return document;
}

void Document::index() {
    sections_.clear();
    entries_.clear();
    for (std::size_t i = 1; i < lines_.size();) {
        const std::string_view line = trim(lines_[i]);
        if (line.empty()) {
            ++i;
            continue;
        }
        if (line.front() == '[') {
            sections_.push_back({read_section_header(line), i});
            ++i;
            continue;
        }
        if (sections_.empty()) {
            ++i;
            continue;
        }
        Section& section = sections_.back();
        std::size_t line_count = 1;
        if (section.key) {
            // A line that makes no entry still tells how many lines it takes.
            if (auto entry = read_entry(i, line_count)) {
                entry->section = sections_.size() - 1;
                entries_.push_back(std::move(*entry));
            }
        }
        section.last_line = i + line_count - 1;
        i += line_count;
    }
}

std::optional<Document::Entry> Document::read_entry(std::size_t first,
                                                    std::size_t& line_count) const {
    line_count = 1;
    std::string_view rest = trim(lines_[first]);
    Entry entry;
    entry.first_line = first;
    if (rest.front() == '@') {
        rest.remove_prefix(1);
    } else {
        auto name = read_quoted(rest);
        if (!name) return std::nullopt;
        entry.name = std::move(*name);
    }
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=') return std::nullopt;
    rest = trim(rest.substr(1));

    if (!rest.empty() && rest.front() == '"') {
        auto text = read_quoted(rest);
        if (!text || !trim(rest).empty()) return std::nullopt;
        entry.value = string_value(*text);
    } else if (starts_with_name(rest, "dword:")) {
        const auto number = read_hex_number(trim(rest.substr(6)));
        if (!number) return std::nullopt;
        entry.value = dword_value(*number);
    } else if (starts_with_name(rest, "hex")) {
        // The value's lines: this one and as many more as end in a backslash.
        // They are the value's whether or not its bytes can be read, so that
        // no line is read twice.
        std::size_t last = first;
        while (last + 1 < lines_.size() && trim(lines_[last]).ends_with('\\')) ++last;
        line_count = last - first + 1;
        rest.remove_prefix(3);
        entry.value.type = REG_BINARY;
        if (!rest.empty() && rest.front() == '(') {
            const std::size_t close = rest.find(')');
            if (close == std::string_view::npos) return std::nullopt;
            const auto type = read_hex_number(rest.substr(1, close - 1));
            if (!type) return std::nullopt;
            entry.value.type = *type;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':') return std::nullopt;
        rest.remove_prefix(1);
        std::string list;
        for (std::size_t line = first; line <= last; ++line) {
            if (line > first) rest = lines_[line];
            rest = trim(rest);
            if (rest.ends_with('\\')) rest.remove_suffix(1);
            if (list.size() + rest.size() > kMaxValueLength) return std::nullopt;
            list += rest;
        }
        std::string_view bytes = list;
        while (!bytes.empty()) {
            const std::size_t comma = bytes.find(',');
            const std::string_view token = trim(bytes.substr(0, comma));
            bytes.remove_prefix(comma == std::string_view::npos ? bytes.size() : comma + 1);
            if (token.empty()) continue;
            const auto byte = token.size() <= 2 ? read_hex_number(token) : std::nullopt;
            if (!byte) return std::nullopt;
            entry.value.data.push_back(static_cast<std::uint8_t>(*byte));
        }
    } else {
        return std::nullopt;
    }
    entry.line_count = line_count;
    return entry;
}

bool Document::in_key(const Entry& entry, const KeyPath& key) const {
    return same_key(*sections_[entry.section].key, key);
}

bool Document::key_exists(const KeyPath& key) const {
    return std::any_of(sections_.begin(), sections_.end(), [&](const Section& section) {
        return section.key && is_prefix(key, *section.key);
    });
}

std::optional<Value> Document::find(const KeyPath& key, std::string_view name) const {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (in_key(*entry, key) && same_name(entry->name, name)) return entry->value;
    }
    return std::nullopt;
}

std::vector<Document::Item> Document::items() const {
    std::vector<Item> items;
    items.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        items.push_back({*sections_[entry.section].key, entry.name, entry.value});
    }
    return items;
}

void Document::remove(const KeyPath& key, std::string_view name) {
    // One pass that keeps every line no matching entry takes, however many
    // entries match.
    std::vector<bool> dropped(lines_.size(), false);
    for (const Entry& entry : entries_) {
        if (!in_key(entry, key) || !same_name(entry.name, name)) continue;
        std::fill_n(dropped.begin() + static_cast<std::ptrdiff_t>(entry.first_line),
                    entry.line_count, true);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (dropped[i]) continue;
        if (kept != i) lines_[kept] = std::move(lines_[i]);
        ++kept;
    }
    lines_.resize(kept);
    index();
}

void Document::set(const KeyPath& key, std::string_view name, const Value& value) {
    remove(key, name);
    const std::vector<std::string> lines = entry_lines(name, value);
    const auto section = std::find_if(sections_.rbegin(), sections_.rend(), [&](const Section& s) {
        return s.key && same_key(*s.key, key);
    });
    if (section != sections_.rend()) {
        auto at = lines_.begin() + static_cast<std::ptrdiff_t>(section->last_line + 1);
        // A line that asks for a continuation would take the new value as
        // its own; a blank line ends it.
        if (trim(lines_[section->last_line]).ends_with('\\')) at = lines_.emplace(at) + 1;
        lines_.insert(at, lines.begin(), lines.end());
    } else {
        if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + key_text(key) + "]");
        lines_.insert(lines_.end(), lines.begin(), lines.end());
    }
    index();
}

std::string Document::text() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace velmarin::platform::registry
