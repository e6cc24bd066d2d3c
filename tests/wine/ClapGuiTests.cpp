// The CLAP editor as a Windows host embeds it, beyond the scenarios all formats share
// (EditorTests.cpp): no timer or descriptor asked of the host (the editor's own Win32 timer drives
// it), the child window gone (and its class given back) when gui.destroy returns, one editor per
// instance, parents that are no window refused, and the editor's gestures reaching a host that is
// not processing through the flush the plug-in asks for.

#ifdef TORVO_TEST_CLAP

#include <gtest/gtest.h>

#include <cstring>

#include "tests/wine/WineEditorFixture.h"

using namespace wineeditor;

namespace
{
class WineClapGui : public WineEditor
{
protected:
  ClapPlug& Clap() { return static_cast<ClapPlug&>(*plug); }
  HMODULE ClapModule() { return (HMODULE) EditorClapModule().Lib().Handle(); }
  clap::Window Parent(void* hwnd)
  {
    clap::Window w;
    std::memset(&w, 0, sizeof w);
    w.api = "win32";
    w.win32 = hwnd;
    return w;
  }
};
INSTANTIATE_TEST_SUITE_P(Clap, WineClapGui, ::testing::Values(Format::kClap), FormatNamer());
}  // namespace

TEST_P(WineClapGui, OpenEditorAsksTheHostForNothingAndHandsItsGesturesOver)
{
  EXPECT_EQ(Clap().host.registerTimerCalls.load(), 0);
  EXPECT_EQ(Clap().host.registerFdCalls.load(), 0);
  EXPECT_EQ(Clap().instance.timer, nullptr) << "no timer extension on Windows";
  EXPECT_EQ(Clap().instance.fd, nullptr) << "no descriptor extension on Windows";
  plug->ClearEdits();
  Click(100, 192);
  // Nothing processes here: the plug-in asks for a flush and hands the events over there.
  EXPECT_GE(Clap().host.requestFlushCalls.load(), 1) << "the plug-in did not ask for a flush";
  const std::vector<Edit> edits = plug->Edits();
  EXPECT_EQ(ChangesOf(edits, 2), std::vector<double>{0.0}) << "the host was told: " << Describe(edits);
  EXPECT_TRUE(LastChangeInsideAGesture(plug->AllEdits(), 2)) << Describe(plug->AllEdits());
}

TEST_P(WineClapGui, DestroyTakesTheWindowAwayBeforeItReturns)
{
  const clap::Plugin* p = Clap().instance.plugin;
  EXPECT_TRUE(EditorClassRegistered(ClapModule()));
  Clap().instance.gui->hide(p);
  Clap().instance.gui->destroy(p);
  EXPECT_FALSE(IsWindow(editor)) << "the editor window is still there when destroy returns";
  EXPECT_FALSE(EditorClassRegistered(ClapModule())) << "the window class outlives the last editor";
  Clap().Close();
  editor = nullptr;
  // A new editor opens at the container's origin and ticks.
  ASSERT_TRUE(plug->Open(container));
  editor = FindWindowExA(container, nullptr, kEditorClass, nullptr);
  ASSERT_NE(editor, nullptr);
  EXPECT_GE(PumpTicks(3), 3);
}

TEST_P(WineClapGui, OneEditorPerInstanceAndNoWindowNoEditor)
{
  const clap::Plugin* p = Clap().instance.plugin;
  const clap::PluginGui* gui = Clap().instance.gui;
  EXPECT_FALSE(gui->create(p, "win32", false)) << "a second editor while one is open";
  clap::Window again = Parent(container);
  EXPECT_FALSE(gui->setParent(p, &again)) << "a second parent";
  EXPECT_FALSE(gui->isApiSupported(p, "x11", false));
  EXPECT_FALSE(gui->isApiSupported(p, "win32", true)) << "floating";

  // A second instance: parents that are no window.
  std::unique_ptr<PlugUnderTest> other = MakePlug();
  ASSERT_TRUE(other->Error().empty()) << other->Error();
  ClapPlug& c = static_cast<ClapPlug&>(*other);
  ASSERT_TRUE(c.instance.gui->create(c.instance.plugin, "win32", false));
  HWND gone = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  for (void* parent : {(void*) gone, (void*) (uintptr_t) 0x1234560, (void*) nullptr})
  {
    clap::Window w = Parent(parent);
    EXPECT_FALSE(c.instance.gui->setParent(c.instance.plugin, &w)) << parent;
  }
  c.instance.gui->destroy(c.instance.plugin);
  // And it still opens into a real window.
  HWND container2 = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 265, 8, kEditorW, kEditorH, frame, nullptr,
                                    nullptr, nullptr);
  ASSERT_TRUE(other->Open(container2));
  EXPECT_NE(FindWindowExA(container2, nullptr, kEditorClass, nullptr), nullptr);
  other->Close();
}

#endif  // TORVO_TEST_CLAP
