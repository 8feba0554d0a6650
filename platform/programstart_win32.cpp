#include "platform/programstart.h"

#include <windows.h>

namespace corvana::platform {

void startProgram() {
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Held until the process ends, by the system; a second copy shares it.
    ::CreateMutexW(nullptr, FALSE, L"CorvanaPellquinRunning");
}

} // namespace corvana::platform
