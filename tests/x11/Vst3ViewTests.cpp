// The VST 3 editor view as a Linux host embeds it, beyond the scenarios both formats share
// (EditorX11Tests.cpp): what the view answers, the timer and event handler it puts on the host's run
// loop (taken from the plug-in frame) and takes off again in removed(), the window gone before
// removed() returns, one attached view per instance, and the window types it refuses. The host's
// order throughout: createView, getSize, canResize, isPlatformTypeSupported, setFrame, attached;
// setFrame(nullptr), removed, release; every view call on the host's editor thread.

#ifdef TORVO_TEST_VST3

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "tests/x11/X11EditorFixture.h"

using namespace x11editor;

namespace
{
class X11Vst3View : public X11Editor
{
protected:
  Vst3Plug& V3() { return static_cast<Vst3Plug&>(*plug); }
  vst3::IPlugView* View() { return V3().view.get(); }

  // A new view of the instance, made on the editor thread (null when refused).
  vst3host::Ptr<vst3::IPlugView> NewView(const char* name = vst3::kEditorViewType)
  {
    vst3host::Ptr<vst3::IPlugView> v;
    host.Run([&] { v = vst3host::Ptr<vst3::IPlugView>::Adopt(V3().instance.controller->createView(name)); });
    return v;
  }
  void Drop(vst3host::Ptr<vst3::IPlugView>& v)
  {
    host.Run([&] { v.Reset(); });
  }
  // The footswitch clicked: "Effect" changes to `expected`, and the host is told.
  void ExpectFootswitchWorks(double expected, int x)
  {
    plug->ClearEdits();
    Click(x, 192);
    EXPECT_EQ(ChangesOf(plug->Edits(), 2), std::vector<double>{expected}) << "the host was told: " << Describe(plug->Edits());
    EXPECT_EQ(plug->Get(2), expected);
    host.WaitIdles(12);  // past the double-click time
  }
};
INSTANTIATE_TEST_SUITE_P(Vst3, X11Vst3View, ::testing::Values(Format::kVst3), FormatNamer());
}  // namespace

TEST_P(X11Vst3View, CreateViewMakesTheEditorOnly)
{
  for (const char* name : {"Editor", "", "editor2", "parameters"})
  {
    SCOPED_TRACE(testing::Message() << "createView(\"" << name << "\")");
    EXPECT_FALSE(NewView(name)) << "a view for another name than \"editor\"";
  }
}

// Attached: the same answers as before attaching; one timer of 20 ms and one event handler on the
// editor's own X connection, registered from the host's UI thread; the timer keeps the editor
// ticking and the handler is called when input arrives.
TEST_P(X11Vst3View, AttachedViewIsAFixedSizeEditorOnTheHostsRunLoop)
{
  host.Run([&] { ExpectFixedSizeView(View(), "attached"); });
  EXPECT_EQ(plugFrame->resizeCalls, 0);

  EditorThread::RunLoopState s = host.State();
  ASSERT_EQ(s.timers.size(), 1u) << "the view registered no timer, or more than one";
  EXPECT_EQ(s.timers[0].ms, 20u);
  ASSERT_EQ(s.handlers.size(), 1u) << "the view registered no event handler, or more than one";
  struct stat st = {};
  ASSERT_EQ(fstat(s.handlers[0].fd, &st), 0) << "the registered descriptor is not open";
  EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the registered descriptor is no connection to the display";
  EXPECT_EQ(s.registrations, 2);
  EXPECT_EQ(s.unregistrations, 0);
  EXPECT_GE(host.ForeignReferences(), 1u) << "the view uses the run loop without holding it";

  const long timerCalls = s.timerCalls;
  host.WaitIdles(5);
  s = host.State();
  EXPECT_GE(s.timerCalls - timerCalls, 5) << "the timer hardly fires";

  const long fdCalls = s.fdCalls;
  ExpectFootswitchWorks(0.0, 100);
  EXPECT_GT(host.State().fdCalls, fdCalls) << "input arrived, but the event handler was never called";
  std::printf("[ editor   ] Vst3: timer every %llu ms; %ld timer and %ld event-handler calls so far\n",
              (unsigned long long) s.timers[0].ms, host.State().timerCalls, host.State().fdCalls);
}

// In the host's order (the frame cleared first, then removed): when removed() returns, the window
// is gone from the screen and nothing of the view is left in the run loop; released, the view
// holds neither the frame nor the run loop. A new view then opens a fresh editor at the origin,
// showing what the first showed.
TEST_P(X11Vst3View, RemovedTakesTheWindowAndTheRunLoopEntriesAway)
{
  plug->Set(3, 0.0);
  host.WaitIdles(3);
  const Picture shown = display.Capture(editor);

  vst3::tresult removed = vst3::kInternalError;
  std::vector<xcb_window_t> kids;
  EditorThread::RunLoopState s;
  host.Run([&] {
    View()->setFrame(nullptr);
    removed = View()->removed();
    kids = display.Children(container);
    s = host.State();
  });
  V3().attached = false;
  editor = 0;
  EXPECT_EQ(removed, vst3::kResultOk);
  EXPECT_TRUE(kids.empty()) << "the editor window is still there when removed() returns";
  EXPECT_TRUE(s.timers.empty()) << "the timer is still registered when removed() returns";
  EXPECT_TRUE(s.handlers.empty()) << "the event handler is still registered when removed() returns";
  EXPECT_EQ(s.unregistrations, 2);
  Drop(V3().view);
  EXPECT_EQ(plugFrame->RefCount(), 1u) << "the released view still holds the frame";
  EXPECT_EQ(host.ForeignReferences(), 0u) << "the released view still holds the run loop";

  Open(container);
  const Geometry g = display.GeometryOf(editor);
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(display.Capture(editor).px, shown.px) << "the new view shows another picture";
  EXPECT_EQ(host.State().timers.size(), 1u);
  EXPECT_EQ(host.State().handlers.size(), 1u);
}

// One editor per instance: while the first view is attached a second one does not open a second
// editor (createView refuses it, or its attached() does), the first goes on working, and the
// second view's release does not take the first editor with it. Once the first is removed, a view
// opens again.
TEST_P(X11Vst3View, SecondViewCannotAttachWhileTheFirstIs)
{
  const xcb_window_t container2 = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  vst3host::Ptr<vst3::IPlugView> second = NewView();
  vst3::tresult attached = vst3::kInternalError;
  if (second)
  {
    host.Run([&] {
      second->setFrame(plugFrame.get());
      attached = second->attached((void*) (uintptr_t) container2, kOurPlatformType);
      if (attached == vst3::kResultOk)
      {
        second->setFrame(nullptr);
        second->removed();
      }
      else
        second->setFrame(nullptr);
    });
    std::printf("[ editor   ] Vst3: a second view while the first is attached: attached() answers %d\n", (int) attached);
    EXPECT_NE(attached, vst3::kResultOk) << "a second view of the same instance attached";
  }
  else
    std::printf("[ editor   ] Vst3: a second view while the first is attached: createView refuses it\n");
  EXPECT_TRUE(display.Children(container2).empty());
  ASSERT_EQ(display.Children(container).size(), 1u);
  EXPECT_EQ(display.Children(container)[0], editor) << "the first editor window was replaced";
  EXPECT_EQ(host.State().timers.size(), 1u);
  EXPECT_EQ(host.State().handlers.size(), 1u);
  ExpectFootswitchWorks(0.0, 100);

  Drop(second);
  EXPECT_TRUE(display.Exists(editor)) << "releasing the refused view closed the first editor";
  ExpectFootswitchWorks(1.0, 106);

  Close();
  Open(container2);
  EXPECT_EQ(display.GeometryOf(editor).w, kEditorW);
}

// A removed view takes no keys, keeps its size and draws nothing; removed again it changes nothing.
// Removed while a value entry was open, it leaves no gesture open with the host.
TEST_P(X11Vst3View, RemovedViewTakesNoKeysAndKeepsItsSize)
{
  RightClick(50, 118);  // a value entry open, which would take keys
  ASSERT_NE(Entry(), 0u);
  host.Run([&] {
    View()->setFrame(nullptr);
    EXPECT_EQ(View()->removed(), vst3::kResultOk);
  });
  V3().attached = false;
  editor = 0;
  EXPECT_TRUE(V3().handler->GesturesPaired()) << "a gesture left open when the editor went; the host was told: "
                                               << Describe(plug->AllEdits());
  EXPECT_FALSE(plug->Key(true, '1', 0));
  EXPECT_FALSE(plug->Key(true, 0, kVstKeyReturn));
  host.Run([&] {
    ExpectFixedSizeView(View(), "removed");
    EXPECT_NE(View()->removed(), vst3::kResultOk) << "removed() of a view that is not attached";
  });
  host.WaitIdles(3);
  EXPECT_TRUE(display.Children(container).empty());
  EXPECT_TRUE(ChangesOf(plug->Edits(), 0).empty());
}

// Another platform's window type is refused before anything is made; the right one works after.
TEST_P(X11Vst3View, AttachRefusesOtherWindowTypes)
{
  Close();
  for (const char* type : {vst3::kPlatformTypeHWND, "NSView", "X11EmbedWindowId", ""})
  {
    SCOPED_TRACE(testing::Message() << "attached(container, \"" << type << "\")");
    vst3host::Ptr<vst3::IPlugView> v = NewView();
    ASSERT_TRUE(v);
    vst3::tresult r = vst3::kResultOk;
    host.Run([&] {
      EXPECT_EQ(v->isPlatformTypeSupported(type), vst3::kResultFalse);
      v->setFrame(plugFrame.get());
      r = v->attached((void*) (uintptr_t) container, type);
      v->setFrame(nullptr);
    });
    EXPECT_NE(r, vst3::kResultOk);
    EXPECT_TRUE(display.Children(container).empty());
    EXPECT_TRUE(host.State().timers.empty() && host.State().handlers.empty());
    Drop(v);
  }
  Open(container);
}

#endif  // TORVO_TEST_VST3
