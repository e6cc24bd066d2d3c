#pragma once
// The LV2 adapter: one plug-in instance over the same plug-in object the VST 2 adapter makes.
//
// How it reaches the effect: as the VST 3 adapter does, it drives the VST 2 plug-in object through
// the very entries a VST 2 host uses (dispatcher opcodes, processReplacing) and the base's
// parameter operations, as a host of its own. So the sound is the VST 2 build's sound, and every
// bad-input rule of the VST 2 adapter holds here too.
//
// What a host sees (described in Torvo-Mell.ttl): two audio inputs, two audio outputs and one
// control input per effect parameter, whose values are the VST 2 normalised parameter values.
// The state lives in those four control ports, which every host saves and restores: the effect
// keeps nothing else a session needs, so there is no state extension.
//
// Threads: the instance has no editor and no other thread of its own; every entry holds the plug-in
// mutex, which nothing else ever holds, so run() never waits for it.

#include <cstdint>

#include "lv2/Lv2Ids.h"
#include "vst/IPlugVST.h"

class IPlugLV2
{
public:
  // The plug-in's URI: hosts store it in their sessions; never change it.
  static constexpr const char* kUri = Lv2Ids::kPlugin;

  // The ports, in the order of their indices in the Turtle description.
  enum Port : uint32_t
  {
    kInL = 0,
    kInR,
    kOutL,
    kOutR,
    kLevel,
    kAttack,
    kEffect,
    kCabinet,
    kNumPorts
  };
  static constexpr int kNumAudioIn = 2;
  static constexpr int kNumAudioOut = 2;
  static constexpr uint32_t kFirstControl = kLevel;
  static constexpr int kNumControls = 4;  // the effect's parameters 0..3, in index order

  // The block size the effect is set up for; the VST 2 float entry processes longer runs in slices
  // of this size, so run() takes any frame count without allocating.
  static constexpr int kBlockSize = 4096;

  // A new instance at `sampleRate`, set up as a VST 2 host sets up a new effect, or null when the
  // rate is not one the effect can run at (not finite, or not above 0) or the effect could not be
  // made.
  static IPlugLV2* Create(double sampleRate);
  ~IPlugLV2();

  IPlugLV2(const IPlugLV2&) = delete;
  IPlugLV2& operator=(const IPlugLV2&) = delete;

  // LV2 connect_port: a port index outside the list is ignored; a null pointer disconnects.
  void ConnectPort(uint32_t port, void* data);
  // LV2 activate / deactivate: the VST 2 effMainsChanged 1 / 0.
  void Activate();
  void Deactivate();
  // LV2 run: first the control values that changed since the last run, as VST 2 setParameter takes
  // them; then the audio through the VST 2 float entry. A missing audio input reads silence and a
  // missing output is written nowhere; a missing control port keeps the parameter as it is.
  void Run(uint32_t frames);

  // The effect, for the tests' eyes.
  IPlugVST* Effect() { return mPlug; }

private:
  explicit IPlugLV2(IPlugVST* plug);

  static VstIntPtr VSTCALLBACK HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
  VstIntPtr Dispatch(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // The control ports' values into the effect. Caller holds the mutex.
  void TakeControls();

  IPlugVST* mPlug;  // owned: closed through its dispatcher
  float* mAudio[kNumAudioIn + kNumAudioOut] = {};
  const float* mControls[kNumControls] = {};
  // The bits of each control value last taken, and whether one was: the first run takes every
  // connected port, later runs only those whose bits changed.
  uint32_t mTaken[kNumControls] = {};
  bool mTakenAny[kNumControls] = {};
  bool mActive = false;
};
