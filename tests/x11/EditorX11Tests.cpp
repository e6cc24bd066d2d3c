// The Linux module's editor in a real X11 window: our own host makes a top-level window with a
// container (as DAWs give their plug-ins), calls effEditOpen with the container's id and
// effEditIdle every 40 ms from its editor thread (not the thread that made the instance), while an
// audio thread runs all the time; input goes through XTest, pixels are read back from the window.
// Needs a display (tests/suites/x11.sh runs it under Xvfb).
//
// Environment: TORVO_SO names the module (default: the tree's); TORVO_NATIVE_EDITOR_PNG and
// TORVO_NATIVE_EDITOR_ABOUT_PNG name the native compositions of the default state and of the about
// panel (to compare with); TORVO_EDITOR_PNG_OUT names the PNG to write of the editor as shown.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tests/x11/X11Host.h"

using namespace x11host;
using testhost::ClearCalls;
using testhost::HostCall;

namespace
{
constexpr int kEditorW = 213;
constexpr int kEditorH = 326;
// What a host passes as effEditOpen's value (some pass their Display*): never to be used.
constexpr VstIntPtr kHostsDisplayPointer = 0x5a5a5a50;

struct Rect
{
  int l, t, r, b;
};
constexpr Rect kLed{91, 15, 109, 33};
constexpr Rect kFootswitch{80, 172, 120, 212};
constexpr Rect kCabinet{80, 61, 120, 101};
constexpr Rect kLevelKnob{18, 86, 83, 151};
constexpr Rect kAttackKnob{115, 86, 180, 151};

bool Same(const Picture& a, const Picture& b, const Rect& r) { return a.SameArea(b, r.l, r.t, r.r, r.b); }

template <typename Test>
int CountPixels(const Picture& p, Test test)
{
  return (int) std::count_if(p.px.begin(), p.px.end(), test);
}

void ExpectSamePicture(const Picture& shown, const std::string& nativePath, const char* what)
{
  SCOPED_TRACE(what);
  Picture native;
  ASSERT_TRUE(ReadPng(nativePath, native)) << "cannot read " << nativePath;
  ASSERT_EQ(native.w, shown.w);
  ASSERT_EQ(native.h, shown.h);
  size_t differing = 0;
  int largest = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x)
    {
      const uint32_t a = shown.At(x, y), b = native.At(x, y);
      if (a == b) continue;
      if (differing++ == 0)
      {
        firstX = x;
        firstY = y;
      }
      for (int s = 0; s < 24; s += 8)
        largest = std::max(largest, std::abs((int) ((a >> s) & 255) - (int) ((b >> s) & 255)));
    }
  std::printf("[ editor   ] %s: window vs native composition, %zu of %d pixels differ, largest channel difference %d\n",
              what, differing, shown.w * shown.h, largest);
  EXPECT_EQ(differing, 0u) << "first at (" << firstX << ", " << firstY << ")";
}

class X11Editor : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Module().Loaded()) << Module().error;
    ASSERT_TRUE(display.Usable()) << "no display: DISPLAY=" << EnvVar("DISPLAY") << " (the suite runs under Xvfb)";
    plug.reset(new Instance);
    ASSERT_NE(plug->effect, nullptr);
    ASSERT_TRUE(plug->effect->flags & effFlagsHasEditor);
    plug->StartLikeAHost();
    audio.reset(new AudioThread(plug->effect));

    // The rectangle is known before the editor opens (some hosts size their window by it).
    ExpectEditorRect(*plug);
    frame = display.MakeWindow(display.screen->root, 100, 100, 480, 440, 0x808080);
    container = display.MakeWindow(frame, 12, 8, kEditorW + 40, kEditorH + 40, 0x404040);
    // Keep the real pointer away from the editor.
    display.PointerTo(display.screen->root, 1000, 740);
    Open(container);
  }

  void TearDown() override
  {
    if (plug && plug->effect)
    {
      host.Forget(plug->effect);
      if (editor)
      {
        EXPECT_EQ(host.Dispatch(plug->effect, effEditClose), 1);
      }
    }
    if (audio)
    {
      audio->Stop();
      EXPECT_GT(audio->Blocks(), 0);
      EXPECT_TRUE(audio->AllFinite()) << "non-finite audio while the editor ran";
    }
    plug.reset();
    if (frame && display.Usable()) display.Destroy(frame);
  }

  void ExpectEditorRect(Instance& instance)
  {
    ERect* rect = nullptr;
    ASSERT_EQ(host.Dispatch(instance.effect, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kEditorH);
    EXPECT_EQ(rect->right, kEditorW);
  }

  // effEditOpen into parent on the host's editor thread, idled from then on; the editor is the
  // parent's one child.
  void Open(xcb_window_t parent)
  {
    ASSERT_EQ(host.Dispatch(plug->effect, effEditOpen, 0, kHostsDisplayPointer, (void*) (uintptr_t) parent), 1);
    host.Idle(plug->effect);
    const std::vector<xcb_window_t> kids = display.Children(parent);
    ASSERT_EQ(kids.size(), 1u) << "one editor window in the host's window";
    editor = kids[0];
    // Several ticks: the whole editor is drawn, and the about panel's hit area shrinks to its target.
    ASSERT_TRUE(host.WaitIdles(4));
  }

  void Close()
  {
    host.Forget(plug->effect);
    EXPECT_EQ(host.Dispatch(plug->effect, effEditClose), 1);
    editor = 0;
  }

  // Input through XTest at the editor's coordinates; then the host idles `idles` times.
  void Press(int button, int x, int y, int idles = 1)
  {
    display.PointerTo(editor, x, y);
    display.Button(button, true);
    host.WaitIdles(idles);
  }
  void Release(int button, int idles = 1)
  {
    display.Button(button, false);
    host.WaitIdles(idles);
  }
  void Click(int x, int y)
  {
    Press(1, x, y, 2);
    Release(1, 2);
  }
  void RightClick(int x, int y)
  {
    Press(3, x, y, 1);
    Release(3, 3);
  }
  void TypeKeys(const char* text)
  {
    for (const char* p = text; *p; ++p) EXPECT_TRUE(display.Type((unsigned char) *p)) << "no key for " << *p;
  }
  // The value-entry child of the editor, or 0.
  xcb_window_t Entry()
  {
    const std::vector<xcb_window_t> kids = display.Children(editor);
    return kids.size() == 1 ? kids[0] : 0;
  }
  VstIntPtr HostKey(VstInt32 opcode, int character, VstIntPtr key)
  {
    return host.Dispatch(plug->effect, opcode, character, key, nullptr, 0.f);
  }

  Display display;
  EditorThread host;
  std::unique_ptr<Instance> plug;
  std::unique_ptr<AudioThread> audio;
  xcb_window_t frame = 0;
  xcb_window_t container = 0;
  xcb_window_t editor = 0;
};

// Counts the editor's presents on the screen (each redraw is one PutImage, seen as damage) while
// the host automates Attack without pause, for `ms` milliseconds: presents per second.
double PresentsPerSecond(Display& display, xcb_window_t window, Instance& plug, int ms)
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
    plug.Set(1, (step++ % 2) ? 0.25f : 0.75f);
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
}  // namespace

TEST_F(X11Editor, ChildWindowOfTheHostsWindowAtItsOriginWithTheEditorsSize)
{
  const Geometry g = display.GeometryOf(editor);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.w, kEditorW);
  EXPECT_EQ(g.h, kEditorH);
  EXPECT_TRUE(display.Viewable(editor)) << "the editor window is not mapped";
  EXPECT_TRUE(display.Children(editor).empty());
  ExpectEditorRect(*plug);  // asked again after the opening, as hosts do
}

// 24 redraws a second at most, however often the host idles (a 40 ms host like Ardour, a 10 ms
// one, a 66 ms one that gets one redraw per idle).
TEST_F(X11Editor, TheTickKeepsItsRateWhateverTheHostsIdleRate)
{
  struct Case
  {
    int idleMs;
    double low, high;
  };
  for (const Case& c : {Case{40, 19.0, 25.5}, Case{10, 19.0, 25.5}, Case{66, 12.5, 16.0}})
  {
    host.SetPeriod(c.idleMs);
    host.WaitIdles(2);
    const double rate = PresentsPerSecond(display, editor, *plug, 2000);
    std::printf("[ editor   ] host idling every %d ms: %.1f redraws per second\n", c.idleMs, rate);
    ASSERT_GE(rate, 0.0) << "the display has no DAMAGE extension";
    EXPECT_GE(rate, c.low) << "idle every " << c.idleMs << " ms";
    EXPECT_LE(rate, c.high) << "idle every " << c.idleMs << " ms";
  }
  host.SetPeriod(40);
}

TEST_F(X11Editor, PictureMatchesTheNativeComposition)
{
  const Picture shown = display.Capture(editor);
  ASSERT_EQ(shown.w, kEditorW);
  ASSERT_EQ(shown.h, kEditorH);
  std::vector<uint32_t> sorted(shown.px);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_GT(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 50) << "the window shows almost no picture";

  const std::string out = EnvVar("TORVO_EDITOR_PNG_OUT");
  if (!out.empty())
  {
    EXPECT_TRUE(WritePng(out, shown)) << "cannot write " << out;
  }

  const std::string nativePath = EnvVar("TORVO_NATIVE_EDITOR_PNG");
  if (nativePath.empty()) GTEST_SKIP() << "TORVO_NATIVE_EDITOR_PNG is not set: no native composition to compare with";
  ExpectSamePicture(shown, nativePath, "default values");

  // The about panel: a click on the logo shows it over the pedal.
  const std::string aboutPath = EnvVar("TORVO_NATIVE_EDITOR_ABOUT_PNG");
  if (!aboutPath.empty())
  {
    Click(40, 45);
    ExpectSamePicture(display.Capture(editor), aboutPath, "about panel shown");
  }
}

TEST_F(X11Editor, FootswitchTogglesEffectAndTheLed)
{
  const Picture before = display.Capture(editor);
  ClearCalls();
  Press(1, 100, 192, 2);
  // The link sees the press at the first tick after it: "Effect" is already Off.
  EXPECT_EQ(CallsOf(audioMasterAutomate, 2).size(), 1u) << "no change of parameter 2 at the tick after the press";
  host.WaitIdles(2);
  EXPECT_FALSE(Same(display.Capture(editor), before, kFootswitch)) << "the pressed footswitch is not shown";
  Release(1, 3);

  auto automations = CallsOf(audioMasterAutomate, 2);
  ASSERT_EQ(automations.size(), 1u) << "one change of parameter 2 expected";
  EXPECT_EQ(automations[0].opt, 0.f);
  EXPECT_EQ(plug->Get(2), 0.f);
  EXPECT_TRUE(CallsOf(audioMasterBeginEdit, 2).empty()) << "the footswitch is not a gesture on parameter 2";
  const Picture off = display.Capture(editor);
  EXPECT_FALSE(Same(off, before, kLed)) << "the LED did not go dark";
  EXPECT_TRUE(Same(off, before, kFootswitch)) << "the footswitch did not come back up";

  // The second click a little away from the first, so it is not taken for a double click.
  ClearCalls();
  Click(106, 198);
  automations = CallsOf(audioMasterAutomate, 2);
  ASSERT_EQ(automations.size(), 1u);
  EXPECT_EQ(automations[0].opt, 1.f);
  EXPECT_EQ(plug->Get(2), 1.f);
  EXPECT_TRUE(Same(display.Capture(editor), before, kLed)) << "the LED is not lit again";

  // A press and release between two ticks is not seen by the link and toggles nothing.
  host.WaitIdles(12);  // well past the double-click time
  ClearCalls();
  host.Run([&] {
    display.PointerTo(editor, 95, 185);
    display.Button(1, true);
    display.Button(1, false);
  });
  host.WaitIdles(3);
  EXPECT_TRUE(CallsOf(audioMasterAutomate, 2).empty());
  EXPECT_EQ(plug->Get(2), 1.f);
}

TEST_F(X11Editor, HostAutomationReachesTheScreen)
{
  const Picture before = display.Capture(editor);
  plug->Set(2, 0.f);  // Effect Off: the LED goes dark
  plug->Set(1, 1.f);  // Attack to the end: the knob turns
  plug->Set(3, 0.f);  // Cabinet Off: the lever flips
  host.WaitIdles(3);
  const Picture after = display.Capture(editor);
  EXPECT_FALSE(Same(after, before, kLed));
  EXPECT_FALSE(Same(after, before, kAttackKnob));
  EXPECT_FALSE(Same(after, before, kCabinet));
  EXPECT_TRUE(Same(after, before, kLevelKnob));
  plug->Set(2, 1.f);
  plug->Set(1, 0.5f);
  plug->Set(3, 1.f);
  host.WaitIdles(3);
  EXPECT_EQ(display.Capture(editor).px, before.px) << "restoring the values does not restore the picture";
}

TEST_F(X11Editor, AttackDragIsOneGestureFollowingTheGearing)
{
  const Picture before = display.Capture(editor);
  const int x = 147, y0 = 118;
  const int ys[] = {121, 126, 131, 131, 129};  // down 13 in three moves, one repeat, up 2
  ClearCalls();
  host.Run([&] {  // all of the drag between two idles, as a quick hand gives it
    display.PointerTo(editor, x, y0);
    display.Button(1, true);
    for (int y : ys) display.PointerTo(editor, x, y);
    display.Button(1, false);
  });
  host.WaitIdles(3);

  // Expected values: value += dY / (top - bottom) / gearing, per move; a repeated position is no move.
  std::vector<double> expected;
  double v = 0.5;
  int last = y0;
  for (int y : ys)
  {
    if (y == last) continue;
    v = v + (double) (y - last) / (double) (kAttackKnob.t - kAttackKnob.b) / 4.0;
    expected.push_back(v);
    last = y;
  }
  std::vector<HostCall> calls;
  for (const auto& c : testhost::Calls())
    if (c.opcode == audioMasterBeginEdit || c.opcode == audioMasterEndEdit || c.opcode == audioMasterAutomate)
      calls.push_back(c);
  ASSERT_EQ(calls.size(), expected.size() + 2) << "begin edit, one automation per move, end edit";
  EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
  EXPECT_EQ(calls.front().index, 1);
  EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
  EXPECT_EQ(calls.back().index, 1);
  for (size_t i = 0; i < expected.size(); ++i)
  {
    const HostCall& c = calls[i + 1];
    EXPECT_EQ(c.opcode, audioMasterAutomate);
    EXPECT_EQ(c.index, 1);
    EXPECT_NEAR(c.opt, expected[i], 1e-6) << "move " << i;
  }
  EXPECT_NEAR(expected[2], 0.45, 1e-12);  // the 13-pixel drag of the design example
  EXPECT_NEAR(plug->Get(1), expected.back(), 1e-6);
  EXPECT_FALSE(Same(display.Capture(editor), before, kAttackKnob)) << "the knob did not turn on screen";
}

TEST_F(X11Editor, WheelTurnsTheKnobUnderThePointer)
{
  ClearCalls();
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
  EXPECT_EQ(plug->Get(0), 0.5f) << "the wheel reached the other knob";
  EXPECT_FALSE(CallsOf(audioMasterAutomate, 1).empty());
}

TEST_F(X11Editor, TextEntryTypedOnTheKeyboard)
{
  // The host's window has the keyboard focus; the box takes it and gives it back.
  xcb_set_input_focus(display.c, XCB_INPUT_FOCUS_POINTER_ROOT, frame, XCB_CURRENT_TIME);
  display.Sync();
  RightClick(50, 118);
  const xcb_window_t entry = Entry();
  ASSERT_NE(entry, 0u) << "no value-entry child after a right press on the Level knob";
  const Geometry g = display.GeometryOf(entry);
  EXPECT_EQ(g.x, 50 - 65 / 2);
  EXPECT_EQ(g.y, 118 - 65 / 2);
  EXPECT_EQ(g.w, 65);
  EXPECT_EQ(g.h, 65);
  EXPECT_EQ(display.Focus(), entry) << "the text box did not take the keyboard focus";
  EXPECT_TRUE(CallsOf(audioMasterAutomate, 0).empty()) << "opening the box changes nothing";

  // The parameter's text is shown selected (the highlight's blue), and typing replaces it.
  // Nothing is taken before Enter.
  EXPECT_GT(CountPixels(display.Capture(entry), [](uint32_t p) { return (p & 0xFF) > 0x80 && (p >> 16) < 0x80; }), 40)
    << "no selected text in the box";
  ClearCalls();
  TypeKeys("0.25");
  host.WaitIdles(3);
  EXPECT_TRUE(CallsOf(audioMasterAutomate, 0).empty());
  ASSERT_NE(Entry(), 0u);
  const Picture typed = display.Capture(entry);
  EXPECT_GT(CountPixels(typed, [](uint32_t p) { return p == 0; }), 40) << "no black letters in the box";
  const std::string entryOut = EnvVar("TORVO_EDITOR_ENTRY_PNG_OUT");
  if (!entryOut.empty())
  {
    EXPECT_TRUE(WritePng(entryOut, display.Capture(editor)));
  }
  ASSERT_TRUE(display.Type(0xFF0D));  // Return
  host.WaitIdles(3);                  // taken at the next tick
  auto automations = CallsOf(audioMasterAutomate, 0);
  ASSERT_EQ(automations.size(), 1u);
  EXPECT_EQ(automations[0].opt, 0.25f);
  EXPECT_EQ(plug->Get(0), 0.25f);
  EXPECT_EQ(Entry(), 0u) << "the box stays after the commit";
  EXPECT_EQ(display.Focus(), frame) << "the keyboard focus did not go back to the host's window";

  // Backspace: "0.8" typed, one character taken back, another typed.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  TypeKeys("0.8");
  ASSERT_TRUE(display.Type(0xFF08));  // BackSpace
  TypeKeys("6");
  ASSERT_TRUE(display.Type(0xFF0D));
  host.WaitIdles(3);
  EXPECT_EQ(plug->Get(0), 0.6f);

  // Escape: the box goes, nothing changes.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  ClearCalls();
  TypeKeys("9");
  ASSERT_TRUE(display.Type(0xFF1B));  // Escape
  host.WaitIdles(3);
  EXPECT_EQ(Entry(), 0u) << "Escape did not close the box";
  EXPECT_EQ(plug->Get(0), 0.6f);
  EXPECT_TRUE(CallsOf(audioMasterAutomate, 0).empty());

  // A click elsewhere in the editor: the box goes, nothing changes, and the click acts on nothing.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  ClearCalls();
  TypeKeys("1");
  Click(147, 118);  // on the Attack knob
  host.WaitIdles(2);
  EXPECT_EQ(Entry(), 0u) << "a click elsewhere did not close the box";
  EXPECT_EQ(plug->Get(0), 0.6f);
  EXPECT_TRUE(CallsOf(audioMasterBeginEdit, 1).empty()) << "the cancelling click also pressed the knob";
  EXPECT_TRUE(CallsOf(audioMasterAutomate, 0).empty());
}

// Hosts that keep the keyboard focus pass keys on with effEditKeyDown / effEditKeyUp.
TEST_F(X11Editor, KeysPassedOnByTheHost)
{
  // No entry open: the editor takes no key, the host keeps its shortcuts.
  EXPECT_EQ(HostKey(effEditKeyDown, ' ', kVstKeySpace), 0);
  EXPECT_EQ(HostKey(effEditKeyUp, ' ', kVstKeySpace), 0);
  EXPECT_EQ(HostKey(effEditKeyDown, 'a', 0), 0);

  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  // The host takes the focus back; its keys still reach the box.
  xcb_set_input_focus(display.c, XCB_INPUT_FOCUS_POINTER_ROOT, frame, XCB_CURRENT_TIME);
  display.Sync();
  host.WaitIdles(2);
  ClearCalls();
  EXPECT_EQ(HostKey(effEditKeyDown, '0', 0), 1);
  EXPECT_EQ(HostKey(effEditKeyUp, '0', 0), 1);
  EXPECT_EQ(HostKey(effEditKeyDown, '.', 0), 1);
  EXPECT_EQ(HostKey(effEditKeyDown, 0, kVstKeyNumpad0 + 7), 1);  // a keypad digit without its character
  EXPECT_EQ(HostKey(effEditKeyDown, '5', 0), 1);
  EXPECT_EQ(HostKey(effEditKeyDown, 0, kVstKeyUp), 0) << "a text box has no use for Up";
  host.WaitIdles(3);
  EXPECT_TRUE(CallsOf(audioMasterAutomate, 0).empty()) << "taken before Enter";
  EXPECT_EQ(HostKey(effEditKeyDown, 0, kVstKeyReturn), 1);
  host.WaitIdles(3);
  auto automations = CallsOf(audioMasterAutomate, 0);
  ASSERT_EQ(automations.size(), 1u);
  EXPECT_EQ(automations[0].opt, 0.75f);
  EXPECT_EQ(Entry(), 0u);

  // Escape passed on closes the box without a change.
  RightClick(50, 118);
  ASSERT_NE(Entry(), 0u);
  EXPECT_EQ(HostKey(effEditKeyDown, '1', 0), 1);
  EXPECT_EQ(HostKey(effEditKeyDown, 0, kVstKeyEscape), 1);
  host.WaitIdles(3);
  EXPECT_EQ(Entry(), 0u);
  EXPECT_EQ(plug->Get(0), 0.75f);

  // The cabinet's list: Up and Enter choose.
  RightClick(100, 81);
  ASSERT_NE(Entry(), 0u);
  ClearCalls();
  EXPECT_EQ(HostKey(effEditKeyDown, 0, kVstKeyUp), 1);
  EXPECT_EQ(HostKey(effEditKeyDown, 0, kVstKeyReturn), 1);
  host.WaitIdles(3);
  automations = CallsOf(audioMasterAutomate, 3);
  ASSERT_EQ(automations.size(), 1u);
  EXPECT_EQ(automations[0].opt, 0.f);
  EXPECT_EQ(Entry(), 0u);
}

TEST_F(X11Editor, CabinetListOfChoicesChoosesOff)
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

  ClearCalls();
  display.PointerTo(list, 10, 4);  // in the first row
  display.Button(1, true);
  display.Button(1, false);
  host.WaitIdles(3);  // the choice is taken at the next tick
  auto automations = CallsOf(audioMasterAutomate, 3);
  ASSERT_EQ(automations.size(), 1u);
  EXPECT_EQ(automations[0].opt, 0.f);
  EXPECT_EQ(plug->Get(3), 0.f);
  EXPECT_EQ(Entry(), 0u) << "the list stays after the choice";
  host.WaitIdles(2);  // the commit's tick draws nothing; the next one shows the switch
  EXPECT_FALSE(Same(display.Capture(editor), before, kCabinet)) << "the switch does not show Off";
}

TEST_F(X11Editor, ReopeningKeepsThePositionAndClosingRemovesTheWindow)
{
  // The host moved the editor inside its window; a second effEditOpen without a close reopens it
  // in place, as the only editor window.
  display.Move(editor, 20, 30);
  plug->Set(3, 0.f);
  host.WaitIdles(3);
  const Picture shown = display.Capture(editor);
  ASSERT_EQ(host.Dispatch(plug->effect, effEditOpen, 0, 0, (void*) (uintptr_t) container), 1);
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

TEST_F(X11Editor, TwoInstancesEditorsOpenAtOnce)
{
  Instance second;
  ASSERT_NE(second.effect, nullptr);
  second.StartLikeAHost();
  const xcb_window_t container2 = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  ASSERT_EQ(host.Dispatch(second.effect, effEditOpen, 0, 0, (void*) (uintptr_t) container2), 1);
  host.Idle(second.effect);
  ASSERT_EQ(display.Children(container2).size(), 1u);
  const xcb_window_t editor2 = display.Children(container2)[0];
  host.WaitIdles(3);
  const Picture first = display.Capture(editor);
  EXPECT_EQ(display.Capture(editor2).px, first.px) << "two instances with the same values look alike";

  // Each editor draws its own instance.
  second.Set(2, 0.f);
  host.WaitIdles(3);
  EXPECT_FALSE(Same(display.Capture(editor2), first, kLed));
  EXPECT_TRUE(Same(display.Capture(editor), first, kLed));

  // Closing the first leaves the second working.
  Close();
  second.Set(2, 1.f);
  host.WaitIdles(3);
  EXPECT_TRUE(Same(display.Capture(editor2), first, kLed)) << "the second editor stopped drawing";
  EXPECT_EQ(plug->Get(2), 1.f);

  host.Forget(second.effect);
  EXPECT_EQ(host.Dispatch(second.effect, effEditClose), 1);
  EXPECT_TRUE(display.Children(container2).empty());
}

TEST_F(X11Editor, HostDestroyingItsWindowBeforeEditCloseIsSurvived)
{
  // Some hosts tear their window down first and send effEditClose afterwards.
  display.Destroy(frame);
  frame = 0;
  EXPECT_FALSE(display.Exists(editor));
  host.WaitIdles(3);
  EXPECT_EQ(HostKey(effEditKeyDown, 'x', 0), 0);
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

TEST_F(X11Editor, IdleAndKeysWithoutAnEditorDoNothing)
{
  Close();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(host.Dispatch(plug->effect, effEditIdle), 0);
  EXPECT_EQ(HostKey(effEditKeyDown, '1', 0), 0);
  EXPECT_EQ(HostKey(effEditKeyUp, '1', 0), 0);
  EXPECT_TRUE(display.Children(container).empty());
  ExpectEditorRect(*plug);
}

// A parent that does not exist (yet, or any more), and ids that are no window at all.
TEST_F(X11Editor, ParentThatDoesNotExistGivesACleanZero)
{
  Close();
  const xcb_window_t gone = display.MakeWindow(frame, 0, 0, 10, 10, 0);
  display.Destroy(gone);
  const uintptr_t parents[] = {gone, 0x1FFFFFF0u, (uintptr_t) 0xDEADBEEF000ull, 1};
  for (uintptr_t parent : parents)
  {
    SCOPED_TRACE(testing::Message() << "parent 0x" << std::hex << parent);
    EXPECT_EQ(host.Dispatch(plug->effect, effEditOpen, 0, 0, (void*) parent), 0);
    EXPECT_EQ(host.Dispatch(plug->effect, effEditIdle), 0);
    EXPECT_EQ(host.Dispatch(plug->effect, effEditClose), 1);
  }
  EXPECT_EQ(host.Dispatch(plug->effect, effEditOpen, 0, 0, nullptr), 0);
  EXPECT_TRUE(display.Children(container).empty());
  EXPECT_TRUE(display.Children(frame).size() == 1u) << "something was left in the host's window";
  Open(container);  // and the editor still opens
}

TEST_F(X11Editor, NoDisplayGivesACleanZero)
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
    EXPECT_EQ(host.Dispatch(plug->effect, effEditOpen, 0, 0, (void*) (uintptr_t) container), 0);
    EXPECT_EQ(host.Dispatch(plug->effect, effEditIdle), 0);
    EXPECT_EQ(host.Dispatch(plug->effect, effEditClose), 1);
  }
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_TRUE(display.Children(container).empty());
  Open(container);
}

// The X server goes away while the editor is open: the host keeps running, idles and keys do
// nothing, and the next effEditClose cleans up. A display of its own, killed on purpose.
TEST_F(X11Editor, XServerGoneWhileTheEditorIsOpen)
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

  Instance third;
  third.StartLikeAHost();
  setenv("DISPLAY", name.c_str(), 1);
  ASSERT_EQ(host.Dispatch(third.effect, effEditOpen, 0, 0, (void*) (uintptr_t) window), 1);
  setenv("DISPLAY", saved.c_str(), 1);
  host.Idle(third.effect);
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
  host.Dispatch(third.effect, effEditKeyDown, '1', 0);
  third.Set(1, 0.9f);  // something to redraw on a display that is gone
  EXPECT_TRUE(host.WaitIdles(5));
  EXPECT_EQ(host.Dispatch(third.effect, effEditKeyDown, '2', 0), 0);
  EXPECT_EQ(host.Dispatch(third.effect, effEditKeyDown, 0, kVstKeyReturn), 0);
  host.Forget(third.effect);
  EXPECT_EQ(host.Dispatch(third.effect, effEditClose), 1);

  // The host lives on: both instances work, the first editor still draws.
  const Picture before = display.Capture(editor);
  plug->Set(2, 0.f);
  host.WaitIdles(3);
  EXPECT_FALSE(Same(display.Capture(editor), before, kLed));
  third.Set(0, 0.1f);
  EXPECT_NEAR(third.Get(0), 0.1, 1e-6);
  // And the instance whose display went opens again on this one.
  const xcb_window_t container3 = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  ASSERT_EQ(host.Dispatch(third.effect, effEditOpen, 0, 0, (void*) (uintptr_t) container3), 1);
  host.Idle(third.effect);
  host.WaitIdles(3);
  EXPECT_EQ(display.Children(container3).size(), 1u);
  host.Forget(third.effect);
  EXPECT_EQ(host.Dispatch(third.effect, effEditClose), 1);
}
