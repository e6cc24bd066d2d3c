#include "tests/clap/ClapTestHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace claphost
{

using namespace clap;

// ---- Paths ----

const char* ClapFileName()
{
#if defined(_WIN64)
  return "Torvo-Mell_x64.clap";
#elif defined(_WIN32)
  return "Torvo-Mell_x86.clap";
#elif defined(__aarch64__)
  return "Torvo-Mell-aarch64.clap";
#else
  return "Torvo-Mell.clap";
#endif
}

std::string ClapModulePath() { return vst3host::BinaryDir() + "/clap/" + ClapFileName(); }

// ---- ClapModule ----

bool ClapModule::Open(const std::string& path)
{
  mError.clear();
  entry = nullptr;
  factory = nullptr;
  if (!mLibrary.Open(path))
  {
    mError = mLibrary.Error();
    return false;
  }
  entry = static_cast<const PluginEntry*>(mLibrary.Symbol("clap_entry"));
  if (!entry) mError = "no clap_entry in " + path;
  return entry != nullptr;
}

bool ClapModule::Load(const std::string& path)
{
  if (!Open(path)) return false;
  if (!VersionIsCompatible(entry->clapVersion))
  {
    mError = "clap_entry has version " + std::to_string(entry->clapVersion.major);
    return false;
  }
  if (!entry->init || !entry->deinit || !entry->getFactory || !entry->init(vst3host::NativePath(path).c_str()))
  {
    mError = "init failed";
    return false;
  }
  ++inits;
  factory = static_cast<const PluginFactory*>(entry->getFactory(kPluginFactoryId));
  if (!factory) mError = "no plug-in factory";
  return factory != nullptr;
}

void ClapModule::Unload()
{
  if (entry)
    for (; inits > 0; --inits) entry->deinit();
  inits = 0;
  factory = nullptr;
  entry = nullptr;
  if (closeLibrary)
    mLibrary.Close();
  else
    mLibrary.Forget();
}

ClapModule& SharedClapModule()
{
  static ClapModule module;
  static bool tried = false;
  if (!tried)
  {
    tried = true;
    module.closeLibrary = false;
    module.Load();
  }
  return module;
}

// ---- TestHost ----

TestHost::TestHost(Offers o) : offers(o), mainThread(std::this_thread::get_id())
{
  std::memset(&mHost, 0, sizeof mHost);
  mHost.clapVersion = kVersion;
  mHost.hostData = this;
  mHost.name = kHostName;
  mHost.vendor = "quillbarrow";
  mHost.url = "";
  mHost.version = "1.0";
  mHost.getExtension = GetExtension;
  mHost.requestRestart = RequestRestart;
  mHost.requestProcess = RequestProcess;
  mHost.requestCallback = RequestCallback;
}

TestHost* TestHost::Of(const Host* host) { return host ? static_cast<TestHost*>(host->hostData) : nullptr; }

const void* CLAP_CALL TestHost::GetExtension(const Host* host, const char* id)
{
  static const HostParams params = {Rescan, Clear, RequestFlush};
  static const HostState state = {MarkDirty};
  static const HostTimerSupport timers = {RegisterTimer, UnregisterTimer};
  static const HostPosixFdSupport fds = {RegisterFd, ModifyFd, UnregisterFd};
  static const HostThreadCheck threadCheck = {IsMainThread, IsAudioThread};
  static const HostLog log = {Log};
  TestHost* self = Of(host);
  if (!self || !id) return nullptr;
  ++self->extensionQueries;
  if (std::strcmp(id, kExtParams) == 0) return self->offers.params ? &params : nullptr;
  if (std::strcmp(id, kExtState) == 0) return self->offers.state ? &state : nullptr;
  if (std::strcmp(id, kExtTimerSupport) == 0) return self->offers.timers ? &timers : nullptr;
  if (std::strcmp(id, kExtPosixFdSupport) == 0) return self->offers.fds ? &fds : nullptr;
  if (std::strcmp(id, kExtThreadCheck) == 0) return self->offers.threadCheck ? &threadCheck : nullptr;
  if (std::strcmp(id, kExtLog) == 0) return self->offers.log ? &log : nullptr;
  return nullptr;
}

void CLAP_CALL TestHost::RequestRestart(const Host* host) { ++Of(host)->requestRestartCalls; }
void CLAP_CALL TestHost::RequestProcess(const Host*) {}
void CLAP_CALL TestHost::RequestCallback(const Host* host) { ++Of(host)->requestCallbackCalls; }

void CLAP_CALL TestHost::Rescan(const Host* host, uint32_t flags)
{
  TestHost* self = Of(host);
  if (!self) return;
  ++self->rescanCalls;
  self->lastRescanFlags = flags;
  if (std::this_thread::get_id() != self->mainThread) ++self->badCalls;
}

void CLAP_CALL TestHost::Clear(const Host*, Id, uint32_t) {}
void CLAP_CALL TestHost::RequestFlush(const Host* host) { ++Of(host)->requestFlushCalls; }
void CLAP_CALL TestHost::MarkDirty(const Host* host) { ++Of(host)->markDirtyCalls; }

bool CLAP_CALL TestHost::RegisterTimer(const Host* host, uint32_t periodMs, Id* id)
{
  TestHost* self = Of(host);
  ++self->registerTimerCalls;
  if (!id) return false;
  {
    std::lock_guard<std::mutex> lock(self->mMutex);
    *id = self->mNextTimer++;
    self->mTimers.push_back({*id, periodMs});
  }
  if (self->onTimerAdded) self->onTimerAdded(*id, periodMs);
  return true;
}

bool CLAP_CALL TestHost::UnregisterTimer(const Host* host, Id id)
{
  TestHost* self = Of(host);
  ++self->unregisterTimerCalls;
  {
    std::lock_guard<std::mutex> lock(self->mMutex);
    auto it = std::find_if(self->mTimers.begin(), self->mTimers.end(), [&](const Timer& t) { return t.id == id; });
    if (it == self->mTimers.end())
    {
      ++self->badCalls;
      return false;
    }
    self->mTimers.erase(it);
  }
  if (self->onTimerRemoved) self->onTimerRemoved(id);
  return true;
}

bool CLAP_CALL TestHost::RegisterFd(const Host* host, int fd, uint32_t flags)
{
  TestHost* self = Of(host);
  ++self->registerFdCalls;
  {
    std::lock_guard<std::mutex> lock(self->mMutex);
    for (const Fd& f : self->mFds)
      if (f.fd == fd)
      {
        ++self->badCalls;
        return false;
      }
    self->mFds.push_back({fd, flags});
  }
  if (self->onFdAdded) self->onFdAdded(fd);
  return true;
}

bool CLAP_CALL TestHost::ModifyFd(const Host* host, int fd, uint32_t flags)
{
  TestHost* self = Of(host);
  std::lock_guard<std::mutex> lock(self->mMutex);
  for (Fd& f : self->mFds)
    if (f.fd == fd)
    {
      f.flags = flags;
      return true;
    }
  ++self->badCalls;
  return false;
}

bool CLAP_CALL TestHost::UnregisterFd(const Host* host, int fd)
{
  TestHost* self = Of(host);
  ++self->unregisterFdCalls;
  {
    std::lock_guard<std::mutex> lock(self->mMutex);
    auto it = std::find_if(self->mFds.begin(), self->mFds.end(), [&](const Fd& f) { return f.fd == fd; });
    if (it == self->mFds.end())
    {
      ++self->badCalls;
      return false;
    }
    self->mFds.erase(it);
  }
  if (self->onFdRemoved) self->onFdRemoved(fd);
  return true;
}

bool CLAP_CALL TestHost::IsMainThread(const Host* host) { return std::this_thread::get_id() == Of(host)->mainThread; }
bool CLAP_CALL TestHost::IsAudioThread(const Host* host) { return std::this_thread::get_id() != Of(host)->mainThread; }
void CLAP_CALL TestHost::Log(const Host* host, int32_t, const char*) { ++Of(host)->logLines; }

std::vector<TestHost::Timer> TestHost::Timers() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mTimers;
}

std::vector<TestHost::Fd> TestHost::Fds() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mFds;
}

// ---- EventList ----

EventList::EventList()
{
  mList.ctx = this;
  mList.size = Size;
  mList.get = At;
}

void EventList::Raw(const void* bytes, size_t size)
{
  const size_t offset = mStore.size() * 8;
  mStore.resize(mStore.size() + (size + 7) / 8 + (size == 0 ? 1 : 0), 0);
  std::memcpy(reinterpret_cast<unsigned char*>(mStore.data()) + offset, bytes, size);
  mOffsets.push_back(offset);
}

void EventList::Value(uint32_t time, Id id, double value, uint16_t space)
{
  EventParamValue ev;
  std::memset(&ev, 0, sizeof ev);
  ev.header = {(uint32_t) sizeof ev, time, space, kEventParamValue, 0};
  ev.paramId = id;
  ev.noteId = -1;
  ev.portIndex = ev.channel = ev.key = -1;
  ev.value = value;
  Raw(&ev, sizeof ev);
}

void EventList::Gesture(uint32_t time, Id id, bool begin)
{
  EventParamGesture ev;
  std::memset(&ev, 0, sizeof ev);
  ev.header = {(uint32_t) sizeof ev, time, kCoreEventSpace,
               (uint16_t) (begin ? kEventParamGestureBegin : kEventParamGestureEnd), 0};
  ev.paramId = id;
  Raw(&ev, sizeof ev);
}

void EventList::Clear()
{
  mStore.clear();
  mOffsets.clear();
}

uint32_t CLAP_CALL EventList::Size(const InputEvents* list)
{
  EventList* self = static_cast<EventList*>(list->ctx);
  ++self->sizeCalls;
  return (uint32_t) self->mOffsets.size() + self->extraCount;
}

const EventHeader* CLAP_CALL EventList::At(const InputEvents* list, uint32_t index)
{
  EventList* self = static_cast<EventList*>(list->ctx);
  ++self->getCalls;
  if (index >= self->mOffsets.size())
  {
    if (index >= self->mOffsets.size() + self->extraCount) ++self->getPastEnd;
    return nullptr;
  }
  return reinterpret_cast<const EventHeader*>(reinterpret_cast<const unsigned char*>(self->mStore.data()) +
                                              self->mOffsets[index]);
}

// ---- OutputList ----

OutputList::OutputList()
{
  mList.ctx = this;
  mList.tryPush = TryPush;
}

bool CLAP_CALL OutputList::TryPush(const OutputEvents* list, const EventHeader* event)
{
  OutputList* self = static_cast<OutputList*>(list->ctx);
  if (!event) return false;
  if (self->refuseAfter >= 0 && (int) self->events.size() >= self->refuseAfter)
  {
    ++self->refused;
    return false;
  }
  Event e = {event->type, event->spaceId, event->time, event->flags, event->size, kInvalidId, 0.0};
  if (event->type == kEventParamValue && event->size >= sizeof(EventParamValue))
  {
    EventParamValue v;
    std::memcpy(&v, event, sizeof v);
    e.paramId = v.paramId;
    e.value = v.value;
  }
  else if ((event->type == kEventParamGestureBegin || event->type == kEventParamGestureEnd) &&
           event->size >= sizeof(EventParamGesture))
  {
    EventParamGesture g;
    std::memcpy(&g, event, sizeof g);
    e.paramId = g.paramId;
  }
  self->events.push_back(e);
  return true;
}

// ---- Streams ----

IStream::IStream(std::vector<unsigned char> data, Mode m) : bytes(std::move(data)), mode(m)
{
  mStream.ctx = this;
  mStream.read = Read;
}

int64_t CLAP_CALL IStream::Read(const clap::IStream* stream, void* buffer, uint64_t size)
{
  IStream* self = static_cast<IStream*>(stream->ctx);
  ++self->readCalls;
  if (self->mSawEnd) self->readsAfterEnd = true;
  if (!buffer) return -1;
  if (self->mode == Mode::kFailing) return -1;
  if (self->mode == Mode::kFailLater && self->position >= self->failAt) return -1;
  if (self->mode == Mode::kEndless)
  {
    if (self->position >= self->endlessLimit) return 0;
    const uint64_t n = std::min<uint64_t>(size, 4096);
    std::memset(buffer, 'x', (size_t) n);
    self->position += (size_t) n;
    return (int64_t) n;
  }
  uint64_t n = std::min<uint64_t>(size, self->bytes.size() - self->position);
  if (self->mode == Mode::kShort) n = std::min<uint64_t>(n, self->pieceBytes);
  if (self->mode == Mode::kFailLater) n = std::min<uint64_t>(n, self->failAt - self->position);
  if (n) std::memcpy(buffer, self->bytes.data() + self->position, (size_t) n);
  self->position += (size_t) n;
  if (n == 0) self->mSawEnd = true;
  if (self->mode == Mode::kOverclaim && n > 0) return (int64_t) size + 1;
  return (int64_t) n;
}

OStream::OStream(Mode m) : mode(m)
{
  mStream.ctx = this;
  mStream.write = Write;
}

int64_t CLAP_CALL OStream::Write(const clap::OStream* stream, const void* buffer, uint64_t size)
{
  OStream* self = static_cast<OStream*>(stream->ctx);
  ++self->writeCalls;
  if (!buffer || self->mode == Mode::kFailing) return -1;
  if (self->mode == Mode::kNothing) return 0;
  uint64_t n = size;
  if (self->mode == Mode::kShort) n = std::min<uint64_t>(n, self->pieceBytes);
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  self->bytes.insert(self->bytes.end(), b, b + n);
  return (int64_t) n;
}

// ---- ClapInstance ----

bool ClapInstance::Create(const ClapModule& module, TestHost& host)
{
  Destroy();
  mError.clear();
  if (!module.factory)
  {
    mError = "no factory: " + module.Error();
    return false;
  }
  plugin = module.factory->createPlugin(module.factory, host.Get(), kPluginId);
  if (!plugin)
  {
    mError = "create_plugin failed";
    return false;
  }
  if (!plugin->init(plugin))
  {
    mError = "init failed";
    plugin->destroy(plugin);
    plugin = nullptr;
    return false;
  }
  ports = static_cast<const PluginAudioPorts*>(plugin->getExtension(plugin, kExtAudioPorts));
  params = static_cast<const PluginParams*>(plugin->getExtension(plugin, kExtParams));
  state = static_cast<const PluginState*>(plugin->getExtension(plugin, kExtState));
  latency = static_cast<const PluginLatency*>(plugin->getExtension(plugin, kExtLatency));
  tail = static_cast<const PluginTail*>(plugin->getExtension(plugin, kExtTail));
  gui = static_cast<const PluginGui*>(plugin->getExtension(plugin, kExtGui));
  timer = static_cast<const PluginTimerSupport*>(plugin->getExtension(plugin, kExtTimerSupport));
  fd = static_cast<const PluginPosixFdSupport*>(plugin->getExtension(plugin, kExtPosixFdSupport));
  if (!ports || !params || !state)
  {
    mError = "an extension is missing (audio ports, params or state)";
    return false;
  }
  return true;
}

void ClapInstance::Destroy()
{
  if (!plugin) return;
  Stop();
  plugin->destroy(plugin);
  plugin = nullptr;
  ports = nullptr;
  params = nullptr;
  state = nullptr;
}

bool ClapInstance::Start(double sampleRate, uint32_t maxFrames, uint32_t minFrames)
{
  if (!plugin->activate(plugin, sampleRate, minFrames, maxFrames)) return false;
  active = true;
  if (!plugin->startProcessing(plugin)) return false;
  processing = true;
  return true;
}

void ClapInstance::Stop()
{
  if (processing) plugin->stopProcessing(plugin);
  processing = false;
  if (active) plugin->deactivate(plugin);
  active = false;
}

double ClapInstance::Value(Id id) const
{
  double v = 0.0;
  return params->getValue(plugin, id, &v) ? v : std::nan("");
}

std::string ClapInstance::Text(Id id, double value, bool* ok, uint32_t capacity) const
{
  std::vector<char> buffer(capacity + 16, '*');
  const bool r = params->valueToText(plugin, id, value, buffer.data(), capacity);
  if (ok) *ok = r;
  if (!r) return "";
  if (std::find(buffer.begin(), buffer.begin() + capacity, '\0') == buffer.begin() + capacity)
    return "<no terminator>";
  return buffer.data();
}

std::vector<unsigned char> ClapInstance::Save() const
{
  OStream out;
  if (!state->save(plugin, out.Get())) return {};
  return out.bytes;
}

bool ClapInstance::Load(const std::vector<unsigned char>& bytes) const
{
  IStream in(bytes);
  return state->load(plugin, in.Get());
}

void ClapInstance::Flush(const EventList& events, OutputList* out) const
{
  params->flush(plugin, events.Get(), out ? out->Get() : nullptr);
}

}  // namespace claphost
