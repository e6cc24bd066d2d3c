// Each preset applied as hosts apply it (lilv's state from the world, its port values written into
// the control ports) is its VST 2 program: the same parameter values and the same sound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lv2/Lv2Support.h"

using namespace lv2test;

TEST_F(Lv2Test, EachPresetIsItsVst2Program)
{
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

    // The VST 2 program's values, read back as a VST 2 host reads them.
    auto v2 = StartedVst2(rate);
    v2->Dispatch(effSetProgram, 0, program);
    for (int i = 0; i < lv2host::kNumControls; ++i) EXPECT_EQ(lv2.controls[i], v2->Get(i)) << "parameter " << i;
    // The preset's values set on a fresh VST 2 instance give that program's values.
    Vst2Instance fresh(vst3host::SharedVst2Module());
    for (int i = 0; i < lv2host::kNumControls; ++i) fresh.Set(i, lv2.controls[i]);
    for (int i = 0; i < lv2host::kNumControls; ++i) EXPECT_EQ(fresh.Get(i), v2->Get(i)) << "parameter " << i;

    lv2.Activate();
    std::vector<std::vector<double>> outLv2, outVst2;
    ASSERT_TRUE(RenderLv2(lv2, script, input, outLv2));
    vst3test::RenderVst2<float>(*v2, script, input, outVst2);
    EXPECT_TRUE(SameRender(outLv2, outVst2));
  }
}
