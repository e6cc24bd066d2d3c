// The editor's window layer on Linux against the headless stand-in: a tick with nothing dirty, a
// host idle call with nothing waiting, and a full redraw presented (for X11: converted and written
// to the X server with PutImage). The same pedal editor, opened in a window of ours on each
// system. Needs a display: DISPLAY's, or an Xvfb this program starts for its run.
//   build/release/bench/x11/bench_x11 [Google Benchmark flags]

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "editor/HeadlessWindowSystem.h"
#include "editor/IGraphicsWin.h"
#include "editor/X11WindowSystem.h"
#include "effect/PlugExample.h"

namespace
{
// An Xvfb of our own when there is no display; stopped at exit.
class OwnDisplay
{
public:
  OwnDisplay()
  {
    if (std::getenv("DISPLAY") && Reachable(nullptr)) return;
    const std::string name = ":" + std::to_string(500 + getpid() % 300);
    mServer = fork();
    if (mServer == 0)
    {
      execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset", (char*) nullptr);
      _exit(127);
    }
    for (int i = 0; i < 100 && !Reachable(name.c_str()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setenv("DISPLAY", name.c_str(), 1);
  }
  ~OwnDisplay()
  {
    if (mServer > 0)
    {
      kill(mServer, SIGTERM);
      waitpid(mServer, nullptr, 0);
    }
  }

private:
  static bool Reachable(const char* name)
  {
    xcb_connection_t* c = xcb_connect(name, nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
  }
  pid_t mServer = -1;
};

OwnDisplay& Display()
{
  static OwnDisplay display;
  return display;
}

// A host's top-level window on the display, from a connection of the bench's own.
class HostWindow
{
public:
  HostWindow()
  {
    Display();
    mConn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(mConn)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(mConn)).data;
    mWindow = xcb_generate_id(mConn);
    xcb_create_window(mConn, XCB_COPY_FROM_PARENT, mWindow, screen->root, 0, 0, 300, 400, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(mConn, mWindow);
    free(xcb_get_input_focus_reply(mConn, xcb_get_input_focus(mConn), nullptr));
  }
  ~HostWindow() { xcb_disconnect(mConn); }
  HWND Handle() const { return mWindow ? (HWND) (uintptr_t) mWindow : nullptr; }

private:
  xcb_connection_t* mConn = nullptr;
  xcb_window_t mWindow = 0;
};

// The pedal's editor opened on a window system (0: headless, 1: X11), drawn once.
struct OpenEditor
{
  explicit OpenEditor(int which)
  {
    if (which == 0)
    {
      headless.EnableWindows(true);
      system = &headless;
      parent = headless.CreateHostWindow(0, 0, 300, 400);
    }
    else
    {
      host.reset(new HostWindow);
      system = &X11EditorWindowSystem();
      parent = host->Handle();
    }
    SetEditorWindowSystem(system);
    plug.reset(new PlugExample(nullptr));
    AEffect* e = plug->GetAEffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    graphics = dynamic_cast<IGraphicsWin*>(plug->GetGraphics());
    if (parent && graphics && e->dispatcher(e, effEditOpen, 0, 0, parent, 0.0f) == 1) graphics->Tick();
    else graphics = nullptr;
  }
  ~OpenEditor()
  {
    if (graphics) plug->GetAEffect()->dispatcher(plug->GetAEffect(), effEditClose, 0, 0, nullptr, 0.0f);
    plug.reset();
    SetEditorWindowSystem(nullptr);
  }

  HeadlessWindowSystem headless;
  std::unique_ptr<HostWindow> host;
  IEditorWindowSystem* system = nullptr;
  HWND parent = nullptr;
  std::unique_ptr<PlugExample> plug;
  IGraphicsWin* graphics = nullptr;
};

const char* const kSystemNames[] = {"headless", "X11"};

void BM_WindowTickNothingDirty(benchmark::State& state)
{
  OpenEditor e((int) state.range(0));
  if (!e.graphics)
  {
    state.SkipWithError("the editor did not open (no display?)");
    return;
  }
  HWND window = e.graphics->WindowHandle();
  for (auto _ : state)
    IGraphicsWin::EditorWindowProc(*e.system, window, EditorMsg::kTimer, IGraphicsWin::kTimerId, 0);
  state.SetLabel(kSystemNames[state.range(0)]);
}

// The host's idle call with nothing waiting and no tick due (X11: the connection polled).
void BM_WindowIdleNothingWaiting(benchmark::State& state)
{
  OpenEditor e((int) state.range(0));
  if (!e.graphics)
  {
    state.SkipWithError("the editor did not open (no display?)");
    return;
  }
  for (auto _ : state)
  {
    e.graphics->Idle();
    // Keep the timer from coming due: this measures the call itself.
    e.system->StartTimer(e.graphics->WindowHandle(), IGraphicsWin::kTimerId, 1000000);
  }
  state.SetLabel(kSystemNames[state.range(0)]);
}

// Every control redrawn at a tick and the whole surface presented: for X11 converted and written
// to the server (the host's thread does not wait for the server to draw it).
void BM_WindowFullRedrawPresented(benchmark::State& state)
{
  OpenEditor e((int) state.range(0));
  if (!e.graphics)
  {
    state.SkipWithError("the editor did not open (no display?)");
    return;
  }
  for (auto _ : state)
  {
    e.graphics->MarkAllDirty();
    e.graphics->Tick();
  }
  state.SetLabel(kSystemNames[state.range(0)]);
  state.SetBytesProcessed(state.iterations() * (int64_t) e.graphics->Width() * e.graphics->Height() * 4);
}
}  // namespace

BENCHMARK(BM_WindowTickNothingDirty)->Arg(0)->Arg(1);
BENCHMARK(BM_WindowIdleNothingWaiting)->Arg(0)->Arg(1);
BENCHMARK(BM_WindowFullRedrawPresented)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
