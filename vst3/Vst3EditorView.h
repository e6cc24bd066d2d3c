#pragma once
// The VST 3 editor view: the pedal's editor (the same one VST 2 hosts open) inside the host's
// window, a Win32 child window ("HWND") on Windows and an X11 child window ("X11EmbedWindowID") on
// Linux, at its one fixed size.
//
// On Linux nothing runs the editor by itself: the view takes the host's run loop (IRunLoop, from
// the plug-in frame, else from the factory's host context) and registers a timer and the editor's
// X connection there; both drive the editor as VST 2's effEditIdle does. Without a run loop the
// editor still shows, but only redraws when the host calls the view.
//
// Threads: hosts call a view on their UI thread only.

#include <atomic>

#include "vst3/Vst3Abi.h"

class IPlugVST3;

class Vst3EditorView final : public vst3::IPlugView, public vst3::ITimerHandler, public vst3::IEventHandler
{
public:
  static constexpr vst3::TimerInterval kTimerMs = 20;

  // Holds a reference to owner for its whole life.
  explicit Vst3EditorView(IPlugVST3* owner);

  // ---- FUnknown ----
  vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 VST3_API addRef() override;
  vst3::uint32 VST3_API release() override;

  // ---- IPlugView ----
  vst3::tresult VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult VST3_API attached(void* parent, vst3::FIDString type) override;
  vst3::tresult VST3_API removed() override;
  vst3::tresult VST3_API onWheel(float distance) override;
  vst3::tresult VST3_API onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult VST3_API onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult VST3_API getSize(vst3::ViewRect* size) override;
  vst3::tresult VST3_API onSize(vst3::ViewRect* newSize) override;
  vst3::tresult VST3_API onFocus(vst3::TBool state) override;
  vst3::tresult VST3_API setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult VST3_API canResize() override;
  vst3::tresult VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;

  // ---- ITimerHandler, IEventHandler (Linux run loop) ----
  void VST3_API onTimer() override;
  void VST3_API onFDIsSet(vst3::FileDescriptor fd) override;

private:
  ~Vst3EditorView();
  void StartRunLoop();
  void StopRunLoop();
  void Idle();
  vst3::tresult Key(vst3::char16 key, vst3::int16 keyCode, bool down);

  std::atomic<vst3::uint32> mRefs{1};
  IPlugVST3* mOwner;
  vst3::IPlugFrame* mFrame = nullptr;
  vst3::IRunLoop* mRunLoop = nullptr;
  bool mTimerRegistered = false;
  bool mHandlerRegistered = false;
  bool mAttached = false;
};

// The host context the factory was given (IPluginFactory3::setHostContext), where a view looks for
// the run loop when its frame has none. Set keeps a reference (null drops it); get returns a new
// reference, or null.
void SetVst3FactoryHostContext(vst3::FUnknown* context);
vst3::FUnknown* Vst3FactoryHostContext();
