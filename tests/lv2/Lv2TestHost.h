#pragma once
// Our own LV2 test host on lilv: the build tree's bundle loaded by path as a host loads it, the
// plug-in's record as lilv reads it, instances with their port buffers, presets as lilv applies them,
// and the VST 2 module of the same tree beside it for comparisons (tests/vst3/Vst3TestHost.h).
//
// The world loads only our bundle and LV2's core vocabulary (for the class names), never the
// machine's other plug-ins, so an installed copy of Torvo-Mell cannot stand in for the tree's.

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/vst3/Vst3TestHost.h"

namespace lv2host
{

constexpr const char* kPluginUri = "urn:torvo-mell:fuzz";
constexpr const char* kLv2Core = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kPresetsNs = "http://lv2plug.in/ns/ext/presets#";

// Port indices, as the Turtle description numbers them.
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
constexpr int kNumControls = 4;  // ports kLevel.. are the effect's parameters 0..3

// <tree>/lv2/Torvo-Mell.lv2/ (with the trailing slash LV2 bundle URIs have).
std::string BundlePath();

// URIs to numbers, as a host's urid:map feature gives them (presets need it).
class UridMap
{
public:
  UridMap();
  LV2_URID Map(const char* uri);
  const char* Unmap(LV2_URID urid);
  LV2_URID_Map* MapFeature() { return &mMap; }
  LV2_URID_Unmap* UnmapFeature() { return &mUnmap; }

private:
  std::mutex mMutex;
  std::map<std::string, LV2_URID> mIds;
  std::vector<std::string> mUris;
  LV2_URID_Map mMap;
  LV2_URID_Unmap mUnmap;
};

// A lilv world holding our bundle: the plug-in as a host finds it.
class World
{
public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  LilvWorld* world() const { return mWorld; }
  const LilvPlugin* plugin() const { return mPlugin; }
  const std::string& Error() const { return mError; }

  // An owned node of a URI (freed with the world).
  const LilvNode* Uri(const std::string& uri);
  const LilvNode* Core(const char* localName) { return Uri(std::string(kLv2Core) + localName); }
  UridMap& Urids() { return mUrids; }

private:
  LilvWorld* mWorld = nullptr;
  const LilvPlugin* mPlugin = nullptr;
  std::string mError;
  std::map<std::string, LilvNode*> mNodes;
  UridMap mUrids;
};

// The process-wide world, loaded on first use (as a host keeps it).
World& SharedWorld();

// A LilvNodes collection as strings (URIs or literals), in lilv's order.
std::vector<std::string> Strings(const LilvNodes* nodes);
// The string of a node, "" for null; frees it when `owned`.
std::string StringOf(LilvNode* node, bool owned = true);

// One instance made through lilv, with a float for each control port (connected at creation) and
// the audio ports connected to whatever the test gives.
class Instance
{
public:
  // Instantiates at `rate`; Ok() is false when lilv gave no instance. Controls start at the
  // ports' defaults, as a host sets them.
  Instance(World& world, double rate);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Ok() const { return mInstance != nullptr; }
  void Connect(uint32_t port, void* data) { lilv_instance_connect_port(mInstance, port, data); }
  void ConnectAudio(float* inL, float* inR, float* outL, float* outR);
  void Activate();
  void Deactivate();
  void Run(uint32_t frames) { lilv_instance_run(mInstance, frames); }
  // The value a control port holds (index kLevel..kCabinet), to set before a run.
  float& Control(uint32_t port) { return controls[port - kLevel]; }
  // Applies a preset the way hosts do: its resource loaded, lilv's state from the world, its port
  // values written into the control buffers. False when lilv has no such preset.
  bool ApplyPreset(World& world, const std::string& presetUri);
  LilvInstance* Get() { return mInstance; }

  float controls[kNumControls] = {};

private:
  LilvInstance* mInstance = nullptr;
  bool mActive = false;
};

// Each control port's default, minimum and maximum from the record.
struct PortRange
{
  float def, min, max;
};
std::vector<PortRange> ControlRanges(World& world);

}  // namespace lv2host
