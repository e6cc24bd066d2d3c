// The CLAP editor as a Linux host embeds it, beyond the scenarios all formats share
// (EditorX11Tests.cpp): one 20 ms timer and the editor's own X connection registered with the host
// (read, and errors) when set_parent returns, both undone and the window gone when gui.destroy
// returns, one editor per instance, the editor's gestures reaching a host that is not processing
// through the flush the plug-in asks for, and host automation reaching the screen without an echo.

#ifdef TORVO_TEST_CLAP

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "tests/x11/X11EditorFixture.h"

using namespace x11editor;

namespace
{
class X11ClapGui : public X11Editor
{
protected:
  ClapPlug& Clap() { return static_cast<ClapPlug&>(*plug); }
};
INSTANTIATE_TEST_SUITE_P(Clap, X11ClapGui, ::testing::Values(Format::kClap), FormatNamer());
}  // namespace

TEST_P(X11ClapGui, OpenEditorIsDrivenByTheHostsTimerAndTheConnection)
{
  const std::vector<claphost::TestHost::Timer> timers = Clap().host.Timers();
  ASSERT_EQ(timers.size(), 1u) << "no timer, or more than one";
  EXPECT_EQ(timers[0].periodMs, 20u);
  const std::vector<claphost::TestHost::Fd> fds = Clap().host.Fds();
  ASSERT_EQ(fds.size(), 1u) << "no descriptor, or more than one";
  EXPECT_EQ(fds[0].flags, clap::kFdRead | clap::kFdError);
  struct stat st = {};
  ASSERT_EQ(fstat(fds[0].fd, &st), 0) << "the registered descriptor is not open";
  EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the registered descriptor is no connection to the display";
  // On the run loop: the timer keeps the editor ticking, input calls on_fd.
  EditorThread::RunLoopState s = host.State();
  ASSERT_EQ(s.timers.size(), 1u);
  ASSERT_EQ(s.handlers.size(), 1u);
  const long timerCalls = s.timerCalls;
  host.WaitIdles(5);
  EXPECT_GE(host.State().timerCalls - timerCalls, 5) << "the timer hardly fires";
  const long fdCalls = host.State().fdCalls;
  plug->ClearEdits();
  Click(100, 192);
  EXPECT_EQ(ChangesOf(plug->Edits(), 2), std::vector<double>{0.0}) << "the host was told: " << Describe(plug->Edits());
  EXPECT_GT(host.State().fdCalls, fdCalls) << "input arrived, but on_fd was never called";
  EXPECT_EQ(Clap().host.requestFlushCalls.load(), 0) << "the host processes: no flush needed";
  std::printf("[ editor   ] Clap: timer every %u ms; %ld timer and %ld descriptor calls so far\n", timers[0].periodMs,
              host.State().timerCalls, host.State().fdCalls);
}

TEST_P(X11ClapGui, DestroyTakesTheWindowAndTheRegistrationsAway)
{
  std::vector<xcb_window_t> kids;
  host.Run([&] {
    Clap().instance.gui->hide(Clap().instance.plugin);
    Clap().instance.gui->destroy(Clap().instance.plugin);
    kids = display.Children(container);
  });
  EXPECT_TRUE(kids.empty()) << "the editor window is still there when destroy returns";
  EXPECT_TRUE(Clap().host.Timers().empty());
  EXPECT_TRUE(Clap().host.Fds().empty());
  EXPECT_TRUE(host.State().timers.empty());
  EXPECT_TRUE(host.State().handlers.empty());
  EXPECT_EQ(Clap().host.badCalls.load(), 0);
  // The fixture's own close finds nothing open; a new editor opens as the first did.
  Clap().Close();
  editor = 0;
  Open(container);
  EXPECT_EQ(Clap().host.Timers().size(), 1u);
}

TEST_P(X11ClapGui, OneEditorPerInstance)
{
  host.Run([&] {
    const clap::Plugin* p = Clap().instance.plugin;
    EXPECT_FALSE(Clap().instance.gui->create(p, "x11", false)) << "a second editor while one is open";
    clap::Window window;
    std::memset(&window, 0, sizeof window);
    window.api = "x11";
    window.x11 = container;
    EXPECT_FALSE(Clap().instance.gui->setParent(p, &window)) << "a second parent";
  });
  EXPECT_EQ(display.Children(container).size(), 1u);
  EXPECT_EQ(Clap().host.Timers().size(), 1u);
}

TEST_P(X11ClapGui, GesturesReachAHostThatIsNotProcessingThroughFlush)
{
  // A second instance with no audio thread: the plug-in asks for a flush and hands its events
  // over there.
  std::unique_ptr<PlugUnderTest> idle = MakePlug();
  ASSERT_TRUE(idle->Error().empty()) << idle->Error();
  ClapPlug& c = static_cast<ClapPlug&>(*idle);
  const xcb_window_t container2 = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  ASSERT_TRUE(OpenEditor(*idle, container2));
  const xcb_window_t editor2 = display.Children(container2)[0];
  host.WaitIdles(4);
  display.PointerTo(editor2, 100, 192);
  display.Button(1, true);
  host.WaitIdles(2);
  display.Button(1, false);
  host.WaitIdles(2);
  EXPECT_GE(c.host.requestFlushCalls.load(), 1) << "the plug-in did not ask for a flush";
  const std::vector<Edit> edits = c.Edits();
  EXPECT_EQ(ChangesOf(edits, 2), std::vector<double>{0.0}) << "the host was told: " << Describe(edits);
  EXPECT_TRUE(LastChangeInsideAGesture(edits, 2)) << Describe(edits);
  EXPECT_EQ(idle->Get(2), 0.0);
  host.WaitIdles(12);
  CloseEditor(*idle);
}

TEST_P(X11ClapGui, HostAutomationIsNotEchoed)
{
  plug->ClearEdits();
  const Picture before = display.Capture(editor);
  plug->Set(2, 0.0);
  host.WaitIdles(3);
  EXPECT_FALSE(display.Capture(editor).SameArea(before, kLed)) << "the LED did not follow the host's value";
  EXPECT_TRUE(plug->Edits().empty()) << "the host's own value came back: " << Describe(plug->Edits());
  EXPECT_EQ(plug->DisplayText(2), "Off");
}

#endif  // TORVO_TEST_CLAP
