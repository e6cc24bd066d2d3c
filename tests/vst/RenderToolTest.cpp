// The command-line renderer run as a user runs it: a whole render of generated files, the state
// files, --info, full scale and --float, and one clear error with a non-zero exit for every kind
// of bad input.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/render/OutputGuard.h"

namespace
{

struct RunResult
{
  int exitCode;
  std::string out, err;
};

std::string ReadAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class RenderTool : public ::testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/torvo-render-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override
  {
    const std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }

  RunResult Render(const std::string& args) const
  {
    const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
    const std::string command = std::string("'") + TORVO_RENDER_PATH + "' " + args + " > '" + out + "' 2> '" + err +
                                "' < /dev/null";
    const int status = std::system(command.c_str());
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }

  // A test signal: one sine per channel, at `frequency` times the channel's number, at the given
  // level. `format` is an encoding for a WAV file, or a whole format with its container.
  void WriteWav(const std::string& path, int channels, int format, int rate, int frames, double level,
                double frequency = 110.0) const
  {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = (format & SF_FORMAT_TYPEMASK) ? format : SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<double> data((size_t) frames * channels);
    for (int n = 0; n < frames; ++n) {
      for (int c = 0; c < channels; ++c) {
        data[(size_t) (n * channels + c)] = level * std::sin(2.0 * 3.14159265358979 * (frequency * (c + 1)) * n / rate);
      }
    }
    ASSERT_EQ(sf_writef_double(f, data.data(), frames), frames);
    sf_close(f);
  }

  struct Audio
  {
    SF_INFO info = {};
    std::vector<double> samples;  // interleaved
  };
  static Audio ReadWav(const std::string& path)
  {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f) return a;
    a.samples.resize((size_t) a.info.frames * a.info.channels);
    sf_readf_double(f, a.samples.data(), a.info.frames);
    sf_close(f);
    return a;
  }

  // What a file of this format stores for +1.0 and -1.0 (full scale; for 16-bit PCM, +1.0 is
  // the largest code, 32767/32768).
  std::pair<double, double> FullScale(int format) const
  {
    const std::string path = Path("full-scale.wav");
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return {NAN, NAN};
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const float ends[2] = {1.0f, -1.0f};
    sf_writef_float(f, ends, 2);
    sf_close(f);
    const Audio a = ReadWav(path);
    if (a.samples.size() < 2) return {NAN, NAN};
    return {a.samples[0], a.samples[1]};
  }

  std::string plugin = TORVO_PLUGIN_PATH;
  std::string dir;
};

std::string Q(const std::string& s)
{
  return "'" + s + "'";
}

// "Level" 1, "Attack" 0 (the clipper out of the way: a gain of 5 on the band-limited sum of the
// inputs), "Cabinet" Off: a loud input leaves the pedal far beyond full scale.
const char kLoud[] = " --param 0=1 --param 1=0 --param 3=0";

// The numbers of the clipping warning, or count -1 when there is none.
struct ClipReport
{
  long long count = -1, total = -1, frames = -1;
  int channels = -1;
  double peak = NAN, dbfs = NAN;
};

ClipReport ParseClipReport(const std::string& err)
{
  ClipReport c;
  const size_t at = err.find("torvo-render: ");
  if (at == std::string::npos || err.find("clipped at full scale") == std::string::npos) return c;
  if (std::sscanf(err.c_str() + at, "torvo-render: %lld of %lld samples (%lld frames x %d channel", &c.count,
                  &c.total, &c.frames, &c.channels) != 4) {
    c.count = -2;
    return c;
  }
  const size_t peak = err.find("(peak ");
  if (peak == std::string::npos || std::sscanf(err.c_str() + peak, "(peak %lf, %lf dBFS)", &c.peak, &c.dbfs) != 2) {
    c.count = -2;
  }
  return c;
}

}  // namespace

TEST_F(RenderTool, RendersInTheInputFormat)
{
  struct Case { const char* what; int channels; int format; int rate; };
  const Case cases[] = {
    {"stereo 16-bit 44100", 2, SF_FORMAT_PCM_16, 44100},
    {"mono 24-bit 48000", 1, SF_FORMAT_PCM_24, 48000},
    {"stereo float 22050", 2, SF_FORMAT_FLOAT, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Path("in.wav"), out = Path("out.wav");
    WriteWav(in, c.channels, c.format, c.rate, 3000, 0.3);
    const RunResult r = Render(Q(plugin) + " " + Q(in) + " " + Q(out));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress bar for short files or when stderr is not a terminal, nothing clipped";
    const Audio dry = ReadWav(in), wet = ReadWav(out);
    EXPECT_EQ(wet.info.channels, c.channels);
    EXPECT_EQ(wet.info.samplerate, c.rate);
    EXPECT_EQ(wet.info.format, dry.info.format);
    ASSERT_EQ(wet.info.frames, 3000);
    double energy = 0.0, difference = 0.0;
    for (size_t i = 0; i < wet.samples.size(); ++i) {
      ASSERT_TRUE(std::isfinite(wet.samples[i]));
      energy += wet.samples[i] * wet.samples[i];
      difference += std::fabs(wet.samples[i] - dry.samples[i]);
    }
    EXPECT_GT(energy, 0.0);
    EXPECT_GT(difference, 0.0) << "the effect changed the sound";
  }
}

// With "Effect" Off the plug-in passes the sum of its inputs: a mono file feeds both inputs, so
// the result is twice the input; a stereo file gives left + right on both channels.
TEST_F(RenderTool, BypassShowsHowChannelsAreFed)
{
  const double lsb = 1.0 / 32768.0;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string in = Path("in.wav"), out = Path("out.wav");
    WriteWav(in, channels, SF_FORMAT_PCM_16, 44100, 2000, 0.2);
    const RunResult r = Render(Q(plugin) + " " + Q(in) + " " + Q(out) + " --param 2=0 --block 100");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio dry = ReadWav(in), wet = ReadWav(out);
    ASSERT_EQ(wet.info.frames, 2000);
    for (int n = 0; n < 2000; ++n) {
      double sum = 0.0;
      for (int c = 0; c < channels; ++c) sum += dry.samples[(size_t) (n * channels + c)];
      if (channels == 1) sum *= 2.0;
      for (int c = 0; c < channels; ++c) {
        ASSERT_NEAR(wet.samples[(size_t) (n * channels + c)], sum, 1.5 * lsb) << "frame " << n << " channel " << c;
      }
    }
  }
}

TEST_F(RenderTool, BlockSizeDoesNotChangeTheResult)
{
  const std::string in = Path("in.wav");
  WriteWav(in, 2, SF_FORMAT_FLOAT, 44100, 5000, 0.4);
  ASSERT_EQ(Render(Q(plugin) + " " + Q(in) + " " + Q(Path("a.wav")) + " --block 512").exitCode, 0);
  ASSERT_EQ(Render(Q(plugin) + " " + Q(in) + " " + Q(Path("b.wav")) + " --block=37").exitCode, 0);
  const Audio a = ReadWav(Path("a.wav")), b = ReadWav(Path("b.wav"));
  ASSERT_EQ(a.samples.size(), b.samples.size());
  for (size_t i = 0; i < a.samples.size(); ++i) ASSERT_EQ(a.samples[i], b.samples[i]) << i;
}

TEST_F(RenderTool, StateFilesRoundTrip)
{
  const std::string in = Path("in.wav");
  WriteWav(in, 1, SF_FORMAT_PCM_16, 44100, 1000, 0.3);
  RunResult r = Render(Q(plugin) + " " + Q(in) + " " + Q(Path("a.wav")) + " --program 3 --param 0=0.25 --param 3=0" +
                 " --state-out " + Q(Path("state1.bin")));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string state1 = ReadAll(Path("state1.bin"));
  ASSERT_EQ(state1.size(), 40u);
  EXPECT_EQ(state1.substr(0, 4), "tffp");
  double level = 0.0, cabinet = -1.0;
  std::memcpy(&level, state1.data() + 8, 8);
  std::memcpy(&cabinet, state1.data() + 32, 8);
  EXPECT_EQ(level, 0.25);
  EXPECT_EQ(cabinet, 0.0);

  r = Render(Q(plugin) + " " + Q(in) + " " + Q(Path("b.wav")) + " --state-in " + Q(Path("state1.bin")) +
             " --state-out " + Q(Path("state2.bin")));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("state2.bin")), state1);
  EXPECT_EQ(ReadAll(Path("a.wav")), ReadAll(Path("b.wav"))) << "the same state renders the same sound";
}

// A file that stores integers gets every sample beyond full scale held at full scale (never
// wrapped around to a wrong value, as u-law and A-law did) and a warning with their number; the
// same render with --float is the reference, sample for sample.
TEST_F(RenderTool, IntegerFilesClipAtFullScaleAndSaySo)
{
  struct Case
  {
    const char* what;
    int channels, format;
    double level;
    bool clips;
    double tolerance;  // within full scale: the format's rounding
  };
  const Case cases[] = {
    {"stereo 16-bit", 2, SF_FORMAT_PCM_16, 0.5, true, 1.0 / 32768.0},
    {"mono 24-bit", 1, SF_FORMAT_PCM_24, 0.6, true, 1.0 / 8388608.0},
    {"mono 32-bit", 1, SF_FORMAT_PCM_32, 0.6, true, 1e-7},
    {"mono 8-bit", 1, SF_FORMAT_PCM_U8, 0.6, true, 1.0 / 128.0},
    {"stereo u-law", 2, SF_FORMAT_ULAW, 0.5, true, 0.035},
    {"mono A-law", 1, SF_FORMAT_ALAW, 0.6, true, 0.035},
    {"quiet 16-bit: nothing clipped, nothing said", 2, SF_FORMAT_PCM_16, 0.02, false, 1.0 / 32768.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Path("in.wav"), out = Path("out.wav"), ref = Path("ref.wav");
    WriteWav(in, c.channels, c.format, 44100, 3000, c.level, 1000.0);
    const RunResult r = Render(Q(plugin) + " " + Q(in) + " " + Q(out) + kLoud);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const RunResult f = Render(Q(plugin) + " " + Q(in) + " " + Q(ref) + kLoud + " --float");
    ASSERT_EQ(f.exitCode, 0) << f.err;
    EXPECT_EQ(f.err, "") << "a float file clips nothing";

    const Audio wet = ReadWav(out), reference = ReadWav(ref);
    EXPECT_EQ(wet.info.format, SF_FORMAT_WAV | c.format);
    EXPECT_EQ(reference.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(wet.info.frames, 3000);
    ASSERT_EQ(wet.samples.size(), reference.samples.size());
    const std::pair<double, double> full = FullScale(c.format);
    long long beyond = 0;
    double peak = 0.0;
    for (size_t i = 0; i < wet.samples.size(); ++i) {
      const double want = reference.samples[i];
      peak = std::max(peak, std::fabs(want));
      if (want > 1.0) {
        ++beyond;
        ASSERT_EQ(wet.samples[i], full.first) << "sample " << i << " should be +full scale; unclipped " << want;
      } else if (want < -1.0) {
        ++beyond;
        ASSERT_EQ(wet.samples[i], full.second) << "sample " << i << " should be -full scale; unclipped " << want;
      } else {
        ASSERT_NEAR(wet.samples[i], want, c.tolerance) << "sample " << i;
      }
    }

    if (!c.clips) {
      EXPECT_EQ(beyond, 0);
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_GT(beyond, (long long) wet.samples.size() / 2) << "the case should clip heavily";
    EXPECT_GT(peak, 5.0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find("use --float"), std::string::npos) << r.err;
    const ClipReport report = ParseClipReport(r.err);
    EXPECT_EQ(report.count, beyond) << r.err;
    EXPECT_EQ(report.total, 3000LL * c.channels) << r.err;
    EXPECT_EQ(report.frames, 3000) << r.err;
    EXPECT_EQ(report.channels, c.channels) << r.err;
    EXPECT_NEAR(report.peak, peak, 0.005) << r.err;
    EXPECT_NEAR(report.dbfs, 20.0 * std::log10(peak), 0.05) << r.err;
  }
}

// --float writes 32-bit float WAV whatever came in, and keeps what lies beyond full scale; a
// float input keeps its own float encoding without --float.
TEST_F(RenderTool, FloatKeepsWhatIsBeyondFullScale)
{
  struct Case
  {
    const char* what;
    int inFormat;
    const char* before;  // options before the files
    const char* after;   // and after them
    int outFormat;
  };
  const Case cases[] = {
    {"16-bit WAV, --float", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "", " --float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"24-bit AIFF, --float", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "", " --float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"u-law WAV, --float first", SF_FORMAT_WAV | SF_FORMAT_ULAW, "--float ", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"64-bit float WAV", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "", "", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Path("in.snd"), out = Path("out.wav");
    WriteWav(in, 1, c.inFormat, 44100, 3000, 0.6, 1000.0);
    const RunResult r = Render(c.before + Q(plugin) + " " + Q(in) + " " + Q(out) + kLoud + c.after);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Audio wet = ReadWav(out);
    EXPECT_EQ(wet.info.format, c.outFormat);
    EXPECT_EQ(wet.info.samplerate, 44100);
    EXPECT_EQ(wet.info.channels, 1);
    ASSERT_EQ(wet.info.frames, 3000);
    double peak = 0.0;
    long long beyond = 0;
    for (double v : wet.samples) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
      beyond += std::fabs(v) > 1.0;
    }
    EXPECT_GT(peak, 5.0) << "about 7.5 for this input";
    EXPECT_LT(peak, 10.0);
    EXPECT_GT(beyond, 1500);
  }
}

// The guard between the plug-in and the file, value by value: what is written, what is counted.
TEST(RenderOutputGuard, HoldsFullScaleAndSilencesWhatIsNotANumber)
{
  const float above = std::nextafter(1.0f, 2.0f), below = std::nextafter(-1.0f, -2.0f);
  struct Case
  {
    float in;
    bool clip;
    float written;
    int clipped, nonFinite;
  };
  const Case cases[] = {
    {0.25f, true, 0.25f, 0, 0},
    {-0.0f, true, -0.0f, 0, 0},
    {1.0f, true, 1.0f, 0, 0},  // full scale itself is not clipped
    {-1.0f, true, -1.0f, 0, 0},
    {above, true, 1.0f, 1, 0},
    {below, true, -1.0f, 1, 0},
    {7.5f, true, 1.0f, 1, 0},
    {-7.5f, true, -1.0f, 1, 0},
    {FLT_MAX, true, 1.0f, 1, 0},
    {-FLT_MAX, true, -1.0f, 1, 0},
    {INFINITY, true, 0.0f, 0, 1},
    {-INFINITY, true, 0.0f, 0, 1},
    {NAN, true, 0.0f, 0, 1},
    {7.5f, false, 7.5f, 0, 0},
    {-FLT_MAX, false, -FLT_MAX, 0, 0},
    {INFINITY, false, 0.0f, 0, 1},
    {-INFINITY, false, 0.0f, 0, 1},
    {NAN, false, 0.0f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << (c.clip ? " into integers" : " into floats"));
    torvo_render::OutputTally tally;
    float sample = c.in;
    torvo_render::GuardSamples(&sample, 1, c.clip, &tally);
    EXPECT_EQ(sample, c.written);
    EXPECT_EQ(std::signbit(sample), std::signbit(c.written));
    EXPECT_EQ(tally.clipped, c.clipped);
    EXPECT_EQ(tally.nonFinite, c.nonFinite);
    EXPECT_EQ(tally.written, 1);
    EXPECT_EQ(tally.peak, std::isfinite(c.in) ? std::fabs((double) c.in) : 0.0);
  }

  // A block: counts add up, the peak is the largest finite magnitude before clipping.
  float block[] = {0.5f, -3.25f, NAN, 2.0f, -0.75f, INFINITY};
  torvo_render::OutputTally tally;
  torvo_render::GuardSamples(block, 6, true, &tally);
  const float expect[] = {0.5f, -1.0f, 0.0f, 1.0f, -0.75f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block[i], expect[i]) << i;
  EXPECT_EQ(tally.written, 6);
  EXPECT_EQ(tally.clipped, 2);
  EXPECT_EQ(tally.nonFinite, 2);
  EXPECT_EQ(tally.peak, 3.25);
}

TEST(RenderOutputGuard, WarningsSayWhatHappenedOrNothing)
{
  torvo_render::OutputTally t;
  t.written = 88200;
  EXPECT_EQ(torvo_render::GuardWarnings(t, 2), "");
  t.peak = 7.5;
  EXPECT_EQ(torvo_render::GuardWarnings(t, 2), "") << "a float file beyond full scale clipped nothing";
  t.clipped = 12345;
  EXPECT_EQ(torvo_render::GuardWarnings(t, 2),
            "torvo-render: 12345 of 88200 samples (44100 frames x 2 channels) clipped at full scale "
            "(peak 7.50, +17.5 dBFS); use --float to keep them\n");
  t.nonFinite = 3;
  EXPECT_EQ(torvo_render::GuardWarnings(t, 1),
            "torvo-render: 12345 of 88200 samples (88200 frames x 1 channel) clipped at full scale "
            "(peak 7.50, +17.5 dBFS); use --float to keep them\n"
            "torvo-render: 3 of 88200 samples (88200 frames x 1 channel) from the plug-in were NaN or "
            "infinite; written as 0\n");
}

// NaN and infinities in a float input: whatever the plug-in makes of them, nothing that is not a
// number reaches the file. (Today's pedal passes them through its bypass; the renderer writes 0.
// A plug-in that silences them itself leaves the renderer nothing to count, so the warning is
// only checked to be the right one when it appears.)
TEST_F(RenderTool, NothingNonFiniteReachesTheFile)
{
  struct Case
  {
    const char* what;
    int format;
    const char* options;
    bool bypass;
  };
  const Case cases[] = {
    {"bypass, float", SF_FORMAT_FLOAT, " --param 2=0", true},
    {"bypass, 64-bit float", SF_FORMAT_DOUBLE, " --param 2=0", true},
    {"fuzz, float", SF_FORMAT_FLOAT, "", false},
    {"loud fuzz, float", SF_FORMAT_FLOAT, kLoud, false},
  };
  const int planted[] = {100, 200, 300};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Path("in.wav"), out = Path("out.wav");
    {
      SF_INFO info = {};
      info.samplerate = 44100;
      info.channels = 1;
      info.format = SF_FORMAT_WAV | c.format;
      std::vector<double> data(2000);
      for (size_t n = 0; n < data.size(); ++n) data[n] = 0.3 * std::sin(2.0 * 3.14159265358979 * 440.0 * n / 44100.0);
      data[(size_t) planted[0]] = NAN;
      data[(size_t) planted[1]] = INFINITY;
      data[(size_t) planted[2]] = -INFINITY;
      SNDFILE* f = sf_open(in.c_str(), SFM_WRITE, &info);
      ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
      ASSERT_EQ(sf_writef_double(f, data.data(), 2000), 2000);
      sf_close(f);
    }
    const RunResult r = Render(Q(plugin) + " " + Q(in) + " " + Q(out) + c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio wet = ReadWav(out);
    ASSERT_EQ(wet.info.frames, 2000);
    for (size_t i = 0; i < wet.samples.size(); ++i) ASSERT_TRUE(std::isfinite(wet.samples[i])) << i;
    if (c.bypass) {
      for (int n : planted) EXPECT_EQ(wet.samples[(size_t) n], 0.0) << "frame " << n;
    }
    const size_t line = r.err.find("were NaN or infinite");
    if (line != std::string::npos) {
      EXPECT_NE(r.err.find("of 2000 samples (2000 frames x 1 channel) from the plug-in were NaN or infinite; "
                           "written as 0\n"),
                std::string::npos)
        << r.err;
    }
    EXPECT_EQ(r.err.find("clipped"), std::string::npos) << "a float file clips nothing: " << r.err;
  }
}

TEST_F(RenderTool, InfoDescribesThePlugin)
{
  const RunResult r = Render("--info " + Q(plugin));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* expect : {"Torvo-Mell", "quillbarrow", "'kv9e'", "0x6B763965", "20300", "inputs:        2",
                             "outputs:       2", "parameters:    4", "programs:      16", "Level", "Attack",
                             "Effect", "Cabinet", "0.500", "On", "Init", "replacing", "double replacing"}) {
    EXPECT_NE(r.out.find(expect), std::string::npos) << expect << "\n" << r.out;
  }
  EXPECT_TRUE(r.out.find("flags:         0x1018") != std::string::npos ||
              r.out.find("flags:         0x1019") != std::string::npos)
    << r.out;
}

TEST_F(RenderTool, ErrorsAreOneClearLine)
{
  const std::string in = Path("in.wav");
  WriteWav(in, 2, SF_FORMAT_PCM_16, 44100, 500, 0.3);
  const std::string loud = Path("loud.wav");
  WriteWav(loud, 1, SF_FORMAT_PCM_16, 44100, 500, 0.6, 1000.0);
  {
    std::ofstream text(Path("notes.txt"));
    text << "not audio at all\n";
    std::ofstream garbage(Path("garbage.bin"), std::ios::binary);
    garbage << "abc";
  }
  const std::string out = Path("out.wav");
  const std::string io = " " + Q(in) + " " + Q(out);
  struct Case { const char* what; std::string args; int exitCode; const char* message; };
  const std::vector<Case> cases = {
    {"no arguments", "", 2, "usage: torvo-render"},
    {"too few arguments", Q(plugin) + " " + Q(in), 2, "usage: torvo-render"},
    {"missing input", Q(plugin) + " " + Q(Path("none.wav")) + " " + Q(out), 1, "cannot read"},
    {"input not audio", Q(plugin) + " " + Q(Path("notes.txt")) + " " + Q(out), 1, "cannot read"},
    {"missing plug-in", Q(Path("none.so")) + io, 1, "cannot load plug-in"},
    {"plug-in not a library", Q(in) + io, 1, "cannot load plug-in"},
    {"unknown option", Q(plugin) + io + " --frobnicate 1", 2, "unknown option --frobnicate"},
    {"parameter out of range", Q(plugin) + io + " --param 9=0.5", 2, "out of range"},
    {"parameter value above 1", Q(plugin) + io + " --param 1=2", 2, "0..1"},
    {"parameter value NaN", Q(plugin) + io + " --param 1=nan", 2, "bad --param"},
    {"parameter without value", Q(plugin) + io + " --param 1", 2, "bad --param"},
    {"parameter garbage", Q(plugin) + io + " --param x=0.5", 2, "bad --param"},
    {"option without value", Q(plugin) + io + " --param", 2, "needs a value"},
    {"program out of range", Q(plugin) + io + " --program 16", 2, "out of range"},
    {"negative program", Q(plugin) + io + " --program -1", 2, "bad --program"},
    {"block zero", Q(plugin) + io + " --block 0", 2, "bad --block"},
    {"block not a number", Q(plugin) + io + " --block 12x", 2, "bad --block"},
    {"block too large", Q(plugin) + io + " --block 10000000", 2, "bad --block"},
    {"float with a value", Q(plugin) + io + " --float=yes", 2, "--float takes no value"},
    {"missing state file", Q(plugin) + io + " --state-in " + Q(Path("none.bin")), 1, "cannot read state file"},
    {"state refused", Q(plugin) + io + " --state-in " + Q(Path("garbage.bin")), 1, "refused the state"},
    {"unwritable output", Q(plugin) + " " + Q(in) + " " + Q(Path("no/such/dir/out.wav")), 1, "cannot write"},
    {"unwritable state", Q(plugin) + io + " --state-out " + Q(Path("no/such/dir/s.bin")), 1, "cannot write state"},
    {"unwritable state after clipping: no warning beside the error",
     Q(plugin) + " " + Q(loud) + " " + Q(out) + kLoud + " --state-out " + Q(Path("no/such/dir/s.bin")), 1,
     "cannot write state"},
    {"output is the input", Q(plugin) + " " + Q(in) + " " + Q(dir + "/./in.wav"), 2, "is the input file"},
    {"info without plug-in", "--info", 2, "needs a value"},
    {"info with extra arguments", "--info " + Q(plugin) + " " + Q(in), 2, "only the plug-in"},
    {"info on a missing plug-in", "--info " + Q(Path("none.so")), 1, "cannot load plug-in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.args);
    std::remove(out.c_str());
    const RunResult r = Render(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.message != std::string("usage: torvo-render")) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
    if (std::string(c.what).rfind("unwritable state", 0) != 0) {
      EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output file after a failure";
    }
  }

  const RunResult same = Render(Q(plugin) + " " + Q(in) + " " + Q(in));
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_EQ(ReadWav(in).info.frames, 500) << "the input survives";

  // A library without an entry point.
  for (const char* library : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6"}) {
    if (access(library, R_OK) != 0) continue;
    const RunResult r = Render(Q(library) + io);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no VST 2 entry point"), std::string::npos) << r.err;
    break;
  }
}
