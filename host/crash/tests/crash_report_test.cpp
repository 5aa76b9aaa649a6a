// The crash report's parts in process: time-out rule, fault names, text limits, host notes,
// the added section and frame lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

#include "host/crash/crash_report.h"

namespace vornak {
namespace {

std::string text() { return std::string(report_text(), report_text_length()); }

TEST(CrashReport, HangTimeoutFromTheEnvironment) {
    struct Case {
        const char* value;
        uint32_t ms;
    };
    const Case cases[] = {
        {nullptr, 30000}, {"0", 5000},       {"3", 5000},         {"5", 5000},        {"abc", 5000},
        {"", 5000},       {"-40", 5000},     {"6", 6000},         {"45", 45000},      {"12s", 12000},
        {"600", 600000},  {"601", 600000},   {"99999999999999999999", 600000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hang_timeout_from_env(c.value), c.ms) << (c.value ? c.value : "(unset)");
    }
}

TEST(CrashReport, ExceptionNames) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0xC0000005, "ACCESS_VIOLATION"},   {0xC0000006, "IN_PAGE_ERROR"},    {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"}, {0xC0000096, "PRIV_INSTRUCTION"}, {0xC00000FD, "STACK_OVERFLOW"},
        {0xC0000409, "STACK_BUFFER_OVERRUN"}, {0x80000003, "BREAKPOINT"},     {0xE06D7363, "CPP_EXCEPTION"},
        {0xC0000095, "UNKNOWN"},            {FAULT_FLOAT, "UNKNOWN"},         {0, "UNKNOWN"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(exception_name(code), name) << std::hex << code;
}

TEST(CrashReport, TextStopsOneByteShortOfItsCapacity) {
    clear_report_text();
    const std::string block(1000, 'a');
    for (int i = 0; i < 300; ++i) report_printf("%s", block.c_str());
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 1);
    EXPECT_EQ(report_text()[CRASH_TEXT_CAPACITY - 1], 0);
    report_printf("more");
    report_append("x");
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 1);

    // A fixed text goes in whole or not at all; formatted text is cut.
    clear_report_text();
    const std::string almost(CRASH_TEXT_CAPACITY - 5, 'b');
    report_printf("%s", almost.c_str());
    report_append("host stack:\n");
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 5);
    report_append("1234");
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 1);
    clear_report_text();
    report_printf("%s", almost.c_str());
    report_printf("%s", "12345678");
    EXPECT_EQ(text().substr(CRASH_TEXT_CAPACITY - 5), "1234");
    clear_report_text();
    EXPECT_EQ(report_text_length(), 0u);
}

// The notes section of a ring after `count` notes numbered from 0.
std::string notes_after(uint32_t count) {
    static HostNoteRing ring;
    ring.note_count.store(0);
    for (auto& slot : ring.notes) slot[0] = 0;
    for (uint32_t i = 0; i < count; ++i) add_host_note(ring, ("note " + std::to_string(i)).c_str());
    clear_report_text();
    append_host_notes(ring);
    return text();
}

std::string numbered_notes(uint32_t first, uint32_t last) {
    std::string s = "recent host notes:\n";
    for (uint32_t i = first; i <= last; ++i) s += "  [" + std::to_string(i) + "] note " + std::to_string(i) + "\n";
    return s;
}

TEST(CrashReport, HostNotesShowTheLast96) {
    EXPECT_EQ(notes_after(0), "recent host notes:\n  (none)\n");
    EXPECT_EQ(notes_after(1), numbered_notes(0, 0));
    EXPECT_EQ(notes_after(96), numbered_notes(0, 95));
    EXPECT_EQ(notes_after(97), numbered_notes(1, 96));
    EXPECT_EQ(notes_after(100), numbered_notes(4, 99));
}

TEST(CrashReport, HostNotesAreCutAndEmptyOnesSkipped) {
    static HostNoteRing ring;
    const std::string long_note(300, 'n');
    add_host_note(ring, long_note.c_str());
    add_host_note(ring, "");
    add_host_note(ring, "last");
    clear_report_text();
    append_host_notes(ring);
    EXPECT_EQ(text(), "recent host notes:\n  [0] " + std::string(HOST_NOTE_CHARS - 1, 'n') + "\n  [2] last\n");
}

TEST(CrashReport, HostNoteFormatsIntoTheProcessRing) {
    const uint32_t before = host_note_ring.note_count.load();
    host_note(nullptr);
    EXPECT_EQ(host_note_ring.note_count.load(), before);
    host_note("course %d stage %s %s", 3, std::string(250, 'x').c_str(), "cut");
    EXPECT_EQ(host_note_ring.note_count.load(), before + 1);
    const std::string slot = host_note_ring.notes[before % HOST_NOTE_SLOTS];
    EXPECT_EQ(slot, "course 3 stage " + std::string(HOST_NOTE_CHARS - 1 - 15, 'x'));
}

TEST(CrashReport, FrameLinesFallBackFromSymbolToModuleToAddress) {
    prepare_crash_report();
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    const std::string exe_name = std::string(exe).substr(folder_length(exe) + 1);

    clear_report_text();
    const uint64_t function = reinterpret_cast<uint64_t>(&install_crash_handlers);
    symbolize_frame(function + 4, function + 4, "  [00] ");
    // Named in the source's words (the debug-help library leaves out the parameter list), with
    // the source line of the function's opening or of its first statement.
    std::smatch m;
    const std::string line = text();
    ASSERT_TRUE(std::regex_match(
        line, m,
        std::regex(R"(  \[00\] vornak::install_crash_handlers(\(\))?\+0x4 \((.*)[\\/]host[\\/]crash[\\/]crash_handlers\.cpp:(\d+)\)\n)")))
        << line;
    std::ifstream source(std::string(VORNAK_SOURCE_DIR) + "/host/crash/crash_handlers.cpp");
    int opening = 0;
    int number = 0;
    for (std::string source_line; std::getline(source, source_line) && opening == 0;) {
        ++number;
        if (source_line == "void install_crash_handlers() {") opening = number;
    }
    ASSERT_GT(opening, 0);
    EXPECT_GE(std::stoi(m[3].str()), opening);
    EXPECT_LE(std::stoi(m[3].str()), opening + 1);

    // A return address just past the end of a function is named by the call before it, with
    // its own offset: the lookup address decides the name, the frame's address the offset.
    clear_report_text();
    symbolize_frame(function + 0x44, function + 4, "  [01] ");
    EXPECT_TRUE(std::regex_match(text(), std::regex(R"(  \[01\] vornak::install_crash_handlers(\(\))?\+0x44 \(.*crash_handlers\.cpp:\d+\)\n)")))
        << text();

    // The ELF header of the executable lies in the module but in no symbol.
    ModuleInfo module;
    ASSERT_TRUE(find_module(function, module));
    clear_report_text();
    symbolize_frame(module.base + 0x10, module.base + 0x10, "> ");
    EXPECT_EQ(text(), "> " + exe_name + "+0x10\n");

    int on_stack = 0;
    const uint64_t stack_address = reinterpret_cast<uint64_t>(&on_stack);
    char expected[64];
    std::snprintf(expected, sizeof expected, "- 0x%llX\n", static_cast<unsigned long long>(stack_address));
    clear_report_text();
    symbolize_frame(stack_address, stack_address, "- ");
    EXPECT_EQ(text(), expected);
}

}  // namespace
}  // namespace vornak
