#include "vst3/Vst3EditorView.h"

#include <cstring>
#include <mutex>

#include "vst3/IPlugVST3.h"

using namespace vst3;

namespace
{
#if defined(_WIN32)
constexpr const char* kPlatformType = kPlatformTypeHWND;
#else
constexpr const char* kPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

std::mutex& ContextMutex()
{
  static std::mutex mutex;
  return mutex;
}
FUnknown* gFactoryContext = nullptr;
}  // namespace

void SetVst3FactoryHostContext(FUnknown* context)
{
  std::lock_guard<std::mutex> lock(ContextMutex());
  if (context) context->addRef();
  if (gFactoryContext) gFactoryContext->release();
  gFactoryContext = context;
}

FUnknown* Vst3FactoryHostContext()
{
  std::lock_guard<std::mutex> lock(ContextMutex());
  if (gFactoryContext) gFactoryContext->addRef();
  return gFactoryContext;
}

Vst3EditorView::Vst3EditorView(IPlugVST3* owner) : mOwner(owner) { mOwner->addRef(); }

Vst3EditorView::~Vst3EditorView()
{
  // A host that released the view while attached: close the editor. References the run loop
  // gives back while it lets go of the handlers must not reach zero a second time.
  mRefs = 1u << 30;
  if (mAttached) removed();
  setFrame(nullptr);
  mOwner->release();
}

tresult VST3_API Vst3EditorView::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  void* found = nullptr;
  if (IID_FUnknown.Matches(iid) || IID_IPlugView.Matches(iid))
    found = static_cast<IPlugView*>(this);
  else if (IID_ITimerHandler.Matches(iid))
    found = static_cast<ITimerHandler*>(this);
  else if (IID_IEventHandler.Matches(iid))
    found = static_cast<IEventHandler*>(this);
  *obj = found;
  if (!found) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 VST3_API Vst3EditorView::addRef() { return ++mRefs; }

uint32 VST3_API Vst3EditorView::release()
{
  const uint32 left = --mRefs;
  if (left == 0) delete this;
  return left;
}

tresult VST3_API Vst3EditorView::isPlatformTypeSupported(FIDString type)
{
  return type && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult VST3_API Vst3EditorView::attached(void* parent, FIDString type)
{
  if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kInvalidArgument;
  if (mAttached || !mOwner->ClaimEditor(this)) return kResultFalse;
  AEffect* effect = mOwner->Effect()->GetAEffect();
  if (IPlugVST::VSTDispatcher(effect, effEditOpen, 0, 0, parent, 0.0f) != 1)
  {
    mOwner->ReleaseEditor(this);
    return kResultFalse;
  }
  mAttached = true;
  StartRunLoop();
  return kResultTrue;
}

tresult VST3_API Vst3EditorView::removed()
{
  if (!mAttached) return kResultFalse;
  StopRunLoop();
  IPlugVST::VSTDispatcher(mOwner->Effect()->GetAEffect(), effEditClose, 0, 0, nullptr, 0.0f);
  mOwner->ReleaseEditor(this);
  mAttached = false;
  return kResultTrue;
}

tresult VST3_API Vst3EditorView::onWheel(float) { return kResultFalse; }

tresult Vst3EditorView::Key(char16 key, int16 keyCode, bool down)
{
  if (!mAttached) return kResultFalse;
  // The key codes are VST 2's virtual keys; the character goes as VST 2's index does.
  const VstIntPtr used = IPlugVST::VSTDispatcher(mOwner->Effect()->GetAEffect(), down ? effEditKeyDown : effEditKeyUp,
                                                 (VstInt32) key, (VstIntPtr) keyCode, nullptr, 0.0f);
  return used == 1 ? kResultTrue : kResultFalse;
}

tresult VST3_API Vst3EditorView::onKeyDown(char16 key, int16 keyCode, int16) { return Key(key, keyCode, true); }

tresult VST3_API Vst3EditorView::onKeyUp(char16 key, int16 keyCode, int16) { return Key(key, keyCode, false); }

tresult VST3_API Vst3EditorView::getSize(ViewRect* size)
{
  if (!size) return kInvalidArgument;
  IGraphicsLink* graphics = mOwner->Effect()->GetGraphics();
  if (!graphics) return kInternalError;
  size->left = 0;
  size->top = 0;
  size->right = graphics->Width();
  size->bottom = graphics->Height();
  return kResultTrue;
}

tresult VST3_API Vst3EditorView::onSize(ViewRect* newSize) { return newSize ? kResultTrue : kInvalidArgument; }

tresult VST3_API Vst3EditorView::onFocus(TBool) { return kResultTrue; }

tresult VST3_API Vst3EditorView::setFrame(IPlugFrame* frame)
{
  if (frame == mFrame) return kResultTrue;
  if (frame) frame->addRef();
  if (mFrame) mFrame->release();
  mFrame = frame;
  return kResultTrue;
}

tresult VST3_API Vst3EditorView::canResize() { return kResultFalse; }

tresult VST3_API Vst3EditorView::checkSizeConstraint(ViewRect* rect)
{
  // One size only: whatever is asked, this is it.
  if (rect) getSize(rect);
  return kResultFalse;
}

void VST3_API Vst3EditorView::onTimer()
{
  mOwner->DeliverPendingRestart();
  Idle();
}

void VST3_API Vst3EditorView::onFDIsSet(FileDescriptor)
{
  Idle();
  // A connection that failed (the X server went away) stays readable for ever: stop watching it
  // rather than have the host's loop call us without end. The timer goes on; the editor is closed
  // by the host as usual.
  IGraphicsLink* graphics = mOwner->Effect()->GetGraphics();
  if (mHandlerRegistered && mRunLoop && (!graphics || graphics->EventSource() < 0))
  {
    mHandlerRegistered = false;
    mRunLoop->unregisterEventHandler(this);
  }
}

void Vst3EditorView::Idle()
{
  if (mAttached) IPlugVST::VSTDispatcher(mOwner->Effect()->GetAEffect(), effEditIdle, 0, 0, nullptr, 0.0f);
}

void Vst3EditorView::StartRunLoop()
{
#if !defined(_WIN32)
  if (mRunLoop) return;
  IRunLoop* loop = nullptr;
  if (mFrame) mFrame->queryInterface(IID_IRunLoop.Data(), reinterpret_cast<void**>(&loop));
  if (!loop)
  {
    if (FUnknown* context = Vst3FactoryHostContext())
    {
      context->queryInterface(IID_IRunLoop.Data(), reinterpret_cast<void**>(&loop));
      context->release();
    }
  }
  if (!loop) return;
  mRunLoop = loop;
  mTimerRegistered = mRunLoop->registerTimer(this, kTimerMs) == kResultOk;
  IGraphicsLink* graphics = mOwner->Effect()->GetGraphics();
  const int fd = graphics ? graphics->EventSource() : -1;
  if (fd >= 0) mHandlerRegistered = mRunLoop->registerEventHandler(this, fd) == kResultOk;
#endif
}

void Vst3EditorView::StopRunLoop()
{
  if (!mRunLoop) return;
  if (mTimerRegistered) mRunLoop->unregisterTimer(this);
  if (mHandlerRegistered) mRunLoop->unregisterEventHandler(this);
  mTimerRegistered = false;
  mHandlerRegistered = false;
  mRunLoop->release();
  mRunLoop = nullptr;
}
