#include "framework/IParam.h"

#include "framework/FixedText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// True when the whole part of v is representable as an int, so truncating is defined.
bool WholePartFitsInt(double v)
{
  return v > (double) INT_MIN - 1.0 && v < (double) INT_MAX + 1.0;  // false for NaN
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal number at the start of s (white space skipped; sign, digits, '.', exponent), or 0
// when s does not start with one. Independent of the C locale.
double LeadingDecimal(const char* s)
{
  const char* p = s;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
  {
    negative = *p == '-';
    ++p;
  }
  const char* mantissa = p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.')
  {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return 0.0;
  const char* end = p;
  bool negativeExponent = false;
  if (*p == 'e' || *p == 'E')
  {
    const char* q = p + 1;
    if (*q == '+' || *q == '-')
    {
      negativeExponent = *q == '-';
      ++q;
    }
    if (IsDigit(*q))
    {
      while (IsDigit(*q)) ++q;
      end = q;
    }
    else
    {
      negativeExponent = false;
    }
  }
  double v = 0.0;
  std::from_chars_result r = std::from_chars(mantissa, end, v);
  if (r.ec == std::errc::result_out_of_range) v = negativeExponent ? 0.0 : HUGE_VAL;
  else if (r.ec != std::errc()) v = 0.0;
  return negative ? -v : v;
}
}  // namespace

IParam::IParam()
  : mType(kTypeNone), mValue(0.0), mMin(0.0), mMax(1.0), mStep(1.0), mShape(1.0), mDecimals(0)
{
  mName[0] = '\0';
  mLabel[0] = '\0';
}

void IParam::InitContinuous(const char* name, double defaultVal, double minVal, double maxVal, double step,
                            const char* label)
{
  if (mType == kTypeNone)
    mType = kTypeDouble;

  torvo::CopyFixedText(mName, kTextSize, name);
  torvo::CopyFixedText(mLabel, kTextSize, label);

  mMin = minVal;
  mValue = defaultVal;
  mMax = (maxVal >= minVal + step) ? maxVal : minVal + step;
  mStep = step;

  // Display decimals: the number of decimal places the step needs, at most kMaxDecimals.
  mDecimals = 0;
  double x = step;
  while (x != std::floor(x))
  {
    ++mDecimals;
    if (mDecimals >= kMaxDecimals)
      break;
    x *= 10.0;
  }
}

void IParam::InitChoice(const char* name, int defaultIdx, int nChoices)
{
  if (mType == kTypeNone)
    mType = kTypeEnum;
  InitContinuous(name, (double) defaultIdx, 0.0, (double) nChoices - 1.0, 1.0, "");
}

void IParam::AddValueText(int value, const char* text)
{
  ValueText record;
  record.value = value;
  torvo::CopyFixedText(record.text, kTextSize, text);
  mValueTexts.push_back(record);
}

int IParam::ValueTextCount() const
{
  return (int) mValueTexts.size();
}

const char* IParam::ValueTextFor(int value) const
{
  for (const ValueText& record : mValueTexts)
  {
    if (record.value == value)
      return record.text;
  }
  return "";
}

bool IParam::ValueForText(const char* text, double* value) const
{
  if (!text)
    return false;
  for (const ValueText& record : mValueTexts)
  {
    if (std::strcmp(record.text, text) == 0)
    {
      if (value)
        *value = (double) record.value;
      return true;
    }
  }
  return false;
}

namespace {

// x^shape. A linear parameter (shape 1) gives x itself without the C runtime's pow: the 32-bit
// Windows runtime computes pow on the x87 unit, whose precision and rounding belong to the host (one
// that leaves it at 24 bits would round every value set from the host to a float's precision).
double ShapedPower(double x, double shape)
{
  return shape == 1.0 ? x : std::pow(x, shape);
}

}  // namespace

void IParam::SetFromNormalized(double x)
{
  if (std::isnan(x))
    return;
  double plain = ShapedPower(x, mShape) * (mMax - mMin) + mMin;
  if (mType != kTypeDouble)
    plain = std::floor(plain / mStep + 0.5) * mStep;
  if (plain >= mMax)
    plain = mMax;
  // A negative input with a fractional shape has no real power; keep the old value then.
  if (std::isnan(plain))
    return;
  mValue = plain;
}

double IParam::ToNormalized() const
{
  return ToNormalized(mValue);
}

double IParam::ToNormalized(double plainValue) const
{
  double v = plainValue;
  if (std::isnan(v) || v < mMin)
    v = mMin;
  else if (v > mMax)
    v = mMax;
  return ShapedPower((v - mMin) / (mMax - mMin), 1.0 / mShape);
}

void IParam::FormatForHost(double value, bool normalized, char* out, int capacity) const
{
  if (!out || capacity <= 0)
    return;

  double v = value;
  if (normalized)
    v = ShapedPower(v, mShape) * (mMax - mMin) + mMin;

  const bool fitsInt = WholePartFitsInt(v);
  if (fitsInt)
  {
    const char* text = ValueTextFor((int) v);
    if (text[0] != '\0')
    {
      torvo::CopyFixedText(out, capacity, text);
      return;
    }
  }

  if (v == 0.0)
  {
    torvo::CopyFixedText(out, capacity, "0");
  }
  else if (mDecimals == 0)
  {
    if (fitsInt)
      std::snprintf(out, (size_t) capacity, "%d", (int) v);
    else
      std::snprintf(out, (size_t) capacity, "%.0f", std::trunc(v));  // huge, infinite or NaN
  }
  else
  {
    char format[16];
    std::snprintf(format, sizeof(format), "%%.%df", mDecimals);
    std::snprintf(out, (size_t) capacity, format, v);
  }
  out[capacity - 1] = '\0';
}

double IParam::ParseTypedText(const char* text) const
{
  // A bounded copy: nothing past the typed text limit is ever read.
  char typed[kTextSize] = {};
  if (text)
  {
    for (int i = 0; i < kTextSize - 1 && text[i]; ++i) typed[i] = text[i];
  }
  if (ValueTextCount() > 0)
  {
    double v = 0.0;
    if (!ValueForText(typed, &v)) v = 0.0;
    return v;
  }
  return LeadingDecimal(typed);
}
