// torvo-x11-probe: a hand on the display DISPLAY names, for the scripted suites that drive another
// program's windows (tests/suites/ardour.sh). One command per call:
//   find TEXT [TIMEOUT_S]       ids (hex) of the windows whose name holds TEXT, waiting up to the
//                               timeout for one to appear; exit 1 if none
//   tree WIN                    the window and its descendants: id, position, size, name
//   children WIN                the ids of the window's children
//   shot WIN FILE.png           the window's pixels as a PNG ("root" for the whole screen)
//   click WIN X Y [BUTTON]      a click at the window's (X, Y)
//   drag WIN X Y DX DY [STEPS]  press at (X, Y), move by (DX, DY) in steps, release
//   point WIN X Y               the pointer to the window's (X, Y)
//   key KEYSYM [ctrl|shift]     a key (X key symbol in hex or decimal), with a modifier held
//   compare A.png B.png         how many pixels differ; exit 0 only when none does
// Windows are given as hex ids (0x...) or "root".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/X11Host.h"

using namespace x11host;

namespace
{
std::string NameOf(Display& d, xcb_window_t w)
{
  std::string name;
  for (xcb_atom_t property : {(xcb_atom_t) XCB_ATOM_WM_NAME})
  {
    xcb_get_property_reply_t* r =
      xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (r)
    {
      name.assign((const char*) xcb_get_property_value(r), (size_t) xcb_get_property_value_length(r));
      free(r);
    }
  }
  if (name.empty())
  {
    static xcb_atom_t netName = 0;
    if (!netName)
    {
      xcb_intern_atom_reply_t* a = xcb_intern_atom_reply(d.c, xcb_intern_atom(d.c, 0, 12, "_NET_WM_NAME"), nullptr);
      netName = a ? a->atom : 0;
      free(a);
    }
    xcb_get_property_reply_t* r =
      netName ? xcb_get_property_reply(d.c, xcb_get_property(d.c, 0, w, netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                       nullptr)
              : nullptr;
    if (r)
    {
      name.assign((const char*) xcb_get_property_value(r), (size_t) xcb_get_property_value_length(r));
      free(r);
    }
  }
  return name;
}

void Walk(Display& d, xcb_window_t w, int depth, std::vector<std::pair<xcb_window_t, int>>& out)
{
  out.push_back({w, depth});
  for (xcb_window_t kid : d.Children(w)) Walk(d, kid, depth + 1, out);
}

xcb_window_t ParseWindow(Display& d, const char* text)
{
  if (std::strcmp(text, "root") == 0) return d.screen->root;
  return (xcb_window_t) std::strtoul(text, nullptr, 0);
}

int Compare(const char* a, const char* b);

int Usage()
{
  std::fprintf(stderr, "usage: torvo-x11-probe find|tree|children|shot|click|drag|key ... (see the source)\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return Usage();
  if (std::string(argv[1]) == "compare") return argc >= 4 ? Compare(argv[2], argv[3]) : Usage();
  Display d;
  if (!d.Usable())
  {
    std::fprintf(stderr, "torvo-x11-probe: cannot open the display\n");
    return 3;
  }
  const std::string cmd = argv[1];
  if (cmd == "find" && argc >= 3)
  {
    const double timeout = argc >= 4 ? std::atof(argv[3]) : 0.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds((long) (timeout * 1000));
    for (;;)
    {
      std::vector<std::pair<xcb_window_t, int>> all;
      Walk(d, d.screen->root, 0, all);
      bool found = false;
      for (const auto& w : all)
      {
        if (NameOf(d, w.first).find(argv[2]) != std::string::npos && d.Viewable(w.first))
        {
          std::printf("0x%x\n", w.first);
          found = true;
        }
      }
      if (found) return 0;
      if (std::chrono::steady_clock::now() >= end) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  if (cmd == "tree" && argc >= 3)
  {
    std::vector<std::pair<xcb_window_t, int>> all;
    Walk(d, ParseWindow(d, argv[2]), 0, all);
    for (const auto& w : all)
    {
      const Geometry g = d.GeometryOf(w.first);
      std::printf("%*s0x%x %d,%d %dx%d%s \"%s\"\n", 2 * w.second, "", w.first, g.x, g.y, g.w, g.h,
                  d.Viewable(w.first) ? "" : " (unmapped)", NameOf(d, w.first).c_str());
    }
    return 0;
  }
  if (cmd == "children" && argc >= 3)
  {
    for (xcb_window_t kid : d.Children(ParseWindow(d, argv[2]))) std::printf("0x%x\n", kid);
    return 0;
  }
  if (cmd == "shot" && argc >= 4)
  {
    const Picture p = d.Capture(ParseWindow(d, argv[2]));
    if (p.w == 0 || !WritePng(argv[3], p))
    {
      std::fprintf(stderr, "torvo-x11-probe: no picture of %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (cmd == "click" && argc >= 5)
  {
    const int button = argc >= 6 ? std::atoi(argv[5]) : 1;
    d.PointerTo(ParseWindow(d, argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    d.Button(button, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d.Button(button, false);
    return 0;
  }
  if (cmd == "drag" && argc >= 7)
  {
    const xcb_window_t w = ParseWindow(d, argv[2]);
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]), dx = std::atoi(argv[5]), dy = std::atoi(argv[6]);
    const int steps = argc >= 8 ? std::max(1, std::atoi(argv[7])) : 8;
    d.PointerTo(w, x, y);
    d.Button(1, true);
    for (int i = 1; i <= steps; ++i)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      d.PointerTo(w, x + dx * i / steps, y + dy * i / steps);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    d.Button(1, false);
    return 0;
  }
  if (cmd == "point" && argc >= 5)
  {
    d.PointerTo(ParseWindow(d, argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  if (cmd == "key" && argc >= 3)
  {
    const uint32_t keysym = (uint32_t) std::strtoul(argv[2], nullptr, 0);
    xcb_keycode_t modifier = 0;
    if (argc >= 4) modifier = d.KeycodeOf(std::strcmp(argv[3], "ctrl") == 0 ? 0xFFE3 : 0xFFE1);
    if (modifier) xcb_test_fake_input(d.c, XCB_KEY_PRESS, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const bool typed = d.Type(keysym);
    if (modifier) xcb_test_fake_input(d.c, XCB_KEY_RELEASE, modifier, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    d.Sync();
    return typed ? 0 : 1;
  }
  return Usage();
}

namespace
{
int Compare(const char* a, const char* b)
{
  Picture pa, pb;
  if (!ReadPng(a, pa) || !ReadPng(b, pb))
  {
    std::fprintf(stderr, "torvo-x11-probe: cannot read %s or %s\n", a, b);
    return 2;
  }
  if (pa.w != pb.w || pa.h != pb.h)
  {
    std::printf("sizes differ: %dx%d and %dx%d\n", pa.w, pa.h, pb.w, pb.h);
    return 1;
  }
  size_t differing = 0;
  int largest = 0;
  for (size_t i = 0; i < pa.px.size(); ++i)
  {
    if (pa.px[i] == pb.px[i]) continue;
    ++differing;
    for (int s = 0; s < 24; s += 8)
      largest = std::max(largest, std::abs((int) ((pa.px[i] >> s) & 255) - (int) ((pb.px[i] >> s) & 255)));
  }
  std::printf("%zu of %zu pixels differ, largest channel difference %d\n", differing, pa.px.size(), largest);
  return differing == 0 ? 0 : 1;
}
}  // namespace
