#!/usr/bin/env bash
# A plug-in DLL in a Windows host under Wine, with a display (Xvfb). TORVO_ARCH picks which:
#   x64 (default): the x64 DLL and host of the win64 tree, run by Wine;
#   x86 (tests/suites/windows32.sh): the x86 DLL and host of the win32 tree, run through the 32-bit
#       runner (tests/wine/x86-runner.sh), since this kernel executes no 32-bit code; without a
#       runner the suite is skipped, says why, and counts nothing.
#   1. renders the reference cases through the native module (torvo-make-reference) and, when the
#      native editor snapshot tool is built, the native composition of the editor;
#   2. runs torvo-wine-host.exe (GoogleTest) in a throw-away Wine prefix under build/, which loads the
#      DLL like a host, compares its sound with the native renders, drives the editor in a real
#      window and writes dist/demo/editor-wine.png (x86: editor-wine32.png);
#   3. stops that prefix's wineserver and prints the counts of the GoogleTest summary.
# Trees: TORVO_WIN64_TREE (default build/win64), TORVO_WIN32_TREE (default build/win32) and
# TORVO_NATIVE_TREE (default build/native); TORVO_DLL_X64 / TORVO_DLL_X86 override the DLL (default:
# the tree's, else dist/Torvo-Mell_x64.dll / dist/Torvo-Mell_x86.dll). The editor scenarios also run
# through the tree's VST 3 module (vst3/Torvo-Mell.vst3/Contents/<x86_64-win|x86-win>/). The work
# folder (and the throw-away prefix in it) is build/windows-suite[-x86], under TORVO_SUITE_WORK
# instead of build/ when that is set.
# The last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
arch=${TORVO_ARCH:-x64}
native=${TORVO_NATIVE_TREE:-$root/build/native}
case "$arch" in
  x64)
    tree=${TORVO_WIN64_TREE:-$root/build/win64}
    dll=${TORVO_DLL_X64:-}
    vst3_arch=x86_64-win
    work=${TORVO_SUITE_WORK:-$root/build}/windows-suite
    picture=editor-wine.png
    limit=900
    ;;
  x86)
    tree=${TORVO_WIN32_TREE:-$root/build/win32}
    dll=${TORVO_DLL_X86:-}
    vst3_arch=x86-win
    work=${TORVO_SUITE_WORK:-$root/build}/windows-suite-x86
    picture=editor-wine32.png
    # Emulated: the whole host takes a few minutes; the limit leaves room for a busy machine.
    limit=2400
    ;;
  *)
    echo "TORVO_ARCH must be x64 or x86, not $arch"
    echo "0 passed, 1 failed"
    exit 1
    ;;
esac
prefix=$work/wineprefix
log=$work/wine-host.log

fail_setup() {
  echo "$1"
  echo "0 passed, 1 failed"
  exit 1
}

# Windows path of a Unix path: Wine maps / to drive Z:.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

host=$tree/tests/wine/torvo-wine-host.exe
if [ -z "$dll" ]; then
  dll=$tree/vst/Torvo-Mell.dll
  [ -f "$dll" ] || dll=$root/dist/Torvo-Mell_$arch.dll
fi
so=$native/vst/Torvo-Mell.so
refgen=$native/tests/wine/torvo-make-reference

rm -rf "$work"
mkdir -p "$work"
if [ "$arch" = x86 ]; then
  . "$root/tests/wine/x86-runner.sh"
  if ! torvo_x86_runner "$root" "$work/x86-runner-setup.log"; then
    echo "skipped: $X86_SKIP"
    echo "0 passed, 0 failed"
    exit 0
  fi
  run=(bash "$X86_RUNNER" --xvfb)
else
  run=(xvfb-run -a -s "-screen 0 1280x1024x24" wine)
fi

[ -f "$host" ] || fail_setup "missing $host (build the $(basename "$tree") tree)"
[ -f "$dll" ] || fail_setup "missing the $arch plug-in DLL ($dll)"
for tool in wine wineserver xvfb-run; do
  command -v "$tool" >/dev/null || fail_setup "missing $tool"
done

mkdir -p "$root/dist/demo"

# 1. Native references.
env_args=(TORVO_DLL="$(winpath "$dll")" TORVO_EDITOR_PNG_OUT="$(winpath "$root/dist/demo/$picture")")
vst3=$tree/vst3/Torvo-Mell.vst3/Contents/$vst3_arch/Torvo-Mell.vst3
if [ -f "$vst3" ]; then
  env_args+=(TORVO_VST3_MODULE="$(winpath "$vst3")")
else
  echo "note: no VST 3 module in $(basename "$tree") ($vst3)"
fi
if [ -x "$refgen" ] && [ -f "$so" ]; then
  if "$refgen" "$so" "$work/reference.bin" >"$work/make-reference.log" 2>&1; then
    echo "native reference: $(tail -1 "$work/make-reference.log")"
    env_args+=(TORVO_REFERENCE="$(winpath "$work/reference.bin")")
  else
    cat "$work/make-reference.log"
    fail_setup "torvo-make-reference failed"
  fi
else
  echo "note: no native module or torvo-make-reference in $native; the sound comparison is skipped"
fi
snapshot=$(find "$native/tools" -type f -name torvo-editor-snapshot -perm -u+x 2>/dev/null | head -1)
[ -n "$snapshot" ] || { [ -x "$root/dist/torvo-editor-snapshot" ] && snapshot=$root/dist/torvo-editor-snapshot; }
if [ -n "$snapshot" ]; then
  mkdir -p "$work/native-editor"
  if "$snapshot" "$work/native-editor" >"$work/snapshot.log" 2>&1; then
    native_png=$(find "$work/native-editor" -name '*.png' | grep -E '/editor(-native)?(-default)?\.png$' | head -1)
    [ -n "$native_png" ] && env_args+=(TORVO_NATIVE_EDITOR_PNG="$(winpath "$native_png")")
    about_png=$work/native-editor/editor-about.png
    [ -f "$about_png" ] && env_args+=(TORVO_NATIVE_EDITOR_ABOUT_PNG="$(winpath "$about_png")")
  fi
fi
[ -n "${native_png:-}" ] || echo "note: no native editor composition; the pixel comparison is skipped"

# 2. The host under Wine with a 24-bit display.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$SECONDS
env "${env_args[@]}" timeout "$limit" "${run[@]}" "$host" --gtest_color=no >"$log" 2>&1
rc=$?
echo "the $arch host ran for $((SECONDS - start)) s"

# 3. Stop this prefix's server; the prefix itself is thrown away.
wineserver -k >/dev/null 2>&1 || true
rm -rf "$prefix"

grep -E '^\[ +(OK|FAILED|SKIPPED) +\] [A-Za-z]|^\[ (sound|editor) +\]|^\[  SKIPPED \] *$' "$log" | grep -v 'listed below'
grep -B2 -A12 -E '^[^[].*Failure$' "$log" | head -80
p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
f=$(grep -E '^\[  FAILED  \] [0-9]+ test' "$log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
s=$(grep -E '^\[  SKIPPED \] [0-9]+ test' "$log" | sed -E 's/.*\] ([0-9]+) test.*/\1/')
if [ -z "$p" ] && [ -z "$f" ]; then
  tail -30 "$log"
  echo "the host ended without a GoogleTest summary (exit code $rc)"
  echo "0 passed, 1 failed"
  exit 1
fi
[ -f "$root/dist/demo/$picture" ] && echo "editor picture: dist/demo/$picture"
[ -n "${s:-}" ] && echo "${s} test(s) skipped (see above)"
grep -E '^ *YOU HAVE [0-9]+ DISABLED TESTS?' "$log" | sed -E 's/^ *//; s/$/ (known open issues, see the test sources)/'

echo "${p:-0} passed, ${f:-0} failed"
[ "${f:-0}" -eq 0 ] && [ "$rc" -eq 0 ]
