// File calls, the executable's path, the memory map and symbols.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/system.h"
#include "platform/testing/test_folder.h"

namespace vornak {

// Exported, with a name of the namespace, for the demangled symbol lookup; its first
// instruction belongs to the line below.
__attribute__((noinline, used)) int cpp_symbol_probe(const char* text, int& out);
constexpr uint32_t PROBE_LINE = __LINE__ + 1;
int cpp_symbol_probe(const char* text, int& out) { return out = text[0]; }

namespace {

std::string scratch(const char* name) { return (vornak::test::process_folder() / (std::string("system") + name)).string(); }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Files, CreateWriteCopyAndReadBack) {
    const std::string a = scratch("-a");
    const std::string b = scratch("-b");
    std::string big(20000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);

    int file = file_create(b.c_str());
    ASSERT_GE(file, 0);
    ASSERT_TRUE(file_write(file, "older and longer text", 21));
    file_close(file);

    file = file_create(a.c_str());
    ASSERT_GE(file, 0);
    ASSERT_TRUE(file_write(file, big.data(), big.size()));
    file_close(file);
    ASSERT_TRUE(file_copy(a.c_str(), b.c_str()));
    EXPECT_EQ(slurp(b), big);  // replaced, not overwritten in place

    char small[10];
    EXPECT_EQ(file_read_text(a.c_str(), small, sizeof small), 9);
    EXPECT_STREQ(small, "abcdefghi");
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// A new file only where nothing is: an existing file keeps its bytes.
TEST(Files, CreateNewLeavesWhatIsThere) {
    const std::string a = scratch("-new");
    std::remove(a.c_str());
    int file = file_create_new(a.c_str());
    ASSERT_GE(file, 0);
    ASSERT_TRUE(file_write(file, "first", 5));
    file_close(file);
    EXPECT_LT(file_create_new(a.c_str()), 0);
    EXPECT_EQ(slurp(a), "first");
    EXPECT_LT(file_create_new("/nonexistent-folder/x"), 0);
    std::remove(a.c_str());
}

TEST(Files, FailuresAreReported) {
    EXPECT_LT(file_create("/nonexistent-folder/x"), 0);
    EXPECT_FALSE(file_copy("/nonexistent-folder/x", scratch("-c").c_str()));
    EXPECT_FALSE(file_copy("/proc/self/status", "/nonexistent-folder/x"));
    char out[8];
    EXPECT_EQ(file_read_text("/nonexistent-folder/x", out, sizeof out), -1);
}

TEST(Module, FileNameFolderAndMappedModule) {
    char path[4096];
    ASSERT_TRUE(module_file_name(path, sizeof path));
    EXPECT_NE(std::strstr(path, "platform_system_tests"), nullptr);
    EXPECT_EQ(path[folder_length(path)], '/');
    EXPECT_EQ(folder_length("name-only"), 0u);
    EXPECT_EQ(folder_length("/a/b/c.log"), 4u);

    ModuleInfo module;
    const uint64_t code = reinterpret_cast<uint64_t>(&module_file_name);
    ASSERT_TRUE(find_module(code, module));
    EXPECT_STREQ(module.path, path);
    EXPECT_LE(module.base, code);
    // The base is where the file's first segment (its ELF header) is mapped.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(module.base), "\x7f" "ELF", 4), 0);

    // A C library function that no sanitizer runtime stands in for.
    ASSERT_TRUE(find_module(reinterpret_cast<uint64_t>(&::sysconf), module));
    EXPECT_NE(std::strstr(module.path, "libc"), nullptr);
    int on_stack = 0;
    EXPECT_FALSE(find_module(reinterpret_cast<uint64_t>(&on_stack), module));
    EXPECT_FALSE(find_module(0, module));
}

TEST(Module, CommandLineJoinsTheArguments) {
    char line[4096];
    read_command_line(line, sizeof line);
    EXPECT_NE(std::strstr(line, "platform_system_tests"), nullptr);
    EXPECT_EQ(line[std::strlen(line) - 1] == ' ', false);
    char tiny[5];
    read_command_line(tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 4u);
}

// Exported (the tests link with exported symbols) so that the symbol table names it.
extern "C" __attribute__((noinline, used)) int vornak_symbol_probe(int x) { return x * 3 + 1; }

TEST(Stack, CaptureAndSymbols) {
    prepare_stack_capture();
    uint64_t frames[16];
    const int count = capture_stack(frames, 16);
    ASSERT_GT(count, 2);
    ModuleInfo module;
    EXPECT_TRUE(find_module(frames[0], module));

    char name[64];
    uint64_t displacement = 99;
    const uint64_t probe = reinterpret_cast<uint64_t>(&vornak_symbol_probe);
    ASSERT_TRUE(find_symbol(probe + 2, name, sizeof name, displacement));
    EXPECT_STREQ(name, "vornak_symbol_probe");
    EXPECT_EQ(displacement, 2u);
    char cut[8];
    ASSERT_TRUE(find_symbol(probe, cut, sizeof cut, displacement));
    EXPECT_STREQ(cut, "vornak_");
    // A C++ name as the source writes it.
    ASSERT_TRUE(find_symbol(reinterpret_cast<uint64_t>(&cpp_symbol_probe), name, sizeof name, displacement));
    EXPECT_STREQ(name, "vornak::cpp_symbol_probe(char const*, int&)");
    // Its file and line from the program's own line tables.
    char file[512];
    uint32_t line = 0;
    ASSERT_TRUE(find_source_line(reinterpret_cast<uint64_t>(&cpp_symbol_probe), file, sizeof file, line));
    EXPECT_STREQ(file, __FILE__);
    EXPECT_EQ(line, PROBE_LINE);
    // A short room cuts the name; an address outside the program has no line.
    char cut_file[6];
    ASSERT_TRUE(find_source_line(reinterpret_cast<uint64_t>(&cpp_symbol_probe), cut_file, sizeof cut_file, line));
    EXPECT_EQ(std::string(cut_file), std::string(__FILE__).substr(0, 5));
    EXPECT_FALSE(find_source_line(reinterpret_cast<uint64_t>(&std::strlen), file, sizeof file, line));
    EXPECT_EQ(line, 0u);
    EXPECT_STREQ(file, "");
    int on_stack = 0;
    EXPECT_FALSE(find_symbol(reinterpret_cast<uint64_t>(&on_stack), name, sizeof name, displacement));
}

TEST(SystemInfo, PlausibleValues) {
    const SystemInfo info = system_info();
    EXPECT_GE(info.processors, 1u);
    EXPECT_EQ(info.page_size, static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
    MemoryStatus memory;
    ASSERT_TRUE(memory_status(memory));
    EXPECT_GT(memory.total_bytes, 0u);
    EXPECT_LE(memory.available_bytes, memory.total_bytes);
    EXPECT_LE(memory.load_percent, 100u);
}

}  // namespace
}  // namespace vornak
