// The VST 2 plug-in library's entry points. Only VSTPluginMain and main are exported; the load
// hook is in ModuleLoadHook.cpp.

#include "vst/IPlugVST.h"

#if defined(_WIN32)
#define TORVO_EXPORT
#else
#define TORVO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TORVO_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback hostCallback)
{
  return VSTCreateEffect(MakePlug, hostCallback);
}

#if defined(_WIN32)
// Exported under the name "main" through the module definition file.
AEffect* VSTCALLBACK VSTMainEntry(audioMasterCallback hostCallback)
{
  return VSTCreateEffect(MakePlug, hostCallback);
}
#else
// The older entry name; the symbol is named main through an assembler label, since a C++ function
// cannot be called main with this signature.
TORVO_EXPORT AEffect* VSTMainEntry(audioMasterCallback hostCallback) __asm__("main");
AEffect* VSTMainEntry(audioMasterCallback hostCallback)
{
  return VSTCreateEffect(MakePlug, hostCallback);
}
#endif

}  // extern "C"
