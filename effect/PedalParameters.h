#pragma once
// The pedal's four parameters, defined in one place for the plug-in (its sound and its state) and
// for an editor that lives apart from it (an LV2 user interface in its own binary): names, ranges,
// defaults and value texts.

class IParam;

namespace PedalParameters
{
enum Index
{
  kLevel = 0,
  kAttack,
  kEffect,
  kCabinet,
  kCount
};

// Gives params[i] the definition of parameter i.
void Define(IParam* const (&params)[kCount]);
}  // namespace PedalParameters
