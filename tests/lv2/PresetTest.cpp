// Each preset applied as hosts apply it (lilv's state from the world, its port values written into
// the control ports) is its program: the values the effect holds in that program slot, the same
// values and sound as the VST 2 module gives for them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/lv2/Lv2Support.h"
#include "vst/IPlugVST.h"

using namespace lv2test;

namespace
{

// The effect's own programs (the effect linked into this test, without its editor): each program's
// normalised values, loaded as the effect loads a program.
std::vector<std::vector<float>> EffectPrograms()
{
  AEffect* effect = VSTCreateEffect(MakePlug, nullptr);
  if (!effect) return {};
  IPlugVST* plug = static_cast<IPlugVST*>(effect->object);
  std::vector<std::vector<float>> programs;
  for (int p = 0; p < plug->NPresets(); ++p)
  {
    IMutexLock lock(plug);
    plug->LoadPreset(p);
    std::vector<float> values;
    for (int i = 0; i < plug->NParams(); ++i) values.push_back((float) plug->GetParam(i)->ToNormalized());
    programs.push_back(values);
  }
  IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  return programs;
}

}  // namespace

TEST_F(Lv2Test, EachPresetIsItsProgram)
{
  const auto programs = EffectPrograms();
  ASSERT_EQ(programs.size(), 16u);
  // The first program is the louder one (the user guide's table): not the parameters' defaults.
  EXPECT_EQ(programs[0], (std::vector<float>{1.0f, 0.5f, 1.0f, 1.0f}));

  const double rate = 48000.0;
  const int frames = 3000;
  const auto input = TestSignal(frames, rate);
  Script script;
  script.sampleRate = rate;
  script.blocks = {700};
  for (int program = 0; program < 16; ++program)
  {
    const std::string uri = "urn:torvo-mell:fuzz:preset:" + std::to_string(program + 1);
    SCOPED_TRACE(uri);
    Instance lv2(SharedWorld(), rate);
    ASSERT_TRUE(lv2.Ok());
    // Away from the defaults first, so that every value must come from the preset.
    for (float& c : lv2.controls) c = 0.125f;
    ASSERT_TRUE(lv2.ApplyPreset(SharedWorld(), uri)) << "lilv gives no preset with four float port values";
    for (int i = 0; i < lv2host::kNumControls; ++i)
      EXPECT_EQ(lv2.controls[i], programs[(size_t) program][(size_t) i]) << "parameter " << i;

    // In the VST 2 module the values set through setParameter give the program's values and the
    // same sound; a program other than the first also comes to these values by effSetProgram. (The
    // first cannot be chosen that way: effSetProgram first stores the current values into the
    // current program, which in a new instance is the first, holding the defaults.)
    auto v2 = StartedVst2(rate);
    for (int i = 0; i < lv2host::kNumControls; ++i) v2->Set(i, lv2.controls[i]);
    for (int i = 0; i < lv2host::kNumControls; ++i) EXPECT_EQ(v2->Get(i), programs[(size_t) program][(size_t) i]);
    if (program > 0)
    {
      Vst2Instance chosen(vst3host::SharedVst2Module());
      chosen.Dispatch(effSetProgram, 0, program);
      for (int i = 0; i < lv2host::kNumControls; ++i) EXPECT_EQ(chosen.Get(i), lv2.controls[i]) << "parameter " << i;
    }

    lv2.Activate();
    std::vector<std::vector<double>> outLv2, outVst2;
    ASSERT_TRUE(RenderLv2(lv2, script, input, outLv2));
    vst3test::RenderVst2<float>(*v2, script, input, outVst2);
    EXPECT_TRUE(SameRender(outLv2, outVst2));
  }
}
