// The furnace's decisions without a line: its settings from the settings file, whether a
// temperature is reached, and what a controller's reply must look like.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "furnace/Furnace.h"
#include "furnace/FurnaceHold.h"
#include "furnace/FurnaceSettings.h"
#include "tests/modbus/FrameBytes.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

using modbustest::Bytes;
using modbustest::WithCrc;
using Lines = std::vector<std::string>;

// The section ReadFurnaceSettings is told to read; Ini writes every given key there.
constexpr const char* kSection = "Zenkar settings";

TIniFile Ini(std::initializer_list<std::pair<const char*, const char*>> values) {
  TIniFile ini;
  // A furnace port under another section; the no-keys case expects an empty port, so only kSection
  // is read.
  ini.WriteString("Other", "Furnace port", "COM9");  // not the section read
  for (const auto& [key, value] : values) ini.WriteString(kSection, key, value);
  return ini;
}

// The fields, so that whole settings compare and print at once.
auto Fields(const TFurnaceSettings& s) {
  // A tuple of all ten fields: EXPECT_EQ compares them element by element and prints both tuples
  // when they differ.
  return std::tuple(s.Port, s.Address, s.ProcessValueRegister, s.SetpointRegister, s.Scale, s.BandC,
                    s.HoldMinutes, s.MaximumC, s.TimeLimitMinutes, s.Search);
}

TEST(FurnaceSettings, EveryKeyIsReadAndMissingOnesGiveTheDefaultsQuietly) {
  struct Case {
    const char* what;
    TIniFile ini;
    Lines problems;
    bool configured;
    // Port, address, PV and SP registers, scale, band, hold, maximum, time limit, search.
    TFurnaceSettings settings;
  };
  for (const Case& c : {
           // With no port the settings are not configured; every other field takes its default.
           Case{"no keys", Ini({}), {}, false, {"", 1, 1, 2, 10, 2, 10, 1000, 180, false}},
           Case{"every key",
                Ini({{"furnace PORT", "/dev/ttyUSB1"},  // names in any case
                     {"Furnace address", "5"},
                     {"Furnace PV register", "0x100"},
                     {"Furnace SP register", "257"},
                     {"Furnace scale", "1"},
                     {"Furnace band", "1,5"},  // a decimal comma is read as a point
                     {"Furnace hold", "0"},
                     {"Furnace maximum", "900"},
                     {"Furnace time limit", "60"},
                     {"Furnace search", "yes"}}),
                {"Settings file: \"Furnace PV register=0x100\" is not a whole number from 0 to "
                 "65535; 1 is used."},
                true,
                {"/dev/ttyUSB1", 5, 1, 257, 1, 1.5, 0, 900, 60, true}},
       }) {
    // In the every-key case the PV register 0x100 is refused and keeps 1, while the SP register
    // takes decimal 257, the same number; a hold of 0 is accepted, and "yes" turns the search on.
    const TFurnaceSettingsResult r = ReadFurnaceSettings(c.ini, kSection);
    EXPECT_EQ(r.Problems, c.problems) << c.what;
    EXPECT_EQ(r.Settings.Configured(), c.configured) << c.what;
    EXPECT_EQ(Fields(r.Settings), Fields(c.settings)) << c.what;
  }
}

TEST(FurnaceSettings, UnusableValuesKeepTheDefaultAndSaySo) {
  ScopedFormatSettings fs{TFormatSettings{}};
  struct Case {
    const char* key;
    const char* value;
    std::string problem;
  };
  for (const Case& c : {
           // 2.5 fails the whole-number test though it lies in 1..247; 65536 is one past the
           // largest 16-bit value; an empty value and inf both fail as numbers above 0.
           Case{"Furnace address", "0", "is not a whole number from 1 to 247; 1 is used."},
           Case{"Furnace address", "248", "is not a whole number from 1 to 247; 1 is used."},
           Case{"Furnace address", "2.5", "is not a whole number from 1 to 247; 1 is used."},
           Case{"Furnace SP register", "65536",
                "is not a whole number from 0 to 65535; 2 is used."},
           Case{"Furnace scale", "0", "is not a number above 0; 10 is used."},
           Case{"Furnace band", "-1", "is not a number above 0; 2 is used."},
           Case{"Furnace hold", "-5", "is not a number of 0 or more; 10 is used."},
           Case{"Furnace maximum", "hot", "is not a number above 0; 1000 is used."},
           Case{"Furnace time limit", "", "is not a number above 0; 180 is used."},
           Case{"Furnace time limit", "inf", "is not a number above 0; 180 is used."},
       }) {
    // Each file holds one unusable key; the problem names key, value, the allowed range and the
    // default put in its place.
    const TFurnaceSettingsResult r = ReadFurnaceSettings(Ini({{c.key, c.value}}), kSection);
    EXPECT_EQ(r.Problems,
              Lines{"Settings file: \"" + std::string(c.key) + "=" + c.value + "\" " + c.problem})
        << c.key << "=" << c.value;
    // Address, scale and time limit come out at their defaults whichever key was bad, so no case
    // leaves these three fields changed.
    EXPECT_EQ(r.Settings.Address, 1u);
    EXPECT_EQ(r.Settings.Scale, 10);
    EXPECT_EQ(r.Settings.TimeLimitMinutes, 180);
  }
}

TEST(FurnaceSettings, RegistersAndMaximumMustFitTheController) {
  ScopedFormatSettings fs{TFormatSettings{}};
  // PV register 2 meets the default SP register 2; both return to their defaults 1 and 2 rather
  // than one being kept.
  TFurnaceSettingsResult r = ReadFurnaceSettings(Ini({{"Furnace PV register", "2"}}), kSection);
  EXPECT_EQ(r.Problems, Lines{"Settings file: \"Furnace PV register\" and \"Furnace SP register\" "
                              "name the same register; 1 and 2 are used."});
  EXPECT_EQ(r.Settings.ProcessValueRegister, 1u);
  EXPECT_EQ(r.Settings.SetpointRegister, 2u);
  // At 100 counts per degree a 16-bit register holds up to 327.67 ºC.
  r = ReadFurnaceSettings(Ini({{"Furnace scale", "100"}}), kSection);
  EXPECT_EQ(r.Problems, Lines{"Settings file: \"Furnace maximum\" 1000 ºC is more than the "
                              "set-point register holds at \"Furnace scale\" 100; 327.67 ºC is "
                              "used."});
  // 32767 counts divided by 100 gives 327.67, which replaces the default 1000.
  EXPECT_EQ(r.Settings.MaximumC, 327.67);
}

TEST(FurnaceSettings, TheSearchFillsPortAndAddressOnly) {
  TFurnaceSettings s;
  s.Port = "COM3";
  s.MaximumC = 850;
  // CommPortFromNumber(201) names COM201; the found port and address 7 replace COM3 and the
  // default address while the maximum of 850 is carried over.
  const TFurnaceSettings found = WithFoundController(s, CommPortFromNumber(201), 7);
  EXPECT_EQ(found.Port, "COM201");
  EXPECT_EQ(found.Address, 7u);
  EXPECT_EQ(found.MaximumC, 850);
}

// --- Reached? -------------------------------------------------------------------------------

struct R {
  // Seconds; a reading earlier than the one before it makes the hold start afresh.
  double t;
  double c;  // NaN: the reading failed
};

std::vector<TTemperatureReading> Series(std::initializer_list<R> readings) {
  std::vector<TTemperatureReading> out;
  // A NaN becomes a failed reading with temperature 0, so the hold sees the failure flag rather
  // than a NaN.
  for (const R& r : readings) out.push_back({r.t, !std::isnan(r.c), std::isnan(r.c) ? 0 : r.c});
  return out;
}

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// The hold after these readings, in the order they were taken.
TFurnaceHold HoldAfter(const std::vector<TTemperatureReading>& readings,
                       const TReachCriteria& criteria) {
  TFurnaceHold hold;
  // Each step passes the previous hold and one reading to NextHold, starting from a
  // default-constructed hold.
  for (const TTemperatureReading& r : readings) hold = NextHold(hold, r, criteria);
  return hold;
}

TEST(FurnaceHold, BandAndHoldOverTimedReadings) {
  // Target 700 ºC, band ±2 ºC, hold 600 s: in the band means 698 to 702 inclusive.
  const TReachCriteria tenMinutes{700, 2, 600};
  struct Case {
    const char* what;
    std::vector<TTemperatureReading> readings;
    bool reached;
    double held;
  };
  for (const Case& c : {
           Case{"no readings", {}, false, 0},
           Case{"held 540 s", Series({{0, 700}, {300, 701.5}, {540, 699}}), false, 540},
           Case{"held 600 s", Series({{0, 700}, {300, 701.5}, {600, 699}}), true, 600},
           Case{"the band's edges count", Series({{0, 702}, {600, 698}}), true, 600},
           Case{"just outside", Series({{0, 702.01}, {600, 700}}), false, 0},
           Case{"outside breaks the hold", Series({{0, 700}, {300, 697.9}, {360, 700}, {900, 700}}),
                false, 540},
           Case{"a missing reading breaks it",
                Series({{0, 700}, {300, kMissing}, {360, 700}, {960, 700}}), true, 600},
           Case{"a failed last reading", Series({{0, 700}, {600, 700}, {660, kMissing}}), false, 0},
           Case{"time going back starts afresh", Series({{1000, 700}, {400, 700}, {900, 700}}),
                false, 500},
       }) {
    // A reading outside the band or a failed one ends the hold, and the next good reading starts
    // it anew: after 697.9 at 300 s it restarts at 360, so 900 gives 540 s; after the missing
    // reading it restarts at 360 and 960 gives 600 s, enough. A failed last reading leaves 0 held.
    // 1000 then 400 restarts at 400, so 900 gives 500 s.
    const TFurnaceHold hold = HoldAfter(c.readings, tenMinutes);
    EXPECT_EQ(Reached(hold, tenMinutes), c.reached) << c.what;
    // The hold starts at its first reading in the band: "just outside" starts at 600 and holds 0
    // s.
    EXPECT_EQ(HeldSeconds(hold), c.held) << c.what;
  }
  // No hold time: the first reading in the band will do.
  const TReachCriteria near{751, 2, 0}, far{755, 2, 0};
  // With a hold of 0, one reading within 751 ± 2 suffices; 750 lies outside 755 ± 2, that is 753
  // to 757.
  EXPECT_TRUE(Reached(HoldAfter(Series({{5, 750}}), near), near));
  EXPECT_FALSE(Reached(HoldAfter(Series({{5, 750}}), far), far));
}

// --- Replies ----------------------------------------------------------------------------------

TEST(FurnaceReplies, ReadReplyIsCheckedWhole) {
  struct Case {
    const char* what;
    std::string reply;
    std::string status;
  };
  for (const Case& c : {
           // Register value 0x1B58 is 7000. values starts as {9, 9}: a good reply replaces it with
           // the one value, any refused reply leaves it empty.
           Case{"good", WithCrc(Bytes({1, 3, 2, 0x1B, 0x58})), ""},
           Case{"exception", WithCrc(Bytes({1, 0x83, 2})),
                "Furnace controller refused the request (Modbus exception 2)"},
           Case{"nothing", "", "Furnace controller reply of the wrong length"},
           Case{"cut short", WithCrc(Bytes({1, 3, 2, 0x1B, 0x58})).substr(0, 6),
                "Furnace controller reply of the wrong length"},
           Case{"a byte too many", WithCrc(Bytes({1, 3, 2, 0x1B, 0x58})) + '\0',
                "Furnace controller reply of the wrong length"},
           Case{"byte count wrong", WithCrc(Bytes({1, 3, 4, 0x1B, 0x58})),
                "Furnace controller reply of the wrong length"},
           Case{"damaged", Bytes({1, 3, 2, 0x1B, 0x58, 0, 0}),
                "Furnace controller reply damaged (CRC)"},
           Case{"another device", WithCrc(Bytes({2, 3, 2, 0x1B, 0x58})),
                "Furnace controller reply from another address"},
           Case{"another function", WithCrc(Bytes({1, 4, 2, 0x1B, 0x58})),
                "Furnace controller reply to another request"},
       }) {
    std::vector<uint16_t> values{9, 9};
    // Function 0x83 is 3 with the top bit set, the Modbus exception reply, carrying code 2. A byte
    // count of 4 where one register was asked for is taken as a length fault, like missing or
    // extra bytes.
    EXPECT_EQ(CheckReadReply(c.reply, 1, 1, values), c.status) << c.what;
    EXPECT_EQ(values, c.status.empty() ? std::vector<uint16_t>{7000} : std::vector<uint16_t>{})
        << c.what;
  }
  std::vector<uint16_t> two;
  // Two registers come back as raw 16-bit words in order; 0xFFF6 stays unsigned here.
  EXPECT_EQ(CheckReadReply(WithCrc(Bytes({1, 3, 4, 0xFF, 0xF6, 0, 1})), 1, 2, two), "");
  EXPECT_EQ(two, (std::vector<uint16_t>{0xFFF6, 1}));
}

TEST(FurnaceReplies, WriteReplyMustEchoTheRequest) {
  // Function 6 writing 7500, 0x1D4C, to register 2; a good reply repeats the request byte for
  // byte.
  const TModbusFrame request = ModbusFrame(1, 6, 2, 7500);
  const std::string echo(request.begin(), request.end());
  EXPECT_EQ(CheckWriteReply(echo, request), "");
  // Value 0x1D4D differs from the request by one count, so the write is not confirmed.
  EXPECT_EQ(CheckWriteReply(WithCrc(Bytes({1, 6, 0, 2, 0x1D, 0x4D})), request),
            "Furnace controller did not confirm the write");
  EXPECT_EQ(CheckWriteReply(WithCrc(Bytes({1, 0x86, 3})), request),
            "Furnace controller refused the request (Modbus exception 3)");
  // Seven of the echo's eight bytes.
  EXPECT_EQ(CheckWriteReply(echo.substr(0, 7), request),
            "Furnace controller reply of the wrong length");
}

}  // namespace
