// The LV2 user interface as a host makes and feeds it, beyond the scenarios all formats share
// (EditorX11Tests.cpp): what it refuses to be made with, and the port notifications a host should
// not send (another port, another format, a NaN, a value out of range), which leave the editor
// as it was or limit the value as the plug-in does.

#ifdef TORVO_TEST_LV2

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/x11/X11EditorFixture.h"

using namespace x11editor;

namespace
{
class X11Lv2Ui : public X11Editor
{
protected:
  Lv2Plug& Lv2() { return static_cast<Lv2Plug&>(*plug); }
};
INSTANTIATE_TEST_SUITE_P(Lv2, X11Lv2Ui, ::testing::Values(Format::kLv2), FormatNamer());

void NoWrite(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
}  // namespace

// Made for another plug-in, without the host's window, without a way to write or to return its
// widget: no UI, and nothing left in the host's window.
TEST_P(X11Lv2Ui, RefusesToBeMadeWithoutWhatItNeeds)
{
  const LV2UI_Descriptor* ui = EditorLv2Binaries().ui;
  const xcb_window_t target = display.MakeWindow(frame, 265, 8, kEditorW, kEditorH, 0x404040);
  const LV2_Feature parent = {LV2_UI__parent, (void*) (uintptr_t) target};
  const LV2_Feature idle = {LV2_UI__idleInterface, nullptr};
  const LV2_Feature* const withParent[] = {&parent, &idle, nullptr};
  const LV2_Feature* const withoutParent[] = {&idle, nullptr};
  struct Case
  {
    const char* what;
    const char* pluginUri;
    LV2UI_Write_Function write;
    const LV2_Feature* const* features;
    bool widget;
  };
  const Case cases[] = {
    {"another plug-in's URI", "urn:torvo-mell:other", NoWrite, withParent, true},
    {"no plug-in URI", nullptr, NoWrite, withParent, true},
    {"no ui:parent", kLv2PluginUri, NoWrite, withoutParent, true},
    {"no features at all", kLv2PluginUri, NoWrite, nullptr, true},
    {"no write_function", kLv2PluginUri, nullptr, withParent, true},
    {"no place for the widget", kLv2PluginUri, NoWrite, withParent, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    host.Run([&] {
      handle = ui->instantiate(ui, c.pluginUri, EditorLv2Binaries().bundle.c_str(), c.write, nullptr,
                               c.widget ? &widget : nullptr, c.features);
      if (handle) ui->cleanup(handle);
    });
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(display.Children(target).empty()) << "a refused UI left a window";
  }
  // The same UI with all it needs opens there.
  LV2UI_Handle handle = nullptr;
  LV2UI_Widget widget = nullptr;
  host.Run([&] {
    handle = ui->instantiate(ui, kLv2PluginUri, EditorLv2Binaries().bundle.c_str(), NoWrite, nullptr, &widget, withParent);
  });
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(display.Children(target).size(), 1u);
  host.Run([&] { ui->cleanup(handle); });
  EXPECT_TRUE(display.Children(target).empty()) << "cleanup left the window";
}

// Notifications a host should not send change nothing on screen; a value out of range shows as
// the nearest end of the range, as the plug-in limits it.
TEST_P(X11Lv2Ui, PortNotificationsOutsideTheProtocolChangeNothing)
{
  const Picture before = display.Capture(editor);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float low = 0.0f, half = 0.5f;
  const double wide = 0.0;
  struct Case
  {
    const char* what;
    uint32_t port, size, format;
    const void* buffer;
  };
  const Case cases[] = {
    {"an audio port", 2, sizeof(float), 0, &low},
    {"a port past the controls", 8, sizeof(float), 0, &low},
    {"another format", kLv2FirstControl + 1, sizeof(float), 1, &low},
    {"a double's size", kLv2FirstControl + 1, sizeof(double), 0, &wide},
    {"no buffer", kLv2FirstControl + 1, sizeof(float), 0, nullptr},
    {"NaN", kLv2FirstControl + 1, sizeof(float), 0, &nan},
    {"the value it has", kLv2FirstControl + 1, sizeof(float), 0, &half},
  };
  for (const Case& c : cases) Lv2().RawPortEvent(c.port, c.size, c.format, c.buffer);
  host.WaitIdles(3);
  EXPECT_EQ(display.Capture(editor).px, before.px) << "the editor changed";

  // Out of range: Attack at 7.5 shows as at 1, at -3 as at 0.
  const float seven = 7.5f, minusThree = -3.0f;
  plug->Set(1, 1.0);
  host.WaitIdles(3);
  const Picture atOne = display.Capture(editor);
  plug->Set(1, 0.0);
  host.WaitIdles(3);
  const Picture atZero = display.Capture(editor);
  Lv2().RawPortEvent(kLv2FirstControl + 1, sizeof(float), 0, &seven);
  host.WaitIdles(3);
  EXPECT_EQ(display.Capture(editor).px, atOne.px);
  Lv2().RawPortEvent(kLv2FirstControl + 1, sizeof(float), 0, &minusThree);
  host.WaitIdles(3);
  EXPECT_EQ(display.Capture(editor).px, atZero.px);
  EXPECT_TRUE(plug->Edits().empty()) << "the UI wrote back what the host told it";
}

#endif
