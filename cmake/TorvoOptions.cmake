# Compiler settings shared by every target: warnings on, strict IEEE arithmetic everywhere, so the
# native, x64, x86 and aarch64 builds compute the same samples (-ffp-contract=off matters most on
# aarch64, where GCC would otherwise fuse a * b + c into one fmadd with a single rounding).
add_library(torvo_options INTERFACE)
target_compile_options(torvo_options INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter
  -fno-fast-math -ffp-contract=off -fno-strict-aliasing)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
  # The x87 unit would round differently; SSE2 gives the same doubles as x86-64.
  target_compile_options(torvo_options INTERFACE -msse2 -mfpmath=sse)
endif()
if(WIN32)
  target_compile_definitions(torvo_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
if(TORVO_SANITIZE)
  target_compile_options(torvo_options INTERFACE -fsanitize=${TORVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(torvo_options INTERFACE -fsanitize=${TORVO_SANITIZE})
endif()
if(NOT TORVO_WITH_EDITOR)
  target_compile_definitions(torvo_options INTERFACE TORVO_NO_EDITOR)
endif()

# Windows binaries carry their runtime inside: no libstdc++, libgcc or winpthread DLLs.
set(TORVO_WIN_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
if(TORVO_BUILD_FUZZERS)
  # Coverage instrumentation for every library the fuzz targets reach.
  target_compile_options(torvo_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Per-file flags of the sources that hold one instruction-set level's copy of a vector loop
# (level AVX2 or AVX512), chosen at start-up on processors that have it; only 64-bit x86 builds
# have these levels (elsewhere the files compile to nothing, without these flags). Never FMA:
# products and sums must stay separate roundings. Call it from the directory whose target compiles
# the files.
function(torvo_level_sources level)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8 OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  if(level STREQUAL "AVX2")
    set(flags -mavx2 -mno-fma)
  elseif(level STREQUAL "AVX512")
    set(flags -mavx512f -mavx512dq)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # Clang takes AVX-512 away again with -mno-fma; there -ffp-contract=off alone keeps the
      # products and sums apart.
      list(APPEND flags -mno-fma)
    endif()
  else()
    message(FATAL_ERROR "torvo_level_sources: unknown level ${level}")
  endif()
  if(WIN32)
    # The Windows x64 stack is only 16-byte aligned: let spilled wide vectors use unaligned moves.
    list(APPEND flags -Wa,-muse-unaligned-vector-move)
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()

# Debug information for the code that goes into the plug-in, in every build type: the release
# steps of build.sh move it into a .debug file beside each shipped binary. The test programs' own
# sources go without in the Release trees (it would make the Windows trees half as slow again to
# compile).
set(TORVO_PLUGIN_TARGETS torvo_framework torvo_raster torvo_resources torvo_editor torvo_vst torvo_dsp
    torvo_effect torvo_plugin torvo_vst3 torvo_vst3_plugin torvo_clap torvo_clap_plugin)
target_compile_options(torvo_options INTERFACE "$<$<IN_LIST:$<TARGET_PROPERTY:NAME>,${TORVO_PLUGIN_TARGETS}>:-g>")

# Release builds of the Linux module and tools that load on other distributions: libstdc++,
# libgcc and the image libraries linked in (the image libraries from cmake/deps.sh's
# position-independent builds in .cache/deps/<triplet>), nothing but the C library left to the
# user's system. The test tree keeps the system's shared libraries.
option(TORVO_PORTABLE "Link the runtime and image libraries statically into the Linux module and tools" OFF)
if(TORVO_PORTABLE AND NOT WIN32)
  set(TORVO_DEPS_TRIPLET ${CMAKE_LIBRARY_ARCHITECTURE})
  if(NOT TORVO_DEPS_TRIPLET)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE TORVO_DEPS_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(TORVO_DEPS_PREFIX "${PROJECT_SOURCE_DIR}/.cache/deps/${TORVO_DEPS_TRIPLET}" CACHE PATH "")
  # Hidden runtime: the archives' symbols stay local to the module or tool that links them.
  set(TORVO_PORTABLE_RUNTIME -static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL -Wl,--gc-sections)
endif()

# Every shipped binary gets a link map beside it (<binary>.map): which archive members went
# into it, for the release checks (tests/suites/release.sh) and the third-party notices.
function(torvo_link_map target)
  target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map")
endfunction()

# The link of a loadable plug-in module: on Windows the module definition file (def) names the
# exports and the runtime goes inside; elsewhere the version script (map) names them, every symbol
# is resolved inside the module (sanitizer runtimes excepted: clang links them into the executable
# only), and a portable build links the runtime in. Either way a link map lies beside it.
function(torvo_plugin_module target def map)
  if(WIN32)
    target_sources(${target} PRIVATE ${def})
    target_link_options(${target} PRIVATE ${TORVO_WIN_STATIC_RUNTIME})
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map})
    if(NOT TORVO_SANITIZE)
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    if(TORVO_PORTABLE)
      target_link_options(${target} PRIVATE ${TORVO_PORTABLE_RUNTIME})
    endif()
  endif()
  torvo_link_map(${target})
endfunction()
