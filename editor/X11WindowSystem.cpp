// The editor's window system on Linux: X11 through XCB (see X11WindowSystem.h).

#include "editor/X11WindowSystem.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/IGraphicsWin.h"
#include "editor/PosixModulePath.h"
#include "raster/LiceBitmap.h"

// ---- The pure rules ----

namespace X11Rules
{
KeyMeaning MeaningOfKeysym(uint32_t keysym)
{
  KeyMeaning m;
  if (keysym >= 0x20 && keysym <= 0x7E)
  {
    m.character = (int) keysym;
    if (keysym >= 'a' && keysym <= 'z') m.virtualKey = (int) keysym - 'a' + 'A';
    else if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9') || keysym == ' ')
      m.virtualKey = (int) keysym;
    return m;
  }
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9)  // keypad digits (Num Lock on)
  {
    m.character = '0' + (int) (keysym - 0xFFB0);
    m.virtualKey = 96 + (int) (keysym - 0xFFB0);
    return m;
  }
  struct Entry
  {
    uint32_t keysym;
    int character;
    int virtualKey;
  };
  static const Entry kTable[] = {
    {0xFF08, 0, 8},     // BackSpace
    {0xFF09, 0, 9},     // Tab
    {0xFF0D, 0, 13},    // Return
    {0xFF8D, 0, 13},    // KP_Enter
    {0xFF1B, 0, 27},    // Escape
    {0xFF80, ' ', 32},  // KP_Space
    {0xFF55, 0, 33},    // Prior
    {0xFF56, 0, 34},    // Next
    {0xFF57, 0, 35},    // End
    {0xFF9C, 0, 35},    // KP_End
    {0xFF50, 0, 36},    // Home
    {0xFF95, 0, 36},    // KP_Home
    {0xFF51, 0, 37},    // Left
    {0xFF96, 0, 37},    // KP_Left
    {0xFF52, 0, 38},    // Up
    {0xFF97, 0, 38},    // KP_Up
    {0xFF53, 0, 39},    // Right
    {0xFF98, 0, 39},    // KP_Right
    {0xFF54, 0, 40},    // Down
    {0xFF99, 0, 40},    // KP_Down
    {0xFF63, 0, 45},    // Insert
    {0xFFFF, 0, 46},    // Delete
    {0xFF9F, 0, 46},    // KP_Delete
    {0xFFAA, '*', 106}, // KP_Multiply
    {0xFFAB, '+', 107}, // KP_Add
    {0xFFAC, ',', 108}, // KP_Separator
    {0xFFAD, '-', 109}, // KP_Subtract
    {0xFFAE, '.', 110}, // KP_Decimal
    {0xFFAF, '/', 111}, // KP_Divide
  };
  for (const Entry& e : kTable)
  {
    if (e.keysym == keysym)
    {
      m.character = e.character;
      m.virtualKey = e.virtualKey;
      break;
    }
  }
  return m;
}

uint32_t KeysymForState(uint32_t column0, uint32_t column1, uint16_t state)
{
  uint32_t c0 = column0, c1 = column1;
  if (c1 == 0)
  {
    if (c0 >= 'a' && c0 <= 'z') c1 = c0 - 'a' + 'A';
    else if (c0 >= 'A' && c0 <= 'Z')
    {
      c1 = c0;
      c0 = c0 - 'A' + 'a';
    }
    else c1 = c0;
  }
  const bool shift = (state & XCB_MOD_MASK_SHIFT) != 0;
  const bool capsLock = (state & XCB_MOD_MASK_LOCK) != 0;
  const bool numLock = (state & XCB_MOD_MASK_2) != 0;
  if (numLock && c1 >= 0xFF80 && c1 <= 0xFFBD) return shift ? c0 : c1;
  if (shift) return c1;
  if (capsLock && c0 >= 'a' && c0 <= 'z') return c1;
  return c0;
}

void TickClock::Start(double now, int intervalMs)
{
  mInterval = intervalMs > 0 ? intervalMs : 1;
  mDue = now + mInterval;
  mLast = now - mInterval;
}

bool TickClock::Fire(double now)
{
  if (mInterval <= 0) return false;
  // A tick may come a quarter interval early (a host idling every 40 ms meets a 41 ms timer), so
  // the schedule, not each gap, keeps the rate; never closer than half an interval to the last.
  const double slack = mInterval / 4.0;
  if (now < mDue - slack || now - mLast < mInterval / 2.0) return false;
  mLast = now;
  mDue += mInterval;
  if (mDue - slack <= now) mDue = now + mInterval;  // a whole interval behind: start over
  return true;
}

bool ClickCounter::Press(int button, uint32_t timeMs, int x, int y)
{
  const bool second = mButton == button && (uint32_t) (timeMs - mTime) <= 500u && std::abs(x - mX) <= 2 &&
                      std::abs(y - mY) <= 2;
  if (second)
  {
    mButton = 0;  // a third press is a single one again
    return true;
  }
  mButton = button;
  mTime = timeMs;
  mX = x;
  mY = y;
  return false;
}

int RowBytes(const PixelFormat& format, int width)
{
  const int pad = format.scanlinePad > 0 ? format.scanlinePad : 8;
  const long bits = (long) width * format.bitsPerPixel;
  return (int) (((bits + pad - 1) / pad) * pad / 8);
}

namespace
{
uint32_t Component(uint32_t mask, int value)
{
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1u)) ++bits;
  const uint32_t v = (uint32_t) (value & 0xFF);
  const uint32_t scaled = bits <= 8 ? v >> (8 - bits) : v << (bits - 8);
  return (scaled << shift) & mask;
}
}  // namespace

uint32_t PixelValue(const PixelFormat& format, int red, int green, int blue)
{
  return Component(format.redMask, red) | Component(format.greenMask, green) | Component(format.blueMask, blue);
}

void ConvertRow(const PixelFormat& format, const uint32_t* from, int width, uint8_t* to)
{
  if (format.bitsPerPixel == 32 && format.lsbFirst && format.redMask == 0xFF0000u &&
      format.greenMask == 0xFF00u && format.blueMask == 0xFFu)
  {
    // The surface's own layout (blue, green, red, alpha in memory): the server ignores the top byte.
    std::memcpy(to, from, (size_t) width * 4);
    return;
  }
  const int bytes = format.bitsPerPixel / 8;
  for (int i = 0; i < width; ++i)
  {
    const uint32_t p = from[i];
    const uint32_t v = PixelValue(format, (int) ((p >> 16) & 0xFF), (int) ((p >> 8) & 0xFF), (int) (p & 0xFF));
    uint8_t* out = to + (size_t) i * (size_t) bytes;
    for (int b = 0; b < bytes; ++b)
    {
      const int shift = format.lsbFirst ? 8 * b : 8 * (bytes - 1 - b);
      out[b] = (uint8_t) (v >> shift);
    }
  }
}
}  // namespace X11Rules

namespace
{
using namespace X11Rules;

// Handles of our windows have bit 31 set; X resource ids never do (their top three bits are 0),
// so a host's window id can never be taken for one of ours.
constexpr uintptr_t kOwnHandleBit = (uintptr_t) 1 << 31;
constexpr uint32_t kXidMask = 0x1FFFFFFFu;

// Stands for the entry child's own window procedure.
char sOwnEntryProc;

double NowMs()
{
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// One editor window's connection to the display, and what was learnt of the display on it.
struct Connection
{
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  uint8_t depth = 0;
  xcb_visualid_t visual = 0;
  PixelFormat format;
  size_t maxRequestBytes = 0;
  // The core font of the value entry.
  bool fontTried = false;
  xcb_font_t font = 0;
  int ascent = 10, descent = 3, charWidth = 6;
  // The keyboard mapping.
  xcb_keycode_t minKeycode = 0;
  int perKeycode = 0;
  std::vector<xcb_keysym_t> keysyms;

  ~Connection()
  {
    if (c) xcb_disconnect(c);
  }
  bool Usable() const { return c && !xcb_connection_has_error(c); }
};

struct Window
{
  HWND handle = nullptr;
  bool editor = false;
  std::shared_ptr<Connection> conn;
  xcb_window_t xid = 0;
  xcb_window_t parentXid = 0;
  HWND owner = nullptr;  // an entry child's editor window
  int x = 0, y = 0, width = 0, height = 0;
  void* userData = nullptr;
  bool gone = false;  // destroyed by the server with the host's window
  xcb_gcontext_t gc = 0;

  // Editor window.
  TickClock clock;
  int timerId = 0;
  IRECT invalid;
  HWND entry = nullptr;
  ClickCounter clicks;
  bool swallowRelease[8] = {};
  uint16_t state = 0;  // modifiers and buttons of the last input event
  std::vector<uint8_t> rowBuffer;

  // Value-entry child.
  bool listBox = false;
  bool procInstalled = false;
  bool focused = false;     // the editor's procedure was told the child has the focus
  bool wantsFocus = false;  // the child asked for the focus when it opened
  bool selectAll = false;   // the whole text is selected: typing replaces it
  xcb_window_t focusBefore = XCB_NONE;  // who had the keyboard focus the text box took
  std::string text;
  int caret = 0;
  std::vector<std::string> items;
  int selected = -1;
};

constexpr int kEntryTextLimit = IGraphicsWin::kEntryTextSize - 1;
constexpr int kListPad = 1;

class X11WindowSystem : public IEditorWindowSystem
{
public:
  // ---- Window class: nothing to register on X11 ----
  bool RegisterEditorClass(HMODULE) override { return true; }
  void UnregisterEditorClass(HMODULE) override {}

  HWND CreateEditorWindow(HWND parent, int x, int y, int w, int h, HMODULE, void* createParam) override
  {
    const uintptr_t parentId = (uintptr_t) parent;
    if (!parentId || (parentId & ~(uintptr_t) kXidMask) || w <= 0 || h <= 0) return nullptr;
    std::shared_ptr<Connection> conn = Connect();
    if (!conn) return nullptr;
    xcb_connection_t* c = conn->c;

    // The host's window must exist (it may not yet, or any more): a clean failure otherwise.
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
      xcb_get_geometry_reply(c, xcb_get_geometry(c, (xcb_drawable_t) parentId), &error);
    free(error);
    if (!geometry) return nullptr;
    const xcb_window_t root = geometry->root;
    free(geometry);
    if (!ChooseScreen(*conn, root)) return nullptr;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE, 0,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
        XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
      conn->screen->default_colormap};
    error = xcb_request_check(c, xcb_create_window_checked(c, conn->depth, window, (xcb_window_t) parentId,
                                                           (int16_t) x, (int16_t) y, (uint16_t) w, (uint16_t) h,
                                                           0, XCB_WINDOW_CLASS_INPUT_OUTPUT, conn->visual, mask,
                                                           values));
    if (error)
    {
      free(error);
      return nullptr;
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t gcValues[] = {0};
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    DeclareEmbedInfo(c, window);
    xcb_map_window(c, window);

    std::unique_ptr<Window> rec(new Window);
    rec->editor = true;
    rec->conn = conn;
    rec->xid = window;
    rec->parentXid = (xcb_window_t) parentId;
    rec->x = x;
    rec->y = y;
    rec->width = w;
    rec->height = h;
    rec->gc = gc;
    HWND handle = Add(std::move(rec));
    Send(handle, EditorMsg::kCreate, 0, (intptr_t) createParam);
    xcb_flush(c);
    return handle;
  }

  void DestroyWindow(HWND window) override
  {
    Window* w = Find(window);
    if (!w) return;
    if (!w->editor)
    {
      DestroyEntry(w);
      return;
    }
    if (Window* entry = Find(w->entry)) DestroyEntry(entry);
    std::shared_ptr<Connection> conn = w->conn;
    if (conn->Usable())
    {
      xcb_connection_t* c = conn->c;
      if (!w->gone) xcb_destroy_window(c, w->xid);
      xcb_free_gc(c, w->gc);
      if (conn->font) xcb_close_font(c, conn->font);
      // A round trip: the window is gone from the screen before the call returns.
      free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    Remove(window);
    // The last reference closes the connection, and with it everything it still held.
  }

  void SetUserData(HWND window, void* data) override
  {
    if (Window* w = Find(window)) w->userData = data;
  }

  void* GetUserData(HWND window) override
  {
    Window* w = Find(window);
    return w ? w->userData : nullptr;
  }

  bool GetScreenRect(HWND window, IRECT* r) override
  {
    int x = 0, y = 0, width = 0, height = 0, border = 0;
    if (!Geometry(window, &x, &y, &width, &height, &border)) return false;
    *r = IRECT(x - border, y - border, x + width + border, y + height + border);
    return true;
  }

  bool GetClientOrigin(HWND window, int* x, int* y) override
  {
    int width = 0, height = 0, border = 0;
    return Geometry(window, x, y, &width, &height, &border);
  }

  HWND GetParentWindow(HWND window) override
  {
    Window* w = Find(window);
    if (!w) return nullptr;
    return w->editor ? (HWND) (uintptr_t) w->parentXid : w->owner;
  }

  // Only our own windows are resized; the host sizes its windows itself.
  bool IsPlainChild(HWND window) override { return Find(window) != nullptr; }

  void SetWindowSize(HWND window, int w, int h) override
  {
    Window* rec = Find(window);
    if (!rec || w <= 0 || h <= 0 || !rec->conn->Usable()) return;
    const uint32_t values[] = {(uint32_t) w, (uint32_t) h};
    xcb_configure_window(rec->conn->c, rec->xid, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(rec->conn->c);
    rec->width = w;
    rec->height = h;
  }

  void StartTimer(HWND window, int id, int intervalMs) override
  {
    if (Window* w = Find(window))
    {
      w->timerId = id;
      w->clock.Start(NowMs(), intervalMs);
    }
  }

  // ---- Painting ----

  bool GetUpdateRect(HWND window, IRECT* r) override
  {
    Window* w = Find(window);
    if (!w || w->invalid.IsEmpty()) return false;
    *r = w->invalid;
    return true;
  }

  void Invalidate(HWND window, const IRECT& r) override
  {
    Window* w = Find(window);
    if (!w) return;
    const IRECT part = r.Intersection(IRECT(0, 0, w->width, w->height));
    if (part.W() > 0 && part.H() > 0) w->invalid = w->invalid.Union(part);
  }

  void Update(HWND window) override
  {
    Window* w = Find(window);
    if (w && !w->invalid.IsEmpty()) Send(window, EditorMsg::kPaint, 0, 0);
  }

  // The source device context means nothing natively: the pixels come from the editor's surface.
  bool Present(HWND window, HDC, const IRECT& r) override
  {
    Window* w = Find(window);
    if (!w || !w->editor) return false;
    w->invalid = IRECT();  // painting validates what waited
    IGraphicsWin* graphics = static_cast<IGraphicsWin*>(w->userData);
    LiceSysBitmap* surface = graphics ? graphics->Surface() : nullptr;
    if (!surface || !surface->GetBits() || w->gone || !w->conn->Usable()) return true;
    const IRECT area = r.Intersection(IRECT(0, 0, std::min(w->width, surface->GetWidth()),
                                            std::min(w->height, surface->GetHeight())));
    if (area.W() <= 0 || area.H() <= 0) return true;
    PutSurface(*w, surface, area);
    xcb_flush(w->conn->c);
    return true;
  }

  // ---- Input ----

  void SetCapture(HWND window) override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCapture = window;
  }
  void ReleaseCapture() override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCapture = nullptr;
  }
  HWND GetCapture() override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCapture;
  }
  bool IsAltDown() override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return (mLastState & XCB_MOD_MASK_1) != 0;
  }

  void GetCursorPosition(HWND window, int* x, int* y) override
  {
    *x = *y = 0;
    Window* w = Find(window);
    if (!w || w->gone || !w->conn->Usable()) return;
    xcb_query_pointer_reply_t* p =
      xcb_query_pointer_reply(w->conn->c, xcb_query_pointer(w->conn->c, w->xid), nullptr);
    if (!p) return;
    *x = p->win_x;
    *y = p->win_y;
    free(p);
  }

  // ---- The value-entry child ----

  HWND CreateEntryChild(HWND parent, const EntryChildSpec& spec, HMODULE, void* userData,
                        void** prevProc) override
  {
    Window* editor = Find(parent);
    if (!editor || !editor->editor || editor->gone || !editor->conn->Usable()) return nullptr;
    Connection& conn = *editor->conn;
    xcb_connection_t* c = conn.c;
    LoadFont(conn);

    std::unique_ptr<Window> rec(new Window);
    rec->conn = editor->conn;
    rec->owner = parent;
    rec->listBox = spec.listBox;
    InitialEntryContents(spec, rec->items, rec->selected, rec->text);
    if (!spec.listBox)
    {
      if ((int) rec->text.size() > kEntryTextLimit) rec->text.resize((size_t) kEntryTextLimit);
      rec->caret = (int) rec->text.size();
      rec->selectAll = true;
      rec->wantsFocus = true;
    }
    rec->x = spec.x;
    rec->y = spec.y;
    rec->width = std::max(spec.width, 8);
    // The list is shown dropped down: one row per choice.
    rec->height = spec.listBox ? (int) rec->items.size() * RowHeight(conn) + 2 * kListPad
                               : std::max(spec.height, RowHeight(conn));
    rec->userData = userData;
    rec->procInstalled = true;

    rec->xid = xcb_generate_id(c);
    const uint32_t values[] = {
      conn.screen->white_pixel, 0,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE,
      conn.screen->default_colormap};
    xcb_create_window(c, conn.depth, rec->xid, editor->xid, (int16_t) rec->x, (int16_t) rec->y,
                      (uint16_t) rec->width, (uint16_t) rec->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      conn.visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                      values);
    rec->gc = xcb_generate_id(c);
    // Values in the order of their mask bits: the font (bit 14) before graphics exposures (bit 16).
    const uint32_t gcWithFont[] = {conn.font, 0};
    const uint32_t gcWithout[] = {0};
    if (conn.font) xcb_create_gc(c, rec->gc, rec->xid, XCB_GC_FONT | XCB_GC_GRAPHICS_EXPOSURES, gcWithFont);
    else xcb_create_gc(c, rec->gc, rec->xid, XCB_GC_GRAPHICS_EXPOSURES, gcWithout);
    xcb_map_window(c, rec->xid);
    // A text box takes the keyboard focus (an embedded window may not have it otherwise); the
    // editor's procedure hears of it at the next pump, once the editor knows its child.
    // The focus it took goes back where it was when the box closes.
    if (!spec.listBox)
    {
      if (xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr))
      {
        rec->focusBefore = f->focus;
        free(f);
      }
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, rec->xid, XCB_CURRENT_TIME);
    }

    Window* child = nullptr;
    HWND handle = Add(std::move(rec), &child);
    editor->entry = handle;
    DrawEntry(*child);
    xcb_flush(c);
    if (prevProc) *prevProc = &sOwnEntryProc;
    return handle;
  }

  void DestroyEntryChild(HWND child, void* prevProc) override
  {
    Window* w = Find(child);
    if (!w || w->editor) return;
    if (prevProc == &sOwnEntryProc) w->procInstalled = false;
    DestroyEntry(w);
  }

  int GetText(HWND window, char* out, int capacity) override
  {
    if (!out || capacity <= 0) return 0;
    Window* w = Find(window);
    const std::string text = w ? w->text : std::string();
    const int n = std::min((int) text.size(), capacity - 1);
    std::memcpy(out, text.data(), (size_t) n);
    out[n] = '\0';
    return n;
  }

  void SetText(HWND window, const char* text) override
  {
    Window* w = Find(window);
    if (!w || w->editor) return;
    const std::string t = text ? text : "";
    if (w->listBox)
    {
      const auto it = std::find(w->items.begin(), w->items.end(), t);
      w->selected = it == w->items.end() ? -1 : (int) (it - w->items.begin());
      w->text = w->selected >= 0 ? t : std::string();
    }
    else
    {
      w->text = t.substr(0, (size_t) kEntryTextLimit);
      w->caret = (int) w->text.size();
      w->selectAll = true;
    }
    DrawEntry(*w);
    if (w->conn->Usable()) xcb_flush(w->conn->c);
  }

  // ---- Text on the surface: no control of the editor draws text, and no font engine renders
  // into the surface natively ----
  void SelectFont(HDC, int, int, int, bool, const char*) override {}
  void SetTextRGB(HDC, int, int, int) override {}
  int DrawTextIn(HDC, const char*, const IRECT&, unsigned) override { return 0; }

  // ---- Files, dialogs and the shell: none on a bare X display ----
  bool ModuleFileName(HMODULE module, char* out, int capacity) override
  {
    if (!out || capacity <= 0) return false;
    out[0] = '\0';
    std::string name;
    if (!PosixModulePath(module, name)) return false;
    const int n = std::min((int) name.size(), capacity - 1);
    std::memcpy(out, name.data(), (size_t) n);
    out[n] = '\0';
    return n > 0;
  }
  char PathSeparator() const override { return '/'; }
  bool FileDialog(HWND, bool, unsigned, const char*, char* out, int capacity) override
  {
    if (out && capacity > 0) out[0] = '\0';
    return false;
  }
  bool ColorDialog(HWND, int*, int*, int*, uint32_t*, unsigned, const char*) override { return false; }
  bool AskYesNo(HWND, const char*, const char*) override { return false; }
  void ShowMessage(HWND, const char*, const char*) override {}
  bool InternetConnected() override { return false; }
  intptr_t ShellOpen(HWND, const char*) override { return 0; }

  // ---- Driving by the host ----

  int EventSource(HWND window) override
  {
    Window* w = Find(window);
    if (!w || !w->editor || !w->conn->Usable()) return -1;
    return xcb_get_file_descriptor(w->conn->c);
  }

  uintptr_t NativeWindow(HWND window) override
  {
    Window* w = Find(window);
    return w && w->editor ? (uintptr_t) w->xid : 0;
  }

  void Pump(HWND window) override
  {
    Window* w = Find(window);
    if (!w || !w->editor) return;
    std::shared_ptr<Connection> conn = w->conn;  // the window may close while its events are handled
    if (!conn->Usable()) return;
    DeliverPendingFocus(window);
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn->c))
    {
      Handle(window, event);
      free(event);
      if (!Find(window)) return;
    }
    if (!conn->Usable()) return;
    Update(window);
    w = Find(window);
    if (w && w->clock.Fire(NowMs())) Send(window, EditorMsg::kTimer, (uintptr_t) w->timerId, 0);
    if (Find(window) && conn->Usable()) xcb_flush(conn->c);
  }

  bool EntryKey(HWND child, int character, int virtualKey, bool down) override
  {
    Window* w = Find(child);
    // A display that went away takes no keys.
    if (!w || w->editor || !w->conn->Usable()) return false;
    if (!down) return Uses(*w, character, virtualKey);
    const bool used = TypeInto(w, character, virtualKey);
    if (Window* editor = Find(w->owner))
      if (editor->conn->Usable()) xcb_flush(editor->conn->c);
    return used;
  }

private:
  // ---- Records ----

  HWND Add(std::unique_ptr<Window> rec, Window** out = nullptr)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    const uintptr_t id = kOwnHandleBit | (mNextHandle++ & 0x7FFFFFFu);
    rec->handle = (HWND) id;
    if (out) *out = rec.get();
    mWindows[id] = std::move(rec);
    return (HWND) id;
  }

  Window* Find(HWND handle)
  {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mWindows.find((uintptr_t) handle);
    return it == mWindows.end() ? nullptr : it->second.get();
  }

  void Remove(HWND handle)
  {
    std::unique_ptr<Window> doomed;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      auto it = mWindows.find((uintptr_t) handle);
      if (it == mWindows.end()) return;
      doomed = std::move(it->second);
      mWindows.erase(it);
      if (mCapture == handle) mCapture = nullptr;
    }
  }

  // Any usable connection, for questions about the host's windows.
  std::shared_ptr<Connection> AnyConnection()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& kv : mWindows)
      if (kv.second->editor && kv.second->conn->Usable()) return kv.second->conn;
    return nullptr;
  }

  void DestroyEntry(Window* entry)
  {
    Window* editor = Find(entry->owner);
    if (editor && editor->entry == entry->handle)
    {
      editor->entry = nullptr;
      editor->clicks.Forget();
    }
    if (entry->conn->Usable() && !(editor && editor->gone))
    {
      xcb_connection_t* c = entry->conn->c;
      // The keyboard focus, if it is still ours, goes back to the window the box took it from (the
      // host's, so that its shortcuts work again); an error if that window is gone is dropped.
      if (entry->focusBefore != XCB_NONE)
      {
        xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const bool ours = f && editor && (f->focus == entry->xid || f->focus == editor->xid);
        free(f);
        if (ours) xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, entry->focusBefore, XCB_CURRENT_TIME);
      }
      xcb_free_gc(entry->conn->c, entry->gc);
      xcb_destroy_window(entry->conn->c, entry->xid);
      xcb_flush(entry->conn->c);
    }
    Remove(entry->handle);
  }

  // ---- The connection ----

  // The XEmbed client information, before the window is mapped: protocol version 0 and no flags.
  // Hosts that embed through XEmbed read it when the child appears, and some refuse a child
  // whose flags say it is mapped already (they map it themselves); hosts that do not use XEmbed
  // ignore it.
  static void DeclareEmbedInfo(xcb_connection_t* c, xcb_window_t window)
  {
    static const char kName[] = "_XEMBED_INFO";
    xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t) (sizeof kName - 1), kName), nullptr);
    if (!atom) return;
    const uint32_t info[2] = {0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, atom->atom, 32, 2, info);
    free(atom);
  }

  static std::shared_ptr<Connection> Connect()
  {
    std::shared_ptr<Connection> conn(new Connection);
    int screen = 0;
    conn->c = xcb_connect(nullptr, &screen);  // the display DISPLAY names
    if (!conn->Usable()) return nullptr;
    conn->maxRequestBytes = (size_t) xcb_get_maximum_request_length(conn->c) * 4;
    LoadKeyboard(*conn);
    return conn;
  }

  static bool ChooseScreen(Connection& conn, xcb_window_t root)
  {
    const xcb_setup_t* setup = xcb_get_setup(conn.c);
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
      if (it.data->root == root) conn.screen = it.data;
    if (!conn.screen) return false;
    conn.depth = conn.screen->root_depth;
    conn.visual = conn.screen->root_visual;
    conn.format.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    bool found = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    {
      if (f.data->depth == conn.depth)
      {
        conn.format.bitsPerPixel = f.data->bits_per_pixel;
        conn.format.scanlinePad = f.data->scanline_pad;
        found = true;
      }
    }
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(conn.screen); d.rem; xcb_depth_next(&d))
    {
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      {
        if (v.data->visual_id == conn.visual)
        {
          conn.format.redMask = v.data->red_mask;
          conn.format.greenMask = v.data->green_mask;
          conn.format.blueMask = v.data->blue_mask;
        }
      }
    }
    // Pixels of 8, 16, 24 or 32 bits are written; anything else is not drawn into.
    const int bpp = conn.format.bitsPerPixel;
    return found && (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
  }

  static void LoadKeyboard(Connection& conn)
  {
    const xcb_setup_t* setup = xcb_get_setup(conn.c);
    conn.minKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      conn.c, xcb_get_keyboard_mapping(conn.c, setup->min_keycode, (uint8_t) count), nullptr);
    conn.keysyms.clear();
    conn.perKeycode = 0;
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int n = xcb_get_keyboard_mapping_keysyms_length(map);
    conn.keysyms.assign(syms, syms + n);
    conn.perKeycode = map->keysyms_per_keycode;
    free(map);
  }

  static uint32_t KeysymOf(const Connection& conn, xcb_keycode_t code, uint16_t state)
  {
    if (conn.perKeycode <= 0 || code < conn.minKeycode) return 0;
    const size_t at = (size_t) (code - conn.minKeycode) * (size_t) conn.perKeycode;
    if (at >= conn.keysyms.size()) return 0;
    const uint32_t c0 = conn.keysyms[at];
    const uint32_t c1 = conn.perKeycode > 1 ? conn.keysyms[at + 1] : 0;
    return KeysymForState(c0, c1, state);
  }

  static void LoadFont(Connection& conn)
  {
    if (conn.fontTried) return;
    conn.fontTried = true;
    const xcb_font_t font = xcb_generate_id(conn.c);
    static const char kName[] = "fixed";
    xcb_generic_error_t* error =
      xcb_request_check(conn.c, xcb_open_font_checked(conn.c, font, (uint16_t) (sizeof kName - 1), kName));
    if (error)
    {
      free(error);  // no font: the entry works, without letters
      return;
    }
    conn.font = font;
    if (xcb_query_font_reply_t* info = xcb_query_font_reply(conn.c, xcb_query_font(conn.c, font), nullptr))
    {
      conn.ascent = info->font_ascent;
      conn.descent = info->font_descent;
      conn.charWidth = info->max_bounds.character_width > 0 ? info->max_bounds.character_width : 6;
      free(info);
    }
  }

  static int RowHeight(const Connection& conn) { return conn.ascent + conn.descent + 6; }

  // Position and size of a window of ours or of the host's; the position is that of its client
  // area on the screen.
  bool Geometry(HWND window, int* x, int* y, int* width, int* height, int* border)
  {
    std::shared_ptr<Connection> conn;
    xcb_window_t xid = 0;
    if (Window* w = Find(window))
    {
      if (w->gone) return false;
      conn = w->conn;
      xid = w->xid;
    }
    else if ((uintptr_t) window && !((uintptr_t) window & ~(uintptr_t) kXidMask))
    {
      conn = AnyConnection();
      xid = (xcb_window_t) (uintptr_t) window;
    }
    if (!conn || !conn->Usable()) return false;
    xcb_connection_t* c = conn->c;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, xid), nullptr);
    if (!g) return false;
    *width = g->width;
    *height = g->height;
    *border = g->border_width;
    const xcb_window_t root = g->root;
    free(g);
    xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xid, root, 0, 0), nullptr);
    if (!t) return false;
    *x = t->dst_x;
    *y = t->dst_y;
    free(t);
    return true;
  }

  // ---- Painting ----

  void PutSurface(Window& w, LiceSysBitmap* surface, const IRECT& area)
  {
    Connection& conn = *w.conn;
    const int width = area.W();
    const int rowBytes = RowBytes(conn.format, width);
    const size_t header = 32;  // a PutImage request's own bytes, with room to spare
    const size_t budget = conn.maxRequestBytes > header ? conn.maxRequestBytes - header : 0;
    int rowsPerRequest = rowBytes > 0 ? (int) (budget / (size_t) rowBytes) : 0;
    if (rowsPerRequest <= 0) return;
    rowsPerRequest = std::min(rowsPerRequest, area.H());
    w.rowBuffer.resize((size_t) rowBytes * (size_t) rowsPerRequest);
    const LicePixel* bits = surface->GetBits();
    const int span = surface->GetRowSpan();
    for (int top = area.top; top < area.bottom; top += rowsPerRequest)
    {
      const int rows = std::min(rowsPerRequest, area.bottom - top);
      for (int i = 0; i < rows; ++i)
      {
        const int y = top + i;
        const int row = surface->IsFlipped() ? surface->GetHeight() - 1 - y : y;
        ConvertRow(conn.format, bits + (size_t) row * (size_t) span + (size_t) area.left, width,
                   w.rowBuffer.data() + (size_t) i * (size_t) rowBytes);
      }
      xcb_put_image(conn.c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.xid, w.gc, (uint16_t) width, (uint16_t) rows,
                    (int16_t) area.left, (int16_t) top, 0, conn.depth, (uint32_t) ((size_t) rowBytes * rows),
                    w.rowBuffer.data());
    }
  }

  static void Fill(Connection& conn, Window& w, uint32_t pixel, int x, int y, int width, int height)
  {
    const uint32_t values[] = {pixel};
    xcb_change_gc(conn.c, w.gc, XCB_GC_FOREGROUND, values);
    const xcb_rectangle_t r = {(int16_t) x, (int16_t) y, (uint16_t) std::max(width, 0), (uint16_t) std::max(height, 0)};
    xcb_poly_fill_rectangle(conn.c, w.xid, w.gc, 1, &r);
  }

  static void Text(Connection& conn, Window& w, uint32_t ink, uint32_t paper, int x, int baseline,
                   const std::string& text)
  {
    if (!conn.font || text.empty()) return;
    const uint32_t values[] = {ink, paper};
    xcb_change_gc(conn.c, w.gc, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND, values);
    xcb_image_text_8(conn.c, (uint8_t) std::min(text.size(), (size_t) 255), w.xid, w.gc, (int16_t) x,
                     (int16_t) baseline, text.data());
  }

  void DrawEntry(Window& e)
  {
    Connection& conn = *e.conn;
    if (!conn.Usable()) return;
    const uint32_t white = PixelValue(conn.format, 255, 255, 255);
    const uint32_t black = PixelValue(conn.format, 0, 0, 0);
    const uint32_t frame = PixelValue(conn.format, 96, 96, 96);
    const uint32_t highlight = PixelValue(conn.format, 51, 102, 204);
    Fill(conn, e, frame, 0, 0, e.width, e.height);
    Fill(conn, e, white, 1, 1, e.width - 2, e.height - 2);
    const int rowH = RowHeight(conn);
    if (e.listBox)
    {
      for (int i = 0; i < (int) e.items.size(); ++i)
      {
        const int top = kListPad + i * rowH;
        const bool chosen = i == e.selected;
        if (chosen) Fill(conn, e, highlight, 1, top, e.width - 2, rowH);
        Text(conn, e, chosen ? white : black, chosen ? highlight : white, 5, top + 3 + conn.ascent,
             e.items[(size_t) i]);
      }
      return;
    }
    // A text box: the text centred, scrolled so the caret stays inside.
    const int cw = conn.charWidth;
    const int textW = (int) e.text.size() * cw;
    int left = (e.width - textW) / 2;
    const int caretX = left + e.caret * cw;
    if (caretX > e.width - 3) left -= caretX - (e.width - 3);
    if (left + e.caret * cw < 2) left = 2 - e.caret * cw;
    const int baseline = (e.height - (conn.ascent + conn.descent)) / 2 + conn.ascent;
    if (e.selectAll && !e.text.empty())
    {
      Fill(conn, e, highlight, left, baseline - conn.ascent, textW, conn.ascent + conn.descent);
      Text(conn, e, white, highlight, left, baseline, e.text);
    }
    else
    {
      Text(conn, e, black, white, left, baseline, e.text);
    }
    if (e.focused || e.wantsFocus)
      Fill(conn, e, black, left + e.caret * cw, baseline - conn.ascent, 1, conn.ascent + conn.descent);
  }

  // ---- Events ----

  // The procedures of the editor and of its entry child.
  bool Send(HWND window, unsigned msg, uintptr_t wParam, intptr_t lParam)
  {
    Window* w = Find(window);
    if (!w) return false;
    if (w->editor) return IGraphicsWin::EditorWindowProc(*this, window, msg, wParam, lParam);
    if (!w->procInstalled) return false;
    void* own = nullptr;
    return IGraphicsWin::EntryWindowProc(*this, window, msg, wParam, lParam, &own) == IGraphicsWin::EntryHandled;
  }

  // The focus a text box asked for when it opened, told to the editor once it knows its child.
  void DeliverPendingFocus(HWND editorHandle)
  {
    Window* editor = Find(editorHandle);
    Window* entry = editor ? Find(editor->entry) : nullptr;
    if (entry && entry->wantsFocus) GiveFocus(entry);
  }

  void GiveFocus(Window* entry)
  {
    entry->wantsFocus = false;
    if (entry->focused) return;
    entry->focused = true;
    Send(entry->handle, EditorMsg::kSetFocus, 0, 0);
  }

  void TakeFocus(Window* entry)
  {
    entry->wantsFocus = false;
    if (!entry->focused) return;
    entry->focused = false;
    Send(entry->handle, EditorMsg::kKillFocus, 0, 0);
  }

  // A right press in the editor: the editor's procedure cancels the entry (its rule for a right
  // press while an entry exists).
  void CancelEntry(Window* editor)
  {
    Send(editor->handle, EditorMsg::kRButtonDown, EditorMsg::kButtonRight, EditorMsg::PackPoint(0, 0));
  }

  // Whether the entry child takes a key: Escape always; a list its arrows and Enter; a text box
  // printable characters, Enter and its editing keys.
  static bool Uses(const Window& e, int character, int virtualKey)
  {
    using namespace EditorMsg;
    if (virtualKey == kVirtualKeyEscape) return true;
    if (e.listBox)
      return virtualKey == kVirtualKeyUp || virtualKey == kVirtualKeyDown || virtualKey == kVirtualKeyReturn;
    return virtualKey == kVirtualKeyBack || virtualKey == kVirtualKeyDelete || virtualKey == kVirtualKeyLeft ||
           virtualKey == kVirtualKeyRight || virtualKey == kVirtualKeyHome || virtualKey == kVirtualKeyEnd ||
           virtualKey == kVirtualKeyReturn || (character >= 0x20 && character <= 0x7E);
  }

  // A key for the entry child, from the keyboard or from the host. True when used.
  bool TypeInto(Window* e, int character, int virtualKey)
  {
    using namespace EditorMsg;
    Window* editor = Find(e->owner);
    if (!editor || !Uses(*e, character, virtualKey)) return false;
    if (virtualKey == kVirtualKeyEscape)
    {
      CancelEntry(editor);
      return true;
    }
    if (e->listBox)
    {
      const int n = (int) e->items.size();
      if (virtualKey == kVirtualKeyUp || virtualKey == kVirtualKeyDown)
      {
        if (n == 0) return true;
        int s = e->selected + (virtualKey == kVirtualKeyUp ? -1 : 1);
        e->selected = std::min(std::max(s, 0), n - 1);
        e->text = e->items[(size_t) e->selected];
        DrawEntry(*e);
        return true;
      }
      if (e->selected >= 0) Choose(e, e->selected);  // Enter
      return true;
    }

    // Typing into the box gives it the focus, as a click into it would.
    GiveFocus(e);
    if (!Find(e->handle)) return true;
    if (virtualKey == kVirtualKeyReturn)
    {
      Send(e->handle, kKeyDown, (uintptr_t) kVirtualKeyReturn, 0);
      return true;
    }
    std::string& t = e->text;
    int& caret = e->caret;
    caret = std::min(std::max(caret, 0), (int) t.size());
    if (virtualKey == kVirtualKeyBack || virtualKey == kVirtualKeyDelete)
    {
      if (e->selectAll)
      {
        t.clear();
        caret = 0;
      }
      else if (virtualKey == kVirtualKeyBack && caret > 0)
      {
        t.erase((size_t) caret - 1, 1);
        --caret;
      }
      else if (virtualKey == kVirtualKeyDelete && caret < (int) t.size())
      {
        t.erase((size_t) caret, 1);
      }
    }
    else if (virtualKey == kVirtualKeyLeft) caret = e->selectAll ? 0 : std::max(caret - 1, 0);
    else if (virtualKey == kVirtualKeyRight) caret = e->selectAll ? (int) t.size() : std::min(caret + 1, (int) t.size());
    else if (virtualKey == kVirtualKeyHome) caret = 0;
    else if (virtualKey == kVirtualKeyEnd) caret = (int) t.size();
    else
    {
      if (e->selectAll)
      {
        t.clear();
        caret = 0;
      }
      if ((int) t.size() < kEntryTextLimit)
      {
        t.insert((size_t) caret, 1, (char) character);
        ++caret;
      }
    }
    e->selectAll = false;
    DrawEntry(*e);
    return true;
  }

  // The user picks list entry `index`: selection, text and the selection notification.
  void Choose(Window* e, int index)
  {
    if (index < 0 || index >= (int) e->items.size()) return;
    e->selected = index;
    e->text = e->items[(size_t) index];
    DrawEntry(*e);
    const uintptr_t wParam =
      ((uintptr_t) EditorMsg::kNotifySelChange << 16) | (uintptr_t) (IEditorWindowSystem::kEntryChildId & 0xFFFF);
    Send(e->handle, EditorMsg::kCommand, wParam, 0);
  }

  static uintptr_t MouseBits(uint16_t state)
  {
    uintptr_t bits = 0;
    if (state & XCB_BUTTON_MASK_1) bits |= EditorMsg::kButtonLeft;
    if (state & XCB_BUTTON_MASK_3) bits |= EditorMsg::kButtonRight;
    if (state & XCB_MOD_MASK_SHIFT) bits |= EditorMsg::kKeyShift;
    if (state & XCB_MOD_MASK_CONTROL) bits |= EditorMsg::kKeyControl;
    return bits;
  }

  void NoteState(uint16_t state)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mLastState = state;
  }

  void Handle(HWND editorHandle, xcb_generic_event_t* event)
  {
    using namespace EditorMsg;
    Window* editor = Find(editorHandle);
    if (!editor) return;
    Window* entry = Find(editor->entry);
    const uint8_t type = event->response_type & 0x7F;
    switch (type)
    {
      case 0:  // an error of a request without a reply: nothing depends on it
        return;
      case XCB_EXPOSE:
      {
        const auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
        if (e->window == editor->xid) Invalidate(editorHandle, IRECT(e->x, e->y, e->x + e->width, e->y + e->height));
        else if (entry && e->window == entry->xid && e->count == 0) DrawEntry(*entry);
        return;
      }
      case XCB_DESTROY_NOTIFY:
      {
        const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
        if (e->window == editor->xid) editor->gone = true;
        return;
      }
      case XCB_CONFIGURE_NOTIFY:
      {
        const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        if (e->window == editor->xid)
        {
          editor->x = e->x;
          editor->y = e->y;
          editor->width = e->width;
          editor->height = e->height;
        }
        return;
      }
      case XCB_MAPPING_NOTIFY:
      {
        const auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (e->request == XCB_MAPPING_KEYBOARD) LoadKeyboard(*editor->conn);
        return;
      }
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT:
      {
        const auto* e = reinterpret_cast<xcb_focus_in_event_t*>(event);
        if (!entry || e->event != entry->xid) return;
        if (e->mode == XCB_NOTIFY_MODE_GRAB || e->mode == XCB_NOTIFY_MODE_UNGRAB) return;
        if (e->detail == XCB_NOTIFY_DETAIL_POINTER || e->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
            e->detail == XCB_NOTIFY_DETAIL_NONE)
          return;
        if (type == XCB_FOCUS_IN) GiveFocus(entry);
        else TakeFocus(entry);
        if (Window* still = Find(editor->entry)) DrawEntry(*still);
        return;
      }
      case XCB_KEY_PRESS:
      {
        const auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
        NoteState(e->state);
        const KeyMeaning key = MeaningOfKeysym(KeysymOf(*editor->conn, e->detail, e->state));
        if (entry) TypeInto(entry, key.character, key.virtualKey);
        else if (key.virtualKey) Send(editorHandle, kKeyDown, (uintptr_t) key.virtualKey, 0);
        return;
      }
      case XCB_BUTTON_PRESS:
      {
        const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        NoteState(e->state);
        if (entry && e->event == entry->xid)
        {
          PressInEntry(entry, e->detail, e->event_x, e->event_y);
          return;
        }
        if (e->event != editor->xid) return;
        const int button = e->detail;
        if (button == 4 || button == 5)
        {
          const int delta = button == 4 ? kWheelDelta : -kWheelDelta;
          Send(editorHandle, kMouseWheel, PackWheel(delta, MouseBits(e->state)), PackPoint(e->root_x, e->root_y));
          return;
        }
        if (button != 1 && button != 3) return;
        if (entry)
        {
          // A press elsewhere in the editor ends the value entry without a change.
          editor->swallowRelease[button] = true;
          CancelEntry(editor);
          return;
        }
        const uintptr_t bits = MouseBits(e->state) | (button == 1 ? kButtonLeft : kButtonRight);
        const bool twice = editor->clicks.Press(button, e->time, e->event_x, e->event_y);
        unsigned msg = button == 1 ? kLButtonDown : kRButtonDown;
        if (twice) msg = button == 1 ? kLButtonDblClk : kRButtonDblClk;
        Send(editorHandle, msg, bits, PackPoint(e->event_x, e->event_y));
        return;
      }
      case XCB_BUTTON_RELEASE:
      {
        const auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
        NoteState(e->state);
        const int button = e->detail;
        if (button != 1 && button != 3) return;
        if (editor->swallowRelease[button])
        {
          editor->swallowRelease[button] = false;
          return;
        }
        // The press grabbed the pointer for the editor window: the release comes to it, with
        // coordinates in it, wherever the pointer is now.
        if (e->event != editor->xid) return;
        // The button released is no longer held.
        const uint16_t after = (uint16_t) (e->state & ~(button == 1 ? XCB_BUTTON_MASK_1 : XCB_BUTTON_MASK_3));
        Send(editorHandle, button == 1 ? kLButtonUp : kRButtonUp, MouseBits(after), PackPoint(e->event_x, e->event_y));
        return;
      }
      case XCB_MOTION_NOTIFY:
      {
        const auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        NoteState(e->state);
        if (e->event != editor->xid) return;
        Send(editorHandle, kMouseMove, MouseBits(e->state), PackPoint(e->event_x, e->event_y));
        return;
      }
      default:
        return;
    }
  }

  void PressInEntry(Window* e, int button, int x, int y)
  {
    if (button != 1) return;
    if (e->listBox)
    {
      const int row = (y - kListPad) / RowHeight(*e->conn);
      if (y >= kListPad && row < (int) e->items.size()) Choose(e, row);
      return;
    }
    // A click into the text box gives it the focus and puts the caret at the nearest character.
    if (e->conn->Usable()) xcb_set_input_focus(e->conn->c, XCB_INPUT_FOCUS_PARENT, e->xid, XCB_CURRENT_TIME);
    GiveFocus(e);
    if (!Find(e->handle)) return;
    const int cw = e->conn->charWidth;
    const int textW = (int) e->text.size() * cw;
    const int left = (e->width - textW) / 2;
    e->caret = std::min(std::max((x - left + cw / 2) / cw, 0), (int) e->text.size());
    e->selectAll = false;
    DrawEntry(*e);
  }

  std::mutex mMutex;  // the records' table, the capture and the last input state
  std::map<uintptr_t, std::unique_ptr<Window>> mWindows;
  uintptr_t mNextHandle = 1;
  HWND mCapture = nullptr;
  uint16_t mLastState = 0;
};
}  // namespace

IEditorWindowSystem& X11EditorWindowSystem()
{
  // Goes with the module; any connection an editor still holds then is closed with it.
  static X11WindowSystem system;
  return system;
}

IEditorWindowSystem& PlatformWindowSystem() { return X11EditorWindowSystem(); }
