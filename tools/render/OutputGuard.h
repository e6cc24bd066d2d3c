#pragma once
// What torvo-render does to a plug-in's samples on their way into the output file, and the
// warnings it prints about it afterwards.
//
// - A sample that is not finite (NaN, +-infinity) is written as 0, whatever the file's format:
//   no reader expects one, and in an integer file the encoder would turn it into an arbitrary code.
// - A file whose samples are integers (PCM, u-law, A-law, ADPCM, lossy codecs: every encoding
//   except 32- and 64-bit float) holds nothing beyond full scale, so a sample beyond +-1.0 is held
//   at +-1.0 here. The encoders do not all do that themselves: u-law, A-law and MS ADPCM wrap
//   such a sample around into a wrong value (u-law even reads past its table), and even PCM
//   wraps unless its clipping is switched on.
// - A float file takes every finite sample as it is.
//
// A sample of exactly +-1.0 is full scale and not counted as clipped, although 16-bit PCM stores
// +1.0 as its largest code, 32767/32768: that is the format's own full scale.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace torvo_render
{

struct OutputTally
{
  long long written = 0;    // samples written, each channel's sample of a frame counted
  long long clipped = 0;    // beyond +-1.0 and held at full scale
  long long nonFinite = 0;  // NaN or infinite, written as 0
  double peak = 0.0;        // the largest magnitude among the finite samples, before clipping
};

// Makes `count` samples fit for the file, in place; `clip` for a file that stores integers.
inline void GuardSamples(float* samples, size_t count, bool clip, OutputTally* tally)
{
  for (size_t i = 0; i < count; ++i) {
    const float v = samples[i];
    if (!std::isfinite(v)) {
      samples[i] = 0.0f;
      ++tally->nonFinite;
      continue;
    }
    const double magnitude = std::fabs((double) v);
    if (magnitude > tally->peak) tally->peak = magnitude;
    if (clip && magnitude > 1.0) {
      samples[i] = v > 0.0f ? 1.0f : -1.0f;
      ++tally->clipped;
    }
  }
  tally->written += (long long) count;
}

// The warnings for stderr, one line each ("" when every sample went into the file unchanged).
inline std::string GuardWarnings(const OutputTally& t, int channels)
{
  const long long frames = channels > 0 ? t.written / channels : 0;
  char counted[96];
  std::snprintf(counted, sizeof(counted), "of %lld samples (%lld frames x %d channel%s)", t.written, frames,
                channels, channels == 1 ? "" : "s");
  std::string text;
  char line[256];
  if (t.clipped > 0) {
    std::snprintf(line, sizeof(line),
                  "torvo-render: %lld %s clipped at full scale (peak %.2f, %+.1f dBFS); use --float to keep them\n",
                  t.clipped, counted, t.peak, 20.0 * std::log10(t.peak));
    text += line;
  }
  if (t.nonFinite > 0) {
    std::snprintf(line, sizeof(line), "torvo-render: %lld %s from the plug-in were NaN or infinite; written as 0\n",
                  t.nonFinite, counted);
    text += line;
  }
  return text;
}

}  // namespace torvo_render
