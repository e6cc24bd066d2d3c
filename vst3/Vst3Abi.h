#pragma once
// Our declarations of the VST 3 binary interface, as far as an audio effect with one stereo bus
// each way, four parameters, a program list, a state chunk and a fixed-size editor needs it: the
// base types, result codes, interface identifiers, interfaces (pure virtual classes, no data, no
// virtual destructor, so the vtable slots are exactly the interface's methods) and the structures
// passed between host and plug-in. Layouts are checked at compile time for both pointer widths.
//
// Both sides use it: the plug-in's adapter and our own test host.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Every interface method uses the standard calling convention on 32-bit Windows (arguments on the
// stack, `this` first, the callee pops them); elsewhere the platform's own.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_API __stdcall
#else
#define VST3_API
#endif

namespace vst3
{

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef uint8 TBool;
typedef int32 tresult;
typedef char char8;
typedef char16_t char16;
typedef char16 TChar;
typedef TChar String128[128];
typedef const char8* FIDString;
typedef const char8* CString;
typedef const char8* AttrID;
typedef uint32 ParamID;
typedef double ParamValue;
typedef float Sample32;
typedef double Sample64;
typedef double SampleRate;
typedef double TQuarterNotes;
typedef int64 TSamples;
typedef uint64 SpeakerArrangement;
typedef int32 MediaType;
typedef int32 BusDirection;
typedef int32 BusType;
typedef int32 IoMode;
typedef int32 UnitID;
typedef int32 ProgramListID;
typedef int32 KnobMode;
typedef int FileDescriptor;
typedef uint64 TimerInterval;
typedef float ScaleFactor;

// ---- Result codes ----
#if defined(_WIN32)
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = (tresult) 0x80070057u;
constexpr tresult kNotImplemented = (tresult) 0x80004001u;
constexpr tresult kNoInterface = (tresult) 0x80004002u;
constexpr tresult kInternalError = (tresult) 0x80004005u;
constexpr tresult kNotInitialized = (tresult) 0x8000FFFFu;
constexpr tresult kOutOfMemory = (tresult) 0x8007000Eu;
#else
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kNoInterface = -1;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// ---- Identifiers ----
// Interface and class identifiers are written as four 32-bit words. Their 16 bytes in memory are
// the words' hex digits in written order, except on Windows, where the first word and the two
// halves of the second are stored little-endian (the order of a COM GUID).
typedef char TUID[16];

struct Uid
{
  unsigned char bytes[16];

  // Compares with 16 bytes in memory; a null pointer matches nothing.
  bool Matches(const void* other) const
  {
    if (!other) return false;
    const unsigned char* b = static_cast<const unsigned char*>(other);
    for (int i = 0; i < 16; ++i)
      if (b[i] != bytes[i]) return false;
    return true;
  }
  const char* Data() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr Uid MakeUid(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
#if defined(_WIN32)
  return Uid{{(unsigned char) (l1), (unsigned char) (l1 >> 8), (unsigned char) (l1 >> 16),
              (unsigned char) (l1 >> 24), (unsigned char) (l2 >> 16), (unsigned char) (l2 >> 24),
              (unsigned char) (l2), (unsigned char) (l2 >> 8), (unsigned char) (l3 >> 24),
              (unsigned char) (l3 >> 16), (unsigned char) (l3 >> 8), (unsigned char) (l3),
              (unsigned char) (l4 >> 24), (unsigned char) (l4 >> 16), (unsigned char) (l4 >> 8),
              (unsigned char) (l4)}};
#else
  return Uid{{(unsigned char) (l1 >> 24), (unsigned char) (l1 >> 16), (unsigned char) (l1 >> 8),
              (unsigned char) (l1), (unsigned char) (l2 >> 24), (unsigned char) (l2 >> 16),
              (unsigned char) (l2 >> 8), (unsigned char) (l2), (unsigned char) (l3 >> 24),
              (unsigned char) (l3 >> 16), (unsigned char) (l3 >> 8), (unsigned char) (l3),
              (unsigned char) (l4 >> 24), (unsigned char) (l4 >> 16), (unsigned char) (l4 >> 8),
              (unsigned char) (l4)}};
#endif
}

// The identifier of each interface, as `IID_<name>`.
constexpr Uid IID_FUnknown = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid IID_IPluginBase = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid IID_IPluginFactory = MakeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid IID_IPluginFactory2 = MakeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid IID_IPluginFactory3 = MakeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid IID_IComponent = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid IID_IAudioProcessor = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid IID_IProcessContextRequirements = MakeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
constexpr Uid IID_IEditController = MakeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid IID_IEditController2 = MakeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
constexpr Uid IID_IComponentHandler = MakeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid IID_IConnectionPoint = MakeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid IID_IMessage = MakeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
constexpr Uid IID_IAttributeList = MakeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
constexpr Uid IID_IUnitInfo = MakeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
constexpr Uid IID_IProgramListData = MakeUid(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
constexpr Uid IID_IBStream = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid IID_IParameterChanges = MakeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid IID_IParamValueQueue = MakeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Uid IID_IEventList = MakeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
constexpr Uid IID_IHostApplication = MakeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Uid IID_IPlugView = MakeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid IID_IPlugFrame = MakeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid IID_IRunLoop = MakeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid IID_IEventHandler = MakeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid IID_ITimerHandler = MakeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
constexpr Uid IID_IPlugViewContentScaleSupport = MakeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// ---- Constants ----
constexpr int32 kManyInstances = 0x7FFFFFFF;
constexpr int32 kFactoryFlagsUnicode = 16;
constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr const char* kVstVersionString = "VST 3.7.14";

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1, kOfflineProcessing = 2 };
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
constexpr SpeakerArrangement kSpeakerL = 1;
constexpr SpeakerArrangement kSpeakerR = 2;
constexpr SpeakerArrangement kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kArrEmpty = 0;
constexpr SpeakerArrangement kArrMono = kSpeakerM;
constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;
constexpr uint32 kNoTail = 0;

enum ParameterFlags : int32
{
  kParamNoFlags = 0,
  kParamCanAutomate = 1,
  kParamIsReadOnly = 2,
  kParamIsWrapAround = 4,
  kParamIsList = 8,
  kParamIsHidden = 0x10,
  kParamIsProgramChange = 0x8000,
  kParamIsBypass = 0x10000,
};

constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr const char* kEditorViewType = "editor";
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
constexpr ParamID kNoParamId = 0xFFFFFFFFu;

enum SeekModes : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

enum RestartFlags : int32
{
  kReloadComponent = 1,
  kIoChanged = 2,
  kParamValuesChanged = 4,
  kLatencyChanged = 8,
  kParamTitlesChanged = 0x10,
};

// ---- Structures ----
// Natural alignment on every covered target (the interface's own packing equals it there).

struct PFactoryInfo
{
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo
{
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

struct PClassInfo2
{
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

struct PClassInfoW
{
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char16 name[64];
  uint32 classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

struct ProcessSetup
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers
{
  int32 numChannels;
  uint64 silenceFlags;
  union
  {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

class IParameterChanges;
class IEventList;
struct ProcessContext;

struct ProcessData
{
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct BusInfo
{
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo
{
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ParameterInfo
{
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct ProgramListInfo
{
  ProgramListID id;
  String128 name;
  int32 programCount;
};

struct UnitInfo
{
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ViewRect
{
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

struct FrameRate
{
  uint32 framesPerSecond;
  uint32 flags;
};

struct Chord
{
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct ProcessContext
{
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

// ---- Interfaces ----
// Slot order is declaration order, after the base interface's slots. The destructors are
// protected and not virtual: a virtual one would add slots.

class FUnknown
{
public:
  virtual tresult VST3_API queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 VST3_API addRef() = 0;
  virtual uint32 VST3_API release() = 0;

protected:
  ~FUnknown() = default;  // never deleted through an interface: release() does that
};

class IPluginBase : public FUnknown
{
public:
  virtual tresult VST3_API initialize(FUnknown* context) = 0;
  virtual tresult VST3_API terminate() = 0;

protected:
  ~IPluginBase() = default;
};

class IPluginFactory : public FUnknown
{
public:
  virtual tresult VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 VST3_API countClasses() = 0;
  virtual tresult VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;
  virtual tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;

protected:
  ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory
{
public:
  virtual tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
  ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
  virtual tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
  virtual tresult VST3_API setHostContext(FUnknown* context) = 0;

protected:
  ~IPluginFactory3() = default;
};

class IBStream : public FUnknown
{
public:
  virtual tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult VST3_API seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult VST3_API tell(int64* pos) = 0;

protected:
  ~IBStream() = default;
};

class IComponent : public IPluginBase
{
public:
  virtual tresult VST3_API getControllerClassId(TUID classId) = 0;
  virtual tresult VST3_API setIoMode(IoMode mode) = 0;
  virtual int32 VST3_API getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  virtual tresult VST3_API setActive(TBool state) = 0;
  virtual tresult VST3_API setState(IBStream* state) = 0;
  virtual tresult VST3_API getState(IBStream* state) = 0;

protected:
  ~IComponent() = default;
};

class IAudioProcessor : public FUnknown
{
public:
  virtual tresult VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                              SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult VST3_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult VST3_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
  virtual uint32 VST3_API getLatencySamples() = 0;
  virtual tresult VST3_API setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult VST3_API setProcessing(TBool state) = 0;
  virtual tresult VST3_API process(ProcessData& data) = 0;
  virtual uint32 VST3_API getTailSamples() = 0;

protected:
  ~IAudioProcessor() = default;
};

class IProcessContextRequirements : public FUnknown
{
public:
  virtual uint32 VST3_API getProcessContextRequirements() = 0;

protected:
  ~IProcessContextRequirements() = default;
};

class IComponentHandler : public FUnknown
{
public:
  virtual tresult VST3_API beginEdit(ParamID id) = 0;
  virtual tresult VST3_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult VST3_API endEdit(ParamID id) = 0;
  virtual tresult VST3_API restartComponent(int32 flags) = 0;

protected:
  ~IComponentHandler() = default;
};

class IPlugView;

class IEditController : public IPluginBase
{
public:
  virtual tresult VST3_API setComponentState(IBStream* state) = 0;
  virtual tresult VST3_API setState(IBStream* state) = 0;
  virtual tresult VST3_API getState(IBStream* state) = 0;
  virtual int32 VST3_API getParameterCount() = 0;
  virtual tresult VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  virtual tresult VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
  virtual tresult VST3_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  virtual ParamValue VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue VST3_API getParamNormalized(ParamID id) = 0;
  virtual tresult VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult VST3_API setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* VST3_API createView(FIDString name) = 0;

protected:
  ~IEditController() = default;
};

class IEditController2 : public FUnknown
{
public:
  virtual tresult VST3_API setKnobMode(KnobMode mode) = 0;
  virtual tresult VST3_API openHelp(TBool onlyCheck) = 0;
  virtual tresult VST3_API openAboutBox(TBool onlyCheck) = 0;

protected:
  ~IEditController2() = default;
};

class IUnitInfo : public FUnknown
{
public:
  virtual int32 VST3_API getUnitCount() = 0;
  virtual tresult VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
  virtual int32 VST3_API getProgramListCount() = 0;
  virtual tresult VST3_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
  virtual tresult VST3_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
  virtual tresult VST3_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                          String128 attributeValue) = 0;
  virtual tresult VST3_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
  virtual tresult VST3_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                               String128 name) = 0;
  virtual UnitID VST3_API getSelectedUnit() = 0;
  virtual tresult VST3_API selectUnit(UnitID unitId) = 0;
  virtual tresult VST3_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                        UnitID& unitId) = 0;
  virtual tresult VST3_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

protected:
  ~IUnitInfo() = default;
};

class IParamValueQueue : public FUnknown
{
public:
  virtual ParamID VST3_API getParameterId() = 0;
  virtual int32 VST3_API getPointCount() = 0;
  virtual tresult VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

protected:
  ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown
{
public:
  virtual int32 VST3_API getParameterCount() = 0;
  virtual IParamValueQueue* VST3_API getParameterData(int32 index) = 0;
  virtual IParamValueQueue* VST3_API addParameterData(const ParamID& id, int32& index) = 0;

protected:
  ~IParameterChanges() = default;
};

class IHostApplication : public FUnknown
{
public:
  virtual tresult VST3_API getName(String128 name) = 0;
  virtual tresult VST3_API createInstance(TUID cid, TUID iid, void** obj) = 0;

protected:
  ~IHostApplication() = default;
};

class IPlugFrame;

class IPlugView : public FUnknown
{
public:
  virtual tresult VST3_API isPlatformTypeSupported(FIDString type) = 0;
  virtual tresult VST3_API attached(void* parent, FIDString type) = 0;
  virtual tresult VST3_API removed() = 0;
  virtual tresult VST3_API onWheel(float distance) = 0;
  virtual tresult VST3_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult VST3_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult VST3_API getSize(ViewRect* size) = 0;
  virtual tresult VST3_API onSize(ViewRect* newSize) = 0;
  virtual tresult VST3_API onFocus(TBool state) = 0;
  virtual tresult VST3_API setFrame(IPlugFrame* frame) = 0;
  virtual tresult VST3_API canResize() = 0;
  virtual tresult VST3_API checkSizeConstraint(ViewRect* rect) = 0;

protected:
  ~IPlugView() = default;
};

class IPlugFrame : public FUnknown
{
public:
  virtual tresult VST3_API resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
  ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown
{
public:
  virtual tresult VST3_API setContentScaleFactor(ScaleFactor factor) = 0;

protected:
  ~IPlugViewContentScaleSupport() = default;
};

class IEventHandler : public FUnknown
{
public:
  virtual void VST3_API onFDIsSet(FileDescriptor fd) = 0;

protected:
  ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown
{
public:
  virtual void VST3_API onTimer() = 0;

protected:
  ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown
{
public:
  virtual tresult VST3_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult VST3_API unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult VST3_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult VST3_API unregisterTimer(ITimerHandler* handler) = 0;

protected:
  ~IRunLoop() = default;
};

// ---- Layout checks ----
#define VST3_CHECK_FIELD(type, field, off64, off32) \
  static_assert(offsetof(type, field) == (sizeof(void*) == 8 ? (off64) : (off32)), #type "::" #field)

static_assert(sizeof(TBool) == 1 && sizeof(char16) == 2 && sizeof(String128) == 256, "base types");
static_assert(sizeof(Uid) == 16 && sizeof(TUID) == 16, "identifier size");
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4, "PFactoryInfo");
VST3_CHECK_FIELD(PFactoryInfo, url, 64, 64);
VST3_CHECK_FIELD(PFactoryInfo, email, 320, 320);
VST3_CHECK_FIELD(PFactoryInfo, flags, 448, 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4, "PClassInfo");
VST3_CHECK_FIELD(PClassInfo, cardinality, 16, 16);
VST3_CHECK_FIELD(PClassInfo, category, 20, 20);
VST3_CHECK_FIELD(PClassInfo, name, 52, 52);
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4, "PClassInfo2");
VST3_CHECK_FIELD(PClassInfo2, classFlags, 116, 116);
VST3_CHECK_FIELD(PClassInfo2, subCategories, 120, 120);
VST3_CHECK_FIELD(PClassInfo2, vendor, 248, 248);
VST3_CHECK_FIELD(PClassInfo2, version, 312, 312);
VST3_CHECK_FIELD(PClassInfo2, sdkVersion, 376, 376);
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4, "PClassInfoW");
VST3_CHECK_FIELD(PClassInfoW, name, 52, 52);
VST3_CHECK_FIELD(PClassInfoW, classFlags, 180, 180);
VST3_CHECK_FIELD(PClassInfoW, subCategories, 184, 184);
VST3_CHECK_FIELD(PClassInfoW, vendor, 312, 312);
VST3_CHECK_FIELD(PClassInfoW, version, 440, 440);
VST3_CHECK_FIELD(PClassInfoW, sdkVersion, 568, 568);
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8, "ProcessSetup");
VST3_CHECK_FIELD(ProcessSetup, maxSamplesPerBlock, 8, 8);
VST3_CHECK_FIELD(ProcessSetup, sampleRate, 16, 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8, "AudioBusBuffers");
VST3_CHECK_FIELD(AudioBusBuffers, silenceFlags, 8, 8);
VST3_CHECK_FIELD(AudioBusBuffers, channelBuffers32, 16, 16);
VST3_CHECK_FIELD(AudioBusBuffers, channelBuffers64, 16, 16);
static_assert(sizeof(ProcessData) == (sizeof(void*) == 8 ? 80 : 48), "ProcessData size");
static_assert(alignof(ProcessData) == (sizeof(void*) == 8 ? 8 : 4), "ProcessData alignment");
VST3_CHECK_FIELD(ProcessData, numSamples, 8, 8);
VST3_CHECK_FIELD(ProcessData, numOutputs, 16, 16);
VST3_CHECK_FIELD(ProcessData, inputs, 24, 20);
VST3_CHECK_FIELD(ProcessData, outputs, 32, 24);
VST3_CHECK_FIELD(ProcessData, inputParameterChanges, 40, 28);
VST3_CHECK_FIELD(ProcessData, outputParameterChanges, 48, 32);
VST3_CHECK_FIELD(ProcessData, inputEvents, 56, 36);
VST3_CHECK_FIELD(ProcessData, outputEvents, 64, 40);
VST3_CHECK_FIELD(ProcessData, processContext, 72, 44);
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4, "BusInfo");
VST3_CHECK_FIELD(BusInfo, channelCount, 8, 8);
VST3_CHECK_FIELD(BusInfo, name, 12, 12);
VST3_CHECK_FIELD(BusInfo, busType, 268, 268);
VST3_CHECK_FIELD(BusInfo, flags, 272, 272);
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo");
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8, "ParameterInfo");
VST3_CHECK_FIELD(ParameterInfo, title, 4, 4);
VST3_CHECK_FIELD(ParameterInfo, shortTitle, 260, 260);
VST3_CHECK_FIELD(ParameterInfo, units, 516, 516);
VST3_CHECK_FIELD(ParameterInfo, stepCount, 772, 772);
VST3_CHECK_FIELD(ParameterInfo, defaultNormalizedValue, 776, 776);
VST3_CHECK_FIELD(ParameterInfo, unitId, 784, 784);
VST3_CHECK_FIELD(ParameterInfo, flags, 788, 788);
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4, "ProgramListInfo");
VST3_CHECK_FIELD(ProgramListInfo, programCount, 260, 260);
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4, "UnitInfo");
VST3_CHECK_FIELD(UnitInfo, name, 8, 8);
VST3_CHECK_FIELD(UnitInfo, programListId, 264, 264);
static_assert(sizeof(ViewRect) == 16, "ViewRect");
static_assert(sizeof(FrameRate) == 8 && sizeof(Chord) == 4 && alignof(Chord) == 2, "FrameRate, Chord");
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8, "ProcessContext");
VST3_CHECK_FIELD(ProcessContext, sampleRate, 8, 8);
VST3_CHECK_FIELD(ProcessContext, tempo, 72, 72);
VST3_CHECK_FIELD(ProcessContext, timeSigNumerator, 80, 80);
VST3_CHECK_FIELD(ProcessContext, chord, 88, 88);
VST3_CHECK_FIELD(ProcessContext, smpteOffsetSubframes, 92, 92);
VST3_CHECK_FIELD(ProcessContext, frameRate, 96, 96);
VST3_CHECK_FIELD(ProcessContext, samplesToNextClock, 104, 104);
#undef VST3_CHECK_FIELD

// Every interface is one vtable pointer and nothing else.
static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IPluginFactory3) == sizeof(void*) &&
                sizeof(IComponent) == sizeof(void*) && sizeof(IEditController) == sizeof(void*) &&
                sizeof(IPlugView) == sizeof(void*),
              "interfaces carry no data");

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the methods are __stdcall, not the compiler's default __thiscall for members
// (which passes `this` in ECX): the type of a method pointer says which.
template <typename Method, typename Expected>
constexpr bool kStdcall = std::is_same<Method, Expected>::value;
static_assert(kStdcall<decltype(&FUnknown::queryInterface), tresult (__stdcall FUnknown::*)(const TUID, void**)>,
              "queryInterface is stdcall");
static_assert(kStdcall<decltype(&IAudioProcessor::process), tresult (__stdcall IAudioProcessor::*)(ProcessData&)>,
              "process is stdcall");
static_assert(kStdcall<decltype(&IComponentHandler::performEdit),
                       tresult (__stdcall IComponentHandler::*)(ParamID, ParamValue)>,
              "performEdit is stdcall");
static_assert(kStdcall<decltype(&IEditController::getParamNormalized),
                       ParamValue (__stdcall IEditController::*)(ParamID)>,
              "getParamNormalized is stdcall");
static_assert(!std::is_same<decltype(&IAudioProcessor::process),
                            tresult (__thiscall IAudioProcessor::*)(ProcessData&)>::value,
              "process is not thiscall");
#endif

}  // namespace vst3
