// The LV2 DSP binary's one export: lv2_descriptor, the descriptor of its one plug-in. It needs no
// host feature and offers no extension data.

#include <lv2/core/lv2.h>

#include <new>

#include "lv2/IPlugLV2.h"

namespace
{

IPlugLV2* Shell(LV2_Handle instance) { return static_cast<IPlugLV2*>(instance); }

LV2_Handle Instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
  try
  {
    return IPlugLV2::Create(sampleRate);
  }
  catch (...)
  {
    // Nothing may cross the C boundary to the host: an instance that could not be made is none.
    return nullptr;
  }
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data)
{
  if (instance) Shell(instance)->ConnectPort(port, data);
}

void Activate(LV2_Handle instance)
{
  if (instance) Shell(instance)->Activate();
}

void Run(LV2_Handle instance, uint32_t frames)
{
  if (instance) Shell(instance)->Run(frames);
}

void Deactivate(LV2_Handle instance)
{
  if (instance) Shell(instance)->Deactivate();
}

void Cleanup(LV2_Handle instance) { delete Shell(instance); }

const void* ExtensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
  IPlugLV2::kUri, Instantiate, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData,
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
  return index == 0 ? &kDescriptor : nullptr;
}
