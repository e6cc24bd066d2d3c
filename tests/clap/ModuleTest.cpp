// The CLAP module as a host finds it: the one export, the entry record's version, init and deinit
// counted, the plug-in factory and its one descriptor (against the VST 2 module's record), and
// create_plugin's refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using ModuleTest = ClapTest;

TEST_F(ModuleTest, ExportsTheEntryRecordAndNoOtherFormatsEntries)
{
  vst3host::Library& lib = Module().Lib();
  ASSERT_TRUE(lib.IsOpen());
  EXPECT_NE(lib.Symbol("clap_entry"), nullptr);
  for (const char* name : {"VSTPluginMain", "main", "GetPluginFactory", "ModuleEntry", "ModuleExit", "InitDll",
                           "ExitDll", "lv2_descriptor", "_clap_entry"})
    EXPECT_EQ(lib.Symbol(name), nullptr) << name;
  const clap::PluginEntry* entry = Module().entry;
  EXPECT_EQ(entry->clapVersion.major, 1u);
  EXPECT_EQ(entry->clapVersion.minor, 2u);
}

TEST_F(ModuleTest, InitAndDeinitAreCountedAndTheFactoryAnswersOnlyItsId)
{
  const clap::PluginEntry* entry = Module().entry;
  // A second user of the module in the process (a wrapper): its init and deinit leave the first
  // one's factory working.
  ASSERT_TRUE(entry->init(vst3host::NativePath(ClapModulePath()).c_str()));
  ASSERT_TRUE(entry->init(vst3host::NativePath(ClapModulePath()).c_str()));
  entry->deinit();
  entry->deinit();
  const clap::PluginFactory* factory =
      static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
  ASSERT_EQ(factory, Module().factory);
  EXPECT_EQ(factory->getPluginCount(factory), 1u);

  for (const char* id : {"", "clap.plugin-factory/2", "clap.preset-discovery-factory/2",
                         "clap.preset-discovery-factory/draft-2", "CLAP.PLUGIN-FACTORY"})
    EXPECT_EQ(entry->getFactory(id), nullptr) << id;
  EXPECT_EQ(entry->getFactory(nullptr), nullptr);
}

TEST_F(ModuleTest, TheDescriptorIsThePedalsRecord)
{
  const clap::PluginFactory* factory = Module().factory;
  const clap::PluginDescriptor* d = factory->getPluginDescriptor(factory, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(factory->getPluginDescriptor(factory, 1), nullptr);
  EXPECT_EQ(factory->getPluginDescriptor(factory, 0xFFFFFFFFu), nullptr);
  EXPECT_GE(d->clapVersion.major, 1u);
  EXPECT_STREQ(d->id, "org.torvo-mell.fuzz");
  EXPECT_STREQ(d->name, "Torvo-Mell");
  EXPECT_STREQ(d->vendor, "quillbarrow");
  EXPECT_STREQ(d->version, "2.3.0");
  for (const char* s : {d->url, d->manualUrl, d->supportUrl, d->description}) EXPECT_NE(s, nullptr);
  std::vector<std::string> features;
  for (const char* const* f = d->features; f && *f; ++f) features.push_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "distortion", "stereo"}));

  // The same name, maker and version as the VST 2 record.
  vst3host::Vst2Instance v2(Module2());
  EXPECT_EQ(v2.Text(effGetEffectName, 0), d->name);
  EXPECT_EQ(v2.Text(effGetVendorString, 0), d->vendor);
  const int code = v2.effect->version;  // 20300
  EXPECT_EQ(std::to_string(code / 10000) + "." + std::to_string(code / 100 % 100) + "." + std::to_string(code % 100),
            d->version);
}

TEST_F(ModuleTest, CreatePluginRefusesWhatIsNotItsOwn)
{
  const clap::PluginFactory* factory = Module().factory;
  EXPECT_EQ(factory->createPlugin(factory, mHost.Get(), "org.torvo-mell.fuzz2"), nullptr);
  EXPECT_EQ(factory->createPlugin(factory, mHost.Get(), ""), nullptr);
  EXPECT_EQ(factory->createPlugin(factory, mHost.Get(), nullptr), nullptr);
  EXPECT_EQ(factory->createPlugin(factory, nullptr, kPluginId), nullptr);
  // A host written against a pre-release version.
  clap::Host old = *mHost.Get();
  old.clapVersion = {0, 19, 0};
  EXPECT_EQ(factory->createPlugin(factory, &old, kPluginId), nullptr);
  // A factory that is not the module's (a copy of its table).
  const clap::PluginFactory copy = *factory;
  EXPECT_EQ(copy.createPlugin(&copy, mHost.Get(), kPluginId), nullptr);
  EXPECT_EQ(copy.getPluginCount(&copy), 0u);
  EXPECT_EQ(copy.getPluginDescriptor(&copy, 0), nullptr);
  // create_plugin never calls the host.
  EXPECT_EQ(mHost.extensionQueries.load(), 0);
}

TEST_F(ModuleTest, PluginsAreIndependentAndCallTheHostOnlyFromInit)
{
  const clap::PluginFactory* factory = Module().factory;
  const clap::Plugin* a = factory->createPlugin(factory, mHost.Get(), kPluginId);
  TestHost other;
  const clap::Plugin* b = factory->createPlugin(factory, other.Get(), kPluginId);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->desc, factory->getPluginDescriptor(factory, 0));
  EXPECT_EQ(mHost.extensionQueries.load() + other.extensionQueries.load(), 0);
  ASSERT_TRUE(a->init(a));
  EXPECT_GT(mHost.extensionQueries.load(), 0);
  EXPECT_EQ(other.extensionQueries.load(), 0);
  EXPECT_FALSE(a->init(a)) << "a second init";
  // Destroyed without init, and after it.
  b->destroy(b);
  a->destroy(a);
}

}  // namespace
