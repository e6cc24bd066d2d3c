#!/usr/bin/env bash
# Builds every target of Torvo-Mell into dist/ on a Debian 12 machine, as root:
#   1. installs the packages that are missing (apt-get), and beside them a few arm64 ones (dpkg's
#      arm64 architecture: the X client library of the aarch64 LV2 UI, the libraries of Debian's
#      arm64 lv2apply, which is unpacked into .cache/arm64),
#   2. builds the image libraries the shipped binaries link statically from Debian's source
#      packages (cmake/deps.sh: both MinGW targets, Linux and Linux aarch64, cached in .cache/),
#   3. configures and builds the native (tests and tools), win64 and win32 trees, the suites, the
#      LV2 bundle and the CLAP plug-in of the aarch64 tree (cross-compiled, run under qemu-aarch64),
#      and in the release tree (build/release, the objects ./bench.sh measures) the Linux modules
#      (VST 2, VST 3, the LV2 bundle and CLAP) and torvo-render,
#   4. ships the plug-ins (the LV2 bundle and CLAP also for aarch64) and torvo-render into dist/,
#      stripped, each with its debug information in a .debug file (the bundles' outside the
#      bundles), writes the release archives (Windows, Linux x86_64, Linux aarch64) and SHA256SUMS,
#   5. renders the demo into dist/demo/.
# A rerun with nothing changed takes seconds. Options: --no-demo (skip step 5).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)
demo=1
for arg in "$@"; do
  case "$arg" in
    --no-demo) demo=0 ;;
    *) echo "build.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

step() { printf '\n==> %s\n' "$*"; }

packages=(
  g++ cmake make pkg-config dpkg-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libsndfile1-dev libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  # aarch64: the toolchain but its two compilers (gcc-12/g++-12-aarch64-linux-gnu conflict with
  # gcc-multilib, which the x86 suites' runner installs; cmake/deps.sh unpacks them into .cache/),
  # and the emulator that runs the tree's programs.
  binutils-aarch64-linux-gnu cpp-12-aarch64-linux-gnu libc6-dev-arm64-cross libgcc-12-dev-arm64-cross
  libstdc++-12-dev-arm64-cross qemu-user
  wine xvfb xauth
  libxcb1-dev libxcb-xtest0-dev libxcb-damage0-dev ardour
  # CLAP: Qtractor's plug-in scanner (tests/suites/clap.sh).
  qtractor
  # LV2: the standard's headers, lilv (the LV2 suite's host, lv2info, lv2apply), serdi and sord_validate.
  lv2-dev liblilv-dev lilv-utils serdi sordi
  clang libclang-rt-14-dev
  zip unzip
)

step "checking packages"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "all ${#packages[@]} packages present"
fi

# arm64 packages beside the native ones (Debian's multiarch): the X client library the aarch64 LV2
# UI links, and the libraries of Debian's arm64 lv2apply, which tests/suites/lv2-aarch64.sh runs
# under qemu-aarch64 (lilv-utils:arm64 itself cannot be installed beside the native lilv-utils: it
# is unpacked into .cache/arm64). Without them the aarch64 bundle has no UI binary and that suite
# says it skipped; the reason is kept in .cache/arm64/unavailable.
arm64_packages=(libxcb1-dev:arm64 liblilv-0-0:arm64 libsndfile1:arm64)
arm64_tools=$root/.cache/arm64
arm64_why=""
arm64_setup() {
  export DEBIAN_FRONTEND=noninteractive
  local update=0 missing=() p
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    step "adding the arm64 architecture to dpkg"
    dpkg --add-architecture arm64 || { arm64_why="dpkg --add-architecture arm64 failed"; return 1; }
    update=1
  fi
  # A source restricted to other architectures gets an arm64 copy of itself (the same archive):
  # deb822 stanzas with an Architectures field, one-line entries with [arch=...].
  local f list=/etc/apt/sources.list.d/torvo-arm64
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list.sources" ] || continue
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Architectures:/ && !/(^|\n)Architectures:[^\n]*arm64/ && !/(^|\n)Enabled: *no/ {
           sub(/(^|\n)Architectures:[^\n]*/, "\nArchitectures: arm64"); sub(/^\n/, ""); print }' "$f"
  done > "$arm64_tools/sources.tmp"
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep -E '^deb \[[^]]*arch=' \
    | grep -v 'arch=[^] ]*arm64' | sed -E 's/arch=[^] ]*/arch=arm64/' > "$arm64_tools/list.tmp"
  for f in sources list; do
    if [ -s "$arm64_tools/$f.tmp" ] && ! cmp -s "$arm64_tools/$f.tmp" "$list.$f"; then
      mv "$arm64_tools/$f.tmp" "$list.$f"; update=1
    fi
    rm -f "$arm64_tools/$f.tmp"
  done
  for p in "${arm64_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ] || [ "$update" = 1 ]; then
    apt-get update -qq || { arm64_why="apt-get update failed"; return 1; }
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    step "installing: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$root/.cache/arm64-install.log" 2>&1 \
      || { arm64_why="apt-get install ${missing[*]} failed: $(tail -1 "$root/.cache/arm64-install.log")"; return 1; }
  fi
  if [ ! -x "$arm64_tools/lilv-utils/usr/bin/lv2apply" ]; then
    step "unpacking Debian's lilv-utils:arm64 into .cache/arm64/lilv-utils"
    rm -rf "$arm64_tools/lilv-utils" "$arm64_tools/debs" && mkdir -p "$arm64_tools/debs"
    (cd "$arm64_tools/debs" && apt-get download -qq lilv-utils:arm64 2>/dev/null) \
      || { arm64_why="apt-get download lilv-utils:arm64 failed"; return 1; }
    dpkg-deb -x "$arm64_tools"/debs/lilv-utils_*_arm64.deb "$arm64_tools/lilv-utils"
    rm -rf "$arm64_tools/debs"
  fi
}
mkdir -p "$arm64_tools"
if arm64_setup; then
  rm -f "$arm64_tools/unavailable"
  echo "arm64: ${arm64_packages[*]} installed, lv2apply in .cache/arm64/lilv-utils"
else
  echo "$arm64_why" > "$arm64_tools/unavailable"
  echo "build.sh: no arm64 packages ($arm64_why): the aarch64 LV2 bundle gets no UI binary" >&2
fi

step "image libraries for the shipped binaries (.cache/deps)"
./cmake/deps.sh x86_64-w64-mingw32 i686-w64-mingw32 "$(gcc -dumpmachine)" aarch64-linux-gnu

# configure <preset> [-D...]: the tree made once from its preset; an existing one configured again
# (a few seconds), so that targets added since (a new folder's) are known when named below.
configure() {
  if [ ! -f "build/$1/Makefile" ]; then
    cmake --preset "$@" >/dev/null
  else
    cmake "build/$1" "${@:2}" >/dev/null
  fi
}
for preset in native win64 win32; do
  step "configuring and building the $preset tree (build/$preset)"
  configure "$preset"
  cmake --build "build/$preset" -j"$jobs"
done
# The aarch64 tree: the unit suites that ./test.sh runs under qemu-aarch64 (tests/bin), and the VST 2
# module with the reference renderer that tests/suites/aarch64-sound.sh holds against the native
# tree's samples.
# And its LV2 bundle: manifest.ttl and presets.ttl come from the native tree's generator (the cross
# tree cannot run its own).
step "configuring and building the aarch64 tree (build/aarch64)"
lv2_ttl=$root/build/native/lv2/torvo-lv2-ttl
configure aarch64 -DTORVO_LV2_TTL_GENERATOR="$lv2_ttl"
# has_target <tree> <target>: whether the tree defines the target (the LV2 UI is built where it exists).
has_target() { cmake --build "$1" --target help 2>/dev/null | grep -qE "^\.\.\. $2( |\$)"; }
lv2_targets=(torvo_lv2_plugin)
has_target build/aarch64 torvo_lv2_ui && lv2_targets+=(torvo_lv2_ui)
cmake --build build/aarch64 -j"$jobs" --target framework_tests effect_tests pedal_tests editor_tests \
  window_tests raster_tests stress_tests vst_adapter_tests vst_module_tests torvo_plugin torvo-make-reference \
  torvo_clap_plugin clap_host_tests "${lv2_targets[@]}"
# The release tree builds only what ships; ./bench.sh builds its benchmarks from the same objects.
step "configuring and building the release tree (build/release)"
configure release
lv2_targets=(torvo_lv2_plugin)
has_target build/release torvo_lv2_ui && lv2_targets+=(torvo_lv2_ui)
cmake --build build/release -j"$jobs" --target torvo_plugin torvo_vst3_plugin "${lv2_targets[@]}" torvo_clap_plugin \
  torvo-render

step "collecting the results in dist/"
mkdir -p dist/demo
# Same inputs, same bytes: the Windows headers' time stamps that objcopy and strip write, and every
# archive entry, are dated at the last commit.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || stat -c %Y effect/Version.h)}
export SOURCE_DATE_EPOCH=$epoch
# ship <binary> <path in dist> <binutils prefix> [<debug file in dist>]: a stripped copy, its debug
# information in dist/<path>.debug (or the file named), found by debuggers through the copy's
# .gnu_debuglink (which holds the debug file's name and CRC).
ship() {
  local from=$1 to=dist/$2 tools=$3 debug=dist/${4:-$2.debug}
  cp "$from" "$to.tmp"
  "${tools}objcopy" --only-keep-debug "$to.tmp" "$debug"
  "${tools}strip" --strip-debug --strip-unneeded "$to.tmp"
  "${tools}objcopy" --add-gnu-debuglink="$debug" "$to.tmp"
  chmod 0644 "$debug"
  mv -f "$to.tmp" "$to"
}
ship build/release/vst/Torvo-Mell.so Torvo-Mell.so ""
ship build/release/tools/render/torvo-render torvo-render ""
ship build/win64/vst/Torvo-Mell.dll Torvo-Mell_x64.dll x86_64-w64-mingw32-
ship build/win32/vst/Torvo-Mell.dll Torvo-Mell_x86.dll i686-w64-mingw32-
chmod 0755 dist/Torvo-Mell.so dist/torvo-render
chmod 0644 dist/Torvo-Mell_x64.dll dist/Torvo-Mell_x86.dll
# The CLAP plug-ins: one file each, for Linux x86-64 and aarch64 and for 64- and 32-bit Windows.
ship build/release/clap/Torvo-Mell.clap Torvo-Mell.clap ""
ship build/aarch64/clap/Torvo-Mell-aarch64.clap Torvo-Mell-aarch64.clap aarch64-linux-gnu-
ship build/win64/clap/Torvo-Mell_x64.clap Torvo-Mell_x64.clap x86_64-w64-mingw32-
ship build/win32/clap/Torvo-Mell_x86.clap Torvo-Mell_x86.clap i686-w64-mingw32-
chmod 0755 dist/Torvo-Mell.clap dist/Torvo-Mell-aarch64.clap
chmod 0644 dist/Torvo-Mell_x64.clap dist/Torvo-Mell_x86.clap
# The VST 3 bundle: one folder per architecture, the module alone in each (hosts scan the bundle,
# so the debug files lie beside it: dist/Torvo-Mell.vst3-<architecture>.debug). The build trees'
# bundles also hold the link maps.
vst3_arch=$(uname -m)-linux
rm -rf dist/Torvo-Mell.vst3
mkdir -p dist/Torvo-Mell.vst3/Contents/x86_64-win dist/Torvo-Mell.vst3/Contents/x86-win \
  "dist/Torvo-Mell.vst3/Contents/$vst3_arch"
ship "build/release/vst3/Torvo-Mell.vst3/Contents/$vst3_arch/Torvo-Mell.so" \
  "Torvo-Mell.vst3/Contents/$vst3_arch/Torvo-Mell.so" "" "Torvo-Mell.vst3-$vst3_arch.debug"
ship build/win64/vst3/Torvo-Mell.vst3/Contents/x86_64-win/Torvo-Mell.vst3 \
  Torvo-Mell.vst3/Contents/x86_64-win/Torvo-Mell.vst3 x86_64-w64-mingw32- Torvo-Mell.vst3-x86_64-win.debug
ship build/win32/vst3/Torvo-Mell.vst3/Contents/x86-win/Torvo-Mell.vst3 \
  Torvo-Mell.vst3/Contents/x86-win/Torvo-Mell.vst3 i686-w64-mingw32- Torvo-Mell.vst3-x86-win.debug
chmod 0755 "dist/Torvo-Mell.vst3/Contents/$vst3_arch/Torvo-Mell.so"
chmod 0644 dist/Torvo-Mell.vst3/Contents/*-win/Torvo-Mell.vst3
# The LV2 bundles: their Turtle and every binary of the build tree's bundle (the DSP binary, and the
# UI binary where the tree builds one). Hosts scan a bundle, so the debug files lie beside it:
# dist/Torvo-Mell.lv2-<architecture>.debug for the DSP binary, Torvo-Mell.lv2-<architecture>-<suffix>.debug
# for Torvo-Mell_<suffix>.so. The build trees' bundles also hold the link maps.
# ship_lv2 <tree's bundle> <bundle in dist> <architecture> <binutils prefix>
ship_lv2() {
  local from=$1 to=$2 arch=$3 tools=$4 so stem debug
  rm -rf "dist/$to"
  mkdir -p "dist/$to"
  install -m 0644 "$from"/*.ttl "dist/$to/"
  for so in "$from"/*.so; do
    stem=$(basename "$so" .so)
    debug=Torvo-Mell.lv2-$arch.debug
    [ "$stem" = Torvo-Mell ] || debug=Torvo-Mell.lv2-$arch-${stem#Torvo-Mell_}.debug
    ship "$so" "$to/$(basename "$so")" "$tools" "$debug"
    chmod 0755 "dist/$to/$(basename "$so")"
  done
}
lv2_arch=$(uname -m)-linux
ship_lv2 build/release/lv2/Torvo-Mell.lv2 Torvo-Mell.lv2 "$lv2_arch" ""
ship_lv2 build/aarch64/lv2/Torvo-Mell.lv2 Torvo-Mell-aarch64.lv2 aarch64-linux aarch64-linux-gnu-
# The demo's helpers, from the native tree (not part of a release).
for tool in torvo-make-riff torvo-compare-plot torvo-editor-snapshot; do
  found=$(find build/native/tools -type f -name "$tool" -perm -u+x 2>/dev/null | head -1)
  if [ -n "$found" ]; then install -m 0755 "$found" "dist/$tool"; fi
done

step "release archives and SHA256SUMS"
# The version from the one place it is written.
version=$(sed -nE 's/^#define TORVO_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' effect/Version.h | paste -sd.)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "build.sh: no version in effect/Version.h" >&2; exit 1; }
arch=$(gcc -dumpmachine | cut -d- -f1)
win_name=Torvo-Mell-$version-windows
linux_name=Torvo-Mell-$version-linux-$arch
a64_name=Torvo-Mell-$version-linux-aarch64
# Entries sorted, without owners.
stage=build/package
rm -rf "$stage"
mkdir -p "$stage/$win_name/64-bit" "$stage/$win_name/32-bit" "$stage/$linux_name" "$stage/$a64_name"
install -m 0644 dist/Torvo-Mell_x64.dll dist/Torvo-Mell_x64.clap "$stage/$win_name/64-bit/"
install -m 0644 dist/Torvo-Mell_x86.dll dist/Torvo-Mell_x86.clap "$stage/$win_name/32-bit/"
# Each archive carries the VST 3 bundle with its own platform's folders.
for dir in x86_64-win x86-win; do
  install -D -m 0644 "dist/Torvo-Mell.vst3/Contents/$dir/Torvo-Mell.vst3" \
    "$stage/$win_name/Torvo-Mell.vst3/Contents/$dir/Torvo-Mell.vst3"
done
install -D -m 0755 "dist/Torvo-Mell.vst3/Contents/$vst3_arch/Torvo-Mell.so" \
  "$stage/$linux_name/Torvo-Mell.vst3/Contents/$vst3_arch/Torvo-Mell.so"
# And the LV2 bundle, whole; the aarch64 archive holds its own (named Torvo-Mell.lv2 there too).
mkdir -p "$stage/$linux_name/Torvo-Mell.lv2" "$stage/$a64_name/Torvo-Mell.lv2"
install -m 0644 dist/Torvo-Mell.lv2/*.ttl "$stage/$linux_name/Torvo-Mell.lv2/"
install -m 0755 dist/Torvo-Mell.lv2/*.so "$stage/$linux_name/Torvo-Mell.lv2/"
install -m 0644 dist/Torvo-Mell-aarch64.lv2/*.ttl "$stage/$a64_name/Torvo-Mell.lv2/"
install -m 0755 dist/Torvo-Mell-aarch64.lv2/*.so "$stage/$a64_name/Torvo-Mell.lv2/"
sed "s/@VERSION@/$version/g" resources/USER-GUIDE.txt > "$stage/USER-GUIDE.txt"
# Windows opens texts by their extension.
install -m 0644 "$stage/USER-GUIDE.txt" "$stage/$win_name/USER-GUIDE.txt"
install -m 0644 LICENSE "$stage/$win_name/LICENSE.txt"
install -m 0644 THIRD-PARTY-NOTICES "$stage/$win_name/THIRD-PARTY-NOTICES.txt"
install -m 0755 dist/Torvo-Mell.so dist/Torvo-Mell.clap dist/torvo-render "$stage/$linux_name/"
# The CLAP plug-in, named as on x86-64 in the aarch64 archive too.
install -m 0755 dist/Torvo-Mell-aarch64.clap "$stage/$a64_name/Torvo-Mell.clap"
install -m 0644 "$stage/USER-GUIDE.txt" LICENSE THIRD-PARTY-NOTICES "$stage/$linux_name/"
install -m 0644 "$stage/USER-GUIDE.txt" LICENSE THIRD-PARTY-NOTICES "$stage/$a64_name/"
find "$stage" -exec touch -h -d "@$epoch" {} +
rm -f dist/Torvo-Mell-*-windows.zip dist/Torvo-Mell-*-linux-*.tar.gz dist/SHA256SUMS
(cd "$stage" && find "$win_name" | LC_ALL=C sort | TZ=UTC zip -X -q -9 "$root/dist/$win_name.zip" -@)
for name in "$linux_name" "$a64_name"; do
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=gnu -cf - "$name" \
    | gzip -n -9 > "dist/$name.tar.gz"
done
(cd dist && sha256sum "$win_name.zip" "$linux_name.tar.gz" "$a64_name.tar.gz" > SHA256SUMS)
ls -l dist | sed 1d

if [ "$demo" = 1 ]; then
  step "rendering the demo into dist/demo/"
  if [ -x tools/demo/render-demo.sh ] && [ -x dist/torvo-render ]; then
    tools/demo/render-demo.sh "$root/dist"
  fi
  if [ -x dist/torvo-editor-snapshot ]; then
    dist/torvo-editor-snapshot "$root/dist/demo"
  fi
  ls -l dist/demo | sed 1d
fi
step "done"
