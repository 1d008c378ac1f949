// A private folder for one test, with the registry file, drive C and the
// system directory moved into it through their settings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace velmarin::test {

class ServicesFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VELMARIN_REGISTRY", registry_.c_str(), 1);
        ::setenv("VELMARIN_DRIVE_C", (folder_ / "C").c_str(), 1);
        ::unsetenv("VELMARIN_SYSTEM_DIR");
    }
    void TearDown() override {
        ::unsetenv("VELMARIN_REGISTRY");
        ::unsetenv("VELMARIN_DRIVE_C");
        ::unsetenv("VELMARIN_SYSTEM_DIR");
    }

    // The file and its folder as the user's own, closed to others' writes
    // whatever the umask.
    void write_registry(const std::string& text) {
        std::filesystem::create_directories(registry_.parent_path());
        std::filesystem::permissions(registry_.parent_path(), std::filesystem::perms::owner_all);
        std::ofstream(registry_, std::ios::binary) << text;
        std::filesystem::permissions(
            registry_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::string registry_text() const {
        std::ifstream in(registry_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchFolder folder_{"services"};
    std::filesystem::path registry_ = folder_ / "config" / "registry.reg";
};

}  // namespace velmarin::test
