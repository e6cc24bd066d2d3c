#include "lv2/IPlugLV2.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

constexpr VstIntPtr kHostVstVersion = 2400;

// Frames handed to the VST 2 entry at a time: its frame count is a signed 32-bit number, and a whole
// number of block sizes keeps its slices where one long call would put them.
constexpr uint32_t kMaxFramesPerCall = 256u * IPlugLV2::kBlockSize;

uint32_t BitsOf(float v)
{
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

IPlugLV2* IPlugLV2::Create(double sampleRate)
{
  // The filter design needs a positive, finite rate; any such rate gives finite output (the
  // sections that cannot be designed there pass their signal unchanged).
  if (!std::isfinite(sampleRate) || !(sampleRate > 0.0)) return nullptr;
  AEffect* effect = VSTCreateEffect(MakePlug, HostCallback);
  if (!effect) return nullptr;
  IPlugVST* plug = static_cast<IPlugVST*>(effect->object);
  IPlugLV2* shell = new (std::nothrow) IPlugLV2(plug);
  if (!shell)
  {
    IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return nullptr;
  }
  // What a VST 2 host does with a new effect: open it, give it the rate and the block size, each
  // followed by the effect's reset, so that the same steps give the same noise table. The rate goes
  // in full precision, not as VST 2's float.
  IMutexLock lock(plug);
  shell->Dispatch(effOpen, 0, 0, nullptr, 0.0f);
  plug->UpdateSampleRate(sampleRate);
  plug->Reset();
  shell->Dispatch(effSetBlockSize, 0, kBlockSize, nullptr, 0.0f);
  return shell;
}

IPlugLV2::IPlugLV2(IPlugVST* plug) : mPlug(plug)
{
  IMutexLock lock(mPlug);
  mPlug->GetAEffect()->user = this;
}

IPlugLV2::~IPlugLV2()
{
  AEffect* effect = mPlug->GetAEffect();
  {
    IMutexLock lock(mPlug);
    if (mActive) Deactivate();
    effect->user = nullptr;
  }
  IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

// The effect's host: this adapter knows no host name and passes nothing on (the effect has no
// editor here, so it never reports a gesture).
VstIntPtr VSTCALLBACK IPlugLV2::HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
  return opcode == audioMasterVersion ? kHostVstVersion : 0;
}

VstIntPtr IPlugLV2::Dispatch(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
  return IPlugVST::VSTDispatcher(mPlug->GetAEffect(), opCode, index, value, ptr, opt);
}

void IPlugLV2::ConnectPort(uint32_t port, void* data)
{
  if (port < kFirstControl)
    mAudio[port] = static_cast<float*>(data);
  else if (port < kNumPorts)
    mControls[port - kFirstControl] = static_cast<const float*>(data);
}

void IPlugLV2::Activate()
{
  IMutexLock lock(mPlug);
  if (mActive) return;
  mActive = true;
  Dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
}

void IPlugLV2::Deactivate()
{
  IMutexLock lock(mPlug);
  if (!mActive) return;
  mActive = false;
  Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
}

void IPlugLV2::TakeControls()
{
  for (int i = 0; i < kNumControls; ++i)
  {
    const float* port = mControls[i];
    if (!port) continue;
    const float value = *port;
    const uint32_t bits = BitsOf(value);
    if (mTakenAny[i] && bits == mTaken[i]) continue;
    mTaken[i] = bits;
    mTakenAny[i] = true;
    // VST 2 setParameter's reactions: NaN changes nothing, the rest is limited to 0..1.
    mPlug->SetParameterFromHost(i, (double) value);
  }
}

void IPlugLV2::Run(uint32_t frames)
{
  IMutexLock lock(mPlug);
  TakeControls();
  AEffect* effect = mPlug->GetAEffect();
  for (uint32_t done = 0; done < frames;)
  {
    const uint32_t n = frames - done < kMaxFramesPerCall ? frames - done : kMaxFramesPerCall;
    // A missing array stays null: the VST 2 entry reads silence for it or writes into a sink.
    float* in[kNumAudioIn];
    float* out[kNumAudioOut];
    for (int c = 0; c < kNumAudioIn; ++c) in[c] = mAudio[kInL + c] ? mAudio[kInL + c] + done : nullptr;
    for (int c = 0; c < kNumAudioOut; ++c) out[c] = mAudio[kOutL + c] ? mAudio[kOutL + c] + done : nullptr;
    IPlugVST::VSTProcessReplacing(effect, in, out, (VstInt32) n);
    done += n;
  }
}
