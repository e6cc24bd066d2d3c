#include "clap/IPlugCLAP.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/Version.h"

using namespace clap;

namespace
{

constexpr VstIntPtr kHostVstVersion = 2400;
constexpr uint32_t kMagic = 0x636C6170;  // "clap"

#if defined(_WIN32)
constexpr const char* kEditorApi = kWindowApiWin32;
#else
constexpr const char* kEditorApi = kWindowApiX11;
#endif

const char* const kFeatures[] = {"audio-effect", "distortion", "stereo", nullptr};

const PluginDescriptor kDescriptor = {
    kVersion,
    IPlugCLAP::kPluginId,
    "Torvo-Mell",
    "quillbarrow",
    "",
    "",
    "",
    TORVO_VERSION_TEXT,
    "A guitar fuzz pedal with an optional loudspeaker-cabinet voicing",
    kFeatures,
};

// Copies text into a host's array of capacity bytes, cut to fit and zero-terminated.
void CopyText(char* out, size_t capacity, const char* text)
{
  if (!out || capacity == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n >= capacity) n = capacity - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// The entries of the effect for one sample type.
void RunEffect(AEffect* effect, float** in, float** out, int n)
{
  IPlugVST::VSTProcessReplacing(effect, in, out, n);
}
void RunEffect(AEffect* effect, double** in, double** out, int n)
{
  IPlugVST::VSTProcessDoubleReplacing(effect, in, out, n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and lifetime

const PluginDescriptor* IPlugCLAP::Descriptor() { return &kDescriptor; }

const Plugin* IPlugCLAP::Create(const Host* host)
{
  if (!host) return nullptr;
  AEffect* effect = VSTCreateEffect(MakePlug, HostCallback);
  if (!effect) return nullptr;
  IPlugVST* plug = static_cast<IPlugVST*>(effect->object);
  IPlugCLAP* shell = new (std::nothrow) IPlugCLAP(plug, host);
  if (!shell)
  {
    IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return nullptr;
  }
  return &shell->mPlugin;
}

IPlugCLAP::IPlugCLAP(IPlugVST* plug, const Host* host) : mMagic(kMagic), mPlug(plug), mHost(host)
{
  mPlugin.desc = &kDescriptor;
  mPlugin.pluginData = this;
  mPlugin.init = Init;
  mPlugin.destroy = Destroy;
  mPlugin.activate = Activate;
  mPlugin.deactivate = Deactivate;
  mPlugin.startProcessing = StartProcessing;
  mPlugin.stopProcessing = StopProcessing;
  mPlugin.reset = ResetEffect;
  mPlugin.process = ProcessBlock;
  mPlugin.getExtension = GetExtension;
  mPlugin.onMainThread = OnMainThread;
  IMutexLock lock(mPlug);
  mPlug->GetAEffect()->user = this;
  for (int i = 0; i < mPlug->NParams(); ++i) mDefaults.push_back(mPlug->GetParam(i)->Value());
}

IPlugCLAP::~IPlugCLAP()
{
  AEffect* effect = mPlug->GetAEffect();
  {
    IMutexLock lock(mPlug);
    effect->user = nullptr;
  }
  IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

IPlugCLAP* IPlugCLAP::From(const Plugin* plugin)
{
  // Ours have our destroy function and point back at themselves.
  if (!plugin || plugin->destroy != &IPlugCLAP::Destroy) return nullptr;
  IPlugCLAP* self = static_cast<IPlugCLAP*>(plugin->pluginData);
  if (!self || &self->mPlugin != plugin || self->mMagic != kMagic) return nullptr;
  return self;
}

template <typename T>
const T* IPlugCLAP::HostExtension(const char* id) const
{
  if (!mHost->getExtension) return nullptr;
  return static_cast<const T*>(mHost->getExtension(mHost, id));
}

bool CLAP_CALL IPlugCLAP::Init(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return false;
  IMutexLock lock(self->mPlug);
  if (self->mInitialized) return false;
  // The host's tables are kept only when every function the plug-in calls is there.
  const HostParams* params = self->HostExtension<HostParams>(kExtParams);
  self->mHostParams = params && params->rescan && params->requestFlush ? params : nullptr;
  const HostTimerSupport* timers = self->HostExtension<HostTimerSupport>(kExtTimerSupport);
  self->mHostTimers = timers && timers->registerTimer && timers->unregisterTimer ? timers : nullptr;
  const HostPosixFdSupport* fds = self->HostExtension<HostPosixFdSupport>(kExtPosixFdSupport);
  self->mHostFds = fds && fds->registerFd && fds->unregisterFd ? fds : nullptr;
  self->mInitialized = true;
  self->Dispatch(effOpen, 0, 0, nullptr, 0.0f);
  return true;
}

void CLAP_CALL IPlugCLAP::Destroy(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return;
  {
    IMutexLock lock(self->mPlug);
    self->CloseEditor();
    self->mGuiCreated = false;
    if (self->mActive) Deactivate(plugin);
  }
  delete self;
}

// ---------------------------------------------------------------------------------------------
// The effect's host

VstIntPtr VSTCALLBACK IPlugCLAP::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt)
{
  if (opcode == audioMasterVersion) return kHostVstVersion;
  IPlugCLAP* self = effect ? static_cast<IPlugCLAP*>(effect->user) : nullptr;
  if (!self) return 0;
  switch (opcode)
  {
    case audioMasterBeginEdit:
    case audioMasterAutomate:
    case audioMasterEndEdit:
    {
      // The editor's gestures, on the UI thread. A VST 2 host takes a lone automation (a click, a
      // wheel notch, a typed value); a CLAP host gets every value inside a gesture.
      IMutexLock lock(self->mPlug);
      if (index < 0 || index >= self->mPlug->NParams() || index >= kMaxGestureParams) return 0;
      const uint32_t bit = 1u << index;
      const double now = self->mPlug->GetParam(index)->Value();
      if (opcode == audioMasterBeginEdit)
      {
        if (!(self->mOpenGestures & bit)) self->QueueEvent(kEventParamGestureBegin, index, now);
        self->mOpenGestures |= bit;
      }
      else if (opcode == audioMasterEndEdit)
      {
        if (self->mOpenGestures & bit) self->QueueEvent(kEventParamGestureEnd, index, now);
        self->mOpenGestures &= ~bit;
      }
      else
      {
        const bool alone = !(self->mOpenGestures & bit);
        if (alone) self->QueueEvent(kEventParamGestureBegin, index, now);
        self->QueueEvent(kEventParamValue, index, now);
        if (alone) self->QueueEvent(kEventParamGestureEnd, index, now);
      }
      // A host that is not processing hands the events over in a flush it is asked for.
      if (!self->mProcessing && self->mHostParams) self->mHostParams->requestFlush(self->mHost);
      return 1;
    }
    case audioMasterGetProductString:
      if (!ptr) return 0;
      CopyText(static_cast<char*>(ptr), kVstMaxHostProductStrLen, self->mHost->name);
      return static_cast<char*>(ptr)[0] ? 1 : 0;
    default:
      return 0;
  }
}

VstIntPtr IPlugCLAP::Dispatch(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  return IPlugVST::VSTDispatcher(mPlug->GetAEffect(), opCode, index, value, ptr, opt);
}

void IPlugCLAP::QueueEvent(uint16_t type, int idx, double value)
{
  if (mPendingCount < kMaxPendingEvents)
  {
    mPending[mPendingCount++] = {type, (uint16_t) idx, value};
    return;
  }
  // Full (a host that neither processes nor flushes): a value replaces the last value of the same
  // parameter still waiting; gesture ends are never dropped (they replace the last event).
  for (int i = mPendingCount - 1; i >= 0; --i)
  {
    if (mPending[i].paramIdx == idx && mPending[i].type == kEventParamValue)
    {
      mPending[i].value = value;
      return;
    }
  }
  if (type == kEventParamGestureEnd) mPending[mPendingCount - 1] = {type, (uint16_t) idx, value};
}

void IPlugCLAP::PushPending(const OutputEvents* out)
{
  if (!out || !out->tryPush || mPendingCount == 0) return;
  int done = 0;
  for (; done < mPendingCount; ++done)
  {
    const PendingEvent& e = mPending[done];
    bool taken;
    if (e.type == kEventParamValue)
    {
      EventParamValue ev;
      std::memset(&ev, 0, sizeof ev);
      ev.header = {(uint32_t) sizeof ev, 0, kCoreEventSpace, kEventParamValue, kEventIsLive};
      ev.paramId = e.paramIdx;
      ev.cookie = nullptr;
      ev.noteId = -1;
      ev.portIndex = -1;
      ev.channel = -1;
      ev.key = -1;
      ev.value = e.value;
      taken = out->tryPush(out, &ev.header);
    }
    else
    {
      EventParamGesture ev;
      std::memset(&ev, 0, sizeof ev);
      ev.header = {(uint32_t) sizeof ev, 0, kCoreEventSpace, e.type, kEventIsLive};
      ev.paramId = e.paramIdx;
      taken = out->tryPush(out, &ev.header);
    }
    if (!taken) break;
  }
  // What the host did not take waits for the next block.
  std::memmove(mPending, mPending + done, sizeof(PendingEvent) * (size_t) (mPendingCount - done));
  mPendingCount -= done;
}

// ---------------------------------------------------------------------------------------------
// Activation and processing

bool CLAP_CALL IPlugCLAP::Activate(const Plugin* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return false;
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || maxFrames < 1 || maxFrames > (uint32_t) INT32_MAX ||
      minFrames > maxFrames)
    return false;
  IMutexLock lock(self->mPlug);
  if (!self->mInitialized || self->mActive) return false;
  // As a VST 2 host sets up: the rate, then the block size, each followed by the effect's reset
  // (so the same setup gives the same sound, down to the noise table each reset draws), then the
  // effect switched on. The rate goes in full precision, not as VST 2's float.
  self->mPlug->UpdateSampleRate(sampleRate);
  self->mPlug->Reset();
  self->Dispatch(effSetBlockSize, 0, (VstIntPtr) maxFrames, nullptr, 0.0f);
  self->Dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
  self->mMaxFrames = maxFrames;
  self->mActive = true;
  self->mProcessing = false;
  return true;
}

void CLAP_CALL IPlugCLAP::Deactivate(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return;
  IMutexLock lock(self->mPlug);
  if (!self->mActive) return;
  self->mActive = false;
  self->mProcessing = false;
  self->Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
}

bool CLAP_CALL IPlugCLAP::StartProcessing(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return false;
  IMutexLock lock(self->mPlug);
  if (!self->mActive) return false;
  self->mProcessing = true;
  return true;
}

void CLAP_CALL IPlugCLAP::StopProcessing(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return;
  IMutexLock lock(self->mPlug);
  self->mProcessing = false;
}

void CLAP_CALL IPlugCLAP::ResetEffect(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return;
  IMutexLock lock(self->mPlug);
  if (!self->mActive) return;
  // The effect's own reset keeps the filters' memory unless the rate changed (it redesigns them
  // then, from a cleared bank): a design for another rate and one for this rate again clear it.
  // Both designs are arithmetic on the bank in place, nothing allocated.
  IPlugVST* plug = self->mPlug;
  const double rate = plug->GetSampleRate();
  plug->UpdateSampleRate(rate * 2.0);
  plug->Reset();
  plug->UpdateSampleRate(rate);
  plug->Reset();
}

double IPlugCLAP::PlainValueTaken(int idx, double value) const
{
  IParam param = *mPlug->GetParam(idx);
  if (param.IsWholeNumber()) value = std::trunc(value);
  param.SetFromNormalized(param.ToNormalized(value));
  return param.Value();
}

void IPlugCLAP::ApplyPlainValue(int idx, double value)
{
  if (std::isnan(value) || idx < 0 || idx >= mPlug->NParams()) return;
  const IParam* param = mPlug->GetParam(idx);
  // Hosts turn a stepped parameter's value into a whole number by truncation; so does the effect.
  if (param->IsWholeNumber()) value = std::trunc(value);
  mPlug->SetParameterFromHost(idx, param->ToNormalized(value));
}

namespace
{
// The parameter value event behind a header, copied out (the host's memory may be unaligned), or
// false when the event is none of ours.
bool ReadParamValue(const EventHeader* event, EventParamValue* out)
{
  if (!event || event->spaceId != kCoreEventSpace || event->type != kEventParamValue ||
      event->size < sizeof(EventParamValue))
    return false;
  std::memcpy(out, event, sizeof *out);
  return true;
}

uint32_t EventCount(const InputEvents* in)
{
  return in && in->size && in->get ? in->size(in) : 0;
}
}  // namespace

void IPlugCLAP::ApplyEvent(const EventHeader* event)
{
  EventParamValue ev;
  if (!ReadParamValue(event, &ev) || ev.paramId >= (Id) mPlug->NParams()) return;
  ApplyPlainValue((int) ev.paramId, ev.value);
}

void IPlugCLAP::ApplyAllEvents(const InputEvents* in)
{
  const uint32_t count = EventCount(in);
  for (uint32_t i = 0; i < count; ++i) ApplyEvent(in->get(in, i));
}

template <typename Sample>
void IPlugCLAP::RunSegments(const Process* process, Sample* const* in, Sample* const* out)
{
  const int n = (int) process->framesCount;
  AEffect* effect = mPlug->GetAEffect();
  auto run = [&](int from, int to) {
    Sample* ins[2];
    Sample* outs[2];
    for (int c = 0; c < 2; ++c)
    {
      ins[c] = in[c] ? in[c] + from : nullptr;
      outs[c] = out[c] ? out[c] + from : nullptr;
    }
    RunEffect(effect, ins, outs, to - from);
  };
  // Each value takes effect at its frame: the frames before it are processed with the old value.
  // A time past the block applies after its last frame; a time before the one of an earlier event
  // (a list out of order) applies where processing stands.
  const InputEvents* events = process->inEvents;
  const uint32_t count = EventCount(events);
  int pos = 0;
  for (uint32_t i = 0; i < count; ++i)
  {
    const EventHeader* event = events->get(events, i);
    EventParamValue ev;
    if (!ReadParamValue(event, &ev)) continue;
    const int at = ev.header.time > (uint32_t) n ? n : (int) ev.header.time;
    if (at > pos)
    {
      run(pos, at);
      pos = at;
    }
    ApplyEvent(event);
  }
  if (pos < n) run(pos, n);
}

ProcessStatus CLAP_CALL IPlugCLAP::ProcessBlock(const Plugin* plugin, const Process* process)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !process) return kProcessError;
  IMutexLock lock(self->mPlug);
  if (!self->mActive || !self->mProcessing || process->framesCount > (uint32_t) INT32_MAX)
  {
    // Out of order: the host's values are kept, nothing is written.
    self->ApplyAllEvents(process->inEvents);
    return kProcessError;
  }

  // The main ports; a missing one reads silence or writes nowhere.
  const AudioBuffer* inPort =
      process->audioInputsCount > 0 && process->audioInputs ? &process->audioInputs[0] : nullptr;
  const AudioBuffer* outPort =
      process->audioOutputsCount > 0 && process->audioOutputs ? &process->audioOutputs[0] : nullptr;
  const bool out32 = outPort && outPort->data32;
  const bool out64 = outPort && !outPort->data32 && outPort->data64;
  const bool in32 = inPort && inPort->data32;
  const bool in64 = inPort && !inPort->data32 && inPort->data64;
  // The ports require a common sample size.
  if ((in32 && out64) || (in64 && out32))
  {
    self->ApplyAllEvents(process->inEvents);
    return kProcessError;
  }
  if (out64 || (!out32 && in64))
  {
    double* in[2] = {nullptr, nullptr};
    double* out[2] = {nullptr, nullptr};
    for (uint32_t c = 0; in64 && c < 2 && c < inPort->channelCount; ++c) in[c] = inPort->data64[c];
    for (uint32_t c = 0; out64 && c < 2 && c < outPort->channelCount; ++c) out[c] = outPort->data64[c];
    self->RunSegments<double>(process, in, out);
  }
  else
  {
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    for (uint32_t c = 0; in32 && c < 2 && c < inPort->channelCount; ++c) in[c] = inPort->data32[c];
    for (uint32_t c = 0; out32 && c < 2 && c < outPort->channelCount; ++c) out[c] = outPort->data32[c];
    self->RunSegments<float>(process, in, out);
  }
  if (outPort) process->audioOutputs[0].constantMask = 0;
  self->PushPending(process->outEvents);
  // The effect adds a faint noise to its input, so its output is never exactly silent.
  return kProcessContinue;
}

void CLAP_CALL IPlugCLAP::OnMainThread(const Plugin*) {}

// ---------------------------------------------------------------------------------------------
// Extensions

const void* CLAP_CALL IPlugCLAP::GetExtension(const Plugin* plugin, const char* id)
{
  static const PluginAudioPorts audioPorts = {PortCount, PortGet};
  static const PluginParams params = {ParamCount, ParamGetInfo, ParamGetValue, ParamValueToText, ParamTextToValue,
                                      ParamFlush};
  static const PluginState state = {StateSave, StateLoad};
  static const PluginLatency latency = {LatencyGet};
  static const PluginTail tail = {TailGet};
  static const PluginGui gui = {GuiIsApiSupported, GuiGetPreferredApi, GuiCreate,       GuiDestroy,
                                GuiSetScale,       GuiGetSize,         GuiCanResize,    GuiGetResizeHints,
                                GuiAdjustSize,     GuiSetSize,         GuiSetParent,    GuiSetTransient,
                                GuiSuggestTitle,   GuiShow,            GuiHide};
  static const PluginTimerSupport timer = {OnTimer};
  static const PluginPosixFdSupport fd = {OnFd};

  IPlugCLAP* self = From(plugin);
  if (!self || !id) return nullptr;
  if (std::strcmp(id, kExtAudioPorts) == 0) return &audioPorts;
  if (std::strcmp(id, kExtParams) == 0) return &params;
  if (std::strcmp(id, kExtState) == 0) return &state;
  if (std::strcmp(id, kExtLatency) == 0) return &latency;
  if (std::strcmp(id, kExtTail) == 0) return &tail;
  if (std::strcmp(id, kExtGui) == 0)
  {
#if defined(TORVO_CLAP_EDITOR_WINDOW)
    return self->mPlug->GetGraphics() ? &gui : nullptr;
#else
    return nullptr;
#endif
  }
#if !defined(_WIN32)
  if (std::strcmp(id, kExtTimerSupport) == 0) return &timer;
  if (std::strcmp(id, kExtPosixFdSupport) == 0) return &fd;
#else
  (void) timer;
  (void) fd;
#endif
  return nullptr;
}

uint32_t CLAP_CALL IPlugCLAP::PortCount(const Plugin* plugin, bool) { return From(plugin) ? 1 : 0; }

bool CLAP_CALL IPlugCLAP::PortGet(const Plugin* plugin, uint32_t index, bool isInput, AudioPortInfo* info)
{
  if (!From(plugin) || !info || index != 0) return false;
  std::memset(info, 0, sizeof *info);
  info->id = 0;
  CopyText(info->name, sizeof info->name, isInput ? "Input" : "Output");
  info->flags = kAudioPortIsMain | kAudioPortSupports64Bits | kAudioPortRequiresCommonSampleSize;
  info->channelCount = 2;
  info->portType = kPortStereo;
  info->inPlacePair = 0;  // the other port's id: in and out may be the same buffers
  return true;
}

uint32_t CLAP_CALL IPlugCLAP::LatencyGet(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return 0;
  IMutexLock lock(self->mPlug);
  return (uint32_t) (self->mPlug->GetLatency() > 0 ? self->mPlug->GetLatency() : 0);
}

uint32_t CLAP_CALL IPlugCLAP::TailGet(const Plugin*) { return 0; }

// ---------------------------------------------------------------------------------------------
// Parameters

uint32_t CLAP_CALL IPlugCLAP::ParamCount(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  return self ? (uint32_t) self->mPlug->NParams() : 0;
}

bool CLAP_CALL IPlugCLAP::ParamGetInfo(const Plugin* plugin, uint32_t index, ParamInfo* info)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !info || index >= (uint32_t) self->mPlug->NParams()) return false;
  IMutexLock lock(self->mPlug);
  const IParam* param = self->mPlug->GetParam((int) index);
  std::memset(info, 0, sizeof *info);
  info->id = index;
  info->flags = kParamIsAutomatable;
  if (param->IsWholeNumber())
  {
    info->flags |= kParamIsStepped;
    if (param->ValueTextCount() > 0) info->flags |= kParamIsEnum;
  }
  info->cookie = nullptr;
  CopyText(info->name, sizeof info->name, param->Name());
  info->module[0] = '\0';
  info->minValue = param->Min();
  info->maxValue = param->Max();
  info->defaultValue = self->mDefaults[index];
  return true;
}

bool CLAP_CALL IPlugCLAP::ParamGetValue(const Plugin* plugin, Id id, double* value)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !value || id >= (Id) self->mPlug->NParams()) return false;
  IMutexLock lock(self->mPlug);
  *value = self->mPlug->GetParam((int) id)->Value();
  return true;
}

bool CLAP_CALL IPlugCLAP::ParamValueToText(const Plugin* plugin, Id id, double value, char* out, uint32_t capacity)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !out || capacity == 0 || id >= (Id) self->mPlug->NParams() || std::isnan(value)) return false;
  IMutexLock lock(self->mPlug);
  // What VST 2's effGetParamDisplay shows once the value is set: the value as the parameter takes
  // it, in the display's characters.
  char text[IParam::kTextSize] = {};
  self->mPlug->GetParam((int) id)->FormatForHost(self->PlainValueTaken((int) id, value), false, text,
                                                 kVstMaxParamStrLen);
  CopyText(out, capacity, text);
  return true;
}

bool CLAP_CALL IPlugCLAP::ParamTextToValue(const Plugin* plugin, Id id, const char* text, double* value)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !text || !value || id >= (Id) self->mPlug->NParams()) return false;
  IMutexLock lock(self->mPlug);
  // As the editor's value entry takes a typed text, limited to the range as the entry's value is.
  const IParam* param = self->mPlug->GetParam((int) id);
  const double typed = param->ParseTypedText(text);
  if (std::isnan(typed)) return false;
  *value = self->PlainValueTaken((int) id, typed);
  return true;
}

void CLAP_CALL IPlugCLAP::ParamFlush(const Plugin* plugin, const InputEvents* in, const OutputEvents* out)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return;
  IMutexLock lock(self->mPlug);
  self->ApplyAllEvents(in);
  self->PushPending(out);
}

// ---------------------------------------------------------------------------------------------
// State: the VST 2 bank chunk

bool CLAP_CALL IPlugCLAP::StateSave(const Plugin* plugin, const OStream* stream)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !stream || !stream->write) return false;
  std::vector<unsigned char> bytes;
  try
  {
    IMutexLock lock(self->mPlug);
    void* data = nullptr;
    const VstIntPtr size = self->Dispatch(effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || !data || size > kMaxStateBytes) return false;
    const unsigned char* b = static_cast<const unsigned char*>(data);
    bytes.assign(b, b + size);
  }
  catch (const std::bad_alloc&)
  {
    return false;
  }
  // The stream may take fewer bytes than offered: the rest goes in further writes.
  size_t done = 0;
  while (done < bytes.size())
  {
    const int64_t wrote = stream->write(stream, bytes.data() + done, (uint64_t) (bytes.size() - done));
    if (wrote <= 0 || (uint64_t) wrote > (uint64_t) (bytes.size() - done)) return false;
    done += (size_t) wrote;
  }
  return true;
}

bool CLAP_CALL IPlugCLAP::StateLoad(const Plugin* plugin, const IStream* stream)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !stream || !stream->read) return false;
  std::vector<unsigned char> bytes;
  try
  {
    // Everything the stream holds, read in pieces of any size until it ends.
    unsigned char buffer[4096];
    for (;;)
    {
      const int64_t got = stream->read(stream, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0 || got > (int64_t) sizeof buffer) return false;
      if (bytes.size() + (size_t) got > (size_t) kMaxStateBytes) return false;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (bytes.empty()) return false;

    IMutexLock lock(self->mPlug);
    // What is there now, to go back to when the reader refuses the bytes.
    void* data = nullptr;
    const VstIntPtr size = self->Dispatch(effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || !data) return false;
    const std::vector<unsigned char> before(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    if (self->Dispatch(effSetChunk, 0, (VstIntPtr) bytes.size(), bytes.data(), 0.0f) != 1)
    {
      self->Dispatch(effSetChunk, 0, (VstIntPtr) before.size(), const_cast<unsigned char*>(before.data()), 0.0f);
      return false;
    }
  }
  catch (const std::bad_alloc&)
  {
    return false;
  }
  // The reader set the editor's controls; the host reads the values again.
  if (self->mHostParams) self->mHostParams->rescan(self->mHost, kParamRescanValues);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The editor

bool IPlugCLAP::EditorSupported() const
{
  if (!mPlug->GetGraphics()) return false;
#if defined(TORVO_CLAP_EDITOR_WINDOW)
  return true;
#else
  // A build whose editor has no window system (the headless stand-in) has nothing to embed.
  return false;
#endif
}

bool IPlugCLAP::EditorCanBeDriven() const
{
#if defined(_WIN32)
  return true;
#else
  // Nothing but the host's loop may drive the editor here: without a timer or the connection
  // watched, it would never redraw or take input, so no editor is made for such a host (its
  // scanner may still lack both: the API is supported all the same).
  return mHostTimers || mHostFds;
#endif
}

bool CLAP_CALL IPlugCLAP::GuiIsApiSupported(const Plugin* plugin, const char* api, bool isFloating)
{
  IPlugCLAP* self = From(plugin);
  return self && api && !isFloating && std::strcmp(api, kEditorApi) == 0 && self->EditorSupported();
}

bool CLAP_CALL IPlugCLAP::GuiGetPreferredApi(const Plugin* plugin, const char** api, bool* isFloating)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !api || !isFloating || !self->EditorSupported()) return false;
  *api = kEditorApi;
  *isFloating = false;
  return true;
}

bool CLAP_CALL IPlugCLAP::GuiCreate(const Plugin* plugin, const char* api, bool isFloating)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !GuiIsApiSupported(plugin, api, isFloating)) return false;
  if (self->mGuiCreated || !self->EditorCanBeDriven()) return false;
  // Nothing shows yet: the window is made in the host's parent.
  self->mGuiCreated = true;
  return true;
}

void CLAP_CALL IPlugCLAP::GuiDestroy(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  if (!self) return;
  self->CloseEditor();
  self->mGuiCreated = false;
}

bool CLAP_CALL IPlugCLAP::GuiSetScale(const Plugin*, double) { return false; }

bool CLAP_CALL IPlugCLAP::GuiGetSize(const Plugin* plugin, uint32_t* width, uint32_t* height)
{
  IPlugCLAP* self = From(plugin);
  IGraphicsLink* graphics = self ? self->mPlug->GetGraphics() : nullptr;
  if (!graphics || !width || !height) return false;
  *width = (uint32_t) graphics->Width();
  *height = (uint32_t) graphics->Height();
  return true;
}

bool CLAP_CALL IPlugCLAP::GuiCanResize(const Plugin*) { return false; }

bool CLAP_CALL IPlugCLAP::GuiGetResizeHints(const Plugin*, GuiResizeHints*) { return false; }

bool CLAP_CALL IPlugCLAP::GuiAdjustSize(const Plugin* plugin, uint32_t* width, uint32_t* height)
{
  // One size only: whatever is asked, this is it.
  return GuiGetSize(plugin, width, height);
}

bool CLAP_CALL IPlugCLAP::GuiSetSize(const Plugin* plugin, uint32_t width, uint32_t height)
{
  uint32_t w = 0, h = 0;
  return GuiGetSize(plugin, &w, &h) && w == width && h == height;
}

bool CLAP_CALL IPlugCLAP::GuiSetParent(const Plugin* plugin, const Window* window)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !window || !window->api || std::strcmp(window->api, kEditorApi) != 0) return false;
  if (!self->mGuiCreated || self->mEditorOpen) return false;
#if defined(_WIN32)
  void* parent = window->win32;
#else
  void* parent = reinterpret_cast<void*>((uintptr_t) window->x11);
#endif
  if (!parent) return false;
  if (self->Dispatch(effEditOpen, 0, 0, parent, 0.0f) != 1) return false;
  self->mEditorOpen = true;
  self->StartEditorDriving();
  return true;
}

bool CLAP_CALL IPlugCLAP::GuiSetTransient(const Plugin*, const Window*) { return false; }

void CLAP_CALL IPlugCLAP::GuiSuggestTitle(const Plugin*, const char*) {}

// The editor is a child of the host's window and shows and hides with it.
bool CLAP_CALL IPlugCLAP::GuiShow(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  return self && self->mEditorOpen;
}

bool CLAP_CALL IPlugCLAP::GuiHide(const Plugin* plugin)
{
  IPlugCLAP* self = From(plugin);
  return self && self->mEditorOpen;
}

void IPlugCLAP::StartEditorDriving()
{
#if !defined(_WIN32)
  if (mHostTimers && !mTimerRegistered)
  {
    clap::Id id = kInvalidId;
    if (mHostTimers->registerTimer(mHost, kTimerMs, &id))
    {
      mTimerRegistered = true;
      mTimerId = id;
    }
  }
  IGraphicsLink* graphics = mPlug->GetGraphics();
  const int fd = graphics ? graphics->EventSource() : -1;
  if (mHostFds && fd >= 0 && mFd < 0 && mHostFds->registerFd(mHost, fd, kFdRead | kFdError)) mFd = fd;
#endif
}

void IPlugCLAP::StopEditorDriving()
{
  if (mTimerRegistered && mHostTimers) mHostTimers->unregisterTimer(mHost, mTimerId);
  mTimerRegistered = false;
  mTimerId = kInvalidId;
  if (mFd >= 0 && mHostFds) mHostFds->unregisterFd(mHost, mFd);
  mFd = -1;
}

void IPlugCLAP::CloseEditor()
{
  if (!mEditorOpen) return;
  StopEditorDriving();
  Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
  mEditorOpen = false;
}

void IPlugCLAP::EditorIdle()
{
  if (mEditorOpen) Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
}

void CLAP_CALL IPlugCLAP::OnTimer(const Plugin* plugin, Id timerId)
{
  IPlugCLAP* self = From(plugin);
  if (!self || !self->mTimerRegistered || timerId != self->mTimerId) return;
  self->EditorIdle();
}

void CLAP_CALL IPlugCLAP::OnFd(const Plugin* plugin, int fd, uint32_t)
{
  IPlugCLAP* self = From(plugin);
  if (!self || fd < 0 || fd != self->mFd) return;
  self->EditorIdle();
  // A connection that failed (the X server went away) stays readable for ever: stop watching it
  // rather than have the host's loop call us without end. The timer goes on; the editor is closed
  // by the host as usual.
  IGraphicsLink* graphics = self->mPlug->GetGraphics();
  if (self->mFd >= 0 && (!graphics || graphics->EventSource() != self->mFd))
  {
    if (self->mHostFds) self->mHostFds->unregisterFd(self->mHost, self->mFd);
    self->mFd = -1;
  }
}
