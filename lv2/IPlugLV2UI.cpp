#include "lv2/IPlugLV2UI.h"

#include <cmath>

#include "editor/IGraphicsWin.h"
#include "effect/EditorLayout.h"
#include "effect/StompSwitch.h"

IPlugLV2UI* IPlugLV2UI::Create(uintptr_t parent, const HostSide& host)
{
  if (!host.write || !parent) return nullptr;
  std::unique_ptr<IPlugLV2UI> ui(new IPlugLV2UI(host));
  if (!ui->Open(parent)) return nullptr;
  return ui.release();
}

IPlugLV2UI::IPlugLV2UI(const HostSide& host) : mHost(host)
{
  IParam* params[PedalParameters::kCount];
  for (int i = 0; i < PedalParameters::kCount; ++i) params[i] = &mParams[i];
  PedalParameters::Define(params);
}

bool IPlugLV2UI::Open(uintptr_t parent)
{
  mGraphics.reset(MakePedalEditor(this, &mStompSwitch, &mLedIndex));
  for (int i = 0; i < PedalParameters::kCount; ++i) mGraphics->OnParamFromPlugin(i, mParams[i].ToNormalized(), true);
  mGraphics->CreateSurface();
  ShowEffect();
  HWND window = mGraphics->OpenWindow((HWND) parent);
  if (!window) return false;
  mWidget = mGraphics->WindowSystem().NativeWindow(window);
  if (!mWidget)
  {
    mGraphics->CloseWindow();
    return false;
  }
  // Hosts that size their container by the UI learn the size here.
  if (mHost.resize && mHost.resize->ui_resize) mHost.resize->ui_resize(mHost.resize->handle, mGraphics->Width(), mGraphics->Height());
  return true;
}

IPlugLV2UI::~IPlugLV2UI()
{
  // A gesture the host saw begin is ended before the editor goes.
  for (int i = 0; i < PedalParameters::kCount; ++i)
    if (mGesture[i]) Touch(i, false);
  if (mGraphics) mGraphics->CloseWindow();
  mGraphics.reset();
}

IParam* IPlugLV2UI::GetParam(int idx)
{
  return idx >= 0 && idx < PedalParameters::kCount ? &mParams[idx] : nullptr;
}

const IParam* IPlugLV2UI::GetParam(int idx) const
{
  return idx >= 0 && idx < PedalParameters::kCount ? &mParams[idx] : nullptr;
}

void IPlugLV2UI::PortEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
  if (format != 0 || bufferSize != sizeof(float) || !buffer) return;
  if (port < kFirstControlPort || port >= kFirstControlPort + PedalParameters::kCount) return;
  const int idx = (int) (port - kFirstControlPort);
  double v = *static_cast<const float*>(buffer);
  if (std::isnan(v)) return;
  v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  mParams[idx].SetFromNormalized(v);
  if (mGraphics) mGraphics->OnParamFromPlugin(idx, v, true);
  if (idx == PedalParameters::kEffect) ShowEffect();
}

int IPlugLV2UI::Idle()
{
  if (mGraphics) mGraphics->Idle();
  return 0;
}

void IPlugLV2UI::Touch(int idx, bool grabbed)
{
  mGesture[idx] = grabbed;
  if (mHost.touch && mHost.touch->touch)
    mHost.touch->touch(mHost.touch->handle, kFirstControlPort + (uint32_t) idx, grabbed);
}

void IPlugLV2UI::BeginParamGesture(int idx)
{
  if (idx < 0 || idx >= PedalParameters::kCount || mGesture[idx]) return;
  Touch(idx, true);
}

void IPlugLV2UI::EndParamGesture(int idx)
{
  if (idx < 0 || idx >= PedalParameters::kCount || !mGesture[idx]) return;
  Touch(idx, false);
}

void IPlugLV2UI::SetParameterFromGUI(int idx, double normalizedValue)
{
  if (idx < 0 || idx >= PedalParameters::kCount) return;
  float value;
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mParams[idx].SetFromNormalized(normalizedValue);
    value = (float) mParams[idx].ToNormalized();
    if (idx == PedalParameters::kEffect) ShowEffect();
  }
  const bool lone = !mGesture[idx];
  if (lone) Touch(idx, true);
  mHost.write(mHost.controller, kFirstControlPort + (uint32_t) idx, sizeof(float), 0, &value);
  if (lone) Touch(idx, false);
}

void IPlugLV2UI::RefreshEditorRect(int width, int height)
{
  if (mHost.resize && mHost.resize->ui_resize) mHost.resize->ui_resize(mHost.resize->handle, width, height);
}

IGraphicsLink* IPlugLV2UI::GetGraphics() const { return mGraphics.get(); }

void IPlugLV2UI::ShowEffect()
{
  if (mGraphics) mGraphics->SetControlValue(mLedIndex, mParams[PedalParameters::kEffect].Value() >= 0.5 ? 1.0 : 0.0);
}
