/*
 * Tests that a ReplacementFile writes new content to a file of its own beside the target and puts
 * it in the target's place only on commit. Each case gets a fresh scratch folder and hands the
 * file an open descriptor of that folder, the target's name and its full path. The calls go in
 * order: construct, write, commit. The test checks the temporary name, its lock and the final
 * mode, then makes the rename fail and makes a write throw, and expects the old content to survive
 * both times.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"

namespace velmarin::platform {
namespace {

namespace fs = std::filesystem;
using test::names_in;

// An ifstream that fails to open gives equal iterators, so a missing file reads as an empty
// string.
std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span views the string's own bytes without copying. It stays valid only while the string
// lives, which covers a temporary passed straight into write.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sets the umask for the test's length.
class Umask {
  public:
    // umask returns the previous mask, which is kept so the destructor can restore it. Copying is
    // deleted so that the restore happens only once.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

// Each naming puts its new file beside the final one under its own name, with
// the lock only where the naming asks for it, and leaves the final file alone
// with the mode asked for, exactly or under the umask. A rename that fails,
// or a write that throws, leaves the old file and no new one.
TEST(ReplacementFile, NamesLocksAndModesPerNamingAndNothingLeftOnFailure) {
    // With 022, the locked case's 0666 ends as 0666 & ~022 = 0644, while the exact-mode cases keep
    // 0660 and 0600.
    const Umask umask(022);
    // The locked naming puts the process id into the name, for example ".target.tmp4242.0" for pid
    // 4242.
    const std::string pid = std::to_string(::getpid());
    struct Case {
        const char* what;
        ReplacementOptions options;
        std::string new_name;  // a pattern
        bool locked;
        unsigned final_mode;
    };
    const Case cases[] = {
        {"unique, exact mode", {.mode = 0660}, R"(\.target\.[A-Za-z0-9]{6})", false, 0660},
        {"fixed",
         {.naming = ReplacementNaming::fixed, .mode = 0600},
         R"(\.target\.new)",
         false,
         0600},
        {"locked, mode under the umask",
         {.naming = ReplacementNaming::locked, .mode = 0666, .scratch = true},
         R"(\.target\.tmp)" + pid + R"(\.0)",
         true,
         0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ScratchFolder scratch("replacement");
        const fs::path target = scratch / "target";
        std::ofstream(target) << "old";
        const FileDescriptor folder(
            ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder);

        {
            ReplacementFile file(folder.get(), "target", target, c.options);
            file.write(bytes_of("new"));
            const auto names = names_in(scratch.path());
            ASSERT_EQ(names.size(), 2u);
            EXPECT_TRUE(std::regex_match(names[0], std::regex(c.new_name))) << names[0];
            // Before commit, the target still holds its old content.
            EXPECT_EQ(text_of(target), "old");
            const FileDescriptor other(::open((scratch / names[0]).c_str(), O_RDONLY));
            ASSERT_TRUE(other) << names[0];
            // A non-blocking exclusive flock through a second open fails only while the
            // ReplacementFile holds its own lock on the file.
            EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB) != 0, c.locked);
            file.commit();
        }
        EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"target"});
        EXPECT_EQ(text_of(target), "new");
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        // The mask 07777 keeps the permission and special bits and drops the file-type bits.
        EXPECT_EQ(status.st_mode & 07777, c.final_mode);

        ReplacementOptions failing = c.options;
        // The rename is made to fail with EXDEV, and the test expects path_file_access_error
        // instead of the raw errno.
        failing.rename = [](int, const char*, const char*) {
            errno = EXDEV;
            return -1;
        };
        try {
            ReplacementFile file(folder.get(), "target", target, failing);
            file.write(bytes_of("newer"));
            file.commit();
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), ErrorNumber::path_file_access_error);
        }
        EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"target"});
        EXPECT_EQ(text_of(target), "new");

        // A failure while the content is written is no different.
        EXPECT_THROW(
            {
                ReplacementFile file(folder.get(), "target", target, c.options);
                file.write(bytes_of("ne"));
                throw RuntimeError(ErrorNumber::disk_full, "full");
            },
            RuntimeError);
        EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"target"});
        EXPECT_EQ(text_of(target), "new");
    }
}

}  // namespace
}  // namespace velmarin::platform
