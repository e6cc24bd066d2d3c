#pragma once
// The fixture of the Windows editor scenarios: one instance of the plug-in in the format under test
// (the VST 2 DLL named by TORVO_DLL, or the VST 3 module of the tree or TORVO_VST3_MODULE), a
// top-level host window with a borderless container (as hosts give their plug-ins), the editor
// opened into the container (effEditOpen, or a VST 3 view attached with "HWND"), real messages
// and timers on this thread, and the pixels read back from the window. Needs a display (the suite
// runs under Xvfb).

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/wine/EditorFormats.h"
#include "tests/wine/HostSupport.h"

namespace wineeditor
{
using namespace editortest;
using testhost::EnvVar;

constexpr char kHostClass[] = "TorvoTestHostWindow";
constexpr char kEditorClass[] = "IPlugWndClass";

inline Picture Capture(HWND window)
{
  Picture p;
  RECT rc;
  GetClientRect(window, &rc);
  p.w = rc.right;
  p.h = rc.bottom;
  if (p.w <= 0 || p.h <= 0) return p;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = p.w;
  bi.bmiHeader.biHeight = -p.h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC windowDC = GetDC(window);
  HDC memDC = CreateCompatibleDC(windowDC);
  HBITMAP dib = CreateDIBSection(windowDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memDC, dib);
  BitBlt(memDC, 0, 0, p.w, p.h, windowDC, 0, 0, SRCCOPY);
  GdiFlush();
  p.px.assign((const uint32_t*) bits, (const uint32_t*) bits + (size_t) p.w * (size_t) p.h);
  for (auto& v : p.px) v &= 0xFFFFFFu;
  SelectObject(memDC, old);
  DeleteObject(dib);
  DeleteDC(memDC);
  ReleaseDC(window, windowDC);
  return p;
}

inline double Now()
{
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double) c.QuadPart * 1000.0 / (double) f.QuadPart;
}

// Runs the thread's message loop for ms milliseconds; each message is shown to `seen` first.
inline void Pump(int ms, const std::function<void(const MSG&)>& seen = nullptr)
{
  const double end = Now() + ms;
  for (;;)
  {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
      if (seen) seen(msg);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const double left = end - Now();
    if (left <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD) left + 1, QS_ALLINPUT);
  }
}

inline LRESULT CALLBACK HostWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, msg, wp, lp); }

inline std::string ClassOf(HWND w)
{
  char name[128] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

inline std::string Upper(std::string s)
{
  for (char& c : s) c = (char) toupper((unsigned char) c);
  return s;
}

inline std::string TextOf(HWND w)
{
  char text[128] = {};
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// Position of a window's top left corner in its parent's client coordinates.
inline POINT PositionInParent(HWND w)
{
  RECT r;
  GetWindowRect(w, &r);
  POINT p = {r.left, r.top};
  ScreenToClient(GetParent(w), &p);
  return p;
}

// The editor's window class, registered while an editor is open.
inline bool EditorClassRegistered(HMODULE module)
{
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  return GetClassInfoExA(module, kEditorClass, &wc) != 0;
}

class WineEditor : public ::testing::TestWithParam<Format>
{
protected:
  void SetUp() override
  {
#ifdef TORVO_TEST_VST3
    plugFrame = vst3host::Make<PlugFrame>();
#endif
    plug = MakePlug();
    if (plug->Kind() == Format::kVst2 && plug->Vst2Effect() && !(plug->Vst2Effect()->flags & effFlagsHasEditor))
    {
      GTEST_SKIP() << "this DLL was built without the editor";
    }
    ASSERT_TRUE(plug->Error().empty()) << plug->Error();

    frame = HostFrame();
    ASSERT_NE(frame, nullptr) << "cannot create a top-level window (is there a display?)";

    Rect rect{-1, -1, -1, -1};
    ASSERT_TRUE(plug->EditorRect(&rect));
    EXPECT_EQ(rect.t, 0);
    EXPECT_EQ(rect.l, 0);
    EXPECT_EQ(rect.b, kEditorH);
    EXPECT_EQ(rect.r, kEditorW);
    // The container leaves room around the editor, so a moved editor stays fully visible.
    container = CreateWindowExA(0, kHostClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 12, 8,
                                rect.r - rect.l + 40, rect.b - rect.t + 40, frame, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    ASSERT_NE(container, nullptr);
    // Keep the real pointer away from the editor, so no hardware mouse message reaches it.
    SetCursorPos(1000, 740);
    Pump(100);

    ASSERT_TRUE(plug->Open(container));
    editor = FindWindowExA(container, nullptr, kEditorClass, nullptr);
    ASSERT_NE(editor, nullptr) << "no child window of class IPlugWndClass in the host's window";
    // Several ticks: the whole editor is drawn, and the about panel's hit area shrinks to its target.
    ASSERT_GE(PumpTicks(4), 4) << "the editor's timer (id 2) does not tick";
  }

  void TearDown() override
  {
    if (plug && editor) CloseEditor(*plug);
    plug.reset();
#ifdef TORVO_TEST_VST3
    if (plugFrame && GetParam() == Format::kVst3)
    {
      EXPECT_EQ(plugFrame->RefCount(), 1u) << "references to the plug-in frame kept after the views went";
    }
#endif
    // The host's window stays for the next test (taking a top-level window down costs Wine a
    // couple of seconds without a window manager); what the test put into it goes.
    for (int i = 0; frame && i < 100; ++i)
    {
      HWND child = GetWindow(frame, GW_CHILD);
      if (!child) break;
      DestroyWindow(child);
    }
    Pump(20);
  }

  // The host's top-level window: one for the whole run, made again when a test destroyed it.
  static HWND HostFrame()
  {
    static HWND shared = nullptr;
    if (shared && IsWindow(shared)) return shared;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR) IDC_ARROW);
    wc.hbrBackground = (HBRUSH) GetStockObject(GRAY_BRUSH);
    wc.lpszClassName = kHostClass;
    RegisterClassA(&wc);  // fails harmlessly when it is registered already
    shared = CreateWindowExA(0, kHostClass, "Torvo test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                             100, 100, 480, 440, nullptr, nullptr, wc.hInstance, nullptr);
    return shared;
  }

  // A new instance in the format under test.
  std::unique_ptr<PlugUnderTest> MakePlug()
  {
#ifdef TORVO_TEST_VST3
    if (GetParam() == Format::kVst3) return std::unique_ptr<PlugUnderTest>(new Vst3Plug(EditorVst3Module(), plugFrame.get()));
#endif
#ifdef TORVO_TEST_CLAP
    // The editor's own Win32 timer drives it; the host's loop is this thread's message loop.
    if (GetParam() == Format::kClap) return std::unique_ptr<PlugUnderTest>(new ClapPlug(EditorClapModule(), nullptr));
#endif
    if (!module.Loaded()) ADD_FAILURE() << module.error;
    return MakeVst2Plug(module.Entry());
  }

  void CloseEditor(PlugUnderTest& p)
  {
    p.Close();
#ifdef TORVO_TEST_VST3
    if (Vst3Plug* v3 = AsVst3(&p))
    {
      EXPECT_EQ(v3->removeResult, vst3::kResultOk) << "removed() of an attached view";
    }
#endif
  }

  void Post(UINT msg, WPARAM wp, int x, int y) { PostMessageA(editor, msg, wp, MAKELPARAM(x, y)); }

  // Runs the message loop until the editor's timer (id 2) has ticked n times, and those ticks
  // have been handled; gives up after timeoutMs. Posted input is handled before any tick.
  // Returns the ticks seen.
  int PumpTicks(int n, int timeoutMs = 5000)
  {
    int seen = 0;
    const double end = Now() + timeoutMs;
    while (seen < n)
    {
      MSG msg;
      while (seen < n && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      {
        seen += (msg.hwnd == editor && msg.message == WM_TIMER && msg.wParam == 2);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      const double left = end - Now();
      if (seen >= n || left <= 0) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD) left + 1, QS_ALLINPUT);
    }
    return seen;
  }

  // Press, wait for more than a tick, release, wait again: what a person's click looks like.
  void Click(int x, int y)
  {
    Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    PumpTicks(2);
    Post(WM_LBUTTONUP, 0, x, y);
    PumpTicks(2);
  }

  void RightClick(int x, int y)
  {
    Post(WM_RBUTTONDOWN, MK_RBUTTON, x, y);
    PumpTicks(1);
    Post(WM_RBUTTONUP, 0, x, y);
    PumpTicks(6);
  }

  testhost::PluginModule module;
#ifdef TORVO_TEST_VST3
  vst3host::Ptr<PlugFrame> plugFrame;
#endif
  std::unique_ptr<PlugUnderTest> plug;
  HWND frame = nullptr;
  HWND container = nullptr;
  HWND editor = nullptr;
};

}  // namespace wineeditor
