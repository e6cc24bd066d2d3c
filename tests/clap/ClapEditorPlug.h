#pragma once
// The CLAP format in the editor scenarios (tests/wine/EditorFormats.h): one plug-in instance made
// through our CLAP test host, its editor embedded through the gui extension in the host's order
// (is_api_supported, create, set_scale, can_resize, get_size, set_parent, show ... hide, destroy),
// what the editor tells the host read from the parameter events the plug-in pushes in process (or,
// while nothing processes, in the flush it asks for), host automation as value events in the next
// block. On Linux the timers and descriptors the plug-in registers with the host go onto the host's
// run loop (the X11 host's editor thread), which calls on_timer and on_fd from there.
//
// Included by EditorFormats.h where TORVO_TEST_CLAP is defined, after PlugUnderTest.

#include <condition_variable>
#include <map>

#include "tests/clap/ClapTestHost.h"

namespace editortest
{

// The CLAP module the editor scenarios load: TORVO_CLAP_MODULE if set, else the tree's. Loaded
// once and kept to the end of the process.
inline claphost::ClapModule& EditorClapModule()
{
  static claphost::ClapModule* module = nullptr;
  if (!module)
  {
    module = new claphost::ClapModule;
    module->closeLibrary = false;
    const char* path = std::getenv("TORVO_CLAP_MODULE");
    module->Load(path && *path ? std::string(path) : claphost::ClapModulePath());
  }
  return *module;
}

#if defined(_WIN32)
constexpr const char* kOurClapApi = "win32";
#else
constexpr const char* kOurClapApi = "x11";
#endif

class ClapPlug : public PlugUnderTest
{
public:
  // A new instance, activated at 44100 Hz for blocks up to 512 frames; processing starts with the
  // first block on the audio thread. runLoop (Linux; borrowed) gets the plug-in's timers and
  // descriptors.
  ClapPlug(claphost::ClapModule& module, vst3::IRunLoop* runLoop) : mRunLoop(runLoop)
  {
    mOut.ctx = this;
    mOut.tryPush = Push;
    host.onTimerAdded = [this](clap::Id id, uint32_t ms) {
      if (!mRunLoop || !instance.timer) return;
      vst3host::Ptr<TimerLink> link = vst3host::Make<TimerLink>(this, id);
      if (mRunLoop->registerTimer(link.get(), ms) == vst3::kResultOk) mTimers[id] = link;
    };
    host.onTimerRemoved = [this](clap::Id id) {
      auto it = mTimers.find(id);
      if (it == mTimers.end()) return;
      mRunLoop->unregisterTimer(it->second.get());
      mTimers.erase(it);
    };
    host.onFdAdded = [this](int fd) {
      if (!mRunLoop || !instance.fd) return;
      vst3host::Ptr<FdLink> link = vst3host::Make<FdLink>(this);
      if (mRunLoop->registerEventHandler(link.get(), fd) == vst3::kResultOk) mFds[fd] = link;
    };
    host.onFdRemoved = [this](int fd) {
      auto it = mFds.find(fd);
      if (it == mFds.end()) return;
      mRunLoop->unregisterEventHandler(it->second.get());
      mFds.erase(it);
    };
    if (!instance.Create(module, host))
    {
      mError = instance.Error();
      return;
    }
    if (!instance.gui)
    {
      mError = "the CLAP plug-in offers no editor";
      return;
    }
    if (!instance.plugin->activate(instance.plugin, 44100.0, 1, 512)) mError = "activate refused";
  }
  ~ClapPlug() override
  {
    OnUi([&] {
      if (mOpen) Close();
      if (instance.plugin)
      {
        if (mProcessing) instance.plugin->stopProcessing(instance.plugin);
        instance.plugin->deactivate(instance.plugin);
        instance.Destroy();
      }
    });
  }

  Format Kind() const override { return Format::kClap; }

  bool EditorRect(Rect* r) override
  {
    uint32_t w = 0, h = 0;
    bool ok = false;
    OnUi([&] { ok = instance.gui->getSize(instance.plugin, &w, &h); });
    *r = Rect{0, 0, (int) w, (int) h};
    return ok;
  }

  bool Open(void* parent) override
  {
    const clap::Plugin* p = instance.plugin;
    const clap::PluginGui* gui = instance.gui;
    bool ok = false;
    OnUi([&] {
      if (!gui->isApiSupported(p, kOurClapApi, false) || !gui->create(p, kOurClapApi, false)) return;
      EXPECT_FALSE(gui->setScale(p, 1.0)) << "a fixed editor in physical pixels takes no scale";
      EXPECT_FALSE(gui->canResize(p));
      uint32_t w = 0, h = 0;
      EXPECT_TRUE(gui->getSize(p, &w, &h));
      clap::Window window;
      std::memset(&window, 0, sizeof window);
      window.api = kOurClapApi;
#if defined(_WIN32)
      window.win32 = parent;
#else
      window.x11 = (unsigned long) (uintptr_t) parent;
#endif
      if (!gui->setParent(p, &window))
      {
        gui->destroy(p);
        return;
      }
      EXPECT_TRUE(gui->show(p));
      ok = true;
    });
    mOpen = ok;
    return ok;
  }
  // What hosts do when the window closes: hide, destroy. Nothing the plug-in registered is left.
  void Close() override
  {
    if (!mOpen) return;
    OnUi([&] {
      instance.gui->hide(instance.plugin);
      instance.gui->destroy(instance.plugin);
    });
    mOpen = false;
    EXPECT_TRUE(host.Timers().empty()) << "a timer is still registered after gui.destroy";
    EXPECT_TRUE(host.Fds().empty()) << "a descriptor is still registered after gui.destroy";
    EXPECT_EQ(host.badCalls.load(), 0) << "the plug-in undid registrations it never made";
  }
  // CLAP has no call that passes keys on: the editor's window takes them itself.
  bool Key(bool, int, int) override { return false; }

  double Get(int id) override
  {
    double v = -1.0;
    OnUi([&] { v = instance.Value((clap::Id) id); });
    return v;
  }
  // Host automation: a value event in the audio thread's next block (waited for); while nothing
  // processes, through flush.
  void Set(int id, double value) override
  {
    {
      std::unique_lock<std::mutex> lock(mMutex);
      if (mProcessing)
      {
        const long target = ++mQueued;
        mInbox.push_back({(clap::Id) id, value});
        if (mDone.wait_for(lock, std::chrono::seconds(2), [&] { return mTaken >= target; })) return;
        mInbox.clear();  // the audio thread stopped: the host flushes instead
        mTaken = mQueued;
        mProcessing = false;
      }
    }
    OnUi([&] {
      claphost::EventList events;
      events.Value(0, (clap::Id) id, value);
      instance.Flush(events, nullptr);
    });
  }
  double Carried(double value) const override { return value; }
  std::string DisplayText(int id) override
  {
    std::string text;
    OnUi([&] { text = instance.Text((clap::Id) id, instance.Value((clap::Id) id)); });
    return text;
  }

  void Process(float** ins, float** outs, int frames) override
  {
    const clap::Plugin* p = instance.plugin;
    bool start = false;
    claphost::EventList events;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mStarted)
      {
        start = true;
        mStarted = true;
      }
      for (const auto& v : mInbox) events.Value(0, v.first, v.second);
    }
    if (start)
    {
      if (!p->startProcessing(p)) return;
      std::lock_guard<std::mutex> lock(mMutex);
      mProcessing = true;
    }
    clap::AudioBuffer in, out;
    std::memset(&in, 0, sizeof in);
    std::memset(&out, 0, sizeof out);
    in.data32 = ins;
    out.data32 = outs;
    in.channelCount = out.channelCount = 2;
    clap::Process proc;
    std::memset(&proc, 0, sizeof proc);
    proc.steadyTime = -1;
    proc.framesCount = (uint32_t) frames;
    proc.audioInputs = &in;
    proc.audioOutputs = &out;
    proc.audioInputsCount = proc.audioOutputsCount = 1;
    proc.inEvents = events.Get();
    proc.outEvents = &mOut;
    p->process(p, &proc);
    std::lock_guard<std::mutex> lock(mMutex);
    if (events.Count())
    {
      mInbox.erase(mInbox.begin(), mInbox.begin() + (long) events.Count());
      mTaken += (long) events.Count();
      mDone.notify_all();
    }
  }

  std::vector<Edit> Edits() override
  {
    const std::vector<Edit> all = AllEdits();
    return std::vector<Edit>(all.begin() + (long) std::min(mMark, all.size()), all.end());
  }
  std::vector<Edit> AllEdits() override
  {
    // A host that is not processing answers the plug-in's request for a flush.
    if (!Processing() && host.requestFlushCalls.exchange(0) > 0)
      OnUi([&] { instance.params->flush(instance.plugin, nullptr, &mOut); });
    std::lock_guard<std::mutex> lock(mMutex);
    return mEdits;
  }
  void ClearEdits() override { mMark = AllEdits().size(); }

  bool Processing()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mProcessing;
  }

  claphost::TestHost host;
  claphost::ClapInstance instance;

private:
  class TimerLink : public vst3host::HostObject<vst3::ITimerHandler>
  {
  public:
    TimerLink(ClapPlug* owner, clap::Id id) : HostObject(vst3::IID_ITimerHandler), mOwner(owner), mId(id) {}
    void VST3_API onTimer() override { mOwner->instance.timer->onTimer(mOwner->instance.plugin, mId); }

  private:
    ClapPlug* mOwner;
    clap::Id mId;
  };
  class FdLink : public vst3host::HostObject<vst3::IEventHandler>
  {
  public:
    explicit FdLink(ClapPlug* owner) : HostObject(vst3::IID_IEventHandler), mOwner(owner) {}
    void VST3_API onFDIsSet(vst3::FileDescriptor fd) override
    {
      mOwner->instance.fd->onFd(mOwner->instance.plugin, fd, clap::kFdRead);
    }

  private:
    ClapPlug* mOwner;
  };

  // The plug-in's output events: gestures and values become the scenarios' edits.
  static bool CLAP_CALL Push(const clap::OutputEvents* list, const clap::EventHeader* e)
  {
    ClapPlug* self = static_cast<ClapPlug*>(list->ctx);
    if (!e || e->spaceId != clap::kCoreEventSpace) return false;
    std::lock_guard<std::mutex> lock(self->mMutex);
    if (e->type == clap::kEventParamValue && e->size >= sizeof(clap::EventParamValue))
    {
      clap::EventParamValue v;
      std::memcpy(&v, e, sizeof v);
      self->mEdits.push_back(Edit{Edit::kPerform, (int) v.paramId, v.value});
    }
    else if ((e->type == clap::kEventParamGestureBegin || e->type == clap::kEventParamGestureEnd) &&
             e->size >= sizeof(clap::EventParamGesture))
    {
      clap::EventParamGesture g;
      std::memcpy(&g, e, sizeof g);
      self->mEdits.push_back(Edit{e->type == clap::kEventParamGestureBegin ? Edit::kBegin : Edit::kEnd,
                                  (int) g.paramId, 0.0});
    }
    return true;
  }

  vst3::IRunLoop* mRunLoop;
  clap::OutputEvents mOut;
  std::map<clap::Id, vst3host::Ptr<TimerLink>> mTimers;
  std::map<int, vst3host::Ptr<FdLink>> mFds;
  std::mutex mMutex;
  std::condition_variable mDone;
  std::vector<std::pair<clap::Id, double>> mInbox;
  long mQueued = 0;
  long mTaken = 0;
  bool mStarted = false;
  bool mProcessing = false;
  bool mOpen = false;
  std::vector<Edit> mEdits;
  size_t mMark = 0;
};

inline ClapPlug* AsClap(PlugUnderTest* p)
{
  return p && p->Kind() == Format::kClap ? static_cast<ClapPlug*>(p) : nullptr;
}

}  // namespace editortest
