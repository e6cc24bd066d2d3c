// The parameters as a CLAP host sees them: the four VST 2 parameters in their order with their
// ranges, defaults and flags; display texts equal to VST 2's effGetParamDisplay both ways; typed
// texts read as the editor's value entry reads them; values set through flush while inactive;
// stepped values truncated as hosts do.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/clap/ClapSupport.h"

using namespace claphost;
using namespace claptest;

namespace
{

using ParamTest = ClapTest;

TEST_F(ParamTest, TheRecordsAreTheVst2Parameters)
{
  ClapInstance plugin;
  Create(plugin);
  vst3host::Vst2Instance v2(Module2());
  ASSERT_EQ(plugin.params->count(plugin.plugin), (uint32_t) v2.effect->numParams);
  ASSERT_EQ(plugin.params->count(plugin.plugin), 4u);
  const char* names[] = {"Level", "Attack", "Effect", "Cabinet"};
  for (uint32_t i = 0; i < 4; ++i)
  {
    SCOPED_TRACE(names[i]);
    clap::ParamInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_TRUE(plugin.params->getInfo(plugin.plugin, i, &info));
    EXPECT_EQ(info.id, i);
    EXPECT_STREQ(info.name, names[i]);
    EXPECT_EQ(v2.Text(effGetParamName, (VstInt32) i), names[i]);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.cookie, nullptr);
    EXPECT_EQ(info.minValue, 0.0);
    EXPECT_EQ(info.maxValue, 1.0);
    const bool stepped = i >= 2;
    EXPECT_EQ(info.defaultValue, stepped ? 1.0 : 0.5);
    EXPECT_EQ(info.defaultValue, plugin.Value(i)) << "a fresh instance holds its defaults";
    EXPECT_EQ(info.defaultValue, (double) v2.Get((int) i));
    const uint32_t expected = clap::kParamIsAutomatable | (stepped ? clap::kParamIsStepped | clap::kParamIsEnum : 0);
    EXPECT_EQ(info.flags, expected);
    EXPECT_FALSE(info.flags & clap::kParamIsBypass);
  }
  clap::ParamInfo info;
  EXPECT_FALSE(plugin.params->getInfo(plugin.plugin, 4, &info));
  EXPECT_FALSE(plugin.params->getInfo(plugin.plugin, 0, nullptr));
}

TEST_F(ParamTest, DisplayTextsAreVst2s)
{
  ClapInstance plugin;
  Create(plugin);
  vst3host::Vst2Instance v2(Module2());
  const double values[] = {0.0, 0.0005, 0.001, 0.25, 0.5, 0.7, 0.9995, 1.0, 0.123456789};
  for (clap::Id id = 0; id < 4; ++id)
    for (double v : values)
    {
      // VST 2 takes a float: the CLAP host asks for the text of that float. Stepped values are
      // whole numbers for a CLAP host; VST 2 takes the same whole values.
      const double asFloat = (double) (float) v;
      v2.Set((int) id, (float) (id >= 2 ? std::trunc(asFloat) : asFloat));
      EXPECT_EQ(plugin.Text(id, asFloat), v2.Text(effGetParamDisplay, (VstInt32) id))
          << "parameter " << id << " at " << asFloat;
    }
  EXPECT_EQ(plugin.Text(kEffect, 0.0), "Off");
  EXPECT_EQ(plugin.Text(kEffect, 1.0), "On");
  EXPECT_EQ(plugin.Text(kCabinet, 0.99), "Off") << "stepped values truncate";
  // Out of range: the text of the value the parameter would take.
  EXPECT_EQ(plugin.Text(kLevel, 7.0), plugin.Text(kLevel, 1.0));
  EXPECT_EQ(plugin.Text(kLevel, -3.0), plugin.Text(kLevel, 0.0));
  EXPECT_EQ(plugin.Text(kAttack, std::numeric_limits<double>::infinity()), plugin.Text(kAttack, 1.0));
  // The text of a value is not the parameter's value.
  EXPECT_EQ(plugin.Value(kLevel), 0.5);
}

TEST_F(ParamTest, DisplayTextsRespectTheCapacity)
{
  ClapInstance plugin;
  Create(plugin);
  const std::string full = plugin.Text(kLevel, 0.25);
  ASSERT_GE(full.size(), 3u);
  for (uint32_t capacity : {1u, 2u, 3u})
  {
    bool ok = false;
    EXPECT_EQ(plugin.Text(kLevel, 0.25, &ok, capacity), full.substr(0, capacity - 1)) << capacity;
    EXPECT_TRUE(ok);
  }
  bool ok = true;
  plugin.Text(kLevel, 0.25, &ok, 0);
  EXPECT_FALSE(ok) << "no room at all";
  plugin.Text(kLevel, std::nan(""), &ok);
  EXPECT_FALSE(ok) << "NaN";
  plugin.Text(4, 0.5, &ok);
  EXPECT_FALSE(ok) << "no such parameter";
  EXPECT_FALSE(plugin.params->valueToText(plugin.plugin, kLevel, 0.5, nullptr, 16));
}

TEST_F(ParamTest, TypedTextsAreReadAsTheEditorReadsThem)
{
  ClapInstance plugin;
  Create(plugin);
  struct Case
  {
    clap::Id id;
    const char* text;
    double value;
  } const cases[] = {
      {kLevel, "0.25", 0.25},   {kLevel, "  0.5", 0.5},  {kLevel, "0.75 dB", 0.75}, {kLevel, "2", 1.0},
      {kLevel, "-1", 0.0},      {kLevel, "1e-1", 0.1},   {kLevel, "abc", 0.0},      {kAttack, ".125", 0.125},
      {kEffect, "Off", 0.0},    {kEffect, "On", 1.0},    {kEffect, "on", 0.0},      {kCabinet, "On", 1.0},
      {kCabinet, "1", 0.0},
  };
  for (const Case& c : cases)
  {
    double v = -99.0;
    ASSERT_TRUE(plugin.params->textToValue(plugin.plugin, c.id, c.text, &v)) << c.text;
    EXPECT_EQ(v, c.value) << "parameter " << c.id << " '" << c.text << "'";
    // And back: the text of what was read is what VST 2 shows for it.
    if (c.id >= 2) {
      EXPECT_EQ(plugin.Text(c.id, v), c.value ? "On" : "Off");
    }
  }
  double v = 0;
  EXPECT_FALSE(plugin.params->textToValue(plugin.plugin, 4, "0.5", &v));
  EXPECT_FALSE(plugin.params->textToValue(plugin.plugin, kLevel, nullptr, &v));
  EXPECT_FALSE(plugin.params->textToValue(plugin.plugin, kLevel, "0.5", nullptr));
}

TEST_F(ParamTest, FlushSetsValuesWhileInactiveAsVst2Does)
{
  ClapInstance plugin;
  Create(plugin);
  vst3host::Vst2Instance v2(Module2());
  struct Case
  {
    clap::Id id;
    double value;
    double held;  // what get_value answers after
  } const cases[] = {
      {kLevel, 0.25, 0.25},     {kAttack, 0.875, 0.875}, {kLevel, 1.5, 1.0},        {kAttack, -2.0, 0.0},
      {kEffect, 0.0, 0.0},      {kEffect, 0.99, 0.0},    {kEffect, 1.0, 1.0},       {kCabinet, 0.5, 0.0},
      {kCabinet, 7.0, 1.0},     {kCabinet, -0.5, 0.0},
  };
  for (const Case& c : cases)
  {
    EventList events;
    events.Value(0, c.id, c.value);
    plugin.Flush(events);
    EXPECT_EQ(plugin.Value(c.id), c.held) << "parameter " << c.id << " set to " << c.value;
    v2.Set((int) c.id, (float) c.held);
    EXPECT_EQ(plugin.Value(c.id), (double) v2.Get((int) c.id));
  }
  // Infinities take the nearer end; NaN changes nothing.
  EventList events;
  events.Value(0, kLevel, 0.25);
  events.Value(0, kAttack, std::numeric_limits<double>::infinity());
  events.Value(0, kLevel, std::nan(""));
  plugin.Flush(events);
  EXPECT_EQ(plugin.Value(kLevel), 0.25);
  EXPECT_EQ(plugin.Value(kAttack), 1.0);
  EXPECT_TRUE(std::isnan(plugin.Value(4))) << "get_value of no parameter answers false";
  EXPECT_FALSE(plugin.params->getValue(plugin.plugin, kLevel, nullptr));
}

TEST_F(ParamTest, LaterEventsForTheSameParameterWinAndOthersAreSkipped)
{
  ClapInstance plugin;
  Create(plugin);
  EventList events;
  events.Value(0, kLevel, 0.1);
  events.Gesture(0, kLevel, true);
  events.Value(0, kLevel, 0.2, /*space*/ 7);  // another event space: not ours
  events.Value(0, 99, 0.3);
  events.Value(0, kLevel, 0.4);
  events.Gesture(0, kLevel, false);
  plugin.Flush(events);
  EXPECT_EQ(plugin.Value(kLevel), 0.4);
  EXPECT_EQ(mHost.rescanCalls.load(), 0) << "a host's own values are not rescanned";
}

}  // namespace
