#!/usr/bin/env bash
# The Debian packages the Windows build and its tests need beyond tools/deps.sh's: the
# mingw-w64 cross compiler (POSIX thread model), wine to run the programs, GoogleTest's source
# to build it for Windows, NSIS's makensis for setup.exe; for Qt for Windows
# (cmake/qt-windows/build-qt.sh) dpkg-source to unpack Debian's source packages and wine's
# tablet headers; osslsigncode and openssl to sign setup.exe and the programs (its test makes a
# throwaway certificate). A no-op when all are there.
set -euo pipefail
exec "$(dirname "$0")/deps.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 \
  googletest nsis cmake ninja-build dpkg-dev libwine-dev osslsigncode openssl
