// The video renderer: the ysprite list drawn with zoom into a 512 x 512 layer, the bsprite
// list into a 224 x 512 layer, and each output line composed from them through the rotation
// parameters. The result is a frame of palette indices in the Machine's VideoBuffers.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

// Frame values: background rows 0x000-0x1FF, bsprite pixels 0x800-0xFFF, ysprite pixels
// 0x1000-0x1FFF; a shadowed pixel has 0x2000 added.
constexpr uint16_t TRANSPARENT_PIXEL = 0xFFFF;
constexpr uint16_t BSPRITE_BASE = 0x0800;
constexpr uint16_t YSPRITE_BASE = 0x1000;
constexpr uint16_t SHADOW_OFFSET = 0x2000;

// Rotation parameters: six big-endian s32 (14 fraction bits) at this rotation_ram offset.
constexpr uint32_t ROTATION_PARAMS_OFFSET = 0x7E0;

// Both layers, then compose_line for lines 0-223.
void render_video_frame(Machine& machine);
void render_ysprite_layer(Machine& machine);
void render_bsprite_layer(Machine& machine);
// Writes columns 0 to min(view, 512) - 1 of frame line `line` (0-223; others are ignored).
void compose_line(Machine& machine, int32_t line);

}  // namespace vornak
