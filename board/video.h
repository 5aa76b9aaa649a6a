// The video renderer: ysprite and bsprite layers, composed per line through the rotation layer.
#pragma once

#include <cstdint>

namespace vornak {

struct Machine;

void render_video_frame(Machine& machine);
void render_ysprite_layer(Machine& machine);
void render_bsprite_layer(Machine& machine);
void compose_line(Machine& machine, int line);

}  // namespace vornak
