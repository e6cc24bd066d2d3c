#pragma once
// What the plug-in base and the host adapter need of the editor's graphics object. The editor's
// IGraphics implements it; the framework and the adapter never see the editor's own headers, so a
// build without the editor links and runs unchanged.

#include "framework/Platform.h"

class IGraphicsLink
{
public:
  virtual ~IGraphicsLink() {}

  // Sets every control bound to the parameter; a plain value is converted through the parameter.
  virtual void OnParamFromPlugin(int paramIdx, double value, bool normalized) = 0;
  // Sets one control by its index as from the plug-in side; an index outside the list is ignored.
  virtual void SetControlValue(int controlIdx, double normalizedValue) = 0;
  // Makes the drawing surface; called once by ConnectGraphics.
  virtual void CreateSurface() = 0;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // Opens the editor as a child of the host's window; null when no window results.
  virtual HWND OpenWindow(HWND parent) = 0;
  virtual void CloseWindow() = 0;

  // The host's idle call while the editor is open (effEditIdle): a window system without a
  // message loop of its own delivers what waits for the editor here. Does nothing by default.
  virtual void Idle() {}
  // The file descriptor on which events for the open editor arrive (X11: the editor's own
  // connection), for hosts that run a loop of their own and call Idle when it is readable; -1
  // when there is none (no window, or a window system that needs no driving).
  virtual int EventSource() { return -1; }
  // A key the host passes on (effEditKeyDown, down; effEditKeyUp): its character (0 if none) and
  // its Win32 virtual-key code (0 if none). True when the editor used it; by default it uses none.
  virtual bool KeyFromHost(int character, int virtualKey, bool down) { return false; }
};
