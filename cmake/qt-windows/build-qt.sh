#!/usr/bin/env bash
# Builds what the windows need of Qt for Windows, from Debian's source packages with the
# mingw-w64 cross compiler: qtbase 6.4.2 (Core, Gui, Widgets, Test, the windows and offscreen
# platform plugins, the gif image plugin, the style plugin) and libjpeg-turbo (static, for the
# picture files). Debian packages no Qt for mingw; its source packages are what the Linux
# build uses, so both builds run the same Qt.
#
#   cmake/qt-windows/build-qt.sh        prints the install prefix on stdout
#
# The result is cached in a folder keyed by the package versions and this recipe (the script,
# the files beside it, the compiler's version): $CORVANA_QT_WINDOWS_CACHE, else
# ~/.cache/corvana/qt-windows. A filled cache is used as it is; an empty one costs about half
# an hour on two cores. Progress goes to stderr, each step's output to a log in the work folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/.." && pwd)/mingw-w64-x86_64.cmake

qtbase_version=6.4.2+dfsg-10
jpeg_version=1:2.1.5-2
mingw=x86_64-w64-mingw32

say() { echo "build-qt: $*" >&2; }

cache_root=${CORVANA_QT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvana/qt-windows}
key=$(
  {
    echo "qtbase $qtbase_version jpeg $jpeg_version"
    "$mingw-g++-posix" --version | head -1
    find "$here" -type f ! -name '*~' | LC_ALL=C sort | xargs cat
  } | sha256sum | cut -c1-16
)
prefix=$cache_root/qt-6.4.2-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then # built by another run while this one waited
  echo "$prefix"
  exit 0
fi

work=$cache_root/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"
say "building Qt for Windows into $prefix (logs in $work)"

# Runs one step with its output in a log; on failure says which step and shows the log's end.
step() {
  local name=$1
  shift
  local start=$SECONDS
  say "$name ..."
  if ! "$@" >"$work/$name.log" 2>&1; then
    say "FAILED: $name (exit status $?); the end of $work/$name.log:"
    tail -n 40 "$work/$name.log" >&2
    exit 1
  fi
  say "$name done in $((SECONDS - start)) s"
}

# A source list of our own beside the machine's, so its sources stay untouched: the machine's
# Debian entries, as deb-src.
fetch_sources() {
  local apt=$work/apt
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  local found=0
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian' "$f" || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
    found=1
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt/sources.list.d/main.list"
    [ -s "$apt/sources.list.d/main.list" ] && found=1
  fi
  if [ $found -eq 0 ]; then
    echo "no Debian entry in /etc/apt/sources.list{,.d} to take the source packages from"
    return 1
  fi
  local opts=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  apt-get "${opts[@]}" update
  cd "$work"
  apt-get "${opts[@]}" source --download-only "qt6-base=$qtbase_version" \
    "libjpeg-turbo=$jpeg_version"
  dpkg-source -x qt6-base_*.dsc qtbase
  dpkg-source -x libjpeg-turbo_*.dsc libjpeg
}

# Qt's libraries link the compiler's run-time as DLLs, so that a program and Qt share one
# run-time (and one exception machinery); our toolchain file links it statically for the
# programs that need no Qt.
write_toolchain() {
  cat >"$work/toolchain.cmake" <<EOF
include($toolchain)
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "")
set(CMAKE_CROSSCOMPILING_EMULATOR "")
list(APPEND CMAKE_FIND_ROOT_PATH $prefix)
EOF
}

build_jpeg() {
  cmake -S "$work/libjpeg" -B "$work/build-jpeg" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
  cmake --build "$work/build-jpeg"
  cmake --install "$work/build-jpeg"
}

# The windows platform plugin includes the tablet headers that Debian's source leaves out.
patch_qtbase() {
  mkdir -p "$work/qtbase/src/3rdparty/wintab"
  cp "$here/wintab/wintab.h" "$here/wintab/pktdef.h" "$work/qtbase/src/3rdparty/wintab/"
}

# Only what the windows use. OpenGL is off in full (configure stops otherwise); freetype stays,
# as the offscreen platform plugin the tests run on needs it; Debian drops the guard that skips
# androiddeployqt when cross-compiling. The host tools (moc, rcc, uic) are Debian's own.
configure_qtbase() {
  cmake -S "$work/qtbase" -B "$work/build-qtbase" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_jpeg=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF \
    -DFEATURE_freetype=ON -DFEATURE_androiddeployqt=OFF
}

build_qtbase() {
  cmake --build "$work/build-qtbase"
  cmake --install "$work/build-qtbase"
}

step fetch-sources fetch_sources
write_toolchain
step libjpeg build_jpeg
patch_qtbase
step configure-qtbase configure_qtbase
step build-qtbase build_qtbase
touch "$prefix/.complete"
rm -rf "$work"
say "Qt for Windows ready in $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
