#pragma once
// The CLAP adapter: one plug-in object over the same plug-in object the VST 2 adapter makes.
//
// How it reaches the effect: as the VST 3 adapter does, it drives the VST 2 plug-in object
// (IPlugVST) through the very entries a VST 2 host uses (dispatcher opcodes, processReplacing,
// processDoubleReplacing) and the base's parameter operations. So the state is exactly the VST 2
// bank chunk (the same writer and reader), the sound is the VST 2 build's sound, and every
// bad-input rule of the VST 2 adapter holds here too. What the effect tells its host (the editor's
// gestures, through the VST 2 host callback) is queued and handed to the CLAP host as parameter
// events in the next process or flush.
//
// The host sees a C object (clap::Plugin) whose functions come here through plugin_data; each
// checks that the object is one of ours before it looks further.
//
// Threads: every entry takes the plug-in mutex, as the VST 2 entries do; process holds it for the
// whole block, so a block's parameter events and audio form one step for the other threads.

#include <atomic>
#include <cstdint>
#include <vector>

#include "clap/ClapAbi.h"
#include "vst/IPlugVST.h"

class IPlugCLAP final
{
public:
  // Never changed: hosts store it in their projects.
  static constexpr const char* kPluginId = "org.torvo-mell.fuzz";
  // A state stream longer than this is refused: the chunk is a few dozen bytes.
  static constexpr int kMaxStateBytes = 1 << 20;
  // Editor events waiting for the host (begin, value, end each take one).
  static constexpr int kMaxPendingEvents = 256;
  // Parameters whose editor gestures are tracked (one bit each).
  static constexpr int kMaxGestureParams = 32;
  // The editor's tick on Linux, through the host's timer support.
  static constexpr uint32_t kTimerMs = 20;

  // The descriptor of the one plug-in (valid for the module's life).
  static const clap::PluginDescriptor* Descriptor();
  // A new plug-in object for host, or null when the effect could not be made. Calls nothing on
  // the host.
  static const clap::Plugin* Create(const clap::Host* host);

private:
  struct PendingEvent
  {
    uint16_t type;  // gesture begin, value, gesture end
    uint16_t paramIdx;
    double value;  // plain
  };

  explicit IPlugCLAP(IPlugVST* plug, const clap::Host* host);
  ~IPlugCLAP();

  // The object behind a plug-in pointer the host passes, or null when it is not one of ours.
  static IPlugCLAP* From(const clap::Plugin* plugin);

  static VstIntPtr VSTCALLBACK HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
  VstIntPtr Dispatch(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  // ---- clap::Plugin ----
  static bool CLAP_CALL Init(const clap::Plugin* plugin);
  static void CLAP_CALL Destroy(const clap::Plugin* plugin);
  static bool CLAP_CALL Activate(const clap::Plugin* plugin, double sampleRate, uint32_t minFrames,
                                 uint32_t maxFrames);
  static void CLAP_CALL Deactivate(const clap::Plugin* plugin);
  static bool CLAP_CALL StartProcessing(const clap::Plugin* plugin);
  static void CLAP_CALL StopProcessing(const clap::Plugin* plugin);
  static void CLAP_CALL ResetEffect(const clap::Plugin* plugin);
  static clap::ProcessStatus CLAP_CALL ProcessBlock(const clap::Plugin* plugin, const clap::Process* process);
  static const void* CLAP_CALL GetExtension(const clap::Plugin* plugin, const char* id);
  static void CLAP_CALL OnMainThread(const clap::Plugin* plugin);

  // ---- audio-ports, latency, tail ----
  static uint32_t CLAP_CALL PortCount(const clap::Plugin* plugin, bool isInput);
  static bool CLAP_CALL PortGet(const clap::Plugin* plugin, uint32_t index, bool isInput, clap::AudioPortInfo* info);
  static uint32_t CLAP_CALL LatencyGet(const clap::Plugin* plugin);
  static uint32_t CLAP_CALL TailGet(const clap::Plugin* plugin);

  // ---- params ----
  static uint32_t CLAP_CALL ParamCount(const clap::Plugin* plugin);
  static bool CLAP_CALL ParamGetInfo(const clap::Plugin* plugin, uint32_t index, clap::ParamInfo* info);
  static bool CLAP_CALL ParamGetValue(const clap::Plugin* plugin, clap::Id id, double* value);
  static bool CLAP_CALL ParamValueToText(const clap::Plugin* plugin, clap::Id id, double value, char* out,
                                         uint32_t capacity);
  static bool CLAP_CALL ParamTextToValue(const clap::Plugin* plugin, clap::Id id, const char* text, double* value);
  static void CLAP_CALL ParamFlush(const clap::Plugin* plugin, const clap::InputEvents* in,
                                   const clap::OutputEvents* out);

  // ---- state ----
  static bool CLAP_CALL StateSave(const clap::Plugin* plugin, const clap::OStream* stream);
  static bool CLAP_CALL StateLoad(const clap::Plugin* plugin, const clap::IStream* stream);

  // ---- gui, timer and fd support ----
  static bool CLAP_CALL GuiIsApiSupported(const clap::Plugin* plugin, const char* api, bool isFloating);
  static bool CLAP_CALL GuiGetPreferredApi(const clap::Plugin* plugin, const char** api, bool* isFloating);
  static bool CLAP_CALL GuiCreate(const clap::Plugin* plugin, const char* api, bool isFloating);
  static void CLAP_CALL GuiDestroy(const clap::Plugin* plugin);
  static bool CLAP_CALL GuiSetScale(const clap::Plugin* plugin, double scale);
  static bool CLAP_CALL GuiGetSize(const clap::Plugin* plugin, uint32_t* width, uint32_t* height);
  static bool CLAP_CALL GuiCanResize(const clap::Plugin* plugin);
  static bool CLAP_CALL GuiGetResizeHints(const clap::Plugin* plugin, clap::GuiResizeHints* hints);
  static bool CLAP_CALL GuiAdjustSize(const clap::Plugin* plugin, uint32_t* width, uint32_t* height);
  static bool CLAP_CALL GuiSetSize(const clap::Plugin* plugin, uint32_t width, uint32_t height);
  static bool CLAP_CALL GuiSetParent(const clap::Plugin* plugin, const clap::Window* window);
  static bool CLAP_CALL GuiSetTransient(const clap::Plugin* plugin, const clap::Window* window);
  static void CLAP_CALL GuiSuggestTitle(const clap::Plugin* plugin, const char* title);
  static bool CLAP_CALL GuiShow(const clap::Plugin* plugin);
  static bool CLAP_CALL GuiHide(const clap::Plugin* plugin);
  static void CLAP_CALL OnTimer(const clap::Plugin* plugin, clap::Id timerId);
  static void CLAP_CALL OnFd(const clap::Plugin* plugin, int fd, uint32_t flags);

  // A host value for parameter idx (plain; stepped parameters truncated as hosts do) applied as
  // VST 2 setParameter applies a value. NaN does nothing. Caller holds the mutex.
  void ApplyPlainValue(int idx, double value);
  // The plain value parameter idx would hold after ApplyPlainValue(value), without setting it.
  double PlainValueTaken(int idx, double value) const;
  // One input event, if it is a parameter value of ours.
  void ApplyEvent(const clap::EventHeader* event);
  // Applies every event of a list from the start index on, ignoring times.
  void ApplyAllEvents(const clap::InputEvents* in);
  // The editor's events to the host's queue, in order; those it does not take stay queued.
  void PushPending(const clap::OutputEvents* out);
  void QueueEvent(uint16_t type, int idx, double value);
  template <typename Sample>
  void RunSegments(const clap::Process* process, Sample* const* in, Sample* const* out);
  // An editor window can be made in this build; and this host can drive it.
  bool EditorSupported() const;
  bool EditorCanBeDriven() const;
  void StartEditorDriving();
  void StopEditorDriving();
  void CloseEditor();
  void EditorIdle();
  template <typename T>
  const T* HostExtension(const char* id) const;

  clap::Plugin mPlugin;  // what the host holds; pluginData points here
  const uint32_t mMagic;
  IPlugVST* mPlug;  // owned: closed through its dispatcher
  const clap::Host* mHost;
  const clap::HostParams* mHostParams = nullptr;
  const clap::HostTimerSupport* mHostTimers = nullptr;
  const clap::HostPosixFdSupport* mHostFds = nullptr;
  std::vector<double> mDefaults;  // each parameter's plain value in a fresh instance
  bool mInitialized = false;
  bool mActive = false;
  bool mProcessing = false;
  uint32_t mMaxFrames = 0;

  PendingEvent mPending[kMaxPendingEvents];
  int mPendingCount = 0;
  uint32_t mOpenGestures = 0;  // parameters whose gesture began (UI thread)

  bool mGuiCreated = false;
  bool mEditorOpen = false;
  bool mTimerRegistered = false;
  clap::Id mTimerId = clap::kInvalidId;
  int mFd = -1;  // registered with the host, or -1
};
