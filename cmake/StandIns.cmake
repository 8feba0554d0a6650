# Where the tests, benchmarks and scripts find the stand-ins, set here once: the simulated
# remote control (remotesim), its launcher for wine, the loopback servers' scripts, and the
# folder of the stand-in bridge library. Code reads them from the generated standins.h (link
# corvana_standins); CMake scripts and test commands from these variables.
#
# The Windows tests play against the Linux build's remotesim, which this build cannot make:
# the configure is told where it is (CORVANA_HOST_BIN), never guesses.
if(WIN32)
  set(CORVANA_HOST_BIN "" CACHE PATH
      "The bin folder of a Linux build holding remotesim, for the Windows tests")
  if(CORVANA_TESTS)
    if(NOT CORVANA_HOST_BIN OR NOT IS_ABSOLUTE "${CORVANA_HOST_BIN}")
      message(FATAL_ERROR
        "The Windows tests need the Linux simulator: give -DCORVANA_HOST_BIN=<absolute path of "
        "a Linux build's bin folder holding remotesim> (./test-windows passes its build-lin/bin; "
        "cmake -S . -B build-lin -DCORVANA_GUI=OFF && cmake --build build-lin --target remotesim "
        "makes one), or configure with -DCORVANA_TESTS=OFF. Given: '${CORVANA_HOST_BIN}'")
    endif()
    if(NOT EXISTS "${CORVANA_HOST_BIN}/remotesim")
      message(WARNING "no remotesim in CORVANA_HOST_BIN (${CORVANA_HOST_BIN}) yet: build it "
                      "before the simulator tests run")
    endif()
  endif()
  set(CORVANA_STANDIN_REMOTESIM "${CORVANA_HOST_BIN}/remotesim")
else()
  set(CORVANA_STANDIN_REMOTESIM "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/remotesim")
endif()
set(CORVANA_STANDIN_SIMLAUNCH "${PROJECT_SOURCE_DIR}/tests/win32/simlaunch.sh")
set(CORVANA_STANDIN_PYLAUNCH "${PROJECT_SOURCE_DIR}/tests/netsupport/pylaunch.sh")
set(CORVANA_STANDIN_PORTAL "${PROJECT_SOURCE_DIR}/tools/portal/portal.py")
set(CORVANA_STANDIN_CODESERVER "${PROJECT_SOURCE_DIR}/tools/codeserver/codeserver.py")
# The stand-in CP210xManufacturing.dll lies beside the programs, where the vendor's library is
# installed and where the programs look for it.
set(CORVANA_STANDIN_BRIDGE_DIR "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/standins.h.in
               ${PROJECT_BINARY_DIR}/generated/corvana/standins.h @ONLY)
add_library(corvana_standins INTERFACE)
target_include_directories(corvana_standins INTERFACE ${PROJECT_BINARY_DIR}/generated)
