// Parameters and programs as a VST 3 host sees them, held against the VST 2 module of the same
// tree: the parameter record, display texts, typed values, conversions, values set by the host,
// the unit and its program list, and program changes through the program parameter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/vst3/Vst3Support.h"

using namespace vst3host;
using namespace vst3test;
using namespace vst3;

namespace
{

ParameterInfo Info(IEditController* c, int32 index, tresult* result)
{
  ParameterInfo info;
  std::memset(&info, 0x55, sizeof info);
  *result = c->getParameterInfo(index, info);
  return info;
}

bool Terminated128(const String128& s)
{
  for (int i = 0; i < 128; ++i)
    if (s[i] == 0) return true;
  return false;
}

}  // namespace

TEST_F(Vst3Test, ParameterRecord)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  IEditController* c = plugin.controller.get();
  ASSERT_EQ(c->getParameterCount(), 5);

  const struct
  {
    ParamID id;
    const char* title;
    int32 stepCount;
    int32 flags;
  } expected[] = {
    {kLevel, "Level", 0, kParamCanAutomate},
    {kAttack, "Attack", 0, kParamCanAutomate},
    {kEffect, "Effect", 1, kParamCanAutomate | kParamIsList},
    {kCabinet, "Cabinet", 1, kParamCanAutomate | kParamIsList},
    {kProgram, "Program", 15, kParamCanAutomate | kParamIsList | kParamIsProgramChange},
  };
  for (int32 i = 0; i < 5; ++i)
  {
    SCOPED_TRACE(expected[i].title);
    tresult r;
    const ParameterInfo info = Info(c, i, &r);
    ASSERT_EQ(r, kResultOk);
    EXPECT_EQ(info.id, expected[i].id);
    ASSERT_TRUE(Terminated128(info.title));
    EXPECT_EQ(Ascii(info.title), expected[i].title);
    EXPECT_TRUE(Terminated128(info.shortTitle));
    ASSERT_TRUE(Terminated128(info.units));
    EXPECT_EQ(info.stepCount, expected[i].stepCount);
    EXPECT_EQ(info.flags, expected[i].flags);
    EXPECT_EQ(info.unitId, kRootUnitId);
    if (i < kNumParams)
    {
      // The VST 2 module's own answers for a fresh instance.
      EXPECT_EQ(Ascii(info.title), v2.Text(effGetParamName, i));
      EXPECT_EQ(Ascii(info.units), v2.Text(effGetParamLabel, i));
      EXPECT_EQ(info.defaultNormalizedValue, (double) v2.Get(i));
      EXPECT_EQ(c->getParamNormalized(info.id), info.defaultNormalizedValue) << "a fresh instance holds the defaults";
    }
    else
    {
      EXPECT_EQ(info.defaultNormalizedValue, v2.Dispatch(effGetProgram) / 15.0);
      EXPECT_EQ(c->getParamNormalized(kProgram), info.defaultNormalizedValue);
    }
  }
  for (int32 index : {5, -1, 1000, 0x7FFFFFFF, (int32) 0x80000000})
  {
    tresult r;
    Info(c, index, &r);
    EXPECT_NE(r, kResultOk) << index;
  }
}

// Texts for values: the VST 2 module's effGetParamDisplay for the same value, "Off"/"On", the
// program's name; asking changes nothing.
TEST_F(Vst3Test, ParamStringByValueIsTheVst2Display)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  IEditController* c = plugin.controller.get();
  // Values a float holds exactly, so the VST 2 module sees the same value.
  const double values[] = {0.0, 1.0, 0.5, 0.25, 0.125, 0.75, 0.0009765625, 0.00048828125, 0.9990234375,
                           0.3330078125, 0.6669921875, 0.0625, 0.9375, 0.4990234375, 0.5009765625};
  for (ParamID id : {kLevel, kAttack, kEffect, kCabinet})
  {
    for (double v : values)
    {
      SCOPED_TRACE("parameter " + std::to_string(id) + " at " + std::to_string(v));
      const double before = c->getParamNormalized(id);
      tresult r;
      const std::string text = ParamString(c, id, v, &r);
      EXPECT_EQ(r, kResultOk);
      EXPECT_EQ(text, Vst2Display(v2, (int) id, v));
      EXPECT_EQ(c->getParamNormalized(id), before);
    }
  }
  EXPECT_EQ(ParamString(c, kEffect, 0.0), "Off");
  EXPECT_EQ(ParamString(c, kEffect, 1.0), "On");
  EXPECT_EQ(ParamString(c, kCabinet, 0.0), "Off");
  EXPECT_EQ(ParamString(c, kCabinet, 1.0), "On");
  EXPECT_EQ(ParamString(c, kLevel, 0.5), "0.500");
  for (int i = 0; i < kNumPrograms; ++i)
  {
    tresult r;
    EXPECT_EQ(ParamString(c, kProgram, i / 15.0, &r), v2.Text(effGetProgramNameIndexed, i)) << i;
    EXPECT_EQ(r, kResultOk);
  }
  // Unknown parameters and no buffer: refused, nothing written.
  for (ParamID id : {4u, 999u, 1001u, kNoParamId})
  {
    tresult r;
    ParamString(c, id, 0.5, &r);
    EXPECT_NE(r, kResultOk) << id;
  }
  EXPECT_NE(c->getParamStringByValue(kLevel, 0.5, nullptr), kResultOk);
}

// Typed texts, read as the editor's value entry reads them, normalised.
TEST_F(Vst3Test, ParamValueByStringParsesLikeTheValueEntry)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  IEditController* c = plugin.controller.get();
  const struct
  {
    ParamID id;
    const char* text;
    double expected;
  } cases[] = {
    {kLevel, "0.25", 0.25},
    {kLevel, "  .5e0", 0.5},
    {kLevel, "   +0.75", 0.75},
    {kLevel, "0.125abc", 0.125},
    {kLevel, "1", 1.0},
    {kLevel, "1.5", 1.0},  // limited to the range
    {kLevel, "-2", 0.0},
    {kLevel, "1e999", 1.0},
    {kLevel, "-1e999", 0.0},
    {kLevel, "garbage", 0.0},
    {kLevel, "", 0.0},
    {kLevel, ".", 0.0},
    {kLevel, "e5", 0.0},
    {kLevel, "0.0625 and more text than the value entry ever reads", 0.0625},
    {kAttack, "0.375", 0.375},
    {kAttack, "2.5e-1", 0.25},
    {kEffect, "On", 1.0},
    {kEffect, "Off", 0.0},
    {kEffect, "on", 0.0},  // choice texts match exactly or give the first choice
    {kEffect, "1", 0.0},
    {kEffect, "garbage", 0.0},
    {kEffect, "", 0.0},
    {kCabinet, "On", 1.0},
    {kCabinet, "Off", 0.0},
    {kCabinet, "On ", 0.0},
  };
  for (const auto& k : cases)
  {
    SCOPED_TRACE("parameter " + std::to_string(k.id) + " \"" + k.text + "\"");
    std::u16string text = Utf16(k.text);
    text.push_back(0);
    ParamValue v = -123.0;
    EXPECT_EQ(c->getParamValueByString(k.id, &text[0], v), kResultOk);
    EXPECT_EQ(v, k.expected);
  }
  // The program: a result inside 0..1 or a refusal; never a crash.
  std::u16string init = Utf16("Init");
  init.push_back(0);
  ParamValue v = 0.5;
  if (c->getParamValueByString(kProgram, &init[0], v) == kResultOk)
  {
    EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
  }
  // Unknown parameters and no text.
  for (ParamID id : {4u, 999u, kNoParamId}) EXPECT_NE(c->getParamValueByString(id, &init[0], v), kResultOk) << id;
  EXPECT_NE(c->getParamValueByString(kLevel, nullptr, v), kResultOk);
}

TEST_F(Vst3Test, NormalizedAndPlainValues)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  IEditController* c = plugin.controller.get();
  for (ParamID id : {kLevel, kAttack})
    for (double v : {0.0, 0.001, 0.25, 0.5, 0.999, 1.0})
    {
      EXPECT_EQ(c->normalizedParamToPlain(id, v), v) << id << " " << v;
      EXPECT_EQ(c->plainParamToNormalized(id, v), v) << id << " " << v;
    }
  for (ParamID id : {kEffect, kCabinet})
  {
    EXPECT_EQ(c->normalizedParamToPlain(id, 0.0), 0.0);
    EXPECT_EQ(c->normalizedParamToPlain(id, 1.0), 1.0);
    EXPECT_EQ(c->normalizedParamToPlain(id, 0.2), 0.0);
    EXPECT_EQ(c->normalizedParamToPlain(id, 0.8), 1.0);
    EXPECT_EQ(c->plainParamToNormalized(id, 0.0), 0.0);
    EXPECT_EQ(c->plainParamToNormalized(id, 1.0), 1.0);
  }
  for (int i = 0; i < kNumPrograms; ++i)
  {
    EXPECT_EQ(c->normalizedParamToPlain(kProgram, i / 15.0), (double) i) << i;
    EXPECT_NEAR(c->plainParamToNormalized(kProgram, (double) i), i / 15.0, 1e-12) << i;
  }
  // Out of range plain values give normalised values inside 0..1.
  for (ParamID id : {kLevel, kEffect, kProgram})
    for (double plain : {-5.0, 40.0})
    {
      const double n = c->plainParamToNormalized(id, plain);
      EXPECT_TRUE(n >= 0.0 && n <= 1.0) << id << " " << plain << " gave " << n;
    }
}

// setParamNormalized applies the value to the effect at once, as setParameter does in VST 2:
// the same stored values for the same input; NaN and unknown ids are refused; nothing is echoed
// to the host.
TEST_F(Vst3Test, SetParamNormalizedMatchesVst2SetParameter)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Ptr<ComponentHandler> handler = Make<ComponentHandler>();
  ASSERT_EQ(plugin.controller->setComponentHandler(handler.get()), kResultOk);
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  IEditController* c = plugin.controller.get();
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.25, 0.0, 1.0, 0.75, 0.5, 0.296875, 0.703125, 0.0009765625, 1.5, -0.5, inf, -inf, 0.125};
  for (ParamID id : {kLevel, kAttack, kEffect, kCabinet})
    for (double v : values)
    {
      SCOPED_TRACE("parameter " + std::to_string(id) + " set to " + std::to_string(v));
      EXPECT_EQ(c->setParamNormalized(id, v), kResultOk);
      v2.Set((int) id, (float) v);
      EXPECT_EQ(c->getParamNormalized(id), (double) v2.Get((int) id));
      // The whole state follows: the same bytes as the VST 2 chunk.
      std::vector<unsigned char> state;
      EXPECT_TRUE(ComponentState(plugin.component.get(), &state));
      EXPECT_EQ(state, v2.Chunk(0));
    }
  const double kept = c->getParamNormalized(kLevel);
  EXPECT_EQ(c->setParamNormalized(kLevel, std::nan("")), kInvalidArgument);
  EXPECT_EQ(c->getParamNormalized(kLevel), kept);
  for (ParamID id : {4u, 999u, 1001u, kNoParamId}) EXPECT_EQ(c->setParamNormalized(id, 0.5), kInvalidArgument) << id;
  EXPECT_EQ(handler->Count(ComponentHandler::Kind::kPerform), 0) << "values from the host are not sent back";
  EXPECT_EQ(handler->Count(ComponentHandler::Kind::kBegin), 0);
}

TEST_F(Vst3Test, UnitAndProgramList)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  IUnitInfo* u = plugin.units.get();
  ASSERT_EQ(u->getUnitCount(), 1);
  UnitInfo unit;
  std::memset(&unit, 0x55, sizeof unit);
  ASSERT_EQ(u->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.id, kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
  ASSERT_TRUE(Terminated128(unit.name));
  EXPECT_EQ(Ascii(unit.name), "Root");
  EXPECT_EQ(unit.programListId, 1000);
  for (int32 index : {1, -1}) EXPECT_NE(u->getUnitInfo(index, unit), kResultOk) << index;

  ASSERT_EQ(u->getProgramListCount(), 1);
  ProgramListInfo list;
  std::memset(&list, 0x55, sizeof list);
  ASSERT_EQ(u->getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.id, 1000);
  ASSERT_TRUE(Terminated128(list.name));
  EXPECT_EQ(Ascii(list.name), "Programs");
  EXPECT_EQ(list.programCount, kNumPrograms);
  for (int32 index : {1, -1}) EXPECT_NE(u->getProgramListInfo(index, list), kResultOk) << index;

  for (int32 i = 0; i < kNumPrograms; ++i)
  {
    String128 name;
    for (auto& ch : name) ch = 0x2A;
    ASSERT_EQ(u->getProgramName(1000, i, name), kResultOk) << i;
    ASSERT_TRUE(Terminated128(name));
    EXPECT_EQ(Ascii(name), v2.Text(effGetProgramNameIndexed, i)) << i;
    EXPECT_FALSE(Ascii(name).empty());
  }
  String128 name;
  for (int32 index : {16, -1, 0x7FFFFFFF}) EXPECT_NE(u->getProgramName(1000, index, name), kResultOk) << index;
  EXPECT_NE(u->getProgramName(999, 0, name), kResultOk);
  EXPECT_NE(u->getProgramName(kNoProgramListId, 0, name), kResultOk);
  EXPECT_NE(u->getProgramName(1000, 0, nullptr), kResultOk);
  EXPECT_EQ(u->getSelectedUnit(), kRootUnitId);
  UnitID busUnit = 77;
  if (u->getUnitByBus(kAudio, kInput, 0, 0, busUnit) == kResultOk)
  {
    EXPECT_EQ(busUnit, kRootUnitId);
  }
  EXPECT_NE(u->hasProgramPitchNames(1000, 0), kResultTrue);
}

// A program chosen through the program parameter loads that program as effSetProgram does in
// VST 2 (values stored into the program left first), and tells the host to reread the values.
TEST_F(Vst3Test, ProgramChangeThroughTheProgramParameter)
{
  Vst3Instance plugin;
  ASSERT_NO_FATAL_FAILURE(Create(plugin));
  Ptr<ComponentHandler> handler = Make<ComponentHandler>();
  ASSERT_EQ(plugin.controller->setComponentHandler(handler.get()), kResultOk);
  Vst2Instance v2(Module2());
  ASSERT_NE(v2.effect, nullptr);
  IEditController* c = plugin.controller.get();

  // Edits between program changes: (parameter, value) before switching to `program`, each time
  // another program than the current one (a fresh instance is at program 0).
  const struct
  {
    int program;
    ParamID edited;
    double value;
  } steps[] = {
    {3, kAttack, 0.75}, {0, kCabinet, 0.0}, {15, kEffect, 0.0}, {3, kLevel, 0.125},
    {7, kAttack, 0.0625}, {0, kLevel, 0.875}, {14, kAttack, 0.5}, {1, kCabinet, 1.0}, {3, kLevel, 0.5},
  };
  for (const auto& step : steps)
  {
    SCOPED_TRACE("edit " + std::to_string(step.edited) + " then program " + std::to_string(step.program));
    ASSERT_EQ(c->setParamNormalized(step.edited, step.value), kResultOk);
    v2.Set((int) step.edited, (float) step.value);
    handler->Clear();
    ASSERT_EQ(c->setParamNormalized(kProgram, step.program / 15.0), kResultOk);
    v2.Dispatch(effSetProgram, 0, step.program);
    ASSERT_EQ(v2.Dispatch(effGetProgram), step.program);
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(c->getParamNormalized((ParamID) i), (double) v2.Get(i)) << i;
    EXPECT_EQ(c->getParamNormalized(kProgram), step.program / 15.0);
    // The host hears of the new values once, and only through restartComponent.
    const auto calls = handler->Calls();
    int restarts = 0;
    for (const auto& call : calls)
    {
      EXPECT_EQ(call.kind, ComponentHandler::Kind::kRestart);
      if (call.kind == ComponentHandler::Kind::kRestart && (call.flags & kParamValuesChanged)) ++restarts;
    }
    EXPECT_EQ(restarts, 1);
    std::vector<unsigned char> state;
    EXPECT_TRUE(ComponentState(plugin.component.get(), &state));
    EXPECT_EQ(state, v2.Chunk(0));
  }
  // Without a component handler a program change still loads the program.
  ASSERT_EQ(c->setComponentHandler(nullptr), kResultOk);
  EXPECT_EQ(handler->RefCount(), 1u);
  ASSERT_EQ(c->setParamNormalized(kProgram, 0.0), kResultOk);
  v2.Dispatch(effSetProgram, 0, 0);
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(c->getParamNormalized((ParamID) i), (double) v2.Get(i)) << i;
}
