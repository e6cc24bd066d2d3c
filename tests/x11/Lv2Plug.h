#pragma once
// The LV2 format in the editor scenarios: the bundle's DSP binary and its user interface's binary,
// each loaded with dlopen as a host loads them, talking only through the port protocol (the UI
// gets no instance access). The host's side here: the four control values (what the host would
// save), port_event to the UI when the host sets one (and, at the next idle, as the echo of what
// the UI wrote), write_function and ui:touch recorded as the editor's edits, and the UI's idle
// call in every round of the host's editor thread.
//
// TORVO_LV2_BUNDLE names the bundle (default: the tree's).

#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/wine/EditorFormats.h"
#include "tests/x11/X11Host.h"

namespace editortest
{

constexpr const char* kLv2PluginUri = "urn:torvo-mell:fuzz";
constexpr const char* kLv2UiUri = "urn:torvo-mell:fuzz:ui";
constexpr uint32_t kLv2FirstControl = 4;       // in_l, in_r, out_l, out_r, then the controls
constexpr float kLv2Defaults[4] = {0.5f, 0.5f, 1.0f, 1.0f};

// The bundle's two binaries, loaded once and kept to the end of the process, as hosts keep them.
struct Lv2Binaries
{
  std::string bundle;
  const LV2_Descriptor* dsp = nullptr;
  const LV2UI_Descriptor* ui = nullptr;
  std::string error;
};

inline Lv2Binaries& EditorLv2Binaries()
{
  static Lv2Binaries* binaries = nullptr;
  if (binaries) return *binaries;
  binaries = new Lv2Binaries;
  const char* env = std::getenv("TORVO_LV2_BUNDLE");
  binaries->bundle = env && *env ? env : TORVO_LV2_BUNDLE_DIR;
  void* dsp = dlopen((binaries->bundle + "/Torvo-Mell.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  void* ui = dlopen((binaries->bundle + "/Torvo-Mell_ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dsp || !ui)
  {
    binaries->error = std::string("dlopen: ") + dlerror();
    return *binaries;
  }
  typedef const LV2_Descriptor* (*DspEntry)(uint32_t);
  typedef const LV2UI_Descriptor* (*UiEntry)(uint32_t);
  DspEntry dspEntry = reinterpret_cast<DspEntry>(dlsym(dsp, "lv2_descriptor"));
  UiEntry uiEntry = reinterpret_cast<UiEntry>(dlsym(ui, "lv2ui_descriptor"));
  binaries->dsp = dspEntry ? dspEntry(0) : nullptr;
  binaries->ui = uiEntry ? uiEntry(0) : nullptr;
  if (!binaries->dsp || std::string(binaries->dsp->URI) != kLv2PluginUri) binaries->error = "no plug-in descriptor";
  else if (!binaries->ui || std::string(binaries->ui->URI) != kLv2UiUri) binaries->error = "no UI descriptor";
  return *binaries;
}

class Lv2Plug : public PlugUnderTest
{
public:
  explicit Lv2Plug(x11host::EditorThread* host) : mHost(host), mBinaries(EditorLv2Binaries())
  {
    for (int i = 0; i < 4; ++i) mValues[i] = kLv2Defaults[i];
    if (!mBinaries.error.empty())
    {
      mError = "LV2 bundle " + mBinaries.bundle + ": " + mBinaries.error;
      return;
    }
    const LV2_Feature* const none[] = {nullptr};
    mInstance = mBinaries.dsp->instantiate(mBinaries.dsp, 44100.0, mBinaries.bundle.c_str(), none);
    if (!mInstance)
    {
      mError = "instantiate gave no instance";
      return;
    }
    for (uint32_t i = 0; i < 4; ++i) mBinaries.dsp->connect_port(mInstance, kLv2FirstControl + i, &mPorts[i]);
    mBinaries.dsp->activate(mInstance);
    mTouch.handle = this;
    mTouch.touch = &Lv2Plug::OnTouch;
    mResize.handle = this;
    mResize.ui_resize = &Lv2Plug::OnResize;
  }
  ~Lv2Plug() override
  {
    if (mUi) Close();
    if (mInstance)
    {
      mBinaries.dsp->deactivate(mInstance);
      mBinaries.dsp->cleanup(mInstance);
    }
  }

  Format Kind() const override { return Format::kLv2; }

  // LV2 hosts learn the size from the UI itself (ui:resize) once it is made.
  bool EditorRect(Rect* r) override
  {
    if (!mUi || mSize.first <= 0) return false;
    *r = Rect{0, 0, mSize.second, mSize.first};
    return true;
  }

  // The UI made in parent with ui:parent, ui:touch, ui:resize and ui:idleInterface, told the four
  // values, and idled from then on.
  bool Open(void* parent) override
  {
    if (mUi) Close();
    OnUi([&] {
      const LV2_Feature parentFeature = {LV2_UI__parent, parent};
      const LV2_Feature touchFeature = {LV2_UI__touch, &mTouch};
      const LV2_Feature resizeFeature = {LV2_UI__resize, &mResize};
      const LV2_Feature idleFeature = {LV2_UI__idleInterface, nullptr};
      const LV2_Feature* const features[] = {&parentFeature, &touchFeature, &resizeFeature, &idleFeature, nullptr};
      LV2UI_Widget widget = nullptr;
      mUi = mBinaries.ui->instantiate(mBinaries.ui, kLv2PluginUri, mBinaries.bundle.c_str(), &Lv2Plug::OnWrite, this,
                                      &widget, features);
      if (!mUi) return;
      mWidget = (uintptr_t) widget;
      mIdle = static_cast<const LV2UI_Idle_Interface*>(mBinaries.ui->extension_data(LV2_UI__idleInterface));
      for (uint32_t i = 0; i < 4; ++i)
      {
        const float v = mValues[i];
        mBinaries.ui->port_event(mUi, kLv2FirstControl + i, sizeof(float), 0, &v);
      }
    });
    if (!mUi) return false;
    EXPECT_NE(mIdle, nullptr) << "the UI offers no idle interface";
    EXPECT_NE(mWidget, 0u) << "the UI gave no widget";
    mHost->Idle(this, [this] { IdleRound(); });
    return true;
  }
  void Close() override
  {
    mHost->Forget(this);
    OnUi([&] {
      if (mUi) mBinaries.ui->cleanup(mUi);
      mUi = nullptr;
      mIdle = nullptr;
    });
  }
  // LV2 hosts pass no keys on: the UI's window takes them itself.
  bool Key(bool, int, int) override { return false; }

  double Get(int id) override { return mValues[id]; }
  void Set(int id, double value) override
  {
    const float v = (float) value;
    mValues[id] = v;
    OnUi([&] {
      if (mUi) mBinaries.ui->port_event(mUi, kLv2FirstControl + (uint32_t) id, sizeof(float), 0, &v);
    });
  }
  double Carried(double value) const override { return (float) value; }
  std::string DisplayText(int id) override
  {
    const float v = mValues[id];
    if (id >= 2) return v >= 0.5f ? "On" : "Off";
    return std::to_string(v);
  }

  void Process(float** ins, float** outs, int frames) override
  {
    for (int i = 0; i < 4; ++i) mPorts[i] = mValues[i];
    mBinaries.dsp->connect_port(mInstance, 0, ins[0]);
    mBinaries.dsp->connect_port(mInstance, 1, ins[1]);
    mBinaries.dsp->connect_port(mInstance, 2, outs[0]);
    mBinaries.dsp->connect_port(mInstance, 3, outs[1]);
    mBinaries.dsp->run(mInstance, (uint32_t) frames);
  }

  std::vector<Edit> Edits() override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::vector<Edit>(mEdits.begin() + (long) std::min(mMark, mEdits.size()), mEdits.end());
  }
  std::vector<Edit> AllEdits() override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEdits;
  }
  void ClearEdits() override
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mMark = mEdits.size();
  }

  // A port_event of the host's as it stands, on the UI thread (for what a host should not send).
  void RawPortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
  {
    OnUi([&] {
      if (mUi) mBinaries.ui->port_event(mUi, port, size, format, buffer);
    });
  }
  // The UI's widget as instantiate gave it (its X11 window id).
  uintptr_t Widget() const { return mWidget; }
  // What the UI did wrong by the protocol: writes to other ports or in another form.
  int BadWrites() const { return mBadWrites; }
  // idle() answers that asked the host to close the UI.
  int CloseRequests() const { return mCloseRequests; }

private:
  // One round of the host's idle loop: the echoes of what the UI wrote, then the UI's idle.
  void IdleRound()
  {
    std::vector<std::pair<uint32_t, float>> echoes;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      echoes.swap(mEchoes);
    }
    if (!mUi) return;
    for (const auto& e : echoes) mBinaries.ui->port_event(mUi, e.first, sizeof(float), 0, &e.second);
    if (mIdle && mIdle->idle(mUi) != 0) ++mCloseRequests;
  }

  static void OnWrite(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
  {
    Lv2Plug* self = static_cast<Lv2Plug*>(controller);
    if (port < kLv2FirstControl || port >= kLv2FirstControl + 4 || size != sizeof(float) || protocol != 0 || !buffer)
    {
      ++self->mBadWrites;
      return;
    }
    const float v = *static_cast<const float*>(buffer);
    const int id = (int) (port - kLv2FirstControl);
    self->mValues[id] = v;
    std::lock_guard<std::mutex> lock(self->mMutex);
    self->mEdits.push_back(Edit{Edit::kPerform, id, v});
    self->mEchoes.emplace_back(port, v);
  }
  static void OnTouch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
  {
    Lv2Plug* self = static_cast<Lv2Plug*>(handle);
    std::lock_guard<std::mutex> lock(self->mMutex);
    self->mEdits.push_back(Edit{grabbed ? Edit::kBegin : Edit::kEnd, (int) port - (int) kLv2FirstControl, 0.0});
  }
  static int OnResize(LV2UI_Feature_Handle handle, int width, int height)
  {
    static_cast<Lv2Plug*>(handle)->mSize = {height, width};
    return 0;
  }

  x11host::EditorThread* mHost;
  Lv2Binaries& mBinaries;
  LV2_Handle mInstance = nullptr;
  LV2UI_Handle mUi = nullptr;
  const LV2UI_Idle_Interface* mIdle = nullptr;
  uintptr_t mWidget = 0;
  LV2UI_Touch mTouch = {};
  LV2UI_Resize mResize = {};
  std::pair<int, int> mSize{0, 0};  // height, width as the UI asked
  std::atomic<float> mValues[4];
  float mPorts[4] = {};
  std::mutex mMutex;
  std::vector<Edit> mEdits;
  size_t mMark = 0;
  std::vector<std::pair<uint32_t, float>> mEchoes;
  std::atomic<int> mBadWrites{0};
  std::atomic<int> mCloseRequests{0};
};

inline Lv2Plug* AsLv2(PlugUnderTest* p)
{
  return p && p->Kind() == Format::kLv2 ? static_cast<Lv2Plug*>(p) : nullptr;
}

}  // namespace editortest
