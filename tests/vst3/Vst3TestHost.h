#pragma once
// Our own VST 3 test host: the pieces a host brings to the conversation with a VST 3 module.
//
//  - where the modules of a build tree are (the VST 3 bundle and the VST 2 module beside it);
//  - the module loaded as a host loads it: the library opened, ModuleEntry(handle) / InitDll(),
//    GetPluginFactory(), and on unloading the factory released, ModuleExit() / ExitDll(), closed;
//  - reference-counted pointers to the plug-in's interfaces (Ptr) and queryInterface as a call;
//  - the host's own objects, each with a working reference count: a memory stream (IBStream) that
//    can read in short pieces, fail, yield nothing or never end; parameter changes with their value
//    queues (IParameterChanges, IParamValueQueue); a component handler that records every call
//    (IComponentHandler); the host application (IHostApplication);
//  - one instance of the plug-in's class with the interfaces a host asks it for (Vst3Instance);
//  - the VST 2 module of the same tree, for comparisons (Vst2Module, Vst2Instance, with the
//    recording host callback of tests/wine/TestHost.h).
//
// Host objects are made on the heap with a count of 1 held by the Ptr that Make returns; the last
// release deletes them. RefCount() reads the count without changing it, so a test can see what the
// plug-in still holds.
//
// Builds natively and in the Windows trees (the build tree's Unix paths are read through drive Z:
// there, as under Wine).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/wine/TestHost.h"
#include "vst/VstAbi.h"
#include "vst3/Vst3Abi.h"

namespace vst3host
{

// ---- The plug-in's class and where its module is ----

constexpr vst3::Uid kTorvoMellCid = vst3::MakeUid(0x86C3D39B, 0x3BC8414C, 0x9DC6955E, 0x1DC362EC);
constexpr const char* kHostName = "Torvo-Mell VST 3 test host";

// The build tree: TORVO_BINARY_DIR if set (CTest and ./test.sh set it), else the tree this
// program was built in.
std::string BinaryDir();
// The bundle's architecture folder of this program's platform: x86_64-linux, x86_64-win, x86-win.
const char* Vst3ArchFolder();
// <tree>/vst3/Torvo-Mell.vst3
std::string Vst3BundlePath();
// <tree>/vst3/Torvo-Mell.vst3/Contents/<arch>/Torvo-Mell.so (Linux) or .../Torvo-Mell.vst3 (Windows)
std::string Vst3ModulePath();
// <tree>/vst/Torvo-Mell.so (Linux) or <tree>/vst/Torvo-Mell.dll (Windows)
std::string Vst2ModulePath();
// A path as this platform opens it: on Windows a Unix path gets drive Z: in front.
std::string NativePath(const std::string& path);
bool FileExists(const std::string& path);

// ---- Texts ----

std::u16string Utf16(const std::string& ascii);
// The UTF-16 text up to its terminating zero or `capacity` units; characters outside ASCII come
// out as '?'.
std::string Ascii(const vst3::char16* text, size_t capacity = 128);
// Copies `text` into a String128 (cut to 127 units, zero-terminated).
void ToString128(const std::u16string& text, vst3::String128 out);

// ---- Reference-counted pointers ----

// Holds one reference to an interface; releases it on destruction.
template <class T>
class Ptr
{
public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  // Takes over a reference the caller already owns (what createInstance, queryInterface and
  // GetPluginFactory hand out).
  static Ptr Adopt(T* p)
  {
    Ptr r;
    r.mP = p;
    return r;
  }
  // Takes a reference of its own to a borrowed pointer.
  static Ptr Share(T* p)
  {
    if (p) p->addRef();
    return Adopt(p);
  }
  Ptr(const Ptr& other) : mP(other.mP)
  {
    if (mP) mP->addRef();
  }
  Ptr(Ptr&& other) noexcept : mP(other.mP) { other.mP = nullptr; }
  Ptr& operator=(Ptr other) noexcept
  {
    std::swap(mP, other.mP);
    return *this;
  }
  ~Ptr() { Reset(); }

  void Reset()
  {
    T* p = mP;
    mP = nullptr;
    if (p) p->release();
  }
  // Gives up the reference without releasing it.
  T* Detach()
  {
    T* p = mP;
    mP = nullptr;
    return p;
  }
  T* get() const { return mP; }
  T* operator->() const { return mP; }
  T& operator*() const { return *mP; }
  explicit operator bool() const { return mP != nullptr; }

private:
  T* mP = nullptr;
};

// queryInterface as a call: the interface (owned) or null; *result gets the plug-in's answer.
template <class I>
Ptr<I> Query(vst3::FUnknown* object, const vst3::Uid& iid, vst3::tresult* result = nullptr)
{
  void* obj = nullptr;
  const vst3::tresult r = object ? object->queryInterface(iid.Data(), &obj) : vst3::kNoInterface;
  if (result) *result = r;
  if (r != vst3::kResultOk) return Ptr<I>();
  return Ptr<I>::Adopt(static_cast<I*>(obj));
}

// The reference count an object reports after one addRef / release pair (what it holds besides).
inline vst3::uint32 PeekRefCount(vst3::FUnknown* object)
{
  object->addRef();
  return object->release();
}

// ---- The host's own objects ----

// FUnknown for a host object implementing one interface: answers FUnknown and that interface,
// counts references, deletes itself at zero (through its own virtual destructor: the
// interfaces have none).
template <class Interface>
class HostObject : public Interface
{
public:
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override
  {
    if (!obj) return vst3::kInvalidArgument;
    if (vst3::IID_FUnknown.Matches(iid) || mIid.Matches(iid))
    {
      addRef();
      *obj = static_cast<Interface*>(this);
      return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 VST3_API addRef() override { return ++mRefs; }
  vst3::uint32 VST3_API release() override
  {
    const vst3::uint32 left = --mRefs;
    if (left == 0) delete this;
    return left;
  }
  // The count now, unchanged.
  vst3::uint32 RefCount() const { return mRefs.load(); }

protected:
  explicit HostObject(const vst3::Uid& iid) : mIid(iid) {}
  virtual ~HostObject() = default;

private:
  const vst3::Uid mIid;
  std::atomic<vst3::uint32> mRefs{1};
};

// A host object on the heap, count 1, held by the returned pointer.
template <class T, class... Args>
Ptr<T> Make(Args&&... args)
{
  return Ptr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A stream in memory. Reads start at the current position; writes go there and extend the bytes.
class MemoryStream : public HostObject<vst3::IBStream>
{
public:
  enum class Mode
  {
    kNormal,      // reads give what is asked for, as far as there are bytes
    kShortReads,  // each read gives at most shortReadBytes
    kFailing,     // every read and write answers kResultFalse and moves nothing
    kNothing,     // every read answers kResultOk with 0 bytes
    kEndless,     // reads never run out: the bytes again and again (or 'x'), up to endlessLimit
  };

  MemoryStream() : HostObject(vst3::IID_IBStream) {}
  explicit MemoryStream(std::vector<unsigned char> data, Mode readMode = Mode::kNormal)
      : HostObject(vst3::IID_IBStream), bytes(std::move(data)), mode(readMode)
  {
  }

  vst3::tresult VST3_API read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
  vst3::tresult VST3_API write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
  vst3::tresult VST3_API seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
  vst3::tresult VST3_API tell(vst3::int64* pos) override;

  std::vector<unsigned char> bytes;
  Mode mode = Mode::kNormal;
  vst3::int32 shortReadBytes = 3;
  vst3::int64 position = 0;
  vst3::int64 endlessLimit = vst3::int64(64) << 20;  // an endless stream's reads stop here
  vst3::int64 failAt = -1;  // when >= 0: reads that start at or past this position fail
  // What the plug-in did with the stream.
  int readCalls = 0;
  int writeCalls = 0;
  vst3::int64 bytesRead = 0;
  bool readsAfterEnd = false;  // a read came after one that gave 0 bytes
  bool badReadArguments = false;  // a read with a null buffer or a negative size

private:
  bool mSawEnd = false;
};

// One parameter's points in a block.
class ParamValueQueue : public HostObject<vst3::IParamValueQueue>
{
public:
  explicit ParamValueQueue(vst3::ParamID paramId) : HostObject(vst3::IID_IParamValueQueue), id(paramId) {}

  vst3::ParamID VST3_API getParameterId() override { return id; }
  vst3::int32 VST3_API getPointCount() override { return (vst3::int32) points.size() + extraPoints; }
  vst3::tresult VST3_API getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
  vst3::tresult VST3_API addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

  struct Point
  {
    vst3::int32 offset;
    vst3::ParamValue value;
  };
  vst3::ParamID id;
  std::vector<Point> points;
  vst3::int32 extraPoints = 0;  // counted by getPointCount, but getPoint refuses them
  int getPointCalls = 0;
};

// The parameter changes of one block: a queue per parameter, in the order they were added.
class ParameterChanges : public HostObject<vst3::IParameterChanges>
{
public:
  ParameterChanges() : HostObject(vst3::IID_IParameterChanges) {}

  vst3::int32 VST3_API getParameterCount() override { return (vst3::int32) queues.size() + extraQueues; }
  vst3::IParamValueQueue* VST3_API getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* VST3_API addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

  // The queue of `id`, made when missing.
  ParamValueQueue& Queue(vst3::ParamID id);
  // Appends a point to the queue of `id`.
  void Add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value) { Queue(id).points.push_back({offset, value}); }
  void Clear() { queues.clear(); }

  std::vector<Ptr<ParamValueQueue>> queues;
  vst3::int32 extraQueues = 0;  // counted by getParameterCount, but getParameterData gives null
};

// Records every call the plug-in makes on the host's component handler (any thread).
class ComponentHandler : public HostObject<vst3::IComponentHandler>
{
public:
  enum class Kind
  {
    kBegin,
    kPerform,
    kEnd,
    kRestart
  };
  struct Call
  {
    Kind kind;
    vst3::ParamID id;        // begin, perform, end
    vst3::ParamValue value;  // perform
    vst3::int32 flags;       // restart
    std::thread::id thread;  // the thread that called
  };

  ComponentHandler() : HostObject(vst3::IID_IComponentHandler) {}

  vst3::tresult VST3_API beginEdit(vst3::ParamID id) override;
  vst3::tresult VST3_API performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::tresult VST3_API endEdit(vst3::ParamID id) override;
  vst3::tresult VST3_API restartComponent(vst3::int32 flags) override;

  std::vector<Call> Calls() const;
  int Count(Kind kind) const;
  // Every begin has its end for the same parameter before the next begin, performs come inside a
  // gesture, and no gesture is left open.
  bool GesturesPaired() const;
  void Clear();

  // What the calls answer.
  vst3::tresult answer = vst3::kResultOk;

private:
  void Record(const Call& call);
  mutable std::mutex mMutex;
  std::vector<Call> mCalls;
};

// The host application handed to initialize() (and setHostContext()).
class HostApplication : public HostObject<vst3::IHostApplication>
{
public:
  HostApplication() : HostObject(vst3::IID_IHostApplication) {}

  vst3::tresult VST3_API getName(vst3::String128 name) override;
  // This host makes no objects for the plug-in (a single-object plug-in needs no messages).
  vst3::tresult VST3_API createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;

  std::atomic<int> getNameCalls{0};
  std::atomic<int> createInstanceCalls{0};
};

// ---- Libraries ----

// One dlopen / LoadLibrary; closed on destruction.
class Library
{
public:
  Library() = default;
  ~Library() { Close(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  bool Open(const std::string& path);
  void Close();
  // Gives up the handle without closing: the library stays mapped for the rest of the process.
  void Forget() { mHandle = nullptr; }
  bool IsOpen() const { return mHandle != nullptr; }
  void* Symbol(const char* name) const;
  // The dlopen handle or HMODULE.
  void* Handle() const { return mHandle; }
  const std::string& Error() const { return mError; }
  const std::string& Path() const { return mPath; }

private:
  void* mHandle = nullptr;
  std::string mPath;
  std::string mError;
};

// ---- The VST 3 module ----

class Vst3Module
{
public:
  typedef vst3::IPluginFactory*(VST3_API* GetFactoryProc)();
  typedef bool (*ModuleEntryProc)(void*);  // Linux
  typedef bool (*ModuleExitProc)();        // Linux
  typedef bool (*InitDllProc)();           // Windows
  typedef bool (*ExitDllProc)();           // Windows

  Vst3Module() = default;
  ~Vst3Module() { Unload(); }
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  // Opens the library and finds its entries (nothing called yet).
  bool Open(const std::string& path = Vst3ModulePath());
  // ModuleEntry(handle) on Linux, InitDll() on Windows (true when the module has none).
  bool Enter();
  // ModuleExit() / ExitDll().
  bool Exit();
  // What a host does: Open, Enter, GetPluginFactory (kept in factory).
  bool Load(const std::string& path = Vst3ModulePath());
  // What a host does at the end: the factory released, Exit (if entered), the library closed
  // (left mapped when closeLibrary is false, as hosts leave their modules at exit).
  void Unload();

  // A new owned reference from GetPluginFactory().
  Ptr<vst3::IPluginFactory> GetFactory() const;
  Ptr<vst3::IPluginFactory3> Factory3() const { return Query<vst3::IPluginFactory3>(factory.get(), vst3::IID_IPluginFactory3); }

  // createInstance(cid, iid) on the factory; *result gets its answer.
  template <class I>
  Ptr<I> Create(const vst3::Uid& iid, const vst3::Uid& cid = kTorvoMellCid, vst3::tresult* result = nullptr) const
  {
    void* obj = nullptr;
    const vst3::tresult r = factory ? factory->createInstance(cid.Data(), iid.Data(), &obj) : vst3::kInternalError;
    if (result) *result = r;
    if (r != vst3::kResultOk) return Ptr<I>();
    return Ptr<I>::Adopt(static_cast<I*>(obj));
  }

  const std::string& Error() const { return mError; }
  Library& Lib() { return mLibrary; }

  Ptr<vst3::IPluginFactory> factory;
  GetFactoryProc getPluginFactory = nullptr;
  ModuleEntryProc moduleEntry = nullptr;
  ModuleExitProc moduleExit = nullptr;
  InitDllProc initDll = nullptr;
  ExitDllProc exitDll = nullptr;
  int entered = 0;  // Enter calls not yet matched by Exit
  bool closeLibrary = true;

private:
  Library mLibrary;
  std::string mError;
};

// The process-wide module a suite shares, loaded on first use; Error() says why when it failed.
// At exit its factory is released and its exit entry called, but the library stays mapped: what
// the module keeps for its whole life is then no leak of any one test (the suite's own unloading
// test looks at that).
Vst3Module& SharedVst3Module();

// One instance of the plug-in's class, as a host holds it: made through IComponent, initialised
// with a host context, and the interfaces a host asks the component for.
class Vst3Instance
{
public:
  Vst3Instance() = default;
  ~Vst3Instance() { Destroy(); }
  Vst3Instance(const Vst3Instance&) = delete;
  Vst3Instance& operator=(const Vst3Instance&) = delete;

  // createInstance(IComponent), initialize(context), then IAudioProcessor, IEditController and
  // IUnitInfo by queryInterface. False (error() says what) when any of them fails.
  bool Create(const Vst3Module& module, vst3::FUnknown* context);
  // setActive(false) if active, terminate(), every interface released.
  void Destroy();

  // setupProcessing + setActive(true) + setProcessing(true); false when any answer is not Ok.
  bool Start(double sampleRate, vst3::int32 maxBlock, vst3::int32 sampleSize = vst3::kSample32);
  // setProcessing(false) + setActive(false).
  void Stop();

  const std::string& Error() const { return mError; }

  Ptr<vst3::IComponent> component;
  Ptr<vst3::IAudioProcessor> processor;
  Ptr<vst3::IEditController> controller;
  Ptr<vst3::IUnitInfo> units;
  bool active = false;

private:
  std::string mError;
};

// Reads the whole component state into bytes (getState into a fresh memory stream).
bool ComponentState(vst3::IComponent* component, std::vector<unsigned char>* bytes);

// ---- The VST 2 module of the same tree ----

class Vst2Module
{
public:
  bool Load(const std::string& path = Vst2ModulePath());
  const std::string& Error() const { return mError; }
  testhost::PluginEntry entry = nullptr;
  Library& Lib() { return mLibrary; }

private:
  Library mLibrary;
  std::string mError;
};

// The process-wide VST 2 module, loaded on first use.
Vst2Module& SharedVst2Module();

// One VST 2 effect from the module, with the host callback of tests/wine/TestHost.h; effClose on
// destruction.
class Vst2Instance
{
public:
  explicit Vst2Instance(const Vst2Module& module)
      : effect(module.entry ? module.entry(testhost::HostCallback) : nullptr)
  {
  }
  ~Vst2Instance() { Close(); }
  Vst2Instance(const Vst2Instance&) = delete;
  Vst2Instance& operator=(const Vst2Instance&) = delete;

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f)
  {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
  }
  float Get(int index) { return effect->getParameter(effect, index); }
  void Set(int index, float value) { effect->setParameter(effect, index, value); }
  // A text opcode's answer, from a zeroed buffer far larger than any answer.
  std::string Text(VstInt32 opcode, VstInt32 index);
  // effOpen, sample rate, block size, mains on, start.
  void Start(float sampleRate, int blockSize);
  // The effGetChunk bytes (index 0 = the bank chunk, 1 = the program chunk).
  std::vector<unsigned char> Chunk(VstInt32 index = 0);
  void Close();

  AEffect* effect;
};

}  // namespace vst3host
