# Image libraries. Windows: the static MinGW builds from .cache/deps. Linux: the system's shared
# libraries, or with TORVO_PORTABLE the position-independent static builds from
# .cache/deps/<triplet> (cmake/deps.sh), so the shipped module needs no image library of the
# user's system.
if(WIN32)
  find_path(TORVO_PNG_INCLUDE png.h REQUIRED)
  find_library(TORVO_PNG_LIB NAMES png16 libpng16 png REQUIRED)
  find_path(TORVO_JPEG_INCLUDE jpeglib.h REQUIRED)
  find_library(TORVO_JPEG_LIB NAMES jpeg libjpeg REQUIRED)
  set(TORVO_ZLIB_LIB /usr/${TORVO_MINGW_TRIPLET}/lib/libz.a)
  add_library(torvo_imagelibs INTERFACE)
  target_include_directories(torvo_imagelibs SYSTEM INTERFACE ${TORVO_PNG_INCLUDE} ${TORVO_JPEG_INCLUDE})
  target_link_libraries(torvo_imagelibs INTERFACE ${TORVO_PNG_LIB} ${TORVO_ZLIB_LIB} ${TORVO_JPEG_LIB})
else()
  if(TORVO_PORTABLE)
    # The same names the find modules define, so every consumer links the static builds.
    foreach(lib IN ITEMS "ZLIB;libz.a" "JPEG;libjpeg.a" "PNG;libpng16.a")
      list(GET lib 0 name)
      list(GET lib 1 file)
      if(NOT EXISTS ${TORVO_DEPS_PREFIX}/lib/${file})
        message(FATAL_ERROR "${TORVO_DEPS_PREFIX}/lib/${file} is missing: run cmake/deps.sh ${TORVO_DEPS_TRIPLET}")
      endif()
      add_library(${name}::${name} STATIC IMPORTED)
      set_target_properties(${name}::${name} PROPERTIES
        IMPORTED_LOCATION ${TORVO_DEPS_PREFIX}/lib/${file}
        INTERFACE_INCLUDE_DIRECTORIES ${TORVO_DEPS_PREFIX}/include)
    endforeach()
    find_library(TORVO_LIBM m)
    set_property(TARGET PNG::PNG PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB $<$<BOOL:${TORVO_LIBM}>:m>)
  else()
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    find_package(ZLIB REQUIRED)
  endif()
  add_library(torvo_imagelibs INTERFACE)
  target_link_libraries(torvo_imagelibs INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endif()

# GoogleTest: the installed package natively; for the Windows and other cross targets (aarch64)
# the same sources that Debian's libgtest-dev installs under /usr/src/googletest, compiled with
# the cross-compiler.
if(TORVO_BUILD_TESTS)
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    # Newer googletest sources define these aliases themselves.
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
