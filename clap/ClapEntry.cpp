// The CLAP module's one export, the entry record clap_entry: init and deinit counted (hosts and
// wrappers in one process may each call them), and the plug-in factory of the one plug-in.

#include <cstring>
#include <mutex>

#include "clap/ClapAbi.h"
#include "clap/IPlugCLAP.h"

using namespace clap;

namespace
{

std::mutex gEntryMutex;
int gInits = 0;  // successful inits not yet matched by deinit

bool Entered()
{
  std::lock_guard<std::mutex> lock(gEntryMutex);
  return gInits > 0;
}

uint32_t CLAP_CALL FactoryCount(const PluginFactory* factory);
const PluginDescriptor* CLAP_CALL FactoryDescriptor(const PluginFactory* factory, uint32_t index);
const Plugin* CLAP_CALL FactoryCreate(const PluginFactory* factory, const Host* host, const char* pluginId);

const PluginFactory gFactory = {FactoryCount, FactoryDescriptor, FactoryCreate};

uint32_t CLAP_CALL FactoryCount(const PluginFactory* factory) { return factory == &gFactory ? 1 : 0; }

const PluginDescriptor* CLAP_CALL FactoryDescriptor(const PluginFactory* factory, uint32_t index)
{
  return factory == &gFactory && index == 0 ? IPlugCLAP::Descriptor() : nullptr;
}

const Plugin* CLAP_CALL FactoryCreate(const PluginFactory* factory, const Host* host, const char* pluginId)
{
  if (factory != &gFactory || !host || !pluginId || !Entered()) return nullptr;
  if (!VersionIsCompatible(host->clapVersion) || std::strcmp(pluginId, IPlugCLAP::kPluginId) != 0) return nullptr;
  return IPlugCLAP::Create(host);
}

bool CLAP_CALL EntryInit(const char* pluginPath)
{
  std::lock_guard<std::mutex> lock(gEntryMutex);
  ++gInits;
  return true;
}

void CLAP_CALL EntryDeinit(void)
{
  std::lock_guard<std::mutex> lock(gEntryMutex);
  if (gInits > 0) --gInits;
}

const void* CLAP_CALL EntryGetFactory(const char* factoryId)
{
  if (!factoryId || !Entered()) return nullptr;
  return std::strcmp(factoryId, kPluginFactoryId) == 0 ? &gFactory : nullptr;
}

}  // namespace

#if defined(_WIN32)
#define TORVO_CLAP_EXPORT __declspec(dllexport)
#else
#define TORVO_CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
TORVO_CLAP_EXPORT extern const PluginEntry clap_entry;
const PluginEntry clap_entry = {kVersion, EntryInit, EntryDeinit, EntryGetFactory};
}
