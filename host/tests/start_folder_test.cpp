// A start without arguments of a copy of this test program placed in a folder named outside
// ASCII, with the region images in `roms` beside it: the child finds them (and then stops at
// the translated code this test program lacks, in the box that the test keeps instead of
// showing), works in that folder and makes no other.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/entry.h"
#include "platform/system/path_text.h"
#include "platform/testing/scoped_variable.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

constexpr const char* CHILD_VARIABLE = "VORNAK_START_CHILD";
constexpr const char* CHILD_REPORT = "start-child.txt";
const char8_t* const FOLDER_NAME = u8"Vörnak Ünïcode 测试";

fs::path own_executable() {
    char path[4096];
    return module_file_name(path, sizeof path) ? path_from_utf8(path) : fs::path();
}

std::string kept_box;
bool keep_box(const char* title, const char* text) {
    kept_box = std::string(title) + ": " + text;
    return true;
}

// The child: a start without arguments, then its exit code, current folder and box into a
// report in the folder it ended in.
TEST(StartFolderChild, Entry) {
    if (!std::getenv(CHILD_VARIABLE)) return;
    const char* const argv[] = {"vornak"};
    const int code = vornak_main(1, argv, keep_box);
    std::ofstream(fs::path(CHILD_REPORT), std::ios::binary)
        << code << "\n" << utf8_from_path(fs::current_path()) << "\n" << kept_box;
    std::exit(0);
}

// Runs `program` with only the child's test selected; true when it ran to its end.
bool run_child(const fs::path& program) {
    const std::string filter = "--gtest_filter=StartFolderChild.Entry";
#if defined(_WIN32)
    std::wstring command = L"\"" + program.wstring() + L"\" " + path_from_utf8(filter).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended;
#else
    const pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

TEST(StartFolder, FindsRomsBesideAProgramInAFolderNamedOutsideAscii) {
    const fs::path scratch = test::scratch_folder("start_folder");
    const fs::path folder = scratch / FOLDER_NAME;
    fs::create_directories(folder / "roms");
    const fs::path self = own_executable();
    ASSERT_FALSE(self.empty());
    const fs::path program = folder / self.filename();
    fs::copy_file(self, program);
    const fs::path images = fs::path(VORNAK_SOURCE_DIR) / "tests" / "fixtures" / "board" / "roms";
    for (const fs::directory_entry& image : fs::directory_iterator(images)) {
        fs::copy_file(image.path(), folder / "roms" / image.path().filename());
    }
    {
        const ScopedVariable data_dir("VORNAK_DATA_DIR", nullptr);
        const ScopedVariable child("VORNAK_START_CHILD", "1");
        ASSERT_TRUE(run_child(program));
    }
    std::ifstream in(folder / CHILD_REPORT, std::ios::binary);
    std::string code, during;
    std::getline(in, code);
    std::getline(in, during);
    std::stringstream box;
    box << in.rdbuf();
    EXPECT_EQ(code, "1");
    EXPECT_EQ(path_from_utf8(during), folder);
    EXPECT_EQ(box.str(), "Vornak: translated code missing; run tools/recompile.py then rebuild");
    // Nothing beside the folder: no second one under a garbled name.
    size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch)) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), fs::path(FOLDER_NAME));
    }
    EXPECT_EQ(entries, 1u);
    in.close();
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace vornak
