// The VST 3 module as a host meets it: the bundle's file, the exported entries, the entry and exit
// counting, the factory's record of itself and of its one class, and createInstance's answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

namespace
{

// A char array holds a terminated text within its size.
template <size_t N>
bool Terminated(const char (&text)[N])
{
  return std::memchr(text, 0, N) != nullptr;
}
template <size_t N>
bool Terminated(const char16 (&text)[N])
{
  return std::find(text, text + N, (char16) 0) != text + N;
}

}  // namespace

TEST_F(Vst3Test, BundleHoldsTheModuleOfThisArchitecture)
{
  EXPECT_TRUE(FileExists(Vst3ModulePath())) << Vst3ModulePath();
  EXPECT_EQ(Module3().Lib().Path(), Vst3ModulePath());
}

TEST_F(Vst3Test, ModuleExportsTheEntries)
{
  Vst3Module& m = Module3();
  EXPECT_NE(m.getPluginFactory, nullptr);
#ifdef _WIN32
  EXPECT_NE(m.initDll, nullptr) << "InitDll";
  EXPECT_NE(m.exitDll, nullptr) << "ExitDll";
  // The names a wrong build would give (stdcall decoration, leading underscore) are not what a
  // host finds.
  EXPECT_EQ(m.Lib().Symbol("GetPluginFactory@0"), nullptr);
  EXPECT_EQ(m.Lib().Symbol("_GetPluginFactory@0"), nullptr);
  EXPECT_EQ(m.Lib().Symbol("_GetPluginFactory"), nullptr);
  EXPECT_EQ(m.Lib().Symbol("ModuleEntry"), nullptr);
#else
  EXPECT_NE(m.moduleEntry, nullptr) << "ModuleEntry";
  EXPECT_NE(m.moduleExit, nullptr) << "ModuleExit";
#endif
}

#ifndef _WIN32
// Exactly the three entries leave the Linux module.
TEST_F(Vst3Test, LinuxModuleExportsNothingElse)
{
  const std::string command = "nm -D --defined-only '" + Vst3ModulePath() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe))
  {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t space = s.rfind(' ');
    names.push_back(space == std::string::npos ? s : s.substr(space + 1));
  }
  const int status = pclose(pipe);
  if (status != 0 && names.empty()) GTEST_SKIP() << "nm not available";
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}
#endif

// Hosts may enter and exit the module several times: each entry counts, and the module keeps
// working until the last exit; after it a new entry brings it back.
TEST_F(Vst3Test, EntryAndExitAreCounted)
{
  Vst3Module m;
  ASSERT_TRUE(m.Open()) << m.Error();
  for (int round = 0; round < 2; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.Enter()) << "entry " << i;
    {
      Ptr<IPluginFactory> f = m.GetFactory();
      ASSERT_TRUE(f);
      Ptr<IPluginFactory> again = m.GetFactory();
      ASSERT_TRUE(again);
      EXPECT_EQ(f.get(), again.get()) << "one factory for the module";
      EXPECT_EQ(f->countClasses(), 1);
    }
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(m.Exit()) << "exit " << i;
    {
      // One entry left: the module still makes instances.
      m.factory = m.GetFactory();
      ASSERT_TRUE(m.factory);
      Ptr<IComponent> c = m.Create<IComponent>(IID_IComponent);
      ASSERT_TRUE(c);
      Ptr<HostApplication> host = Make<HostApplication>();
      EXPECT_EQ(c->initialize(host.get()), kResultOk);
      EXPECT_EQ(c->terminate(), kResultOk);
      c.Reset();
      m.factory.Reset();
    }
    EXPECT_TRUE(m.Exit()) << "last exit";
  }
  m.Unload();
  // The suite's own module (the same library) is untouched by all this.
  Ptr<IComponent> c = Module3().Create<IComponent>(IID_IComponent);
  EXPECT_TRUE(c);
}

TEST_F(Vst3Test, FactoryInfo)
{
  IPluginFactory* f = Module3().factory.get();
  PFactoryInfo info;
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "quillbarrow");
  EXPECT_TRUE(Terminated(info.url));
  EXPECT_TRUE(Terminated(info.email));
  EXPECT_EQ(info.flags, kFactoryFlagsUnicode);
  EXPECT_EQ(f->countClasses(), 1);

  EXPECT_NE(f->getFactoryInfo(nullptr), kResultOk);
  // The factory answers the three factory interfaces and FUnknown, and is one object.
  for (const Uid* iid : {&IID_FUnknown, &IID_IPluginFactory, &IID_IPluginFactory2, &IID_IPluginFactory3})
  {
    Ptr<FUnknown> p = Query<FUnknown>(f, *iid);
    EXPECT_TRUE(p);
  }
  Ptr<FUnknown> a = Query<FUnknown>(f, IID_FUnknown);
  Ptr<IPluginFactory3> f3 = Module3().Factory3();
  ASSERT_TRUE(f3);
  Ptr<FUnknown> b = Query<FUnknown>(f3.get(), IID_FUnknown);
  EXPECT_EQ(a.get(), b.get());
  tresult r = kResultOk;
  EXPECT_FALSE(Query<FUnknown>(f, IID_IComponent, &r));
  EXPECT_EQ(r, kNoInterface);
}

TEST_F(Vst3Test, ClassInfoInEveryForm)
{
  Ptr<IPluginFactory3> f = Module3().Factory3();
  ASSERT_TRUE(f);

  PClassInfo info;
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
  EXPECT_TRUE(kTorvoMellCid.Matches(info.cid));
  EXPECT_EQ(info.cardinality, kManyInstances);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "Torvo-Mell");

  PClassInfo2 info2;
  std::memset(&info2, 0x55, sizeof info2);
  ASSERT_EQ(f->getClassInfo2(0, &info2), kResultOk);
  EXPECT_TRUE(kTorvoMellCid.Matches(info2.cid));
  EXPECT_EQ(info2.cardinality, kManyInstances);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.name, "Torvo-Mell");
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_STREQ(info2.subCategories, "Fx|Distortion");
  ASSERT_TRUE(Terminated(info2.vendor));
  // An empty class vendor means the factory's; either is right.
  EXPECT_TRUE(std::string(info2.vendor).empty() || std::string(info2.vendor) == "quillbarrow") << info2.vendor;
  EXPECT_STREQ(info2.version, "2.3.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.7.14");

  PClassInfoW infoW;
  std::memset(&infoW, 0x55, sizeof infoW);
  ASSERT_EQ(f->getClassInfoUnicode(0, &infoW), kResultOk);
  EXPECT_TRUE(kTorvoMellCid.Matches(infoW.cid));
  EXPECT_EQ(infoW.cardinality, kManyInstances);
  EXPECT_STREQ(infoW.category, "Audio Module Class");
  ASSERT_TRUE(Terminated(infoW.name));
  EXPECT_EQ(Ascii(infoW.name, 64), "Torvo-Mell");
  EXPECT_EQ(infoW.classFlags, 0u);
  EXPECT_STREQ(infoW.subCategories, "Fx|Distortion");
  ASSERT_TRUE(Terminated(infoW.vendor));
  EXPECT_TRUE(Ascii(infoW.vendor, 64).empty() || Ascii(infoW.vendor, 64) == "quillbarrow");
  ASSERT_TRUE(Terminated(infoW.version));
  EXPECT_EQ(Ascii(infoW.version, 64), "2.3.0");
  ASSERT_TRUE(Terminated(infoW.sdkVersion));
  EXPECT_EQ(Ascii(infoW.sdkVersion, 64), "VST 3.7.14");

  // Indexes past the one class and null records get no success and no write.
  for (int32 index : {1, -1, 2, 0x7FFFFFFF, (int32) 0x80000000})
  {
    SCOPED_TRACE(index);
    std::memset(&info, 0x55, sizeof info);
    std::memset(&info2, 0x55, sizeof info2);
    std::memset(&infoW, 0x55, sizeof infoW);
    EXPECT_NE(f->getClassInfo(index, &info), kResultOk);
    EXPECT_NE(f->getClassInfo2(index, &info2), kResultOk);
    EXPECT_NE(f->getClassInfoUnicode(index, &infoW), kResultOk);
  }
  EXPECT_NE(f->getClassInfo(0, nullptr), kResultOk);
  EXPECT_NE(f->getClassInfo2(0, nullptr), kResultOk);
  EXPECT_NE(f->getClassInfoUnicode(0, nullptr), kResultOk);
}

// Every interface of the one object can be asked for at creation.
TEST_F(Vst3Test, CreateInstanceForEachInterface)
{
  const struct
  {
    const char* name;
    const Uid* iid;
  } cases[] = {
    {"FUnknown", &IID_FUnknown},
    {"IPluginBase", &IID_IPluginBase},
    {"IComponent", &IID_IComponent},
    {"IAudioProcessor", &IID_IAudioProcessor},
    {"IProcessContextRequirements", &IID_IProcessContextRequirements},
    {"IEditController", &IID_IEditController},
    {"IUnitInfo", &IID_IUnitInfo},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    tresult r = kInternalError;
    Ptr<FUnknown> obj = Module3().Create<FUnknown>(*c.iid, kTorvoMellCid, &r);
    EXPECT_EQ(r, kResultOk);
    ASSERT_TRUE(obj);
    // The object answers IComponent whatever it was made for, and nothing else holds it.
    Ptr<IComponent> component = Query<IComponent>(obj.get(), IID_IComponent);
    EXPECT_TRUE(component);
    component.Reset();
    EXPECT_EQ(PeekRefCount(obj.get()), 1u);
  }
}

TEST_F(Vst3Test, CreateInstanceRefusals)
{
  IPluginFactory* f = Module3().factory.get();
  const Uid otherCid = MakeUid(0x86C3D39B, 0x3BC8414C, 0x9DC6955E, 0x1DC362ED);
  void* const junk = reinterpret_cast<void*>((uintptr_t) 0x1234);

  // Unknown class: kResultFalse, nothing made.
  void* obj = junk;
  EXPECT_EQ(f->createInstance(otherCid.Data(), IID_IComponent.Data(), &obj), kResultFalse);
  EXPECT_EQ(obj, nullptr);
  obj = junk;
  EXPECT_EQ(f->createInstance(IID_IComponent.Data(), IID_IComponent.Data(), &obj), kResultFalse);
  EXPECT_EQ(obj, nullptr);

  // The class, but an interface it does not have.
  for (const Uid* iid : {&IID_IConnectionPoint, &IID_IPluginFactory, &IID_IBStream, &IID_IPlugView})
  {
    obj = junk;
    const tresult r = f->createInstance(kTorvoMellCid.Data(), iid->Data(), &obj);
    EXPECT_NE(r, kResultOk);
    EXPECT_EQ(obj, nullptr);
  }

  // Nowhere to put the object.
  EXPECT_EQ(f->createInstance(kTorvoMellCid.Data(), IID_IComponent.Data(), nullptr), kInvalidArgument);
  // No class or interface id at all.
  obj = junk;
  EXPECT_NE(f->createInstance(nullptr, IID_IComponent.Data(), &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  obj = junk;
  EXPECT_NE(f->createInstance(kTorvoMellCid.Data(), nullptr, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

// The factory takes a host context (Linux hosts give their run loop there) and lets it go again.
TEST_F(Vst3Test, FactoryHostContext)
{
  Ptr<IPluginFactory3> f = Module3().Factory3();
  ASSERT_TRUE(f);
  Ptr<HostApplication> host = Make<HostApplication>();
  const tresult r = f->setHostContext(host.get());
  EXPECT_TRUE(r == kResultOk || r == kNotImplemented) << r;
  Ptr<IComponent> c = Module3().Create<IComponent>(IID_IComponent);
  EXPECT_TRUE(c);
  c.Reset();
  f->setHostContext(nullptr);
  EXPECT_EQ(host->RefCount(), 1u) << "the factory still holds the host context";
}

// A host's whole life with the module, ending as hosts end it: everything released, the exit
// entry called, the library closed. The sanitizer trees run every test in a process of its own,
// where this one is the only user of the library, so LeakSanitizer sees anything the module kept
// beyond its unloading (the factory, a host context, anything made for an instance).
TEST(Vst3ModuleLife, UnloadingLeavesNothingBehind)
{
  Vst3Module m;
  ASSERT_TRUE(m.Load()) << m.Error();
  Ptr<HostApplication> host = Make<HostApplication>();
  {
    Ptr<IPluginFactory3> f = m.Factory3();
    ASSERT_TRUE(f);
    f->setHostContext(host.get());
    Vst3Instance plugin;
    ASSERT_TRUE(plugin.Create(m, host.get())) << plugin.Error();
    Ptr<ComponentHandler> handler = Make<ComponentHandler>();
    plugin.controller->setComponentHandler(handler.get());
    ASSERT_TRUE(plugin.Start(44100.0, 128));
    plugin.controller->setParamNormalized(kProgram, 1.0);
    std::vector<unsigned char> state;
    EXPECT_TRUE(ComponentState(plugin.component.get(), &state));
    plugin.Destroy();
    EXPECT_EQ(handler->RefCount(), 1u);
    f->setHostContext(nullptr);
  }
  m.Unload();
  EXPECT_EQ(host->RefCount(), 1u) << "the module still holds the host context";
}
