#pragma once
// Our declaration of the CLAP binary interface (version 1.2): the module's entry record, the plug-in
// factory and descriptor, the plug-in and host objects, processing, events, streams and the
// extensions this plug-in offers or asks its host for. Only what the effect uses is declared.
//
// CLAP is plain C: every object is a struct of data fields and function pointers, each function
// taking its own object first. On Windows every function uses the cdecl convention (written into
// each function-pointer type through CLAP_CALL), elsewhere the platform's only one. The layouts are
// checked below for Linux x86-64 and aarch64, Windows x64 and Windows x86.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) || defined(__CYGWIN__)
#define CLAP_CALL __cdecl
#else
#define CLAP_CALL
#endif

namespace clap
{

typedef uint32_t Id;
constexpr Id kInvalidId = 0xFFFFFFFFu;
constexpr int kNameSize = 256;   // name arrays, terminating zero included
constexpr int kPathSize = 1024;  // module paths of parameters

struct Version
{
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
// What this plug-in was written against; hosts load any 1.x plug-in.
constexpr Version kVersion = {1, 2, 0};
inline bool VersionIsCompatible(const Version& v) { return v.major >= 1; }

// ---- The module ----

// The one exported data symbol, clap_entry.
struct PluginEntry
{
  Version clapVersion;
  bool(CLAP_CALL* init)(const char* pluginPath);
  void(CLAP_CALL* deinit)(void);
  const void*(CLAP_CALL* getFactory)(const char* factoryId);
};

constexpr const char* kPluginFactoryId = "clap.plugin-factory";

struct Host;
struct Plugin;

struct PluginDescriptor
{
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manualUrl;
  const char* supportUrl;
  const char* version;
  const char* description;
  const char* const* features;  // ends with a null pointer
};

struct PluginFactory
{
  uint32_t(CLAP_CALL* getPluginCount)(const PluginFactory* factory);
  const PluginDescriptor*(CLAP_CALL* getPluginDescriptor)(const PluginFactory* factory, uint32_t index);
  const Plugin*(CLAP_CALL* createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

// ---- Processing ----

typedef int32_t ProcessStatus;
constexpr ProcessStatus kProcessError = 0;
constexpr ProcessStatus kProcessContinue = 1;
constexpr ProcessStatus kProcessContinueIfNotQuiet = 2;
constexpr ProcessStatus kProcessTail = 3;
constexpr ProcessStatus kProcessSleep = 4;

struct EventHeader
{
  uint32_t size;  // the whole event's bytes
  uint32_t time;  // frame in the block
  uint16_t spaceId;
  uint16_t type;
  uint32_t flags;
};

constexpr uint16_t kCoreEventSpace = 0;
enum : uint16_t
{
  kEventNoteOn = 0,
  kEventNoteOff = 1,
  kEventNoteChoke = 2,
  kEventNoteEnd = 3,
  kEventNoteExpression = 4,
  kEventParamValue = 5,
  kEventParamMod = 6,
  kEventParamGestureBegin = 7,
  kEventParamGestureEnd = 8,
  kEventTransport = 9,
  kEventMidi = 10,
  kEventMidiSysex = 11,
  kEventMidi2 = 12,
};
constexpr uint32_t kEventIsLive = 1;
constexpr uint32_t kEventDontRecord = 2;

// A parameter's plain value (PARAM_VALUE), or a modulation amount (PARAM_MOD, same layout).
struct EventParamValue
{
  EventHeader header;
  Id paramId;
  void* cookie;
  int32_t noteId;
  int16_t portIndex;
  int16_t channel;
  int16_t key;
  double value;
};

struct EventParamGesture
{
  EventHeader header;
  Id paramId;
};

// The host's transport; the effect reads none of it.
struct EventTransport
{
  EventHeader header;
  uint32_t flags;
  int64_t timeline[9];  // song and loop positions, tempo and its increment, the bar's start
  int32_t barNumber;
  uint16_t tsigNum;
  uint16_t tsigDenom;
};

struct InputEvents
{
  void* ctx;
  uint32_t(CLAP_CALL* size)(const InputEvents* list);
  const EventHeader*(CLAP_CALL* get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents
{
  void* ctx;
  bool(CLAP_CALL* tryPush)(const OutputEvents* list, const EventHeader* event);
};

struct AudioBuffer
{
  float** data32;
  double** data64;
  uint32_t channelCount;
  uint32_t latency;
  uint64_t constantMask;
};

struct Process
{
  int64_t steadyTime;
  uint32_t framesCount;
  const EventTransport* transport;
  const AudioBuffer* audioInputs;
  AudioBuffer* audioOutputs;
  uint32_t audioInputsCount;
  uint32_t audioOutputsCount;
  const InputEvents* inEvents;
  const OutputEvents* outEvents;
};

// ---- The plug-in and the host ----

struct Plugin
{
  const PluginDescriptor* desc;
  void* pluginData;
  bool(CLAP_CALL* init)(const Plugin* plugin);
  void(CLAP_CALL* destroy)(const Plugin* plugin);
  bool(CLAP_CALL* activate)(const Plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
  void(CLAP_CALL* deactivate)(const Plugin* plugin);
  bool(CLAP_CALL* startProcessing)(const Plugin* plugin);
  void(CLAP_CALL* stopProcessing)(const Plugin* plugin);
  void(CLAP_CALL* reset)(const Plugin* plugin);
  ProcessStatus(CLAP_CALL* process)(const Plugin* plugin, const Process* process);
  const void*(CLAP_CALL* getExtension)(const Plugin* plugin, const char* id);
  void(CLAP_CALL* onMainThread)(const Plugin* plugin);
};

struct Host
{
  Version clapVersion;
  void* hostData;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void*(CLAP_CALL* getExtension)(const Host* host, const char* extensionId);
  void(CLAP_CALL* requestRestart)(const Host* host);
  void(CLAP_CALL* requestProcess)(const Host* host);
  void(CLAP_CALL* requestCallback)(const Host* host);
};

// ---- Extensions ----

constexpr const char* kExtAudioPorts = "clap.audio-ports";
constexpr const char* kExtParams = "clap.params";
constexpr const char* kExtState = "clap.state";
constexpr const char* kExtLatency = "clap.latency";
constexpr const char* kExtTail = "clap.tail";
constexpr const char* kExtGui = "clap.gui";
constexpr const char* kExtTimerSupport = "clap.timer-support";
constexpr const char* kExtPosixFdSupport = "clap.posix-fd-support";
constexpr const char* kExtThreadCheck = "clap.thread-check";
constexpr const char* kExtLog = "clap.log";

// audio-ports
constexpr uint32_t kAudioPortIsMain = 1;
constexpr uint32_t kAudioPortSupports64Bits = 2;
constexpr uint32_t kAudioPortPrefers64Bits = 4;
constexpr uint32_t kAudioPortRequiresCommonSampleSize = 8;
constexpr const char* kPortStereo = "stereo";
constexpr const char* kPortMono = "mono";

struct AudioPortInfo
{
  Id id;
  char name[kNameSize];
  uint32_t flags;
  uint32_t channelCount;
  const char* portType;
  Id inPlacePair;
};

struct PluginAudioPorts
{
  uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
  bool(CLAP_CALL* get)(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info);
};

struct HostAudioPorts
{
  bool(CLAP_CALL* isRescanFlagSupported)(const Host* host, uint32_t flag);
  void(CLAP_CALL* rescan)(const Host* host, uint32_t flags);
};

// params
enum : uint32_t
{
  kParamIsStepped = 1,
  kParamIsPeriodic = 2,
  kParamIsHidden = 4,
  kParamIsReadonly = 8,
  kParamIsBypass = 16,
  kParamIsAutomatable = 32,
  kParamIsModulatable = 1024,
  kParamRequiresProcess = 32768,
  kParamIsEnum = 65536,
};
constexpr uint32_t kParamRescanValues = 1;
constexpr uint32_t kParamRescanText = 2;
constexpr uint32_t kParamRescanInfo = 4;
constexpr uint32_t kParamRescanAll = 8;

struct ParamInfo
{
  Id id;
  uint32_t flags;
  void* cookie;
  char name[kNameSize];
  char module[kPathSize];
  double minValue;
  double maxValue;
  double defaultValue;
};

struct PluginParams
{
  uint32_t(CLAP_CALL* count)(const Plugin* plugin);
  bool(CLAP_CALL* getInfo)(const Plugin* plugin, uint32_t paramIndex, ParamInfo* info);
  bool(CLAP_CALL* getValue)(const Plugin* plugin, Id paramId, double* value);
  bool(CLAP_CALL* valueToText)(const Plugin* plugin, Id paramId, double value, char* out, uint32_t capacity);
  bool(CLAP_CALL* textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
  void(CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

struct HostParams
{
  void(CLAP_CALL* rescan)(const Host* host, uint32_t flags);
  void(CLAP_CALL* clear)(const Host* host, Id paramId, uint32_t flags);
  void(CLAP_CALL* requestFlush)(const Host* host);
};

// state and its streams: read and write move up to size bytes and answer how many (read: 0 at the
// end), or -1 on error.
struct IStream
{
  void* ctx;
  int64_t(CLAP_CALL* read)(const IStream* stream, void* buffer, uint64_t size);
};

struct OStream
{
  void* ctx;
  int64_t(CLAP_CALL* write)(const OStream* stream, const void* buffer, uint64_t size);
};

struct PluginState
{
  bool(CLAP_CALL* save)(const Plugin* plugin, const OStream* stream);
  bool(CLAP_CALL* load)(const Plugin* plugin, const IStream* stream);
};

struct HostState
{
  void(CLAP_CALL* markDirty)(const Host* host);
};

// latency and tail
struct PluginLatency
{
  uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};
struct HostLatency
{
  void(CLAP_CALL* changed)(const Host* host);
};
struct PluginTail
{
  uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

// gui
constexpr const char* kWindowApiX11 = "x11";
constexpr const char* kWindowApiWin32 = "win32";

struct Window
{
  const char* api;
  union
  {
    void* cocoa;
    void* uikit;
    unsigned long x11;  // an X11 window id
    void* win32;        // an HWND
    void* ptr;
  };
};

struct GuiResizeHints
{
  bool canResizeHorizontally;
  bool canResizeVertically;
  bool preserveAspectRatio;
  uint32_t aspectRatioWidth;
  uint32_t aspectRatioHeight;
};

struct PluginGui
{
  bool(CLAP_CALL* isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
  bool(CLAP_CALL* getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
  bool(CLAP_CALL* create)(const Plugin* plugin, const char* api, bool isFloating);
  void(CLAP_CALL* destroy)(const Plugin* plugin);
  bool(CLAP_CALL* setScale)(const Plugin* plugin, double scale);
  bool(CLAP_CALL* getSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_CALL* canResize)(const Plugin* plugin);
  bool(CLAP_CALL* getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
  bool(CLAP_CALL* adjustSize)(const Plugin* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_CALL* setSize)(const Plugin* plugin, uint32_t width, uint32_t height);
  bool(CLAP_CALL* setParent)(const Plugin* plugin, const Window* window);
  bool(CLAP_CALL* setTransient)(const Plugin* plugin, const Window* window);
  void(CLAP_CALL* suggestTitle)(const Plugin* plugin, const char* title);
  bool(CLAP_CALL* show)(const Plugin* plugin);
  bool(CLAP_CALL* hide)(const Plugin* plugin);
};

struct HostGui
{
  void(CLAP_CALL* resizeHintsChanged)(const Host* host);
  bool(CLAP_CALL* requestResize)(const Host* host, uint32_t width, uint32_t height);
  bool(CLAP_CALL* requestShow)(const Host* host);
  bool(CLAP_CALL* requestHide)(const Host* host);
  void(CLAP_CALL* closed)(const Host* host, bool wasDestroyed);
};

// timer and file-descriptor support: the host's main loop drives the editor on Linux.
struct PluginTimerSupport
{
  void(CLAP_CALL* onTimer)(const Plugin* plugin, Id timerId);
};
struct HostTimerSupport
{
  bool(CLAP_CALL* registerTimer)(const Host* host, uint32_t periodMs, Id* timerId);
  bool(CLAP_CALL* unregisterTimer)(const Host* host, Id timerId);
};

constexpr uint32_t kFdRead = 1;
constexpr uint32_t kFdWrite = 2;
constexpr uint32_t kFdError = 4;

struct PluginPosixFdSupport
{
  void(CLAP_CALL* onFd)(const Plugin* plugin, int fd, uint32_t flags);
};
struct HostPosixFdSupport
{
  bool(CLAP_CALL* registerFd)(const Host* host, int fd, uint32_t flags);
  bool(CLAP_CALL* modifyFd)(const Host* host, int fd, uint32_t flags);
  bool(CLAP_CALL* unregisterFd)(const Host* host, int fd);
};

// thread-check and log
struct HostThreadCheck
{
  bool(CLAP_CALL* isMainThread)(const Host* host);
  bool(CLAP_CALL* isAudioThread)(const Host* host);
};

enum : int32_t
{
  kLogDebug = 0,
  kLogInfo = 1,
  kLogWarning = 2,
  kLogError = 3,
  kLogFatal = 4,
  kLogHostMisbehaving = 5,
  kLogPluginMisbehaving = 6,
};
struct HostLog
{
  void(CLAP_CALL* log)(const Host* host, int32_t severity, const char* message);
};

// ---- Declared for their layouts only: what this plug-in does not offer ----

// A note event (the effect takes no notes; other events are skipped by their size).
struct EventNote
{
  EventHeader header;
  int32_t noteId;
  int16_t portIndex;
  int16_t channel;
  int16_t key;
  double velocity;
};

constexpr const char* kExtStateContext = "clap.state-context/2";
struct PluginStateContext
{
  bool(CLAP_CALL* save)(const Plugin* plugin, const OStream* stream, uint32_t contextType);
  bool(CLAP_CALL* load)(const Plugin* plugin, const IStream* stream, uint32_t contextType);
};
struct HostTail
{
  void(CLAP_CALL* changed)(const Host* host);
};

// Preset discovery and loading (programs are not offered through CLAP).
struct UniversalPluginId
{
  const char* abi;
  const char* id;
};
struct PresetDiscoveryProviderDescriptor
{
  Version clapVersion;
  const char* id;
  const char* name;
  const char* vendor;
};
struct PresetDiscoveryLocation
{
  uint32_t flags;
  const char* name;
  uint32_t kind;
  const char* location;
};
struct PresetDiscoveryFiletype
{
  const char* name;
  const char* description;
  const char* fileExtension;
};
struct PresetDiscoveryIndexer;
struct PresetDiscoveryMetadataReceiver;
struct PresetDiscoveryProvider
{
  const PresetDiscoveryProviderDescriptor* desc;
  void* providerData;
  bool(CLAP_CALL* init)(const PresetDiscoveryProvider* provider);
  void(CLAP_CALL* destroy)(const PresetDiscoveryProvider* provider);
  bool(CLAP_CALL* getMetadata)(const PresetDiscoveryProvider* provider, uint32_t locationKind, const char* location,
                               const PresetDiscoveryMetadataReceiver* receiver);
  const void*(CLAP_CALL* getExtension)(const PresetDiscoveryProvider* provider, const char* id);
};
struct PresetDiscoveryIndexer
{
  Version clapVersion;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexerData;
  bool(CLAP_CALL* declareFiletype)(const PresetDiscoveryIndexer* indexer, const PresetDiscoveryFiletype* filetype);
  bool(CLAP_CALL* declareLocation)(const PresetDiscoveryIndexer* indexer, const PresetDiscoveryLocation* location);
  bool(CLAP_CALL* declareSoundpack)(const PresetDiscoveryIndexer* indexer, const void* soundpack);
  const void*(CLAP_CALL* getExtension)(const PresetDiscoveryIndexer* indexer, const char* id);
};
struct PresetDiscoveryFactory
{
  uint32_t(CLAP_CALL* count)(const PresetDiscoveryFactory* factory);
  const PresetDiscoveryProviderDescriptor*(CLAP_CALL* getDescriptor)(const PresetDiscoveryFactory* factory,
                                                                     uint32_t index);
  const PresetDiscoveryProvider*(CLAP_CALL* create)(const PresetDiscoveryFactory* factory,
                                                    const PresetDiscoveryIndexer* indexer, const char* providerId);
};
struct PresetDiscoveryMetadataReceiver
{
  void* receiverData;
  void(CLAP_CALL* onError)(const PresetDiscoveryMetadataReceiver* r, int32_t osError, const char* message);
  bool(CLAP_CALL* beginPreset)(const PresetDiscoveryMetadataReceiver* r, const char* name, const char* loadKey);
  void(CLAP_CALL* addPluginId)(const PresetDiscoveryMetadataReceiver* r, const UniversalPluginId* pluginId);
  void(CLAP_CALL* setSoundpackId)(const PresetDiscoveryMetadataReceiver* r, const char* soundpackId);
  void(CLAP_CALL* setFlags)(const PresetDiscoveryMetadataReceiver* r, uint32_t flags);
  void(CLAP_CALL* addCreator)(const PresetDiscoveryMetadataReceiver* r, const char* creator);
  void(CLAP_CALL* setDescription)(const PresetDiscoveryMetadataReceiver* r, const char* description);
  void(CLAP_CALL* setTimestamps)(const PresetDiscoveryMetadataReceiver* r, uint64_t creationTime,
                                 uint64_t modificationTime);
  void(CLAP_CALL* addFeature)(const PresetDiscoveryMetadataReceiver* r, const char* feature);
  void(CLAP_CALL* addExtraInfo)(const PresetDiscoveryMetadataReceiver* r, const char* key, const char* value);
};
struct PluginPresetLoad
{
  bool(CLAP_CALL* fromLocation)(const Plugin* plugin, uint32_t locationKind, const char* location,
                                const char* loadKey);
};
struct HostPresetLoad
{
  void(CLAP_CALL* onError)(const Host* host, uint32_t locationKind, const char* location, const char* loadKey,
                           int32_t osError, const char* message);
  void(CLAP_CALL* loaded)(const Host* host, uint32_t locationKind, const char* location, const char* loadKey);
};

// ---- Layouts ----

#if defined(_WIN64) || (!defined(_WIN32) && (defined(__x86_64__) || defined(__aarch64__)))
#define CLAP_LAYOUT_64 1
#elif defined(_WIN32) && defined(__i386__)
#define CLAP_LAYOUT_X86 1
#else
#error "CLAP layouts are checked for Linux x86-64 and aarch64, Windows x64 and Windows x86 only"
#endif

#if defined(CLAP_LAYOUT_64)
#define CLAP_LAYOUT(x64, x86) (x64)
#else
#define CLAP_LAYOUT(x64, x86) (x86)
#endif
constexpr size_t kFn = sizeof(void*);  // a function pointer's bytes in a table

static_assert(sizeof(bool) == 1, "bool");
static_assert(sizeof(void (*)()) == sizeof(void*), "function pointers");

static_assert(sizeof(Version) == 12 && alignof(Version) == 4, "Version");
static_assert(offsetof(Version, minor) == 4 && offsetof(Version, revision) == 8, "Version");

static_assert(sizeof(PluginEntry) == CLAP_LAYOUT(40, 24) && alignof(PluginEntry) == CLAP_LAYOUT(8, 4), "PluginEntry");
static_assert(offsetof(PluginEntry, init) == CLAP_LAYOUT(16, 12), "PluginEntry");
static_assert(offsetof(PluginEntry, deinit) == CLAP_LAYOUT(24, 16), "PluginEntry");
static_assert(offsetof(PluginEntry, getFactory) == CLAP_LAYOUT(32, 20), "PluginEntry");

static_assert(sizeof(PluginFactory) == CLAP_LAYOUT(24, 12), "PluginFactory");
static_assert(offsetof(PluginFactory, getPluginDescriptor) == 1 * kFn, "PluginFactory");
static_assert(offsetof(PluginFactory, createPlugin) == 2 * kFn, "PluginFactory");

static_assert(sizeof(PluginDescriptor) == CLAP_LAYOUT(88, 48) && alignof(PluginDescriptor) == CLAP_LAYOUT(8, 4),
              "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, id) == CLAP_LAYOUT(16, 12), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, name) == CLAP_LAYOUT(24, 16), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, vendor) == CLAP_LAYOUT(32, 20), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, url) == CLAP_LAYOUT(40, 24), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, manualUrl) == CLAP_LAYOUT(48, 28), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, supportUrl) == CLAP_LAYOUT(56, 32), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, version) == CLAP_LAYOUT(64, 36), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, description) == CLAP_LAYOUT(72, 40), "PluginDescriptor");
static_assert(offsetof(PluginDescriptor, features) == CLAP_LAYOUT(80, 44), "PluginDescriptor");

static_assert(sizeof(Plugin) == CLAP_LAYOUT(96, 48) && alignof(Plugin) == CLAP_LAYOUT(8, 4), "Plugin");
static_assert(offsetof(Plugin, pluginData) == CLAP_LAYOUT(8, 4), "Plugin");
static_assert(offsetof(Plugin, init) == CLAP_LAYOUT(16, 8), "Plugin");
static_assert(offsetof(Plugin, destroy) == CLAP_LAYOUT(24, 12), "Plugin");
static_assert(offsetof(Plugin, activate) == CLAP_LAYOUT(32, 16), "Plugin");
static_assert(offsetof(Plugin, deactivate) == CLAP_LAYOUT(40, 20), "Plugin");
static_assert(offsetof(Plugin, startProcessing) == CLAP_LAYOUT(48, 24), "Plugin");
static_assert(offsetof(Plugin, stopProcessing) == CLAP_LAYOUT(56, 28), "Plugin");
static_assert(offsetof(Plugin, reset) == CLAP_LAYOUT(64, 32), "Plugin");
static_assert(offsetof(Plugin, process) == CLAP_LAYOUT(72, 36), "Plugin");
static_assert(offsetof(Plugin, getExtension) == CLAP_LAYOUT(80, 40), "Plugin");
static_assert(offsetof(Plugin, onMainThread) == CLAP_LAYOUT(88, 44), "Plugin");

static_assert(sizeof(Host) == CLAP_LAYOUT(88, 48) && alignof(Host) == CLAP_LAYOUT(8, 4), "Host");
static_assert(offsetof(Host, hostData) == CLAP_LAYOUT(16, 12), "Host");
static_assert(offsetof(Host, name) == CLAP_LAYOUT(24, 16), "Host");
static_assert(offsetof(Host, vendor) == CLAP_LAYOUT(32, 20), "Host");
static_assert(offsetof(Host, url) == CLAP_LAYOUT(40, 24), "Host");
static_assert(offsetof(Host, version) == CLAP_LAYOUT(48, 28), "Host");
static_assert(offsetof(Host, getExtension) == CLAP_LAYOUT(56, 32), "Host");
static_assert(offsetof(Host, requestRestart) == CLAP_LAYOUT(64, 36), "Host");
static_assert(offsetof(Host, requestProcess) == CLAP_LAYOUT(72, 40), "Host");
static_assert(offsetof(Host, requestCallback) == CLAP_LAYOUT(80, 44), "Host");

static_assert(sizeof(Process) == CLAP_LAYOUT(64, 40) && alignof(Process) == 8, "Process");
static_assert(offsetof(Process, framesCount) == 8, "Process");
static_assert(offsetof(Process, transport) == CLAP_LAYOUT(16, 12), "Process");
static_assert(offsetof(Process, audioInputs) == CLAP_LAYOUT(24, 16), "Process");
static_assert(offsetof(Process, audioOutputs) == CLAP_LAYOUT(32, 20), "Process");
static_assert(offsetof(Process, audioInputsCount) == CLAP_LAYOUT(40, 24), "Process");
static_assert(offsetof(Process, audioOutputsCount) == CLAP_LAYOUT(44, 28), "Process");
static_assert(offsetof(Process, inEvents) == CLAP_LAYOUT(48, 32), "Process");
static_assert(offsetof(Process, outEvents) == CLAP_LAYOUT(56, 36), "Process");

static_assert(sizeof(AudioBuffer) == CLAP_LAYOUT(32, 24) && alignof(AudioBuffer) == 8, "AudioBuffer");
static_assert(offsetof(AudioBuffer, data64) == CLAP_LAYOUT(8, 4), "AudioBuffer");
static_assert(offsetof(AudioBuffer, channelCount) == CLAP_LAYOUT(16, 8), "AudioBuffer");
static_assert(offsetof(AudioBuffer, latency) == CLAP_LAYOUT(20, 12), "AudioBuffer");
static_assert(offsetof(AudioBuffer, constantMask) == CLAP_LAYOUT(24, 16), "AudioBuffer");

static_assert(sizeof(EventHeader) == 16 && alignof(EventHeader) == 4, "EventHeader");
static_assert(offsetof(EventHeader, time) == 4 && offsetof(EventHeader, spaceId) == 8 &&
                  offsetof(EventHeader, type) == 10 && offsetof(EventHeader, flags) == 12,
              "EventHeader");

static_assert(sizeof(EventParamValue) == CLAP_LAYOUT(56, 48) && alignof(EventParamValue) == 8, "EventParamValue");
static_assert(offsetof(EventParamValue, paramId) == 16, "EventParamValue");
static_assert(offsetof(EventParamValue, cookie) == CLAP_LAYOUT(24, 20), "EventParamValue");
static_assert(offsetof(EventParamValue, noteId) == CLAP_LAYOUT(32, 24), "EventParamValue");
static_assert(offsetof(EventParamValue, portIndex) == CLAP_LAYOUT(36, 28), "EventParamValue");
static_assert(offsetof(EventParamValue, channel) == CLAP_LAYOUT(38, 30), "EventParamValue");
static_assert(offsetof(EventParamValue, key) == CLAP_LAYOUT(40, 32), "EventParamValue");
static_assert(offsetof(EventParamValue, value) == CLAP_LAYOUT(48, 40), "EventParamValue");

static_assert(sizeof(EventParamGesture) == 20 && alignof(EventParamGesture) == 4, "EventParamGesture");
static_assert(offsetof(EventParamGesture, paramId) == 16, "EventParamGesture");

static_assert(sizeof(EventTransport) == 104 && alignof(EventTransport) == 8, "EventTransport");
static_assert(offsetof(EventTransport, flags) == 16 && offsetof(EventTransport, timeline) == 24 &&
                  offsetof(EventTransport, barNumber) == 96 && offsetof(EventTransport, tsigNum) == 100 &&
                  offsetof(EventTransport, tsigDenom) == 102,
              "EventTransport");

static_assert(sizeof(InputEvents) == CLAP_LAYOUT(24, 12), "InputEvents");
static_assert(offsetof(InputEvents, size) == CLAP_LAYOUT(8, 4) && offsetof(InputEvents, get) == CLAP_LAYOUT(16, 8),
              "InputEvents");
static_assert(sizeof(OutputEvents) == CLAP_LAYOUT(16, 8) && offsetof(OutputEvents, tryPush) == CLAP_LAYOUT(8, 4),
              "OutputEvents");

static_assert(sizeof(AudioPortInfo) == CLAP_LAYOUT(288, 276) && alignof(AudioPortInfo) == CLAP_LAYOUT(8, 4),
              "AudioPortInfo");
static_assert(offsetof(AudioPortInfo, name) == 4 && offsetof(AudioPortInfo, flags) == 260 &&
                  offsetof(AudioPortInfo, channelCount) == 264,
              "AudioPortInfo");
static_assert(offsetof(AudioPortInfo, portType) == CLAP_LAYOUT(272, 268), "AudioPortInfo");
static_assert(offsetof(AudioPortInfo, inPlacePair) == CLAP_LAYOUT(280, 272), "AudioPortInfo");
static_assert(sizeof(PluginAudioPorts) == 2 * kFn && sizeof(HostAudioPorts) == 2 * kFn, "audio ports");

static_assert(sizeof(ParamInfo) == 1320 && alignof(ParamInfo) == 8, "ParamInfo");
static_assert(offsetof(ParamInfo, flags) == 4 && offsetof(ParamInfo, cookie) == 8, "ParamInfo");
static_assert(offsetof(ParamInfo, name) == CLAP_LAYOUT(16, 12), "ParamInfo");
static_assert(offsetof(ParamInfo, module) == CLAP_LAYOUT(272, 268), "ParamInfo");
static_assert(offsetof(ParamInfo, minValue) == 1296 && offsetof(ParamInfo, maxValue) == 1304 &&
                  offsetof(ParamInfo, defaultValue) == 1312,
              "ParamInfo");
static_assert(sizeof(PluginParams) == 6 * kFn && sizeof(HostParams) == 3 * kFn, "params");
static_assert(offsetof(PluginParams, flush) == 5 * kFn && offsetof(HostParams, requestFlush) == 2 * kFn, "params");

static_assert(sizeof(IStream) == CLAP_LAYOUT(16, 8) && offsetof(IStream, read) == CLAP_LAYOUT(8, 4), "IStream");
static_assert(sizeof(OStream) == CLAP_LAYOUT(16, 8) && offsetof(OStream, write) == CLAP_LAYOUT(8, 4), "OStream");
static_assert(sizeof(PluginState) == 2 * kFn && sizeof(HostState) == kFn, "state");
static_assert(sizeof(PluginLatency) == kFn && sizeof(HostLatency) == kFn && sizeof(PluginTail) == kFn, "latency");

static_assert(sizeof(Window) == CLAP_LAYOUT(16, 8) && alignof(Window) == CLAP_LAYOUT(8, 4), "Window");
static_assert(offsetof(Window, x11) == CLAP_LAYOUT(8, 4) && offsetof(Window, win32) == CLAP_LAYOUT(8, 4), "Window");
#if defined(_WIN32)
static_assert(sizeof(unsigned long) == 4, "an X11 id is 4 bytes on Windows");
#else
static_assert(sizeof(unsigned long) == 8, "an X11 id is 8 bytes on 64-bit Linux");
#endif
static_assert(sizeof(GuiResizeHints) == 12 && alignof(GuiResizeHints) == 4, "GuiResizeHints");
static_assert(offsetof(GuiResizeHints, canResizeVertically) == 1 &&
                  offsetof(GuiResizeHints, preserveAspectRatio) == 2 &&
                  offsetof(GuiResizeHints, aspectRatioWidth) == 4 && offsetof(GuiResizeHints, aspectRatioHeight) == 8,
              "GuiResizeHints");
static_assert(sizeof(PluginGui) == 15 * kFn && sizeof(PluginGui) == CLAP_LAYOUT(120, 60), "PluginGui");
static_assert(offsetof(PluginGui, setParent) == 10 * kFn && offsetof(PluginGui, hide) == 14 * kFn, "PluginGui");
static_assert(sizeof(HostGui) == CLAP_LAYOUT(40, 20), "HostGui");

static_assert(sizeof(PluginTimerSupport) == kFn && sizeof(HostTimerSupport) == 2 * kFn, "timer support");
static_assert(sizeof(PluginPosixFdSupport) == kFn && sizeof(HostPosixFdSupport) == 3 * kFn, "fd support");
static_assert(sizeof(HostThreadCheck) == 2 * kFn && sizeof(HostLog) == kFn, "thread check, log");

static_assert(sizeof(EventNote) == 40 && alignof(EventNote) == 8, "EventNote");
static_assert(sizeof(PluginStateContext) == CLAP_LAYOUT(16, 8) && sizeof(HostTail) == kFn, "state context, tail");

static_assert(sizeof(UniversalPluginId) == CLAP_LAYOUT(16, 8) && offsetof(UniversalPluginId, id) == CLAP_LAYOUT(8, 4),
              "UniversalPluginId");
static_assert(sizeof(PresetDiscoveryFactory) == CLAP_LAYOUT(24, 12), "PresetDiscoveryFactory");
static_assert(sizeof(PresetDiscoveryProviderDescriptor) == CLAP_LAYOUT(40, 24) &&
                  offsetof(PresetDiscoveryProviderDescriptor, id) == CLAP_LAYOUT(16, 12) &&
                  offsetof(PresetDiscoveryProviderDescriptor, name) == CLAP_LAYOUT(24, 16) &&
                  offsetof(PresetDiscoveryProviderDescriptor, vendor) == CLAP_LAYOUT(32, 20),
              "PresetDiscoveryProviderDescriptor");
static_assert(sizeof(PresetDiscoveryProvider) == CLAP_LAYOUT(48, 24) &&
                  offsetof(PresetDiscoveryProvider, providerData) == CLAP_LAYOUT(8, 4) &&
                  offsetof(PresetDiscoveryProvider, init) == CLAP_LAYOUT(16, 8) &&
                  offsetof(PresetDiscoveryProvider, destroy) == CLAP_LAYOUT(24, 12) &&
                  offsetof(PresetDiscoveryProvider, getMetadata) == CLAP_LAYOUT(32, 16) &&
                  offsetof(PresetDiscoveryProvider, getExtension) == CLAP_LAYOUT(40, 20),
              "PresetDiscoveryProvider");
static_assert(sizeof(PresetDiscoveryIndexer) == CLAP_LAYOUT(88, 48) &&
                  offsetof(PresetDiscoveryIndexer, name) == CLAP_LAYOUT(16, 12) &&
                  offsetof(PresetDiscoveryIndexer, vendor) == CLAP_LAYOUT(24, 16) &&
                  offsetof(PresetDiscoveryIndexer, url) == CLAP_LAYOUT(32, 20) &&
                  offsetof(PresetDiscoveryIndexer, version) == CLAP_LAYOUT(40, 24) &&
                  offsetof(PresetDiscoveryIndexer, indexerData) == CLAP_LAYOUT(48, 28) &&
                  offsetof(PresetDiscoveryIndexer, declareFiletype) == CLAP_LAYOUT(56, 32) &&
                  offsetof(PresetDiscoveryIndexer, declareLocation) == CLAP_LAYOUT(64, 36) &&
                  offsetof(PresetDiscoveryIndexer, declareSoundpack) == CLAP_LAYOUT(72, 40) &&
                  offsetof(PresetDiscoveryIndexer, getExtension) == CLAP_LAYOUT(80, 44),
              "PresetDiscoveryIndexer");
static_assert(sizeof(PresetDiscoveryLocation) == CLAP_LAYOUT(32, 16) &&
                  offsetof(PresetDiscoveryLocation, name) == CLAP_LAYOUT(8, 4) &&
                  offsetof(PresetDiscoveryLocation, kind) == CLAP_LAYOUT(16, 8) &&
                  offsetof(PresetDiscoveryLocation, location) == CLAP_LAYOUT(24, 12),
              "PresetDiscoveryLocation");
static_assert(sizeof(PresetDiscoveryFiletype) == CLAP_LAYOUT(24, 12), "PresetDiscoveryFiletype");
static_assert(sizeof(PresetDiscoveryMetadataReceiver) == CLAP_LAYOUT(88, 44) &&
                  offsetof(PresetDiscoveryMetadataReceiver, onError) == kFn &&
                  offsetof(PresetDiscoveryMetadataReceiver, addExtraInfo) == 10 * kFn,
              "PresetDiscoveryMetadataReceiver");
static_assert(sizeof(PluginPresetLoad) == kFn && sizeof(HostPresetLoad) == 2 * kFn, "preset load");

#undef CLAP_LAYOUT

}  // namespace clap
