#pragma once
// The VST 3 adapter: one object that is the component (processor) and the controller of the one
// effect class, over the same plug-in object the VST 2 adapter makes.
//
// Why one object: the effect keeps its parameters, programs and sound in one plug-in object under
// one mutex, and the editor sets parameters on it directly. A split processor/controller pair would
// need a second copy of every parameter and program kept in step through messages, for nothing a
// host can see: every host finds the controller on the component and uses the same object.
//
// How it reaches the effect: the effect is a VST 2 plug-in object (IPlugVST), and this adapter
// drives it through the very entries a VST 2 host uses (dispatcher opcodes, processReplacing,
// processDoubleReplacing) and the base's parameter operations, as a host of its own. So the state
// is exactly the VST 2 chunk (the same writer and reader), the sound is the VST 2 build's sound,
// and every bad-input rule of the VST 2 adapter holds here too. What the effect tells its host
// (edits from the editor, the host's name) arrives through the host callback and goes on to the
// VST 3 host's component handler.
//
// Threads: every entry takes the plug-in mutex, as the VST 2 entries do; process holds it for the
// whole block, so a block's parameter points and audio form one step for the other threads.

#include <atomic>
#include <vector>

#include "vst/IPlugVST.h"
#include "vst3/Vst3Abi.h"

class Vst3EditorView;

class IPlugVST3 final : public vst3::IComponent,
                        public vst3::IAudioProcessor,
                        public vst3::IProcessContextRequirements,
                        public vst3::IUnitInfo
{
public:
  // Never changed: hosts store them in their projects.
  static constexpr vst3::Uid kClassId = vst3::MakeUid(0x86C3D39B, 0x3BC8414C, 0x9DC6955E, 0x1DC362EC);
  static constexpr vst3::ParamID kProgramParamId = 1000;
  static constexpr vst3::ProgramListID kProgramListId = 1000;
  // A state stream longer than this is refused: the chunk is a few dozen bytes.
  static constexpr int kMaxStateBytes = 1 << 20;
  // Parameter queues of one block followed point by point; further queues take their last value
  // at the start of the block.
  static constexpr int kMaxQueues = 16;
  // Parameters whose editor gestures are tracked (one bit each).
  static constexpr int kMaxGestureParams = 32;

  // A new object with one reference, or null when the effect could not be made.
  static IPlugVST3* Create();

  // ---- FUnknown ----
  vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 VST3_API addRef() override;
  vst3::uint32 VST3_API release() override;

  // ---- IPluginBase ----
  vst3::tresult VST3_API initialize(vst3::FUnknown* context) override;
  vst3::tresult VST3_API terminate() override;

  // ---- IComponent ----
  vst3::tresult VST3_API getControllerClassId(vst3::TUID classId) override;
  vst3::tresult VST3_API setIoMode(vst3::IoMode mode) override;
  vst3::int32 VST3_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult VST3_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                    vst3::BusInfo& bus) override;
  vst3::tresult VST3_API getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
  vst3::tresult VST3_API activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                                     vst3::TBool state) override;
  vst3::tresult VST3_API setActive(vst3::TBool state) override;
  vst3::tresult VST3_API setState(vst3::IBStream* state) override;
  vst3::tresult VST3_API getState(vst3::IBStream* state) override;

  // ---- IAudioProcessor ----
  vst3::tresult VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                            vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult VST3_API getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                           vst3::SpeakerArrangement& arr) override;
  vst3::tresult VST3_API canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 VST3_API getLatencySamples() override;
  vst3::tresult VST3_API setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult VST3_API setProcessing(vst3::TBool state) override;
  vst3::tresult VST3_API process(vst3::ProcessData& data) override;
  vst3::uint32 VST3_API getTailSamples() override;

  // ---- IProcessContextRequirements ----
  vst3::uint32 VST3_API getProcessContextRequirements() override;

  // ---- IUnitInfo ----
  vst3::int32 VST3_API getUnitCount() override;
  vst3::tresult VST3_API getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
  vst3::int32 VST3_API getProgramListCount() override;
  vst3::tresult VST3_API getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
  vst3::tresult VST3_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                        vst3::String128 name) override;
  vst3::tresult VST3_API getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex,
                                        vst3::CString attributeId, vst3::String128 attributeValue) override;
  vst3::tresult VST3_API hasProgramPitchNames(vst3::ProgramListID listId, vst3::int32 programIndex) override;
  vst3::tresult VST3_API getProgramPitchName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                             vst3::int16 midiPitch, vst3::String128 name) override;
  vst3::UnitID VST3_API getSelectedUnit() override;
  vst3::tresult VST3_API selectUnit(vst3::UnitID unitId) override;
  vst3::tresult VST3_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                                      vst3::int32 channel, vst3::UnitID& unitId) override;
  vst3::tresult VST3_API setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex,
                                            vst3::IBStream* data) override;

  // ---- For the editor view ----
  IPlugVST* Effect() { return mPlug; }
  // The one view whose editor is open, or null; a view opens the editor only when none is.
  bool ClaimEditor(Vst3EditorView* view);
  void ReleaseEditor(Vst3EditorView* view);
  // On the UI thread: tells the host about values a block's program change loaded.
  void DeliverPendingRestart();

private:
  // The controller side: IEditController on a sub-object of its own, so that its state slots
  // (controller-only state) stay apart from the component's.
  class Controller final : public vst3::IEditController
  {
  public:
    explicit Controller(IPlugVST3& owner) : mOwner(owner) {}
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override
    {
      return mOwner.queryInterface(iid, obj);
    }
    vst3::uint32 VST3_API addRef() override { return mOwner.addRef(); }
    vst3::uint32 VST3_API release() override { return mOwner.release(); }
    // The component is initialised and terminated through IComponent; the same object seen as
    // the controller has nothing more to do.
    vst3::tresult VST3_API initialize(vst3::FUnknown*) override { return vst3::kResultOk; }
    vst3::tresult VST3_API terminate() override { return vst3::kResultOk; }
    vst3::tresult VST3_API setComponentState(vst3::IBStream* state) override;
    vst3::tresult VST3_API setState(vst3::IBStream* state) override;
    vst3::tresult VST3_API getState(vst3::IBStream* state) override;
    vst3::int32 VST3_API getParameterCount() override;
    vst3::tresult VST3_API getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult VST3_API getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                 vst3::String128 string) override;
    vst3::tresult VST3_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                 vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue VST3_API normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue VST3_API plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue VST3_API getParamNormalized(vst3::ParamID id) override;
    vst3::tresult VST3_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* VST3_API createView(vst3::FIDString name) override;

  private:
    IPlugVST3& mOwner;
  };

  struct QueueCursor
  {
    vst3::IParamValueQueue* queue;
    vst3::ParamID id;
    vst3::int32 count;
    vst3::int32 next;    // index of the next point
    vst3::int32 offset;  // its sample offset
    vst3::ParamValue value;
  };

  explicit IPlugVST3(IPlugVST* plug);
  ~IPlugVST3();

  static VstIntPtr VSTCALLBACK HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
  VstIntPtr Dispatch(VstInt32 opCode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  // A parameter value from the host: the four parameters as VST 2 setParameter takes them, the
  // program parameter as a program change. Caller holds the mutex.
  void ApplyValue(vst3::ParamID id, vst3::ParamValue value);
  bool IsParamId(vst3::ParamID id) const;
  int CurrentProgram();
  // The program a program-parameter value selects (0..1 limited; the last program at 1), and back.
  int ProgramOfValue(vst3::ParamValue value) const;
  vst3::ParamValue ValueOfProgram(int program) const;
  // The plain value parameter idx takes from a normalised value (0..1 limited), without setting it.
  double PlainValueOf(int idx, vst3::ParamValue value) const;
  // The state bytes: the VST 2 bank chunk.
  bool ApplyChunk(const std::vector<unsigned char>& bytes);
  static bool ReadWholeStream(vst3::IBStream* stream, std::vector<unsigned char>& bytes);
  // Points of one block: loads the next point of a cursor; false when the queue has no more.
  static bool LoadPoint(QueueCursor& c);
  template <typename Sample>
  void RunSegments(vst3::ProcessData& data, QueueCursor* cursors, int nCursors);
  template <typename Sample>
  void SilenceOutputs(vst3::ProcessData& data);
  void SetConnections();

  Controller mController{*this};
  std::atomic<vst3::uint32> mRefs{1};
  IPlugVST* mPlug;  // owned: closed through its dispatcher
  std::vector<double> mDefaults;  // each parameter's normalised value in a fresh instance
  vst3::FUnknown* mHostContext = nullptr;
  vst3::IComponentHandler* mHandler = nullptr;
  char mHostName[64] = {};
  bool mInitialized = false;
  bool mActive = false;
  bool mProcessing = false;
  vst3::SpeakerArrangement mInputArr = vst3::kArrStereo;
  vst3::SpeakerArrangement mOutputArr = vst3::kArrStereo;
  bool mBusActive[2] = {true, true};
  vst3::int32 mSampleSize = vst3::kSample32;
  std::vector<unsigned char> mLastState;  // the bytes the component state was last set from
  Vst3EditorView* mEditorView = nullptr;
  std::atomic<bool> mRestartPending{false};
  vst3::uint32 mOpenGestures = 0;  // parameters whose gesture began at the host (UI thread)
};
