// The crash report's parts in process: time-out rule, fault names, text limits, host notes,
// the machine section and frame lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

#include "audio/audio.h"
#include "board/machine.h"
#include "host/crash_report.h"

namespace vornak {
namespace {

// Copies what the shared report buffer holds now. The buffer belongs to the whole process, so each
// test clears it before it adds its own text.
std::string text() { return std::string(report_text(), report_text_length()); }

TEST(CrashReport, HangTimeoutFromTheEnvironment) {
    struct Case {
        const char* value;
        uint32_t ms;
    };
    // Seconds are turned into milliseconds and held between 5 and 600 s: "3" becomes 5000 and
    // "601" becomes 600000. Text without digits reads as 0 and so also gives 5000, "12s" keeps its
    // 12, and only an unset variable gives the 30 s default.
    const Case cases[] = {
        {nullptr, 30000}, {"0", 5000},       {"3", 5000},         {"5", 5000},        {"abc", 5000},
        {"", 5000},       {"-40", 5000},     {"6", 6000},         {"45", 45000},      {"12s", 12000},
        {"600", 600000},  {"601", 600000},   {"99999999999999999999", 600000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hang_timeout_from_env(c.value), c.ms) << (c.value ? c.value : "(unset)");
    }
}

// Codes are matched exactly: 0xC0000095 is next to a known code and is still unknown. Names are
// compared by their characters, not by pointer.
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
    // Offers 300,000 characters in blocks of 1000, more than the buffer takes, so the last block
    // that fits is cut and the later ones add nothing.
    for (int i = 0; i < 300; ++i) report_printf("%s", block.c_str());
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 1);
    // The last byte is kept for the terminating zero, so the buffer can also be read as a C string
    // when full.
    EXPECT_EQ(report_text()[CRASH_TEXT_CAPACITY - 1], 0);
    report_printf("more");
    report_append("x");
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 1);

    // A fixed text goes in whole or not at all; formatted text is cut.
    clear_report_text();
    // Leaves 5 bytes: room for 4 characters and the terminating zero.
    const std::string almost(CRASH_TEXT_CAPACITY - 5, 'b');
    report_printf("%s", almost.c_str());
    // The 12 characters do not fit in 4, so nothing is added and the length stays. The "1234"
    // after it fits exactly and fills the buffer.
    report_append("host stack:\n");
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 5);
    report_append("1234");
    EXPECT_EQ(report_text_length(), CRASH_TEXT_CAPACITY - 1);
    clear_report_text();
    report_printf("%s", almost.c_str());
    // The same gap with formatted text: of 8 characters the first 4 go in and the rest are lost.
    report_printf("%s", "12345678");
    EXPECT_EQ(text().substr(CRASH_TEXT_CAPACITY - 5), "1234");
    clear_report_text();
    EXPECT_EQ(report_text_length(), 0u);
}

// The notes section of a ring after `count` notes numbered from 0.
std::string notes_after(uint32_t count) {
    // One ring serves every call, so its count and the start of each slot are reset first;
    // otherwise notes of an earlier call could show up.
    static HostNoteRing ring;
    ring.note_count.store(0);
    for (auto& slot : ring.notes) slot[0] = 0;
    // Notes are numbered by the order in which they were added, and the report prints that number,
    // not the slot.
    for (uint32_t i = 0; i < count; ++i) add_host_note(ring, ("note " + std::to_string(i)).c_str());
    clear_report_text();
    append_host_notes(ring);
    return text();
}

// Builds the expected section for the notes from first to last, both included. It cannot express
// an empty ring, whose "(none)" text is therefore written out in the test.
std::string numbered_notes(uint32_t first, uint32_t last) {
    std::string s = "recent host notes:\n";
    for (uint32_t i = first; i <= last; ++i) s += "  [" + std::to_string(i) + "] note " + std::to_string(i) + "\n";
    return s;
}

// The counts lie around the limit of 96. With 96 notes all are shown; the 97th pushes out note 0,
// and after 100 the list runs from 4 to 99, keeping the original numbers.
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
    // The long note loses its end so that a terminating zero fits. The empty one is not printed
    // but still uses up number 1, so the last note appears as 2.
    EXPECT_EQ(text(), "recent host notes:\n  [0] " + std::string(HOST_NOTE_CHARS - 1, 'n') + "\n  [2] last\n");
}

TEST(CrashReport, HostNoteFormatsIntoTheProcessRing) {
    // The ring is shared by the whole process and may hold notes from other tests, so the checks
    // compare with the count found here.
    const uint32_t before = host_note_ring.note_count.load();
    // A null format is ignored and uses no number.
    host_note(nullptr);
    EXPECT_EQ(host_note_ring.note_count.load(), before);
    host_note("course %d stage %s %s", 3, std::string(250, 'x').c_str(), "cut");
    EXPECT_EQ(host_note_ring.note_count.load(), before + 1);
    const std::string slot = host_note_ring.notes[before % HOST_NOTE_SLOTS];
    // "course 3 stage " takes 15 characters and 1 byte goes to the terminating zero; the x
    // characters fill what is left, so "cut" falls off the end.
    EXPECT_EQ(slot, "course 3 stage " + std::string(HOST_NOTE_CHARS - 1 - 15, 'x'));
}

// Stores the high byte first, the order in which the shared memory holds its words: 0x3456 becomes
// 0x34 followed by 0x56.
void put_word(Machine& m, size_t offset, uint16_t value) {
    m.shared_ram[offset] = static_cast<uint8_t>(value >> 8);
    m.shared_ram[offset + 1] = static_cast<uint8_t>(value);
}

TEST(CrashReport, MachineSection) {
    auto m = make_machine();
    // Nearly every field gets its own value, so two that were swapped in the report would show in
    // the comparison.
    m->frame = 1234;
    m->line = 170;
    m->active_cpu = 2;
    m->view = 426;
    m->x0 = -53;
    m->wide = 1;
    m->swa = 0x1F;
    m->swb = 0xEA;
    m->general = 0x00D7;
    m->wheel = 0x80;
    m->gas = 0xFF;
    m->brake = 0x05;
    m->start_gate = 1;
    m->armed = 1;
    m->pending = 0;
    m->display = 1;
    put_word(*m, 0xE09C, 8);
    put_word(*m, 0xEA2A, 2);
    put_word(*m, 0xEA38, 3);
    m->shared_ram[0xE852] = 9;
    // The score spans two words, the upper one first: 0x0012 and 0x3456 print as 00123456. The
    // time below is three bytes whose hex digits are shown as they are, 01:23.45.
    put_word(*m, 0xFF60, 0x0012);
    put_word(*m, 0xFF62, 0x3456);
    m->shared_ram[0xE8A0] = 0x01;
    m->shared_ram[0xE8A1] = 0x23;
    m->shared_ram[0xE8A2] = 0x45;
    m->shared_ram[0xFF0E] = 0xAA;
    m->shared_ram[0xFF12] = 0xBB;
    m->shared_ram[0xF810] = 0xCC;
    // Each CPU gets values derived from its number; CPU 2 has pc 0x3000, 300000 cycles and ipl 6.
    // Only CPU 2 is in reset and only CPU 1 is stopped, so the two flags cannot be mixed up.
    for (int n = 0; n < CPU_COUNT; ++n) {
        m->cpus[n].context.pc = 0x1000u * static_cast<uint32_t>(n + 1);
        m->cpus[n].context.cycles = 100000 * (n + 1);
        m->cpus[n].context.ipl = static_cast<uint8_t>(n + 4);
        m->cpus[n].irq = static_cast<uint8_t>(n);
        m->cpus[n].reset = n == 2;
        m->cpus[n].context.stopped = n == 1;
        m->irq_counts[n][2] = 10u + static_cast<uint64_t>(n);
        m->irq_counts[n][4] = 20u + static_cast<uint64_t>(n);
    }
    // The live context of a running CPU is not what the section shows.
    active_context.pc = 0xDEAD;
    // Entry 9 has pc 0x400 + 18 = 0x412, cycle 72 and CPU 0. The ring is filled by hand, so the
    // count has to be set to match afterwards.
    for (uint64_t s = 0; s < 10; ++s) {
        m->trace[s] = {static_cast<uint32_t>(0x400 + 2 * s), static_cast<uint32_t>(s * 8), 1234, 170,
                       static_cast<uint8_t>(s % 3)};
    }
    m->trace_count = 10;

    clear_report_text();
    append_machine_section(*m);
    std::string expected =
        "  frame=1234 line=170 active_cpu=2 view=426 x0=-53 wide=1\n"
        "  dips SWA=1F SWB=EA  general=00D7 wheel=80 gas=FF brake=05\n"
        "  start_gate=1 armed=1 pending=0 display=1\n"
        "  shared mode=8 course=2 stage=3 credits=9 score=00123456 time=01:23.45 handshake=AA cff12=BB cf810=CC\n"
        "  cpu0 pc=001000 cycles=100000 ipl=4 irq=0 reset=0 stopped=0 irq2=10 irq4=20\n"
        "  cpu1 pc=002000 cycles=200000 ipl=5 irq=1 reset=0 stopped=1 irq2=11 irq4=21\n"
        "  cpu2 pc=003000 cycles=300000 ipl=6 irq=2 reset=1 stopped=0 irq2=12 irq4=22\n"
        "guest trace (10 entries, showing last 10):\n";
    for (uint64_t s = 0; s < 10; ++s) {
        // The expected lines are built from the same formulas as the entries, with the pc in six
        // hex digits and the cycles in decimal.
        char line[80];
        std::snprintf(line, sizeof line, "  %llu f1234 l170 cpu%u pc %06X cyc %u\n", static_cast<unsigned long long>(s),
                      static_cast<unsigned>(s % 3), static_cast<unsigned>(0x400 + 2 * s), static_cast<unsigned>(s * 8));
        expected += line;
    }
    EXPECT_EQ(text(), expected);
}

TEST(CrashReport, TraceShowsTheLast256OldestFirstAndTheZ80WithAudio) {
    auto m = make_machine();
    // The reset comes first because the audio part must exist for its line to appear; the check
    // below makes sure that it does.
    machine_reset(*m);
    for (uint64_t s = 0; s < 1000; ++s) {
        // The ring has 256 slots, so entry 999 lands in slot 231 and overwrites 743. What remains
        // is 744 to 999, with the oldest in slot 232, in the middle of the array.
        m->trace[s % 256] = {static_cast<uint32_t>(s), static_cast<uint32_t>(s), static_cast<int64_t>(s / 10),
                             static_cast<uint16_t>(s % 262), 0};
    }
    m->trace_count = 1000;
    ASSERT_NE(m->audio, nullptr);
    clear_report_text();
    append_machine_section(*m);
    const std::string t = text();
    char audio_line[64];
    std::snprintf(audio_line, sizeof audio_line, "  audio z80 pc=%04X cycles=%llu\n", m->audio->z80_pc(),
                  static_cast<unsigned long long>(m->audio->z80_cycles()));
    EXPECT_NE(t.find(audio_line), std::string::npos) << t;
    const size_t header = t.find("guest trace (1000 entries, showing last 256):\n");
    ASSERT_NE(header, std::string::npos);
    // The audio line has to stand directly before the trace header, with nothing between them.
    EXPECT_EQ(t.find("  audio"), t.find("guest trace") - std::string(audio_line).size());
    const std::string trace = t.substr(header);
    // 256 entries and the header make 257 lines.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 257);
    EXPECT_NE(trace.find("\n  744 f74 l220 cpu0 pc 0002E8 cyc 744\n"), std::string::npos);
    EXPECT_EQ(trace.find("  743 "), std::string::npos);
    EXPECT_TRUE(trace.ends_with("  999 f99 l213 cpu0 pc 0003E7 cyc 999\n"));
    EXPECT_LT(trace.find("  744 "), trace.find("  745 "));
}

TEST(CrashReport, FrameLinesFallBackFromSymbolToModuleToAddress) {
    prepare_crash_report();
    char exe[4096];
    ASSERT_TRUE(module_file_name(exe, sizeof exe));
    const std::string exe_name = std::string(exe).substr(folder_length(exe) + 1);

    clear_report_text();
    const uint64_t function = reinterpret_cast<uint64_t>(&install_crash_handlers);
    symbolize_address(function + 4, "  [00] ");
    // Named in the source's words (the debug-help library leaves out the parameter list), with
    // the source line of the function's opening or of its first statement.
    std::smatch m;
    const std::string line = text();
    ASSERT_TRUE(std::regex_match(
        line, m,
        std::regex(R"(  \[00\] vornak::install_crash_handlers(\(\))?\+0x4 \((.*)[\\/]host[\\/]crash_handlers\.cpp:(\d+)\)\n)")))
        << line;
    std::ifstream source(std::string(VORNAK_SOURCE_DIR) + "/host/crash_handlers.cpp");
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
    symbolize_address(module.base + 0x10, "> ");
    EXPECT_EQ(text(), "> " + exe_name + "+0x10\n");

    int on_stack = 0;
    const uint64_t stack_address = reinterpret_cast<uint64_t>(&on_stack);
    char expected[64];
    std::snprintf(expected, sizeof expected, "- 0x%llX\n", static_cast<unsigned long long>(stack_address));
    clear_report_text();
    symbolize_address(stack_address, "- ");
    EXPECT_EQ(text(), expected);
}

}  // namespace
}  // namespace vornak
