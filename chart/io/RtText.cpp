/*
 * Converts numbers and booleans to and from text, writing with "." as decimal separator and
 * reading either "." or the current decimal separator. Reading goes through two scanners:
 * ScanFloat copies the longest leading number into an ASCII string for std::from_chars, and
 * ScanInteger sums digits in 64 bits. The Try functions accept a trimmed text only when a scanner
 * uses all of it, and the throwing forms wrap them through Converted. The Extract functions
 * instead skip leading junk from a position, read one number, move the position past it and throw
 * ERtExtractError when none is found.
 */
#include "chart/io/RtText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "chart/io/RtIOErrors.h"
#include "platform/FormatSettings.h"

namespace {

bool IsDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool IsSign(QChar c) {
  return c == QLatin1Char('+') || c == QLatin1Char('-');
}
// Word at the start of s, not followed by a letter or digit ("INF", not "info").
bool StartsWithWord(QStringView s, const char* Word) {
  const QLatin1String w(Word);
  // Case is ignored, and a following letter or digit rejects the match: "inf" and "INF)" pass,
  // "INFO" fails.
  return s.startsWith(w, Qt::CaseInsensitive) &&
         !(s.size() > w.size() && s[w.size()].isLetterOrNumber());
}

// The largest double in the general format ("1.79769313486232E308").
constexpr long double kLargestDoubleText = 1.79769313486232e308L;

// A converted text that lies beyond the double range towards zero.
bool TowardsZero(const std::string& Ascii) {
  // With an exponent, the text is beyond the range towards zero exactly when the exponent is
  // negative: "1e-400" gives true, "1e400" false.
  const std::size_t e = Ascii.find_first_of("eE");
  if (e != std::string::npos) return e + 1 < Ascii.size() && Ascii[e + 1] == '-';
  // Without an exponent, a non-zero digit before the point means a magnitude of at least 1, so
  // only an overflow; "0.000…1" with hundreds of zeros gives true. A leading '-' and zeros are
  // passed over.
  for (char c : Ascii) {
    if (c == '.') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

// Length of the longest leading number of s ("." as decimal separator), 0 when there is none.
qsizetype ScanFloat(QStringView s, double& Value) {
  // Value is written only when the returned length is non-zero; on 0 the caller's variable is left
  // as it was.
  qsizetype i = 0;
  const qsizetype n = s.size();
  bool negative = false;
  if (i < n && IsSign(s[i])) negative = s[i++] == QLatin1Char('-');
  const QStringView rest = s.mid(i);
  if (StartsWithWord(rest, "NAN")) {
    Value = std::numeric_limits<double>::quiet_NaN();
    // The length counts the sign as well: "-inf" gives 4.
    return i + 3;
  }
  if (StartsWithWord(rest, "INF")) {
    Value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return i + 3;
  }
  // Only the characters std::from_chars accepts go into this copy: a '+' sign is dropped, since
  // from_chars does not take one.
  std::string ascii = negative ? "-" : "";
  int mantissa = 0;
  // Appends each digit to the copy, moves i past it and counts it in the given counter.
  const auto digits = [&](int& count) {
    while (i < n && IsDigit(s[i])) {
      ascii += char(s[i++].unicode());
      ++count;
    }
  };
  digits(mantissa);
  if (i < n && s[i] == QLatin1Char('.')) {
    const qsizetype dot = i;
    ascii += '.';
    ++i;
    int fraction = 0;
    digits(fraction);
    if (mantissa + fraction == 0) i = dot;
    mantissa += fraction;
  }
  // Digits before or after the point are required: "5." and ".5" are numbers, "." and "e5" give 0.
  if (mantissa == 0) return 0;
  // The exponent is taken only when a digit follows the 'e' and its optional sign; "2e+" gives 2
  // with a length of 1, leaving "e+" unread.
  if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    qsizetype j = i + 1;
    if (j < n && IsSign(s[j])) ++j;
    if (j < n && IsDigit(s[j])) {
      ascii += 'e';
      for (qsizetype k = i + 1; k < j; ++k) ascii += char(s[k].unicode());
      i = j;
      int exponent = 0;
      digits(exponent);
    }
  }
  double v = 0;
  const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // from_chars reports out of range for overflow and underflow alike; TowardsZero tells which it
  // was.
  if (res.ec == std::errc::result_out_of_range) {
    if (!TowardsZero(ascii)) {
      // The largest double written with 15 digits rounds up beyond it: that text reads as the
      // largest double again (the empty range of vectors, series and axes is written so).
      long double wide = 0;
      // The long double reading decides whether the text is within rounding of the largest double;
      // "1e309" is still too large and gives 0.
      if (std::from_chars(ascii.data(), ascii.data() + ascii.size(), wide).ec != std::errc() ||
          std::fabs(wide) > kLargestDoubleText)
        return 0;
      Value = negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
      return i;
    }
    // An underflow reads as a signed zero of full length: "-1e-400" gives -0.0.
    v = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc()) {
    return 0;
  }
  Value = v;
  return i;
}

// Length of the longest leading decimal integer of s, 0 when there is none or it needs more
// than 32 bits.
qsizetype ScanInteger(QStringView s, int& Value) {
  qsizetype i = 0;
  const qsizetype n = s.size();
  bool negative = false;
  if (i < n && IsSign(s[i])) negative = s[i++] == QLatin1Char('-');
  long long v = 0;
  const qsizetype first = i;
  while (i < n && IsDigit(s[i])) {
    v = v * 10 + (s[i++].unicode() - '0');
    // Stopping once past 2^31 keeps v far from long long overflow however many digits follow; 1 +
    // INT_MAX is still allowed so that "-2147483648" can be read.
    if (v > 1LL + INT_MAX) return 0;
  }
  if (i == first) return 0;
  if (negative) v = -v;
  // Checked after the sign: "2147483648" fails, "-2147483648" gives INT_MIN.
  if (v > INT_MAX || v < INT_MIN) return 0;
  Value = static_cast<int>(v);
  return i;
}

[[noreturn]] void ThrowNotValid(const QString& Text, const char* What) {
  throw ERtTextConvertError(RtNotValidText(Text.toStdString(), What));
}

template <typename T>
T Converted(const QString& Text, bool (*Try)(const QString&, T&), const char* What) {
  T v{};
  if (!Try(Text, v)) ThrowNotValid(Text, What);
  return v;
}

}  // namespace

QString FloatToText(double Value) {
  // The default settings have "." as decimal separator.
  static const TFormatSettings fs{};
  return QString::fromStdString(FloatToStr(Value, fs));
}

QString SingleToText(float Value) {
  static const TFormatSettings fs{};
  // NaN and the infinities are formatted as doubles, which hold them unchanged.
  if (!std::isfinite(Value)) return FloatToText(Value);
  // Nine significant digits always identify a single.
  double shortest = Value;
  // Tries 1 to 9 significant digits and stops at the first text that reads back as the same float.
  for (int digits = 1; digits <= 9; ++digits) {
    double back = 0;
    const std::string t = FloatToStr(Value, digits, 1, fs);
    if (std::from_chars(t.data(), t.data() + t.size(), back).ec == std::errc() &&
        static_cast<float>(back) == Value) {
      // The shorter decimal is printed instead of the float's widened binary value; when no
      // attempt matches, the widened value itself is printed.
      shortest = back;
      break;
    }
  }
  return FloatToText(shortest);
}

bool TryTextToFloat(const QString& Text, double& Value) {
  QString t = Text.trimmed();
  const QString sep = QString::fromStdString(FormatSettings().DecimalSeparator);
  // Every occurrence of the separator becomes ".", so with "," the text "1,5" reads as 1.5; a "."
  // in the text is read as well.
  if (!sep.isEmpty() && sep != QLatin1String(".")) t.replace(sep, QLatin1String("."));
  double v = 0;
  // The whole trimmed text must be used: "1.5x" scans 3 of 4 characters and fails, leaving Value
  // unchanged.
  if (t.isEmpty() || ScanFloat(t, v) != t.size()) return false;
  Value = v;
  return true;
}

double TextToFloat(const QString& Text) {
  return Converted(Text, TryTextToFloat, "floating point value");
}

bool TryTextToInteger(const QString& Text, int& Value) {
  const QString t = Text.trimmed();
  QStringView hex;
  if (t.startsWith(QLatin1Char('$')))
    hex = QStringView(t).mid(1);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    hex = QStringView(t).mid(2);
  // A lone "$" gives an empty but non-null view, which reaches the hexadecimal check and fails as
  // empty.
  if (!hex.isNull()) {
    bool ok = false;
    const qulonglong v = hex.toULongLong(&ok, 16);
    // The sign test rejects "$-1", which toULongLong would otherwise read; hexadecimal values are
    // limited to 32 bits.
    if (!ok || hex.isEmpty() || v > 0xFFFFFFFFull || IsSign(hex[0])) return false;
    // The 32 bits are reinterpreted as a signed int: "$FFFFFFFF" gives -1 and "0x80000000" gives
    // INT_MIN.
    Value = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  }
  int v = 0;
  if (t.isEmpty() || ScanInteger(t, v) != t.size()) return false;
  Value = v;
  return true;
}

int TextToInteger(const QString& Text) {
  return Converted(Text, TryTextToInteger, "integer value");
}

QString BoolToText(bool Value) {
  return Value ? QStringLiteral("true") : QStringLiteral("false");
}

bool TextToBool(const QString& Text) {
  // "true" and "false" in any case are accepted, otherwise any integer text with zero as false:
  // "0x10" gives true; "yes" throws, quoting the untrimmed text.
  const QString t = Text.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  int v = 0;
  if (!TryTextToInteger(t, v)) ThrowNotValid(Text, "boolean value");
  return v != 0;
}

// Pos is moved past the number only on success; when the exception is thrown it keeps its old
// value.
double ExtractFloat(QStringView Text, qsizetype& Pos) {
  qsizetype i = Pos;
  const qsizetype n = Text.size();
  // An 'e' right at Pos with no sign or digit after it is skipped; otherwise it would be taken as
  // the start of a number, fail to scan and throw, as in "E 3", which now gives 3.
  if (i < n && (Text[i] == QLatin1Char('E') || Text[i] == QLatin1Char('e')) &&
      !(i + 1 < n && (IsSign(Text[i + 1]) || IsDigit(Text[i + 1]))))
    ++i;
  // "NAN" and "INF" only as words of their own, not inside junk ("banana", "info").
  const auto canStart = [&](qsizetype k) {
    const QChar c = Text[k];
    const bool wordStart = k == 0 || !Text[k - 1].isLetterOrNumber();
    // The scan is made once, at the first character that may start a number; "x-y 5" stops at '-'
    // and throws rather than reaching 5.
    return IsSign(c) || IsDigit(c) || c == QLatin1Char('.') || c == QLatin1Char('e') ||
           c == QLatin1Char('E') ||
           (wordStart &&
            (StartsWithWord(Text.mid(k), "NAN") || StartsWithWord(Text.mid(k), "INF")));
  };
  while (i < n && !canStart(i)) ++i;
  double v = 0;
  const qsizetype used = ScanFloat(Text.mid(i), v);
  // Reaching the end of the text leaves an empty view to scan, which also throws.
  if (used == 0) throw ERtExtractError(RtFloatExtractionErrorText);
  Pos = i + used;
  return v;
}

int ExtractInteger(QStringView Text, qsizetype& Pos) {
  qsizetype i = Pos;
  const qsizetype n = Text.size();
  while (i < n && !IsSign(Text[i]) && !IsDigit(Text[i])) ++i;
  int v = 0;
  const qsizetype used = ScanInteger(Text.mid(i), v);
  if (used == 0) throw ERtExtractError(RtIntegerExtractionErrorText);
  Pos = i + used;
  return v;
}

double ExtractFloat(QString& Text) {
  qsizetype pos = 0;
  const double v = ExtractFloat(QStringView(Text), pos);
  // Removing the used prefix lets repeated calls read successive numbers: "1 2" gives 1 and leaves
  // " 2".
  Text.remove(0, pos);
  return v;
}

int ExtractInteger(QString& Text) {
  qsizetype pos = 0;
  const int v = ExtractInteger(QStringView(Text), pos);
  Text.remove(0, pos);
  return v;
}

bool OnlyBlanksFrom(QStringView Text, qsizetype Pos) {
  // A Pos at or past the end gives true.
  for (qsizetype k = Pos; k < Text.size(); ++k)
    if (!Text[k].isSpace()) return false;
  return true;
}
