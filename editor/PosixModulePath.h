#pragma once
// The file of a loaded module on POSIX systems, for the window systems' ModuleFileName: the
// program itself for a null module, else the shared object that holds the module's address.

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "framework/Platform.h"

inline bool PosixModulePath(HMODULE module, std::string& name)
{
  if (!module)
  {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return false;
    name.assign(buf, (size_t) n);
    return true;
  }
  Dl_info info;
  if (!dladdr((const void*) module, &info) || !info.dli_fname) return false;
  name = info.dli_fname;
  return true;
}
#endif
