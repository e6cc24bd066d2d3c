# Cross-compiling for 64-bit ARM Linux (aarch64) with Debian's GNU toolchain
# (g++-aarch64-linux-gnu). The programs run here under qemu's user-mode emulator, with the
# target's C and C++ libraries from /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TORVO_CROSS_TRIPLET aarch64-linux-gnu)
get_filename_component(_torvo_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# The compilers installed as Debian packages, or else the same packages unpacked by cmake/deps.sh
# into .cache/cross (they conflict with gcc-multilib, which the x86 suites' runner needs).
set(_torvo_cross_bin "${_torvo_root}/.cache/cross/${TORVO_CROSS_TRIPLET}/usr/bin")
if(NOT EXISTS /usr/bin/${TORVO_CROSS_TRIPLET}-g++ AND EXISTS ${_torvo_cross_bin}/${TORVO_CROSS_TRIPLET}-g++)
  set(CMAKE_C_COMPILER   ${_torvo_cross_bin}/${TORVO_CROSS_TRIPLET}-gcc)
  set(CMAKE_CXX_COMPILER ${_torvo_cross_bin}/${TORVO_CROSS_TRIPLET}-g++)
else()
  set(CMAKE_C_COMPILER   ${TORVO_CROSS_TRIPLET}-gcc)
  set(CMAKE_CXX_COMPILER ${TORVO_CROSS_TRIPLET}-g++)
endif()
set(CMAKE_AR           /usr/bin/${TORVO_CROSS_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${TORVO_CROSS_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${TORVO_CROSS_TRIPLET})

# The image libraries are cmake/deps.sh's static builds for this triplet (TORVO_PORTABLE). Last, the
# machine's own root, for Debian's multiarch :arm64 packages (libxcb1-dev:arm64 puts its libraries in
# /usr/lib/aarch64-linux-gnu, which CMAKE_LIBRARY_ARCHITECTURE makes the folder searched there) and
# the architecture-independent headers in /usr/include (the LV2 standard's, xcb's), which the cross
# compiler searches too. The x86-64 libraries in /usr/lib/x86_64-linux-gnu are never looked at.
set(CMAKE_FIND_ROOT_PATH /usr/${TORVO_CROSS_TRIPLET} "${_torvo_root}/.cache/deps/${TORVO_CROSS_TRIPLET}" /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target only: its multiarch folder (Debian's :arm64 packages, when
# installed) and the architecture-independent one, never the build machine's x86-64 libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TORVO_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")

# How this machine runs the tree's programs (CMake uses it for programs it runs at build or test
# time; ./test.sh calls the emulator the same way).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TORVO_CROSS_TRIPLET})
