#pragma once
// Platform handle types shared by every layer. The Windows build takes them from <windows.h>;
// natively the handles are opaque pointers that our own layers give meaning to (an X11 window id
// for a host's window, a record of ours for the editor's windows, module resources of our own).

#ifdef _WIN32
#include <windows.h>
#else
struct TorvoOpaqueModule;
struct TorvoOpaqueWindow;
struct TorvoOpaqueDC;
struct TorvoOpaqueBitmap;
typedef TorvoOpaqueModule* HMODULE;
typedef HMODULE HINSTANCE;
typedef TorvoOpaqueWindow* HWND;
typedef TorvoOpaqueDC* HDC;
typedef TorvoOpaqueBitmap* HBITMAP;
typedef void* HGDIOBJ;
#endif
