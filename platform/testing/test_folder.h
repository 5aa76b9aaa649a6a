// Every test process's own folder under the system's temporary folder. Suites that run at the
// same time (two checkouts, the sanitized build beside the plain one, a test binary beside a
// copy of itself) never meet in a file name. The folder is created on first use and removed
// after the last test, unless a test failed: then what the tests left there stays for a look.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace vornak::test {

namespace detail {

// The folder once created; empty before the first test asks for it.
inline std::filesystem::path& created_process_folder() {
    static std::filesystem::path folder;
    return folder;
}

// A name nobody else holds: the folder is created exclusively (an existing name is never
// reused) under a random name. It keeps the usual permissions, not its owner's alone:
// tests that drop the superuser's rights still reach their files in it.
inline std::filesystem::path create_process_folder() {
    namespace fs = std::filesystem;
    std::random_device device;
    const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 pick((static_cast<uint64_t>(device()) << 32) ^ device() ^ clock);
    const fs::path base = fs::temp_directory_path();
    constexpr int ATTEMPTS = 64;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // Short, so that test paths stay within the program's path caps (a song mix path is at
        // most 95 characters); the exclusive creation, not the name's length, keeps it unique.
        char name[32];
        std::snprintf(name, sizeof name, "vornak_test_%08llx", static_cast<unsigned long long>(pick() >> 32));
        std::error_code error;
        if (fs::create_directory(base / name, error)) return base / name;
    }
    std::fprintf(stderr, "cannot create a test folder under %s\n", base.string().c_str());
    std::abort();
}

// Removes the folder once every test has run, unless one of them failed.
struct ProcessFolderCleanup : ::testing::Environment {
    void TearDown() override {
        const std::filesystem::path& folder = created_process_folder();
        if (folder.empty()) return;
        if (!::testing::UnitTest::GetInstance()->Passed()) {
            std::fprintf(stderr, "test outputs kept in %s\n", folder.string().c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Registered once per test program, before its tests run; gtest owns the object.
inline ::testing::Environment* const process_folder_cleanup =
    ::testing::AddGlobalTestEnvironment(new ProcessFolderCleanup);

}  // namespace detail

// This process's folder; the first call creates it (safe from several threads at once).
inline const std::filesystem::path& process_folder() {
    static const std::filesystem::path folder = [] {
        detail::created_process_folder() = detail::create_process_folder();
        return detail::created_process_folder();
    }();
    return folder;
}

// A fresh empty folder `name` inside this process's folder.
inline std::filesystem::path scratch_folder(const std::string& name) {
    const std::filesystem::path path = process_folder() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// A fresh empty folder named after the test that runs now (its suite and its own name).
inline std::filesystem::path current_test_folder() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return scratch_folder(std::string(info->test_suite_name()) + "." + info->name());
}

// A fixture whose every test works in a fresh folder of its own (`dir_`), opened up again and
// removed after the test, whatever permissions the test left on it.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = current_test_folder(); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
};

}  // namespace vornak::test
