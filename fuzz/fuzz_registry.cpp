// The registry file's reader and editor on any text: reading never goes
// wrong, and a document read, changed, written and read again holds the same
// values, the changed one as it was given.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

// The registry file is the platform's own; its reader is reached here directly.
#include "../platform/src/registry_file.h"

namespace {

using velmarin::fuzz::require;

namespace registry = velmarin::platform::registry;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool remove = input.ConsumeBool();
    const std::size_t which = input.ConsumeIntegral<std::uint16_t>();
    // Names never hold a line break: the format has no way to write one.
    std::string name = input.ConsumeRandomLengthString(64);
    std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
    registry::Value value;
    value.type = input.ConsumeBool() ? input.ConsumeIntegralInRange<DWORD>(0, 8)
                                     : input.ConsumeIntegral<DWORD>();
    value.data = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 200));
    const std::string text = input.ConsumeRemainingBytesAsString();

    registry::Document document = registry::Document::parse(text);
    if (!document.readable()) return 0;
    require(registry::Document::parse(document.text()).items() == document.items(),
            "writing and reading again changes the values");

    // A key the file names, or one it may not.
    const auto items = document.items();
    const registry::KeyPath key =
        items.empty() ? registry::KeyPath{"HKEY_CURRENT_USER", "Control Panel", "Desktop"}
                      : items[which % items.size()].key;
    if (remove) {
        document.remove(key, name);
        require(!document.find(key, name), "a removed value is still there");
    } else {
        document.set(key, name, value);
        require(document.find(key, name) == value, "a value set reads otherwise");
    }
    const registry::Document again = registry::Document::parse(document.text());
    require(again.readable(), "a changed document cannot be read again");
    require(again.items() == document.items(), "a changed document reads otherwise");
    return 0;
}
