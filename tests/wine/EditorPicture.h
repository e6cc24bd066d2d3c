#pragma once
// What the editor looks like, for the hosts that show it in real windows (the Windows host under
// Wine, the X11 host) and the X11 probe: the editor's size and the places of its controls, pictures
// of 0x00RRGGBB pixels, PNG files of them, and the comparison of a shown picture with the native
// composition. Platform-neutral; needs libpng only.

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace editortest
{

// ---- The editor's layout ----

constexpr int kEditorW = 213;
constexpr int kEditorH = 326;

struct Rect
{
  int l, t, r, b;
};
constexpr Rect kLed{91, 15, 109, 33};
constexpr Rect kFootswitch{80, 172, 120, 212};
constexpr Rect kCabinet{80, 61, 120, 101};
constexpr Rect kLevelKnob{18, 86, 83, 151};
constexpr Rect kAttackKnob{115, 86, 180, 151};

struct Point
{
  int x, y;
};
constexpr Point kLogo{40, 45};  // a click here shows the about panel
constexpr Point kLevelCentre{50, 118};
constexpr Point kAttackCentre{147, 118};
constexpr Point kCabinetCentre{100, 81};
constexpr Point kFootswitchCentre{100, 192};

// ---- Pictures ----

// Pixels as 0x00RRGGBB words, rows top to bottom.
struct Picture
{
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[(size_t) y * (size_t) w + (size_t) x] & 0xFFFFFFu; }
  bool SameArea(const Picture& o, int l, int t, int r, int b) const
  {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (At(x, y) != o.At(x, y)) return false;
    return true;
  }
  bool SameArea(const Picture& o, const Rect& r) const { return SameArea(o, r.l, r.t, r.r, r.b); }
  // Distinct colours: a blank or unpainted window has a handful.
  size_t Colours() const
  {
    std::vector<uint32_t> sorted(px);
    std::sort(sorted.begin(), sorted.end());
    return (size_t) (std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  }
};

inline bool WritePng(const std::string& path, const Picture& p)
{
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32) p.w;
  image.height = (png_uint_32) p.h;
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> opaque(p.px);
  for (auto& v : opaque) v |= 0xFF000000u;
  return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

inline bool ReadPng(const std::string& path, Picture& p)
{
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  p.w = (int) image.width;
  p.h = (int) image.height;
  p.px.assign((size_t) p.w * (size_t) p.h, 0);
  if (!png_image_finish_read(&image, nullptr, p.px.data(), 0, nullptr)) return false;
  for (auto& v : p.px) v &= 0xFFFFFFu;
  return true;
}

// How two pictures of the same size differ.
struct Difference
{
  size_t pixels = 0;  // pixels that differ
  int largest = 0;    // largest difference of one colour channel
  int firstX = -1, firstY = -1;
  uint32_t firstA = 0, firstB = 0;  // the two colours there
};

inline Difference Compare(const Picture& a, const Picture& b)
{
  Difference d;
  for (int y = 0; y < a.h && y < b.h; ++y)
    for (int x = 0; x < a.w && x < b.w; ++x)
    {
      const uint32_t pa = a.At(x, y), pb = b.At(x, y);
      if (pa == pb) continue;
      if (d.pixels++ == 0)
      {
        d.firstX = x;
        d.firstY = y;
        d.firstA = pa;
        d.firstB = pb;
      }
      for (int s = 0; s < 24; s += 8)
        d.largest = std::max(d.largest, std::abs((int) ((pa >> s) & 255) - (int) ((pb >> s) & 255)));
    }
  return d;
}

}  // namespace editortest
