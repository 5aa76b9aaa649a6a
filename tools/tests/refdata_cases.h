// Reference cases paired with the translated routine of their instruction (generated unit).
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/translated.h"

struct RefRoutineCase {
    const char* label;
    uint32_t initial[19];  // D0-D7, A0-A6, USP, SSP, SR, PC
    uint32_t final[19];
    const uint32_t* initial_memory;  // (address, word) pairs
    uint32_t initial_words;
    const uint32_t* final_memory;
    uint32_t final_words;
    uint32_t clocks;
    bool check_clocks;
    uint32_t pc_offset;  // final pc minus the next instruction's address
    vornak::TranslatedRoutine routine;
};

extern const RefRoutineCase ref_routine_cases[];
extern const size_t ref_routine_case_count;
