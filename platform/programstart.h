#pragma once
// What every program of ours does first thing in main, before anything loads a DLL by name.

namespace corvana::platform {

// On Windows: DLLs loaded by name come from the program's folder and System32 only, never
// from the current folder or the PATH (SetDefaultDllDirectories); and the program holds the
// named mutex by which setup and its uninstaller see it running ("CorvanaPellquinRunning",
// cmake/packaging/NSIS.template.in). Elsewhere nothing.
void startProgram();

} // namespace corvana::platform
