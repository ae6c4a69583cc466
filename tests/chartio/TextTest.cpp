/*
 * Checks the text conversions used for storing charts: floats and singles, integers, booleans and
 * colours to text and back, plus taking numbers one at a time off a list. ScopedFormatSettings
 * swaps the format settings for one scope, so the tests show that writing always uses a point
 * while reading also takes the active separator. Failures are checked by exception type, or by the
 * exact message that ErrorOf returns for the throwing lambda. Extraction tests follow the string,
 * or a position in it, as each call consumes text.
 */
#include "chart/io/RtText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/io/RtColors.h"
#include "chart/io/RtIOErrors.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

TEST(RtText, FloatsAreShortestWithFifteenDigitsAndAPointInAnyLocale) {
  // A decimal comma is active here, yet every written float below must use a point.
  ScopedFormatSettings comma(ScopedFormatSettings::DecimalComma());
  EXPECT_EQ(FloatToText(1.5), QStringLiteral("1.5"));
  EXPECT_EQ(FloatToText(-2), QStringLiteral("-2"));
  EXPECT_EQ(FloatToText(0.1), QStringLiteral("0.1"));
  // Only 15 significant digits are written, so 1/3 gives fifteen threes and not the 17 digits an
  // exact round trip would need.
  EXPECT_EQ(FloatToText(1.0 / 3), QStringLiteral("0.333333333333333"));
  // Small and large magnitudes switch to an upper-case E with no plus sign and no leading zeros in
  // the exponent.
  EXPECT_EQ(FloatToText(2.5e-6), QStringLiteral("2.5E-6"));
  EXPECT_EQ(FloatToText(1e15), QStringLiteral("1E15"));
  EXPECT_EQ(FloatToText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NAN"));
  EXPECT_EQ(FloatToText(-std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

TEST(RtText, FloatsReadBackWithAPointOrTheLocaleSeparator) {
  {
    ScopedFormatSettings comma(ScopedFormatSettings::DecimalComma());
    EXPECT_EQ(TextToFloat(QStringLiteral("1.5")), 1.5);
    // Under a comma locale both separators read as 1.5, and blanks around the number are accepted.
    EXPECT_EQ(TextToFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(TextToFloat(QStringLiteral(" 2.5E-6 ")), 2.5e-6);
  }
  // Default settings: "1,5" is refused under these, as the ErrorOf check below shows.
  TFormatSettings dot;
  ScopedFormatSettings point(dot);
  EXPECT_EQ(TextToFloat(QStringLiteral("-0.25e+2")), -25);
  EXPECT_EQ(TextToFloat(QStringLiteral(".5")), 0.5);
  // Underflow reads as 0, while the overflowing "1e999" in the list below is refused.
  EXPECT_EQ(TextToFloat(QStringLiteral("1e-400")), 0);
  EXPECT_TRUE(std::isnan(TextToFloat(QStringLiteral("nan"))));
  EXPECT_EQ(TextToFloat(QStringLiteral("-INF")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ErrorOf([] { TextToFloat(QStringLiteral("1,5")); }),
            "'1,5' is not a valid floating point value");
  // Each of these must throw: empty text, junk, trailing junk, an exponent without digits, a lone
  // sign or point, overflow, and two numbers in one text.
  for (const char* bad : {"", "abc", "1.5x", "1e", "+", ".", "1e999", "1 2"})
    EXPECT_THROW(TextToFloat(QString::fromLatin1(bad)), ERtTextConvertError) << bad;
}

TEST(RtText, EveryWrittenFloatReadsBackAsTheSameFifteenDigitValue) {
  // Round trip at 15 digits: writing the value read back must give the same text, and the value
  // must lie within a relative 1e-15 of the original.
  for (double x : {0.0, 1.0, -1.0, 0.1, 1e-300, 123456789012345.0, 6.02214076e23, -7.5e-5}) {
    const double back = TextToFloat(FloatToText(x));
    EXPECT_EQ(FloatToText(back), FloatToText(x));
    EXPECT_NEAR(back, x, std::abs(x) * 1e-15);
  }
}

// The largest double's 15 digits round up beyond it; the empty range is written so.
TEST(RtText, LargestDoubleReadsBackFromItsFifteenDigits) {
  const double max = std::numeric_limits<double>::max();
  // Reading the rounded-up text must give max itself rather than fail as overflow; one step higher
  // in the last digit is refused.
  EXPECT_EQ(FloatToText(max), QStringLiteral("1.79769313486232E308"));
  EXPECT_EQ(TextToFloat(FloatToText(max)), max);
  EXPECT_EQ(TextToFloat(FloatToText(-max)), -max);
  EXPECT_THROW(TextToFloat(QStringLiteral("1.79769313486233E308")), ERtTextConvertError);
  QString list = QStringLiteral("-1.79769313486232E308 1.8E308");
  // ExtractFloat reads the first number as -max and then refuses 1.8E308 as out of range.
  EXPECT_EQ(ExtractFloat(list), -max);
  EXPECT_THROW(ExtractFloat(list), ERtExtractError);
}

TEST(RtText, SinglesAreTheShortestTextOfTheSingle) {
  // Singles get the shortest text that reads back as the same float: 1/3 needs eight digits
  // (0.33333334), and 16777217 is not a float, so the stored 16777216 is written.
  EXPECT_EQ(SingleToText(0.1f), QStringLiteral("0.1"));
  EXPECT_EQ(SingleToText(20.0f), QStringLiteral("20"));
  EXPECT_EQ(SingleToText(1.0f / 3), QStringLiteral("0.33333334"));
  EXPECT_EQ(SingleToText(16777217.0f), QStringLiteral("16777216"));
  EXPECT_EQ(SingleToText(2.5e-6f), QStringLiteral("2.5E-6"));
  EXPECT_EQ(SingleToText(-std::numeric_limits<float>::infinity()), QStringLiteral("-INF"));
  // The largest float and the smallest normal float must survive the round trip through a double.
  for (float x : {0.1f, 1.0f / 3, 3.4028235e38f, 1.1754944e-38f, -7.25f, 123456.79f})
    EXPECT_EQ(static_cast<float>(TextToFloat(SingleToText(x))), x) << x;
}

TEST(RtText, IntegersAndBooleans) {
  EXPECT_EQ(TextToInteger(QStringLiteral("-17")), -17);
  // Hex is accepted with "$" or "0x"; 0xFFFFFFFF fits 32 bits and reads as -1, while decimal
  // 2147483648 is out of range and refused.
  EXPECT_EQ(TextToInteger(QStringLiteral("$FF")), 255);
  EXPECT_EQ(TextToInteger(QStringLiteral("0xFFFFFFFF")), -1);
  EXPECT_EQ(TextToInteger(QStringLiteral("2147483647")), 2147483647);
  EXPECT_THROW(TextToInteger(QStringLiteral("2147483648")), ERtTextConvertError);
  EXPECT_EQ(TextToInteger(QStringLiteral("-2147483648")), -2147483647 - 1);
  EXPECT_EQ(ErrorOf([] { TextToInteger(QStringLiteral("1.5")); }),
            "'1.5' is not a valid integer value");
  EXPECT_EQ(BoolToText(true), QStringLiteral("true"));
  EXPECT_TRUE(TextToBool(QStringLiteral("TRUE")));
  EXPECT_FALSE(TextToBool(QStringLiteral("false")));
  // Besides the words, "-1" reads as true and "0" as false; any other word such as "yes" is
  // refused.
  EXPECT_TRUE(TextToBool(QStringLiteral("-1")));
  EXPECT_FALSE(TextToBool(QStringLiteral("0")));
  EXPECT_EQ(ErrorOf([] { TextToBool(QStringLiteral("yes")); }),
            "'yes' is not a valid boolean value");
}

TEST(RtText, ExtractFloatTakesNumbersOffAList) {
  QString t = QStringLiteral("1.5e-3 junk 2");
  // Each call removes the number read and everything before it, so the list shrinks until it is
  // empty.
  EXPECT_EQ(ExtractFloat(t), 0.0015);
  EXPECT_EQ(t, QStringLiteral(" junk 2"));
  EXPECT_EQ(ExtractFloat(t), 2);
  EXPECT_TRUE(t.isEmpty());
  // A leading "E" not followed by a sign or digit goes; one followed by a digit stays and fails.
  QString e = QStringLiteral("E 7");
  EXPECT_EQ(ExtractFloat(e), 7);
  QString e5 = QStringLiteral("E5");
  EXPECT_THROW(ExtractFloat(e5), ERtExtractError);
  // A number ends at the first character that cannot continue it.
  QString dots = QStringLiteral("1.5.25");
  // "1.5.25": the second point ends the first number, and ".25" is read next as 0.25.
  EXPECT_EQ(ExtractFloat(dots), 1.5);
  EXPECT_EQ(ExtractFloat(dots), 0.25);
  QString exp = QStringLiteral("3e+x");
  // An exponent with no digits is not consumed: 3 is returned and "e+x" stays in the text.
  EXPECT_EQ(ExtractFloat(exp), 3);
  EXPECT_EQ(exp, QStringLiteral("e+x"));
  QString nan = QStringLiteral(" nAn 4");
  // "nAn" matches regardless of case; the blank before it is consumed too.
  EXPECT_TRUE(std::isnan(ExtractFloat(nan)));
  EXPECT_EQ(nan, QStringLiteral(" 4"));
  QString inf = QStringLiteral("-INF");
  EXPECT_EQ(ExtractFloat(inf), -std::numeric_limits<double>::infinity());
  // Only as words of their own: junk words holding them are passed over.
  for (const char* junk : {"info 2", "banana 2", "xnan 2", "NaNo 2"}) {
    QString t = QString::fromLatin1(junk);
    // Each junk word is dropped whole and 2 is read; "-info" below throws because the sign is
    // taken as the start of a number.
    EXPECT_EQ(ExtractFloat(t), 2) << junk;
  }
  QString signedJunk = QStringLiteral("-info");
  EXPECT_THROW(ExtractFloat(signedJunk), ERtExtractError);
}

TEST(RtText, ExtractionFailsWithItsMessageWhenNoNumberIsLeft) {
  QString junk = QStringLiteral(" junk");
  EXPECT_EQ(ErrorOf([&] { ExtractFloat(junk); }), "Error during floating point number extraction");
  // "e" can start a number, so a word holding one is not read around.
  QString word = QStringLiteral("hello 2");
  EXPECT_THROW(ExtractFloat(word), ERtExtractError);
  QString none = QStringLiteral("x");
  EXPECT_EQ(ErrorOf([&] { ExtractInteger(none); }), "Error during integer extraction");
  // Eleven digits lie outside the 32-bit range, so extraction fails instead of wrapping.
  QString big = QStringLiteral("99999999999");
  EXPECT_THROW(ExtractInteger(big), ERtExtractError);
}

TEST(RtText, ExtractIntegerDropsWhatCannotStartAnInteger) {
  QString t = QStringLiteral("a1 .5 -3");
  // "a" cannot start an integer and is dropped before 1; the "." is dropped the same way before 5.
  EXPECT_EQ(ExtractInteger(t), 1);
  EXPECT_EQ(ExtractInteger(t), 5);
  EXPECT_EQ(ExtractInteger(t), -3);
  EXPECT_TRUE(t.isEmpty());
  QString view = QStringLiteral("10 20");
  qsizetype pos = 0;
  EXPECT_EQ(ExtractInteger(view, pos), 10);
  // The position overload leaves the string alone and advances pos to just past "10", at index 2.
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(OnlyBlanksFrom(view, pos));
  EXPECT_EQ(ExtractInteger(view, pos), 20);
  EXPECT_TRUE(OnlyBlanksFrom(view, pos));
}

TEST(RtColors, NamedWhenKnownOtherwiseHexAndBackFromEither) {
  // Colours are ARGB; a value with a name is written as that name, any other as "$" and eight hex
  // digits, alpha first.
  EXPECT_EQ(ColorToText(0xFFFF0000u), QStringLiteral("Red"));
  EXPECT_EQ(ColorToText(0xFF008000u), QStringLiteral("Green"));
  EXPECT_EQ(ColorToText(0xFFD3D3D3u), QStringLiteral("LightGray"));
  EXPECT_EQ(ColorToText(0x00FFFFFFu), QStringLiteral("Transparent"));
  EXPECT_EQ(ColorToText(0xFF00FFFFu), QStringLiteral("Aqua"));  // first of Aqua and Cyan
  EXPECT_EQ(ColorToText(0x80FF0000u), QStringLiteral("$80FF0000"));
  EXPECT_EQ(ColorToText(0x0000000Au), QStringLiteral("$0000000A"));
  // Names are matched without regard to case, and hex text may use lower case.
  EXPECT_EQ(TextToColor(QStringLiteral("darkred")), 0xFF8B0000u);
  EXPECT_EQ(TextToColor(QStringLiteral("Cyan")), 0xFF00FFFFu);
  EXPECT_EQ(TextToColor(QStringLiteral("$80ff0000")), 0x80FF0000u);
  EXPECT_THROW(TextToColor(QStringLiteral("Reddish")), ERtTextConvertError);
  // With 141 named colours, each round trip must give back the value; where two names share a
  // value, only the value is compared.
  EXPECT_EQ(RtKnownColors().size(), 141u);
  for (const TRtNamedColor& c : RtKnownColors())
    EXPECT_EQ(TextToColor(ColorToText(c.Argb)), c.Argb) << c.Name;
}

}  // namespace
