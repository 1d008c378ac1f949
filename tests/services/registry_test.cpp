/*
 * Writes one registry file of good values mixed with lines that cannot be read, then checks
 * through RegOpenKeyExA, RegQueryValueExA and RegCloseKey which values come back, with which type
 * and bytes, and which are not found. read_value wraps the open, query and close sequence so each
 * case yields a Read holding status, type, size and data. The Registry fixture rewrites kFixture
 * before every test, so a test that replaces or removes the file cannot affect the next. Later
 * tests cover the root keys, closed and foreign handles, buffer sizes, arbitrary file contents and
 * a missing file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services_fixture.h"
#include "velmarin/platform/advapi32.h"

namespace velmarin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the bytes a string value reads as: its characters followed by one terminating zero, so
// "yes" gives 4 bytes. Expected sizes therefore include that zero.
Bytes text_bytes(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// 254 characters plus the zero make 255 bytes, exactly read_value's default buffer, so Long reads
// whole. 255 characters need 256 bytes, so TooLong must report ERROR_MORE_DATA.
const std::string kLong254(254, 'x');
const std::string kLong255(255, 'y');

// Good values among lines that cannot be read; each root key has a section.
const std::string kFixture =
    "REGEDIT4\r\n"
    "\r\n"
    "; the desktop\r\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
    "\"ScreenSaveUsePassword\"=dword:00000001\r\n"
    "this line is not a value\r\n"
    "\"Wallpaper\"=\"C:\\\\WINDOWS\\\\web\\\\bliss.bmp\"\r\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    "\"Unclosed\"=\"no closing quote\r\n"
    "\"BadDword\"=dword:xyz\r\n"
    "\"BadEscape\"=\"a\\nb\"\r\n"
    "\"Binary\"=hex:01,02,\\\r\n"
    "  03,ff\r\n"
    "\"Expand\"=hex(2):41,00\r\n"
    "\"BrokenHex\"=hex:zz,\\\r\n"
    "\"Swallowed\"=\"a line of the broken value\"\r\n"
    "@=\"default text\"\r\n"
    "\"Long\"=\"" +
    kLong254 +
    "\"\r\n"
    "\"TooLong\"=\"" +
    kLong255 +
    "\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "\"Twice\"=\"first\"\r\n"
    "\"Twice\"=\"second\"\r\n"
    "\"TwoReturns\"=dword:00000002\r\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\control panel\\DESKTOP]\r\n"
    "\"Later\"=\"yes\"\r\n"
    "[-HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
    "\"Ghost\"=\"deleted key\"\r\n"
    "[HKEY_NOWHERE\\Control Panel\\Desktop]\r\n"
    "\"Lost\"=\"unknown root\"\r\n"
    "[HKEY_CLASSES_ROOT\\Velmarin]\r\n\"Root\"=dword:00000000\r\n"
    "[HKEY_CURRENT_USER\\Velmarin]\r\n\"Root\"=dword:00000001\r\n"
    "[HKEY_LOCAL_MACHINE\\Velmarin]\r\n\"Root\"=dword:00000002\r\n"
    "[HKEY_USERS\\Velmarin]\r\n\"Root\"=dword:00000003\r\n"
    "[HKEY_PERFORMANCE_DATA\\Velmarin]\r\n\"Root\"=dword:00000004\r\n"
    "[HKEY_CURRENT_CONFIG\\Velmarin]\r\n\"Root\"=dword:00000005\r\n"
    "[HKEY_DYN_DATA\\Velmarin]\r\n\"Root\"=dword:2A\r\n";

// Outcome of one read_value call. The defaults match no status or type the cases expect, so a
// field the API never set shows up as a mismatch.
struct Read {
    LONG status = -1;
    DWORD type = 0xFFFF;
    DWORD size = 0;
    Bytes data;
};

// Opens the key, reads the value into a buffer of the given size, closes.
Read read_value(HKEY root, const char* key, const char* value, DWORD buffer_size = 255) {
    Read read;
    HKEY opened = 0;
    // When the open fails, the Read returns with that status and empty data, so the not-found
    // cases compare only the status.
    read.status = RegOpenKeyExA(root, key, 0, KEY_READ, &opened);
    if (read.status != ERROR_SUCCESS) return read;
    // The buffer is pre-filled with spaces so that bytes the query did not write stay visible
    // instead of passing as zeros. On success it is cut to the reported size, so data matches only
    // when exactly that many bytes were written.
    read.data.assign(buffer_size, 0x20);
    read.size = buffer_size;
    read.status =
        RegQueryValueExA(opened, value, nullptr, &read.type, read.data.data(), &read.size);
    if (read.status == ERROR_SUCCESS) read.data.resize(read.size);
    // Every successful open is closed and checked, which also proves the handle stayed valid
    // through the query.
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    return read;
}

class Registry : public ServicesFolder {
  protected:
    void SetUp() override {
        ServicesFolder::SetUp();
        // Every test starts from kFixture. Tests that need other contents call write_registry
        // again or remove the file.
        write_registry(kFixture);
    }
};

TEST_F(Registry, ReadsStringDwordAndHexValuesAmongBrokenLines) {
    struct Case {
        const char* value;
        DWORD type;
        Bytes data;
    };
    // "wallpaper" shows that value names ignore letter case. Both "" and nullptr name the @
    // default value. Twice shows that the later line wins. TwoReturns shows that a doubled
    // carriage return still ends the line. Later comes from a section whose path differs only in
    // case, so it joins the same key, and the [-...] header that follows does not remove it.
    const Case cases[] = {
        {"ScreenSaveUsePassword", REG_DWORD, {1, 0, 0, 0}},
        {"Wallpaper", REG_SZ, text_bytes("C:\\WINDOWS\\web\\bliss.bmp")},
        {"wallpaper", REG_SZ, text_bytes("C:\\WINDOWS\\web\\bliss.bmp")},
        {"Quote", REG_SZ, text_bytes("say \"hi\"")},
        {"Binary", REG_BINARY, {1, 2, 3, 0xff}},
        {"Expand", REG_EXPAND_SZ, {0x41, 0}},
        {"", REG_SZ, text_bytes("default text")},
        {nullptr, REG_SZ, text_bytes("default text")},
        {"Long", REG_SZ, text_bytes(kLong254)},
        {"Empty", REG_SZ, {0}},
        {"Twice", REG_SZ, text_bytes("second")},
        {"TwoReturns", REG_DWORD, {2, 0, 0, 0}},
        {"Later", REG_SZ, text_bytes("yes")},
    };
    for (const auto& c : cases) {
        // A null name cannot be streamed into a failure message, so "(null)" stands for it.
        const char* name = c.value == nullptr ? "(null)" : c.value;
        const Read read = read_value(HKEY_CURRENT_USER, "Control Panel\\Desktop", c.value);
        ASSERT_EQ(read.status, ERROR_SUCCESS) << name;
        EXPECT_EQ(read.type, c.type) << name;
        EXPECT_EQ(read.size, c.data.size()) << name;
        EXPECT_EQ(read.data, c.data) << name;
    }
}

TEST_F(Registry, MissingKeysValuesAndUnreadableLinesAreNotFound) {
    struct Case {
        const char* key;
        const char* value;
        LONG status;
    };
    // Swallowed is missing because BrokenHex ends in a continuation backslash, which makes its
    // line part of the broken value. Ghost sits under a deletion header and Lost under an unknown
    // root. A leading separator or an empty path segment gives ERROR_BAD_PATHNAME rather than not
    // found.
    const Case cases[] = {
        {"Control Panel\\Nothing", "Wallpaper", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "Missing", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "Unclosed", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "BadDword", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "BadEscape", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "BrokenHex", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "Swallowed", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "Ghost", ERROR_FILE_NOT_FOUND},
        {"Control Panel\\Desktop", "Lost", ERROR_FILE_NOT_FOUND},
        {"\\Control Panel", "x", ERROR_BAD_PATHNAME},
        {"Control Panel\\\\Desktop", "x", ERROR_BAD_PATHNAME},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_value(HKEY_CURRENT_USER, c.key, c.value).status, c.status)
            << c.key << " " << c.value;
    }
    // Letter case does not matter; a parent named only through its subkeys
    // exists; a closing separator is allowed.
    for (const char* key :
         {"CONTROL PANEL\\desktop", "Control Panel", "Control Panel\\Desktop\\"}) {
        HKEY opened = 0;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened), ERROR_SUCCESS)
            << key;
        EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    }
    // The handle starts non-zero to prove that a failed open clears it to 0.
    HKEY opened = 12345;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Nothing", 0, KEY_READ, &opened),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(opened, 0u);
}

TEST_F(Registry, EachRootKeyIsAcceptedAndNoOtherHandle) {
    // Adding index to HKEY_CLASSES_ROOT assumes the seven predefined roots are consecutive
    // handles, in the order of the fixture's sections. Each section stores its own index, except
    // HKEY_DYN_DATA, whose two-digit dword:2A reads as 42. This also shows that short hex digits
    // are accepted.
    for (DWORD index = 0; index < 7; ++index) {
        const Read read = read_value(HKEY_CLASSES_ROOT + index, "Velmarin", "Root");
        ASSERT_EQ(read.status, ERROR_SUCCESS) << index;
        const DWORD expected = index == 6 ? 42 : index;
        EXPECT_EQ(read.data, (Bytes{static_cast<std::uint8_t>(expected), 0, 0, 0})) << index;
    }
    HKEY opened = 0;
    // These handles are neither roots nor returned by any open, so both the open and the query
    // must refuse them.
    for (HKEY refused : {HKEY{0x80000007}, HKEY{0}, HKEY{12345}}) {
        EXPECT_EQ(RegOpenKeyExA(refused, "Velmarin", 0, KEY_READ, &opened), ERROR_INVALID_HANDLE)
            << refused;
        EXPECT_EQ(RegQueryValueExA(refused, "Root", nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
    }
    // A closed key's handle is refused like any other.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Velmarin", 0, KEY_READ, &opened), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    // After the close, the same handle is refused by the query, and a second close also fails.
    EXPECT_EQ(RegQueryValueExA(opened, "Root", nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
    // Requesting write access is denied, so only read access opens a key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Velmarin", 0, KEY_READ | KEY_SET_VALUE, &opened),
              ERROR_ACCESS_DENIED);
}

TEST_F(Registry, BufferSizesFollowTheWindowsContract) {
    HKEY opened = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &opened),
              ERROR_SUCCESS);

    // 255 characters and their zero do not fit 255 bytes: the size needed.
    Bytes buffer(255, 0x20);
    // TooLong needs 255 characters plus the zero, which is 256 bytes. The 255-byte buffer fails
    // with ERROR_MORE_DATA, and size is raised to the 256 needed while the type is still reported.
    DWORD size = 255;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(opened, "TooLong", nullptr, &type, buffer.data(), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(type, REG_SZ);

    // No buffer: the size alone.
    size = 0;
    // With no data pointer, the call succeeds and only fills size with the bytes the value needs,
    // here the path plus its zero.
    EXPECT_EQ(RegQueryValueExA(opened, "Wallpaper", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, text_bytes("C:\\WINDOWS\\web\\bliss.bmp").size());

    DWORD reserved = 0;
    // A non-null reserved pointer is rejected, as is a data buffer given without a size pointer.
    EXPECT_EQ(RegQueryValueExA(opened, "Wallpaper", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(opened, "Wallpaper", nullptr, nullptr, buffer.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
}

TEST_F(Registry, AnyFileReadsWithoutHarm) {
    std::string junk = "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n";
    // The multiplier is odd, so each run of 256 values of i covers every byte value once, and 4096
    // bytes hold each value 16 times.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
    // The Deep value ends in a continuation with 200000 commas. The next line is a section header
    // made of 100000 backslashes. Neither may stop the good section that follows from being read.
    junk += "\n\"Deep\"=hex:" + std::string(200000, ',') + "\\\n";
    junk += "\n[" + std::string(100000, '\\') + "]\n";
    junk += "[HKEY_CURRENT_USER\\A]\n\"Good\"=\"after the junk\"\n";
    junk += "\"Tail\"=hex:01,\\";  // a continuation at the very end

    struct Case {
        const char* what;
        std::string text;
        bool good_readable;
    };
    // Only a file that starts with the REGEDIT4 header is read. No header, the newer header or an
    // empty file all leave Good unfound.
    const Case cases[] = {
        {"junk between good lines", junk, true},
        {"no header", "[HKEY_CURRENT_USER\\A]\n\"Good\"=\"after the junk\"\n", false},
        {"the newer header",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"Good\"=\"x\"\n", false},
        {"empty file", "", false},
    };
    for (const auto& c : cases) {
        write_registry(c.text);
        const Read read = read_value(HKEY_CURRENT_USER, "A", "Good");
        if (c.good_readable) {
            ASSERT_EQ(read.status, ERROR_SUCCESS) << c.what;
            EXPECT_EQ(read.data, text_bytes("after the junk")) << c.what;
            // Tail's data is cut off by the end of the file after "01,", yet it still reads as the
            // single byte 1.
            EXPECT_EQ(read_value(HKEY_CURRENT_USER, "A", "Tail").data, (Bytes{1})) << c.what;
        } else {
            EXPECT_EQ(read.status, ERROR_FILE_NOT_FOUND) << c.what;
        }
    }
}

TEST_F(Registry, AMissingFileIsAnEmptyRegistry) {
    std::filesystem::remove(registry_);
    EXPECT_EQ(read_value(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper").status,
              ERROR_FILE_NOT_FOUND);
    HKEY opened = 0;
    // Even with no file, opening the root itself with a null subkey succeeds, while every value
    // under it is not found.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(opened, "Wallpaper", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
}

}  // namespace
}  // namespace velmarin::test
