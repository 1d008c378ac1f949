#include "velmarin/forms/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "velmarin/forms/app.h"
#include "velmarin/forms/errors.h"
#include "velmarin/platform/leftovers.h"
#include "velmarin/platform/paths.h"
#include "velmarin/platform/wintypes.h"

namespace velmarin::forms {
namespace {

namespace fs = std::filesystem;

void expect_error(ErrorNumber expected, const std::string& what, auto&& step) {
    try {
        step();
        ADD_FAILURE() << what << ": no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), expected) << what << ": " << error.what();
    }
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Drive C in a fresh temporary folder; the drive's own folder does not exist
// yet, so every test also sees it created.
class DriveC : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("VELMARIN_DRIVE_C", root_.c_str(), 1); }
    void TearDown() override {
        for (Integer number = 1; number <= 255; ++number) try_step([&] { Close(number); });
        ::unsetenv("VELMARIN_DRIVE_C");
    }
    test::ScratchFolder base_{"files"};
    fs::path root_ = base_ / "C";
};

TEST_F(DriveC, WindowsPathsMapIntoTheDrive) {
    struct Case {
        const char* windows;
        fs::path expected;  // relative: under drive C's folder
    };
    const Case cases[] = {
        {"C:\\Qelvard\\panorama.bmp", "Qelvard/panorama.bmp"},
        {"c:/Qelvard//x", "Qelvard/x"},
        {"C:", ""},
        {"\\Qelvard", "Qelvard"},
        {"Qelvard\\.\\a", "Qelvard/a"},
        {"C:\\a\\..\\b\\", "b"},
        {"/usr/lib\\x", "/usr/lib/x"},
    };
    for (const auto& c : cases) {
        const fs::path expected = c.expected.is_absolute() ? c.expected
                                  : c.expected.empty()     ? root_
                                                           : root_ / c.expected;
        EXPECT_EQ(platform::map_windows_path(c.windows), expected) << c.windows;
    }
    EXPECT_EQ(mode_of(root_), 0700u);
}

TEST_F(DriveC, PathsThatLeaveTheDriveAreRefused) {
    for (const char* windows : {"C:\\..\\etc\\passwd", "C:\\a\\..\\..\\x", "..", "\\..\\x", "D:\\x",
                                "\\\\server\\share\\x", ""}) {
        expect_error(ErrorNumber::path_not_found, windows,
                     [&] { platform::map_windows_path(windows); });
    }
}

TEST_F(DriveC, ASharedDriveFolderIsRefused) {
    fs::create_directory(root_);
    fs::permissions(root_, fs::perms::all);
    expect_error(ErrorNumber::permission_denied, "mode 0777", [] { platform::drive_c_root(); });
    ::setenv("VELMARIN_DRIVE_C", "relative/C", 1);
    expect_error(ErrorNumber::path_not_found, "relative", [] { platform::drive_c_root(); });
}

TEST_F(DriveC, FolderStatementsKeepWhatTheyMayNotRemove) {
    MkDir("C:\\Qelvard");
    EXPECT_EQ(mode_of(root_ / "Qelvard"), 0700u);
    write_file(root_ / "Qelvard" / "other.txt", {1, 2, 3});

    expect_error(ErrorNumber::path_file_access_error, "MkDir existing",
                 [] { MkDir("C:\\Qelvard"); });
    expect_error(ErrorNumber::path_file_access_error, "RmDir not empty",
                 [] { RmDir("C:\\Qelvard"); });
    EXPECT_EQ(read_file(root_ / "Qelvard" / "other.txt"), (std::vector<std::uint8_t>{1, 2, 3}));
    expect_error(ErrorNumber::path_not_found, "RmDir missing", [] { RmDir("C:\\Missing"); });
    expect_error(ErrorNumber::path_not_found, "MkDir no parent", [] { MkDir("C:\\Missing\\x"); });
    expect_error(ErrorNumber::file_not_found, "Kill missing",
                 [] { Kill("C:\\Qelvard\\none.bmp"); });
    expect_error(ErrorNumber::file_not_found, "Kill a folder", [] { Kill("C:\\Qelvard"); });
    expect_error(ErrorNumber::bad_file_number, "Kill wildcard", [] { Kill("C:\\Qelvard\\*.*"); });

    // A link to an empty folder is not followed: the folder stays.
    fs::create_directory(root_ / "empty");
    fs::create_directory_symlink(root_ / "empty", root_ / "link");
    expect_error(ErrorNumber::path_not_found, "RmDir a link", [] { RmDir("C:\\link"); });
    EXPECT_TRUE(fs::is_directory(root_ / "empty"));

    Kill("C:\\Qelvard\\other.txt");
    RmDir("C:\\Qelvard");
    EXPECT_FALSE(fs::exists(root_ / "Qelvard"));
}

// A folder MkDir made is the program's until RmDir removes it: an abrupt end
// removes it then, when nothing else lies in it.
TEST_F(DriveC, AnAbruptEndRemovesTheFoldersMadeAndNotRemoved) {
    struct Case {
        const char* name;
        std::function<void()> after_mkdir;
        bool stays;
    };
    const Case cases[] = {
        {"made and left", [] {}, false},
        {"holding a file of someone else's",
         [&] { write_file(root_ / "Qelvard" / "other.txt", {1}); }, true},
        {"removed, then made again by someone else",
         [&] {
             RmDir("C:\\Qelvard");
             fs::create_directory(root_ / "Qelvard");
         },
         true},
    };
    for (const auto& c : cases) {
        platform::remove_leftovers();
        MkDir("C:\\Qelvard");
        c.after_mkdir();
        platform::remove_leftovers();
        EXPECT_EQ(fs::exists(root_ / "Qelvard"), c.stays) << c.name;
        fs::remove_all(root_ / "Qelvard");
    }
}

TEST_F(DriveC, OpeningAMissingFileCreatesItEmptyAndPrivate) {
    MkDir("C:\\Qelvard");
    const Integer number = FreeFile();
    EXPECT_EQ(number, 1);
    OpenBinary("C:\\Qelvard\\panorama.bmp", number);
    EXPECT_EQ(FreeFile(), 2);
    EXPECT_EQ(LOF(number), 0);
    EXPECT_EQ(mode_of(root_ / "Qelvard" / "panorama.bmp"), 0600u);

    expect_error(ErrorNumber::file_already_open, "same number",
                 [&] { OpenBinary("C:\\x", number); });
    expect_error(ErrorNumber::file_already_open, "Kill while open",
                 [] { Kill("C:\\Qelvard\\panorama.bmp"); });
    Close(number);
    expect_error(ErrorNumber::bad_file_number, "closed twice", [&] { Close(number); });
    Kill("C:\\Qelvard\\panorama.bmp");
}

TEST_F(DriveC, FileNumbersOutsideTheTableAreRefused) {
    std::uint16_t word = 0;
    for (Integer number : {Integer{0}, Integer{-1}, Integer{512}}) {
        expect_error(ErrorNumber::bad_file_number, "open #" + std::to_string(number),
                     [&] { OpenBinary("C:\\x", number); });
    }
    expect_error(ErrorNumber::bad_file_number, "read unopened", [&] { Get(7, word); });
    expect_error(ErrorNumber::bad_file_number, "length unopened", [] { LOF(7); });
}

TEST_F(DriveC, ALinkPlantedAsTheFileIsNotFollowed) {
    const fs::path victim = base_ / "victim";
    write_file(victim, {9, 9});
    platform::drive_c_root();
    fs::create_symlink(victim, root_ / "panorama.bmp");
    expect_error(ErrorNumber::path_file_access_error, "open a link",
                 [] { OpenBinary("C:\\panorama.bmp", 1); });
    EXPECT_EQ(read_file(victim), (std::vector<std::uint8_t>{9, 9}));
}

// A link planted where a folder of drive C belongs, or where drive C's own
// folder belongs: every statement that goes through it fails, and what lies
// in the link's target stays as it was. Drive C as a link to a folder of the
// user's is refused although that folder would pass the owner and mode check.
TEST_F(DriveC, NoStatementFollowsALinkInPlaceOfAFolder) {
    const fs::path elsewhere = base_ / "elsewhere";
    fs::create_directories(elsewhere / "empty");
    write_file(elsewhere / "panorama.bmp", {7});
    write_file(elsewhere / "velmarin.exe", {1, 2});
    platform::drive_c_root();
    fs::create_directory_symlink(elsewhere, root_ / "Qelvard");
    fs::create_directory(root_ / "Real");
    fs::create_directory_symlink(elsewhere, root_ / "Real" / "Deeper");
    write_file(root_ / "velmarin.exe", {3});
    fs::create_directory_symlink(root_, base_ / "linked");

    struct Case {
        const char* what;
        void (*statement)();
        const char* drive_c = "C";  // the folder VELMARIN_DRIVE_C names, under base_
    };
    const Case cases[] = {
        {"Kill", [] { Kill("C:\\Qelvard\\panorama.bmp"); }},
        {"Kill below a deeper link", [] { Kill("C:\\Real\\Deeper\\panorama.bmp"); }},
        {"RmDir", [] { RmDir("C:\\Qelvard\\empty"); }},
        {"MkDir", [] { MkDir("C:\\Qelvard\\new"); }},
        {"OpenBinary", [] { OpenBinary("C:\\Qelvard\\panorama.bmp", 1); }},
        {"OpenBinary of a new file", [] { OpenBinary("C:\\Qelvard\\new.bmp", 1); }},
        {"FileCopy from", [] { FileCopy("C:\\Qelvard\\velmarin.exe", "C:\\copy.exe"); }},
        {"FileCopy to", [] { FileCopy("C:\\velmarin.exe", "C:\\Qelvard\\velmarin.exe"); }},
        {"drive C a link", [] { platform::drive_c_root(); }, "linked"},
        {"Kill, drive C a link", [] { Kill("C:\\velmarin.exe"); }, "linked"},
        {"MkDir, drive C a link", [] { MkDir("C:\\new"); }, "linked"},
        {"OpenBinary, drive C a link", [] { OpenBinary("C:\\velmarin.exe", 1); }, "linked"},
        {"FileCopy, drive C a link", [] { FileCopy("C:\\velmarin.exe", "C:\\copy.exe"); },
         "linked"},
        {"Kill, drive C a link named with a closing /", [] { Kill("C:\\velmarin.exe"); },
         "linked/"},
    };
    for (const Case& c : cases) {
        ::setenv("VELMARIN_DRIVE_C", (base_.path().string() + "/" + c.drive_c).c_str(), 1);
        expect_error(ErrorNumber::path_not_found, c.what, c.statement);
    }
    ::setenv("VELMARIN_DRIVE_C", root_.c_str(), 1);
    // The link itself is neither a folder to remove nor a file to delete.
    expect_error(ErrorNumber::path_not_found, "RmDir of the link", [] { RmDir("C:\\Qelvard"); });
    expect_error(ErrorNumber::file_not_found, "Kill of the link", [] { Kill("C:\\Qelvard"); });

    EXPECT_EQ(test::names_in(elsewhere),
              (std::vector<std::string>{"empty", "panorama.bmp", "velmarin.exe"}));
    EXPECT_EQ(read_file(elsewhere / "panorama.bmp"), std::vector<std::uint8_t>{7});
    EXPECT_EQ(read_file(elsewhere / "velmarin.exe"), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(fs::is_symlink(root_ / "Qelvard"));
    EXPECT_FALSE(fs::exists(root_ / "copy.exe"));
    EXPECT_FALSE(fs::exists(root_ / "new"));
    EXPECT_EQ(read_file(root_ / "velmarin.exe"), std::vector<std::uint8_t>{3});
}

// A BMP's headers read field by field and as a block, then a read that runs
// past the end: zeros, no failure, and the position moves on all the same.
TEST_F(DriveC, RecordsReadInOrderAndPastTheEndAsZeros) {
    std::vector<std::uint8_t> bytes = {'B', 'M', 0x36, 0x00, 0x0C, 0x00, 0, 0, 0, 0, 0x36, 0, 0, 0};
    const std::uint8_t info[] = {40,   0,    0,    0,    0x00, 0x04, 0,  0,
                                 0xFF, 0xFF, 0xFF, 0xFF, 1,    0,    24, 0};
    bytes.resize(14 + 40 + 3, 0);
    std::copy(std::begin(info), std::end(info), bytes.begin() + 14);
    bytes[54] = 0xAA;
    bytes[55] = 0xBB;
    bytes[56] = 0xCC;
    platform::drive_c_root();
    write_file(root_ / "picture.bmp", bytes);

    OpenBinary("C:\\picture.bmp", 3);
    // The file header's fields, one by one, as the record's field widths
    // give them (read into aligned values: the record itself is packed).
    WORD type = 0, reserved1 = 0, reserved2 = 0;
    DWORD size = 0, offset = 0;
    Get(3, type);
    Get(3, size);
    Get(3, reserved1);
    Get(3, reserved2);
    Get(3, offset);
    EXPECT_EQ(type, 0x4D42);
    EXPECT_EQ(size, 0x000C0036u);
    EXPECT_EQ(offset, 54u);
    BITMAPINFOHEADER header{};
    Get(3, header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 1024);
    EXPECT_EQ(header.biHeight, -1);
    EXPECT_EQ(header.biBitCount, 24);

    std::vector<std::uint8_t> pixels(6, 0x55);
    Get(3, pixels);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0, 0, 0}));
    std::uint32_t beyond = 0xFFFFFFFF;
    Get(3, beyond);
    EXPECT_EQ(beyond, 0u);
    // Reading has moved to byte 64: a write lands there, beyond the old end.
    Put(3, std::uint16_t{0x0201});
    EXPECT_EQ(LOF(3), 66);
    Close(3);
    const std::vector<std::uint8_t> written = read_file(root_ / "picture.bmp");
    ASSERT_EQ(written.size(), 66u);
    EXPECT_EQ(written[64], 0x01);
    EXPECT_EQ(written[65], 0x02);
    EXPECT_EQ(written[60], 0x00);
}

TEST_F(DriveC, WritesWhereNoFolderCanBeFailWithTheErrorType) {
    platform::drive_c_root();
    write_file(root_ / "plain", {1});
    expect_error(ErrorNumber::path_not_found, "open under a file",
                 [] { OpenBinary("C:\\plain\\x", 1); });
    expect_error(ErrorNumber::path_not_found, "folder under a file", [] { MkDir("C:\\plain\\x"); });
    expect_error(ErrorNumber::path_not_found, "open in a missing folder",
                 [] { OpenBinary("C:\\Missing\\x", 1); });
}

// What a folder its owner may only read refuses with permission_denied.
struct Refusal {
    const char* what;
    void (*statement)();
};
const Refusal kReadOnlyRefusals[] = {
    {"open", [] { OpenBinary("C:\\Locked\\x", 1); }},
    {"MkDir", [] { MkDir("C:\\Locked\\x"); }},
};
constexpr int kLockFailed = 1 << 6;  // the folder could not be made and locked
constexpr int kNotRun = 255;         // the check did not run to its end as nobody

// Makes C:\Locked read-only and returns a bit for each refusal that does not
// come, so that a child process can hand the result back as its exit status.
int missing_read_only_refusals() {
    try {
        MkDir("C:\\Locked");
        fs::permissions(platform::map_windows_path("C:\\Locked"),
                        fs::perms::owner_read | fs::perms::owner_exec);
    } catch (...) {
        return kLockFailed;
    }
    int missing = 0;
    for (std::size_t i = 0; i < std::size(kReadOnlyRefusals); ++i) {
        try {
            kReadOnlyRefusals[i].statement();
            missing |= 1 << i;
        } catch (const RuntimeError& error) {
            if (error.number() != ErrorNumber::permission_denied) missing |= 1 << i;
        }
    }
    return missing;
}

// Runs check in a child process with nobody's ids, since permission bits do
// not stop the superuser, and returns its exit status (kNotRun when it could
// not become nobody or did not end normally). The child leaves with _exit, so
// that nothing of the parent's (the test framework's report, the leak check)
// runs twice; folder becomes nobody's so that the child can work in it.
int exit_status_as_nobody(const fs::path& folder, int (*check)()) {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        return kNotRun;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(kNotRun);
        int status = kNotRun;
        try {
            status = check();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kNotRun;
    return WEXITSTATUS(status);
}

TEST_F(DriveC, WritesIntoAReadOnlyFolderFail) {
    const int missing = ::geteuid() != 0
                            ? missing_read_only_refusals()
                            : exit_status_as_nobody(base_.path(), missing_read_only_refusals);
    ASSERT_NE(missing, kNotRun) << "the check could not run as nobody";
    ASSERT_EQ(missing & kLockFailed, 0) << "C:\\Locked could not be made and locked; can nobody "
                                           "reach the temporary folder?";
    for (std::size_t i = 0; i < std::size(kReadOnlyRefusals); ++i) {
        EXPECT_EQ(missing & (1 << i), 0) << kReadOnlyRefusals[i].what << ": no permission error";
    }
}

TEST_F(DriveC, FileCopyReplacesTheDestinationWhole) {
    platform::drive_c_root();
    write_file(root_ / "velmarin.exe", {1, 2, 3, 4});
    fs::permissions(root_ / "velmarin.exe", fs::perms::owner_all);
    write_file(root_ / "velmarin.scr", {9, 9, 9, 9, 9, 9});

    FileCopy("C:\\velmarin.exe", "C:\\velmarin.scr");
    EXPECT_EQ(read_file(root_ / "velmarin.scr"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(mode_of(root_ / "velmarin.scr"), 0700u);

    expect_error(ErrorNumber::file_not_found, "missing source",
                 [] { FileCopy("C:\\none.exe", "C:\\none.scr"); });
    expect_error(ErrorNumber::path_not_found, "missing destination folder",
                 [] { FileCopy("C:\\velmarin.exe", "C:\\Missing\\velmarin.scr"); });
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

TEST(AppPaths, NameTheRunningExecutable) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(app_path(), self.parent_path().string());
    EXPECT_EQ(app_exe_name(), "forms_basics_tests");
    set_command_line("/p 1234");
    EXPECT_EQ(Command(), "/p 1234");
}

}  // namespace
}  // namespace velmarin::forms
