#pragma once
// The X11 side of our Linux test host: the VST 2 module loaded with dlopen, instances made from it,
// a host thread that makes the editor calls (effEditOpen, effEditIdle every 40 ms, effEditClose;
// VST 3 view calls) as a DAW's event loop does and is the run loop VST 3 views get, an audio thread,
// and a connection of the host's own to the display that makes windows, reads pixels back and sends
// input through XTest.

#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/EditorPicture.h"
#include "tests/wine/TestHost.h"
#include "vst3/Vst3Abi.h"

namespace x11host
{
using testhost::HostCallback;
using testhost::PluginEntry;

inline std::string EnvVar(const char* name)
{
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// ---- The module and its instances ----

class PluginModule
{
public:
  PluginModule()
  {
    path = EnvVar("TORVO_SO");
#ifdef TORVO_PLUGIN_PATH
    if (path.empty()) path = TORVO_PLUGIN_PATH;
#endif
    handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
      const char* why = dlerror();
      error = "dlopen(" + path + ") failed: " + (why ? why : "TORVO_SO is not set");
      return;
    }
    entry = (PluginEntry) dlsym(handle, "VSTPluginMain");
    if (!entry) error = "no VSTPluginMain in " + path;
  }
  ~PluginModule()
  {
    if (handle) dlclose(handle);
  }
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;
  bool Loaded() const { return entry != nullptr; }

  std::string path, error;
  void* handle = nullptr;
  PluginEntry entry = nullptr;
};

// One module for the whole process, as a host keeps it.
inline PluginModule& Module()
{
  static PluginModule module;
  return module;
}

class Instance
{
public:
  Instance() : effect(Module().entry ? Module().entry(HostCallback) : nullptr) {}
  ~Instance() { Close(); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f)
  {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  float Get(int index) { return effect->getParameter(effect, index); }
  void Set(int index, float value) { effect->setParameter(effect, index, value); }
  void StartLikeAHost()
  {
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.f);
    Dispatch(effSetBlockSize, 0, 512);
    Dispatch(effMainsChanged, 0, 1);
  }
  void Close()
  {
    if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.f);
    effect = nullptr;
  }

  AEffect* effect;
};

inline std::vector<testhost::HostCall> CallsOf(VstInt32 opcode, VstInt32 index)
{
  std::vector<testhost::HostCall> out;
  for (const auto& c : testhost::Calls())
    if (c.opcode == opcode && c.index == index) out.push_back(c);
  return out;
}

// ---- The host's editor thread: its event loop ----
// Runs the tasks it is given (effEditOpen, effEditClose, keys, VST 3 view calls) and calls
// effEditIdle on every editor it holds every `period` milliseconds, the way a DAW's event-loop
// thread does. It is also the run loop VST 3 views on Linux are given (IRunLoop): their timers fire
// on this thread at the interval they asked for, and their event handlers are called here when
// their file descriptor is readable (poll). Registrations hold a reference to the handler until
// they are undone.

class EditorThread : public vst3::IRunLoop
{
public:
  struct TimerRegistration
  {
    vst3::ITimerHandler* handler;
    vst3::TimerInterval ms;
    std::chrono::steady_clock::time_point due;
  };
  struct FdRegistration
  {
    vst3::IEventHandler* handler;
    int fd;
  };
  // What the run loop holds and has seen.
  struct RunLoopState
  {
    std::vector<TimerRegistration> timers;
    std::vector<FdRegistration> handlers;
    long timerCalls = 0;          // onTimer calls
    long fdCalls = 0;             // onFDIsSet calls
    int registrations = 0;        // registerTimer + registerEventHandler accepted
    int unregistrations = 0;      // unregisterTimer + unregisterEventHandler accepted
    bool offThread = false;       // a run-loop call came from another thread than this one
  };

  explicit EditorThread(int periodMs = 40) : mPeriod(periodMs)
  {
    mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    mThread = std::thread([this] { Loop(); });
  }
  virtual ~EditorThread()
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStop = true;
    }
    Wake();
    mThread.join();
    // Registrations a plug-in never undid: their references are given back.
    std::vector<TimerRegistration> timers;
    std::vector<FdRegistration> handlers;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      timers.swap(mTimers);
      handlers.swap(mHandlers);
    }
    for (auto& t : timers) t.handler->release();
    for (auto& h : handlers) h.handler->release();
    if (mWakeFd >= 0) close(mWakeFd);
  }
  EditorThread(const EditorThread&) = delete;
  EditorThread& operator=(const EditorThread&) = delete;

  // Runs fn on the editor thread and waits for it (at once when called on the editor thread).
  void Run(const std::function<void()>& fn)
  {
    if (std::this_thread::get_id() == mThread.get_id())
    {
      fn();
      return;
    }
    bool done = false;
    std::unique_lock<std::mutex> lock(mMutex);
    mTasks.push_back([&] {
      fn();
      std::lock_guard<std::mutex> l(mMutex);
      done = true;
    });
    Wake();
    mDone.wait(lock, [&] { return done; });
  }
  VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.f)
  {
    VstIntPtr result = 0;
    Run([&] { result = e->dispatcher(e, opcode, index, value, ptr, opt); });
    return result;
  }
  // Editors idled from now on (VST 2: effEditIdle; any other: its idle call, kept under a key);
  // Forget stops idling one.
  void Idle(AEffect* e)
  {
    Idle(e, [e] { e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.f); });
  }
  void Idle(const void* key, std::function<void()> idle)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mIdlers.push_back(Idler{key, std::move(idle)});
  }
  void Forget(const void* key)
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mIdlers.erase(std::remove_if(mIdlers.begin(), mIdlers.end(), [key](const Idler& i) { return i.key == key; }),
                  mIdlers.end());
  }
  void SetPeriod(int ms) { mPeriod = ms; }
  // Waits until n more idle rounds (one every period, whether or not an editor is idled) have
  // completed (gives up after 5 s); false on time-out.
  bool WaitIdles(int n)
  {
    std::unique_lock<std::mutex> lock(mMutex);
    const long target = mRounds + n;
    return mDone.wait_for(lock, std::chrono::seconds(5), [&] { return mRounds >= target; });
  }
  long Rounds()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRounds;
  }
  std::thread::id Id() const { return mThread.get_id(); }

  RunLoopState State()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    RunLoopState s = mState;
    s.timers = mTimers;
    s.handlers = mHandlers;
    return s;
  }
  // References to the run loop besides the host's own one.
  vst3::uint32 ForeignReferences() const { return mRefs.load() - 1; }

  // ---- FUnknown: the host owns the loop; plug-ins' references are only counted ----
  vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override
  {
    if (!obj) return vst3::kInvalidArgument;
    if (vst3::IID_FUnknown.Matches(iid) || vst3::IID_IRunLoop.Matches(iid))
    {
      addRef();
      *obj = static_cast<vst3::IRunLoop*>(this);
      return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 VST3_API addRef() override { return ++mRefs; }
  vst3::uint32 VST3_API release() override { return --mRefs; }

  // ---- IRunLoop ----
  // As hosts answer: kInvalidArgument for no handler, a bad descriptor, 0 ms, or a handler or
  // descriptor registered already; kResultFalse for undoing what is not registered.
  vst3::tresult VST3_API registerEventHandler(vst3::IEventHandler* handler, vst3::FileDescriptor fd) override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    NoteThread();
    if (!handler || fd < 0) return vst3::kInvalidArgument;
    for (const auto& h : mHandlers)
      if (h.handler == handler || h.fd == fd) return vst3::kInvalidArgument;
    handler->addRef();
    mHandlers.push_back(FdRegistration{handler, fd});
    ++mState.registrations;
    WakeLocked();
    return vst3::kResultOk;
  }
  vst3::tresult VST3_API unregisterEventHandler(vst3::IEventHandler* handler) override
  {
    vst3::IEventHandler* gone = nullptr;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      NoteThread();
      for (size_t i = 0; i < mHandlers.size() && !gone; ++i)
        if (mHandlers[i].handler == handler)
        {
          gone = handler;
          mHandlers.erase(mHandlers.begin() + (long) i);
          ++mState.unregistrations;
        }
    }
    if (!gone) return handler ? vst3::kResultFalse : vst3::kInvalidArgument;
    gone->release();
    return vst3::kResultOk;
  }
  vst3::tresult VST3_API registerTimer(vst3::ITimerHandler* handler, vst3::TimerInterval ms) override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    NoteThread();
    if (!handler || ms == 0) return vst3::kInvalidArgument;
    for (const auto& t : mTimers)
      if (t.handler == handler) return vst3::kInvalidArgument;
    handler->addRef();
    mTimers.push_back(TimerRegistration{handler, ms, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)});
    ++mState.registrations;
    WakeLocked();
    return vst3::kResultOk;
  }
  vst3::tresult VST3_API unregisterTimer(vst3::ITimerHandler* handler) override
  {
    vst3::ITimerHandler* gone = nullptr;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      NoteThread();
      for (size_t i = 0; i < mTimers.size() && !gone; ++i)
        if (mTimers[i].handler == handler)
        {
          gone = handler;
          mTimers.erase(mTimers.begin() + (long) i);
          ++mState.unregistrations;
        }
    }
    if (!gone) return handler ? vst3::kResultFalse : vst3::kInvalidArgument;
    gone->release();
    return vst3::kResultOk;
  }

private:
  typedef std::chrono::steady_clock Clock;

  void NoteThread()
  {
    if (std::this_thread::get_id() != mThread.get_id()) mState.offThread = true;
  }
  void Wake()
  {
    const uint64_t one = 1;
    if (mWakeFd >= 0 && write(mWakeFd, &one, sizeof one) < 0)
    {
      // The counter is full: the loop is awake anyway.
    }
  }
  void WakeLocked() { Wake(); }

  bool TimerRegistered(vst3::ITimerHandler* h) const
  {
    for (const auto& t : mTimers)
      if (t.handler == h) return true;
    return false;
  }
  bool HandlerRegistered(vst3::IEventHandler* h, int fd) const
  {
    for (const auto& r : mHandlers)
      if (r.handler == h && r.fd == fd) return true;
    return false;
  }

  void Loop()
  {
    auto nextIdle = Clock::now();
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop)
    {
      while (!mTasks.empty())
      {
        std::function<void()> task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
        mDone.notify_all();
      }
      if (Clock::now() >= nextIdle)
      {
        std::vector<Idler> idlers = mIdlers;
        lock.unlock();
        for (const Idler& i : idlers) i.idle();
        lock.lock();
        ++mRounds;
        mDone.notify_all();
        nextIdle += std::chrono::milliseconds(mPeriod.load());
        if (nextIdle < Clock::now()) nextIdle = Clock::now() + std::chrono::milliseconds(mPeriod.load());
      }
      // Timers that are due, each once; a handler undone by an earlier call is not called.
      std::vector<vst3::ITimerHandler*> due;
      for (auto& t : mTimers)
        if (Clock::now() >= t.due) due.push_back(t.handler);
      for (vst3::ITimerHandler* h : due)
      {
        if (!TimerRegistered(h)) continue;
        for (auto& t : mTimers)
          if (t.handler == h)
          {
            t.due += std::chrono::milliseconds(t.ms);
            if (t.due < Clock::now()) t.due = Clock::now() + std::chrono::milliseconds(t.ms);
          }
        ++mState.timerCalls;
        lock.unlock();
        h->onTimer();
        lock.lock();
      }
      if (mStop || !mTasks.empty()) continue;

      // Wait for a task, the next idle or timer, or a registered descriptor.
      auto until = nextIdle;
      for (const auto& t : mTimers) until = std::min(until, t.due);
      std::vector<pollfd> fds(1, pollfd{mWakeFd, POLLIN, 0});
      std::vector<FdRegistration> watched = mHandlers;
      for (const auto& r : watched) fds.push_back(pollfd{r.fd, POLLIN, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      lock.unlock();
      poll(fds.data(), (nfds_t) fds.size(), left <= 0 ? 0 : (int) left + 1);
      if (fds[0].revents)
      {
        uint64_t count;
        if (read(mWakeFd, &count, sizeof count) < 0)
        {
          // Nothing to read: woken by another event.
        }
      }
      lock.lock();
      for (size_t i = 0; i < watched.size(); ++i)
      {
        if (!fds[i + 1].revents || !HandlerRegistered(watched[i].handler, watched[i].fd)) continue;
        ++mState.fdCalls;
        lock.unlock();
        watched[i].handler->onFDIsSet(watched[i].fd);
        lock.lock();
      }
    }
  }

  std::atomic<int> mPeriod;
  std::atomic<vst3::uint32> mRefs{1};
  int mWakeFd = -1;
  std::mutex mMutex;
  std::condition_variable mDone;
  std::deque<std::function<void()>> mTasks;
  struct Idler
  {
    const void* key;
    std::function<void()> idle;
  };
  std::vector<Idler> mIdlers;
  std::vector<TimerRegistration> mTimers;
  std::vector<FdRegistration> mHandlers;
  RunLoopState mState;
  long mRounds = 0;
  bool mStop = false;
  std::thread mThread;
};

// ---- An audio thread: blocks of 256 frames every few milliseconds, all the while ----
// `process` is the format's audio entry for one stereo block of 32-bit samples.

class AudioThread
{
public:
  typedef std::function<void(float** ins, float** outs, int frames)> Process;

  explicit AudioThread(Process process) : mProcess(std::move(process)), mThread([this] { Loop(); }) {}
  ~AudioThread() { Stop(); }
  void Stop()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }
  long Blocks() const { return mBlocks; }
  bool AllFinite() const { return !mNonFinite; }

private:
  void Loop()
  {
    std::vector<float> inL(256), inR(256), outL(256), outR(256);
    unsigned s = 1;
    while (!mStop)
    {
      for (int i = 0; i < 256; ++i)
      {
        s = s * 1664525u + 1013904223u;
        inL[(size_t) i] = (float) ((int) (s >> 9) - (1 << 22)) / (float) (1 << 23);
        inR[(size_t) i] = inL[(size_t) i] * 0.5f;
      }
      float* ins[2] = {inL.data(), inR.data()};
      float* outs[2] = {outL.data(), outR.data()};
      mProcess(ins, outs, 256);
      for (int i = 0; i < 256; ++i)
        if (!std::isfinite(outL[(size_t) i]) || !std::isfinite(outR[(size_t) i])) mNonFinite = true;
      ++mBlocks;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }

  Process mProcess;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mNonFinite{false};
  std::atomic<long> mBlocks{0};
  std::thread mThread;
};

// ---- Pictures (shared with the Windows host) ----

using editortest::Picture;
using editortest::ReadPng;
using editortest::WritePng;

// ---- The host's own connection to the display ----

struct Geometry
{
  int x = 0, y = 0, w = 0, h = 0;
};

class Display
{
public:
  // The display DISPLAY names, or `name`.
  explicit Display(const char* name = nullptr)
  {
    int screenNumber = 0;
    c = xcb_connect(name, &screenNumber);
    if (xcb_connection_has_error(c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    screen = it.data;
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode = setup->min_keycode;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, (uint8_t) (setup->max_keycode - setup->min_keycode + 1)),
      nullptr);
    if (map)
    {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
      keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
      perKeycode = map->keysyms_per_keycode;
      free(map);
    }
  }
  ~Display()
  {
    if (c) xcb_disconnect(c);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  bool Usable() const { return c && !xcb_connection_has_error(c) && screen; }

  // Everything asked before has been carried out by the server, and the events it made for other
  // clients have been sent to them.
  void Sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

  xcb_window_t MakeWindow(xcb_window_t parent, int x, int y, int w, int h, uint32_t background)
  {
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {background};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, (int16_t) x, (int16_t) y, (uint16_t) w, (uint16_t) h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c, id);
    Sync();
    return id;
  }
  void Destroy(xcb_window_t w)
  {
    xcb_destroy_window(c, w);
    Sync();
  }
  void Move(xcb_window_t w, int x, int y)
  {
    const uint32_t values[] = {(uint32_t) x, (uint32_t) y};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    Sync();
  }

  std::vector<xcb_window_t> Children(xcb_window_t w)
  {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    out.assign(kids, kids + xcb_query_tree_children_length(tree));
    free(tree);
    return out;
  }
  bool Exists(xcb_window_t w)
  {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    free(g);
    return g != nullptr;
  }
  // Position in the parent and size.
  Geometry GeometryOf(xcb_window_t w)
  {
    Geometry out;
    if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr))
    {
      out = Geometry{g->x, g->y, g->width, g->height};
      free(g);
    }
    return out;
  }
  bool Viewable(xcb_window_t w)
  {
    xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
  }
  void RootPosition(xcb_window_t w, int* x, int* y)
  {
    *x = *y = 0;
    xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
    if (!t) return;
    *x = t->dst_x;
    *y = t->dst_y;
    free(t);
  }
  xcb_window_t Focus()
  {
    xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t w = f ? f->focus : 0;
    free(f);
    return w;
  }

  // The window's pixels as shown (32-bit TrueColor screens: 0x00RRGGBB).
  Picture Capture(xcb_window_t w)
  {
    Picture p;
    const Geometry g = GeometryOf(w);
    if (g.w <= 0 || g.h <= 0) return p;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, (uint16_t) g.w, (uint16_t) g.h, 0xFFFFFFFFu), nullptr);
    if (!image) return p;
    if (xcb_get_image_data_length(image) >= g.w * g.h * 4)
    {
      p.w = g.w;
      p.h = g.h;
      const uint8_t* data = xcb_get_image_data(image);
      p.px.resize((size_t) g.w * (size_t) g.h);
      for (size_t i = 0; i < p.px.size(); ++i)
      {
        uint32_t v;
        std::memcpy(&v, data + i * 4, 4);
        p.px[i] = v & 0xFFFFFFu;
      }
    }
    free(image);
    return p;
  }

  // ---- Input through XTest, at a window's coordinates ----
  void PointerTo(xcb_window_t w, int x, int y)
  {
    int ox = 0, oy = 0;
    RootPosition(w, &ox, &oy);
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, (int16_t) (ox + x),
                        (int16_t) (oy + y), 0);
    Sync();
  }
  void Button(int button, bool down)
  {
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, (uint8_t) button, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    Sync();
  }
  // Presses and releases the key of a key symbol (with Shift when it is in the second column).
  bool Type(uint32_t keysym)
  {
    int column = -1;
    xcb_keycode_t code = 0;
    for (size_t i = 0; perKeycode > 0 && i < keysyms.size() && column < 0; ++i)
    {
      const int col = (int) (i % (size_t) perKeycode);
      if (keysyms[i] == keysym && col < 2)
      {
        column = col;
        code = (xcb_keycode_t) (minKeycode + i / (size_t) perKeycode);
      }
    }
    if (column < 0) return false;
    const xcb_keycode_t shift = KeycodeOf(0xFFE1);
    if (column == 1) xcb_test_fake_input(c, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (column == 1) xcb_test_fake_input(c, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
    return true;
  }
  xcb_keycode_t KeycodeOf(uint32_t keysym)
  {
    for (size_t i = 0; perKeycode > 0 && i < keysyms.size(); ++i)
      if (keysyms[i] == keysym) return (xcb_keycode_t) (minKeycode + i / (size_t) perKeycode);
    return 0;
  }

  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_keycode_t minKeycode = 0;
  int perKeycode = 0;
  std::vector<xcb_keysym_t> keysyms;
};
}  // namespace x11host
