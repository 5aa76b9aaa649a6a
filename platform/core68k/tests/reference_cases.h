// Reader for the single-instruction reference vectors (one file per instruction group).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace refcase {

struct State {
    uint32_t regs[19];  // D0-D7, A0-A6, USP, SSP, SR, PC
    uint32_t prefetch[2];
    std::vector<std::pair<uint32_t, uint16_t>> words;  // memory words at even addresses
};

enum RegIndex { D0 = 0, A0 = 8, USP = 15, SSP = 16, SR = 17, PC = 18 };

struct Case {
    std::string name;
    State initial, final;
    uint32_t clocks = 0;
    bool address_error = false;  // a transaction of kind 4 or 5
};

// Reads every case of one file; false with a message in error when the file is malformed.
bool read_file(const std::string& path, std::vector<Case>& cases, std::string& error);

}  // namespace refcase
