#include "platform/programstart.h"

namespace corvana::platform {

// The dynamic loader takes no library from the current folder, and the package manager
// replaces the programs: nothing to do.
void startProgram() {}

} // namespace corvana::platform
