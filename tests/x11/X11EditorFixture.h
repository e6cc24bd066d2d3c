#pragma once
// The fixture of the X11 editor scenarios: one instance of the plug-in in the format under test
// (VST 2, VST 3 or LV2), an audio thread running it all the while, a top-level window of the host's
// with a container (as DAWs give their plug-ins), the editor opened into the container from the
// host's editor thread and driven from there (VST 2: effEditIdle every 40 ms; VST 3: the view's own
// timer and event handler on the host's run loop; LV2: the UI's idle call every 40 ms), input
// through XTest, pixels read back.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/wine/EditorFormats.h"
#include "tests/x11/X11Host.h"
#ifdef TORVO_TEST_LV2
#include "tests/x11/Lv2Plug.h"
#endif

namespace x11editor
{
using namespace editortest;
using namespace x11host;

// What a host passes as effEditOpen's value (some pass their Display*): never to be used.
constexpr VstIntPtr kHostsDisplayPointer = 0x5a5a5a50;

class X11Editor : public ::testing::TestWithParam<Format>
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(display.Usable()) << "no display: DISPLAY=" << EnvVar("DISPLAY") << " (the suite runs under Xvfb)";
#ifdef TORVO_TEST_VST3
    plugFrame = vst3host::Make<PlugFrame>(&host);
#endif
    plug = MakePlug();
    ASSERT_TRUE(plug->Error().empty()) << plug->Error();
    audio = MakeAudio(*plug);

    // The rectangle is known before the editor opens (some hosts size their window by it); LV2
    // has no such question: the UI tells its size when it is made.
    if (GetParam() != Format::kLv2) ExpectEditorRect(*plug);
    frame = display.MakeWindow(display.screen->root, 100, 100, 480, 440, 0x808080);
    container = display.MakeWindow(frame, 12, 8, kEditorW + 40, kEditorH + 40, 0x404040);
    // Keep the real pointer away from the editor.
    display.PointerTo(display.screen->root, 1000, 740);
    Open(container);
  }

  void TearDown() override
  {
    if (plug && editor) Close();
    if (audio)
    {
      audio->Stop();
      EXPECT_GT(audio->Blocks(), 0);
      EXPECT_TRUE(audio->AllFinite()) << "non-finite audio while the editor ran";
    }
    audio.reset();
#ifdef TORVO_TEST_LV2
    if (Lv2Plug* lv2 = AsLv2(plug.get()))
    {
      EXPECT_EQ(lv2->BadWrites(), 0) << "the UI wrote to a port that is no control, or not as a float";
      EXPECT_EQ(lv2->CloseRequests(), 0) << "the UI's idle asked the host to close it";
    }
#endif
    plug.reset();
#ifdef TORVO_TEST_VST3
    if (OnHostsRunLoop())
    {
      const EditorThread::RunLoopState s = host.State();
      EXPECT_TRUE(s.timers.empty()) << s.timers.size() << " timer(s) left in the host's run loop";
      EXPECT_TRUE(s.handlers.empty()) << s.handlers.size() << " event handler(s) left in the host's run loop";
      EXPECT_FALSE(s.offThread) << "the run loop was called from another thread than the host's UI thread";
      EXPECT_EQ(host.ForeignReferences(), 0u) << "references to the run loop kept after the views went";
      if (plugFrame)
      {
        EXPECT_EQ(plugFrame->RefCount(), 1u) << "references to the plug-in frame kept after the views went";
      }
    }
#endif
    if (frame && display.Usable()) display.Destroy(frame);
  }

  bool IsVst3() const { return GetParam() == Format::kVst3; }
  // The editor ticks from a timer of its own on the host's run loop (VST 3, CLAP), not from the
  // host's idle calls.
  bool OnHostsRunLoop() const { return GetParam() == Format::kVst3 || GetParam() == Format::kClap; }

  // A new instance in the format under test, made and driven on the host's editor thread.
  std::unique_ptr<PlugUnderTest> MakePlug()
  {
    std::unique_ptr<PlugUnderTest> p;
    if (GetParam() == Format::kVst2)
    {
      EXPECT_TRUE(Module().Loaded()) << Module().error;
      p = MakeVst2Plug(Module().entry, kHostsDisplayPointer);
    }
#ifdef TORVO_TEST_VST3
    else if (GetParam() == Format::kVst3)
    {
      host.Run([&] { p.reset(new Vst3Plug(EditorVst3Module(), plugFrame.get())); });
    }
#endif
#ifdef TORVO_TEST_LV2
    else if (GetParam() == Format::kLv2)
    {
      p.reset(new Lv2Plug(&host));
    }
#endif
#ifdef TORVO_TEST_CLAP
    else if (GetParam() == Format::kClap)
    {
      // The editor thread is the host's main thread and its run loop.
      host.Run([&] { p.reset(new ClapPlug(EditorClapModule(), &host)); });
    }
#endif
    p->SetUiRunner([this](const std::function<void()>& fn) { host.Run(fn); });
    return p;
  }

  std::unique_ptr<AudioThread> MakeAudio(PlugUnderTest& p)
  {
    return std::unique_ptr<AudioThread>(
      new AudioThread([&p](float** ins, float** outs, int frames) { p.Process(ins, outs, frames); }));
  }

  void ExpectEditorRect(PlugUnderTest& p)
  {
    Rect r{-1, -1, -1, -1};
    ASSERT_TRUE(p.EditorRect(&r));
    EXPECT_EQ(r.t, 0);
    EXPECT_EQ(r.l, 0);
    EXPECT_EQ(r.b, kEditorH);
    EXPECT_EQ(r.r, kEditorW);
  }

  // Opens p's editor into parent on the host's editor thread; VST 2 editors are idled from then
  // on. True when it opened.
  bool OpenEditor(PlugUnderTest& p, xcb_window_t parent)
  {
    if (!p.Open((void*) (uintptr_t) parent)) return false;
    if (AEffect* e = p.Vst2Effect()) host.Idle(e);
    return true;
  }
  void CloseEditor(PlugUnderTest& p)
  {
    if (AEffect* e = p.Vst2Effect()) host.Forget(e);
    p.Close();
#ifdef TORVO_TEST_VST3
    if (Vst3Plug* v3 = AsVst3(&p))
    {
      EXPECT_EQ(v3->removeResult, vst3::kResultOk) << "removed() of an attached view";
    }
#endif
  }

  // The editor of plug opened into parent; it is the parent's one child.
  void Open(xcb_window_t parent)
  {
    ASSERT_TRUE(OpenEditor(*plug, parent));
    const std::vector<xcb_window_t> kids = display.Children(parent);
    ASSERT_EQ(kids.size(), 1u) << "one editor window in the host's window";
    editor = kids[0];
    // Several ticks: the whole editor is drawn, and the about panel's hit area shrinks to its target.
    ASSERT_TRUE(host.WaitIdles(4));
  }

  void Close()
  {
    CloseEditor(*plug);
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

  Display display;
  EditorThread host;
#ifdef TORVO_TEST_VST3
  vst3host::Ptr<PlugFrame> plugFrame;
#endif
  std::unique_ptr<PlugUnderTest> plug;
  std::unique_ptr<AudioThread> audio;
  xcb_window_t frame = 0;
  xcb_window_t container = 0;
  xcb_window_t editor = 0;
};

}  // namespace x11editor
