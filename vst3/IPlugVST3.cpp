#include "vst3/IPlugVST3.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "vst3/Vst3EditorView.h"
#include "vst3/Vst3Text.h"

using namespace vst3;

namespace
{

constexpr VstIntPtr kHostVstVersion = 2400;
constexpr int kParamTextSize = 64;

// The VST 2 speaker arrangement record of a channel count, for effSetSpeakerArrangement.
VstSpeakerArrangement SpeakersOf(int channels)
{
  VstSpeakerArrangement arr = {};
  arr.numChannels = channels;
  return arr;
}

// True when a reference argument is really a null pointer from the host. The reference's address
// passes through an empty asm statement so that the compiler cannot assume it is non-null.
template <typename T>
bool NullRef(T& ref)
{
  T* p = &ref;
  __asm__("" : "+r"(p));
  return p == nullptr;
}

ParamValue Limit01(ParamValue v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

int ChannelsOf(SpeakerArrangement arr) { return arr == kArrMono ? 1 : 2; }

bool Supported(SpeakerArrangement arr) { return arr == kArrMono || arr == kArrStereo; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and lifetime

IPlugVST3* IPlugVST3::Create()
{
  AEffect* effect = VSTCreateEffect(MakePlug, HostCallback);
  if (!effect) return nullptr;
  IPlugVST* plug = static_cast<IPlugVST*>(effect->object);
  IPlugVST3* shell = new (std::nothrow) IPlugVST3(plug);
  if (!shell)
  {
    IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return nullptr;
  }
  return shell;
}

IPlugVST3::IPlugVST3(IPlugVST* plug) : mPlug(plug)
{
  IMutexLock lock(mPlug);
  mPlug->GetAEffect()->user = this;
  for (int i = 0; i < mPlug->NParams(); ++i) mDefaults.push_back(mPlug->GetParam(i)->ToNormalized());
}

IPlugVST3::~IPlugVST3()
{
  terminate();
  AEffect* effect = mPlug->GetAEffect();
  {
    IMutexLock lock(mPlug);
    effect->user = nullptr;
  }
  IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

tresult VST3_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  void* found = nullptr;
  if (IID_FUnknown.Matches(iid) || IID_IPluginBase.Matches(iid) || IID_IComponent.Matches(iid))
    found = static_cast<IComponent*>(this);
  else if (IID_IAudioProcessor.Matches(iid))
    found = static_cast<IAudioProcessor*>(this);
  else if (IID_IProcessContextRequirements.Matches(iid))
    found = static_cast<IProcessContextRequirements*>(this);
  else if (IID_IUnitInfo.Matches(iid))
    found = static_cast<IUnitInfo*>(this);
  else if (IID_IEditController.Matches(iid))
    found = static_cast<IEditController*>(&mController);
  *obj = found;
  if (!found) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 VST3_API IPlugVST3::addRef() { return ++mRefs; }

uint32 VST3_API IPlugVST3::release()
{
  const uint32 left = --mRefs;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------------------------
// The effect's host

VstIntPtr VSTCALLBACK IPlugVST3::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                              void* ptr, float opt)
{
  if (opcode == audioMasterVersion) return kHostVstVersion;
  IPlugVST3* shell = effect ? static_cast<IPlugVST3*>(effect->user) : nullptr;
  if (!shell) return 0;
  switch (opcode)
  {
    case audioMasterBeginEdit:
    case audioMasterAutomate:
    case audioMasterEndEdit:
    {
      // The editor's gestures, on the UI thread. A VST 2 host takes a lone automation (a click, a
      // wheel notch, a typed value); a VST 3 host wants every value inside begin and end.
      if (index < 0 || index >= shell->mPlug->NParams() || index >= kMaxGestureParams) return 0;
      const uint32 bit = 1u << index;
      IComponentHandler* handler = shell->mHandler;
      const ParamID id = (ParamID) index;
      if (opcode == audioMasterBeginEdit)
      {
        if (!(shell->mOpenGestures & bit) && handler) handler->beginEdit(id);
        shell->mOpenGestures |= bit;
      }
      else if (opcode == audioMasterEndEdit)
      {
        if ((shell->mOpenGestures & bit) && handler) handler->endEdit(id);
        shell->mOpenGestures &= ~bit;
      }
      else if (handler)
      {
        // The value the parameter now holds, in full precision (the VST 2 callback's is a float).
        const ParamValue now = shell->mPlug->GetParam(index)->ToNormalized();
        const bool alone = !(shell->mOpenGestures & bit);
        if (alone) handler->beginEdit(id);
        handler->performEdit(id, now);
        if (alone) handler->endEdit(id);
      }
      return 1;
    }
    case audioMasterGetProductString:
      if (!ptr) return 0;
      vst3text::CopyField(static_cast<char*>(ptr), kVstMaxHostProductStrLen, shell->mHostName);
      return shell->mHostName[0] ? 1 : 0;
    default:
      return 0;
  }
}

VstIntPtr IPlugVST3::Dispatch(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  return IPlugVST::VSTDispatcher(mPlug->GetAEffect(), opCode, index, value, ptr, opt);
}

// ---------------------------------------------------------------------------------------------
// IPluginBase

tresult VST3_API IPlugVST3::initialize(FUnknown* context)
{
  IMutexLock lock(mPlug);
  if (mInitialized) return kResultFalse;
  mHostName[0] = '\0';
  if (context)
  {
    context->addRef();
    mHostContext = context;
    IHostApplication* app = nullptr;
    if (context->queryInterface(IID_IHostApplication.Data(), reinterpret_cast<void**>(&app)) == kResultOk && app)
    {
      String128 name = {};
      if (app->getName(name) == kResultOk) vst3text::FromUtf16(name, 128, mHostName, (int) sizeof mHostName);
      app->release();
    }
  }
  mInitialized = true;
  Dispatch(effOpen, 0, 0, nullptr, 0.0f);
  return kResultOk;
}

tresult VST3_API IPlugVST3::terminate()
{
  IMutexLock lock(mPlug);
  if (mActive) setActive(0);
  mProcessing = false;
  if (mHandler) mHandler->release();
  mHandler = nullptr;
  mOpenGestures = 0;
  if (mHostContext) mHostContext->release();
  mHostContext = nullptr;
  mInitialized = false;
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// IComponent

tresult VST3_API IPlugVST3::getControllerClassId(TUID) { return kNotImplemented; }

tresult VST3_API IPlugVST3::setIoMode(IoMode) { return kNotImplemented; }

int32 VST3_API IPlugVST3::getBusCount(MediaType type, BusDirection dir)
{
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult VST3_API IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  if (NullRef(bus) || type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  IMutexLock lock(mPlug);
  std::memset(&bus, 0, sizeof bus);
  bus.mediaType = kAudio;
  bus.direction = dir;
  bus.channelCount = ChannelsOf(dir == kInput ? mInputArr : mOutputArr);
  vst3text::ToUtf16(bus.name, 128, dir == kInput ? "Input" : "Output");
  bus.busType = kMain;
  bus.flags = kDefaultActive;
  return kResultOk;
}

tresult VST3_API IPlugVST3::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult VST3_API IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  IMutexLock lock(mPlug);
  mBusActive[dir] = state != 0;
  return kResultOk;
}

tresult VST3_API IPlugVST3::setActive(TBool state)
{
  IMutexLock lock(mPlug);
  const bool active = state != 0;
  if (active == mActive) return kResultOk;
  mActive = active;
  if (!active) mProcessing = false;
  Dispatch(effMainsChanged, 0, active ? 1 : 0, nullptr, 0.0f);
  return kResultOk;
}

bool IPlugVST3::ReadWholeStream(IBStream* stream, std::vector<unsigned char>& bytes)
{
  bytes.clear();
  if (!stream) return false;
  unsigned char buffer[4096];
  for (;;)
  {
    int32 got = 0;
    if (stream->read(buffer, (int32) sizeof buffer, &got) != kResultOk) return false;
    if (got <= 0) break;
    if (got > (int32) sizeof buffer) return false;  // a stream that claims more than it was asked for
    if (bytes.size() + (size_t) got > (size_t) kMaxStateBytes) return false;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return !bytes.empty();
}

bool IPlugVST3::ApplyChunk(const std::vector<unsigned char>& bytes)
{
  // The VST 2 reader, with the bank chunk's rules; the editor follows as it does there.
  const bool ok = Dispatch(effSetChunk, 0, (VstIntPtr) bytes.size(), const_cast<unsigned char*>(bytes.data()),
                           0.0f) == 1;
  mLastState = bytes;
  return ok;
}

tresult VST3_API IPlugVST3::setState(IBStream* state)
{
  if (!state) return kInvalidArgument;
  std::vector<unsigned char> bytes;
  try
  {
    if (!ReadWholeStream(state, bytes)) return kResultFalse;
    IMutexLock lock(mPlug);
    const bool ok = ApplyChunk(bytes);
    if (mHandler) mHandler->restartComponent(kParamValuesChanged);
    return ok ? kResultOk : kResultFalse;
  }
  catch (const std::bad_alloc&)
  {
    return kOutOfMemory;
  }
}

tresult VST3_API IPlugVST3::getState(IBStream* state)
{
  if (!state) return kInvalidArgument;
  IMutexLock lock(mPlug);
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data, 0.0f);
  if (size <= 0 || !data || size > INT_MAX) return kInternalError;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  int32 done = 0;
  while (done < (int32) size)
  {
    int32 written = 0;
    if (state->write(const_cast<unsigned char*>(bytes + done), (int32) size - done, &written) != kResultOk ||
        written <= 0)
      return kResultFalse;
    done += written;
  }
  return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// IAudioProcessor

void IPlugVST3::SetConnections()
{
  VstSpeakerArrangement in = SpeakersOf(ChannelsOf(mInputArr));
  VstSpeakerArrangement out = SpeakersOf(ChannelsOf(mOutputArr));
  Dispatch(effSetSpeakerArrangement, 0, (VstIntPtr) &in, &out, 0.0f);
}

tresult VST3_API IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                               int32 numOuts)
{
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kInvalidArgument;
  IMutexLock lock(mPlug);
  if (mActive || !Supported(inputs[0]) || !Supported(outputs[0])) return kResultFalse;
  mInputArr = inputs[0];
  mOutputArr = outputs[0];
  SetConnections();
  return kResultTrue;
}

tresult VST3_API IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  if (NullRef(arr) || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  IMutexLock lock(mPlug);
  arr = dir == kInput ? mInputArr : mOutputArr;
  return kResultTrue;
}

tresult VST3_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

uint32 VST3_API IPlugVST3::getLatencySamples()
{
  IMutexLock lock(mPlug);
  return (uint32) (mPlug->GetLatency() > 0 ? mPlug->GetLatency() : 0);
}

tresult VST3_API IPlugVST3::setupProcessing(ProcessSetup& setup)
{
  if (NullRef(setup)) return kInvalidArgument;
  if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock <= 0 ||
      (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64))
    return kInvalidArgument;
  IMutexLock lock(mPlug);
  mSampleSize = setup.symbolicSampleSize;
  // As a VST 2 host sets up: the rate, then the block size, each followed by the effect's reset
  // (so the same setup gives the same sound, down to the noise table each reset draws). The rate
  // goes in full precision, not as VST 2's float.
  mPlug->UpdateSampleRate(setup.sampleRate);
  mPlug->Reset();
  Dispatch(effSetBlockSize, 0, setup.maxSamplesPerBlock, nullptr, 0.0f);
  return kResultOk;
}

tresult VST3_API IPlugVST3::setProcessing(TBool state)
{
  IMutexLock lock(mPlug);
  if (state && !mActive) return kNotInitialized;
  mProcessing = state != 0;
  return kResultOk;
}

uint32 VST3_API IPlugVST3::getTailSamples() { return kNoTail; }

uint32 VST3_API IPlugVST3::getProcessContextRequirements() { return 0; }

bool IPlugVST3::IsParamId(ParamID id) const
{
  return id == kProgramParamId || id < (ParamID) mPlug->NParams();
}

int IPlugVST3::CurrentProgram() { return mPlug->GetCurrentPresetIdx(); }

int IPlugVST3::ProgramOfValue(ParamValue value) const
{
  const int last = mPlug->NPresets() - 1;
  const int program = (int) (Limit01(value) * (last + 1));
  return program > last ? last : program;
}

ParamValue IPlugVST3::ValueOfProgram(int program) const
{
  const int last = mPlug->NPresets() - 1;
  return last > 0 ? (double) program / last : 0.0;
}

double IPlugVST3::PlainValueOf(int idx, ParamValue value) const
{
  IParam param = *mPlug->GetParam(idx);
  param.SetFromNormalized(Limit01(value));
  return param.Value();
}

void IPlugVST3::ApplyValue(ParamID id, ParamValue value)
{
  if (std::isnan(value)) return;
  if (id == kProgramParamId)
  {
    const int program = ProgramOfValue(value);
    if (program != CurrentProgram()) Dispatch(effSetProgram, 0, program, nullptr, 0.0f);
    return;
  }
  mPlug->SetParameterFromHost((int) id, value);
}

bool IPlugVST3::LoadPoint(QueueCursor& c)
{
  while (c.next < c.count)
  {
    int32 offset = 0;
    ParamValue value = 0.0;
    if (c.queue->getPoint(c.next, offset, value) == kResultOk)
    {
      c.offset = offset < 0 ? 0 : offset;
      c.value = value;
      return true;
    }
    ++c.next;  // a point the host cannot give is skipped
  }
  return false;
}

template <typename Sample>
void IPlugVST3::SilenceOutputs(ProcessData& data)
{
  // The one output bus; a host's count beyond it is not trusted to have arrays behind it.
  if (data.numSamples <= 0 || data.numOutputs <= 0 || !data.outputs) return;
  AudioBusBuffers& bus = data.outputs[0];
  Sample** channels = reinterpret_cast<Sample**>(bus.channelBuffers32);
  if (!channels) return;
  for (int32 c = 0; c < bus.numChannels && c < 2; ++c)
    if (channels[c]) std::memset(channels[c], 0, sizeof(Sample) * (size_t) data.numSamples);
}

namespace
{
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

template <typename Sample>
void IPlugVST3::RunSegments(ProcessData& data, QueueCursor* cursors, int nCursors)
{
  const int n = data.numSamples;
  // The host's channel arrays of the main buses; a missing one reads silence or writes nowhere.
  Sample* hostIn[2] = {nullptr, nullptr};
  Sample* hostOut[2] = {nullptr, nullptr};
  if (data.numInputs > 0 && data.inputs && data.inputs[0].channelBuffers32)
  {
    Sample** channels = reinterpret_cast<Sample**>(data.inputs[0].channelBuffers32);
    for (int c = 0; c < 2 && c < data.inputs[0].numChannels; ++c) hostIn[c] = channels[c];
  }
  if (data.numOutputs > 0 && data.outputs)
  {
    data.outputs[0].silenceFlags = 0;
    if (data.outputs[0].channelBuffers32)
    {
      Sample** channels = reinterpret_cast<Sample**>(data.outputs[0].channelBuffers32);
      for (int c = 0; c < 2 && c < data.outputs[0].numChannels; ++c) hostOut[c] = channels[c];
    }
  }

  AEffect* effect = mPlug->GetAEffect();
  int pos = 0;
  for (;;)
  {
    // The points due at this frame take effect; the next point due ends the segment.
    int end = n;
    for (int i = 0; i < nCursors; ++i)
    {
      QueueCursor& c = cursors[i];
      while (c.next < c.count && c.offset <= pos)
      {
        ApplyValue(c.id, c.value);
        ++c.next;
        if (!LoadPoint(c)) break;
      }
      if (c.next < c.count && c.offset < end) end = c.offset;
    }
    Sample* in[2];
    Sample* out[2];
    for (int ch = 0; ch < 2; ++ch)
    {
      in[ch] = hostIn[ch] ? hostIn[ch] + pos : nullptr;
      out[ch] = hostOut[ch] ? hostOut[ch] + pos : nullptr;
    }
    RunEffect(effect, in, out, end - pos);
    pos = end;
    if (pos >= n) break;
  }
}

tresult VST3_API IPlugVST3::process(ProcessData& data)
{
  if (NullRef(data)) return kInvalidArgument;
  if (data.numSamples < 0 || (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64))
    return kInvalidArgument;
  IMutexLock lock(mPlug);

  // The block's parameter queues, each followed point by point.
  QueueCursor cursors[kMaxQueues];
  int nCursors = 0;
  if (IParameterChanges* changes = data.inputParameterChanges)
  {
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
      IParamValueQueue* queue = changes->getParameterData(i);
      if (!queue) continue;
      QueueCursor c = {queue, queue->getParameterId(), queue->getPointCount(), 0, 0, 0.0};
      if (!IsParamId(c.id) || c.count <= 0 || !LoadPoint(c)) continue;
      if (nCursors < kMaxQueues)
      {
        cursors[nCursors++] = c;
      }
      else
      {
        // Beyond the queues followed: the last value, at the start of the block.
        c.next = c.count - 1;
        if (LoadPoint(c)) ApplyValue(c.id, c.value);
      }
    }
  }

  const int programBefore = CurrentProgram();
  tresult result = kResultOk;
  if (!mActive)
  {
    // Out of order: the values are kept, the audio is silence.
    if (data.symbolicSampleSize == kSample32) SilenceOutputs<float>(data);
    else SilenceOutputs<double>(data);
    result = kNotInitialized;
  }
  else if (data.numSamples > 0)
  {
    if (data.symbolicSampleSize == kSample32) RunSegments<float>(data, cursors, nCursors);
    else RunSegments<double>(data, cursors, nCursors);
  }
  // What is left (a flush, or points at or past the block's end) holds from now on.
  for (int i = 0; i < nCursors; ++i)
  {
    QueueCursor& c = cursors[i];
    while (c.next < c.count)
    {
      ApplyValue(c.id, c.value);
      ++c.next;
      if (!LoadPoint(c)) break;
    }
  }
  if (CurrentProgram() != programBefore) mRestartPending = true;
  return result;
}

// ---------------------------------------------------------------------------------------------
// IUnitInfo

int32 VST3_API IPlugVST3::getUnitCount() { return 1; }

tresult VST3_API IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
  if (unitIndex != 0 || NullRef(info)) return kInvalidArgument;
  std::memset(&info, 0, sizeof info);
  info.id = kRootUnitId;
  info.parentUnitId = kNoParentUnitId;
  vst3text::ToUtf16(info.name, 128, "Root");
  info.programListId = kProgramListId;
  return kResultOk;
}

int32 VST3_API IPlugVST3::getProgramListCount() { return 1; }

tresult VST3_API IPlugVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
  if (listIndex != 0 || NullRef(info)) return kInvalidArgument;
  IMutexLock lock(mPlug);
  std::memset(&info, 0, sizeof info);
  info.id = kProgramListId;
  vst3text::ToUtf16(info.name, 128, "Programs");
  info.programCount = mPlug->NPresets();
  return kResultOk;
}

tresult VST3_API IPlugVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
  if (listId != kProgramListId || !name) return kInvalidArgument;
  IMutexLock lock(mPlug);
  if (programIndex < 0 || programIndex >= mPlug->NPresets()) return kInvalidArgument;
  vst3text::ToUtf16(name, 128, mPlug->PresetName(programIndex));
  return kResultOk;
}

tresult VST3_API IPlugVST3::getProgramInfo(ProgramListID, int32, CString, String128) { return kResultFalse; }

tresult VST3_API IPlugVST3::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }

tresult VST3_API IPlugVST3::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }

UnitID VST3_API IPlugVST3::getSelectedUnit() { return kRootUnitId; }

tresult VST3_API IPlugVST3::selectUnit(UnitID unitId) { return unitId == kRootUnitId ? kResultOk : kInvalidArgument; }

tresult VST3_API IPlugVST3::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                         UnitID& unitId)
{
  if (NullRef(unitId) || type != kAudio || (dir != kInput && dir != kOutput) || busIndex != 0) return kInvalidArgument;
  unitId = kRootUnitId;
  return kResultOk;
}

tresult VST3_API IPlugVST3::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

// ---------------------------------------------------------------------------------------------
// The editor view's link

bool IPlugVST3::ClaimEditor(Vst3EditorView* view)
{
  IMutexLock lock(mPlug);
  if (mEditorView && mEditorView != view) return false;
  mEditorView = view;
  return true;
}

void IPlugVST3::ReleaseEditor(Vst3EditorView* view)
{
  IMutexLock lock(mPlug);
  if (mEditorView == view) mEditorView = nullptr;
}

void IPlugVST3::DeliverPendingRestart()
{
  if (!mRestartPending.exchange(false)) return;
  IMutexLock lock(mPlug);
  if (mHandler) mHandler->restartComponent(kParamValuesChanged);
}

// ---------------------------------------------------------------------------------------------
// IEditController

tresult VST3_API IPlugVST3::Controller::setComponentState(IBStream* state)
{
  // One object: the component's state is the controller's. Bytes other than those the component
  // was last set from (a host that sets only the controller) are applied as the component's.
  if (!state) return kInvalidArgument;
  std::vector<unsigned char> bytes;
  try
  {
    if (!ReadWholeStream(state, bytes)) return kResultFalse;
    IMutexLock lock(mOwner.mPlug);
    if (bytes == mOwner.mLastState) return kResultOk;
    return mOwner.ApplyChunk(bytes) ? kResultOk : kResultFalse;
  }
  catch (const std::bad_alloc&)
  {
    return kOutOfMemory;
  }
}

// The controller keeps nothing of its own: everything is in the component's state.
tresult VST3_API IPlugVST3::Controller::setState(IBStream*) { return kResultOk; }
tresult VST3_API IPlugVST3::Controller::getState(IBStream*) { return kResultOk; }

int32 VST3_API IPlugVST3::Controller::getParameterCount() { return mOwner.mPlug->NParams() + 1; }

tresult VST3_API IPlugVST3::Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  IPlugVST* plug = mOwner.mPlug;
  if (NullRef(info) || paramIndex < 0 || paramIndex > plug->NParams()) return kInvalidArgument;
  IMutexLock lock(plug);
  std::memset(&info, 0, sizeof info);
  info.unitId = kRootUnitId;
  if (paramIndex == plug->NParams())
  {
    info.id = kProgramParamId;
    vst3text::ToUtf16(info.title, 128, "Program");
    vst3text::ToUtf16(info.shortTitle, 128, "Program");
    info.stepCount = plug->NPresets() - 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = kParamCanAutomate | kParamIsList | kParamIsProgramChange;
    return kResultOk;
  }
  const IParam* param = plug->GetParam(paramIndex);
  info.id = (ParamID) paramIndex;
  vst3text::ToUtf16(info.title, 128, param->Name());
  vst3text::ToUtf16(info.shortTitle, 128, param->Name());
  vst3text::ToUtf16(info.units, 128, param->Label());
  info.flags = kParamCanAutomate;
  if (param->IsWholeNumber())
  {
    const double steps = param->Step() > 0.0 ? (param->Max() - param->Min()) / param->Step() : 1.0;
    info.stepCount = steps >= 1.0 && steps < 1e6 ? (int32) (steps + 0.5) : 1;
    if (param->ValueTextCount() > 0) info.flags |= kParamIsList;
  }
  info.defaultNormalizedValue = mOwner.mDefaults[(size_t) paramIndex];
  return kResultOk;
}

tresult VST3_API IPlugVST3::Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                              String128 string)
{
  IPlugVST* plug = mOwner.mPlug;
  if (!string || !mOwner.IsParamId(id) || std::isnan(valueNormalized)) return kInvalidArgument;
  IMutexLock lock(plug);
  char text[kParamTextSize] = {};
  if (id == kProgramParamId)
  {
    vst3text::CopyField(text, (int) sizeof text, plug->PresetName(mOwner.ProgramOfValue(valueNormalized)));
  }
  else
  {
    // What VST 2's effGetParamDisplay shows once the value is set: the value as the parameter
    // takes it (whole-number kinds snap to their step), in the display's characters.
    plug->GetParam((int) id)->FormatForHost(mOwner.PlainValueOf((int) id, valueNormalized), false, text,
                                            kVstMaxParamStrLen);
  }
  vst3text::ToUtf16(string, 128, text);
  return kResultOk;
}

tresult VST3_API IPlugVST3::Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
  IPlugVST* plug = mOwner.mPlug;
  if (!string || NullRef(valueNormalized) || !mOwner.IsParamId(id)) return kInvalidArgument;
  char text[IParam::kTextSize] = {};
  vst3text::FromUtf16(string, 128, text, (int) sizeof text);
  IMutexLock lock(plug);
  if (id == kProgramParamId)
  {
    for (int i = 0; i < plug->NPresets(); ++i)
    {
      if (std::strcmp(plug->PresetName(i), text) == 0)
      {
        valueNormalized = mOwner.ValueOfProgram(i);
        return kResultOk;
      }
    }
    return kResultFalse;
  }
  // As the editor's value entry takes a typed text.
  const IParam* param = plug->GetParam((int) id);
  const double v = param->ToNormalized(param->ParseTypedText(text));
  if (std::isnan(v)) return kResultFalse;
  valueNormalized = v;
  return kResultOk;
}

ParamValue VST3_API IPlugVST3::Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
  IPlugVST* plug = mOwner.mPlug;
  if (!mOwner.IsParamId(id) || std::isnan(valueNormalized)) return valueNormalized;
  IMutexLock lock(plug);
  if (id == kProgramParamId) return mOwner.ProgramOfValue(valueNormalized);
  return mOwner.PlainValueOf((int) id, valueNormalized);
}

ParamValue VST3_API IPlugVST3::Controller::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
  IPlugVST* plug = mOwner.mPlug;
  if (!mOwner.IsParamId(id) || std::isnan(plainValue)) return plainValue;
  IMutexLock lock(plug);
  if (id == kProgramParamId)
  {
    const int last = plug->NPresets() - 1;
    if (last <= 0) return 0.0;
    const double v = plainValue / last;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
  }
  return plug->GetParam((int) id)->ToNormalized(plainValue);
}

ParamValue VST3_API IPlugVST3::Controller::getParamNormalized(ParamID id)
{
  IPlugVST* plug = mOwner.mPlug;
  if (!mOwner.IsParamId(id)) return 0.0;
  IMutexLock lock(plug);
  if (id == kProgramParamId) return mOwner.ValueOfProgram(mOwner.CurrentProgram());
  return plug->GetParam((int) id)->ToNormalized();
}

tresult VST3_API IPlugVST3::Controller::setParamNormalized(ParamID id, ParamValue value)
{
  IPlugVST* plug = mOwner.mPlug;
  if (!mOwner.IsParamId(id) || std::isnan(value)) return kInvalidArgument;
  IMutexLock lock(plug);
  const int programBefore = mOwner.CurrentProgram();
  mOwner.ApplyValue(id, value);
  if (id == kProgramParamId && mOwner.CurrentProgram() != programBefore && mOwner.mHandler)
    mOwner.mHandler->restartComponent(kParamValuesChanged);
  return kResultOk;
}

tresult VST3_API IPlugVST3::Controller::setComponentHandler(IComponentHandler* handler)
{
  IMutexLock lock(mOwner.mPlug);
  if (handler == mOwner.mHandler) return kResultOk;
  if (handler) handler->addRef();
  if (mOwner.mHandler) mOwner.mHandler->release();
  mOwner.mHandler = handler;
  return kResultOk;
}

IPlugView* VST3_API IPlugVST3::Controller::createView(FIDString name)
{
  if (!name || std::strcmp(name, kEditorViewType) != 0) return nullptr;
  if (!mOwner.mPlug->GetGraphics()) return nullptr;
  return new (std::nothrow) Vst3EditorView(&mOwner);
}
