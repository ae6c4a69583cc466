/*
 * Reads the furnace settings from one ini section and keeps bad values out. Each numeric key is
 * parsed and checked against a TRule; a key that fails leaves the field at its prior value and
 * adds a problem line. Two checks across keys follow: the two registers must differ, and the
 * maximum must fit the set-point register at the chosen scale. WithFoundController puts a port and
 * address found elsewhere into a copy of the settings.
 */
#include "furnace/FurnaceSettings.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "common/_Common2.h"
#include "platform/FormatSettings.h"

namespace {

// The High of the rules that have no upper limit.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The largest count a register holds as a signed 16-bit number.
constexpr double kLargestCount = 32767;

// What a key may hold: a number (whole when Whole) from Low to High, Low itself only when
// LowIncluded.
struct TRule {
  double Low;
  bool LowIncluded;
  double High;
  bool Whole;
  const char* Text;  // the rule in words
};

constexpr TRule kAddressRule{1, true, 247, true, "a whole number from 1 to 247"};
constexpr TRule kRegisterRule{0, true, 65535, true, "a whole number from 0 to 65535"};
constexpr TRule kPositiveRule{0, false, kInfinity, false, "a number above 0"};
constexpr TRule kNotNegativeRule{0, true, kInfinity, false, "a number of 0 or more"};

// Non-finite values fail whatever the rule; Whole rejects e.g. 2.5 for an address.
bool Follows(double v, const TRule& r) {
  return std::isfinite(v) && (r.LowIncluded ? v >= r.Low : v > r.Low) && v <= r.High &&
         (!r.Whole || v == std::floor(v));
}

}  // namespace

TFurnaceSettingsResult ReadFurnaceSettings(const TIniFile& ini, const std::string& section) {
  TFurnaceSettingsResult result;
  TFurnaceSettings& s = result.Settings;
  auto read = [&](const char* key, const TRule& rule, auto& field) {
    // A missing key keeps the field's default without a problem line; only a present but bad value
    // is reported.
    if (!ini.ValueExists(section, key)) return;
    const std::string text = ini.ReadString(section, key, "");
    double v = 0;
    if (TryParseNumber(text, v) && Follows(v, rule)) {
      // The value is already within the rule's range when it is cast to the field's type.
      field = static_cast<std::remove_reference_t<decltype(field)>>(v);
      return;
    }
    result.Problems.push_back("Settings file: \"" + std::string(key) + "=" + text + "\" is not " +
                              rule.Text + "; " + FloatToStr(static_cast<double>(field)) +
                              " is used.");
  };
  s.Port = ini.ReadString(section, FurnaceKey::Port, "");
  // Only the exact text "yes" turns the search on; any other value, or none, leaves it off.
  s.Search = ini.ReadString(section, FurnaceKey::Search, "no") == "yes";
  read(FurnaceKey::Address, kAddressRule, s.Address);
  read(FurnaceKey::ProcessValueRegister, kRegisterRule, s.ProcessValueRegister);
  read(FurnaceKey::SetpointRegister, kRegisterRule, s.SetpointRegister);
  read(FurnaceKey::Scale, kPositiveRule, s.Scale);
  read(FurnaceKey::Band, kPositiveRule, s.BandC);
  read(FurnaceKey::Hold, kNotNegativeRule, s.HoldMinutes);
  read(FurnaceKey::Maximum, kPositiveRule, s.MaximumC);
  read(FurnaceKey::TimeLimit, kPositiveRule, s.TimeLimitMinutes);

  const TFurnaceSettings defaults;
  // Both registers go back to their defaults, whichever of the two keys was wrong.
  if (s.ProcessValueRegister == s.SetpointRegister) {
    result.Problems.push_back("Settings file: \"" + std::string(FurnaceKey::ProcessValueRegister) +
                              "\" and \"" + FurnaceKey::SetpointRegister +
                              "\" name the same register; " +
                              FloatToStr(defaults.ProcessValueRegister) + " and " +
                              FloatToStr(defaults.SetpointRegister) + " are used.");
    s.ProcessValueRegister = defaults.ProcessValueRegister;
    s.SetpointRegister = defaults.SetpointRegister;
  }
  // The maximum is a set-point the register can hold.
  const double largest = kLargestCount / s.Scale;
  // E.g. at scale 10 the largest is 3276.7 ºC, so a maximum of 5000 becomes 3276.7.
  if (s.MaximumC > largest) {
    result.Problems.push_back("Settings file: \"" + std::string(FurnaceKey::Maximum) + "\" " +
                              FloatToStr(s.MaximumC) + " ºC is more than the set-point register " +
                              "holds at \"" + FurnaceKey::Scale + "\" " + FloatToStr(s.Scale) +
                              "; " + FloatToStr(largest) + " ºC is used.");
    s.MaximumC = largest;
  }
  return result;
}

TFurnaceSettings WithFoundController(TFurnaceSettings settings, TCommPort port, int32_t address) {
  // The port text comes from TCommPortList's conversion; the address is cast without the 1 to 247
  // check that reading the file applies.
  settings.Port = TCommPortList().CommPortToString(port);
  settings.Address = static_cast<uint32_t>(address);
  return settings;
}
