// Roles, voice kinds and events of PCM sample numbers, read from samples/roles.cfg.
#pragma once

#include <cstdint>
#include <string>

namespace vornak {

enum SampleRole : uint8_t { ROLE_NONE = 0, ROLE_MUSIC = 1, ROLE_SFX = 2, ROLE_ENGINE = 3 };
enum VoiceKind : uint8_t { KIND_NONE = 0, KIND_MALE = 1, KIND_FEMALE = 2, KIND_ANNOUNCER = 3, KIND_ENEMY = 4 };
enum SampleEvent : uint8_t { EVENT_NONE = 0, EVENT_PASSING = 1, EVENT_WALLHIT = 2, EVENT_ENEMYHIT = 3 };

struct SampleRoles {
    uint8_t role[256];
    uint8_t kind[256];
    uint8_t event[256];
};

// Process-wide: every Audio::init refills them.
extern SampleRoles sample_roles;

constexpr const char* SAMPLE_ROLES_PATH = "samples/roles.cfg";

void clear_sample_roles(SampleRoles& roles);
// Clears `roles`, then fills them from the file; a missing file leaves them clear.
void read_sample_roles(const std::string& path, SampleRoles& roles);

}  // namespace vornak
