#!/usr/bin/env bash
# Checks what ./build.sh ships in dist/:
#   - every library linked into a shipped binary has its section in THIRD-PARTY-NOTICES, with its
#     licence text, naming that binary. What is linked comes from the link maps that each link
#     writes beside its binary (<binary>.map: every archive member and start-up object that went
#     in), cross-checked with the libraries' own strings in the shipped binaries; a library the
#     table below does not know fails until it is classified and given a notice;
#   - the shipped binaries are the ones those maps describe (same code), stripped, with their
#     debug information in <name>.debug found through .gnu_debuglink (name and CRC); the VST 3
#     bundle's modules have theirs outside the bundle, in Torvo-Mell.vst3-<architecture>.debug,
#     and the bundle holds the three modules and nothing else; the LV2 bundle's DSP binary has its
#     own in Torvo-Mell.lv2-<architecture>.debug (the UI binary Torvo-Mell_ui.so, where there is
#     one, in Torvo-Mell.lv2-<architecture>-ui.debug), and the bundle holds its Turtle (the release
#     tree's) and the binaries, nothing else; the same for the aarch64 LV2 bundle
#     (dist/Torvo-Mell-aarch64.lv2, from the aarch64 tree, debug files Torvo-Mell.lv2-aarch64-linux*.debug);
#   - the Linux modules need only the C library's own libraries and the X11 client libraries
#     (NEEDED entries and ldd), export exactly VSTPluginMain and main (VST 2) or GetPluginFactory,
#     ModuleEntry and ModuleExit (VST 3), and need the GNU C Library version the user guide
#     states; the LV2 DSP binary needs the C library alone (no X library) and exports only
#     lv2_descriptor, the LV2 UI binary the C library and the X11 client libraries and exports only
#     lv2ui_descriptor (the aarch64 bundle's binaries alike, from their NEEDED entries); torvo-render needs only the C library and libsndfile; the user guide names
#     each library they need beyond the C library;
#   - the Windows VST 3 modules are PE images for their processor, import only Windows system
#     DLLs and export exactly GetPluginFactory, InitDll and ExitDll, undecorated (also on x86);
#   - the CLAP plug-ins (Torvo-Mell.clap, Torvo-Mell-aarch64.clap, Torvo-Mell_x64.clap,
#     Torvo-Mell_x86.clap) as the other binaries: their notices, debug files, what they need (the C
#     library and the X11 client libraries on Linux, Windows system DLLs on Windows) and their one
#     export, the data symbol clap_entry; each archive carries its platform's;
#   - the three release archives (Windows, Linux x86_64, Linux aarch64) hold exactly the files they
#     should, identical to dist/ and the texts in the repository, and SHA256SUMS matches them; the
#     archived renderer runs the archived module from a fresh folder, Ardour's VST 3 scanner (where
#     Ardour is installed) loads the archived VST 3 bundle, lv2info (where lilv-utils is installed)
#     finds the plug-in in the archived LV2 bundle, and Debian's arm64 lv2info under qemu-aarch64
#     (where ./build.sh unpacked it into .cache/arm64) in the aarch64 archive's.
# One check per line; the last line reads "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
passed=0
failed=0

check() {  # check <ok 0/1> <text>
  if [ "$1" = 0 ]; then
    echo "ok    $2"; passed=$((passed + 1))
  else
    echo "FAIL  $2"; failed=$((failed + 1))
  fi
}
finish() {
  echo
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

notices=$root/THIRD-PARTY-NOTICES
guide=$root/resources/USER-GUIDE.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The shipped binaries: path in dist/, the binary the build linked (its map is <binary>.map), the
# binutils prefix for its format, its debug file in dist/ ("-": <path>.debug).
vst3_linux=$(uname -m)-linux
bundle=Torvo-Mell.vst3
lv2_linux=$(uname -m)-linux
lv2=Torvo-Mell.lv2
lv2_a64=Torvo-Mell-aarch64.lv2
# lv2_binaries <tree's bundle> <bundle in dist> <architecture> <binutils prefix>: a line of the table
# below for each binary of the bundle (the DSP binary's debug file Torvo-Mell.lv2-<architecture>.debug,
# Torvo-Mell_<suffix>.so's Torvo-Mell.lv2-<architecture>-<suffix>.debug).
lv2_binaries() {
  local so stem debug
  for so in "$root/$1"/*.so; do
    [ -f "$so" ] || continue
    stem=$(basename "$so" .so)
    debug=$lv2-$3.debug
    [ "$stem" = Torvo-Mell ] || debug=$lv2-$3-${stem#Torvo-Mell_}.debug
    echo "$2/$stem.so $1/$stem.so ${4:--} $debug"
  done
}
binaries="Torvo-Mell.so build/release/vst/Torvo-Mell.so - -
torvo-render build/release/tools/render/torvo-render - -
Torvo-Mell_x64.dll build/win64/vst/Torvo-Mell.dll x86_64-w64-mingw32- -
Torvo-Mell_x86.dll build/win32/vst/Torvo-Mell.dll i686-w64-mingw32- -
$bundle/Contents/$vst3_linux/Torvo-Mell.so build/release/vst3/$bundle/Contents/$vst3_linux/Torvo-Mell.so - $bundle-$vst3_linux.debug
$bundle/Contents/x86_64-win/Torvo-Mell.vst3 build/win64/vst3/$bundle/Contents/x86_64-win/Torvo-Mell.vst3 x86_64-w64-mingw32- $bundle-x86_64-win.debug
$bundle/Contents/x86-win/Torvo-Mell.vst3 build/win32/vst3/$bundle/Contents/x86-win/Torvo-Mell.vst3 i686-w64-mingw32- $bundle-x86-win.debug
$(lv2_binaries build/release/lv2/$lv2 $lv2 "$lv2_linux" -)
$(lv2_binaries build/aarch64/lv2/$lv2 $lv2_a64 aarch64-linux aarch64-linux-gnu-)
Torvo-Mell.clap build/release/clap/Torvo-Mell.clap - -
Torvo-Mell-aarch64.clap build/aarch64/clap/Torvo-Mell-aarch64.clap aarch64-linux-gnu- -
Torvo-Mell_x64.clap build/win64/clap/Torvo-Mell_x64.clap x86_64-w64-mingw32- -
Torvo-Mell_x86.clap build/win32/clap/Torvo-Mell_x86.clap i686-w64-mingw32- -"
# The name THIRD-PARTY-NOTICES gives a shipped binary: its file name, for a module of the VST 3
# bundle "Torvo-Mell.vst3 (<architecture>)", for the LV2 bundles' binaries "Torvo-Mell.lv2 (<architecture>)".
notice_name() {
  case "$1" in
    "$bundle"/Contents/*/*) local a=${1#"$bundle"/Contents/}; echo "$bundle (${a%%/*})" ;;
    "$lv2"/*) echo "$lv2 ($lv2_linux)" ;;
    "$lv2_a64"/*) echo "$lv2 (aarch64-linux)" ;;
    *) echo "$1" ;;
  esac
}

# ---- THIRD-PARTY-NOTICES: its sections ------------------------------------------------------
# A section starts with a rule of 76 '=', its title, a "Linked into:" line and another rule.
section_body() {  # section_body <title prefix>: the text of the section whose title starts so
  awk -v want="$1" '
    /^=+$/ && length($0) == 76 { rule++; next }
    rule % 2 == 1 && !/^Linked into:/ { inside = (index($0, want) == 1); if (inside) found = 1; next }
    inside { print }
    END { exit found ? 0 : 1 }' "$notices"
}
section_linked() {  # section_linked <title prefix>: the section's "Linked into:" list
  awk -v want="$1" '
    /^=+$/ && length($0) == 76 { rule++; next }
    rule % 2 == 1 && !/^Linked into:/ { inside = (index($0, want) == 1); next }
    rule % 2 == 1 && inside && /^Linked into:/ { sub(/^Linked into: */, ""); print; exit }' "$notices"
}
section_title() {
  awk -v want="$1" '/^=+$/ && length($0) == 76 { rule++; next } rule % 2 == 1 && index($0, want) == 1 { print; exit }' "$notices"
}

# Each library a binary may contain: its section's title prefix, then phrases of its licence text
# that the section must quote.
licence_phrases() {
  case "$1" in
    libpng) echo "PNG Reference Library License version 2" ;;
    zlib) echo "Jean-loup Gailly and Mark Adler|Altered source versions must be plainly marked" ;;
    libjpeg-turbo) echo "If only executable code is distributed|Independent JPEG Group|The Modified (3-clause) BSD License|Redistributions in binary form must reproduce" ;;
    "GCC runtime libraries") echo "GCC RUNTIME LIBRARY EXCEPTION|Version 3.1|Grant of Additional Permission" ;;
    "MinGW-w64 runtime") echo "Zope Public License|Lucent Technologies|David M. Gay" ;;
    winpthreads) echo "Permission is hereby granted, free of charge|Lockless Inc." ;;
    "GNU C Library start-up files") echo "GNU Lesser General Public|additional" ;;
  esac
}

# classify <binary's import list> <archive or object path> [archive members]: the library a linked
# file belongs to; "own" for the project's objects, "" when unknown.
classify() {
  local imports=$1 path=$2 members=$3 base
  base=$(basename "$path")
  case "$path" in
    /*) ;;
    *) echo own; return ;;  # relative to the binary's build folder
  esac
  case "$path" in "$root"/build/*) echo own; return ;; esac
  case "$base" in
    libpng*.a) echo libpng ;;
    libz.a) echo zlib ;;
    libjpeg.a) echo libjpeg-turbo ;;
    libstdc++.a | libsupc++.a | libgcc.a | libgcc_eh.a | crtbegin*.o | crtend*.o | crtfastmath.o)
      echo "GCC runtime libraries" ;;
    *)
      if [[ "$path" == *mingw32* ]]; then
        case "$base" in
          libmingw32.a | libmingwex.a | libmsvcrt*.a | libmoldname.a | crt2.o | dllcrt2.o | crtdll.o)
            echo "MinGW-w64 runtime"; return ;;
          libpthread.a | libwinpthread.a) echo winpthreads; return ;;
        esac
        # An import library of a Windows system DLL: only the stubs that dlltool generates
        # (lib<name>h.o, lib<name>t.o, lib<name>s<number>.o), for a DLL the binary imports.
        local name=${base#lib}
        name=${name%.a}
        if [ -n "$members" ] && ! grep -qvE "^lib${name}(h|t|s[0-9]+)\.o$" <<<"$members" \
            && grep -qix "$name.dll" <<<"$imports"; then
          echo "MinGW-w64 runtime"; return
        fi
        echo ""
      else
        case "$base" in
          crti.o | crtn.o | Scrt1.o | crt1.o | libc_nonshared.a) echo "GNU C Library start-up files" ;;
          *) echo "" ;;
        esac
      fi ;;
  esac
}

# Strings that a library's code carries into any binary that contains it.
marker_of() {
  case "$1" in
    libpng) echo 'libpng version [0-9.]+' ;;
    zlib) echo 'inflate [0-9.]+ Copyright [0-9-]+ Mark Adler' ;;
    libjpeg-turbo) echo '^JPEGMEM$' ;;
    "GCC runtime libraries") echo '^St9bad_alloc$' ;;
  esac
}

glibc_libs=" libc.so.6 libm.so.6 libmvec.so.1 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 linux-vdso.so.1 "

# ---- the binaries ---------------------------------------------------------------------------
while read -r name built tools debug; do
  [ -n "$name" ] || continue
  [ "$tools" = - ] && tools=""
  [ "$debug" = - ] && debug=$name.debug
  shipped=$root/dist/$name
  map=$root/$built.map
  if [ ! -f "$shipped" ] || [ ! -f "$root/$built" ] || [ ! -f "$map" ]; then
    check 1 "$name: dist/$name, $built and its link map exist"
    continue
  fi
  check 0 "$name: dist/$name, $built and its link map exist"

  # The shipped file is the linked one, stripped: the same code.
  "${tools}objcopy" -O binary --only-section=.text "$shipped" "$work/shipped.text" 2>/dev/null
  "${tools}objcopy" -O binary --only-section=.text "$root/$built" "$work/built.text" 2>/dev/null
  [ -s "$work/shipped.text" ] && cmp -s "$work/shipped.text" "$work/built.text"
  check $? "$name: its code is that of $built (whose link map is read)"

  sections=$("${tools}objdump" -h "$shipped" 2>/dev/null)
  ! grep -qE ' \.debug_' <<<"$sections"
  check $? "$name: stripped (no .debug_* sections)"
  rm -f "$work/link"
  "${tools}objcopy" --dump-section .gnu_debuglink="$work/link" "$shipped" "$work/scratch" 2>/dev/null
  link=$([ -f "$work/link" ] && tr '\0' '\n' < "$work/link" | head -1)
  [ "$link" = "$(basename "$debug")" ] && [ -f "$root/dist/$debug" ]
  check $? "$name: .gnu_debuglink names $(basename "$debug"), which is dist/$debug (found: ${link:-none})"
  if [ -f "$root/dist/$debug" ] && [ -n "$link" ]; then
    # The link's CRC-32 follows the name, padded to 4 bytes, in the file's byte order (little
    # endian here); gzip's trailer holds the same CRC-32 of the file, little endian.
    off=$(( (${#link} + 1 + 3) / 4 * 4 ))
    want=$(od -An -tx1 -j "$off" -N4 "$work/link" | tr -d ' \n')
    have=$(gzip -c < "$root/dist/$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
    [ -n "$want" ] && [ "$want" = "$have" ]
    check $? "$name: the debug link's CRC matches $debug"
    grep -q ' \.debug_info' <<<"$("${tools}objdump" -h "$root/dist/$debug" 2>/dev/null)" \
      && grep -qE '(VSTEntry|Vst3Entry|Lv2Entry|Lv2UiEntry|ClapEntry|RenderMain)\.cpp' <<<"$(strings -a "$root/dist/$debug")"
    check $? "$debug: holds the debug information of our own sources"
  fi

  # What the link put in: archive members and start-up objects from the map.
  imports=""
  if [[ "$name" == *.dll || "$name" == *.vst3 || "$name" == *_x64.clap || "$name" == *_x86.clap ]]; then
    imports=$("${tools}objdump" -p "$shipped" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
  fi
  head_of_map=$(sed '/^Memory Configuration/q' "$map")
  archives=$(grep -oE '^[^ ]+\.a\([^)]*\)' <<<"$head_of_map" | sed -E 's/\(.*//' | sort -u)
  objects=$(grep -E '^LOAD [^ ]+\.o$' "$map" | sed 's/^LOAD //' | sort -u)
  [ -n "$archives" ]
  check $? "$name: the link map lists the archive members linked in"
  components=""
  while read -r path; do
    [ -n "$path" ] || continue
    members=""
    if [[ "$path" == *.a ]]; then
      members=$(grep -oE "^$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$path")\([^)]*\)" <<<"$head_of_map" \
                | sed -E 's/.*\(([^)]*)\)$/\1/' | sort -u)
    fi
    c=$(classify "$imports" "$path" "$members")
    if [ -z "$c" ]; then
      check 1 "$name: links $path, which no notice covers (classify it and add its notice)"
    elif [ "$c" != own ]; then
      components+="$c"$'\n'
    fi
  done <<<"$archives"$'\n'"$objects"
  components=$(sort -u <<<"$components" | sed '/^$/d')

  # The libraries' own strings in the shipped binary agree with the map.
  text=$(strings -a "$shipped")
  for lib in libpng zlib libjpeg-turbo "GCC runtime libraries"; do
    in_map=1; grep -qxF "$lib" <<<"$components" && in_map=0
    in_binary=1; grep -qE "$(marker_of "$lib")" <<<"$text" && in_binary=0
    [ "$in_map" = "$in_binary" ]
    check $? "$name: $lib is $( [ "$in_map" = 0 ] && echo linked in || echo absent ) by both its link map and its strings"
  done

  # Every library linked in has its section: its licence text, naming this binary.
  while read -r c; do
    [ -n "$c" ] || continue
    body=$(section_body "$c")
    if [ -z "$body" ]; then
      check 1 "$name: links $c, and THIRD-PARTY-NOTICES has its section"
      continue
    fi
    ok=0
    IFS='|' read -r -a phrases <<<"$(licence_phrases "$c")"
    for p in "${phrases[@]}"; do grep -qF "$p" <<<"$body" || { ok=1; echo "      missing: $p"; }; done
    [ ${#phrases[@]} -gt 0 ] && [ "$(wc -l <<<"$body")" -ge 10 ] || ok=1
    check $ok "$name: links $c, and THIRD-PARTY-NOTICES has its section with the licence text"
    listed=$(notice_name "$name")
    sed 's/, /\n/g' <<<"$(section_linked "$c")" | grep -qxF "$listed"
    check $? "$name: the $c section names $listed"
  done <<<"$components"

  # The version in a section's title is the version linked in.
  for lib in libpng zlib; do
    grep -qxF "$lib" <<<"$components" || continue
    linked=$(grep -oE "$(marker_of "$lib")" <<<"$text" | head -1 | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -1)
    title=$(section_title "$lib")
    [[ "$title" == "$lib $linked"* ]]
    check $? "$name: $lib $linked linked, notice titled \"$title\""
  done
done <<<"$binaries"

# ---- the Linux binaries: what they need from the system ----------------------------------------
# Beyond the C library, each may need only these shared libraries of the user's system, and the
# user guide must name each one it needs: the module the X11 client libraries (its editor window),
# torvo-render libsndfile (Debian has no static libsndfile).
guide_glibc=$(grep -oE 'GNU C Library [0-9]+\.[0-9]+' "$guide" | head -1 | grep -oE '[0-9]+\.[0-9]+$')
x11_libs='^lib(xcb(-[a-z0-9]+)?|X11(-xcb)?|Xau|Xdmcp)\.so\.[0-9]+$'
# The LV2 DSP binary draws nothing: it may need no library beyond the C library's (no pattern matches).
# The LV2 UI binary, where there is one: the X11 client libraries, as the module's editor.
# Each: name, the pattern of what it may need beyond the C library, its exports (sorted; none for
# torvo-render, which is no plug-in).
for pair in "Torvo-Mell.so:$x11_libs:VSTPluginMain main" \
    "$bundle/Contents/$vst3_linux/Torvo-Mell.so:$x11_libs:GetPluginFactory ModuleEntry ModuleExit" \
    'torvo-render:^libsndfile\.so\.1$:' "$lv2/Torvo-Mell.so:^$:lv2_descriptor" "$lv2/Torvo-Mell_ui.so:$x11_libs:lv2ui_descriptor" \
    "Torvo-Mell.clap:$x11_libs:clap_entry"; do
  IFS=: read -r name allowed wanted <<<"$pair"
  bin=$root/dist/$name
  [ -f "$bin" ] || continue
  needed=$(readelf -d "$bin" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
  bad=""
  for n in $needed; do
    [[ "$glibc_libs" == *" $n "* ]] && continue
    if grep -qE "$allowed" <<<"$n"; then
      grep -qF "${n%%.so*}" "$guide"
      check $? "$name: needs $n from the system, and the user guide says so"
    else
      bad+=" $n"
    fi
  done
  [ -z "$bad" ]
  check $? "$name: needs only the C library's own libraries and those named above (NEEDED: $(echo $needed); others:${bad:- none})"
  bad=""
  while read -r lib rest; do
    [ -n "$lib" ] || continue
    base=$(basename "$lib")
    [[ "$rest" == *"not found"* ]] && { bad+=" $base (not found)"; continue; }
    [[ "$glibc_libs" == *" $base "* ]] && continue
    # One the binary does not need itself comes with a library it needs (held to the list above).
    grep -qxF "$base" <<<"$needed" || continue
    grep -qE "$allowed" <<<"$base" || bad+=" $base"
  done < <(ldd "$bin" 2>&1 | sed -E 's/^\s+//')
  [ -z "$bad" ]
  check $? "$name: ldd shows only the C library's libraries and those named above, with their own (others:${bad:- none})"
  ! grep -qE 'libstdc\+\+|libgcc_s|libpng|libjpeg|libz\.' <<<"$needed"
  check $? "$name: libstdc++, libgcc and the image libraries linked in"
  oldest=$(objdump -T "$bin" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sed 's/GLIBC_//' | sort -uV | tail -1)
  [ -n "$guide_glibc" ] && [ "$(printf '%s\n%s\n' "$oldest" "$guide_glibc" | sort -V | tail -1)" = "$guide_glibc" ]
  check $? "$name: its symbols need GNU C Library $oldest, within the $guide_glibc the user guide states"
  if [ "$name" = Torvo-Mell.so ]; then
    [ "$oldest" = "$guide_glibc" ]
    check $? "Torvo-Mell.so: the user guide states the oldest GNU C Library it needs ($oldest, guide: ${guide_glibc:-none})"
  fi
  if [ -n "$wanted" ]; then
    exports=$(nm -D --defined-only "$bin" | awk '{print $NF}' | sort | tr '\n' ' ')
    [ "$exports" = "$wanted " ]
    check $? "$name: exports exactly $wanted (found: ${exports% })"
  fi
  if [ "$name" = "$lv2/Torvo-Mell.so" ]; then
    ! grep -qE "$x11_libs" <<<"$(ldd "$bin" 2>&1 | awk '{print $1}' | xargs -n1 basename 2>/dev/null)"
    check $? "$name: no X library, not even through another library (ldd)"
  fi
done

# The aarch64 LV2 bundle's binaries, from their NEEDED entries and symbols (ldd runs no aarch64
# binary here; tests/suites/lv2-aarch64.sh loads them under qemu-aarch64): the DSP binary the C
# library alone, the UI binary the C library and the X11 client libraries; the runtime and image
# libraries linked in; the symbols within the GNU C Library the user guide states; one export each.
for pair in "$lv2_a64/Torvo-Mell.so:^$:lv2_descriptor" "$lv2_a64/Torvo-Mell_ui.so:$x11_libs:lv2ui_descriptor" \
    "Torvo-Mell-aarch64.clap:$x11_libs:clap_entry"; do
  IFS=: read -r name allowed export <<<"$pair"
  bin=$root/dist/$name
  [ -f "$bin" ] || continue
  file -b "$bin" | grep -q 'ELF 64-bit LSB shared object, ARM aarch64'
  check $? "$name: an aarch64 ELF shared object"
  needed=$(aarch64-linux-gnu-readelf -d "$bin" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
  bad=""
  for n in $needed; do
    [[ "$glibc_libs" == *" $n "* ]] && continue
    grep -qE "$allowed" <<<"$n" || bad+=" $n"
  done
  [ -z "$bad" ] && [ -n "$needed" ]
  check $? "$name: needs only the C library's own libraries$([ "$allowed" = '^$' ] || echo ' and the X11 client libraries') (NEEDED: $(echo $needed); others:${bad:- none})"
  ! grep -qE 'libstdc\+\+|libgcc_s|libpng|libjpeg|libz\.' <<<"$needed"
  check $? "$name: libstdc++, libgcc and the image libraries linked in"
  oldest=$(aarch64-linux-gnu-objdump -T "$bin" | grep -oE 'GLIBC_[0-9]+\.[0-9]+' | sed 's/GLIBC_//' | sort -uV | tail -1)
  [ -n "$guide_glibc" ] && [ "$(printf '%s\n%s\n' "$oldest" "$guide_glibc" | sort -V | tail -1)" = "$guide_glibc" ]
  check $? "$name: its symbols need GNU C Library $oldest, within the $guide_glibc the user guide states"
  exports=$(aarch64-linux-gnu-nm -D --defined-only "$bin" | awk '{print $NF}' | sort | tr '\n' ' ')
  [ "$exports" = "$export " ]
  check $? "$name: exports exactly $export (found: ${exports% })"
done

# ---- the Windows VST 3 modules and CLAP plug-ins: their processor, imports and exports ---------------
# System DLLs a plug-in may import (compared in lower case), as for the VST 2 DLLs.
windows_dlls=" kernel32.dll user32.dll gdi32.dll comdlg32.dll shell32.dll wininet.dll msvcrt.dll advapi32.dll
  ole32.dll oleaut32.dll comctl32.dll shlwapi.dll ws2_32.dll winmm.dll version.dll uxtheme.dll ntdll.dll "
# Each: its path in dist, binutils prefix, image format, and its exports (sorted, undecorated): the
# VST 3 modules GetPluginFactory, InitDll and ExitDll, the CLAP plug-ins the data symbol clap_entry.
for entry in "$bundle/Contents/x86_64-win/Torvo-Mell.vst3 x86_64-w64-mingw32- pei-x86-64 ExitDll GetPluginFactory InitDll" \
    "$bundle/Contents/x86-win/Torvo-Mell.vst3 i686-w64-mingw32- pei-i386 ExitDll GetPluginFactory InitDll" \
    "Torvo-Mell_x64.clap x86_64-w64-mingw32- pei-x86-64 clap_entry" "Torvo-Mell_x86.clap i686-w64-mingw32- pei-i386 clap_entry"; do
  read -r name tools format wanted <<<"$entry"
  [ -f "dist/$name" ] || continue
  dump=$("${tools}objdump" -p "dist/$name" 2>/dev/null)
  grep -q "file format $format\$" <<<"$dump"
  check $? "$name: a $format image"
  bad=""
  for dll in $(sed -nE 's/^\s*DLL Name: (.*)$/\1/p' <<<"$dump"); do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    [[ "$windows_dlls" == *" $lower "* ]] || bad+=" $dll"
  done
  [ -z "$bad" ] && grep -q 'DLL Name: ' <<<"$dump"
  check $? "$name: imports only Windows system DLLs ($(sed -nE 's/^\s*DLL Name: (.*)$/\1/p' <<<"$dump" | tr '\n' ' ')others:${bad:- none})"
  # The export names, from the table that follows "[Ordinal/Name Pointer] Table".
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -nE 's/^\s*\[ *[0-9]+\] (.+)$/\1/p' | sort | tr '\n' ' ')
  [ "$exports" = "$wanted " ]
  check $? "$name: exports exactly $wanted, undecorated (found: ${exports% })"
done

# ---- the VST 3 bundle in dist/: what a host scans -------------------------------------------------
contents=$(cd "dist/$bundle" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
expected=$(printf '%s\n' ./Contents "./Contents/$vst3_linux" "./Contents/$vst3_linux/Torvo-Mell.so" \
  ./Contents/x86_64-win ./Contents/x86_64-win/Torvo-Mell.vst3 ./Contents/x86-win ./Contents/x86-win/Torvo-Mell.vst3 \
  | LC_ALL=C sort | tr '\n' ' ')
[ "$contents" = "$expected" ]
check $? "dist/$bundle holds Contents/$vst3_linux/Torvo-Mell.so, Contents/x86_64-win/Torvo-Mell.vst3 and Contents/x86-win/Torvo-Mell.vst3, nothing else (found: ${contents% })"

# ---- the LV2 bundles in dist/ ------------------------------------------------------------------------
# Each: the three Turtle files of its tree's bundle and that bundle's binaries (the DSP binary, and the
# UI binary where the tree builds one), nothing else.
for pair in "$lv2:build/release/lv2/$lv2" "$lv2_a64:build/aarch64/lv2/$lv2"; do
  to=${pair%%:*}
  from=${pair#*:}
  contents=$(cd "dist/$to" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  expected=$( (cd "$from" 2>/dev/null && ls *.so; printf '%s\n' manifest.ttl Torvo-Mell.ttl presets.ttl) | sed 's|^|./|' | LC_ALL=C sort | tr '\n' ' ')
  [ "$contents" = "$expected" ] && [[ "$contents" == *"./Torvo-Mell.so "* ]]
  check $? "dist/$to holds manifest.ttl, Torvo-Mell.ttl, presets.ttl and the binaries of $from, nothing else (found: ${contents% })"
  for ttl in manifest.ttl Torvo-Mell.ttl presets.ttl; do
    cmp -s "dist/$to/$ttl" "$from/$ttl"
    check $? "dist/$to/$ttl is $from's"
  done
done

# ---- the archives -----------------------------------------------------------------------------
grep -qx 'MIT License' LICENSE && grep -qx 'Copyright (c) 2026 the Torvo-Mell developers' LICENSE
check $? "LICENSE: the MIT licence of the Torvo-Mell developers"
version=$(sed -nE 's/^#define TORVO_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' effect/Version.h | paste -sd.)
arch=$(gcc -dumpmachine | cut -d- -f1)
zipname=Torvo-Mell-$version-windows
tarname=Torvo-Mell-$version-linux-$arch
a64name=Torvo-Mell-$version-linux-aarch64
zip=$root/dist/$zipname.zip
tgz=$root/dist/$tarname.tar.gz
a64tgz=$root/dist/$a64name.tar.gz
# lv2_members <archive's folder> <bundle in dist>: the bundle's lines, as Torvo-Mell.lv2 in the archive.
lv2_members() {
  local f
  for f in "$root/dist/$2"/*.so manifest.ttl Torvo-Mell.ttl presets.ttl; do
    f=$(basename "$f")
    [ "$f" = "*.so" ] || echo "$1/$lv2/$f dist/$2/$f"
  done
}

# Each archive: its member, then the file it must equal.
zip_members="$zipname/64-bit/Torvo-Mell_x64.dll dist/Torvo-Mell_x64.dll
$zipname/32-bit/Torvo-Mell_x86.dll dist/Torvo-Mell_x86.dll
$zipname/64-bit/Torvo-Mell_x64.clap dist/Torvo-Mell_x64.clap
$zipname/32-bit/Torvo-Mell_x86.clap dist/Torvo-Mell_x86.clap
$zipname/$bundle/Contents/x86_64-win/Torvo-Mell.vst3 dist/$bundle/Contents/x86_64-win/Torvo-Mell.vst3
$zipname/$bundle/Contents/x86-win/Torvo-Mell.vst3 dist/$bundle/Contents/x86-win/Torvo-Mell.vst3
$zipname/USER-GUIDE.txt -
$zipname/LICENSE.txt LICENSE
$zipname/THIRD-PARTY-NOTICES.txt THIRD-PARTY-NOTICES"
tar_members="$tarname/Torvo-Mell.so dist/Torvo-Mell.so
$tarname/Torvo-Mell.clap dist/Torvo-Mell.clap
$tarname/$bundle/Contents/$vst3_linux/Torvo-Mell.so dist/$bundle/Contents/$vst3_linux/Torvo-Mell.so
$(lv2_members "$tarname" "$lv2")
$tarname/torvo-render dist/torvo-render
$tarname/USER-GUIDE.txt -
$tarname/LICENSE LICENSE
$tarname/THIRD-PARTY-NOTICES THIRD-PARTY-NOTICES"
a64_members="$(lv2_members "$a64name" "$lv2_a64")
$a64name/Torvo-Mell.clap dist/Torvo-Mell-aarch64.clap
$a64name/USER-GUIDE.txt -
$a64name/LICENSE LICENSE
$a64name/THIRD-PARTY-NOTICES THIRD-PARTY-NOTICES"

if [ -f "$zip" ]; then
  check 0 "dist/$zipname.zip exists (version $version from effect/Version.h)"
  listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  [ "$listed" = "$(cut -d' ' -f1 <<<"$zip_members" | sort)" ]
  check $? "$zipname.zip: holds the two DLLs in 64-bit/ and 32-bit/, the VST 3 bundle with its two Windows folders, the user guide, LICENSE and THIRD-PARTY-NOTICES, nothing else"
  mkdir -p "$work/zip" && unzip -q "$zip" -d "$work/zip"
  while read -r member from; do
    if [ "$from" = - ]; then
      grep -q "^Torvo-Mell $version - user guide" "$work/zip/$member" && ! grep -q '@VERSION@' "$work/zip/$member"
      check $? "$zipname.zip: $member is the user guide of version $version"
    else
      cmp -s "$work/zip/$member" "$root/$from"
      check $? "$zipname.zip: $member is $from"
    fi
  done <<<"$zip_members"
else
  check 1 "dist/$zipname.zip exists (version $version from effect/Version.h)"
fi

# same_members ARCHIVE DIR MEMBERS: each member unpacked under DIR is the file it must equal ("-":
# the user guide the zip carries).
same_members() {
  local member from
  while read -r member from; do
    if [ "$from" = - ]; then
      cmp -s "$2/$member" "$work/zip/$zipname/USER-GUIDE.txt"
      check $? "$1: $member is the same user guide as in the zip"
    else
      cmp -s "$2/$member" "$root/$from"
      check $? "$1: $member is $from"
    fi
  done <<<"$3"
}

if [ -f "$tgz" ]; then
  check 0 "dist/$tarname.tar.gz exists"
  listed=$(tar -tzf "$tgz" | grep -v '/$' | sort)
  [ "$listed" = "$(cut -d' ' -f1 <<<"$tar_members" | sort)" ]
  check $? "$tarname.tar.gz: holds Torvo-Mell.so, torvo-render, the VST 3 bundle with its Linux folder, the LV2 bundle, the user guide, LICENSE and THIRD-PARTY-NOTICES, nothing else"
  mkdir -p "$work/tar" && tar -xzf "$tgz" -C "$work/tar"
  same_members "$tarname.tar.gz" "$work/tar" "$tar_members"
  [ -x "$work/tar/$tarname/torvo-render" ] && [ -x "$work/tar/$tarname/Torvo-Mell.so" ] \
    && [ -x "$work/tar/$tarname/$bundle/Contents/$vst3_linux/Torvo-Mell.so" ] && [ -x "$work/tar/$tarname/$lv2/Torvo-Mell.so" ]
  check $? "$tarname.tar.gz: the binaries are executable"
  # The unpacked renderer with the unpacked module, from a folder of their own.
  info=$(cd "$work/tar/$tarname" && env -i PATH=/usr/bin:/bin ./torvo-render --info ./Torvo-Mell.so 2>&1)
  code=$(sed -nE 's/^#define TORVO_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' effect/Version.h \
         | awk '{ v = v * 100 + $1 } END { print v }')
  grep -qE "^version: +$code$" <<<"$info" && grep -q "^effect name: *Torvo-Mell" <<<"$info"
  check $? "$tarname.tar.gz: the unpacked torvo-render loads the unpacked module (version $code)"
  # The unpacked bundle in a host's VST 3 folder, indexed by Ardour's scanner in a home of its own.
  scanner=/usr/lib/ardour7/ardour-vst3-scanner
  if [ -x "$scanner" ]; then
    mkdir -p "$work/home/.vst3" && cp -r "$work/tar/$tarname/$bundle" "$work/home/.vst3/"
    scan=$(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" \
      LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$work/home/.vst3/$bundle" 2>&1)
    grep -q "Found Plugin: Torvo-Mell" <<<"$scan" \
      && grep -q "vendor=\"quillbarrow\" category=\"Fx|Distortion\" version=\"$version\"" "$work"/home/.cache/ardour7/vst/*.v3i
    check $? "$tarname.tar.gz: Ardour's VST 3 scanner loads the unpacked bundle from ~/.vst3 (version $version)"
  else
    echo "note: no $scanner; the archived VST 3 bundle is not loaded here"
  fi
  # The unpacked LV2 bundle found by lilv where LV2_PATH points (and LV2's own core vocabulary).
  if command -v lv2info >/dev/null; then
    info=$(env -i PATH=/usr/bin:/bin LV2_PATH="$work/tar/$tarname:/usr/lib/lv2" lv2info urn:torvo-mell:fuzz 2>&1)
    grep -qE '^\s*Name:\s+Torvo-Mell$' <<<"$info" \
      && grep -qF "Binary:            file://$work/tar/$tarname/$lv2/Torvo-Mell.so" <<<"$info"
    check $? "$tarname.tar.gz: lv2info finds urn:torvo-mell:fuzz in the unpacked LV2 bundle"
  else
    echo "note: no lv2info; the archived LV2 bundle is not loaded here"
  fi
else
  check 1 "dist/$tarname.tar.gz exists"
fi

# The aarch64 archive: the aarch64 LV2 bundle as Torvo-Mell.lv2 and the texts.
if [ -f "$a64tgz" ]; then
  check 0 "dist/$a64name.tar.gz exists"
  listed=$(tar -tzf "$a64tgz" | grep -v '/$' | sort)
  [ "$listed" = "$(cut -d' ' -f1 <<<"$a64_members" | sort)" ]
  check $? "$a64name.tar.gz: holds the aarch64 LV2 bundle as $lv2/, the user guide, LICENSE and THIRD-PARTY-NOTICES, nothing else (found: $(echo $listed))"
  mkdir -p "$work/a64" && tar -xzf "$a64tgz" -C "$work/a64"
  same_members "$a64name.tar.gz" "$work/a64" "$a64_members"
  ok=0
  for so in "$work/a64/$a64name/$lv2"/*.so; do [ -x "$so" ] || ok=1; done
  check $ok "$a64name.tar.gz: the binaries are executable"
  # The unpacked bundle found by Debian's arm64 lv2info under qemu-aarch64, where ./build.sh set it up.
  arm64_lv2info=$root/.cache/arm64/lilv-utils/usr/bin/lv2info
  if [ -x "$arm64_lv2info" ] && command -v qemu-aarch64 >/dev/null; then
    info=$(env -i PATH=/usr/bin:/bin LV2_PATH="$work/a64/$a64name:/usr/lib/lv2" qemu-aarch64 -L / "$arm64_lv2info" urn:torvo-mell:fuzz 2>&1)
    grep -qE '^\s*Name:\s+Torvo-Mell$' <<<"$info" \
      && grep -qF "Binary:            file://$work/a64/$a64name/$lv2/Torvo-Mell.so" <<<"$info"
    check $? "$a64name.tar.gz: the arm64 lv2info under qemu-aarch64 finds urn:torvo-mell:fuzz in the unpacked bundle"
  else
    echo "note: no arm64 lv2info in .cache/arm64 ($(cat "$root/.cache/arm64/unavailable" 2>/dev/null || echo 'run ./build.sh')); the aarch64 archive's bundle is not loaded here"
  fi
else
  check 1 "dist/$a64name.tar.gz exists"
fi

if [ -f dist/SHA256SUMS ]; then
  [ "$(awk '{print $2}' dist/SHA256SUMS | sed 's/^\*//' | sort | tr '\n' ' ')" = "$(printf '%s\n' "$zipname.zip" "$tarname.tar.gz" "$a64name.tar.gz" | sort | tr '\n' ' ')" ]
  check $? "SHA256SUMS: lists the three archives"
  (cd dist && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1)
  check $? "SHA256SUMS: matches the archives"
else
  check 1 "dist/SHA256SUMS exists"
fi

finish
