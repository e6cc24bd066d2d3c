// The VST 3 module's entry points: the factory of its one class and the load and unload calls
// of each platform. Exported: GetPluginFactory everywhere, ModuleEntry and ModuleExit on Linux,
// InitDll and ExitDll on Windows.

#include <atomic>
#include <cstring>
#include <new>

#include "effect/Version.h"
#include "vst3/IPlugVST3.h"
#include "vst3/Vst3EditorView.h"
#include "vst3/Vst3Text.h"

using namespace vst3;

namespace
{

constexpr const char* kVendor = "quillbarrow";
constexpr const char* kClassName = "Torvo-Mell";
constexpr const char* kSubCategories = "Fx|Distortion";
constexpr const char* kVersion = TORVO_VERSION_TEXT;

// The one factory: made once, lives as long as the module; its reference count only tells hosts
// what they expect to see.
class Factory final : public IPluginFactory3
{
public:
  tresult VST3_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj) return kInvalidArgument;
    if (IID_FUnknown.Matches(iid) || IID_IPluginFactory.Matches(iid) || IID_IPluginFactory2.Matches(iid) ||
        IID_IPluginFactory3.Matches(iid))
    {
      *obj = static_cast<IPluginFactory3*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 VST3_API addRef() override { return ++mRefs; }
  uint32 VST3_API release() override { return mRefs > 1 ? --mRefs : 1; }

  tresult VST3_API getFactoryInfo(PFactoryInfo* info) override
  {
    if (!info) return kInvalidArgument;
    std::memset(info, 0, sizeof *info);
    vst3text::CopyField(info->vendor, (int) sizeof info->vendor, kVendor);
    info->flags = kFactoryFlagsUnicode;
    return kResultOk;
  }

  int32 VST3_API countClasses() override { return 1; }

  tresult VST3_API getClassInfo(int32 index, PClassInfo* info) override
  {
    if (!info || index != 0) return kInvalidArgument;
    FillCommon(info);
    vst3text::CopyField(info->name, (int) sizeof info->name, kClassName);
    return kResultOk;
  }

  tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) override
  {
    if (!info || index != 0) return kInvalidArgument;
    FillCommon(info);
    vst3text::CopyField(info->name, (int) sizeof info->name, kClassName);
    vst3text::CopyField(info->vendor, (int) sizeof info->vendor, kVendor);
    vst3text::CopyField(info->version, (int) sizeof info->version, kVersion);
    vst3text::CopyField(info->sdkVersion, (int) sizeof info->sdkVersion, kVstVersionString);
    return kResultOk;
  }

  tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
  {
    if (!info || index != 0) return kInvalidArgument;
    FillCommon(info);
    vst3text::ToUtf16(info->name, 64, kClassName);
    vst3text::ToUtf16(info->vendor, 64, kVendor);
    vst3text::ToUtf16(info->version, 64, kVersion);
    vst3text::ToUtf16(info->sdkVersion, 64, kVstVersionString);
    return kResultOk;
  }

  tresult VST3_API setHostContext(FUnknown* context) override
  {
    SetVst3FactoryHostContext(context);
    return kResultOk;
  }

  tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override
  {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    if (!IPlugVST3::kClassId.Matches(cid)) return kResultFalse;
    IPlugVST3* plug = IPlugVST3::Create();
    if (!plug) return kOutOfMemory;
    const tresult result = plug->queryInterface(iid, obj);
    plug->release();  // the interface asked for holds the one reference left, if any
    return result == kResultOk ? kResultOk : kNoInterface;
  }

private:
  // The fields the three class records share, in 8-bit text; the rest zero.
  template <typename Info>
  static void FillCommon(Info* info)
  {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, IPlugVST3::kClassId.bytes, sizeof info->cid);
    info->cardinality = kManyInstances;
    vst3text::CopyField(info->category, (int) sizeof info->category, kAudioModuleClass);
  }
  static void FillCommon(PClassInfo2* info)
  {
    FillCommon<PClassInfo2>(info);
    vst3text::CopyField(info->subCategories, (int) sizeof info->subCategories, kSubCategories);
  }
  static void FillCommon(PClassInfoW* info)
  {
    FillCommon<PClassInfoW>(info);
    vst3text::CopyField(info->subCategories, (int) sizeof info->subCategories, kSubCategories);
  }

  std::atomic<uint32> mRefs{1};
};

std::atomic<int> gEntries{0};

Factory& TheFactory()
{
  // Lives until the module is unloaded; no host may use it after that.
  static Factory factory;
  return factory;
}

// The last exit lets go of the host context the factory was given.
bool LeaveModule()
{
  int entries = gEntries.load();
  while (entries > 0 && !gEntries.compare_exchange_weak(entries, entries - 1)) {}
  if (entries <= 1) SetVst3FactoryHostContext(nullptr);
  return true;
}

}  // namespace

#if defined(_WIN32)
#define TORVO_VST3_EXPORT
#else
#define TORVO_VST3_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TORVO_VST3_EXPORT IPluginFactory* VST3_API GetPluginFactory()
{
  Factory& factory = TheFactory();
  factory.addRef();
  return &factory;
}

#if defined(_WIN32)
TORVO_VST3_EXPORT bool InitDll()
{
  ++gEntries;
  return true;
}

TORVO_VST3_EXPORT bool ExitDll() { return LeaveModule(); }
#else
TORVO_VST3_EXPORT bool ModuleEntry(void*)
{
  ++gEntries;
  return true;
}

TORVO_VST3_EXPORT bool ModuleExit() { return LeaveModule(); }
#endif

}  // extern "C"
