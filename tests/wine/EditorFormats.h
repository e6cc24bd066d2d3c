#pragma once
// The editor scenarios run once per plug-in format: the same clicks, drags and typed values drive
// the editor opened through VST 2 (effEditOpen into the host's window, the host callback told of
// each change) or through a VST 3 view (attached into the host's window, the component handler
// told). A PlugUnderTest is one instance of the plug-in in one format with its editor; the
// scenarios ask it to open and close the editor, set and read parameters as a host does, pass keys
// on, and list what the editor told the host (Edits), in one form for both formats.
//
// Used by the Windows host (under Wine) and the X11 host. VST 3 needs the tree's VST 3 test host
// library (TORVO_TEST_VST3 is defined where it is linked), CLAP the CLAP test host library besides
// (TORVO_TEST_CLAP; tests/clap/ClapEditorPlug.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/wine/EditorPicture.h"
#include "tests/wine/TestHost.h"
#include "vst/VstAbi.h"
#ifdef TORVO_TEST_VST3
#include "tests/vst3/Vst3TestHost.h"
#endif

namespace editortest
{

enum class Format
{
  kVst2,
  kVst3,
  kLv2,
  kClap
};

// The formats the scenarios run in: VST 3 where this build has its module, LV2 where the host
// has the bundle (the X11 host: tests/x11/Lv2Plug.h), CLAP where this build has its module.
inline std::vector<Format> Formats()
{
  std::vector<Format> formats = {Format::kVst2};
#ifdef TORVO_TEST_VST3
  formats.push_back(Format::kVst3);
#endif
#ifdef TORVO_TEST_LV2
  formats.push_back(Format::kLv2);
#endif
#ifdef TORVO_TEST_CLAP
  formats.push_back(Format::kClap);
#endif
  return formats;
}

inline const char* FormatName(Format f)
{
  return f == Format::kVst2 ? "Vst2" : f == Format::kVst3 ? "Vst3" : f == Format::kLv2 ? "Lv2" : "Clap";
}
inline void PrintTo(Format f, std::ostream* os) { *os << FormatName(f); }

// The test name suffix of a format parameter.
struct FormatNamer
{
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const
  {
    return FormatName(info.param);
  }
};

// What the editor tells the host: VST 2 audioMasterBeginEdit / audioMasterAutomate /
// audioMasterEndEdit, VST 3 beginEdit / performEdit / endEdit, LV2 ui:touch grabbed /
// write_function / ui:touch released.
struct Edit
{
  enum Kind
  {
    kBegin,
    kPerform,
    kEnd
  } kind;
  int id;
  double value;  // perform only
};

inline std::vector<Edit> EditsOf(const std::vector<Edit>& edits, int id)
{
  std::vector<Edit> out;
  for (const Edit& e : edits)
    if (e.id == id) out.push_back(e);
  return out;
}

// The values of the changes of one parameter, in order.
inline std::vector<double> ChangesOf(const std::vector<Edit>& edits, int id)
{
  std::vector<double> out;
  for (const Edit& e : edits)
    if (e.id == id && e.kind == Edit::kPerform) out.push_back(e.value);
  return out;
}

inline int BeginsOf(const std::vector<Edit>& edits, int id)
{
  int n = 0;
  for (const Edit& e : edits) n += e.id == id && e.kind == Edit::kBegin;
  return n;
}

// ---- One instance of the plug-in with its editor ----

class PlugUnderTest
{
public:
  // Runs a call on the host's UI thread and waits for it (by default: right here).
  typedef std::function<void(const std::function<void()>&)> UiRunner;

  virtual ~PlugUnderTest() = default;
  PlugUnderTest(const PlugUnderTest&) = delete;
  PlugUnderTest& operator=(const PlugUnderTest&) = delete;

  virtual Format Kind() const = 0;
  // Empty when the instance is ready; otherwise what went wrong.
  const std::string& Error() const { return mError; }

  // The editor's size as the host is told it (VST 2 effEditGetRect, VST 3 getSize): {l, t, r, b}.
  virtual bool EditorRect(Rect* r) = 0;
  // Opens the editor inside parent (a window handle or an X11 window id); true when it opened.
  virtual bool Open(void* parent) = 0;
  // Closes the editor (VST 2 effEditClose; VST 3 setFrame(null), removed(), the view released).
  virtual void Close() = 0;
  // A key the host passes on (VST 2 effEditKeyDown/Up, VST 3 onKeyDown/Up): its character and VST 2
  // virtual key; true when the editor used it.
  virtual bool Key(bool down, int character, int vstKey) = 0;

  // A parameter's normalised value as the host reads it, and the host setting one (automation).
  virtual double Get(int id) = 0;
  virtual void Set(int id, double value) = 0;
  // A value as this format carries it to and from the host (VST 2: as a float).
  virtual double Carried(double value) const = 0;
  // The parameter's value as the host shows it (VST 2 effGetParamDisplay, VST 3
  // getParamStringByValue of the current value).
  virtual std::string DisplayText(int id) = 0;

  // One stereo block of 32-bit samples through the format's audio entry (any thread).
  virtual void Process(float** ins, float** outs, int frames) = 0;

  // What the editor told the host since the last ClearEdits (VST 2: of every instance), and all it
  // told since the instance was made (VST 2: since the last ClearEdits too).
  virtual std::vector<Edit> Edits() = 0;
  virtual std::vector<Edit> AllEdits() { return Edits(); }
  virtual void ClearEdits() = 0;
  // VST 3 wants every change inside a gesture (beginEdit ... endEdit), LV2 hosts that offer
  // ui:touch get one around each change, CLAP hosts get every value between gesture-begin and
  // gesture-end events; VST 2 hosts take an automation outside one as it is.
  bool ChangesNeedGestures() const { return Kind() != Format::kVst2; }

  // The effect record (VST 2 only; null for VST 3).
  virtual AEffect* Vst2Effect() { return nullptr; }

  void SetUiRunner(UiRunner runner) { mUi = std::move(runner); }

protected:
  PlugUnderTest() = default;
  void OnUi(const std::function<void()>& fn)
  {
    if (mUi) mUi(fn);
    else fn();
  }
  std::string mError;

private:
  UiRunner mUi;
};

// ---- VST 2 ----

class Vst2Plug : public PlugUnderTest
{
public:
  // A new effect from entry, started as a host starts it. displayValue is what the host passes as
  // effEditOpen's value (some pass their Display*; it must never be used).
  explicit Vst2Plug(testhost::PluginEntry entry, VstIntPtr displayValue = 0)
      : mEffect(entry ? entry(testhost::HostCallback) : nullptr), mDisplayValue(displayValue)
  {
    if (!mEffect)
    {
      mError = "the VST 2 entry made no effect";
      return;
    }
    if (!(mEffect->flags & effFlagsHasEditor))
    {
      mError = "this VST 2 module was built without the editor";
      return;
    }
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.f);
    Dispatch(effSetBlockSize, 0, 512);
    Dispatch(effMainsChanged, 0, 1);
  }
  ~Vst2Plug() override
  {
    if (mEffect) Dispatch(effClose);
  }

  Format Kind() const override { return Format::kVst2; }
  AEffect* Vst2Effect() override { return mEffect; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f)
  {
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
  }
  // A dispatcher call on the UI thread.
  VstIntPtr UiDispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.f)
  {
    VstIntPtr result = 0;
    OnUi([&] { result = Dispatch(opcode, index, value, ptr, opt); });
    return result;
  }

  bool EditorRect(Rect* r) override
  {
    ERect* rect = nullptr;
    if (UiDispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) return false;
    *r = Rect{rect->left, rect->top, rect->right, rect->bottom};
    return true;
  }
  bool Open(void* parent) override { return UiDispatch(effEditOpen, 0, mDisplayValue, parent) == 1; }
  void Close() override { EXPECT_EQ(UiDispatch(effEditClose), 1); }
  bool Key(bool down, int character, int vstKey) override
  {
    return UiDispatch(down ? effEditKeyDown : effEditKeyUp, character, vstKey) == 1;
  }

  // setParameter and getParameter may come from any thread of the host.
  double Get(int id) override { return mEffect->getParameter(mEffect, id); }
  void Set(int id, double value) override { mEffect->setParameter(mEffect, id, (float) value); }
  double Carried(double value) const override { return (float) value; }
  std::string DisplayText(int id) override
  {
    char text[256] = {};
    UiDispatch(effGetParamDisplay, id, 0, text);
    return text;
  }

  void Process(float** ins, float** outs, int frames) override { mEffect->processReplacing(mEffect, ins, outs, frames); }

  std::vector<Edit> Edits() override
  {
    std::vector<Edit> out;
    for (const testhost::HostCall& c : testhost::Calls())
    {
      if (c.opcode == audioMasterBeginEdit) out.push_back(Edit{Edit::kBegin, c.index, 0.0});
      if (c.opcode == audioMasterAutomate) out.push_back(Edit{Edit::kPerform, c.index, c.opt});
      if (c.opcode == audioMasterEndEdit) out.push_back(Edit{Edit::kEnd, c.index, 0.0});
    }
    return out;
  }
  void ClearEdits() override { testhost::ClearCalls(); }

private:
  AEffect* mEffect;
  VstIntPtr mDisplayValue;
};

// ---- VST 3 ----

#ifdef TORVO_TEST_VST3
// The host's plug-in frame. A frame made with a run loop also answers Linux::IRunLoop, as hosts
// on Linux give their run loop to the views they embed.
class PlugFrame : public vst3host::HostObject<vst3::IPlugFrame>
{
public:
  explicit PlugFrame(vst3::IRunLoop* runLoop = nullptr) : HostObject(vst3::IID_IPlugFrame), mRunLoop(runLoop) {}

  vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override
  {
    if (mRunLoop && obj && vst3::IID_IRunLoop.Matches(iid))
    {
      mRunLoop->addRef();
      *obj = mRunLoop;
      return vst3::kResultOk;
    }
    return HostObject::queryInterface(iid, obj);
  }
  // A fixed-size editor never asks to be resized.
  vst3::tresult VST3_API resizeView(vst3::IPlugView*, vst3::ViewRect*) override
  {
    ++resizeCalls;
    return vst3::kResultFalse;
  }

  int resizeCalls = 0;

private:
  vst3::IRunLoop* mRunLoop;
};

// The VST 3 module the editor scenarios load: TORVO_VST3_MODULE if set, else the tree's bundle.
// Loaded once and kept to the end of the process, as hosts keep their modules.
inline vst3host::Vst3Module& EditorVst3Module()
{
  static vst3host::Vst3Module* module = nullptr;
  if (!module)
  {
    module = new vst3host::Vst3Module;
    const char* path = std::getenv("TORVO_VST3_MODULE");
    module->Load(path && *path ? std::string(path) : vst3host::Vst3ModulePath());
  }
  return *module;
}

#if defined(_WIN32)
constexpr const char* kOurPlatformType = vst3::kPlatformTypeHWND;
constexpr const char* kOtherPlatformType = vst3::kPlatformTypeX11EmbedWindowID;
#else
constexpr const char* kOurPlatformType = vst3::kPlatformTypeX11EmbedWindowID;
constexpr const char* kOtherPlatformType = vst3::kPlatformTypeHWND;
#endif

class Vst3Plug : public PlugUnderTest
{
public:
  // A new instance of the module's class, initialised with a host application, given a component
  // handler, set up for 44100 Hz and active. Views it opens get `frame` (borrowed).
  Vst3Plug(vst3host::Vst3Module& module, vst3::IPlugFrame* frame) : mFrame(frame)
  {
    if (!module.factory)
    {
      mError = "no VST 3 module: " + module.Error();
      return;
    }
    application = vst3host::Make<vst3host::HostApplication>();
    handler = vst3host::Make<vst3host::ComponentHandler>();
    if (!instance.Create(module, application.get()))
    {
      mError = instance.Error();
      return;
    }
    if (instance.controller->setComponentHandler(handler.get()) != vst3::kResultOk)
      mError = "setComponentHandler refused the handler";
    else if (!instance.Start(44100.0, 512))
      mError = "setupProcessing / setActive / setProcessing refused";
  }
  ~Vst3Plug() override
  {
    OnUi([&] {
      if (view) ReleaseView();
      if (instance.controller) instance.controller->setComponentHandler(nullptr);
      instance.Destroy();
    });
  }

  Format Kind() const override { return Format::kVst3; }

  // The view the next Open attaches (made now when there is none).
  vst3::IPlugView* View()
  {
    if (!view) OnUi([&] { view = vst3host::Ptr<vst3::IPlugView>::Adopt(instance.controller->createView(vst3::kEditorViewType)); });
    return view.get();
  }

  bool EditorRect(Rect* r) override
  {
    vst3::IPlugView* v = View();
    if (!v) return false;
    vst3::ViewRect rect{-1, -1, -1, -1};
    vst3::tresult result = vst3::kInternalError;
    OnUi([&] { result = v->getSize(&rect); });
    *r = Rect{rect.left, rect.top, rect.right, rect.bottom};
    return result == vst3::kResultOk;
  }

  // What a host does to show the view: the platform type asked, the frame set, attached. A refused
  // attach leaves the view unattached, without the frame.
  bool Open(void* parent) override
  {
    vst3::IPlugView* v = View();
    if (!v) return false;
    attachResult = vst3::kInternalError;
    OnUi([&] {
      if (v->isPlatformTypeSupported(kOurPlatformType) != vst3::kResultTrue) return;
      v->setFrame(mFrame);
      attachResult = v->attached(parent, kOurPlatformType);
      if (attachResult != vst3::kResultOk) v->setFrame(nullptr);
    });
    attached = attachResult == vst3::kResultOk;
    return attached;
  }
  void Close() override
  {
    if (!view) return;
    OnUi([&] { ReleaseView(); });
  }
  // The host's order when it closes a view: frame cleared, removed, released. removed's answer
  // is kept.
  void ReleaseView()
  {
    if (attached)
    {
      view->setFrame(nullptr);
      removeResult = view->removed();
      attached = false;
    }
    view.Reset();
  }

  bool Key(bool down, int character, int vstKey) override
  {
    if (!view) return false;
    vst3::tresult r = vst3::kInternalError;
    OnUi([&] {
      r = down ? view->onKeyDown((vst3::char16) character, (vst3::int16) vstKey, 0)
               : view->onKeyUp((vst3::char16) character, (vst3::int16) vstKey, 0);
    });
    return r == vst3::kResultTrue;
  }

  // The controller is called on the UI thread only.
  double Get(int id) override
  {
    double v = -1.0;
    OnUi([&] { v = instance.controller->getParamNormalized((vst3::ParamID) id); });
    return v;
  }
  void Set(int id, double value) override
  {
    OnUi([&] { EXPECT_EQ(instance.controller->setParamNormalized((vst3::ParamID) id, value), vst3::kResultOk); });
  }
  double Carried(double value) const override { return value; }
  std::string DisplayText(int id) override
  {
    vst3::String128 text = {};
    OnUi([&] {
      const vst3::ParamValue v = instance.controller->getParamNormalized((vst3::ParamID) id);
      EXPECT_EQ(instance.controller->getParamStringByValue((vst3::ParamID) id, v, text), vst3::kResultOk);
    });
    return vst3host::Ascii(text);
  }

  // One bus each way, no parameter changes, no context.
  void Process(float** ins, float** outs, int frames) override
  {
    vst3::AudioBusBuffers in = {}, out = {};
    in.numChannels = 2;
    in.channelBuffers32 = ins;
    out.numChannels = 2;
    out.channelBuffers32 = outs;
    vst3::ProcessData data = {};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    instance.processor->process(data);
  }

  // The handler keeps the whole conversation (a gesture may begin before a ClearEdits and end
  // after it); ClearEdits only marks where Edits starts.
  std::vector<Edit> Edits() override
  {
    const std::vector<Edit> all = AllEdits();
    return std::vector<Edit>(all.begin() + (long) std::min(mMark, all.size()), all.end());
  }
  std::vector<Edit> AllEdits() override
  {
    std::vector<Edit> out;
    for (const auto& c : handler->Calls())
    {
      typedef vst3host::ComponentHandler::Kind K;
      if (c.kind == K::kBegin) out.push_back(Edit{Edit::kBegin, (int) c.id, 0.0});
      if (c.kind == K::kPerform) out.push_back(Edit{Edit::kPerform, (int) c.id, c.value});
      if (c.kind == K::kEnd) out.push_back(Edit{Edit::kEnd, (int) c.id, 0.0});
    }
    return out;
  }
  void ClearEdits() override { mMark = AllEdits().size(); }

  vst3host::Ptr<vst3host::HostApplication> application;
  vst3host::Ptr<vst3host::ComponentHandler> handler;
  vst3host::Vst3Instance instance;
  vst3host::Ptr<vst3::IPlugView> view;
  vst3::tresult attachResult = vst3::kInternalError;
  vst3::tresult removeResult = vst3::kInternalError;
  bool attached = false;

private:
  vst3::IPlugFrame* mFrame;
  size_t mMark = 0;
};

inline Vst3Plug* AsVst3(PlugUnderTest* p)
{
  return p && p->Kind() == Format::kVst3 ? static_cast<Vst3Plug*>(p) : nullptr;
}

// What a fixed-size VST 3 editor view answers, attached or not: this platform's window type only,
// the editor's size, no resizing.
inline void ExpectFixedSizeView(vst3::IPlugView* view, const char* when)
{
  SCOPED_TRACE(when);
  EXPECT_EQ(view->isPlatformTypeSupported(kOurPlatformType), vst3::kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kOtherPlatformType), vst3::kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported("NSView"), vst3::kResultFalse);
  vst3::ViewRect r{-1, -1, -1, -1};
  ASSERT_EQ(view->getSize(&r), vst3::kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, kEditorW);
  EXPECT_EQ(r.bottom, kEditorH);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);
  vst3::ViewRect wanted{0, 0, 400, 500};
  EXPECT_EQ(view->checkSizeConstraint(&wanted), vst3::kResultFalse);
}
#endif

inline std::unique_ptr<PlugUnderTest> MakeVst2Plug(testhost::PluginEntry entry, VstIntPtr displayValue = 0)
{
  return std::unique_ptr<PlugUnderTest>(new Vst2Plug(entry, displayValue));
}

// ---- Checks shared by the scenarios ----

// The last (at most 16) edits as text, for failure messages: "begin 0, perform 0 = 0.250000, end 0".
inline std::string Describe(const std::vector<Edit>& edits)
{
  std::string out = edits.size() > 16 ? "..." : "";
  for (size_t i = edits.size() > 16 ? edits.size() - 16 : 0; i < edits.size(); ++i)
  {
    const Edit& e = edits[i];
    if (!out.empty()) out += ", ";
    out += e.kind == Edit::kBegin ? "begin " : e.kind == Edit::kEnd ? "end " : "perform ";
    out += std::to_string(e.id);
    if (e.kind == Edit::kPerform) out += " = " + std::to_string(e.value);
  }
  return out.empty() ? "(none)" : out;
}

// Whether the last change of parameter id in the whole conversation lies inside a gesture on id
// that is closed again: a beginEdit before it with no endEdit between, and an endEdit after it.
inline bool LastChangeInsideAGesture(const std::vector<Edit>& all, int id)
{
  int change = -1;
  for (int i = 0; i < (int) all.size(); ++i)
    if (all[(size_t) i].id == id && all[(size_t) i].kind == Edit::kPerform) change = i;
  if (change < 0) return false;
  bool begun = false, ended = false;
  for (int i = change - 1; i >= 0 && !begun; --i)
  {
    const Edit& e = all[(size_t) i];
    if (e.id != id || e.kind == Edit::kPerform) continue;
    if (e.kind == Edit::kEnd) break;
    begun = true;
  }
  for (size_t i = (size_t) change + 1; i < all.size(); ++i)
    if (all[i].id == id && all[i].kind != Edit::kPerform)
    {
      ended = all[i].kind == Edit::kEnd;
      break;
    }
  return begun && ended;
}

// One change of parameter id to value among the edits since before the action. VST 3 also wants
// it inside a gesture on that parameter (beginEdit ... endEdit) that is closed again.
inline void ExpectOneChange(PlugUnderTest& plug, const std::vector<Edit>& edits, int id, double value)
{
  const std::vector<double> changes = ChangesOf(edits, id);
  ASSERT_EQ(changes.size(), 1u) << "one change of parameter " << id << " expected; the host was told: " << Describe(edits);
  EXPECT_EQ(changes[0], plug.Carried(value));
  if (plug.ChangesNeedGestures())
  {
    const std::vector<Edit> all = plug.AllEdits();
    EXPECT_TRUE(LastChangeInsideAGesture(all, id))
      << "the change of parameter " << id << " is not inside beginEdit ... endEdit; the host was told: "
      << Describe(all);
  }
}

// The Attack drag: pressed at the knob's centre, moved down 13 pixels in three moves, one repeated
// position, up 2, released.
constexpr int kDragX = 147, kDragY0 = 118;
constexpr int kDragYs[] = {121, 126, 131, 131, 129};

// Expected values: value += dY / (top - bottom) / gearing, per move; a repeated position is no move.
inline std::vector<double> ExpectedDragValues()
{
  std::vector<double> expected;
  double v = 0.5;
  int last = kDragY0;
  for (int y : kDragYs)
  {
    if (y == last) continue;
    v = v + (double) (y - last) / (double) (kAttackKnob.t - kAttackKnob.b) / 4.0;
    expected.push_back(v);
    last = y;
  }
  return expected;
}

// One gesture on Attack (id 1): begin, one change per move with the expected values, end; the
// parameter holds the last value, exactly as told.
inline void ExpectDragGesture(PlugUnderTest& plug, const std::vector<Edit>& edits)
{
  const std::vector<double> expected = ExpectedDragValues();
  ASSERT_EQ(edits.size(), expected.size() + 2) << "begin edit, one change per move, end edit";
  EXPECT_EQ(edits.front().kind, Edit::kBegin);
  EXPECT_EQ(edits.front().id, 1);
  EXPECT_EQ(edits.back().kind, Edit::kEnd);
  EXPECT_EQ(edits.back().id, 1);
  for (size_t i = 0; i < expected.size(); ++i)
  {
    const Edit& e = edits[i + 1];
    EXPECT_EQ(e.kind, Edit::kPerform);
    EXPECT_EQ(e.id, 1);
    EXPECT_NEAR(e.value, expected[i], 1e-6) << "move " << i;
  }
  EXPECT_NEAR(expected[2], 0.45, 1e-12);  // the 13-pixel drag of the design example
  EXPECT_NEAR(plug.Get(1), expected.back(), 1e-6);
  EXPECT_EQ(plug.Get(1), edits[edits.size() - 2].value) << "the host was told another value than the parameter's";
}

// Compares a shown picture with a PNG written by the native side, pixel by pixel, and prints the
// figures.
inline void ExpectSamePicture(const Picture& shown, const std::string& nativePath, const std::string& what)
{
  SCOPED_TRACE(what);
  Picture native;
  ASSERT_TRUE(ReadPng(nativePath, native)) << "cannot read " << nativePath;
  ASSERT_EQ(native.w, shown.w);
  ASSERT_EQ(native.h, shown.h);
  const Difference d = Compare(shown, native);
  std::printf("[ editor   ] %s: window vs native composition, %zu of %d pixels differ, largest channel difference %d\n",
              what.c_str(), d.pixels, shown.w * shown.h, d.largest);
  EXPECT_EQ(d.pixels, 0u) << "first at (" << d.firstX << ", " << d.firstY << "): window 0x" << std::hex << d.firstA
                          << ", native 0x" << d.firstB;
}

}  // namespace editortest

#ifdef TORVO_TEST_CLAP
#include "tests/clap/ClapEditorPlug.h"
#endif
