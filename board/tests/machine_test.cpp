// The Machine: defaults, ROM images, translated tables, page tables and resets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "board/bus.h"
#include "audio/sample_roles.h"
#include "board/machine.h"
#include "platform/system/tests/child_run.h"
#include "spine_helpers.h"
#include "platform/testing/test_folder.h"

namespace vornak {
namespace {

namespace fs = std::filesystem;

// Checks how a Machine is built, filled with images, mapped and reset, using fresh machines and
// generated files. The reset and table tests dirty the state before the call, which shows both
// what it clears and what it keeps. Images must come before page tables and routine vectors, since
// their sizes decide what those hold. The current machine, the running CPU and the tap flag are
// globals that outlive a test, so one that changes them must not leave them altered. The two empty
// routines are never called here; their addresses alone are compared.
void routine_a() {}
void routine_b() {}

uint64_t as_entry(TranslatedRoutine routine) { return reinterpret_cast<uint64_t>(routine); }

// A scratch folder of this process and test that removes itself.
struct TempDir {
    fs::path path;
    TempDir() {
        path = test::current_test_folder();
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sparse files of the right size, so that the full image set costs nothing to write.
void write_sized(const std::string& path, uintmax_t size) {
    // The temporary stream closes at the end of this statement, so the resize works on a finished
    // one-byte file. Growing it fills the rest with zeros and leaves 0x5A at offset 0, which the
    // load test looks for.
    std::ofstream(path, std::ios::binary).put('\x5A');
    fs::resize_file(path, size);
}

struct ImageFile {
    const char* name;
    uintmax_t size;
};
constexpr ImageFile image_set[] = {
    {"main.bin", 0x80000},    {"subx.bin", 0x40000}, {"suby.bin", 0x40000}, {"ysprite.bin", 0x400000},
    {"bsprite.bin", 0x80000}, {"z80.bin", 0x10000},  {"pcm.bin", 0x200000},
};

TEST(MachineTest, ConstructorDefaults) {
    auto m = make_machine();
    EXPECT_EQ(m->last_music_command, 0xFF);
    EXPECT_EQ(m->display, 1);
    EXPECT_EQ(m->wheel, 0x80);
    EXPECT_EQ(m->general, 0x00DF);
    EXPECT_EQ(m->port_c_input, 0xE4);
    EXPECT_EQ(m->swa, 0xFF);
    EXPECT_EQ(m->swb, 0xEA);
    EXPECT_EQ(m->slice, 8);
    EXPECT_EQ(m->reverse_order, 1);
    EXPECT_EQ(m->trace_line, -1);
    EXPECT_EQ(m->dump_line, -1);
    EXPECT_EQ(m->view, 320);
    EXPECT_EQ(m->voice_substitution, 1);
    EXPECT_EQ(m->voice_random_pick, 1);
    std::mt19937 reference(0x5EED1234u);
    EXPECT_EQ(m->voice_rng(), reference());
    EXPECT_EQ(m->audio, nullptr);
    EXPECT_EQ(m->quit, 0);
    EXPECT_EQ(m->cpus[CPU_SUBY].context.pc, 0u);
    EXPECT_EQ(m->cpus[CPU_SUBY].reset, 0);
    EXPECT_FALSE(m->event_csv.is_open());
}

TEST(MachineTest, CurrentMachineFollowsConstructionAndDestruction) {
    auto first = make_machine();
    EXPECT_EQ(current_machine, first.get());
    auto second = make_machine();
    EXPECT_EQ(current_machine, second.get());
    first.reset();  // not the current one: leaves the pointer alone
    EXPECT_EQ(current_machine, second.get());
    second.reset();
    EXPECT_EQ(current_machine, nullptr);
}

// Every reset reads the sound configuration of the shipped folder (beside the executable in a
// start without arguments), whatever the current folder is; empty means the current folder.
TEST(MachineTest, ResetReadsTheSoundConfigurationOfTheShippedFolder) {
    TempDir dir;
    fs::create_directories(dir.path / "samples");
    std::ofstream(dir.path / "samples" / "roles.cfg") << "40=SFX\n";
    auto m = make_machine();
    m->shipped_folder = dir.path.string();
    machine_reset(*m);
    EXPECT_EQ(sample_roles.role[0x40], ROLE_SFX);
    m->shipped_folder.clear();  // the current folder (the repository root) ships comments only
    machine_reset(*m);
    EXPECT_EQ(sample_roles.role[0x40], 0);
}

TEST(LoadRomFileTest, ReportsEveryFailureAndKeepsTheImage) {
    TempDir dir;
    write_file(dir.file("six.bin"), {1, 2, 3, 4, 5, 6});
    struct Case {
        std::string path;
        uint64_t expected;
        std::string error;
    };
    const Case cases[] = {
        {dir.file("missing.bin"), 0, "cannot open " + dir.file("missing.bin")},
        {dir.file("six.bin"), 8, dir.file("six.bin") + ": expected 8 bytes, got 6"},
        {dir.file("six.bin"), 5, dir.file("six.bin") + ": expected 5 bytes, got 6"},
#if !defined(_WIN32)
        // Only regular files: a FIFO or a device would block or never end.
        {dir.file("fifo.bin"), 0x10000, dir.file("fifo.bin") + ": not a regular file"},
        {"/dev/zero", 0x10000, "/dev/zero: not a regular file"},
        {"/dev/zero", 0, "/dev/zero: not a regular file"},
#endif
        {dir.path.string(), 0, dir.path.string() + ": not a regular file"},
        {dir.file("huge.bin"), 0, dir.file("huge.bin") + ": larger than 16777216 bytes"},
    };
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo(dir.file("fifo.bin").c_str(), 0644), 0);
#endif
    // Sparse: the size of a disk image without its bytes.
    write_file(dir.file("huge.bin"), {});
    std::filesystem::resize_file(dir.file("huge.bin"), 1ull << 32);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        // In a child, so that a read that blocks or grows without end fails instead of hanging.
        const ChildResult child = run_in_child([&] {
            std::vector<uint8_t> image = {9, 9};
            std::string error;
            const bool loaded = load_rom_file(k.path, image, k.expected, error);
            std::fprintf(stderr, "%s", error.c_str());
            return !loaded && image == std::vector<uint8_t>{9, 9} ? 0 : 1;
        }, 5);
        EXPECT_EQ(child.code, 0);
        EXPECT_EQ(child.err, k.error);
    }
}

TEST(LoadRomFileTest, ReadsWholeFile) {
    TempDir dir;
    std::vector<uint8_t> bytes(3 << 20);
    // i * 7 repeats every 256 bytes, and i >> 12 adds one more for each 4096-byte block: offset 0
    // holds 0 and offset 4096 holds 1. Neighbouring blocks that are swapped or read twice
    // therefore show up.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    write_file(dir.file("big.bin"), bytes);
    write_file(dir.file("empty.bin"), {});
    for (uint64_t expected : {uint64_t(0), uint64_t(bytes.size())}) {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(load_rom_file(dir.file("big.bin"), image, expected, error)) << error;
        EXPECT_EQ(image, bytes);
    }
    // An empty file is a success and replaces the old byte with an empty image, unlike the
    // failures above, which keep it.
    std::vector<uint8_t> image = {1};
    std::string error;
    EXPECT_TRUE(load_rom_file(dir.file("empty.bin"), image, 0, error)) << error;
    EXPECT_TRUE(image.empty());
}

TEST(LoadRomImagesTest, LoadsTheSevenImages) {
    TempDir dir;
    for (const ImageFile& f : image_set) write_sized(dir.file(f.name), f.size);
    auto m = make_machine();
    std::string error;
    ASSERT_TRUE(load_rom_images(*m, dir.path.string(), error)) << error;
    EXPECT_EQ(m->main_rom.size(), 0x80000u);
    EXPECT_EQ(m->subx_rom.size(), 0x40000u);
    EXPECT_EQ(m->suby_rom.size(), 0x40000u);
    EXPECT_EQ(m->ysprite_rom.size(), 0x400000u);
    EXPECT_EQ(m->bsprite_rom.size(), 0x80000u);
    EXPECT_EQ(m->z80_rom.size(), 0x10000u);
    EXPECT_EQ(m->pcm_rom.size(), 0x200000u);
    EXPECT_EQ(m->main_rom[0], 0x5A);
    EXPECT_EQ(m->pcm_rom[0], 0x5A);
}

TEST(LoadRomImagesTest, StopsAtTheFirstFailure) {
    struct Case {
        const char* name;
        const char* file;
        uintmax_t size;  // 0: the file is missing
        std::string error_tail;
    };
    // The two cases fail at different points of the load: subx.bin after main.bin, z80.bin with
    // pcm.bin still to come. The second is one byte short of 0x10000.
    const Case cases[] = {
        {"missing subx", "subx.bin", 0, "cannot open "},
        {"short z80", "z80.bin", 65535, ": expected 65536 bytes, got 65535"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        for (const ImageFile& f : image_set) {
            if (std::string(f.name) != k.file) write_sized(dir.file(f.name), f.size);
        }
        if (k.size) write_sized(dir.file(k.file), k.size);
        auto m = make_machine();
        std::string error;
        EXPECT_FALSE(load_rom_images(*m, dir.path.string(), error));
        const std::string path = dir.path.string() + "/" + k.file;
        // The path comes last in an open error but first in a size error, so the two parts are
        // joined in a different order.
        EXPECT_EQ(error, k.size ? path + k.error_tail : k.error_tail + path);
        EXPECT_EQ(m->main_rom.size(), 0x80000u);  // loaded before the failure, and kept
        EXPECT_TRUE(m->pcm_rom.empty());
    }
}

TEST(LoadSelftestRomTest, SmallImageIsReadThroughTheBus) {
    TempDir dir;
    std::vector<uint8_t> bytes(0x8000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    write_file(dir.file("selftest.bin"), bytes);
    auto m = make_machine();
    std::string error;
    ASSERT_TRUE(load_selftest_rom(*m, dir.file("selftest.bin"), error)) << error;
    EXPECT_EQ(m->main_rom, bytes);
    EXPECT_EQ(m->subx_rom, std::vector<uint8_t>(0x40000, 0xFF));
    EXPECT_EQ(m->suby_rom, std::vector<uint8_t>(0x40000, 0xFF));

    build_page_tables(*m);
    // The image backs just half of the first 64 KB page, so the page gets no direct pointer. The
    // reads below then take the slow path, which has to respect the end of the image.
    EXPECT_EQ(m->cpus[CPU_MAIN].read_pages.page[0], nullptr);
    test::make_live(*m, CPU_MAIN);
    EXPECT_EQ(guest_read8(0x1234), bytes[0x1234]);
    // Words are big-endian and this is the last one inside the image: 0xFE ^ 0x5A is 0xA4 and 0xFF
    // ^ 0x5A is 0xA5, so it reads 0xA4A5.
    EXPECT_EQ(guest_read16(0x7FFE), static_cast<uint16_t>(bytes[0x7FFE] << 8 | bytes[0x7FFF]));
    EXPECT_EQ(guest_read8(0x8000), 0xFF);
    EXPECT_EQ(guest_read16(0x9000), 0xFFFF);
    test::leave_live();

    EXPECT_FALSE(load_selftest_rom(*m, dir.file("none.bin"), error));
    EXPECT_EQ(error, "cannot open " + dir.file("none.bin"));
}

TEST(TranslatedTableTest, BuildsTheRoutineVector) {
    auto m = make_machine();
    // The vector has one entry for each 16-bit word of the image, so an address is halved to get
    // its entry. The ROM must be set before the table is installed, because its size decides which
    // entries fit.
    m->subx_rom.assign(0x100, 0);  // 0x80 entries
    const TranslatedEntry pairs[] = {
        {0x000010, as_entry(routine_a)},   // entry 8
        {0x0000FE, as_entry(routine_b)},   // entry 0x7F, the last inside the image
        {0x000100, as_entry(routine_a)},   // just past the end: dropped
        {0x1000020, as_entry(routine_b)},  // the index is masked to 23 bits, which wraps it to 0x10
        {0x0FFFFE, as_entry(routine_a)},   // far past the end: dropped
    };
    // Leftover counts from earlier use, which the install has to clear.
    m->fallback_pcs[CPU_SUBX][0x40] = 3;
    m->native_routines_hit[CPU_SUBX] = 5;
    install_translated_table(*m, CPU_SUBX, pairs, std::size(pairs));

    const RoutineVector& v = m->routines[CPU_SUBX];
    ASSERT_EQ(v.size(), 0x80u);
    for (size_t i = 0; i < v.size(); ++i) {
        const TranslatedRoutine expected = i == 8 ? routine_a : (i == 0x10 || i == 0x7F) ? routine_b : nullptr;
        EXPECT_EQ(v[i], expected) << "entry " << i;
    }
    EXPECT_EQ(m->visited[CPU_SUBX], std::vector<uint8_t>(0x80, 0));
    // The total counts the table as given, including the two dropped pairs: 5, though just 3
    // entries are filled.
    EXPECT_EQ(m->native_routines_total[CPU_SUBX], std::size(pairs));
    EXPECT_EQ(m->native_routines_hit[CPU_SUBX], 0u);
    EXPECT_TRUE(m->fallback_pcs[CPU_SUBX].empty());
    EXPECT_TRUE(m->routines[CPU_MAIN].empty());

    install_translated_table(*m, 3, pairs, std::size(pairs));  // no such CPU: ignored

    disable_routines(*m, CPU_SUBX);
    // Disabling blanks the entries but keeps the vector's length and the total.
    EXPECT_EQ(m->routines[CPU_SUBX], RoutineVector(0x80, nullptr));
    EXPECT_EQ(m->native_routines_total[CPU_SUBX], std::size(pairs));
}

// Expected pointers for one page of one CPU; null means that the access has no direct pointer and
// goes the slow way.
struct PageRow {
    int cpu;
    int page;
    const uint8_t* read;
    const uint8_t* write;
};

// Compares all 256 pages of every CPU for reads and writes, not just the listed rows. A page
// without a row must be null in both tables, so a stray or leftover mapping fails too.
void expect_pages(const Machine& m, const std::vector<PageRow>& rows) {
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) {
        for (int page = 0; page < 256; ++page) {
            const uint8_t* read = nullptr;
            const uint8_t* write = nullptr;
            for (const PageRow& r : rows) {
                if (r.cpu == cpu && r.page == page) {
                    read = r.read;
                    write = r.write;
                }
            }
            EXPECT_EQ(m.cpus[cpu].read_pages.page[page], read) << "cpu " << cpu << " read page " << page;
            EXPECT_EQ(m.cpus[cpu].write_pages.page[page], write) << "cpu " << cpu << " write page " << page;
        }
    }
}

TEST(PageTableTest, MapsWholeRomPagesAndRams) {
    auto m = make_machine();
    m->main_rom.assign(0x80000, 0);
    m->subx_rom.assign(0x1FFFF, 0);  // the second page is one byte short
    m->suby_rom.assign(0x40000, 0);
    m->cpus[CPU_SUBY].read_pages.page[0x40] = m->main_ram;  // stale entry, must be cleared
    for (uint8_t tap : {0, 1}) {
        SCOPED_TRACE(tap ? "tap on" : "tap off");
        // The tap flag is read while the tables are built, so it is set just around that call and
        // cleared at once for later tests.
        tap_ff0e = tap;
        build_page_tables(*m);
        tap_ff0e = 0;
        // With the tap on, the shared RAM page has no direct pointers, so accesses to it must take
        // the slow path on all three CPUs.
        const uint8_t* shared = tap ? nullptr : m->shared_ram;
        std::vector<PageRow> rows;
        // 0x80000 bytes make eight whole pages of 0x10000. ROM pages have no write pointer, so a
        // write cannot reach the image directly.
        for (int i = 0; i < 8; ++i) rows.push_back({CPU_MAIN, i, m->main_rom.data() + 0x10000 * i, nullptr});
        rows.push_back({CPU_MAIN, 0x0C, shared, shared});
        rows.push_back({CPU_MAIN, 0x1F, m->main_ram, m->main_ram});
        rows.push_back({CPU_SUBX, 0, m->subx_rom.data(), nullptr});
        rows.push_back({CPU_SUBX, 0x0C, shared, shared});
        // Sub X has no row for page 0x1F: unlike the work RAM of the other two CPUs, its own gets
        // no direct pointer.
        rows.push_back({CPU_SUBX, 0x18, m->ysprite_ram, m->ysprite_ram});
        for (int i = 0; i < 4; ++i) rows.push_back({CPU_SUBY, i, m->suby_rom.data() + 0x10000 * i, nullptr});
        rows.push_back({CPU_SUBY, 0x0C, shared, shared});
        rows.push_back({CPU_SUBY, 0x1F, m->suby_ram, m->suby_ram});
        expect_pages(*m, rows);
    }
}

TEST(ResetTest, ResetVectorsFromImagesOfAnySize) {
    struct Case {
        size_t size;
        uint32_t sp, pc;
    };
    // Each vector is a big-endian long that counts only if all four bytes exist: size 7 still
    // gives the stack pointer but leaves the program counter 0. At size 8 the counter 0x55667788
    // is cut to 24 bits, 0x667788.
    const Case cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 0x11223344, 0}, {7, 0x11223344, 0}, {8, 0x11223344, 0x667788}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << k.size);
        auto m = make_machine();
        const std::vector<uint8_t> vectors = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        m->suby_rom.assign(vectors.begin(), vectors.begin() + static_cast<long>(k.size));
        CpuContext& c = m->cpus[CPU_SUBY].context;
        c.d[3] = 5;
        c.inactive_sp = 6;
        c.x = 1;
        c.t = 1;
        c.stopped = 1;
        // Resetting one CPU must keep its cycle count and deadline, or it would fall out of step
        // with the others.
        c.cycles = 1234;
        c.deadline = 4321;
        m->cpus[CPU_SUBY].irq = 4;
        reset_cpu(*m, CPU_SUBY);
        EXPECT_EQ(c.a[7], k.sp);
        EXPECT_EQ(c.pc, k.pc);
        EXPECT_EQ(c.s, 1);
        EXPECT_EQ(c.ipl, 7);
        EXPECT_EQ(c.d[3], 0u);
        EXPECT_EQ(c.inactive_sp, 0u);
        EXPECT_EQ(c.x, 0);
        EXPECT_EQ(c.t, 0);
        EXPECT_EQ(c.stopped, 0);
        EXPECT_EQ(c.cycles, 1234);
        EXPECT_EQ(c.deadline, 4321);
        EXPECT_EQ(m->cpus[CPU_SUBY].irq, 0);
    }
}

TEST(ResetTest, MachineResetClearsTheBoardAndKeepsSettings) {
    auto m = test::make_program_machine();
    const TranslatedEntry pairs[] = {{test::RESET_PC, as_entry(routine_a)}};
    install_translated_table(*m, CPU_MAIN, pairs, 1);
    // The values set from here down to `quit` must all go back to their start values, so each is
    // given one that differs.
    for (CpuSlot& slot : m->cpus) {
        slot.reset = 1;
        slot.irq = 2;
        slot.context.cycles = 999;
        slot.context.deadline = 999;
        slot.context.d[0] = 7;
    }
    m->shared_ram[5] = m->main_ram[5] = m->subx_ram[5] = m->suby_ram[5] = 1;
    m->ysprite_ram[5] = m->bsprite_ram[5] = m->rotation_ram[5] = 1;
    m->palette_ram[5] = 0x1234;
    m->io_port_out[4] = 0x8C;
    m->io_direction = 0xFF;
    m->adc_shift = 0x80;
    m->mul_regs[1][1] = -3;
    m->div_regs[2][6] = 0x4000;
    m->frame = 50;
    m->line = 100;
    m->display = 0;
    m->armed = m->pending = m->start_seen = 1;
    m->trace[7].pc = 0x1234;
    m->trace_count = 8;
    m->dispatches = m->native_dispatches = m->fallback_instructions = 3;
    m->fallback_pcs[CPU_SUBX][0x400] = 2;
    m->visited[CPU_MAIN][test::RESET_PC / 2] = 1;
    m->native_routines_hit[CPU_MAIN] = 1;
    m->quit = 1;
    // Kept across the reset.
    m->sound_latch = 0x91;
    m->last_music_command = 0x93;
    m->swa = 0x12;
    m->swb = 0x34;
    m->wheel = 0x40;
    m->start_gate = 1;
    m->slice = 16;
    m->reverse_order = 0;
    m->irq_counts[1][2] = 9;
    running_cpu = 1;

    machine_reset(*m);

    EXPECT_EQ(running_cpu, -1);
    const uint32_t sps[3] = {test::MAIN_SP, test::SUBX_SP, test::SUBY_SP};
    for (int cpu = 0; cpu < CPU_COUNT; ++cpu) {
        SCOPED_TRACE(cpu);
        const CpuSlot& slot = m->cpus[cpu];
        EXPECT_EQ(slot.reset, 0);
        EXPECT_EQ(slot.irq, 0);
        EXPECT_EQ(slot.context.s, 1);
        EXPECT_EQ(slot.context.ipl, 7);
        EXPECT_EQ(slot.context.cycles, 0);
        EXPECT_EQ(slot.context.deadline, 0);
        EXPECT_EQ(slot.context.d[0], 0u);
        EXPECT_EQ(slot.context.a[7], sps[cpu]);
        EXPECT_EQ(slot.context.pc, test::RESET_PC);
    }
    EXPECT_EQ(m->cpus[CPU_MAIN].write_pages.page[0x1F], m->main_ram);
    EXPECT_EQ(m->shared_ram[5] + m->main_ram[5] + m->subx_ram[5] + m->suby_ram[5], 0);
    EXPECT_EQ(m->ysprite_ram[5] + m->bsprite_ram[5] + m->rotation_ram[5] + m->palette_ram[5], 0);
    EXPECT_EQ(m->io_port_out[4], 0);
    EXPECT_EQ(m->io_direction, 0);
    EXPECT_EQ(m->adc_shift, 0);
    EXPECT_EQ(m->mul_regs[1][1], 0);
    EXPECT_EQ(m->div_regs[2][6], 0);
    EXPECT_EQ(m->frame, 0);
    EXPECT_EQ(m->line, 0);
    EXPECT_EQ(m->display, 1);
    EXPECT_EQ(m->armed + m->pending + m->start_seen, 0);
    EXPECT_EQ(m->trace[7].pc, 0u);
    EXPECT_EQ(m->trace_count, 0u);
    EXPECT_EQ(m->dispatches + m->native_dispatches + m->fallback_instructions, 0u);
    EXPECT_TRUE(m->fallback_pcs[CPU_SUBX].empty());
    EXPECT_EQ(m->visited[CPU_MAIN][test::RESET_PC / 2], 0);
    EXPECT_EQ(m->native_routines_hit[CPU_MAIN], 0u);
    EXPECT_EQ(m->quit, 0);

    EXPECT_EQ(m->sound_latch, 0x91);
    EXPECT_EQ(m->last_music_command, 0x93);
    EXPECT_EQ(m->swa, 0x12);
    EXPECT_EQ(m->swb, 0x34);
    EXPECT_EQ(m->wheel, 0x40);
    EXPECT_EQ(m->start_gate, 1);
    EXPECT_EQ(m->slice, 16);
    EXPECT_EQ(m->reverse_order, 0);
    EXPECT_EQ(m->irq_counts[1][2], 9u);
    // The routine table survives, while its visited marks and hit count were cleared.
    EXPECT_EQ(m->routines[CPU_MAIN][test::RESET_PC / 2], routine_a);
    EXPECT_EQ(m->native_routines_total[CPU_MAIN], 1u);
}

TEST(ResetTest, ResetLineHoldsAndReleasesAtTheCurrentTime) {
    struct Case {
        const char* name;
        int64_t sub_cycles;  // the sub CPU's own count when released
        int64_t expected;
    };
    // On release the sub CPU's cycle count becomes the larger of its own and the active CPU's: 20
    // against 1000000 gives 1000000, while 3000000 stays.
    const Case cases[] = {
        {"catches up with the main CPU", 20, 1000000},
        {"never goes back in time", 3000000, 3000000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto m = test::make_program_machine();
        machine_reset(*m);
        CpuSlot& sub = m->cpus[CPU_SUBX];
        sub.context.pc = 0x2222;
        sub.context.ipl = 0;
        // The registers are reset already on the hold, not just on the release, so the spoiled
        // values are gone at once.
        set_cpu_reset_line(*m, CPU_SUBX, true);
        EXPECT_EQ(sub.reset, 1);
        EXPECT_EQ(sub.context.pc, test::RESET_PC);
        EXPECT_EQ(sub.context.ipl, 7);

        sub.context.pc = 0x3333;  // a second hold changes nothing
        set_cpu_reset_line(*m, CPU_SUBX, true);
        EXPECT_EQ(sub.context.pc, 0x3333u);

        // The active CPU supplies the time of the release, as when its own port write lets the
        // line go.
        m->active_cpu = CPU_MAIN;
        m->cpus[CPU_MAIN].context.cycles = 1000000;
        sub.context.cycles = k.sub_cycles;
        // The release resets once more, so the 0x3333 set during the hold does not survive.
        set_cpu_reset_line(*m, CPU_SUBX, false);
        EXPECT_EQ(sub.reset, 0);
        EXPECT_EQ(sub.context.cycles, k.expected);
        EXPECT_EQ(sub.context.pc, test::RESET_PC);
        EXPECT_EQ(sub.context.a[7], test::SUBX_SP);

        sub.context.pc = 0x4444;  // releasing a running CPU changes nothing
        set_cpu_reset_line(*m, CPU_SUBX, false);
        EXPECT_EQ(sub.context.pc, 0x4444u);
    }
}

TEST(ResetTest, CoverageResetKeepsTheTables) {
    auto m = test::make_program_machine();
    const TranslatedEntry pairs[] = {{0x400, as_entry(routine_a)}, {0x402, as_entry(routine_b)}};
    install_translated_table(*m, CPU_SUBY, pairs, 2);
    m->visited[CPU_SUBY][0x200] = 1;
    m->native_routines_hit[CPU_SUBY] = 1;
    m->fallback_pcs[CPU_SUBY][0x10] = 4;
    m->dispatches = 10;
    m->native_dispatches = 5;
    m->fallback_instructions = 5;
    // Just the counts start over; the table and its total stay, so a new measurement needs no
    // second install.
    reset_coverage(*m);
    EXPECT_EQ(m->dispatches + m->native_dispatches + m->fallback_instructions, 0u);
    EXPECT_EQ(m->visited[CPU_SUBY], std::vector<uint8_t>(0x20000, 0));
    EXPECT_EQ(m->native_routines_hit[CPU_SUBY], 0u);
    EXPECT_TRUE(m->fallback_pcs[CPU_SUBY].empty());
    EXPECT_EQ(m->native_routines_total[CPU_SUBY], 2u);
    EXPECT_EQ(m->routines[CPU_SUBY][0x201], routine_b);
}

}  // namespace
}  // namespace vornak
