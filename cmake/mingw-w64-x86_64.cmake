# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the
# POSIX thread model, so std::thread and std::mutex are there).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCORVANA_QT_WINDOWS=$(cmake/qt-windows/build-qt.sh)     (or -DCORVANA_GUI=OFF)
#
# Test programs run under wine through tools/wine-run (the cross-compiling emulator), which
# keeps them in the wine prefix that $WINEPREFIX names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix)
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A build with the windows runs on Qt for Windows (cmake/qt-windows/build-qt.sh prints its
# folder; given as CORVANA_QT_WINDOWS): Qt's packages are found there, and the programs link the
# compiler's run-time as DLLs, the one Qt's DLLs use. Without Qt the C and C++ run-time
# libraries are linked in, so the programs need no DLLs of the compiler beside them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANA_QT_WINDOWS)
if(CORVANA_QT_WINDOWS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CORVANA_QT_WINDOWS})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
