#pragma once
// The pedal's editor as an LV2 user interface (ui:X11UI), in a binary of its own: the editor's
// owner on the LV2 port protocol. It holds no sound and shares no memory with the plug-in
// instance (a host may run it in another process): it knows the four control values from the
// host's port_event calls and sends the editor's changes through the host's write_function, inside
// ui:touch begin and end where the host offers touch (a lone change, such as a footswitch press or
// a typed value, gets a touch of its own).
//
// The editor window is a child of the host's ui:parent, fixed at 213 x 326; the host drives it
// through the idle interface (events of the editor's X connection, and its redraw tick at its own
// rate however often the host idles).
//
// Threads: the host makes every call of one interface on its UI thread.

#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "effect/PedalParameters.h"
#include "framework/IEditorOwner.h"
#include "framework/IParam.h"
#include "lv2/Lv2Ids.h"

class IGraphicsWin;
class StompSwitch;

class IPlugLV2UI final : public IEditorOwner
{
public:
  // The control ports of the plug-in, in parameter order.
  static constexpr uint32_t kFirstControlPort = 4;
  static constexpr const char* kUri = Lv2Ids::kUi;

  struct HostSide
  {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;    // optional
    const LV2UI_Resize* resize = nullptr;  // optional
  };

  // The editor opened into the host's window `parent` (an X11 window id). Null when it could not
  // open (no display, a parent that does not exist) or the host's side lacks write_function.
  static IPlugLV2UI* Create(uintptr_t parent, const HostSide& host);
  ~IPlugLV2UI() override;

  // The editor's window as the host embeds it (its X11 window id).
  uintptr_t Widget() const { return mWidget; }

  // The host's news of a port: a float control value (format 0) of one of the four control
  // ports, as normalised; out-of-range values are limited, NaN and everything else ignored.
  void PortEvent(uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer);
  // One iteration of the host's idle loop: 0, the editor stays shown.
  int Idle();

  // ---- IEditorOwner ----
  int NParams() const override { return PedalParameters::kCount; }
  IParam* GetParam(int idx) override;
  const IParam* GetParam(int idx) const override;
  void BeginParamGesture(int idx) override;
  void SetParameterFromGUI(int idx, double normalizedValue) override;
  void EndParamGesture(int idx) override;
  void RefreshEditorRect(int width, int height) override;
  IGraphicsLink* GetGraphics() const override;
  std::recursive_mutex& Mutex() override { return mMutex; }

private:
  explicit IPlugLV2UI(const HostSide& host);
  bool Open(uintptr_t parent);
  void Touch(int idx, bool grabbed);
  // The footswitch LED shows "Effect".
  void ShowEffect();

  HostSide mHost;
  std::recursive_mutex mMutex;
  IParam mParams[PedalParameters::kCount];
  bool mGesture[PedalParameters::kCount] = {};
  std::unique_ptr<StompSwitch> mStompSwitch;  // kept while the graphics live (declared first, gone last)
  std::unique_ptr<IGraphicsWin> mGraphics;
  int mLedIndex = 0;
  uintptr_t mWidget = 0;
};
