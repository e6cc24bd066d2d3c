#!/usr/bin/env bash
# Builds the image libraries the plug-in links statically, from Debian's own source packages, into
# .cache/deps/<triplet> (headers in include/, archives in lib/). A finished target is reused.
#   ./cmake/deps.sh [TRIPLET...]      default: x86_64-w64-mingw32 i686-w64-mingw32 x86_64-linux-gnu
# For aarch64-linux-gnu it also provides the cross compilers (cross_compiler below).
# Windows targets (*-w64-mingw32): libpng and libjpeg (interface 62), cross-compiled with the
# toolchain file cmake/toolchain-<triplet>.cmake; zlib comes from Debian's MinGW package.
# Linux targets (*-linux-gnu): zlib, libpng and libjpeg, position-independent, so that the Linux
# module can carry them inside; the host's compiler, or cmake/toolchain-<triplet>.cmake when one
# exists (another processor; aarch64-linux-gnu: cmake/toolchain-aarch64.cmake).
# libjpeg-turbo is built without its SIMD code on every target, so every build decodes the same
# pixels with the same C code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
src="$cache/src"
mkdir -p "$src" "$cache/build"

say() { printf '==> %s\n' "$*"; }

source_packages=(libpng1.6 libjpeg-turbo zlib)
source_dir() {  # source_dir <package>: the unpacked source tree of a Debian source package
  case "$1" in
    libpng1.6) ls -d "$src"/libpng1.6-*/ 2>/dev/null | head -1 ;;
    libjpeg-turbo) ls -d "$src"/libjpeg-turbo-*/ 2>/dev/null | head -1 ;;
    zlib) ls -d "$src"/zlib-*/ 2>/dev/null | head -1 ;;
  esac
}

ensure_deb_src() {
  # Debian's sources come from the same archive the machine already installs from: copy the
  # stanza of its own apt source file that holds the main suites and mark it deb-src.
  if apt-get source --dry-run -qq libpng1.6 >/dev/null 2>&1; then return; fi
  local list=/etc/apt/sources.list.d/torvo-deb-src.sources
  local from=/etc/apt/sources.list.d/debian.sources
  if [ -f "$from" ]; then
    awk 'BEGIN{RS=""; ORS="\n\n"} /Suites:[^\n]*bookworm-updates/ && !/security/ {
           gsub(/Types: deb\n/, "Types: deb-src\n"); print }' "$from" > "$list"
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | grep -v security | sed 's/^deb /deb-src /' > "${list%.sources}.list"
  fi
  say "apt: adding Debian source entries"
  apt-get update -qq
}

fetch_sources() {
  local missing=() p
  for p in "${source_packages[@]}"; do
    [ -n "$(source_dir "$p")" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  ensure_deb_src
  say "fetching Debian source packages: ${missing[*]}"
  (cd "$src" && apt-get source -qq "${missing[@]}" >/dev/null)
}

# cmake_dep <name> <triplet> <source dir> <cmake arguments...>: configure, build and install one
# library into the triplet's prefix.
cmake_dep() {
  local name=$1 triplet=$2 dir=$3
  shift 3
  local build="$cache/build/$name-$triplet"
  cmake -S "$dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/deps/$triplet" \
    -DCMAKE_INSTALL_LIBDIR="$cache/deps/$triplet/lib" "${toolchain[@]}" "$@" >"$build.log" 2>&1 \
    && cmake --build "$build" -j"$(nproc)" --target install >>"$build.log" 2>&1 \
    || { tail -30 "$build.log" >&2; echo "deps.sh: $name for $triplet failed (log: $build.log)" >&2; exit 1; }
}

# cross_compiler <triplet>: the C and C++ compilers for a Linux target on another processor
# (aarch64-linux-gnu). Debian's packages of them (gcc-12-aarch64-linux-gnu, g++-12-...) conflict
# with gcc-multilib, which the 32-bit runner of the x86 suites installs: installing either removes
# the other. So unless the machine already has them, the same two Debian packages are unpacked into
# .cache/cross/<triplet> (apt-get download, dpkg-deb -x) and put first on PATH; the rest of the
# toolchain (binutils, the preprocessor, the target's C library, libgcc and libstdc++) is installed
# as packages by build.sh, and the unpacked driver reaches those files through links (it looks for
# them beside itself). cmake/toolchain-aarch64.cmake takes the same compilers.
cross_compiler() {
  local triplet=$1 dir="$cache/cross/$1" version
  if command -v "$triplet-g++" >/dev/null && [ "$(command -v "$triplet-g++")" != "$dir/usr/bin/$triplet-g++" ]; then
    return
  fi
  if [ ! -x "$dir/usr/bin/$triplet-g++" ]; then
    version=$(ls /usr/lib/gcc-cross/"$triplet" 2>/dev/null | sort -n | tail -1)
    [ -n "$version" ] || { echo "deps.sh: no libgcc for $triplet (install libgcc-12-dev-arm64-cross)" >&2; exit 1; }
    say "unpacking Debian's gcc-$version and g++-$version for $triplet into .cache/cross/$triplet"
    rm -rf "$dir" "$dir.debs" && mkdir -p "$dir.debs"
    (cd "$dir.debs" && apt-get download -qq "gcc-$version-$triplet" "g++-$version-$triplet" 2>/dev/null) \
      || { echo "deps.sh: apt-get download of gcc-$version-$triplet failed" >&2; exit 1; }
    for deb in "$dir.debs"/*.deb; do dpkg-deb -x "$deb" "$dir"; done
    rm -rf "$dir.debs" "$dir/usr/share"
    # What the installed packages put under /usr: the target's headers and libraries, and the
    # compiler's own start files, libraries, headers and cc1.
    ln -sfn "/usr/$triplet" "$dir/usr/$triplet"
    local lib="$dir/usr/lib/gcc-cross/$triplet/$version" f
    for f in /usr/lib/gcc-cross/"$triplet/$version"/*; do
      [ -e "$lib/$(basename "$f")" ] || ln -s "$f" "$lib/"
    done
    ln -sf "$triplet-gcc-$version" "$dir/usr/bin/$triplet-gcc"
    ln -sf "$triplet-g++-$version" "$dir/usr/bin/$triplet-g++"
  fi
  export PATH="$dir/usr/bin:$PATH"
}

build_target() {
  local triplet=$1
  local prefix="$cache/deps/$triplet"
  if [ -f "$prefix/.done" ]; then say "deps for $triplet: cached"; return; fi
  local png_dir jpeg_dir zlib_dir tc="$root/cmake/toolchain-$triplet.cmake"
  png_dir=$(source_dir libpng1.6)
  jpeg_dir=$(source_dir libjpeg-turbo)
  zlib_dir=$(source_dir zlib)
  toolchain=()
  local zlib_lib zlib_inc pic=()
  case "$triplet" in
    x86_64-w64-mingw32) tc="$root/cmake/toolchain-win64.cmake" ;;
    i686-w64-mingw32) tc="$root/cmake/toolchain-win32.cmake" ;;
    aarch64-linux-gnu) tc="$root/cmake/toolchain-aarch64.cmake" ;;
  esac
  [ -f "$tc" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE="$tc")
  case "$triplet" in
    *-w64-mingw32)
      zlib_lib="/usr/$triplet/lib/libz.a"
      zlib_inc="/usr/$triplet/include"
      ;;
    *-linux-gnu*)
      if [ ${#toolchain[@]} -eq 0 ] && [ "$triplet" != "$(gcc -dumpmachine)" ]; then
        echo "deps.sh: no cmake/toolchain-$triplet.cmake to build for $triplet" >&2; exit 1
      fi
      pic=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
      say "building zlib for $triplet"
      # zlib's own configure script, as Debian builds it (its CMake files expect sources that
      # Debian's package leaves out); the static archive only.
      local zbuild="$cache/build/zlib-$triplet" chost=()
      [ "$triplet" != "$(gcc -dumpmachine)" ] && chost=(CHOST="$triplet")
      rm -rf "$zbuild" && mkdir -p "$zbuild"
      (cd "$zbuild" && env "${chost[@]}" CFLAGS="-O3 -fPIC" "${zlib_dir%/}/configure" --static --prefix="$prefix" \
         && make -j"$(nproc)" libz.a && make install) >"$zbuild.log" 2>&1 \
        || { tail -30 "$zbuild.log" >&2; echo "deps.sh: zlib for $triplet failed (log: $zbuild.log)" >&2; exit 1; }
      zlib_lib="$prefix/lib/libz.a"
      zlib_inc="$prefix/include"
      ;;
    *) echo "deps.sh: unknown target $triplet" >&2; exit 2 ;;
  esac
  say "building libjpeg (62) for $triplet"
  cmake_dep jpeg "$triplet" "$jpeg_dir" "${pic[@]}" -DWITH_SIMD=OFF -DENABLE_SHARED=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_POLICY_DEFAULT_CMP0091=NEW
  say "building libpng for $triplet"
  cmake_dep png "$triplet" "$png_dir" "${pic[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON \
    -DZLIB_LIBRARY="$zlib_lib" -DZLIB_INCLUDE_DIR="$zlib_inc"
  touch "$prefix/.done"
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64-w64-mingw32 i686-w64-mingw32 "$(gcc -dumpmachine)")
fetch_sources
for t in "${targets[@]}"; do
  case "$t" in aarch64-linux-gnu) cross_compiler "$t" ;; esac
  build_target "$t"
done
