#pragma once
// The editor's window system on Linux: the editor as an X11 child window of the host's window,
// through an XCB connection of its own per editor window (never the host's), to the display that
// DISPLAY names.
//
// A host runs no message loop for us, so nothing happens by itself: the host's idle call
// (effEditIdle, IEditorWindowSystem::Pump) reads every event waiting on the editor's connection,
// turns it into the Win32-numbered message the editor's window procedure already understands, and
// fires the editor's timer when it is due, at its own rate however often the host idles. The
// drawn surface goes to the window with plain PutImage requests.
//
// The value entry is drawn inside the editor window: a child window of ours that is a text box
// with a caret (typing, Backspace, Delete, the arrows, Home, End; Enter takes the value; Escape or
// a click elsewhere in the editor cancels; at most 31 characters) or a list of the parameter's
// choices (a click chooses). Its text uses the server's core font "fixed", which every X server
// has built in, so nothing but libxcb is needed.
//
// XCB reports an error per request and never ends the process: a request on a window that is
// gone comes back as an error event, which is dropped; a server that went away puts the
// connection into its error state (its writes raise no SIGPIPE), after which nothing is sent or
// read and the next effEditClose frees what is left. Nothing process-wide is installed.
//
// Threads: the calls for one editor window come from one thread at a time (hosts make every
// editor call on one thread); editors of different instances may live on different threads.

#include <cstdint>

#include "editor/EditorWindowSystem.h"

// The pure rules of the layer, shared with the tests.
namespace X11Rules
{
// What a key symbol stands for: its character (0 if none) and Win32 virtual-key code (0 if
// none). Letters give their upper-case virtual key; keypad digits their numpad key and digit.
struct KeyMeaning
{
  int character = 0;
  int virtualKey = 0;
};
KeyMeaning MeaningOfKeysym(uint32_t keysym);

// The key symbol of a key code's list (column 0 and 1 of its first group) in a modifier state:
// Shift, or Caps Lock on a letter, selects column 1; a missing column 1 is column 0, case-paired
// for a letter; Num Lock (Mod2) selects column 1 of keypad keys.
uint32_t KeysymForState(uint32_t column0, uint32_t column1, uint16_t state);

// The editor's timer driven from the host's idle calls: it fires when `now` (milliseconds) is
// within a quarter interval of the due time, at most once per call, never within half an interval
// of the last tick and never more often than the interval on average, whatever the host's idle
// rate. A whole interval behind (a host that idles slowly or stalled), it starts over instead of
// catching up.
class TickClock
{
public:
  void Start(double now, int intervalMs);
  bool Started() const { return mInterval > 0; }
  // True when a tick is due at `now`; the next one is then scheduled.
  bool Fire(double now);
  int IntervalMs() const { return mInterval; }

private:
  int mInterval = 0;
  double mDue = 0.0;
  double mLast = 0.0;
};

// A double click, as the Win32 window class with double clicks makes one: a press of the same
// button within 500 ms and 2 pixels of a single press before it.
class ClickCounter
{
public:
  // True when this press is the second of a double click.
  bool Press(int button, uint32_t timeMs, int x, int y);
  void Forget() { mButton = 0; }

private:
  int mButton = 0;
  uint32_t mTime = 0;
  int mX = 0;
  int mY = 0;
};

// The server's pixel layout for a depth: bits per pixel, scanline padding in bits, byte order and
// the visual's colour masks.
struct PixelFormat
{
  int bitsPerPixel = 32;
  int scanlinePad = 32;
  bool lsbFirst = true;
  uint32_t redMask = 0xFF0000u;
  uint32_t greenMask = 0x00FF00u;
  uint32_t blueMask = 0x0000FFu;
};
// Bytes of one row of `width` pixels in the format, padding included.
int RowBytes(const PixelFormat& format, int width);
// The server's pixel value of a colour.
uint32_t PixelValue(const PixelFormat& format, int red, int green, int blue);
// Converts `width` pixels of 0xAARRGGBB into one row of the format.
void ConvertRow(const PixelFormat& format, const uint32_t* from, int width, uint8_t* to);
}  // namespace X11Rules

// The X11 system of this process (PlatformWindowSystem() in a build with X11).
IEditorWindowSystem& X11EditorWindowSystem();
