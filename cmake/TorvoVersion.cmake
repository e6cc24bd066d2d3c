# The project's version from effect/Version.h, the one place it is written: TORVO_VERSION ("2.3.0").
# Included before project(), which takes it as the project's version.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../effect/Version.h" _torvo_version_lines
     REGEX "^#define TORVO_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
foreach(part MAJOR MINOR PATCH)
  set(_torvo_${part} "")
  foreach(line IN LISTS _torvo_version_lines)
    if(line MATCHES "^#define TORVO_VERSION_${part} +([0-9]+)$")
      set(_torvo_${part} ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(_torvo_${part} STREQUAL "")
    message(FATAL_ERROR "effect/Version.h has no TORVO_VERSION_${part}")
  endif()
endforeach()
set(TORVO_VERSION "${_torvo_MAJOR}.${_torvo_MINOR}.${_torvo_PATCH}")
