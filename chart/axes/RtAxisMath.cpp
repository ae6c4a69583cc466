/*
 * Computes the numbers behind chart axes: decimal exponents, grid rounding, how many decimals a
 * number label needs, and which label, major and minor steps fit an axis length. It also builds
 * the tick lists of linear and date-time axes and their label texts. Date-time values are day
 * counts whose fraction is the time of day; below zero the integer part counts backwards while the
 * fraction still runs forwards, so day arithmetic goes through RtDateTimeToLinear and back. A
 * date-time axis is set up by RtCalculateDtParameters, which picks a row of kRows. RtDateTimeTicks
 * then steps from the rounded start with those parameters, and RtDateTimeTickText formats each
 * tick.
 */
#include "chart/axes/RtAxisMath.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FormatSettings.h"

namespace {

// |x| in scientific notation with Digits digits after the point, whatever the C locale; the
// mantissa's point is always '.'.
std::string Scientific(double x, int Digits) {
  char buf[48];
  const auto r =
      std::to_chars(buf, buf + sizeof buf, std::abs(x), std::chars_format::scientific, Digits);
  return std::string(buf, r.ptr);
}

}  // namespace

// Reads the exponent from the scientific text of |x| at seven significant digits, so a value that
// rounds up at that precision takes the next exponent: 1234.5 gives 3, and 9.9999999 gives 1 (text
// 1.000000e+01). Zero, infinity and NaN give 0.
int RtDecimalExponent(double x) {
  if (!std::isfinite(x) || x == 0) return 0;
  const std::string s = Scientific(x, 6);
  const std::size_t e = s.find('e');
  return e == std::string::npos ? 0 : std::atoi(s.c_str() + e + 1);
}

// Powers beyond the double range saturate at RtMaxDouble instead of becoming infinity.
double RtPow10(int e) {
  const double p = std::pow(10.0, double(e));
  return std::isfinite(p) ? p : RtMaxDouble;
}

namespace {

// Rounds v to a multiple of the step part·10^e. The bias turns nearest-integer rounding into
// almost a ceiling (positive) or floor (negative), while a value less than about a millionth of a
// step past a grid line still lands on that line. Example: e 0, part 2, v 3 gives 1.5 + 0.499999,
// which rounds to 2, so the result is 4; v 4 stays 4. A zero part returns v unchanged.
double RoundToGrid(int e, double part, double v, double bias) {
  if (part == 0) return v;
  const double p = RtPow10(e);
  const double k = std::nearbyint(v / p / part + bias);
  return part * k * p;
}

}  // namespace

double RtRoundUpToGrid(int e, double part, double v) {
  return RoundToGrid(e, part, v, 0.499999);
}

double RtRoundDownToGrid(int e, double part, double v) {
  return RoundToGrid(e, part, v, -0.499999);
}

// Counts the mantissa digits of |x| at sixteen significant digits after dropping the point and
// trailing zeros: 2.5 gives 2 and 0.125 gives 3, while zero and non-finite values give 1.
int RtSignificantDigits(double x) {
  if (!std::isfinite(x)) return 1;
  const std::string s = Scientific(x, 15);
  std::string m = s.substr(0, s.find('e'));
  m.erase(std::remove(m.begin(), m.end(), '.'), m.end());
  while (m.size() > 1 && m.back() == '0') m.pop_back();
  return int(m.size());
}

// Maps a date-time onto a continuous day line: -1.25 (day -1, 06:00) becomes 2·(-1) + 1.25 =
// -0.75, that is -1 + 0.25. Non-negative values are unchanged.
double RtDateTimeToLinear(double x) {
  return x >= 0 ? x : 2 * std::trunc(x) - x;
}

// Inverse of RtDateTimeToLinear: -0.75 splits into day -1 and fraction 0.25 and returns -1.25, and
// whole negative days come back unchanged.
double RtLinearToDateTime(double t) {
  if (t >= 0) return t;
  const double d = std::floor(t);
  const double f = t - d;
  return f == 0 ? d : d - f;
}

double RtDateTimeAddMs(double x, double Ms) {
  // Whole milliseconds on the continuous scale, so that a sum landing on midnight does not fall
  // a rounding error short of it (which would flip the day before 1900).
  const double ms = std::round(RtDateTimeToLinear(x) * 86400000.0) + std::round(Ms);
  return RtLinearToDateTime(ms / 86400000.0);
}

// Hi is the first of InitialStart + W, + Inc, + 2·Inc, ... at or above ValuesStop, and Lo is Hi -
// W unless that does not exceed ValuesStart, in which case Lo is InitialStart. Example:
// InitialStart 0, W 10, Inc 5, ValuesStop 23, ValuesStart 0 give k 3, Hi 25 and Lo 15.
void RtMovingWindow(double InitialStart, double W, double Inc, double ValuesStart,
                    double ValuesStop, double& Lo, double& Hi) {
  const double base = InitialStart + W;
  double k = 0;
  if (base < ValuesStop) {
    k = std::ceil((ValuesStop - base) / Inc);
    // The direct step count may be off by one through rounding; the rule is the stepping one.
    // Bounded: beyond 2^53 steps (or towards infinity) a step no longer changes the sum.
    for (int n = 0; n < 4 && k > 0 && base + (k - 1) * Inc >= ValuesStop; ++n) k -= 1;
    for (int n = 0; n < 4 && base + k * Inc < ValuesStop; ++n) k += 1;
  }
  Hi = base + k * Inc;
  Lo = Hi - W > ValuesStart ? Hi - W : InitialStart;
}

// ---- number labels

TRtNumberFormat RtCalculateDisplayDigits(double Start, double Stop, int RangeExponent,
                                         double LabelPart, int ExtraDigits,
                                         double MaxForExtraExponent, double MinForExtraExponent) {
  TRtNumberFormat f;
  // The larger endpoint exponent becomes MaxExponent; a zero endpoint reports exponent 0, so the
  // other endpoint's exponent is used instead.
  const int es = RtDecimalExponent(Start), ee = RtDecimalExponent(Stop);
  if (es < ee)
    f.MaxExponent = Stop == 0 ? es : ee;
  else
    f.MaxExponent = Start == 0 ? ee : es;
  // DisplayDigits is MaxExponent plus the decimals the label step needs, with LabelPart counted in
  // units of 10^RangeExponent. Example: Stop 1, RangeExponent 0, LabelPart 0.2 (exponent -1, one
  // digit) give 0 - 0 + 1 + 1 - 1 = 1, so one decimal; Stop 100 with RangeExponent 2 and the same
  // part also gives 1, so labels need no decimals.
  f.DisplayDigits = f.MaxExponent - RangeExponent - RtDecimalExponent(LabelPart) +
                    RtSignificantDigits(LabelPart) - 1;
  // Labels get divided by 10^MaxExponent when the values reach past MaxForExtraExponent's exponent
  // while needing no decimals, or stay below MinForExtraExponent's exponent.
  f.AdditionalExponent = (RtDecimalExponent(MaxForExtraExponent) < f.MaxExponent &&
                          f.MaxExponent >= f.DisplayDigits) ||
                         f.MaxExponent < RtDecimalExponent(MinForExtraExponent);
  f.DisplayDigits = std::max(0, f.DisplayDigits + ExtraDigits);
  // When labels would need no decimals, a positive ExtraDigits becomes exactly that many decimals.
  // Example: Stop 100, DisplayDigits 1 and ExtraDigits 2 give 3; then 2 + 2 ≥ 3 sets 4, which
  // RtFormatNumberLabel turns into 4 - 2 = 2 decimals.
  if (ExtraDigits > 0 && f.MaxExponent + ExtraDigits >= f.DisplayDigits && !f.AdditionalExponent)
    f.DisplayDigits = f.MaxExponent + ExtraDigits;
  return f;
}

std::string RtFormatNumberLabel(const TRtNumberFormat& F, double x) {
  int decimals = 0;
  // With the additional exponent the value is scaled to its mantissa and all DisplayDigits are
  // decimals; otherwise the decimals are the digits beyond MaxExponent. The count is clamped to
  // 0..18 and becomes a FormatFloat picture such as "0.00" for two.
  if (F.AdditionalExponent) {
    x /= RtPow10(F.MaxExponent);
    decimals = F.DisplayDigits;
  } else if (F.MaxExponent < F.DisplayDigits) {
    decimals = F.DisplayDigits - F.MaxExponent;
  }
  decimals = std::clamp(decimals, 0, 18);
  std::string picture = "0";
  if (decimals > 0) picture += "." + std::string(std::size_t(decimals), '0');
  return FormatFloat(picture, x);
}

// ---- tick partition

TRtTickParts RtCalculateTickParts(double Start, double Stop, float Length,
                                  float LabelDistanceFactor, const double LabelParts[3],
                                  const double MajorParts[3], const double MinorParts[3],
                                  const std::function<float(int, double)>& LabelWidth) {
  TRtTickParts t;
  t.RangeExponent = RtDecimalExponent(Stop - Start);
  // r is the span in units of 10^RangeExponent, so each candidate label step lp is in those units.
  // The candidates run through LabelParts[0..2] times 10, then times 1, then 0.1, and so on.
  const double r = (Stop - Start) / RtPow10(t.RangeExponent);
  int i = 0;
  double q = 10;
  // Each finer candidate adds labels, so the search ends; the bound only guards odd input.
  for (int guard = 0; guard < 200; ++guard) {
    const double lp = LabelParts[i] * q;
    const float w = LabelWidth(t.RangeExponent, lp);
    // Estimates the label count and the room the labels need, with a 70-pixel gap per interval
    // scaled by LabelDistanceFactor. Example: r 3 and lp 1 give n 4, and with label width 30 and
    // factor 1, need is 4·30 + 3·70 = 330.
    const double n = std::trunc(r / lp + 0.5) + 1;
    const double need = n * w + (n - 1) * 70.0 * LabelDistanceFactor;
    // The search stops at the first candidate whose labels need at least Length. The label, major
    // and minor parts are all taken from that candidate's index and power of ten.
    if (need >= Length) break;
    if (i < 2) {
      ++i;
    } else {
      i = 0;
      q /= 10;
    }
  }
  t.LabelPart = LabelParts[i] * q;
  t.MajorTickPart = MajorParts[i] * q;
  t.TickPart = MinorParts[i] * q;
  return t;
}

std::vector<TRtTick> RtNormalTicks(double First, double Last, double Start, int RE, double TickPart,
                                   double MajorTickPart, double LabelPart, bool NumbersVisible) {
  if (TickPart == 0) TickPart = 1;
  // Ticks are spaced evenly from First to Last, one per TickPart·10^RE, with at least 2 and at
  // most 100000; the negated test also turns NaN into 2. Example: First 0, Last 10, RE 1, TickPart
  // 0.1 give 11 ticks one unit apart.
  double nd = std::round((Last - First) / RtPow10(RE) / TickPart + 1);
  if (!(nd >= 2)) nd = 2;
  const int n = int(std::min(nd, 100000.0));
  const double step = (Last - First) / (n - 1);
  // A tick counts as hitting a grid line within 0.6 of a step, so rounding in the stepped values
  // cannot skip a label or a major.
  const double tol = 0.6 * step;
  double nextMajor = RtRoundUpToGrid(RE, MajorTickPart, Start);
  double nextLabel = RtRoundUpToGrid(RE, LabelPart, Start);
  double v = First;
  std::vector<TRtTick> ticks(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    TRtTick& t = ticks[std::size_t(i)];
    t.Value = v;
    // After a label, the next target is the first label grid line beyond this tick's tolerance, so
    // one grid line cannot label two neighbouring ticks.
    if (NumbersVisible && std::abs(v - nextLabel) < tol) {
      t.Label = true;
      nextLabel = RtRoundUpToGrid(RE, LabelPart, v + tol);
    }
    // The next major is sought from the following tick's value. With the example above and
    // MajorTickPart 0.5, the major at 0 moves the target to the grid line at or above 1, which is
    // 5.
    if (std::abs(v - nextMajor) < tol) {
      t.Major = true;
      v += step;
      nextMajor = RtRoundUpToGrid(RE, MajorTickPart, v);
    } else {
      v += step;
    }
  }
  return ticks;
}

// ---- date-time

namespace {

struct Fields {
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
};

Fields Split(double x) {
  Fields f;
  DecodeDateTime(x, f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms);
  return f;
}

double Join(const Fields& f) {
  return EncodeDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms);
}

// The date part of a date-time (midnight), correct before 1900.
double DateOf(int y, int mo, int d) {
  return EncodeDateTime(y, mo, d);
}

long long DayNumber(double x) {
  // The small epsilon counts a value a rounding error short of midnight as the next day. Going
  // through the linear form keeps days before zero in order.
  return (long long)std::floor(RtDateTimeToLinear(x) + 1e-9);
}

int DaysInMonth(int y, int mo) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return mo == 2 && leap ? 29 : kDays[mo - 1];
}

// 0 = Sunday.
int WeekDay(double x) {
  const long long d = DayNumber(x);
  // Day number 1 gives 0 and day 0 gives 6; the second modulo keeps negative day numbers in 0..6,
  // so -1 gives 5.
  return int(((d + 6) % 7 + 7) % 7);
}

long long DayOfYear0(const Fields& f) {
  return DayNumber(DateOf(f.y, f.mo, f.d)) - DayNumber(DateOf(f.y, 1, 1));
}

long long SecondOfYear(const Fields& f) {
  return ((DayOfYear0(f) * 24 + f.h) * 60 + f.mi) * 60 + f.s;
}

double AddMonths(double x, int n) {
  Fields f = Split(x);
  f.mo += n;
  return Join(f);
}

double AddHours(double x, double h) {
  return RtDateTimeAddMs(x, h * 3600000.0);
}

// A multiple of m at or above (Up) or at or below v.
long long ToMultiple(long long v, long long m, bool Up) {
  // m must be positive. The remainder is brought into 0..m-1, so negative values round as well: v
  // -7 with m 5 gives r 3, up -5 and down -10.
  const long long r = ((v % m) + m) % m;
  if (r == 0) return v;
  return Up ? v + (m - r) : v - r;
}

// Re-reads x through its fields so that it lands exactly on a whole millisecond.
double Snap(double x) {
  return Join(Split(x));
}

std::string ReplaceFirstCI(std::string s, const std::string& what, const std::string& with) {
  std::string lower = s;
  for (char& c : lower) c = char(std::tolower((unsigned char)c));
  // Only s is lowered, so what must be given in lower case. tolower keeps the length, so the
  // offset found also applies to s.
  const std::size_t p = lower.find(what);
  if (p != std::string::npos) s.replace(p, what.size(), with);
  return s;
}

}  // namespace

TRtDtFormats TRtDtFormats::FromLocale() {
  const TFormatSettings& fs = FormatSettings();
  TRtDtFormats f;
  // Shortens the short date format: "dd.mm.yyyy" becomes "d.m.yy".
  std::string day = ReplaceFirstCI(fs.ShortDateFormat, "yyyy", "yy");
  day = ReplaceFirstCI(day, "dd", "d");
  day = ReplaceFirstCI(day, "mm", "m");
  f.Day = day;
  std::string minute = fs.ShortTimeFormat;
  std::size_t p = minute.find_first_of("sS");
  if (p != std::string::npos) {
    // Drops the seconds and the separator before them: in "hh:mm:ss" the first erase takes ":s"
    // and the second takes the remaining s, leaving "hh:mm".
    minute.erase(p > 0 ? p - 1 : p, p > 0 ? 2 : 1);
    p = minute.find_first_of("sS");
    if (p != std::string::npos) minute.erase(p, 1);
  }
  f.Minute = minute;
  f.DayAndHour = f.Day + " " + f.Minute;
  f.Second = fs.LongTimeFormat;
  f.MilliSecond = "s" + fs.DecimalSeparator + "fff";
  return f;
}

std::string RtFormatDateTimeLabel(const std::string& Format, double x) {
  const std::size_t p = Format.find("fff");
  if (p == std::string::npos) return FormatDateTime(Format, x);
  Fields f = Split(x);
  const int ms = f.ms;
  // The milliseconds are taken out before formatting. Afterwards they are written as three digits
  // in place of the first literal "fff" in the result, so 7 ms becomes "007".
  f.ms = 0;
  std::string s = FormatDateTime(Format, Join(f));
  const std::size_t q = s.find("fff");
  if (q != std::string::npos) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", ms);
    s.replace(q, 3, buf);
  }
  return s;
}

namespace {

enum Fmt { FNone, FMs, FSec, FMinOrDayHour, FDayHour, FDay, FLongMonth, FShortMonth, FYearWidth };
enum Stage { SMs, SSec, SMin, SHour, SDay, SMonth, SYear };

struct Row {
  TRtDtRegion major, minor;
  Fmt fmt;
  Stage stage;
  int labelMod, majorMod, inc;
  double div;  // 0: taken without test
};

using R = TRtDtRegion;
// Candidate tick layouts from finest to coarsest. Each row holds the major and minor regions, the
// label format, the stage whose unit div counts in, the label and major moduli, the increment in
// minor units, and div, the step whose count is tested for density. A row with FNone keeps the
// format and width of the row before it.
constexpr std::array<Row, 43> kRows = {{
    {R::MilliSecond, R::MilliSecond, FMs, SMs, 5, 5, 1, 5},
    {R::MilliSecond, R::MilliSecond, FNone, SMs, 10, 5, 1, 10},
    {R::MilliSecond, R::MilliSecond, FNone, SMs, 20, 10, 2, 20},
    {R::MilliSecond, R::MilliSecond, FNone, SMs, 50, 20, 5, 50},
    {R::MilliSecond, R::MilliSecond, FNone, SMs, 100, 50, 10, 100},
    {R::MilliSecond, R::MilliSecond, FNone, SMs, 200, 200, 20, 200},
    {R::MilliSecond, R::MilliSecond, FNone, SMs, 500, 200, 50, 500},
    {R::Second, R::MilliSecond, FSec, SSec, 1000, 500, 100, 1},
    {R::Second, R::MilliSecond, FNone, SSec, 2000, 1000, 100, 2},
    {R::Second, R::MilliSecond, FNone, SSec, 5000, 2500, 500, 5},
    {R::Second, R::Second, FNone, SSec, 10, 5, 1, 10},
    {R::Second, R::Second, FNone, SSec, 20, 10, 1, 20},
    {R::Second, R::Second, FNone, SSec, 30, 10, 2, 30},
    {R::Minute, R::Second, FMinOrDayHour, SSec, 60, 30, 5, 60},
    {R::Minute, R::Second, FNone, SSec, 120, 60, 10, 120},
    {R::Minute, R::Second, FNone, SSec, 300, 300, 30, 300},
    {R::Minute, R::Minute, FNone, SMin, 10, 5, 1, 10},
    {R::Minute, R::Minute, FNone, SMin, 15, 5, 1, 15},
    {R::Minute, R::Minute, FNone, SMin, 30, 15, 5, 30},
    {R::Minute, R::Minute, FNone, SMin, 60, 15, 5, 60},
    {R::Minute, R::Minute, FNone, SMin, 180, 60, 15, 180},
    {R::Hour, R::Hour, FNone, SHour, 6, 3, 1, 6},
    {R::Hour, R::Hour, FDayHour, SHour, 12, 6, 1, 12},
    {R::Hour, R::Hour, FDay, SHour, 24, 12, 3, 24},
    {R::Hour, R::Hour, FNone, SHour, 48, 24, 6, 48},
    {R::Day, R::Day, FNone, SDay, 1, 7, 1, 7},
    {R::Day, R::Day, FNone, SDay, 2, 7, 1, 14},
    {R::Month, R::Day, FLongMonth, SMonth, 1, 1, 1, 1},
    {R::Month, R::Day, FShortMonth, SMonth, 1, 1, 1, 1},
    {R::Month, R::Month, FNone, SMonth, 3, 3, 1, 3},
    {R::Month, R::Month, FNone, SMonth, 6, 3, 1, 6},
    {R::Year, R::Month, FYearWidth, SMonth, 1, 12, 1, 12},
    {R::Year, R::Month, FNone, SMonth, 2, 12, 3, 24},
    {R::Year, R::Year, FNone, SYear, 5, 5, 1, 5},
    {R::Year, R::Year, FNone, SYear, 10, 5, 1, 10},
    {R::Year, R::Year, FNone, SYear, 20, 10, 2, 20},
    {R::Year, R::Year, FNone, SYear, 25, 25, 5, 25},
    {R::Year, R::Year, FNone, SYear, 50, 25, 5, 50},
    {R::Year, R::Year, FNone, SYear, 100, 50, 10, 100},
    {R::Year, R::Year, FNone, SYear, 200, 100, 25, 200},
    {R::Year, R::Year, FNone, SYear, 500, 250, 50, 500},
    {R::Year, R::Year, FNone, SYear, 1000, 500, 100, 1000},
    {R::Year, R::Year, FNone, SYear, 2000, 1000, 100, 0},
}};

}  // namespace

TRtDtParameters RtCalculateDtParameters(
    double Start, double Stop, float Length, float LabelDistanceFactor, const TRtDtFormats& F,
    const std::function<float(const std::string&, double)>& Extent) {
  const double S = RtDaySpan(Stop, Start);
  // The span counted in each stage's unit, indexed by Stage; months and years use mean lengths of
  // 30.5 and 365 days.
  const double perStage[7] = {S * 86400000.0, S * 86400.0, S * 1440.0, S * 24.0, S,
                              S / 30.5,       S / 365.0};
  auto tooDense = [&](double x, double w) {
    // A row is too dense at a thousand steps or more, or when round(x)+1 labels at 0.48 of the
    // measured width, with 120-pixel gaps scaled by LabelDistanceFactor, exceed Length. Example: a
    // one-day span on the 6-hour row gives x = 24/6 = 4, so 5 labels.
    if (x >= 1000) return true;
    const double n = std::trunc(x + 0.5) + 1;
    return n * w * 0.48 + (n - 1) * 120.0 * LabelDistanceFactor > Length;
  };
  TRtDtParameters p;
  p.Format = F.MilliSecond;
  double w = Extent(RtFormatDateTimeLabel(p.Format, Stop), Stop);
  for (std::size_t k = 0; k < kRows.size(); ++k) {
    const Row& row = kRows[k];
    std::string fmt;
    switch (row.fmt) {
      case FNone:
        break;
      case FMs:
        fmt = F.MilliSecond;
        break;
      case FSec:
        fmt = F.Second;
        break;
      case FMinOrDayHour:
        fmt = S > 1 ? F.DayAndHour : F.Minute;
        break;
      case FDayHour:
        fmt = F.DayAndHour;
        break;
      case FDay:
        fmt = F.Day;
        break;
      case FLongMonth:
        fmt = F.LongMonth;
        break;
      case FShortMonth:
        fmt = F.ShortMonth;
        break;
      case FYearWidth:
        break;
    }
    // Widths are measured on labels of Stop. Month rows use 1.5 times a sample month text, and the
    // year row measures Stop's year number while keeping the current format.
    if (row.fmt == FLongMonth) {
      p.Format = fmt;
      w = 1.5f * Extent("February 9999", Stop);
    } else if (row.fmt == FYearWidth) {
      int y, mo, d, h, mi, s, ms;
      DecodeDateTime(Stop, y, mo, d, h, mi, s, ms);
      w = Extent(std::to_string(y), Stop);
    } else if (row.fmt != FNone && fmt != p.Format) {
      p.Format = fmt;
      w = Extent(RtFormatDateTimeLabel(p.Format, Stop), Stop);
    } else if (row.fmt != FNone) {
      p.Format = fmt;
    }
    p.MajorRgn = row.major;
    p.MinorRgn = row.minor;
    p.LabelMod = row.labelMod;
    p.MajorMod = row.majorMod;
    p.Increment = row.inc;
    p.Row = int(k) + 1;
    // The row with div 0 is taken without a test. Otherwise the first row that is not too dense
    // ends the search, and p keeps that row's values.
    if (row.div == 0) break;
    const double c = perStage[row.stage];
    if (!tooDense(c / row.div, w)) break;
  }
  return p;
}

double RtRoundDateTime(bool Up, bool Major, double x, const TRtDtParameters& P) {
  x = std::clamp(x, RtMinDateTime, RtMaxDateTime);
  const R minor = P.MinorRgn;
  Fields f = Split(x);
  // These steps clear the fields finer than the minor region, carrying upward when rounding up;
  // the comparisons treat coarser regions as less than finer ones. Example: 10:59:30 with minute
  // ticks rounds up by 30 s to 11:00:00.
  if (minor < R::MilliSecond && f.ms != 0) {
    x = RtDateTimeAddMs(x, Up ? 1000 - f.ms : -f.ms);
    f = Split(x);
  }
  if (minor < R::Second && f.s != 0) {
    x = RtDateTimeAddMs(x, (Up ? 60 - f.s : -f.s) * 1000.0);
    f = Split(x);
  }
  if (minor < R::Minute && f.mi != 0) {
    x = RtDateTimeAddMs(x, (Up ? 60 - f.mi : -f.mi) * 60000.0);
    f = Split(x);
  }
  if (minor < R::Hour && f.h != 0) {
    x = AddHours(x, Up ? 24 - f.h : -f.h);
    f = Split(x);
  }
  if ((minor == R::Month || minor == R::Year) && f.d > 1) {
    // Rounding up moves to the first of the next month: March 15 adds 31 - 15 + 1 = 17 days and
    // gives April 1, while rounding down subtracts 14 days.
    x = AddHours(x, Up ? (DaysInMonth(f.y, f.mo) - f.d + 1) * 24.0 : -(f.d - 1) * 24.0);
    f = Split(x);
  }
  if (minor == R::Year && f.mo > 1) {
    x = AddMonths(x, Up ? 13 - f.mo : -(f.mo - 1));
    f = Split(x);
  }
  // A monthly major over day ticks, or a yearly major over month ticks, snaps to the first day of
  // the month or year.
  if (Major && P.MajorRgn == R::Month && minor == R::Day) {
    if (f.d > 1) x = Up ? DateOf(f.y, f.mo + 1, 1) : DateOf(f.y, f.mo, 1);
  } else if (Major && P.MajorRgn == R::Year && minor == R::Month) {
    if (f.mo > 1) x = Up ? DateOf(f.y + 1, 1, 1) : DateOf(f.y, 1, 1);
  } else {
    // Otherwise the value moves to a multiple of the major modulus or of the increment, in minor
    // units. Years move only while the result stays inside the year range.
    const int m = Major ? P.MajorMod : P.Increment;
    if (m > 1) {
      switch (minor) {
        case R::Year:
          if (Up && f.y < 9999 - m)
            x = DateOf(int(ToMultiple(f.y, m, true)), 1, 1);
          else if (!Up && m < f.y)
            x = DateOf(int(ToMultiple(f.y, m, false)), 1, 1);
          break;
        case R::Month:
          x = DateOf(f.y, int(ToMultiple(f.mo - 1, m, Up)) + 1, 1);
          break;
        case R::Day:
          // A 7-day step snaps to a Sunday (WeekDay 0): a Wednesday, weekday 3, moves 4 days up or
          // 3 days down.
          if (m == 7) {
            const int wd = WeekDay(x);
            if (wd != 0) x = AddHours(x, Up ? (7 - wd) * 24.0 : -wd * 24.0);
          } else {
            x = AddHours(x, (ToMultiple(f.d - 1, m, Up) - (f.d - 1)) * 24.0);
          }
          break;
        case R::Hour:
          x = AddHours(x, double(ToMultiple(f.h, m, Up) - f.h));
          break;
        case R::Minute:
          x = RtDateTimeAddMs(x, double(ToMultiple(f.mi, m, Up) - f.mi) * 60000.0);
          break;
        case R::Second: {
          // Seconds are counted from the start of the year, so multiples larger than 60 still line
          // up across minutes.
          const long long soy = SecondOfYear(f);
          x = RtDateTimeAddMs(x, double(ToMultiple(soy, m, Up) - soy) * 1000.0);
          break;
        }
        case R::MilliSecond:
          x = RtDateTimeAddMs(x, double(ToMultiple(f.ms, m, Up) - f.ms));
          break;
      }
    }
  }
  return std::clamp(Snap(x), RtMinDateTime, RtMaxDateTime);
}

std::vector<TRtTick> RtDateTimeTicks(double Start, double Stop, double OnePixel,
                                     const TRtDtParameters& P) {
  std::vector<TRtTick> ticks;
  // The first tick is Start rounded up to the increment. The loop runs at least once and stops
  // once a tick lies more than OnePixel past Stop.
  double t = RtRoundDateTime(true, false, Start, P);
  bool alternate = true;
  const int inc = std::max(1, P.Increment);
  do {
    const Fields f = Split(t);
    long long q = 0;
    double next = t;
    // q numbers the tick in minor units from a fixed origin (the year, months since year 0, day of
    // month, or hour, minute, second or millisecond of the year) for the modulus tests. next is
    // the tick one increment on, snapped to a whole millisecond.
    switch (P.MinorRgn) {
      case R::Year:
        q = f.y;
        next = AddMonths(t, 12 * inc);
        break;
      case R::Month:
        q = 12LL * f.y + f.mo - 1;
        next = AddMonths(t, inc);
        break;
      case R::Day:
        q = f.d - 1;
        next = Snap(AddHours(t, 24.0 * inc));
        break;
      case R::Hour:
        q = DayOfYear0(f) * 24 + f.h;
        next = Snap(AddHours(t, inc));
        break;
      case R::Minute:
        q = (DayOfYear0(f) * 24 + f.h) * 60 + f.mi;
        next = Snap(RtDateTimeAddMs(t, inc * 60000.0));
        break;
      case R::Second:
        q = SecondOfYear(f);
        next = Snap(RtDateTimeAddMs(t, inc * 1000.0));
        break;
      case R::MilliSecond:
        q = SecondOfYear(f) * 1000 + f.ms;
        next = Snap(RtDateTimeAddMs(t, inc));
        break;
    }
    TRtTick tick;
    tick.Value = t;
    // Weekly majors fall on Sundays, and labels go on every tick or on every other tick.
    if (P.MajorRgn == R::Day && P.MajorMod == 7) {
      tick.Major = WeekDay(t) == 0;
      if (P.LabelMod == 1) {
        tick.Label = true;
      } else {
        tick.Label = alternate;
        alternate = !alternate;
      }
    } else {
      // Monthly majors fall on day 1, and other majors fall where q is a multiple of MajorMod;
      // yearly regions label years that are multiples of LabelMod. Example: hourly ticks with
      // MajorMod 6 are major at 0, 6, 12 and 18 h, since 24 is a multiple of 6.
      tick.Major =
          (P.MajorRgn == R::Month && P.MajorMod == 1) ? f.d == 1 : q % std::max(1, P.MajorMod) == 0;
      tick.Label = P.MajorRgn == R::Year ? f.y % std::max(1, P.LabelMod) == 0
                                         : q % std::max(1, P.LabelMod) == 0;
    }
    ticks.push_back(tick);
    // A step that does not advance, or more than 100000 ticks, ends the list.
    if (!(next > t) || ticks.size() > 100000) break;
    t = next;
  } while (t <= Stop + OnePixel);
  return ticks;
}

std::string RtDateTimeTickText(const TRtDtParameters& P, double t) {
  // Yearly majors show the bare year. Millisecond majors drop up to two trailing zeros, so "1.500"
  // shows as "1.5" and "1.000" as "1.0".
  if (P.MajorRgn == R::Year) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return std::to_string(y);
  }
  std::string text = RtFormatDateTimeLabel(P.Format, t);
  if (P.MajorRgn == R::MilliSecond)
    for (int k = 0; k < 2 && !text.empty() && text.back() == '0'; ++k) text.pop_back();
  return text;
}
