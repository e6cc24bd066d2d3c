#pragma once
// Texts between the plug-in's 8-bit strings (UTF-8, in practice ASCII) and the interface's UTF-16
// strings, always bounded and zero-terminated.

#include "vst3/Vst3Abi.h"

namespace vst3text
{

// Writes text into out (capacity UTF-16 units, terminating zero included), cut to fit. UTF-8
// sequences of up to three bytes become their character, anything else malformed a '?'.
inline void ToUtf16(vst3::char16* out, int capacity, const char* text)
{
  if (!out || capacity <= 0) return;
  if (!text) text = "";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int n = 0;
  while (*p && n < capacity - 1)
  {
    unsigned c = *p++;
    if (c >= 0x80)
    {
      unsigned extra = 0;
      if ((c & 0xE0) == 0xC0) { c &= 0x1F; extra = 1; }
      else if ((c & 0xF0) == 0xE0) { c &= 0x0F; extra = 2; }
      else { c = '?'; }
      for (; extra > 0; --extra)
      {
        if ((*p & 0xC0) != 0x80) { c = '?'; break; }
        c = (c << 6) | (*p++ & 0x3F);
      }
    }
    out[n++] = (vst3::char16) c;
  }
  out[n] = 0;
}

// Copies at most maxUnits UTF-16 units of text (stopping at a zero) into out as 8-bit text:
// ASCII as it is, anything else as '?'. Always zero-terminated within capacity bytes.
inline void FromUtf16(const vst3::char16* text, int maxUnits, char* out, int capacity)
{
  if (!out || capacity <= 0) return;
  int n = 0;
  for (int i = 0; text && i < maxUnits && text[i] && n < capacity - 1; ++i)
    out[n++] = text[i] < 0x80 ? (char) text[i] : '?';
  out[n] = '\0';
}

// A bounded copy of an 8-bit text into a fixed field.
inline void CopyField(char* out, int capacity, const char* text)
{
  if (!out || capacity <= 0) return;
  if (!text) text = "";
  int n = 0;
  while (n < capacity - 1 && text[n])
  {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

}  // namespace vst3text
