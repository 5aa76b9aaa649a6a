// The menu test mode's checks after the pictures; each builds its own records.
#pragma once

#include "settings/settings.h"

namespace vornak::self_test {

// The fields that must survive a save and load of the settings file.
bool settings_round_trip_equal(const Settings& a, const Settings& b);

bool axis_bindings_check();

struct CourseSelectResult {
    bool one_press_per_course = false;
    bool racing_wheel_still = false;
};
CourseSelectResult course_select_presses_check();
bool name_entry_carousel_check();

// Every mixer value away from its default, for the mixer-reset script.
Settings mixer_reset_settings();
bool mixer_reset_check();
bool mixer_safety_lock_check();
bool multi_solo_check();
bool mixer_ab_reverb_check();
bool sound_test_check();
bool audio_mix_preset_check();
bool mixer_build_check();
// 1000 actions of every kind, then a drawing of whatever state they leave.
void key_fuzz();

}  // namespace vornak::self_test
