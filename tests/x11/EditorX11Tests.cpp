// The Linux modules' editor in a real X11 window: our own host makes a top-level window with a
// container (as DAWs give their plug-ins) and opens the editor into it from its editor thread (not
// the thread that made the instance), while an audio thread runs all the time; input goes through
// XTest, pixels are read back from the window. Every scenario runs for each format: the VST 2
// module (effEditOpen with the container's id, effEditIdle every 40 ms), the VST 3 module (a view
// attached with the container's id, driven by its own timer and event handler on the host's run
// loop), the LV2 bundle (the UI binary made with the container as ui:parent, idled every 40 ms,
// talking to the DSP binary's instance only through the host's port protocol) and the CLAP module
// (the gui extension given the container's id, driven by the timer and descriptor it registers
// with the host, called from the same run loop). Needs a display
// (tests/suites/x11.sh runs it under Xvfb).
//
// Environment: TORVO_SO names the VST 2 module, TORVO_VST3_MODULE the VST 3 one and
// TORVO_LV2_BUNDLE the LV2 bundle (default: the tree's); TORVO_NATIVE_EDITOR_PNG and TORVO_NATIVE_EDITOR_ABOUT_PNG name the native compositions
// of the default state and of the about panel (to compare with); TORVO_EDITOR_PNG_OUT names the
// PNG to write of the VST 2 editor as shown.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tests/x11/X11EditorFixture.h"

using namespace x11editor;

namespace
{
template <typename Test>
int CountPixels(const Picture& p, Test test)
{
  return (int) std::count_if(p.px.begin(), p.px.end(), test);
}

// Counts the editor's presents on the screen (each redraw is one PutImage, seen as damage) while
// the host automates Attack without pause, for `ms` milliseconds: presents per second.
double PresentsPerSecond(Display& display, xcb_window_t window, PlugUnderTest& plug, int ms)
{
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(display.c, &xcb_damage_id);
  if (!ext || !ext->present) return -1.0;
  free(xcb_damage_query_version_reply(display.c, xcb_damage_query_version(display.c, 1, 1), nullptr));
  const xcb_damage_damage_t damage = xcb_generate_id(display.c);
  xcb_damage_create(display.c, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  display.Sync();
  std::vector<uint32_t> times;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(ms);
  int step = 0;
  while (std::chrono::steady_clock::now() < end)
  {
    plug.Set(1, (step++ % 2) ? 0.25 : 0.75);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    while (xcb_generic_event_t* e = xcb_poll_for_event(display.c))
    {
      if ((e->response_type & 0x7F) == ext->first_event + XCB_DAMAGE_NOTIFY)
      {
        const uint32_t t = reinterpret_cast<xcb_damage_notify_event_t*>(e)->timestamp;
        if (times.empty() || t - times.back() > 3) times.push_back(t);  // one present, several rectangles
      }
      free(e);
    }
  }
  xcb_damage_destroy(display.c, damage);
  display.Sync();
  if (times.size() < 3) return 0.0;
  return (double) (times.size() - 1) * 1000.0 / (double) (times.back() - times.front());
}

// A window's property as 32-bit words (empty when it is missing).
std::vector<uint32_t> Property32(Display& display, xcb_window_t window, const char* name)
{
  std::vector<uint32_t> out;
  xcb_intern_atom_reply_t* atom =
    xcb_intern_atom_reply(display.c, xcb_intern_atom(display.c, 1, (uint16_t) strlen(name), name), nullptr);
  if (!atom) return out;
  if (atom->atom != XCB_ATOM_NONE)
  {
    xcb_get_property_reply_t* p = xcb_get_property_reply(
      display.c, xcb_get_property(display.c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr);
    if (p && p->format == 32)
    {
      const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
      out.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    free(p);
  }
  free(atom);
  return out;
}
}  // namespace

// The scenarios of both formats.
INSTANTIATE_TEST_SUITE_P(Formats, X11Editor, ::testing::ValuesIn(Formats()), FormatNamer());

TEST_P(X11Editor, ChildWindowOfTheHostsWindowAtItsOriginWithTheEditorsSize)
{
  const Geometry g = display.GeometryOf(editor);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.w, kEditorW);
  EXPECT_EQ(g.h, kEditorH);
  EXPECT_TRUE(display.Viewable(editor)) << "the editor window is not mapped";
  EXPECT_TRUE(display.Children(editor).empty());
  ExpectEditorRect(*plug);  // asked again after the opening, as hosts do
#ifdef TORVO_TEST_LV2
  if (Lv2Plug* lv2 = AsLv2(plug.get()))
  {
    EXPECT_EQ(lv2->Widget(), (uintptr_t) editor) << "the UI's widget is not its window";
  }
#endif
}

// An XEmbed embedder (it redirects the mapping of its children, and maps them itself) finds the
// client information on the window when it asks to be mapped: protocol version 0, and no
// XEMBED_MAPPED flag, which would tell it the window is mapped already.
TEST_P(X11Editor, DeclaresItsXEmbedInfoBeforeItIsMapped)
{
  Close();
  const xcb_window_t embedder = display.MakeWindow(frame, 270, 8, kEditorW, kEditorH, 0x404040);
  const uint32_t redirect[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
  xcb_change_window_attributes(display.c, embedder, XCB_CW_EVENT_MASK, redirect);
  display.Sync();
  ASSERT_TRUE(OpenEditor(*plug, embedder));
  editor = 0;
  xcb_window_t requested = 0;
  for (int i = 0; i < 100 && !requested; ++i)
  {
    display.Sync();
    while (xcb_generic_event_t* e = xcb_poll_for_event(display.c))
    {
      if ((e->response_type & 0x7F) == XCB_MAP_REQUEST)
      {
        const auto* m = reinterpret_cast<xcb_map_request_event_t*>(e);
        if (m->parent == embedder) requested = m->window;
      }
      free(e);
    }
    if (!requested) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(requested, 0u) << "the editor window never asked to be mapped";
  EXPECT_FALSE(display.Viewable(requested));
  const std::vector<uint32_t> info = Property32(display, requested, "_XEMBED_INFO");
  ASSERT_EQ(info.size(), 2u) << "no _XEMBED_INFO of two words on the window";
  EXPECT_EQ(info[0], 0u) << "XEmbed protocol version";
  EXPECT_EQ(info[1] & 1u, 0u) << "XEMBED_MAPPED set before the embedder mapped the window";

  // The embedder maps it: the editor shows there.
  xcb_map_window(display.c, requested);
  display.Sync();
  editor = requested;
  host.WaitIdles(4);
  EXPECT_TRUE(display.Viewable(editor));
  EXPECT_GT(display.Capture(editor).Colours(), 50u) << "the embedded editor shows almost no picture";
}

// 24 redraws a second at most: VST 2 however often the host idles (a 40 ms host like Ardour, a
// 10 ms one, a 66 ms one that gets one redraw per idle); VST 3 from its own timer, whatever the
// host does besides.
TEST_P(X11Editor, TheTickKeepsItsRateWhateverTheHostsIdleRate)
{
  struct Case
  {
    int idleMs;
    double low, high;
  };
  std::vector<Case> cases = {Case{40, 19.0, 25.5}, Case{10, 19.0, 25.5}, Case{66, 12.5, 16.0}};
  if (OnHostsRunLoop()) cases = {Case{40, 19.0, 25.5}};
  for (const Case& c : cases)
  {
    host.SetPeriod(c.idleMs);
    host.WaitIdles(2);
    const double rate = PresentsPerSecond(display, editor, *plug, 2000);
    std::printf("[ editor   ] %s, host idling every %d ms: %.1f redraws per second\n", FormatName(GetParam()), c.idleMs,
                rate);
    ASSERT_GE(rate, 0.0) << "the display has no DAMAGE extension";
    EXPECT_GE(rate, c.low) << "idle every " << c.idleMs << " ms";
    EXPECT_LE(rate, c.high) << "idle every " << c.idleMs << " ms";
  }
  host.SetPeriod(40);
}

TEST_P(X11Editor, PictureMatchesTheNativeComposition)
{
  const Picture shown = display.Capture(editor);
  ASSERT_EQ(shown.w, kEditorW);
  ASSERT_EQ(shown.h, kEditorH);
  EXPECT_GT(shown.Colours(), 50u) << "the window shows almost no picture";

  const std::string out = EnvVar("TORVO_EDITOR_PNG_OUT");
  if (!out.empty() && GetParam() == Format::kVst2)
  {
    EXPECT_TRUE(WritePng(out, shown)) << "cannot write " << out;
  }

  const std::string nativePath = EnvVar("TORVO_NATIVE_EDITOR_PNG");
  if (nativePath.empty()) GTEST_SKIP() << "TORVO_NATIVE_EDITOR_PNG is not set: no native composition to compare with";
  ExpectSamePicture(shown, nativePath, std::string(FormatName(GetParam())) + ", default values");

  // The about panel: a click on the logo shows it over the pedal.
  const std::string aboutPath = EnvVar("TORVO_NATIVE_EDITOR_ABOUT_PNG");
  if (!aboutPath.empty())
  {
    Click(kLogo.x, kLogo.y);
    ExpectSamePicture(display.Capture(editor), aboutPath, std::string(FormatName(GetParam())) + ", about panel shown");
  }
}

TEST_P(X11Editor, FootswitchTogglesEffectAndTheLed)
{
  const Picture before = display.Capture(editor);
  plug->ClearEdits();
  Press(1, 100, 192, 2);
  // The link sees the press at the first tick after it: "Effect" is already Off.
  EXPECT_EQ(ChangesOf(plug->Edits(), 2).size(), 1u) << "no change of parameter 2 at the tick after the press";
  host.WaitIdles(2);
  EXPECT_FALSE(display.Capture(editor).SameArea(before, kFootswitch)) << "the pressed footswitch is not shown";
  Release(1, 3);

  ExpectOneChange(*plug, plug->Edits(), 2, 0.0);
  EXPECT_EQ(plug->Get(2), 0.0);
  if (GetParam() == Format::kVst2)
  {
    EXPECT_EQ(BeginsOf(plug->Edits(), 2), 0) << "the footswitch is not a gesture on parameter 2";
  }
  const Picture off = display.Capture(editor);
  EXPECT_FALSE(off.SameArea(before, kLed)) << "the LED did not go dark";
  EXPECT_TRUE(off.SameArea(before, kFootswitch)) << "the footswitch did not come back up";

  // The second click a little away from the first, so it is not taken for a double click.
  plug->ClearEdits();
  Click(106, 198);
  ExpectOneChange(*plug, plug->Edits(), 2, 1.0);
  EXPECT_EQ(plug->Get(2), 1.0);
  EXPECT_TRUE(display.Capture(editor).SameArea(before, kLed)) << "the LED is not lit again";

  // A press and release between two ticks is not seen by the link and toggles nothing.
  host.WaitIdles(12);  // well past the double-click time
  plug->ClearEdits();
  host.Run([&] {
    display.PointerTo(editor, 95, 185);
    display.Button(1, true);
    display.Button(1, false);
  });
  host.WaitIdles(3);
  EXPECT_TRUE(ChangesOf(plug->Edits(), 2).empty());
  EXPECT_EQ(plug->Get(2), 1.0);
}

TEST_P(X11Editor, HostAutomationReachesTheScreen)
{
  const Picture before = display.Capture(editor);
  plug->ClearEdits();
  plug->Set(2, 0.0);  // Effect Off: the LED goes dark
  plug->Set(1, 1.0);  // Attack to the end: the knob turns
  plug->Set(3, 0.0);  // Cabinet Off: the lever flips
  host.WaitIdles(3);
  const Picture after = display.Capture(editor);
  EXPECT_FALSE(after.SameArea(before, kLed));
  EXPECT_FALSE(after.SameArea(before, kAttackKnob));
  EXPECT_FALSE(after.SameArea(before, kCabinet));
  EXPECT_TRUE(after.SameArea(before, kLevelKnob));
  plug->Set(2, 1.0);
  plug->Set(1, 0.5);
  plug->Set(3, 1.0);
  host.WaitIdles(3);
  EXPECT_EQ(display.Capture(editor).px, before.px) << "restoring the values does not restore the picture";
  // What the host set is not told back to it as edits.
  EXPECT_TRUE(plug->Edits().empty()) << "host automation echoed back to the host";
}

TEST_P(X11Editor, AttackDragIsOneGestureFollowingTheGearing)
{
  const Picture before = display.Capture(editor);
  plug->ClearEdits();
  host.Run([&] {  // all of the drag between two idles, as a quick hand gives it
    display.PointerTo(editor, kDragX, kDragY0);
    display.Button(1, true);
    for (int y : kDragYs) display.PointerTo(editor, kDragX, y);
    display.Button(1, false);
  });
  host.WaitIdles(3);
  ExpectDragGesture(*plug, plug->Edits());
  EXPECT_FALSE(display.Capture(editor).SameArea(before, kAttackKnob)) << "the knob did not turn on screen";
}

// A click on the cabinet switch flips it: one change, inside the click's gesture (begin edit, the
// change, end edit, in this order), as hosts that record touched parameters need it.
TEST_P(X11Editor, CabinetSwitchClickIsOneGesture)
{
  const Picture before = display.Capture(editor);
  plug->ClearEdits();
  Click(kCabinetCentre.x, kCabinetCentre.y);
  const std::vector<Edit> mine = EditsOf(plug->Edits(), 3);
  const std::vector<double> changes = ChangesOf(mine, 3);
  ASSERT_EQ(changes.size(), 1u) << "the host was told: " << Describe(mine);
  EXPECT_EQ(changes[0], 0.0);
  EXPECT_TRUE(mine.size() == 3 && mine[0].kind == Edit::kBegin && mine[1].kind == Edit::kPerform &&
              mine[2].kind == Edit::kEnd)
    << "begin edit, change, end edit expected; the host was told: " << Describe(mine);
  EXPECT_EQ(plug->Get(3), 0.0);
  host.WaitIdles(2);
  EXPECT_FALSE(display.Capture(editor).SameArea(before, kCabinet)) << "the switch does not show Off";
}

TEST_P(X11Editor, WheelTurnsTheKnobUnderThePointer)
{
  plug->ClearEdits();
  display.PointerTo(editor, 147, 118);
  display.Button(4, true);  // one notch up
  display.Button(4, false);
  host.WaitIdles(2);
  EXPECT_NEAR(plug->Get(1), 0.51, 1e-6);
  display.Button(5, true);  // two notches down
  display.Button(5, false);
  display.Button(5, true);
  display.Button(5, false);
  host.WaitIdles(2);
  EXPECT_NEAR(plug->Get(1), 0.49, 1e-6);
  EXPECT_EQ(plug->Get(0), 0.5) << "the wheel reached the other knob";
  const std::vector<double> changes = ChangesOf(plug->Edits(), 1);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), plug->Get(1)) << "the host was told another value than the parameter's";
  if (plug->ChangesNeedGestures())
  {
    EXPECT_TRUE(LastChangeInsideAGesture(plug->AllEdits(), 1))
      << "a wheel change outside beginEdit ... endEdit; the host was told: " << Describe(plug->Edits());
  }
}

TEST_P(X11Editor, TextEntryTypedOnTheKeyboard)
{
  // The host's window has the keyboard focus; the box takes it and gives it back.
  xcb_set_input_focus(display.c, XCB_INPUT_FOCUS_POINTER_ROOT, frame, XCB_CURRENT_TIME);
  display.Sync();
  plug->ClearEdits();
  RightClick(50, 118);
  const xcb_window_t entry = Entry();
  ASSERT_NE(entry, 0u) << "no value-entry child after a right press on the Level knob";
  const Geometry g = display.GeometryOf(entry);
  EXPECT_EQ(g.x, 50 - 65 / 2);
  EXPECT_EQ(g.y, 118 - 65 / 2);
  EXPECT_EQ(g.w, 65);
  EXPECT_EQ(g.h, 65);
  EXPECT_EQ(display.Focus(), entry) << "the text box did not take the keyboard focus";
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty()) << "opening the box changes nothing";
  plug->ClearEdits();

  // The parameter's text is shown selected (the highlight's blue), and typing replaces it.
  // Nothing is taken before Enter.
  EXPECT_GT(CountPixels(display.Capture(entry), [](uint32_t p) { return (p & 0xFF) > 0x80 && (p >> 16) < 0x80; }), 40)
    << "no selected text in the box";
  TypeKeys("0.25");
  host.WaitIdles(3);
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty());
  ASSERT_NE(Entry(), 0u);
  const Picture typed = display.Capture(entry);
  EXPECT_GT(CountPixels(typed, [](uint32_t p) { return p == 0; }), 40) << "no black letters in the box";
  const std::string entryOut = EnvVar("TORVO_EDITOR_ENTRY_PNG_OUT");
  if (!entryOut.empty() && GetParam() == Format::kVst2)
  {
    EXPECT_TRUE(WritePng(entryOut, display.Capture(editor)));
  }
  ASSERT_TRUE(display.Type(0xFF0D));  // Return
  host.WaitIdles(3);                  // taken at the next tick
  ExpectOneChange(*plug, plug->Edits(), 0, 0.25);
  EXPECT_EQ(plug->Get(0), 0.25);
  EXPECT_EQ(Entry(), 0u) << "the box stays after the commit";
  EXPECT_EQ(display.Focus(), frame) << "the keyboard focus did not go back to the host's window";

  // Backspace: "0.8" typed, one character taken back, another typed.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  plug->ClearEdits();
  TypeKeys("0.8");
  ASSERT_TRUE(display.Type(0xFF08));  // BackSpace
  TypeKeys("6");
  ASSERT_TRUE(display.Type(0xFF0D));
  host.WaitIdles(3);
  ExpectOneChange(*plug, plug->Edits(), 0, 0.6);
  EXPECT_EQ(plug->Get(0), plug->Carried(0.6));

  // Escape: the box goes, nothing changes.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  plug->ClearEdits();
  TypeKeys("9");
  ASSERT_TRUE(display.Type(0xFF1B));  // Escape
  host.WaitIdles(3);
  EXPECT_EQ(Entry(), 0u) << "Escape did not close the box";
  EXPECT_EQ(plug->Get(0), plug->Carried(0.6));
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty());

  // A click elsewhere in the editor: the box goes, nothing changes, and the click acts on nothing.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  plug->ClearEdits();
  TypeKeys("1");
  Click(147, 118);  // on the Attack knob
  host.WaitIdles(2);
  EXPECT_EQ(Entry(), 0u) << "a click elsewhere did not close the box";
  EXPECT_EQ(plug->Get(0), plug->Carried(0.6));
  EXPECT_EQ(BeginsOf(plug->Edits(), 1), 0) << "the cancelling click also pressed the knob";
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty());
  EXPECT_TRUE(ChangesOf(plug->Edits(), 1).empty());
}

// Hosts that keep the keyboard focus pass keys on (VST 2 effEditKeyDown / effEditKeyUp, VST 3
// onKeyDown / onKeyUp, both with VST 2 key codes).
TEST_P(X11Editor, KeysPassedOnByTheHost)
{
  if (GetParam() == Format::kLv2) GTEST_SKIP() << "LV2 hosts pass no keys on: the UI's window takes them itself";
  if (GetParam() == Format::kClap) GTEST_SKIP() << "CLAP has no call that passes keys on";
  // No entry open: the editor takes no key, the host keeps its shortcuts.
  EXPECT_FALSE(plug->Key(true, ' ', kVstKeySpace));
  EXPECT_FALSE(plug->Key(false, ' ', kVstKeySpace));
  EXPECT_FALSE(plug->Key(true, 'a', 0));

  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  // The host takes the focus back; its keys still reach the box.
  xcb_set_input_focus(display.c, XCB_INPUT_FOCUS_POINTER_ROOT, frame, XCB_CURRENT_TIME);
  display.Sync();
  host.WaitIdles(2);
  plug->ClearEdits();
  EXPECT_TRUE(plug->Key(true, '0', 0));
  EXPECT_TRUE(plug->Key(false, '0', 0));
  EXPECT_TRUE(plug->Key(true, '.', 0));
  EXPECT_TRUE(plug->Key(true, 0, kVstKeyNumpad0 + 7));  // a keypad digit without its character
  EXPECT_TRUE(plug->Key(true, '5', 0));
  EXPECT_FALSE(plug->Key(true, 0, kVstKeyUp)) << "a text box has no use for Up";
  host.WaitIdles(3);
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty()) << "taken before Enter";
  EXPECT_TRUE(plug->Key(true, 0, kVstKeyReturn));
  host.WaitIdles(3);
  ExpectOneChange(*plug, plug->Edits(), 0, 0.75);
  EXPECT_EQ(Entry(), 0u);

  // Escape passed on closes the box without a change.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  EXPECT_TRUE(plug->Key(true, '1', 0));
  EXPECT_TRUE(plug->Key(true, 0, kVstKeyEscape));
  host.WaitIdles(3);
  EXPECT_EQ(Entry(), 0u);
  EXPECT_EQ(plug->Get(0), 0.75);

  // The cabinet's list: Up and Enter choose.
  RightClick(100, 81);
  ASSERT_NE(Entry(), 0u);
  plug->ClearEdits();
  EXPECT_TRUE(plug->Key(true, 0, kVstKeyUp));
  EXPECT_TRUE(plug->Key(true, 0, kVstKeyReturn));
  host.WaitIdles(3);
  ExpectOneChange(*plug, plug->Edits(), 3, 0.0);
  EXPECT_EQ(Entry(), 0u);
}

TEST_P(X11Editor, CabinetListOfChoicesChoosesOff)
{
  const Picture before = display.Capture(editor);
  RightClick(100, 81);
  const xcb_window_t list = Entry();
  ASSERT_NE(list, 0u) << "no value-entry child after a right press on the cabinet switch";
  const Geometry g = display.GeometryOf(list);
  EXPECT_EQ(g.x, 100 - 48 / 2);
  EXPECT_EQ(g.y, 81);
  EXPECT_EQ(g.w, 48);
  EXPECT_GE(g.h, 2 * 13) << "two rows of text";
  // The rows: "Off", then "On" (the current one, highlighted).
  const Picture shown = display.Capture(list);
  ASSERT_EQ(shown.h, g.h);
  const uint32_t highlight = 0x3366CC;
  EXPECT_NE(shown.At(2, 4), highlight) << "the first row (Off) is highlighted";
  EXPECT_EQ(shown.At(2, shown.h - 4), highlight) << "the second row (On) is not highlighted";
  EXPECT_GT(CountPixels(shown, [](uint32_t p) { return p == 0; }), 20) << "no letters in the list";

  plug->ClearEdits();
  display.PointerTo(list, 10, 4);  // in the first row
  display.Button(1, true);
  display.Button(1, false);
  host.WaitIdles(3);  // the choice is taken at the next tick
  ExpectOneChange(*plug, plug->Edits(), 3, 0.0);
  EXPECT_EQ(plug->Get(3), 0.0);
  EXPECT_EQ(Entry(), 0u) << "the list stays after the choice";
  host.WaitIdles(2);  // the commit's tick draws nothing; the next one shows the switch
  EXPECT_FALSE(display.Capture(editor).SameArea(before, kCabinet)) << "the switch does not show Off";
}

TEST_P(X11Editor, TwoInstancesEditorsOpenAtOnce)
{
  std::unique_ptr<PlugUnderTest> second = MakePlug();
  ASSERT_TRUE(second->Error().empty()) << second->Error();
  const xcb_window_t container2 = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  ASSERT_TRUE(OpenEditor(*second, container2));
  ASSERT_EQ(display.Children(container2).size(), 1u);
  const xcb_window_t editor2 = display.Children(container2)[0];
  host.WaitIdles(3);
  const Picture first = display.Capture(editor);
  EXPECT_EQ(display.Capture(editor2).px, first.px) << "two instances with the same values look alike";

  // Each editor draws its own instance.
  second->Set(2, 0.0);
  host.WaitIdles(3);
  EXPECT_FALSE(display.Capture(editor2).SameArea(first, kLed));
  EXPECT_TRUE(display.Capture(editor).SameArea(first, kLed));

  // Closing the first leaves the second working.
  Close();
  second->Set(2, 1.0);
  host.WaitIdles(3);
  EXPECT_TRUE(display.Capture(editor2).SameArea(first, kLed)) << "the second editor stopped drawing";
  EXPECT_EQ(plug->Get(2), 1.0);

  CloseEditor(*second);
  EXPECT_TRUE(display.Children(container2).empty());
}

TEST_P(X11Editor, HostDestroyingItsWindowBeforeClosingTheEditorIsSurvived)
{
  // Some hosts tear their window down first and close the editor afterwards.
  display.Destroy(frame);
  frame = 0;
  EXPECT_FALSE(display.Exists(editor));
  host.WaitIdles(3);
  EXPECT_FALSE(plug->Key(true, 'x', 0));
  Close();

  // The instance still works, and its editor opens again in a new window.
  const long blocks = audio->Blocks();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(audio->Blocks(), blocks);
  frame = display.MakeWindow(display.screen->root, 100, 100, 480, 440, 0x808080);
  Open(frame);
  const Picture shown = display.Capture(editor);
  EXPECT_EQ(shown.w, kEditorW);
  EXPECT_EQ(shown.h, kEditorH);
}

// A parent that does not exist (yet, or any more), and ids that are no window at all: the editor
// does not open (VST 2 effEditOpen answers 0, VST 3 attached an error), no X error ends the host,
// nothing is left behind, and the editor still opens into a real window afterwards.
TEST_P(X11Editor, ParentThatDoesNotExistIsRefusedCleanly)
{
  Close();
  const xcb_window_t gone = display.MakeWindow(frame, 0, 0, 10, 10, 0);
  display.Destroy(gone);
  const uintptr_t parents[] = {gone, 0x1FFFFFF0u, (uintptr_t) 0xDEADBEEF000ull, 1, 0};
  for (uintptr_t parent : parents)
  {
    SCOPED_TRACE(testing::Message() << "parent 0x" << std::hex << parent);
    EXPECT_FALSE(plug->Open((void*) parent));
    if (Vst2Plug* v2 = dynamic_cast<Vst2Plug*>(plug.get()))
    {
      EXPECT_EQ(v2->UiDispatch(effEditIdle), 0);
      EXPECT_EQ(v2->UiDispatch(effEditClose), 1);
    }
#ifdef TORVO_TEST_VST3
    if (Vst3Plug* v3 = AsVst3(plug.get()))
    {
      EXPECT_NE(v3->attachResult, vst3::kResultOk);
      EXPECT_TRUE(host.State().timers.empty()) << "a refused view registered a timer";
      EXPECT_TRUE(host.State().handlers.empty()) << "a refused view registered an event handler";
      plug->Close();
    }
#endif
#ifdef TORVO_TEST_CLAP
    if (ClapPlug* c = AsClap(plug.get()))
    {
      EXPECT_TRUE(c->host.Timers().empty() && c->host.Fds().empty()) << "a refused parent left a registration";
      EXPECT_TRUE(host.State().timers.empty() && host.State().handlers.empty());
    }
#endif
  }
  EXPECT_TRUE(display.Children(container).empty());
  EXPECT_TRUE(display.Children(frame).size() == 1u) << "something was left in the host's window";
  Open(container);  // and the editor still opens
}

TEST_P(X11Editor, NoDisplayIsRefusedCleanly)
{
  Close();
  const std::string saved = EnvVar("DISPLAY");
  struct Case
  {
    const char* what;
    const char* display;  // null: unset
  };
  for (const Case& c : {Case{"DISPLAY unset", nullptr}, Case{"no server at :1999", ":1999"},
                        Case{"a display name that is no name", "no-such-host-:x"}})
  {
    SCOPED_TRACE(c.what);
    if (c.display) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    EXPECT_FALSE(plug->Open((void*) (uintptr_t) container));
    if (Vst2Plug* v2 = dynamic_cast<Vst2Plug*>(plug.get()))
    {
      EXPECT_EQ(v2->UiDispatch(effEditIdle), 0);
      EXPECT_EQ(v2->UiDispatch(effEditClose), 1);
    }
#ifdef TORVO_TEST_VST3
    if (Vst3Plug* v3 = AsVst3(plug.get()))
    {
      EXPECT_NE(v3->attachResult, vst3::kResultOk);
      EXPECT_TRUE(host.State().timers.empty() && host.State().handlers.empty()) << "a refused view registered";
      plug->Close();
    }
#endif
#ifdef TORVO_TEST_CLAP
    if (ClapPlug* cp = AsClap(plug.get()))
    {
      EXPECT_TRUE(cp->host.Timers().empty() && cp->host.Fds().empty()) << "a refused parent left a registration";
    }
#endif
  }
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_TRUE(display.Children(container).empty());
  Open(container);
}

// The X server goes away while the editor is open: the host keeps running, keys do nothing, and
// closing the editor cleans up. A display of its own, killed on purpose.
TEST_P(X11Editor, XServerGoneWhileTheEditorIsOpen)
{
  const std::string saved = EnvVar("DISPLAY");
  const int number = 700 + (int) (getpid() % 200);
  const std::string name = ":" + std::to_string(number);
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0)
  {
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", (char*) nullptr);
    _exit(127);
  }
  std::unique_ptr<Display> other;
  for (int i = 0; i < 100 && !(other && other->Usable()); ++i)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    other.reset(new Display(name.c_str()));
  }
  if (!other->Usable())
  {
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    FAIL() << "Xvfb " << name << " did not start";
  }
  const xcb_window_t window = other->MakeWindow(other->screen->root, 0, 0, 300, 400, 0x808080);

  std::unique_ptr<PlugUnderTest> third = MakePlug();
  ASSERT_TRUE(third->Error().empty()) << third->Error();
  setenv("DISPLAY", name.c_str(), 1);
  const bool opened = OpenEditor(*third, window);
  setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_TRUE(opened);
  host.WaitIdles(3);
  ASSERT_EQ(other->Children(window).size(), 1u);
  // A value entry open too, with the keyboard focus.
  other->PointerTo(other->Children(window)[0], 50, 118);
  other->Button(3, true);
  other->Button(3, false);
  host.WaitIdles(3);

  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  // A key first: it draws into the box and so writes to the dead connection before any read
  // has noticed (whether that first key counts as used does not matter). From then on nothing
  // is taken; the host does not get SIGPIPE.
  third->Key(true, '1', 0);
  third->Set(1, 0.9);  // something to redraw on a display that is gone
  const long fdCallsBefore = host.State().fdCalls;
  EXPECT_TRUE(host.WaitIdles(5));
  const long fdCalls = host.State().fdCalls - fdCallsBefore;
  std::printf("[ editor   ] %s: %ld event-handler calls in the 5 idle rounds after the server went\n",
              FormatName(GetParam()), fdCalls);
  // A broken connection stays readable: a view that keeps it in the host's run loop makes the
  // host's loop spin (a live editor is called a few times per round).
  EXPECT_LT(fdCalls, 100) << "the view's event handler keeps the dead connection in the host's run loop";
  EXPECT_FALSE(third->Key(true, '2', 0));
  EXPECT_FALSE(third->Key(true, 0, kVstKeyReturn));
  CloseEditor(*third);

  // The host lives on: both instances work, the first editor still draws.
  const Picture before = display.Capture(editor);
  plug->Set(2, 0.0);
  host.WaitIdles(3);
  EXPECT_FALSE(display.Capture(editor).SameArea(before, kLed));
  third->Set(0, 0.1);
  EXPECT_NEAR(third->Get(0), 0.1, 1e-6);
  // And the instance whose display went opens again on this one.
  const xcb_window_t container3 = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  ASSERT_TRUE(OpenEditor(*third, container3));
  host.WaitIdles(3);
  EXPECT_EQ(display.Children(container3).size(), 1u);
  CloseEditor(*third);
}

// ---- VST 2 only ----

class X11Vst2Editor : public X11Editor
{
protected:
  Vst2Plug& V2() { return static_cast<Vst2Plug&>(*plug); }
};
INSTANTIATE_TEST_SUITE_P(Vst2, X11Vst2Editor, ::testing::Values(Format::kVst2), FormatNamer());

// A second effEditOpen without a close reopens the editor in place, as the only editor window.
TEST_P(X11Vst2Editor, ReopeningKeepsThePositionAndClosingRemovesTheWindow)
{
  // The host moved the editor inside its window.
  display.Move(editor, 20, 30);
  plug->Set(3, 0.0);
  host.WaitIdles(3);
  const Picture shown = display.Capture(editor);
  ASSERT_EQ(V2().UiDispatch(effEditOpen, 0, 0, (void*) (uintptr_t) container), 1);
  std::vector<xcb_window_t> kids = display.Children(container);
  ASSERT_EQ(kids.size(), 1u) << "the first editor window stayed";
  editor = kids[0];
  Geometry g = display.GeometryOf(editor);
  EXPECT_EQ(g.x, 20);
  EXPECT_EQ(g.y, 30);
  EXPECT_EQ(g.w, kEditorW);
  EXPECT_EQ(g.h, kEditorH);
  host.WaitIdles(3);
  EXPECT_EQ(display.Capture(editor).px, shown.px) << "the reopened editor shows another picture";

  // Closed: the window is gone when effEditClose returns.
  Close();
  EXPECT_TRUE(display.Children(container).empty());

  // Opened again: a fresh window at the container's origin, ticking and drawn.
  Open(container);
  g = display.GeometryOf(editor);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(display.Capture(editor).px, shown.px);
}

TEST_P(X11Vst2Editor, IdleAndKeysWithoutAnEditorDoNothing)
{
  Close();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(V2().UiDispatch(effEditIdle), 0);
  EXPECT_FALSE(plug->Key(true, '1', 0));
  EXPECT_FALSE(plug->Key(false, '1', 0));
  EXPECT_TRUE(display.Children(container).empty());
  ExpectEditorRect(*plug);
}
