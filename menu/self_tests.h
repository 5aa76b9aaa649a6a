// The --inputtest and --menutest self-tests: they drive the real input shaping and menu code on
// records of their own, without a window, a sound device or a ROM set.
#pragma once

#include <cstdint>

namespace vornak {

// The two input checks; 1 when either failed, else 0.
int32_t run_input_test();

// The menu checks, with eight pictures and two text files written into "work" under the
// current folder (which the test does not create); 0 whatever the verdicts.
int32_t run_menu_test();

}  // namespace vornak
