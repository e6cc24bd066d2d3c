// The load hook of every plug-in library (VST 2 and VST 3 modules alike): it records the library's
// handle for the editor's window class and image resources (ModuleHandle.h). Linked into each
// module, never into a static library, so that exactly one DllMain exists per module.

#include "vst/ModuleHandle.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

// ---- Library load hook ----
#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
  SetPluginModule(instance);
  return TRUE;
}
#else
namespace
{
// The native stand-in: when the library is loaded, record its load address as its handle.
__attribute__((constructor)) void RecordPluginModule()
{
  Dl_info info = {};
  if (dladdr(reinterpret_cast<void*>(&RecordPluginModule), &info) && info.dli_fbase) {
    SetPluginModule(static_cast<HMODULE>(info.dli_fbase));
  }
}
}  // namespace
#endif
