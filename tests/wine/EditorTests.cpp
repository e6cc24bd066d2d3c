// The editor in a real window: a host window with a borderless container (as hosts give their
// plug-ins), the editor opened into it, real messages and timers, and the pixels read back from the
// window. Every scenario runs for each format: the VST 2 DLL (effEditOpen), the VST 3 module (a
// view attached with "HWND") and the CLAP module (the gui extension given the window as "win32");
// the editor's own Win32 timer drives it. Needs a display (the suite runs under Xvfb).
//
// Environment: TORVO_DLL names the VST 2 DLL, TORVO_VST3_MODULE the VST 3 one (default: the tree's
// bundle), TORVO_CLAP_MODULE the CLAP one (default: the tree's); TORVO_NATIVE_EDITOR_PNG and TORVO_NATIVE_EDITOR_ABOUT_PNG name the native compositions of
// the default state and of the about panel shown (to compare with); TORVO_EDITOR_PNG_OUT names the
// PNG to write of the VST 2 editor as shown here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/wine/WineEditorFixture.h"

using namespace wineeditor;

// The scenarios of both formats.
INSTANTIATE_TEST_SUITE_P(Formats, WineEditor, ::testing::ValuesIn(Formats()), FormatNamer());

TEST_P(WineEditor, ChildWindowClassTitleSizeAndTimer)
{
  EXPECT_EQ(ClassOf(editor), "IPlugWndClass");
  EXPECT_EQ(TextOf(editor), "IPlug");
  EXPECT_EQ(GetParent(editor), container);
  const LONG style = GetWindowLongA(editor, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_TRUE(style & WS_VISIBLE);
  RECT rc;
  GetClientRect(editor, &rc);
  EXPECT_EQ(rc.right, kEditorW);
  EXPECT_EQ(rc.bottom, kEditorH);
  const POINT at = PositionInParent(editor);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);

  // Count the editor's timer messages (id 2) for about two seconds.
  std::vector<double> ticks;
  Pump(2000, [&](const MSG& m) {
    if (m.hwnd == editor && m.message == WM_TIMER && m.wParam == 2) ticks.push_back(Now());
  });
  ASSERT_GE(ticks.size(), 10u) << "the editor's timer (id 2) hardly ticks";
  std::vector<double> gaps;
  for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  const double median = gaps[gaps.size() / 2];
  std::printf("[ editor   ] %s: %zu ticks in 2 s, median interval %.1f ms, shortest %.1f ms\n", FormatName(GetParam()),
              ticks.size(), median, gaps.front());
  RecordProperty("median_tick_ms", testing::PrintToString(median));
  // 41 ms asked (24 frames per second). The median is robust against the odd late tick of a busy
  // machine; after a late one the next may follow early, so single gaps are not judged.
  EXPECT_GE(median, 36.0);
  EXPECT_LE(median, 60.0);
}

TEST_P(WineEditor, PictureMatchesTheNativeComposition)
{
  const Picture shown = Capture(editor);
  ASSERT_EQ(shown.w, kEditorW);
  ASSERT_EQ(shown.h, kEditorH);
  // The background is opaque artwork: the picture is not a blank window.
  EXPECT_GT(shown.Colours(), 50u) << "the window shows almost no picture";

  const std::string out = EnvVar("TORVO_EDITOR_PNG_OUT");
  if (!out.empty() && GetParam() == Format::kVst2)
  {
    EXPECT_TRUE(WritePng(out, shown)) << "cannot write " << out;
  }

  const std::string nativePath = EnvVar("TORVO_NATIVE_EDITOR_PNG");
  if (nativePath.empty())
  {
    GTEST_SKIP() << "TORVO_NATIVE_EDITOR_PNG is not set: no native composition to compare with";
  }
  ExpectSamePicture(shown, nativePath, std::string(FormatName(GetParam())) + ", default values");

  // The about panel: a click on the logo shows it over the pedal.
  const std::string aboutPath = EnvVar("TORVO_NATIVE_EDITOR_ABOUT_PNG");
  if (!aboutPath.empty())
  {
    Click(kLogo.x, kLogo.y);
    ExpectSamePicture(Capture(editor), aboutPath, std::string(FormatName(GetParam())) + ", about panel shown");
  }
}

TEST_P(WineEditor, FootswitchTogglesEffectAndTheLed)
{
  const Picture before = Capture(editor);
  plug->ClearEdits();
  Post(WM_LBUTTONDOWN, MK_LBUTTON, 100, 192);
  PumpTicks(1);
  // The link sees the press at the first tick after it: "Effect" is already Off.
  EXPECT_EQ(ChangesOf(plug->Edits(), 2).size(), 1u) << "no change of parameter 2 at the tick after the press";
  PumpTicks(2);
  const Picture held = Capture(editor);
  EXPECT_FALSE(held.SameArea(before, kFootswitch)) << "the pressed footswitch is not shown";
  Post(WM_LBUTTONUP, 0, 100, 192);
  PumpTicks(3);

  ExpectOneChange(*plug, plug->Edits(), 2, 0.0);
  EXPECT_EQ(plug->Get(2), 0.0);
  if (GetParam() == Format::kVst2)
  {
    EXPECT_EQ(BeginsOf(plug->Edits(), 2), 0) << "the footswitch is not a gesture on parameter 2";
  }
  const Picture off = Capture(editor);
  EXPECT_FALSE(off.SameArea(before, kLed)) << "the LED did not change";
  EXPECT_TRUE(off.SameArea(before, kFootswitch)) << "the footswitch did not come back up";

  plug->ClearEdits();
  Click(100, 192);
  ExpectOneChange(*plug, plug->Edits(), 2, 1.0);
  EXPECT_EQ(plug->Get(2), 1.0);
  EXPECT_TRUE(Capture(editor).SameArea(before, kLed)) << "the LED is not lit again";

  // A press and release between two ticks is not seen by the link and toggles nothing.
  plug->ClearEdits();
  SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 192));
  SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(100, 192));
  PumpTicks(3);
  EXPECT_TRUE(ChangesOf(plug->Edits(), 2).empty());
  EXPECT_EQ(plug->Get(2), 1.0);
}

TEST_P(WineEditor, HostAutomationReachesTheScreen)
{
  const Picture before = Capture(editor);
  plug->ClearEdits();
  plug->Set(2, 0.0);  // Effect Off: the LED goes dark
  plug->Set(1, 1.0);  // Attack to the end: the knob turns
  plug->Set(3, 0.0);  // Cabinet Off: the lever flips
  PumpTicks(3);
  const Picture after = Capture(editor);
  EXPECT_FALSE(after.SameArea(before, kLed));
  EXPECT_FALSE(after.SameArea(before, kAttackKnob));
  EXPECT_FALSE(after.SameArea(before, kCabinet));
  EXPECT_TRUE(after.SameArea(before, kLevelKnob));
  plug->Set(2, 1.0);
  plug->Set(1, 0.5);
  plug->Set(3, 1.0);
  PumpTicks(3);
  const Picture back = Capture(editor);
  EXPECT_EQ(back.px, before.px) << "restoring the values does not restore the picture";
  // What the host set is not told back to it as edits.
  EXPECT_TRUE(plug->Edits().empty()) << "host automation echoed back to the host: " << Describe(plug->Edits());
}

TEST_P(WineEditor, KnobDragFollowsTheGearing)
{
  const Picture before = Capture(editor);
  plug->ClearEdits();
  Post(WM_LBUTTONDOWN, MK_LBUTTON, kDragX, kDragY0);
  for (int y : kDragYs) Post(WM_MOUSEMOVE, MK_LBUTTON, kDragX, y);
  Post(WM_LBUTTONUP, 0, kDragX, kDragYs[4]);
  PumpTicks(3);
  ExpectDragGesture(*plug, plug->Edits());
  EXPECT_FALSE(Capture(editor).SameArea(before, kAttackKnob)) << "the knob did not turn on screen";
}

// A click on the cabinet switch flips it: one change, inside the click's gesture (begin edit, the
// change, end edit, in this order), as hosts that record touched parameters need it.
TEST_P(WineEditor, CabinetSwitchClickIsOneGesture)
{
  const Picture before = Capture(editor);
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
  PumpTicks(2);
  EXPECT_FALSE(Capture(editor).SameArea(before, kCabinet)) << "the switch does not show Off";
}

TEST_P(WineEditor, TextEntryOnAKnobCommitsTheTypedValue)
{
  plug->ClearEdits();
  RightClick(50, 118);
  HWND entry = GetDlgItem(editor, 99);
  ASSERT_NE(entry, nullptr) << "no value-entry child (id 99) after a right press on the Level knob";
  EXPECT_EQ(Upper(ClassOf(entry)), "EDIT");
  EXPECT_EQ(TextOf(entry), "0.500");
  const POINT at = PositionInParent(entry);
  EXPECT_EQ(at.x, 50 - 65 / 2);
  EXPECT_EQ(at.y, 118 - 65 / 2);
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty()) << "opening the box changes nothing";

  plug->ClearEdits();
  SetWindowTextA(entry, "0.25");
  SendMessageA(entry, WM_KEYDOWN, VK_RETURN, 0);
  PumpTicks(1);  // the value is taken at the next tick
  ExpectOneChange(*plug, plug->Edits(), 0, 0.25);
  EXPECT_EQ(plug->Get(0), 0.25);
  EXPECT_EQ(plug->DisplayText(0), "0.250");
  EXPECT_EQ(GetDlgItem(editor, 99), nullptr) << "the box stays after the commit";

  // A right press while a box is open closes it without a change.
  RightClick(50, 118);
  ASSERT_NE(GetDlgItem(editor, 99), nullptr);
  plug->ClearEdits();
  Post(WM_RBUTTONDOWN, MK_RBUTTON, 150, 300);
  Post(WM_RBUTTONUP, 0, 150, 300);
  PumpTicks(3);
  EXPECT_EQ(GetDlgItem(editor, 99), nullptr);
  EXPECT_EQ(plug->Get(0), 0.25);
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty());
}

TEST_P(WineEditor, ListEntryOnTheCabinetSwitchCommitsTheSelection)
{
  const Picture before = Capture(editor);
  RightClick(100, 81);
  HWND combo = GetDlgItem(editor, 99);
  ASSERT_NE(combo, nullptr) << "no value-entry child (id 99) after a right press on the cabinet switch";
  EXPECT_EQ(Upper(ClassOf(combo)), "COMBOBOX");
  ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
  char item[32] = {};
  SendMessageA(combo, CB_GETLBTEXT, 0, (LPARAM) item);
  EXPECT_STREQ(item, "Off");
  SendMessageA(combo, CB_GETLBTEXT, 1, (LPARAM) item);
  EXPECT_STREQ(item, "On");
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  const POINT at = PositionInParent(combo);
  EXPECT_EQ(at.x, 100 - 48 / 2);
  EXPECT_EQ(at.y, 81);

  // Choose "Off" as the drop-down list would: select it and notify the combo box.
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  GetComboBoxInfo(combo, &info);
  plug->ClearEdits();
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(combo, WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE), (LPARAM) info.hwndList);
  PumpTicks(1);  // the choice is taken at the next tick
  ExpectOneChange(*plug, plug->Edits(), 3, 0.0);
  EXPECT_EQ(plug->Get(3), 0.0);
  EXPECT_EQ(plug->DisplayText(3), "Off");
  EXPECT_EQ(GetDlgItem(editor, 99), nullptr) << "the list stays after the choice";
  PumpTicks(2);  // the commit's tick draws nothing; the next one shows the switch
  EXPECT_FALSE(Capture(editor).SameArea(before, kCabinet)) << "the switch does not show Off";
}

TEST_P(WineEditor, TwoEditorsShareTheWindowClass)
{
  std::unique_ptr<PlugUnderTest> second = MakePlug();
  ASSERT_TRUE(second->Error().empty()) << second->Error();
  HWND container2 = CreateWindowExA(0, kHostClass, "", WS_CHILD | WS_VISIBLE, 270, 8, kEditorW, kEditorH, frame,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(container2, nullptr);
  ASSERT_TRUE(second->Open(container2));
  HWND editor2 = FindWindowExA(container2, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor2, nullptr);
  PumpTicks(3);
  const HMODULE owner = (HMODULE) GetClassLongPtrA(editor2, GCLP_HMODULE);

  // Closing the first editor keeps the class for the second, which goes on ticking and drawing.
  CloseEditor(*plug);
  editor = nullptr;
  EXPECT_TRUE(EditorClassRegistered(owner)) << "the class went with the first editor";
  const Picture before = Capture(editor2);
  second->Set(2, 0.0);
  int ticks = 0;
  Pump(300, [&](const MSG& m) { ticks += (m.hwnd == editor2 && m.message == WM_TIMER && m.wParam == 2); });
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(Capture(editor2).SameArea(before, kLed)) << "the second editor stopped drawing";
  // Host automation of one instance does not reach the other's editor state.
  EXPECT_EQ(plug->Get(2), 1.0);

  CloseEditor(*second);
  EXPECT_FALSE(EditorClassRegistered(owner)) << "the class outlives both editors";
  DestroyWindow(container2);
}

TEST_P(WineEditor, HostDestroyingItsWindowBeforeClosingTheEditorIsSurvived)
{
  // Some hosts tear their window down first and close the editor afterwards.
  DestroyWindow(frame);
  frame = nullptr;
  container = nullptr;
  EXPECT_FALSE(IsWindow(editor));
  Pump(100);
  if (Vst2Plug* v2 = dynamic_cast<Vst2Plug*>(plug.get())) v2->Dispatch(effEditIdle);
  EXPECT_FALSE(plug->Key(true, 'x', 0));
  CloseEditor(*plug);
  editor = nullptr;

  // The instance still works, and its editor opens again in a new window.
  std::vector<float> in(64, 0.25f), out(64);
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  plug->Process(ins, outs, 64);
  frame = HostFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(plug->Open(frame));
  editor = FindWindowExA(frame, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(PumpTicks(3), 3);
  const Picture shown = Capture(editor);
  EXPECT_EQ(shown.w, kEditorW);
  EXPECT_EQ(shown.h, kEditorH);
}

// ---- VST 2 only ----

class WineVst2Editor : public WineEditor
{
protected:
  Vst2Plug& V2() { return static_cast<Vst2Plug&>(*plug); }
};
INSTANTIATE_TEST_SUITE_P(Vst2, WineVst2Editor, ::testing::Values(Format::kVst2), FormatNamer());

TEST_P(WineVst2Editor, ReopeningKeepsThePositionAndClosingRemovesTheWindow)
{
  // The host moved the editor inside its container; a second effEditOpen reopens it in place.
  SetWindowPos(editor, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  plug->Set(3, 0.0);
  PumpTicks(3);
  const Picture shown = Capture(editor);
  ASSERT_EQ(V2().Dispatch(effEditOpen, 0, 0, container), 1);
  HWND reopened = FindWindowExA(container, nullptr, kEditorClass, nullptr);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(FindWindowExA(container, reopened, kEditorClass, nullptr), nullptr) << "two editor windows";
  editor = reopened;
  POINT at = PositionInParent(editor);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 30);
  RECT rc;
  GetClientRect(editor, &rc);
  EXPECT_EQ(rc.right, kEditorW);
  EXPECT_EQ(rc.bottom, kEditorH);
  PumpTicks(3);
  EXPECT_EQ(Capture(editor).px, shown.px) << "the reopened editor shows another picture";

  // Closed: the window and its class are gone.
  EXPECT_EQ(V2().Dispatch(effEditClose), 1);
  editor = nullptr;
  EXPECT_EQ(FindWindowExA(container, nullptr, kEditorClass, nullptr), nullptr);
  EXPECT_FALSE(EditorClassRegistered(module.handle)) << "the window class stays registered";

  // Opened again after closing: a fresh window at the container's origin, ticking and drawn.
  ASSERT_EQ(V2().Dispatch(effEditOpen, 0, 0, container), 1);
  editor = FindWindowExA(container, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  at = PositionInParent(editor);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  int ticks = 0;
  Pump(400, [&](const MSG& m) { ticks += (m.hwnd == editor && m.message == WM_TIMER && m.wParam == 2); });
  EXPECT_GE(ticks, 4);
  EXPECT_EQ(Capture(editor).px, shown.px);
}

// A host that gives its framed top-level window itself as the parent: the reopened editor keeps
// its place, measured against the parent's client area, not shifted by the frame and caption.
TEST_P(WineVst2Editor, ReopeningInAFramedParentKeepsThePosition)
{
  V2().Dispatch(effEditClose);
  ASSERT_EQ(V2().Dispatch(effEditOpen, 0, 0, frame), 1);
  editor = FindWindowExA(frame, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  SetWindowPos(editor, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(V2().Dispatch(effEditOpen, 0, 0, frame), 1);
  editor = FindWindowExA(frame, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  const POINT at = PositionInParent(editor);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 30);
}
