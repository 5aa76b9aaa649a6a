// Runs the bench's compiled C workload in the kit and checks its results against the same C
// code compiled for the host: a check of whole compiler-generated instruction sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "core68k.h"
#include "flat_memory.h"

#define WORKLOAD_HOST
namespace host_workload {
#include "../bench/workload/workload.c"
u32 workload_passes, workload_result;
}  // namespace host_workload

namespace {

TEST(Core68kWorkload, GuestPassesMatchTheHostBuild) {
    std::ifstream in(VORNAK_SOURCE_DIR "/platform/core68k/bench/workload/workload.bin", std::ios::binary);
    ASSERT_TRUE(in) << "workload image missing";
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    core68k_init();
    flat_memory::clear();
    for (uint32_t a = 0; a < image.size(); ++a) flat_memory::poke8(a, image[a]);
    core68k_select_model(1);
    core68k_set_register(CORE68K_SR, 0x2700);
    core68k_set_register(CORE68K_ISP, flat_memory::peek32(0));
    core68k_set_register(CORE68K_PC, flat_memory::peek32(4));
    core68k_set_irq_level(0);

    host_workload::workload_setup();
    for (uint32_t pass = 1; pass <= 5; ++pass) {
        host_workload::workload_pass();
        int64_t clocks = 0;
        while (flat_memory::peek32(0x100) < pass && clocks < 200'000'000) clocks += core68k_execute(10'000);
        ASSERT_EQ(flat_memory::peek32(0x100), pass) << "guest made no progress";
        EXPECT_EQ(flat_memory::peek32(0x104), host_workload::workload_result) << "pass " << pass;
    }
}

}  // namespace
