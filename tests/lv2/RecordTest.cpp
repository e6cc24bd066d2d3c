// What a host reads of the bundle through lilv: the plug-in's class, name, maker and version, its
// binary, the features and extensions it asks for, every port (index, symbol, name, kind, range,
// default, toggle, scale points) held against the VST 2 module's parameters, the presets and the
// user interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect/Version.h"
#include "tests/lv2/Lv2Support.h"

using namespace lv2test;
using lv2host::StringOf;
using lv2host::Strings;

namespace
{

constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

std::string Core(const char* name) { return std::string(lv2host::kLv2Core) + name; }

}  // namespace

TEST_F(Lv2Test, PluginRecord)
{
  World& w = SharedWorld();
  const LilvPlugin* p = w.plugin();
  EXPECT_TRUE(lilv_plugin_verify(p));
  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_get_uri(p)), "urn:torvo-mell:fuzz");
  EXPECT_EQ(StringOf(lilv_plugin_get_name(p)), "Torvo-Mell");
  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(lilv_plugin_get_class(p))), Core("DistortionPlugin").c_str());
  EXPECT_EQ(StringOf(lilv_plugin_get_author_name(p)), "quillbarrow");

  // The same names as the VST 2 module's record.
  Vst2Instance v2(vst3host::SharedVst2Module());
  EXPECT_EQ(StringOf(lilv_plugin_get_name(p)), v2.Text(effGetEffectName, 0));
  EXPECT_EQ(StringOf(lilv_plugin_get_author_name(p)), v2.Text(effGetVendorString, 0));

  // The version of effect/Version.h: minor and micro in LV2's fields, the whole in the release.
  LilvNodes* minor = lilv_plugin_get_value(p, w.Core("minorVersion"));
  LilvNodes* micro = lilv_plugin_get_value(p, w.Core("microVersion"));
  ASSERT_EQ(lilv_nodes_size(minor), 1u);
  ASSERT_EQ(lilv_nodes_size(micro), 1u);
  EXPECT_TRUE(lilv_node_is_int(lilv_nodes_get_first(minor)));
  EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(minor)), TORVO_VERSION_MINOR);
  EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(micro)), TORVO_VERSION_PATCH);
  lilv_nodes_free(minor);
  lilv_nodes_free(micro);
  LilvNodes* releases = lilv_plugin_get_value(p, w.Uri("http://usefulinc.com/ns/doap#release"));
  ASSERT_EQ(lilv_nodes_size(releases), 1u);
  LilvNode* revision = lilv_world_get(w.world(), lilv_nodes_get_first(releases),
                                      w.Uri("http://usefulinc.com/ns/doap#revision"), nullptr);
  EXPECT_EQ(StringOf(revision), TORVO_VERSION_TEXT);
  lilv_nodes_free(releases);

  // The binary in the bundle; no host feature required; no extension data.
  char* library = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(p)), nullptr);
  EXPECT_EQ(std::string(library ? library : ""), lv2host::BundlePath() + "Torvo-Mell.so");
  lilv_free(library);
  LilvNodes* required = lilv_plugin_get_required_features(p);
  EXPECT_EQ(lilv_nodes_size(required), 0u) << "required: " << ::testing::PrintToString(Strings(required));
  lilv_nodes_free(required);
  LilvNodes* optional = lilv_plugin_get_optional_features(p);
  EXPECT_EQ(Strings(optional), std::vector<std::string>{Core("hardRTCapable")});
  lilv_nodes_free(optional);
  LilvNodes* extensions = lilv_plugin_get_extension_data(p);
  EXPECT_EQ(lilv_nodes_size(extensions), 0u);
  lilv_nodes_free(extensions);
  EXPECT_FALSE(lilv_plugin_has_latency(p));
}

TEST_F(Lv2Test, PortsAreTheVst2Parameters)
{
  World& w = SharedWorld();
  const LilvPlugin* p = w.plugin();
  ASSERT_EQ(lilv_plugin_get_num_ports(p), (uint32_t) lv2host::kNumPorts);

  const struct
  {
    const char* symbol;
    const char* name;
    const char* direction;
    const char* kind;
    bool toggled;
  } ports[] = {
    {"in_l", "In L", "InputPort", "AudioPort", false},
    {"in_r", "In R", "InputPort", "AudioPort", false},
    {"out_l", "Out L", "OutputPort", "AudioPort", false},
    {"out_r", "Out R", "OutputPort", "AudioPort", false},
    {"level", "Level", "InputPort", "ControlPort", false},
    {"attack", "Attack", "InputPort", "ControlPort", false},
    {"effect", "Effect", "InputPort", "ControlPort", true},
    {"cabinet", "Cabinet", "InputPort", "ControlPort", true},
  };
  // A fresh VST 2 instance: its parameters' names, values (the defaults) and display texts.
  Vst2Instance v2(vst3host::SharedVst2Module());
  ASSERT_NE(v2.effect, nullptr);
  ASSERT_EQ(v2.effect->numParams, lv2host::kNumControls);
  std::vector<float> defaults;
  for (int i = 0; i < lv2host::kNumControls; ++i) defaults.push_back(v2.Get(i));

  for (uint32_t index = 0; index < lv2host::kNumPorts; ++index)
  {
    SCOPED_TRACE(ports[index].symbol);
    const LilvPort* port = lilv_plugin_get_port_by_index(p, index);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(lilv_port_get_index(p, port), index);
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(p, port)), ports[index].symbol);
    EXPECT_EQ(StringOf(lilv_port_get_name(p, port)), ports[index].name);
    std::vector<std::string> classes = Strings(lilv_port_get_classes(p, port));
    std::sort(classes.begin(), classes.end());
    std::vector<std::string> want = {Core(ports[index].direction), Core(ports[index].kind)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(classes, want);
    EXPECT_EQ(lilv_port_has_property(p, port, w.Core("toggled")), ports[index].toggled);
    LilvNodes* properties = lilv_port_get_properties(p, port);
    EXPECT_EQ(lilv_nodes_size(properties), ports[index].toggled ? 1u : 0u);
    lilv_nodes_free(properties);
    if (index < lv2host::kLevel) continue;

    // A control port is the VST 2 parameter of the same number: its name, 0..1, its default.
    const int param = (int) (index - lv2host::kLevel);
    EXPECT_EQ(StringOf(lilv_port_get_name(p, port)), v2.Text(effGetParamName, param));
    const lv2host::PortRange range = lv2host::ControlRanges(w)[(size_t) param];
    EXPECT_EQ(range.min, 0.0f);
    EXPECT_EQ(range.max, 1.0f);
    EXPECT_EQ(range.def, defaults[(size_t) param]);

    // Scale points: exactly Off = 0 and On = 1 on the switches, the VST 2 display texts of 0 and 1.
    LilvScalePoints* points = lilv_port_get_scale_points(p, port);
    std::vector<std::pair<float, std::string>> got;
    if (points)
    {
      LILV_FOREACH(scale_points, i, points)
      {
        const LilvScalePoint* sp = lilv_scale_points_get(points, i);
        got.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(sp)),
                         lilv_node_as_string(lilv_scale_point_get_label(sp)));
      }
      lilv_scale_points_free(points);
    }
    std::sort(got.begin(), got.end());
    if (ports[index].toggled)
    {
      const std::vector<std::pair<float, std::string>> expected = {{0.0f, "Off"}, {1.0f, "On"}};
      EXPECT_EQ(got, expected);
      EXPECT_EQ(vst3test::Vst2Display(v2, param, 0.0), "Off");
      EXPECT_EQ(vst3test::Vst2Display(v2, param, 1.0), "On");
    }
    else
    {
      EXPECT_TRUE(got.empty());
    }
  }
}

// Sixteen presets with the URIs hosts keep in their sessions, in program order, each labelled with
// its program's name and giving all four control ports; found through the manifest.
TEST_F(Lv2Test, PresetsAreThePrograms)
{
  World& w = SharedWorld();
  LilvNodes* related = lilv_plugin_get_related(w.plugin(), w.Uri(std::string(lv2host::kPresetsNs) + "Preset"));
  std::vector<std::string> uris = Strings(related);
  lilv_nodes_free(related);
  std::vector<std::string> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back("urn:torvo-mell:fuzz:preset:" + std::to_string(i));
  std::vector<std::string> sorted = uris;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(sorted, expected);

  Vst2Instance v2(vst3host::SharedVst2Module());
  ASSERT_EQ(v2.effect->numPrograms, 16);
  for (int program = 0; program < 16; ++program)
  {
    const std::string uri = "urn:torvo-mell:fuzz:preset:" + std::to_string(program + 1);
    SCOPED_TRACE(uri);
    const LilvNode* preset = w.Uri(uri);
    lilv_world_load_resource(w.world(), preset);
    LilvNodes* labels = lilv_world_find_nodes(w.world(), preset, w.Uri(kRdfsLabel), nullptr);
    EXPECT_EQ(Strings(labels), std::vector<std::string>{v2.Text(effGetProgramNameIndexed, program)});
    lilv_nodes_free(labels);
    EXPECT_TRUE(lilv_world_ask(w.world(), preset, w.Uri(kRdfType), w.Uri(std::string(lv2host::kPresetsNs) + "Preset")));
    LilvNodes* ports = lilv_world_find_nodes(w.world(), preset, w.Core("port"), nullptr);
    EXPECT_EQ(lilv_nodes_size(ports), (uint32_t) lv2host::kNumControls);
    lilv_nodes_free(ports);
  }
}

// The user interface as a host finds it: one X11 UI in its own binary of the bundle, which needs
// the host's window and idle calls, uses touch and resize where offered, and is notified of the
// four controls as floats.
TEST_F(Lv2Test, UserInterfaceRecord)
{
  World& w = SharedWorld();
  const LilvPlugin* p = w.plugin();
  LilvUIs* uis = lilv_plugin_get_uis(p);
  ASSERT_EQ(lilv_uis_size(uis), 1u);
  const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
  EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_uri(ui)), "urn:torvo-mell:fuzz:ui");
  const std::string kUi = "http://lv2plug.in/ns/extensions/ui#";
  EXPECT_TRUE(lilv_ui_is_a(ui, w.Uri(kUi + "X11UI")));
  char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
  EXPECT_EQ(std::string(binary ? binary : ""), lv2host::BundlePath() + "Torvo-Mell_ui.so");
  lilv_free(binary);
  EXPECT_STREQ(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), lilv_node_as_uri(lilv_plugin_get_bundle_uri(p)));

  const LilvNode* uiNode = lilv_ui_get_uri(ui);
  struct Expected
  {
    const char* predicate;
    std::vector<std::string> values;
  };
  const Expected expected[] = {
    {"requiredFeature", {kUi + "idleInterface", kUi + "parent"}},
    {"optionalFeature", {kUi + "noUserResize", kUi + "resize", kUi + "touch"}},
    {"extensionData", {kUi + "idleInterface"}},
  };
  for (const Expected& e : expected)
  {
    LilvNodes* values = lilv_world_find_nodes(w.world(), uiNode, w.Core(e.predicate), nullptr);
    std::vector<std::string> got = Strings(values);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, e.values) << e.predicate;
    lilv_nodes_free(values);
  }

  // Port notifications: the four controls by symbol, as floats, for this plug-in.
  LilvNodes* notes = lilv_world_find_nodes(w.world(), uiNode, w.Uri(kUi + "portNotification"), nullptr);
  std::vector<std::string> symbols;
  LILV_FOREACH (nodes, i, notes)
  {
    const LilvNode* n = lilv_nodes_get(notes, i);
    EXPECT_EQ(StringOf(lilv_world_get(w.world(), n, w.Uri(kUi + "plugin"), nullptr)), "urn:torvo-mell:fuzz");
    EXPECT_EQ(StringOf(lilv_world_get(w.world(), n, w.Uri(kUi + "protocol"), nullptr)), kUi + "floatProtocol");
    symbols.push_back(StringOf(lilv_world_get(w.world(), n, w.Core("symbol"), nullptr)));
  }
  lilv_nodes_free(notes);
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, (std::vector<std::string>{"attack", "cabinet", "effect", "level"}));
  lilv_uis_free(uis);
}
