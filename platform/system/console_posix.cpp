// The console on POSIX: a program inherits its terminal and keeps it, so there is nothing to
// attach or let go of.
#include "platform/system/system.h"

namespace vornak {

void attach_parent_console() {}

void detach_console() {}

}  // namespace vornak
