#pragma once
// Our own CLAP test host: the pieces a host brings to the conversation with a CLAP module.
//
//  - where the module of a build tree is (<tree>/clap/<name>.clap, beside the VST 2 module);
//  - the module loaded as a host loads it: the library opened, the data symbol clap_entry found,
//    its version checked, init(path), the plug-in factory; at the end deinit and the library closed;
//  - the host object (clap::Host) with the extensions a host offers, each one switchable, recording
//    what the plug-in asks of it (values rescanned, flushes requested, timers and file descriptors
//    registered, log lines);
//  - input event lists in memory (any bytes, so odd and foreign events can be built), output event
//    lists that record what the plug-in pushes and can refuse, and streams that read and write in
//    short pieces, fail, give nothing, never end or claim more than they moved;
//  - one plug-in instance made through the factory, with the extension tables a host asks for.
//
// Builds natively and in the Windows trees (the build tree's Unix paths are read through drive Z:
// there, as under Wine); the VST 2 module beside it comes from tests/vst3's host library.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap/ClapAbi.h"
#include "tests/vst3/Vst3TestHost.h"

namespace claphost
{

constexpr const char* kPluginId = "org.torvo-mell.fuzz";
constexpr const char* kHostName = "Torvo-Mell CLAP test host";

// The module's file name in this platform's build: Torvo-Mell.clap, Torvo-Mell-aarch64.clap,
// Torvo-Mell_x64.clap or Torvo-Mell_x86.clap.
const char* ClapFileName();
// <tree>/clap/<file>
std::string ClapModulePath();

// ---- The module ----

class ClapModule
{
public:
  ClapModule() = default;
  ~ClapModule() { Unload(); }
  ClapModule(const ClapModule&) = delete;
  ClapModule& operator=(const ClapModule&) = delete;

  // Opens the library and finds clap_entry (nothing called yet).
  bool Open(const std::string& path = ClapModulePath());
  // What a host does: Open, check the version, init(path), the plug-in factory.
  bool Load(const std::string& path = ClapModulePath());
  // deinit (as often as init succeeded), the library closed unless closeLibrary is false.
  void Unload();

  const std::string& Error() const { return mError; }
  vst3host::Library& Lib() { return mLibrary; }

  const clap::PluginEntry* entry = nullptr;
  const clap::PluginFactory* factory = nullptr;
  int inits = 0;
  bool closeLibrary = true;

private:
  vst3host::Library mLibrary;
  std::string mError;
};

// The process-wide module a suite shares, loaded on first use and left mapped at exit.
ClapModule& SharedClapModule();

// ---- The host ----

class TestHost
{
public:
  // Which of the host's extensions get_extension answers.
  struct Offers
  {
    bool params = true;
    bool state = true;
    bool timers = true;
    bool fds = true;
    bool log = true;
    bool threadCheck = true;
  };

  explicit TestHost(Offers offers);
  TestHost() : TestHost(Offers()) {}
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  const clap::Host* Get() const { return &mHost; }
  clap::Host* Mutable() { return &mHost; }

  struct Timer
  {
    clap::Id id;
    uint32_t periodMs;
  };
  struct Fd
  {
    int fd;
    uint32_t flags;
  };
  std::vector<Timer> Timers() const;
  std::vector<Fd> Fds() const;

  Offers offers;
  std::atomic<int> rescanCalls{0};
  std::atomic<uint32_t> lastRescanFlags{0};
  std::atomic<int> requestFlushCalls{0};
  std::atomic<int> requestCallbackCalls{0};
  std::atomic<int> requestRestartCalls{0};
  std::atomic<int> markDirtyCalls{0};
  std::atomic<int> extensionQueries{0};
  std::atomic<int> logLines{0};
  std::atomic<int> registerTimerCalls{0};
  std::atomic<int> unregisterTimerCalls{0};
  std::atomic<int> registerFdCalls{0};
  std::atomic<int> unregisterFdCalls{0};
  std::atomic<int> badCalls{0};  // unregistering what was not registered, and the like
  std::thread::id mainThread;

  // Where registered timers and descriptors go besides this record: a host's run loop (the X11
  // host's editor thread), which then calls the plug-in's on_timer and on_fd. Called on the
  // thread that registers, outside the host's lock.
  std::function<void(clap::Id id, uint32_t periodMs)> onTimerAdded;
  std::function<void(clap::Id id)> onTimerRemoved;
  std::function<void(int fd)> onFdAdded;
  std::function<void(int fd)> onFdRemoved;

private:
  static TestHost* Of(const clap::Host* host);
  static const void* CLAP_CALL GetExtension(const clap::Host* host, const char* id);
  static void CLAP_CALL RequestRestart(const clap::Host* host);
  static void CLAP_CALL RequestProcess(const clap::Host* host);
  static void CLAP_CALL RequestCallback(const clap::Host* host);
  static void CLAP_CALL Rescan(const clap::Host* host, uint32_t flags);
  static void CLAP_CALL Clear(const clap::Host* host, clap::Id id, uint32_t flags);
  static void CLAP_CALL RequestFlush(const clap::Host* host);
  static void CLAP_CALL MarkDirty(const clap::Host* host);
  static bool CLAP_CALL RegisterTimer(const clap::Host* host, uint32_t periodMs, clap::Id* id);
  static bool CLAP_CALL UnregisterTimer(const clap::Host* host, clap::Id id);
  static bool CLAP_CALL RegisterFd(const clap::Host* host, int fd, uint32_t flags);
  static bool CLAP_CALL ModifyFd(const clap::Host* host, int fd, uint32_t flags);
  static bool CLAP_CALL UnregisterFd(const clap::Host* host, int fd);
  static bool CLAP_CALL IsMainThread(const clap::Host* host);
  static bool CLAP_CALL IsAudioThread(const clap::Host* host);
  static void CLAP_CALL Log(const clap::Host* host, int32_t severity, const char* message);

  clap::Host mHost;
  mutable std::mutex mMutex;
  std::vector<Timer> mTimers;
  std::vector<Fd> mFds;
  clap::Id mNextTimer = 7;
};

// ---- Events ----

// An input event list in memory: events appended as bytes, each at its own offset (8-aligned).
class EventList
{
public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  // A core parameter value (global: note, port, channel and key -1).
  void Value(uint32_t time, clap::Id id, double value, uint16_t space = clap::kCoreEventSpace);
  void Gesture(uint32_t time, clap::Id id, bool begin);
  // Any event: its bytes as given (header included).
  void Raw(const void* bytes, size_t size);
  void Clear();
  size_t Count() const { return mOffsets.size(); }

  const clap::InputEvents* Get() const { return &mList; }
  // How often the plug-in called size and get, and get with an index past the end.
  int sizeCalls = 0;
  int getCalls = 0;
  int getPastEnd = 0;
  // What size() claims beyond the events there are (get answers null for them).
  uint32_t extraCount = 0;

private:
  static uint32_t CLAP_CALL Size(const clap::InputEvents* list);
  static const clap::EventHeader* CLAP_CALL At(const clap::InputEvents* list, uint32_t index);

  clap::InputEvents mList;
  std::vector<uint64_t> mStore;  // 8-aligned bytes
  std::vector<size_t> mOffsets;  // byte offsets of the events
};

// An output event list that keeps copies of what the plug-in pushes.
class OutputList
{
public:
  OutputList();
  OutputList(const OutputList&) = delete;
  OutputList& operator=(const OutputList&) = delete;

  struct Event
  {
    uint16_t type;
    uint16_t space;
    uint32_t time;
    uint32_t flags;
    uint32_t size;
    clap::Id paramId;
    double value;  // for parameter values
  };
  const clap::OutputEvents* Get() const { return &mList; }
  std::vector<Event> events;
  int refuseAfter = -1;  // when >= 0: pushes after this many taken are refused
  int refused = 0;

private:
  static bool CLAP_CALL TryPush(const clap::OutputEvents* list, const clap::EventHeader* event);
  clap::OutputEvents mList;
};

// ---- Streams ----

class IStream
{
public:
  enum class Mode
  {
    kNormal,     // reads give what is asked for, as far as there are bytes
    kShort,      // each read gives at most pieceBytes
    kFailing,    // every read answers -1
    kFailLater,  // reads fail once failAt bytes have been read
    kEndless,    // reads never run out ('x' bytes), up to endlessLimit
    kOverclaim,  // a read claims one byte more than it was asked for
  };
  explicit IStream(std::vector<unsigned char> data = {}, Mode mode = Mode::kNormal);
  const clap::IStream* Get() const { return &mStream; }

  std::vector<unsigned char> bytes;
  Mode mode;
  size_t pieceBytes = 3;
  size_t failAt = 0;
  uint64_t endlessLimit = uint64_t(64) << 20;
  size_t position = 0;
  int readCalls = 0;
  bool readsAfterEnd = false;

private:
  static int64_t CLAP_CALL Read(const clap::IStream* stream, void* buffer, uint64_t size);
  clap::IStream mStream;
  bool mSawEnd = false;
};

class OStream
{
public:
  enum class Mode
  {
    kNormal,
    kShort,    // each write takes at most pieceBytes
    kFailing,  // every write answers -1
    kNothing,  // every write answers 0
  };
  explicit OStream(Mode mode = Mode::kNormal);
  const clap::OStream* Get() const { return &mStream; }

  std::vector<unsigned char> bytes;
  Mode mode;
  size_t pieceBytes = 3;
  int writeCalls = 0;

private:
  static int64_t CLAP_CALL Write(const clap::OStream* stream, const void* buffer, uint64_t size);
  clap::OStream mStream;
};

// ---- One plug-in instance ----

class ClapInstance
{
public:
  ClapInstance() = default;
  ~ClapInstance() { Destroy(); }
  ClapInstance(const ClapInstance&) = delete;
  ClapInstance& operator=(const ClapInstance&) = delete;

  // create_plugin(host, id), init, and the plug-in's extension tables. False (Error() says why)
  // when any of them fails.
  bool Create(const ClapModule& module, TestHost& host);
  // stop_processing and deactivate where needed, then destroy.
  void Destroy();

  // activate(rate, min, max) + start_processing; false when either answers false.
  bool Start(double sampleRate, uint32_t maxFrames, uint32_t minFrames = 1);
  // stop_processing + deactivate.
  void Stop();

  // The parameter's plain value (NaN when get_value answers false).
  double Value(clap::Id id) const;
  // value_to_text into a buffer filled with '*' first (a missing terminator shows).
  std::string Text(clap::Id id, double value, bool* ok = nullptr, uint32_t capacity = 64) const;
  // state.save into a fresh stream: the bytes (empty when save answered false).
  std::vector<unsigned char> Save() const;
  bool Load(const std::vector<unsigned char>& bytes) const;
  // params.flush with these events (and an output list when given).
  void Flush(const EventList& events, OutputList* out = nullptr) const;

  const std::string& Error() const { return mError; }

  const clap::Plugin* plugin = nullptr;
  const clap::PluginAudioPorts* ports = nullptr;
  const clap::PluginParams* params = nullptr;
  const clap::PluginState* state = nullptr;
  const clap::PluginLatency* latency = nullptr;
  const clap::PluginTail* tail = nullptr;
  const clap::PluginGui* gui = nullptr;
  const clap::PluginTimerSupport* timer = nullptr;
  const clap::PluginPosixFdSupport* fd = nullptr;
  bool active = false;
  bool processing = false;

private:
  std::string mError;
};

}  // namespace claphost
