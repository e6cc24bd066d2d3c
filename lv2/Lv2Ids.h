#pragma once
// The URIs hosts know the pedal's LV2 plug-in and user interface by. Hosts store them in their
// sessions: never change them.

namespace Lv2Ids
{
constexpr const char* kPlugin = "urn:torvo-mell:fuzz";
constexpr const char* kUi = "urn:torvo-mell:fuzz:ui";
}  // namespace Lv2Ids
