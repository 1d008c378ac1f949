// What the fuzz targets share: a private drive C for the run, removed when
// the run ends, and a stop that libFuzzer reports as a crash.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmarin::fuzz {

// Drive C in a fresh folder of its own, for the files a target writes and
// reads; made on first use and removed at exit.
class PrivateDriveC {
  public:
    PrivateDriveC() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmarin-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("VELMARIN_DRIVE_C", pattern.c_str(), 1);
        folder_ = pattern;
    }
    PrivateDriveC(const PrivateDriveC&) = delete;
    PrivateDriveC& operator=(const PrivateDriveC&) = delete;
    ~PrivateDriveC() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

inline const std::filesystem::path& private_drive_c() {
    static const PrivateDriveC drive;
    return drive.folder();
}

// A broken promise: said on stderr, then the run stops as a crash.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}  // namespace velmarin::fuzz
