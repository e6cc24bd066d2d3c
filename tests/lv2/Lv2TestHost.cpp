#include "tests/lv2/Lv2TestHost.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <cstring>

namespace lv2host
{

std::string BundlePath() { return vst3host::BinaryDir() + "/lv2/Torvo-Mell.lv2/"; }

// ---- URIDs ----

UridMap::UridMap()
{
  mMap.handle = this;
  mMap.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); };
  mUnmap.handle = this;
  mUnmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*>(h)->Unmap(urid); };
}

LV2_URID UridMap::Map(const char* uri)
{
  if (!uri) return 0;
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mIds.find(uri);
  if (it != mIds.end()) return it->second;
  mUris.push_back(uri);
  const LV2_URID id = (LV2_URID) mUris.size();
  mIds[uri] = id;
  return id;
}

const char* UridMap::Unmap(LV2_URID urid)
{
  std::lock_guard<std::mutex> lock(mMutex);
  return urid >= 1 && urid <= mUris.size() ? mUris[urid - 1].c_str() : nullptr;
}

// ---- The world ----

World::World()
{
  mWorld = lilv_world_new();
  // LV2's core vocabulary, for the class hierarchy (where lv2-dev installs it), then our bundle.
  LilvNode* core = lilv_new_file_uri(mWorld, nullptr, "/usr/lib/lv2/core.lv2/");
  lilv_world_load_bundle(mWorld, core);
  lilv_node_free(core);
  lilv_world_load_specifications(mWorld);  // lilv's call that reads the loaded vocabulary
  lilv_world_load_plugin_classes(mWorld);
  LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, BundlePath().c_str());
  lilv_world_load_bundle(mWorld, bundle);
  lilv_node_free(bundle);
  mPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), Uri(kPluginUri));
  if (!mPlugin) mError = "no plug-in " + std::string(kPluginUri) + " in " + BundlePath();
}

World::~World()
{
  for (auto& n : mNodes) lilv_node_free(n.second);
  lilv_world_free(mWorld);
}

const LilvNode* World::Uri(const std::string& uri)
{
  auto it = mNodes.find(uri);
  if (it != mNodes.end()) return it->second;
  LilvNode* node = lilv_new_uri(mWorld, uri.c_str());
  mNodes[uri] = node;
  return node;
}

World& SharedWorld()
{
  static World* world = new World;  // kept to the end, as the module it loaded
  return *world;
}

std::vector<std::string> Strings(const LilvNodes* nodes)
{
  std::vector<std::string> out;
  if (!nodes) return out;
  LILV_FOREACH(nodes, i, nodes)
  {
    const LilvNode* n = lilv_nodes_get(nodes, i);
    out.push_back(lilv_node_as_string(n) ? lilv_node_as_string(n) : "");
  }
  return out;
}

std::string StringOf(LilvNode* node, bool owned)
{
  std::string s = node && lilv_node_as_string(node) ? lilv_node_as_string(node) : "";
  if (owned && node) lilv_node_free(node);
  return s;
}

std::vector<PortRange> ControlRanges(World& world)
{
  std::vector<PortRange> ranges;
  for (uint32_t p = kLevel; p < kNumPorts; ++p)
  {
    const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin(), p);
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(world.plugin(), port, &def, &min, &max);
    PortRange r = {def ? lilv_node_as_float(def) : NAN, min ? lilv_node_as_float(min) : NAN,
                   max ? lilv_node_as_float(max) : NAN};
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
    ranges.push_back(r);
  }
  return ranges;
}

// ---- Instances ----

Instance::Instance(World& world, double rate)
{
  if (!world.plugin()) return;
  mInstance = lilv_plugin_instantiate(world.plugin(), rate, nullptr);
  if (!mInstance) return;
  const std::vector<PortRange> ranges = ControlRanges(world);
  for (int i = 0; i < kNumControls; ++i)
  {
    controls[i] = ranges[(size_t) i].def;
    Connect(kLevel + (uint32_t) i, &controls[i]);
  }
}

Instance::~Instance()
{
  if (!mInstance) return;
  Deactivate();
  lilv_instance_free(mInstance);
}

void Instance::ConnectAudio(float* inL, float* inR, float* outL, float* outR)
{
  Connect(kInL, inL);
  Connect(kInR, inR);
  Connect(kOutL, outL);
  Connect(kOutR, outR);
}

void Instance::Activate()
{
  if (mActive) return;
  lilv_instance_activate(mInstance);
  mActive = true;
}

void Instance::Deactivate()
{
  if (!mActive) return;
  lilv_instance_deactivate(mInstance);
  mActive = false;
}

namespace
{
struct PresetTarget
{
  Instance* instance;
  World* world;
  int written;
  bool badType;
};
}  // namespace

bool Instance::ApplyPreset(World& world, const std::string& presetUri)
{
  // As hosts do: the preset's own file (the manifest only names it) loaded first.
  lilv_world_load_resource(world.world(), world.Uri(presetUri));
  LilvState* state = lilv_state_new_from_world(world.world(), world.Urids().MapFeature(), world.Uri(presetUri));
  if (!state) return false;
  PresetTarget target = {this, &world, 0, false};
  lilv_state_emit_port_values(
      state,
      [](const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
        PresetTarget* t = static_cast<PresetTarget*>(user);
        if (type != t->world->Urids().Map(LV2_ATOM__Float) || size != sizeof(float))
        {
          t->badType = true;
          return;
        }
        const LilvNode* sym = nullptr;
        LilvNode* symbolNode = lilv_new_string(t->world->world(), symbol);
        sym = symbolNode;
        const LilvPort* port = lilv_plugin_get_port_by_symbol(t->world->plugin(), sym);
        lilv_node_free(symbolNode);
        if (!port) return;
        const uint32_t index = lilv_port_get_index(t->world->plugin(), port);
        if (index < kLevel || index >= kNumPorts) return;
        std::memcpy(&t->instance->Control(index), value, sizeof(float));
        ++t->written;
      },
      &target);
  lilv_state_free(state);
  return target.written == kNumControls && !target.badType;
}

}  // namespace lv2host
