// What the fuzz targets share: a private drive C for the run, removed when
// the run ends, and a stop that libFuzzer reports as a crash.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace velmarin::fuzz {

// A broken promise: said on stderr, then the run stops as a crash.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// A promise that must hold; broken when it does not.
inline void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

// Drive C in a fresh folder of its own, for the files a target writes and
// reads, and with `own_registry` the registry file beside it; removed when
// the object goes.
class PrivateDriveC {
  public:
    explicit PrivateDriveC(bool own_registry = false) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmarin-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        root_ = pattern;
        drive_ = root_ / "C";
        std::error_code error;
        require(std::filesystem::create_directory(drive_, error), "no folder for drive C");
        ::setenv("VELMARIN_DRIVE_C", drive_.c_str(), 1);
        if (own_registry) ::setenv("VELMARIN_REGISTRY", (root_ / "registry.reg").c_str(), 1);
    }
    PrivateDriveC(const PrivateDriveC&) = delete;
    PrivateDriveC& operator=(const PrivateDriveC&) = delete;
    ~PrivateDriveC() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Drive C's folder.
    const std::filesystem::path& folder() const { return drive_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path drive_;
};

// The run's private drive C, made on first use and removed at exit.
inline const std::filesystem::path& private_drive_c() {
    static const PrivateDriveC drive;
    return drive.folder();
}

}  // namespace velmarin::fuzz
