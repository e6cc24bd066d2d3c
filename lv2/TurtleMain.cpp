// torvo-lv2-ttl: writes the LV2 bundle's manifest.ttl and presets.ttl from the effect itself, so the
// presets are always the effect's programs: one preset per program, in program order, labelled with
// the program's name, holding the four control ports' values (the VST 2 normalised parameter values,
// as the 32-bit floats a host keeps in its ports).
//
//   torvo-lv2-ttl --binary FILE OUTDIR
//
// FILE is the DSP binary's file name inside the bundle (Torvo-Mell.so). The plug-in's own
// description, Torvo-Mell.ttl, comes from CMake (lv2/Torvo-Mell.ttl.in). Runs on the build machine:
// a cross build takes this program from a native tree.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/IPlugLV2.h"

namespace
{

// The control ports' symbols, in port order (they are the effect's parameters 0..3).
const char* const kControlSymbols[IPlugLV2::kNumControls] = {"level", "attack", "effect", "cabinet"};

// A Turtle string literal's contents.
std::string Escaped(const char* text)
{
  std::string s;
  for (const char* p = text; *p; ++p)
  {
    const unsigned char c = (unsigned char) *p;
    if (c == '"' || c == '\\')
    {
      s += '\\';
      s += (char) c;
    }
    else if (c == '\n')
      s += "\\n";
    else if (c == '\r')
      s += "\\r";
    else if (c == '\t')
      s += "\\t";
    else if (c < 0x20)
      s += ' ';
    else
      s += (char) c;
  }
  return s;
}

// A float as a Turtle decimal (no exponent) that reads back as the same float: the fewest digits
// after the point that do, at least one.
std::string Decimal(float v)
{
  char text[128];
  for (int digits = 1; digits <= 60; ++digits)
  {
    std::snprintf(text, sizeof text, "%.*f", digits, (double) v);
    if ((float) std::strtod(text, nullptr) == v) break;
  }
  // Trailing zeros away, one digit kept after the point.
  std::string s = text;
  while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

bool WriteFile(const std::string& path, const std::string& text)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
  {
    std::fprintf(stderr, "torvo-lv2-ttl: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

std::string PresetUri(int program) { return std::string(IPlugLV2::kUri) + ":preset:" + std::to_string(program + 1); }

}  // namespace

int main(int argc, char** argv)
{
  std::string binary;
  std::string outDir;
  for (int i = 1; i < argc; ++i)
  {
    if (std::strcmp(argv[i], "--binary") == 0 && i + 1 < argc)
      binary = argv[++i];
    else if (argv[i][0] != '-' && outDir.empty())
      outDir = argv[i];
    else
    {
      std::fprintf(stderr, "usage: torvo-lv2-ttl --binary FILE OUTDIR\n");
      return 2;
    }
  }
  if (binary.empty() || outDir.empty())
  {
    std::fprintf(stderr, "usage: torvo-lv2-ttl --binary FILE OUTDIR\n");
    return 2;
  }

  // The effect as a VST 2 host makes it; each program loaded in turn, its values read back.
  AEffect* effect = VSTCreateEffect(MakePlug, nullptr);
  if (!effect)
  {
    std::fprintf(stderr, "torvo-lv2-ttl: the effect could not be made\n");
    return 1;
  }
  IPlugVST* plug = static_cast<IPlugVST*>(effect->object);
  IPlugVST::VSTDispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  if (plug->NParams() != IPlugLV2::kNumControls)
  {
    std::fprintf(stderr, "torvo-lv2-ttl: the effect has %d parameters, the ports are %d\n", plug->NParams(),
                 IPlugLV2::kNumControls);
    return 1;
  }

  const std::string plugin = std::string("<") + IPlugLV2::kUri + ">";
  std::string manifest =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "\n" +
      plugin +
      "\n"
      "    a lv2:Plugin ;\n"
      "    lv2:binary <" +
      binary +
      "> ;\n"
      "    rdfs:seeAlso <Torvo-Mell.ttl> .\n";
  std::string presets =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

  for (int program = 0; program < plug->NPresets(); ++program)
  {
    // The program as the effect holds it. (Not through effSetProgram: that first stores the current
    // values into the current program, and a new effect's current program, the first, holds the
    // parameters' defaults until then, not its own values.)
    {
      IMutexLock lock(plug);
      if (!plug->LoadPreset(program))
      {
        std::fprintf(stderr, "torvo-lv2-ttl: program %d does not load\n", program);
        return 1;
      }
    }
    const std::string uri = "<" + PresetUri(program) + ">";
    manifest += "\n" + uri +
                "\n"
                "    a pset:Preset ;\n"
                "    lv2:appliesTo " +
                plugin +
                " ;\n"
                "    rdfs:seeAlso <presets.ttl> .\n";
    presets += "\n" + uri +
               "\n"
               "    a pset:Preset ;\n"
               "    lv2:appliesTo " +
               plugin +
               " ;\n"
               "    rdfs:label \"" +
               Escaped(plug->PresetName(program)) + "\" ;\n    lv2:port ";
    for (int i = 0; i < IPlugLV2::kNumControls; ++i)
    {
      const float value = (float) plug->GetParam(i)->ToNormalized();
      if (!std::isfinite(value))
      {
        std::fprintf(stderr, "torvo-lv2-ttl: program %d, parameter %d has no finite value\n", program, i);
        return 1;
      }
      presets += std::string(i ? " , " : "") + "[\n        lv2:symbol \"" + kControlSymbols[i] +
                 "\" ;\n        pset:value " + Decimal(value) + "\n    ]";
    }
    presets += " .\n";
  }
  IPlugVST::VSTDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);

  if (!WriteFile(outDir + "/manifest.ttl", manifest) || !WriteFile(outDir + "/presets.ttl", presets)) return 1;
  return 0;
}
