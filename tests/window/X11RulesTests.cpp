// The X11 window system's rules that need no display: key symbols to characters and virtual
// keys, the modifier columns of the keyboard map, the timer driven by the host's idle calls, the
// double click, and the server's pixel layouts. (The window itself is proven in our X11 test
// host, tests/x11.)

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editor/X11WindowSystem.h"

using namespace X11Rules;

TEST(X11Keys, KeySymbolsGiveCharactersAndVirtualKeys)
{
  struct Case
  {
    uint32_t keysym;
    int character, virtualKey;
  };
  const Case cases[] = {
    {'a', 'a', 'A'},       {'z', 'z', 'Z'},       {'A', 'A', 'A'},         {'0', '0', '0'},
    {'9', '9', '9'},       {' ', ' ', 32},        {'.', '.', 0},           {'-', '-', 0},
    {'~', '~', 0},         {0xFF0D, 0, 13},       {0xFF8D, 0, 13},         {0xFF1B, 0, 27},
    {0xFF08, 0, 8},        {0xFFFF, 0, 46},       {0xFF9F, 0, 46},         {0xFF50, 0, 36},
    {0xFF57, 0, 35},       {0xFF51, 0, 37},       {0xFF52, 0, 38},         {0xFF53, 0, 39},
    {0xFF54, 0, 40},       {0xFF96, 0, 37},       {0xFFB0, '0', 96},       {0xFFB7, '7', 103},
    {0xFFAE, '.', 110},    {0xFFAD, '-', 109},    {0xFFE1, 0, 0},          {0x20AC, 0, 0},
    {0, 0, 0},             {0x7F, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.keysym);
    const KeyMeaning m = MeaningOfKeysym(c.keysym);
    EXPECT_EQ(m.character, c.character);
    EXPECT_EQ(m.virtualKey, c.virtualKey);
  }
}

TEST(X11Keys, ModifiersChooseTheColumn)
{
  constexpr uint16_t kShift = 1, kLock = 2, kNumLock = 0x10;
  struct Case
  {
    const char* what;
    uint32_t column0, column1;
    uint16_t state;
    uint32_t expect;
  };
  const Case cases[] = {
    {"a letter", 'a', 'A', 0, 'a'},
    {"shifted", 'a', 'A', kShift, 'A'},
    {"caps lock", 'a', 'A', kLock, 'A'},
    {"caps lock on a digit", '1', '!', kLock, '1'},
    {"shifted digit", '1', '!', kShift, '!'},
    {"a letter with one column", 'q', 0, 0, 'q'},
    {"one column, shifted", 'q', 0, kShift, 'Q'},
    {"an upper-case single column", 'Q', 0, 0, 'q'},
    {"a symbol with one column, shifted", 0xFF0D, 0, kShift, 0xFF0D},
    {"keypad without Num Lock", 0xFF9C, 0xFFB1, 0, 0xFF9C},
    {"keypad with Num Lock", 0xFF9C, 0xFFB1, kNumLock, 0xFFB1},
    {"keypad with Num Lock and Shift", 0xFF9C, 0xFFB1, kNumLock | kShift, 0xFF9C},
    {"Num Lock on a letter", 'a', 'A', kNumLock, 'a'},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeysymForState(c.column0, c.column1, c.state), c.expect);
  }
}

// The timer run by a host's idle calls: about 24 ticks a second at an interval of 41 ms whatever
// the host's rate, never two ticks in one call, never more than the interval allows on average,
// and no burst after a stall.
TEST(X11Timer, TicksAtItsOwnRateWhateverTheHostsIdleRate)
{
  struct Case
  {
    double idleMs;
    double low, high;  // ticks per second
  };
  const Case cases[] = {{40, 23.5, 24.4}, {10, 23.5, 24.4}, {20, 23.5, 24.4}, {1, 23.5, 24.4},
                        {33, 23.5, 24.4}, {66, 15.1, 15.2}, {100, 9.9, 10.1}, {41, 23.5, 24.4}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "idle every " << c.idleMs << " ms");
    TickClock clock;
    clock.Start(0.0, 41);
    int ticks = 0;
    double last = -1e9, shortest = 1e9;
    for (double now = 0.0; now <= 60000.0; now += c.idleMs)
    {
      if (!clock.Fire(now)) continue;
      ++ticks;
      shortest = std::min(shortest, now - last);
      last = now;
    }
    const double rate = ticks / 60.0;
    EXPECT_GE(rate, c.low);
    EXPECT_LE(rate, c.high);
    EXPECT_GE(shortest, 41.0 / 2.0) << "two ticks closer than half the interval";
  }

  // A stall of 2 s (the host busy): one tick at its end, then the interval again.
  TickClock clock;
  clock.Start(0.0, 41);
  EXPECT_FALSE(clock.Fire(10.0));
  EXPECT_TRUE(clock.Fire(2000.0));
  EXPECT_FALSE(clock.Fire(2010.0));
  EXPECT_FALSE(clock.Fire(2020.0));
  EXPECT_TRUE(clock.Fire(2041.0));

  TickClock never;
  EXPECT_FALSE(never.Fire(1e6)) << "a timer that was never started";
}

TEST(X11Clicks, ASecondPressSoonAndCloseIsADoubleClick)
{
  struct Press
  {
    int button;
    uint32_t time;
    int x, y;
    bool doubleClick;
  };
  struct Case
  {
    const char* what;
    std::vector<Press> presses;
  };
  const Case cases[] = {
    {"within 500 ms and 2 pixels", {{1, 1000, 50, 50, false}, {1, 1500, 52, 48, true}}},
    {"501 ms later", {{1, 1000, 50, 50, false}, {1, 1501, 50, 50, false}}},
    {"3 pixels away", {{1, 1000, 50, 50, false}, {1, 1100, 53, 50, false}}},
    {"another button", {{1, 1000, 50, 50, false}, {3, 1100, 50, 50, false}}},
    {"a third press is a single one", {{1, 0, 5, 5, false}, {1, 100, 5, 5, true}, {1, 200, 5, 5, false}}},
    {"the fourth doubles the third", {{1, 0, 5, 5, false}, {1, 100, 5, 5, true}, {1, 200, 5, 5, false}, {1, 300, 5, 5, true}}},
    {"across the server clock's wrap", {{1, 0xFFFFFF00u, 9, 9, false}, {1, 0x50, 9, 9, true}}},
    {"right button", {{3, 10, 1, 1, false}, {3, 20, 1, 1, true}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ClickCounter counter;
    for (size_t i = 0; i < c.presses.size(); ++i)
    {
      const Press& p = c.presses[i];
      EXPECT_EQ(counter.Press(p.button, p.time, p.x, p.y), p.doubleClick) << "press " << i;
    }
  }
  ClickCounter forgetting;
  forgetting.Press(1, 0, 0, 0);
  forgetting.Forget();
  EXPECT_FALSE(forgetting.Press(1, 10, 0, 0));
}

TEST(X11Pixels, RowsInTheServersLayout)
{
  PixelFormat rgb32;  // the usual 24-bit depth: 32 bits a pixel, least significant byte first
  PixelFormat rgb565;
  rgb565.bitsPerPixel = 16;
  rgb565.redMask = 0xF800;
  rgb565.greenMask = 0x07E0;
  rgb565.blueMask = 0x001F;
  PixelFormat bgr24msb;
  bgr24msb.bitsPerPixel = 24;
  bgr24msb.lsbFirst = false;
  bgr24msb.redMask = 0x0000FF;
  bgr24msb.greenMask = 0x00FF00;
  bgr24msb.blueMask = 0xFF0000;

  EXPECT_EQ(RowBytes(rgb32, 213), 852);
  EXPECT_EQ(RowBytes(rgb565, 3), 8);  // 6 bytes padded to 32 bits
  EXPECT_EQ(RowBytes(bgr24msb, 5), 16);
  rgb565.scanlinePad = 8;
  EXPECT_EQ(RowBytes(rgb565, 3), 6);
  rgb565.scanlinePad = 32;

  EXPECT_EQ(PixelValue(rgb32, 0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(PixelValue(rgb565, 255, 255, 255), 0xFFFFu);
  EXPECT_EQ(PixelValue(rgb565, 255, 0, 0), 0xF800u);
  EXPECT_EQ(PixelValue(rgb565, 0, 0x80, 0), 0x0400u);
  EXPECT_EQ(PixelValue(bgr24msb, 0x12, 0x34, 0x56), 0x563412u);

  const uint32_t surface[2] = {0xFF123456u, 0x80FF0000u};  // 0xAARRGGBB
  uint8_t out[16];
  ConvertRow(rgb32, surface, 2, out);
  EXPECT_EQ(std::memcmp(out, surface, 8), 0) << "the surface's own layout is copied as it is";
  std::memset(out, 0, sizeof out);
  ConvertRow(rgb565, surface, 2, out);
  const uint32_t first565 = PixelValue(rgb565, 0x12, 0x34, 0x56);
  EXPECT_EQ(out[0], first565 & 0xFF);
  EXPECT_EQ(out[1], first565 >> 8);
  EXPECT_EQ(out[2], 0x00);
  EXPECT_EQ(out[3], 0xF8);
  std::memset(out, 0, sizeof out);
  ConvertRow(bgr24msb, surface, 2, out);
  const uint8_t expect[6] = {0x56, 0x34, 0x12, 0x00, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(out, expect, 6), 0);
}
