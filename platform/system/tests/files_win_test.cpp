// File calls, the executable's path, the loaded modules, the current folder, symbols and the
// system counters on Windows, with UTF-8 paths that need the conversion to UTF-16.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/system/system.h"

namespace vornak {
namespace {

// A scratch folder under the temporary folder whose name is not plain ASCII.
struct ScratchFolder {
    std::string path;
    std::wstring wide;

    ScratchFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wide = std::wstring(temp) + L"vornak-\u00e9t\u00e9-\u65e5-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(wide.c_str(), nullptr);
        path = utf8(wide);
    }
    ~ScratchFolder() {
        for (const wchar_t* name : {L"\\a.txt", L"\\b.txt"}) DeleteFileW((wide + name).c_str());
        RemoveDirectoryW(wide.c_str());
    }
    static std::string utf8(const std::wstring& text) {
        char out[4096];
        const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof out, nullptr, nullptr);
        return n > 0 ? std::string(out) : std::string();
    }
    std::string file(const char* name) const { return path + "\\" + name; }
};

TEST(Files, CreateWriteCopyAndReadBackThroughUtf8Paths) {
    ScratchFolder folder;
    const std::string a = folder.file("a.txt");
    const std::string b = folder.file("b.txt");
    std::string big(20000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);

    int file = file_create(b.c_str());
    ASSERT_NE(file, -1);
    ASSERT_TRUE(file_write(file, "older and longer text", 21));
    file_close(file);

    file = file_create(a.c_str());
    ASSERT_NE(file, -1);
    ASSERT_TRUE(file_write(file, big.data(), big.size()));
    file_close(file);
    ASSERT_TRUE(file_copy(a.c_str(), b.c_str()));

    // Read back through the system's own wide-character call: the name is the UTF-8 one.
    const HANDLE copy = CreateFileW((folder.wide + L"\\b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(copy, INVALID_HANDLE_VALUE);
    std::string read(30000, 0);
    DWORD got = 0;
    ReadFile(copy, read.data(), static_cast<DWORD>(read.size()), &got, nullptr);
    CloseHandle(copy);
    read.resize(got);
    EXPECT_EQ(read, big);  // replaced, not overwritten in place

    char small[10];
    EXPECT_EQ(file_read_text(a.c_str(), small, sizeof small), 9);
    EXPECT_STREQ(small, "abcdefghi");

    // Created afresh: a shorter text leaves nothing of the longer one behind.
    file = file_create(a.c_str());
    ASSERT_TRUE(file_write(file, "new", 3));
    file_close(file);
    char whole[64];
    EXPECT_EQ(file_read_text(a.c_str(), whole, sizeof whole), 3);
    EXPECT_STREQ(whole, "new");
}

// A new file only where nothing is, through the UTF-8 path: an existing file keeps its bytes.
TEST(Files, CreateNewLeavesWhatIsThere) {
    ScratchFolder folder;
    const std::string a = folder.file("a.txt");
    int file = file_create_new(a.c_str());
    ASSERT_NE(file, -1);
    ASSERT_TRUE(file_write(file, "first", 5));
    file_close(file);
    EXPECT_EQ(file_create_new(a.c_str()), -1);
    char whole[64];
    EXPECT_EQ(file_read_text(a.c_str(), whole, sizeof whole), 5);
    EXPECT_STREQ(whole, "first");
    EXPECT_EQ(file_create_new("bad \xff utf-8"), -1);
}

TEST(Files, FailuresAreReported) {
    EXPECT_EQ(file_create("Q:\\nonexistent-folder\\x"), -1);
    EXPECT_FALSE(file_copy("Q:\\nonexistent-folder\\x", "Q:\\nonexistent-folder\\y"));
    char out[8] = "?";
    EXPECT_EQ(file_read_text("Q:\\nonexistent-folder\\x", out, sizeof out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(file_create("bad \xff utf-8"), -1);
    EXPECT_FALSE(file_write(-1, "x", 1));
}

TEST(Folder, SetCurrentFolderTakesUtf8) {
    ScratchFolder folder;
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(set_current_folder(folder.path.c_str()));
    wchar_t now[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, now);
    EXPECT_EQ(std::wstring(now), folder.wide);
    EXPECT_FALSE(set_current_folder("Q:\\nonexistent-folder"));
    SetCurrentDirectoryW(before);
}

TEST(Module, FileNameFolderAndLoadedModules) {
    char path[4096];
    ASSERT_TRUE(module_file_name(path, sizeof path));
    EXPECT_NE(std::strstr(path, "platform_system_tests"), nullptr);
    EXPECT_TRUE(std::string(path).ends_with(".exe")) << path;
    EXPECT_EQ(path[folder_length(path)], '\\');
    char tiny[4];
    EXPECT_FALSE(module_file_name(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");

    struct Case {
        const char* path;
        size_t folder;
    };
    const Case cases[] = {{"name-only", 0}, {"C:\\a\\b.log", 4}, {"C:/a/b.log", 4}, {"C:\\a/b\\c", 6}};
    for (const Case& c : cases) EXPECT_EQ(folder_length(c.path), c.folder) << c.path;

    ModuleInfo module;
    const uint64_t code = reinterpret_cast<uint64_t>(&module_file_name);
    ASSERT_TRUE(find_module(code, module));
    EXPECT_STREQ(module.path, path);
    EXPECT_LE(module.base, code);
    // The base is where the image's header is loaded.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(module.base), "MZ", 2), 0);

    const uint64_t system_code = reinterpret_cast<uint64_t>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "Sleep"));
    ASSERT_TRUE(find_module(system_code, module));
    EXPECT_NE(std::strstr(module.path, "kernel32"), nullptr) << module.path;
    int on_stack = 0;
    EXPECT_FALSE(find_module(reinterpret_cast<uint64_t>(&on_stack), module));
    EXPECT_FALSE(find_module(0, module));
}

TEST(Module, CommandLineIsTheProcesssOwn) {
    char line[4096];
    read_command_line(line, sizeof line);
    EXPECT_NE(std::strstr(line, "platform_system_tests"), nullptr);
    char tiny[5];
    read_command_line(tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 4u);
    EXPECT_EQ(std::string(line, 4), tiny);
}

constexpr uint32_t PROBE_LINE = __LINE__ + 1;
__attribute__((noinline)) uint64_t symbol_probe_address() {
    return reinterpret_cast<uint64_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
}

TEST(Stack, CaptureAndSymbols) {
    prepare_stack_capture();
    uint64_t frames[16];
    const int count = capture_stack(frames, 16);
    ASSERT_GT(count, 2);
    ModuleInfo module;
    EXPECT_TRUE(find_module(frames[0], module));
    char own[4096];
    module_file_name(own, sizeof own);
    EXPECT_STREQ(module.path, own);

    // A capture longer than one system call takes still comes whole.
    uint64_t many[200];
    EXPECT_EQ(capture_stack(many, 3), 3);

    char name[256];
    uint64_t displacement = 99;
    const uint64_t probe = reinterpret_cast<uint64_t>(&symbol_probe_address);
    if (!find_symbol(probe + 2, name, sizeof name, displacement)) {
        GTEST_SKIP() << "no symbols for this executable";
    }
    EXPECT_NE(std::strstr(name, "symbol_probe_address"), nullptr) << name;
    EXPECT_EQ(displacement, 2u);
    char cut[8];
    ASSERT_TRUE(find_symbol(probe, cut, sizeof cut, displacement));
    EXPECT_EQ(std::strlen(cut), 7u);
    EXPECT_EQ(displacement, 0u);

    char file[512];
    uint32_t line = 0;
    ASSERT_TRUE(find_source_line(probe, file, sizeof file, line));
    EXPECT_TRUE(std::string(file).ends_with("files_win_test.cpp")) << file;
    EXPECT_GE(line, PROBE_LINE);
    EXPECT_LE(line, PROBE_LINE + 1);
    int on_stack = 0;
    EXPECT_FALSE(find_source_line(reinterpret_cast<uint64_t>(&on_stack), file, sizeof file, line));
}

TEST(SystemInfo, TheSystemsOwnValues) {
    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    const SystemInfo info = system_info();
    EXPECT_GE(info.processors, 1u);
    EXPECT_EQ(info.processors, native.dwNumberOfProcessors);
    EXPECT_EQ(info.page_size, native.dwPageSize);
    EXPECT_EQ(info.architecture, 9u);  // x64
    MemoryStatus memory;
    ASSERT_TRUE(memory_status(memory));
    EXPECT_GT(memory.total_bytes, 0u);
    EXPECT_LE(memory.available_bytes, memory.total_bytes);
    EXPECT_LE(memory.load_percent, 100u);
}

TEST(Time, LocalTimeIsTheSystemsLocalTime) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    const CivilTime t = local_time_now();
    EXPECT_EQ(t.year, local.wYear);
    EXPECT_EQ(t.month, local.wMonth);
    EXPECT_EQ(t.day, local.wDay);
    EXPECT_EQ(t.hour, local.wHour);
    // Taken a moment apart: the minutes agree unless the clock just passed a minute.
    EXPECT_LE((t.minute + 60 - local.wMinute) % 60, 1u);
}

}  // namespace
}  // namespace vornak
