#pragma once
// What the editor knows of its owner, and all it asks of it: the parameters it shows (their
// definitions and current values, read under the owner's mutex), the gestures it reports (begin,
// the values set, end) and its size. In the plug-in's own process the plug-in object is the owner;
// an editor that lives apart from the sound (a user interface in another binary or process) gets an
// owner that carries the same calls over the host's protocol. The editor includes nothing else of
// the framework's plug-in base.

#include <mutex>

class IGraphicsLink;
class IParam;

class IEditorOwner
{
public:
  virtual ~IEditorOwner() {}

  virtual int NParams() const = 0;
  // Null outside 0 .. NParams() - 1.
  virtual IParam* GetParam(int idx) = 0;
  virtual const IParam* GetParam(int idx) const = 0;

  // A gesture on a control: begin, any number of values (normalised, already checked to be a
  // parameter index), end.
  virtual void BeginParamGesture(int idx) = 0;
  virtual void SetParameterFromGUI(int idx, double normalizedValue) = 0;
  virtual void EndParamGesture(int idx) = 0;

  // The editor's size changed.
  virtual void RefreshEditorRect(int width, int height) = 0;
  // The graphics the owner holds (the editor's own), or null.
  virtual IGraphicsLink* GetGraphics() const = 0;
  // Held while parameter values are read or written.
  virtual std::recursive_mutex& Mutex() = 0;
};
