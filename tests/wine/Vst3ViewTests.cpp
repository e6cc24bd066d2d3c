// The VST 3 editor view as a Windows host embeds it, beyond the scenarios both formats share
// (EditorTests.cpp): what the view answers, the child window gone (and its class given back) before
// removed() returns, one attached view per instance, and the parents and window types it refuses.
// The host's order throughout: createView, getSize, canResize, isPlatformTypeSupported, setFrame,
// attached; setFrame(nullptr), removed, release.

#ifdef TORVO_TEST_VST3

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/wine/WineEditorFixture.h"

using namespace wineeditor;

namespace
{
class WineVst3View : public WineEditor
{
protected:
  Vst3Plug& V3() { return static_cast<Vst3Plug&>(*plug); }
  vst3::IPlugView* View() { return V3().view.get(); }
  HMODULE Vst3Module() { return (HMODULE) EditorVst3Module().Lib().Handle(); }
  vst3host::Ptr<vst3::IPlugView> NewView()
  {
    return vst3host::Ptr<vst3::IPlugView>::Adopt(V3().instance.controller->createView(vst3::kEditorViewType));
  }
  // The footswitch clicked: "Effect" changes to `expected`, and the host is told.
  void ExpectFootswitchWorks(double expected)
  {
    plug->ClearEdits();
    Click(100, 192);
    EXPECT_EQ(ChangesOf(plug->Edits(), 2), std::vector<double>{expected}) << "the host was told: " << Describe(plug->Edits());
    EXPECT_EQ(plug->Get(2), expected);
  }
};
INSTANTIATE_TEST_SUITE_P(Vst3, WineVst3View, ::testing::Values(Format::kVst3), FormatNamer());
}  // namespace

TEST_P(WineVst3View, AttachedViewIsAFixedSizeEditor)
{
  ExpectFixedSizeView(View(), "attached");
  EXPECT_EQ(plugFrame->resizeCalls, 0);
  for (const char* name : {"Editor", "", "editor2"})
  {
    SCOPED_TRACE(testing::Message() << "createView(\"" << name << "\")");
    vst3host::Ptr<vst3::IPlugView> other =
      vst3host::Ptr<vst3::IPlugView>::Adopt(V3().instance.controller->createView(name));
    EXPECT_FALSE(other) << "a view for another name than \"editor\"";
  }
}

// In the host's order (the frame cleared first, then removed): when removed() returns, the child
// window is gone and, with no other editor open, its class too; released, the view no longer holds
// the frame. A new view then opens a fresh editor at the container's origin that ticks and shows
// what the first showed.
TEST_P(WineVst3View, RemovedTakesTheWindowAwayBeforeItReturns)
{
  plug->Set(3, 0.0);
  PumpTicks(3);
  const Picture shown = Capture(editor);
  View()->setFrame(nullptr);
  EXPECT_EQ(View()->removed(), vst3::kResultOk);
  V3().attached = false;
  EXPECT_FALSE(IsWindow(editor)) << "the editor window is still there when removed() returns";
  editor = nullptr;
  EXPECT_EQ(FindWindowExA(container, nullptr, kEditorClass, nullptr), nullptr);
  EXPECT_FALSE(EditorClassRegistered(Vst3Module())) << "the window class stays registered";
  V3().view.Reset();
  EXPECT_EQ(plugFrame->RefCount(), 1u) << "the released view still holds the frame";

  ASSERT_TRUE(plug->Open(container));
  editor = FindWindowExA(container, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  const POINT at = PositionInParent(editor);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
  EXPECT_EQ(PumpTicks(3), 3);
  EXPECT_EQ(Capture(editor).px, shown.px) << "the new view shows another picture";
}

// One editor per instance: while the first view is attached a second one does not open a second
// editor (createView refuses it, or its attached() does), the first goes on working, and the
// second view's release does not take the first editor with it.
TEST_P(WineVst3View, SecondViewCannotAttachWhileTheFirstIs)
{
  HWND container2 = CreateWindowExA(0, kHostClass, "", WS_CHILD | WS_VISIBLE, 270, 8, kEditorW, kEditorH, frame,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(container2, nullptr);
  vst3host::Ptr<vst3::IPlugView> second = NewView();
  if (second)
  {
    second->setFrame(plugFrame.get());
    const vst3::tresult attached = second->attached(container2, kOurPlatformType);
    std::printf("[ editor   ] Vst3: a second view while the first is attached: attached() answers %d\n", (int) attached);
    EXPECT_NE(attached, vst3::kResultOk) << "a second view of the same instance attached";
    if (attached == vst3::kResultOk)
    {
      second->setFrame(nullptr);
      second->removed();
    }
    second->setFrame(nullptr);
  }
  else
    std::printf("[ editor   ] Vst3: a second view while the first is attached: createView refuses it\n");
  EXPECT_EQ(FindWindowExA(container2, nullptr, kEditorClass, nullptr), nullptr);
  EXPECT_EQ(FindWindowExA(container, nullptr, kEditorClass, nullptr), editor) << "the first editor window was replaced";
  ExpectFootswitchWorks(0.0);

  second.Reset();
  EXPECT_TRUE(IsWindow(editor)) << "releasing the refused view closed the first editor";
  PumpTicks(12);  // past the double-click time
  ExpectFootswitchWorks(1.0);
  DestroyWindow(container2);
}

// What the view cannot show is refused before anything is made: another platform's window type,
// no parent, a handle that is no window. The right parent works afterwards.
TEST_P(WineVst3View, AttachRefusesWhatItCannotShow)
{
  CloseEditor(*plug);
  editor = nullptr;
  HWND gone = CreateWindowExA(0, kHostClass, "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, GetModuleHandleA(nullptr), nullptr);
  DestroyWindow(gone);
  struct Case
  {
    const char* what;
    void* parent;
    const char* type;
  };
  const Case cases[] = {
    {"another platform's type", container, kOtherPlatformType},
    {"an unknown type", container, "NSView"},
    {"no parent", nullptr, kOurPlatformType},
    {"a destroyed window", gone, kOurPlatformType},
    {"a handle that is no window", (void*) (uintptr_t) 0x00BEEF00, kOurPlatformType},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    vst3host::Ptr<vst3::IPlugView> v = NewView();
    ASSERT_TRUE(v);
    v->setFrame(plugFrame.get());
    EXPECT_NE(v->attached(c.parent, c.type), vst3::kResultOk);
    v->setFrame(nullptr);
    Pump(20);
    EXPECT_EQ(FindWindowExA(container, nullptr, kEditorClass, nullptr), nullptr);
    EXPECT_FALSE(EditorClassRegistered(Vst3Module())) << "a refused view left the window class registered";
  }
  ASSERT_TRUE(plug->Open(container));
  editor = FindWindowExA(container, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(PumpTicks(3), 3);
}

// A removed view takes no keys and keeps its size.
TEST_P(WineVst3View, RemovedViewTakesNoKeysAndKeepsItsSize)
{
  View()->setFrame(nullptr);
  EXPECT_EQ(View()->removed(), vst3::kResultOk);
  V3().attached = false;
  editor = nullptr;
  EXPECT_FALSE(plug->Key(true, '1', 0));
  EXPECT_FALSE(plug->Key(true, 0, kVstKeyReturn));
  ExpectFixedSizeView(View(), "removed");
  EXPECT_NE(View()->removed(), vst3::kResultOk) << "removed() of a view that is not attached";
  EXPECT_EQ(FindWindowExA(container, nullptr, kEditorClass, nullptr), nullptr);
}

#endif  // TORVO_TEST_VST3
