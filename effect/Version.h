#pragma once

// The version of Torvo-Mell, written here and nowhere else: the effect reports it to hosts
// (0x00020300 reads 20300, "2.3.0"), the resource script puts it into the Windows version record,
// CMake takes it as the project's version and build.sh names the release archives after it.
// Keep the three numbers on their own lines: CMake and build.sh read them with a pattern.
#define TORVO_VERSION_MAJOR 2
#define TORVO_VERSION_MINOR 3
#define TORVO_VERSION_PATCH 0

// "2.3.0", for texts such as the Windows version record.
#define TORVO_VERSION_STR_(x) #x
#define TORVO_VERSION_STR(x) TORVO_VERSION_STR_(x)
#define TORVO_VERSION_TEXT TORVO_VERSION_STR(TORVO_VERSION_MAJOR.TORVO_VERSION_MINOR.TORVO_VERSION_PATCH)

// One byte per number, as the effect record's version field expects it.
#define TORVO_VERSION_CODE ((TORVO_VERSION_MAJOR << 16) | (TORVO_VERSION_MINOR << 8) | TORVO_VERSION_PATCH)
