// The LV2 UI binary's one export: lv2ui_descriptor, the descriptor of its one X11 user interface.
// It needs the host's ui:parent (the window to open in) and drives the editor through the idle
// interface; ui:touch and ui:resize are used where the host offers them. Nothing else of the host
// is taken: no instance access, no data access.

#include <lv2/ui/ui.h>

#include <cstring>
#include <new>

#include "lv2/IPlugLV2UI.h"

namespace
{

IPlugLV2UI* Ui(LV2UI_Handle handle) { return static_cast<IPlugLV2UI*>(handle); }

const void* FeatureData(const LV2_Feature* const* features, const char* uri, bool* present = nullptr)
{
  if (present) *present = false;
  if (!features) return nullptr;
  for (const LV2_Feature* const* f = features; *f; ++f)
    if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0)
    {
      if (present) *present = true;
      return (*f)->data;
    }
  return nullptr;
}

LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
  if (!pluginUri || std::strcmp(pluginUri, Lv2Ids::kPlugin) != 0 || !widget) return nullptr;
  const uintptr_t parent = (uintptr_t) FeatureData(features, LV2_UI__parent);
  IPlugLV2UI::HostSide host;
  host.write = write;
  host.controller = controller;
  host.touch = static_cast<const LV2UI_Touch*>(FeatureData(features, LV2_UI__touch));
  host.resize = static_cast<const LV2UI_Resize*>(FeatureData(features, LV2_UI__resize));
  try
  {
    IPlugLV2UI* ui = IPlugLV2UI::Create(parent, host);
    if (ui) *widget = (LV2UI_Widget) ui->Widget();
    return ui;
  }
  catch (...)
  {
    // Nothing may cross the C boundary to the host: a user interface that could not be made is none.
    return nullptr;
  }
}

void Cleanup(LV2UI_Handle handle) { delete Ui(handle); }

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
{
  if (handle) Ui(handle)->PortEvent(port, bufferSize, format, buffer);
}

int Idle(LV2UI_Handle handle) { return handle ? Ui(handle)->Idle() : 1; }

const LV2UI_Idle_Interface kIdleInterface = {Idle};

const void* ExtensionData(const char* uri)
{
  return uri && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdleInterface : nullptr;
}

const LV2UI_Descriptor kDescriptor = {IPlugLV2UI::kUri, Instantiate, Cleanup, PortEvent, ExtensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
  return index == 0 ? &kDescriptor : nullptr;
}
