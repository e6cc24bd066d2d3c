#include "effect/PlugExample.h"

#include <cstdint>

#include "effect/FuzzKernel.h"
#include "effect/FuzzKernelPlain.h"
#include "effect/PedalParameters.h"
#include "effect/Version.h"

#ifndef TORVO_NO_EDITOR
#include "editor/IGraphicsWin.h"
#include "effect/EditorLayout.h"
#include "effect/StompSwitch.h"
#endif

namespace {

constexpr int FourCC(char a, char b, char c, char d)
{
  return (int) (((unsigned) (unsigned char) a << 24) | ((unsigned) (unsigned char) b << 16)
                | ((unsigned) (unsigned char) c << 8) | (unsigned) (unsigned char) d);
}

constexpr int kVendorVersion = TORVO_VERSION_CODE;  // 0x00020300 for 2.3.0
constexpr int kUniqueID = FourCC('k', 'v', '9', 'e');
constexpr int kMfrID = FourCC('N', 'x', 'l', 'o');

// Truncation toward zero of a stored choice value, without converting out-of-range values:
// 0 for (-1, 1), 1 for [1, 2), -1 for anything else (NaN included).
int ChoiceOf(double value)
{
  if (value > -1 && value < 1)
    return 0;
  if (value >= 1 && value < 2)
    return 1;
  return -1;
}

}  // namespace

PlugExample::PlugExample(audioMasterCallback hostCallback)
    : IPlugVST(hostCallback, kNumParams, "1-1 2-2", kNumPresets, "Torvo-Mell", "", "quillbarrow",
               kVendorVersion, kUniqueID, kMfrID, 0, false, false, false)
{
  IParam* params[kNumParams];
  for (int i = 0; i < kNumParams; ++i) params[i] = GetParam(i);
  PedalParameters::Define(params);

  // Preset 0 is louder; the other fifteen hold the defaults.
  AddPreset("Init", 1.0, 0.5, 1, 1);
  FillPresets("Init", kNumPresets - 1);

#ifndef TORVO_NO_EDITOR
  // ---- Editor ----
  // The pedal's editor is built here: its graphics object and controls, the LED's index kept in
  // ledControlIndex, and the finished graphics handed to the base with ConnectGraphics.
  ledControlIndex = 0;
  ConnectGraphics(MakePedalEditor(this, &stompSwitch, &ledControlIndex));
#endif
}

PlugExample::~PlugExample() = default;

void PlugExample::OnParamChange(int paramIdx)
{
  IMutexLock lock(this);
  const IParam* param = GetParam(paramIdx);
  if (!param)
    return;
  const double value = param->Value();
  switch (paramIdx)
  {
    case kLevel:
      level = value;
      break;
    case kAttack:
      attack = value;
      drive = value * 25;
      break;
    case kEffect:
    {
      const int v = ChoiceOf(value);
      if (v == 0 || v == 1)
      {
        // The LED follows first, then the effect itself.
        if (IGraphicsLink* graphics = GetGraphics())
          graphics->SetControlValue(ledControlIndex, v == 1 ? 1.0 : 0.0);
        effectOn = v == 1;
      }
      break;
    }
    case kCabinet:
    {
      const int v = ChoiceOf(value);
      if (v == 0 || v == 1)
        cabinetOn = v == 1;
      break;
    }
    default:
      break;
  }
}

void PlugExample::Reset()
{
  IMutexLock lock(this);
  rate = GetSampleRate();
  RefillNoise(ownNoise->v);
  noise = ownNoise->v;
  if (!(rate == designedRate))
  {
    designedRate = rate;
    ClearFilterBank(bank);
    DesignFilterBank(bank, rate);
  }
}

namespace {

inline bool IsFinite(double v)
{
  return v - v == 0;  // NaN for infinities and NaN
}

// Writes 0.0 over every non-finite sample of both outputs (which may be the same memory).
void SilenceNonFinite(double** outputs, int nFrames)
{
  double* out0 = outputs[0];
  double* out1 = outputs[1];
  for (int i = 0; i < nFrames; ++i)
  {
    if (!IsFinite(out0[i]))
      out0[i] = 0.0;
    if (!IsFinite(out1[i]))
      out1[i] = 0.0;
  }
}

inline bool ShortSamplesFinite(const double* v, int nFrames)
{
  bool finite = true;
  for (int i = 0; i < nFrames; ++i)
    finite = finite && IsFinite(v[i]);
  return finite;
}

// True when an output array overlaps an input array within the block.
inline bool WritesOverInputs(double** inputs, double** outputs, int nFrames)
{
  const std::uintptr_t bytes = (std::uintptr_t) nFrames * sizeof(double);
  for (int o = 0; o < 2; ++o)
    for (int i = 0; i < 2; ++i)
    {
      const std::uintptr_t out = (std::uintptr_t) outputs[o];
      const std::uintptr_t in = (std::uintptr_t) inputs[i];
      if (out < in + bytes && in < out + bytes)
        return true;
    }
  return false;
}

// The shortest blocks check their few values right here.
inline bool ShortSumsFinite(const double* in0, const double* in1, int nFrames)
{
  bool finite = true;
  for (int i = 0; i < nFrames; ++i)
    finite = finite && IsFinite(in1[i] + in0[i]);
  return finite;
}

}  // namespace

void PlugExample::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames)
{
  if (nFrames <= 0)
    return;
  if (effectOn)
  {
    // The chain at the fastest instruction-set level of this processor (same samples as the
    // plain loop, bit for bit); the shortest blocks take the plain loop right here. Blocks with
    // a non-finite sum take the careful path, out of line.
    if (nFrames < kFuzzScheduleShortest)
    {
      if (ShortSumsFinite(inputs[0], inputs[1], nFrames))
        RunFuzzPlainInline(
            MakeFuzzJob(bank, noise, cabinetOn, level, attack, drive, inputs, outputs, nFrames));
      else
        RunSanitizedBlock(inputs, outputs, nFrames);
      if (!ShortSamplesFinite(outputs[0], nFrames))
        RecoverFromOverflow(outputs, nFrames);
      return;
    }
    RunGuardedBlock(inputs, outputs, nFrames);
    return;
  }
  FuzzSettings settings;
  settings.level = level;
  settings.attack = attack;
  settings.drive = drive;
  ProcessEffectBlock(bank, settings, noise, false, cabinetOn, inputs, outputs, nFrames);
  // The bypass keeps no state: a non-finite sum only has to stay out of the output.
  if (!FuzzSamplesFinite(outputs[0], nFrames))
    SilenceNonFinite(outputs, nFrames);
}

// A block of at least kFuzzScheduleShortest frames through the chain, guarded. Out of line, so
// that the shortest blocks, run inline above, carry nothing of it.
__attribute__((noinline)) void PlugExample::RunGuardedBlock(double** inputs, double** outputs,
                                                            int nFrames)
{
  if (nFrames < kGuardMemoryFrames)
  {
    // A short block checks its few inputs first: cheaper than keeping the memory aside.
    if (ShortSumsFinite(inputs[0], inputs[1], nFrames))
      RunFuzzKernel(bank, noise, cabinetOn, level, attack, drive, inputs, outputs, nFrames);
    else
      RunSanitizedBlock(inputs, outputs, nFrames);
    if (!ShortSamplesFinite(outputs[0], nFrames))
      RecoverFromOverflow(outputs, nFrames);
    return;
  }
  if (WritesOverInputs(inputs, outputs, nFrames))
  {
    // In place: the inputs are gone once the block has run, so they are checked before.
    if (FuzzSumsFinite(inputs[0], inputs[1], nFrames))
      RunFuzzKernel(bank, noise, cabinetOn, level, attack, drive, inputs, outputs, nFrames);
    else
      RunSanitizedBlock(inputs, outputs, nFrames);
  }
  else
  {
    // A non-finite sum always shows in the output at its own position, so a finite output
    // proves finite input: the block runs first, with the filters' memory kept aside, and
    // only a block that came out non-finite has its inputs looked at.
    SaveFilterMemory(bank, savedMemory);
    RunFuzzKernel(bank, noise, cabinetOn, level, attack, drive, inputs, outputs, nFrames);
    if (FuzzSamplesFinite(outputs[0], nFrames))
      return;
    if (!FuzzSumsFinite(inputs[0], inputs[1], nFrames))
    {
      RestoreFilterMemory(bank, savedMemory);
      RunSanitizedBlock(inputs, outputs, nFrames);
    }
  }
  if (!FuzzSamplesFinite(outputs[0], nFrames))
    RecoverFromOverflow(outputs, nFrames);
}

__attribute__((noinline)) void PlugExample::RunSanitizedBlock(double** inputs, double** outputs,
                                                              int nFrames)
{
  double* sane[2] = {guardIn[0], guardIn[1]};
  // Position i of the block takes noise entry i, from the table's start again past its end, as
  // in one piece.
  for (int start = 0; start < nFrames;)
  {
    const int noisePos = start % kNoiseTableSize;
    int n = nFrames - start;
    if (n > kGuardChunk)
      n = kGuardChunk;
    if (n > kNoiseTableSize - noisePos)
      n = kNoiseTableSize - noisePos;
    // Read before anything of this chunk is written: an output may be an input's memory.
    const double* in0 = inputs[0] + start;
    const double* in1 = inputs[1] + start;
    for (int i = 0; i < n; ++i)
    {
      const bool finite = IsFinite(in1[i] + in0[i]);
      sane[0][i] = finite ? in0[i] : 0.0;
      sane[1][i] = finite ? in1[i] : 0.0;
    }
    double* outs[2] = {outputs[0] + start, outputs[1] + start};
    RunFuzzKernel(bank, noise + noisePos, cabinetOn, level, attack, drive, sane, outs, n);
    start += n;
  }
}

__attribute__((noinline)) void PlugExample::RecoverFromOverflow(double** outputs, int nFrames)
{
  SilenceNonFinite(outputs, nFrames);
  ClearFilterMemory(bank);
}

IPlugVST* MakePlug(audioMasterCallback hostCallback)
{
  return new PlugExample(hostCallback);
}
