#include "tests/vst3/Vst3TestHost.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vst3host
{

using namespace vst3;

// ---- Paths ----

std::string BinaryDir()
{
  if (const char* env = std::getenv("TORVO_BINARY_DIR"))
  {
    if (*env) return env;
  }
#ifdef TORVO_TESTHOST_BINARY_DIR
  return TORVO_TESTHOST_BINARY_DIR;
#else
  return ".";
#endif
}

const char* Vst3ArchFolder()
{
#if defined(_WIN64)
  return "x86_64-win";
#elif defined(_WIN32)
  return "x86-win";
#elif defined(__aarch64__)
  return "aarch64-linux";
#else
  return "x86_64-linux";
#endif
}

std::string Vst3BundlePath()
{
  return BinaryDir() + "/vst3/Torvo-Mell.vst3";
}

std::string Vst3ModulePath()
{
#ifdef _WIN32
  const char* file = "Torvo-Mell.vst3";
#else
  const char* file = "Torvo-Mell.so";
#endif
  return Vst3BundlePath() + "/Contents/" + Vst3ArchFolder() + "/" + file;
}

std::string Vst2ModulePath()
{
#ifdef _WIN32
  return BinaryDir() + "/vst/Torvo-Mell.dll";
#else
  return BinaryDir() + "/vst/Torvo-Mell.so";
#endif
}

std::string NativePath(const std::string& path)
{
#ifdef _WIN32
  // The build tree's paths are Unix ones when the tests run under a compatibility layer; its
  // drive Z: is the root of that file system.
  if (!path.empty() && path[0] == '/') return "Z:" + path;
#endif
  return path;
}

bool FileExists(const std::string& path)
{
  std::ifstream f(NativePath(path), std::ios::binary);
  return f.good();
}

// ---- Texts ----

std::u16string Utf16(const std::string& ascii)
{
  std::u16string out;
  for (unsigned char c : ascii) out.push_back((char16_t) c);
  return out;
}

std::string Ascii(const char16* text, size_t capacity)
{
  std::string out;
  if (!text) return out;
  for (size_t i = 0; i < capacity && text[i]; ++i) out.push_back(text[i] < 128 ? (char) text[i] : '?');
  return out;
}

void ToString128(const std::u16string& text, String128 out)
{
  size_t i = 0;
  for (; i < 127 && i < text.size(); ++i) out[i] = text[i];
  out[i] = 0;
}

// ---- MemoryStream ----

tresult VST3_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
  ++readCalls;
  if (numBytesRead) *numBytesRead = 0;
  if (mSawEnd) readsAfterEnd = true;
  if (!buffer || numBytes < 0)
  {
    badReadArguments = true;
    return kInvalidArgument;
  }
  if (mode == Mode::kFailing || (failAt >= 0 && position >= failAt)) return kResultFalse;
  int64 n = 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  switch (mode)
  {
    case Mode::kNothing:
      break;
    case Mode::kEndless:
    {
      n = numBytes;
      if (position + n > endlessLimit) n = endlessLimit > position ? endlessLimit - position : 0;
      for (int64 i = 0; i < n; ++i)
        out[i] = bytes.empty() ? (unsigned char) 'x' : bytes[(size_t) ((position + i) % (int64) bytes.size())];
      position += n;
      break;
    }
    case Mode::kNormal:
    case Mode::kShortReads:
    case Mode::kFailing:
    {
      const int64 available = position < (int64) bytes.size() ? (int64) bytes.size() - position : 0;
      n = numBytes < available ? numBytes : available;
      if (mode == Mode::kShortReads && n > shortReadBytes) n = shortReadBytes;
      if (failAt >= 0 && position + n > failAt) n = failAt - position;
      if (n > 0) std::memcpy(out, bytes.data() + position, (size_t) n);
      position += n;
      break;
    }
  }
  if (n == 0 && numBytes > 0) mSawEnd = true;
  bytesRead += n;
  if (numBytesRead) *numBytesRead = (int32) n;
  return kResultOk;
}

tresult VST3_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
  ++writeCalls;
  if (numBytesWritten) *numBytesWritten = 0;
  if (mode == Mode::kFailing) return kResultFalse;
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  if (numBytes == 0) return kResultOk;
  const size_t end = (size_t) position + (size_t) numBytes;
  if (bytes.size() < end) bytes.resize(end);
  std::memcpy(bytes.data() + position, buffer, (size_t) numBytes);
  position = (int64) end;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult VST3_API MemoryStream::seek(int64 pos, int32 seekMode, int64* result)
{
  int64 base = 0;
  switch (seekMode)
  {
    case kIBSeekSet:
      base = 0;
      break;
    case kIBSeekCur:
      base = position;
      break;
    case kIBSeekEnd:
      base = (int64) bytes.size();
      break;
    default:
      return kInvalidArgument;
  }
  if (base + pos < 0) return kInvalidArgument;
  position = base + pos;
  if (result) *result = position;
  return kResultOk;
}

tresult VST3_API MemoryStream::tell(int64* pos)
{
  if (!pos) return kInvalidArgument;
  *pos = position;
  return kResultOk;
}

// ---- Parameter changes ----

tresult VST3_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  ++getPointCalls;
  if (index < 0 || index >= (int32) points.size()) return kInvalidArgument;
  sampleOffset = points[(size_t) index].offset;
  value = points[(size_t) index].value;
  return kResultOk;
}

tresult VST3_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  points.push_back({sampleOffset, value});
  index = (int32) points.size() - 1;
  return kResultOk;
}

IParamValueQueue* VST3_API ParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || index >= (int32) queues.size()) return nullptr;
  return queues[(size_t) index].get();
}

IParamValueQueue* VST3_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  for (size_t i = 0; i < queues.size(); ++i)
  {
    if (queues[i]->id == id)
    {
      index = (int32) i;
      return queues[i].get();
    }
  }
  queues.push_back(Make<ParamValueQueue>(id));
  index = (int32) queues.size() - 1;
  return queues.back().get();
}

ParamValueQueue& ParameterChanges::Queue(ParamID id)
{
  int32 index = 0;
  addParameterData(id, index);
  return *queues[(size_t) index];
}

// ---- ComponentHandler ----

void ComponentHandler::Record(const Call& call)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.push_back(call);
  mCalls.back().thread = std::this_thread::get_id();
}

tresult VST3_API ComponentHandler::beginEdit(ParamID id)
{
  Record({Kind::kBegin, id, 0.0, 0, {}});
  return answer;
}

tresult VST3_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
  Record({Kind::kPerform, id, valueNormalized, 0, {}});
  return answer;
}

tresult VST3_API ComponentHandler::endEdit(ParamID id)
{
  Record({Kind::kEnd, id, 0.0, 0, {}});
  return answer;
}

tresult VST3_API ComponentHandler::restartComponent(int32 flags)
{
  Record({Kind::kRestart, kNoParamId, 0.0, flags, {}});
  return answer;
}

std::vector<ComponentHandler::Call> ComponentHandler::Calls() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mCalls;
}

int ComponentHandler::Count(Kind kind) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  int n = 0;
  for (const Call& c : mCalls) n += c.kind == kind ? 1 : 0;
  return n;
}

bool ComponentHandler::GesturesPaired() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  bool open = false;
  ParamID openId = kNoParamId;
  for (const Call& c : mCalls)
  {
    switch (c.kind)
    {
      case Kind::kBegin:
        if (open) return false;
        open = true;
        openId = c.id;
        break;
      case Kind::kPerform:
        if (!open || c.id != openId) return false;
        break;
      case Kind::kEnd:
        if (!open || c.id != openId) return false;
        open = false;
        break;
      case Kind::kRestart:
        break;
    }
  }
  return !open;
}

void ComponentHandler::Clear()
{
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.clear();
}

// ---- HostApplication ----

tresult VST3_API HostApplication::getName(String128 name)
{
  ++getNameCalls;
  if (!name) return kInvalidArgument;
  ToString128(Utf16(kHostName), name);
  return kResultOk;
}

tresult VST3_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
  ++createInstanceCalls;
  if (obj) *obj = nullptr;
  return kResultFalse;
}

// ---- Library ----

bool Library::Open(const std::string& path)
{
  Close();
  mPath = path;
  mError.clear();
#ifdef _WIN32
  mHandle = (void*) LoadLibraryA(NativePath(path).c_str());
  if (!mHandle) mError = "LoadLibrary(" + path + ") failed, error " + std::to_string(GetLastError());
#else
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle)
  {
    const char* why = dlerror();
    mError = "dlopen(" + path + ") failed: " + (why ? why : "?");
  }
#endif
  return mHandle != nullptr;
}

void Library::Close()
{
  if (!mHandle) return;
#ifdef _WIN32
  FreeLibrary((HMODULE) mHandle);
#else
  dlclose(mHandle);
#endif
  mHandle = nullptr;
}

void* Library::Symbol(const char* name) const
{
  if (!mHandle) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress((HMODULE) mHandle, name));
#else
  return dlsym(mHandle, name);
#endif
}

// ---- Vst3Module ----

bool Vst3Module::Open(const std::string& path)
{
  Unload();
  mError.clear();
  if (!mLibrary.Open(path))
  {
    mError = mLibrary.Error();
    return false;
  }
  getPluginFactory = reinterpret_cast<GetFactoryProc>(mLibrary.Symbol("GetPluginFactory"));
  moduleEntry = reinterpret_cast<ModuleEntryProc>(mLibrary.Symbol("ModuleEntry"));
  moduleExit = reinterpret_cast<ModuleExitProc>(mLibrary.Symbol("ModuleExit"));
  initDll = reinterpret_cast<InitDllProc>(mLibrary.Symbol("InitDll"));
  exitDll = reinterpret_cast<ExitDllProc>(mLibrary.Symbol("ExitDll"));
  if (!getPluginFactory)
  {
    mError = "no GetPluginFactory in " + path;
    return false;
  }
  return true;
}

bool Vst3Module::Enter()
{
#ifdef _WIN32
  const bool ok = initDll ? initDll() : true;
#else
  const bool ok = moduleEntry ? moduleEntry(mLibrary.Handle()) : false;
#endif
  if (ok) ++entered;
  return ok;
}

bool Vst3Module::Exit()
{
#ifdef _WIN32
  const bool ok = exitDll ? exitDll() : true;
#else
  const bool ok = moduleExit ? moduleExit() : false;
#endif
  if (entered > 0) --entered;
  return ok;
}

bool Vst3Module::Load(const std::string& path)
{
  if (!Open(path)) return false;
  if (!Enter())
  {
    mError = "the module's entry refused to start";
    return false;
  }
  factory = GetFactory();
  if (!factory)
  {
    mError = "GetPluginFactory() gave no factory";
    return false;
  }
  return true;
}

void Vst3Module::Unload()
{
  factory.Reset();
  while (entered > 0) Exit();
  if (closeLibrary)
    mLibrary.Close();
  else
    mLibrary.Forget();
  getPluginFactory = nullptr;
  moduleEntry = nullptr;
  moduleExit = nullptr;
  initDll = nullptr;
  exitDll = nullptr;
}

Ptr<IPluginFactory> Vst3Module::GetFactory() const
{
  return Ptr<IPluginFactory>::Adopt(getPluginFactory ? getPluginFactory() : nullptr);
}

Vst3Module& SharedVst3Module()
{
  static Vst3Module module;
  static bool tried = false;
  if (!tried)
  {
    tried = true;
    module.closeLibrary = false;
    module.Load();
  }
  return module;
}

// ---- Vst3Instance ----

bool Vst3Instance::Create(const Vst3Module& module, FUnknown* context)
{
  Destroy();
  mError.clear();
  tresult r = kResultOk;
  component = module.Create<IComponent>(IID_IComponent, kTorvoMellCid, &r);
  if (!component)
  {
    mError = "createInstance(IComponent) answered " + std::to_string(r);
    return false;
  }
  r = component->initialize(context);
  if (r != kResultOk)
  {
    mError = "initialize answered " + std::to_string(r);
    component.Reset();  // a host releases without terminate when initialize fails
    return false;
  }
  processor = Query<IAudioProcessor>(component.get(), IID_IAudioProcessor);
  controller = Query<IEditController>(component.get(), IID_IEditController);
  units = Query<IUnitInfo>(component.get(), IID_IUnitInfo);
  if (!processor || !controller || !units)
  {
    mError = "the component lacks IAudioProcessor, IEditController or IUnitInfo";
    return false;
  }
  return true;
}

void Vst3Instance::Destroy()
{
  if (component)
  {
    if (active) Stop();
    component->terminate();
  }
  units.Reset();
  controller.Reset();
  processor.Reset();
  component.Reset();
}

bool Vst3Instance::Start(double sampleRate, int32 maxBlock, int32 sampleSize)
{
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  if (processor->setupProcessing(setup) != kResultOk) return false;
  if (component->setActive(1) != kResultOk) return false;
  active = true;
  return processor->setProcessing(1) == kResultOk;
}

void Vst3Instance::Stop()
{
  processor->setProcessing(0);
  component->setActive(0);
  active = false;
}

bool ComponentState(IComponent* component, std::vector<unsigned char>* bytes)
{
  Ptr<MemoryStream> stream = Make<MemoryStream>();
  const bool ok = component->getState(stream.get()) == kResultOk;
  *bytes = stream->bytes;
  return ok;
}

// ---- The VST 2 module ----

bool Vst2Module::Load(const std::string& path)
{
  mError.clear();
  if (!mLibrary.Open(path))
  {
    mError = mLibrary.Error();
    return false;
  }
  entry = reinterpret_cast<testhost::PluginEntry>(mLibrary.Symbol("VSTPluginMain"));
  if (!entry) mError = "no VSTPluginMain in " + path;
  return entry != nullptr;
}

Vst2Module& SharedVst2Module()
{
  static Vst2Module module;
  static bool tried = false;
  if (!tried)
  {
    tried = true;
    module.Load();
  }
  return module;
}

std::string Vst2Instance::Text(VstInt32 opcode, VstInt32 index)
{
  char buffer[512];
  std::memset(buffer, 0, sizeof buffer);
  Dispatch(opcode, index, 0, buffer);
  return buffer;
}

void Vst2Instance::Start(float sampleRate, int blockSize)
{
  Dispatch(effOpen);
  Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
  Dispatch(effSetBlockSize, 0, blockSize);
  Dispatch(effMainsChanged, 0, 1);
  Dispatch(effStartProcess);
}

std::vector<unsigned char> Vst2Instance::Chunk(VstInt32 index)
{
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, index, 0, &data);
  if (size <= 0 || !data) return {};
  const unsigned char* b = static_cast<const unsigned char*>(data);
  return std::vector<unsigned char>(b, b + size);
}

void Vst2Instance::Close()
{
  if (!effect) return;
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.f);
  effect = nullptr;
}

}  // namespace vst3host
