/*
 * Builds the framed status block of one handed-back cycle as a list of log lines. Helpers pad each
 * value to a fixed column width before the right border character. The compliance and slow-query
 * sections appear only when that part of the cycle was done.
 */
#include "cell/StatusFrame.h"

#include "platform/FormatSettings.h"

namespace {

// Only pads: longer text is not cut, so an oversized value pushes the border to the right.
std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Scientific notation with seven decimals; for example, 1.5e-3 gives 1.5000000E-03, 13 characters.
std::string E(double x) {
  return FormatFloat("0.0000000E+00", x);
}
std::string S14(double x) {
  // The leading space for non-negative numbers lines them up with negative ones. Width 14 is that
  // sign column plus the 13 characters of E.
  return PadRight(Space(x) + E(x), 14);
}
std::string F13(bool b) {
  return PadRight(b ? "True" : "False", 13);
}
std::string T13(double t) {
  // At most two decimals: 23.456 becomes " 23.46" before padding to 13.
  return PadRight(Space(t) + FormatFloat("#.##", t), 13);
}

}  // namespace

std::string Space(double Number) {
  // Comparisons with NaN are false, so NaN gets no space.
  return Number >= 0 ? " " : "";
}

std::vector<std::string> StatusFrame(const TDataFromThread& d) {
  std::vector<std::string> f;
  // 25 is the line count when both optional sections are shown: 17 fixed lines, 2 compliance lines
  // and 6 slow-query lines.
  f.reserve(25);
  f.push_back("");
  f.push_back("  ▄▄▄▓▓▓▓▒░ Instruments ░▒▓▓▓▓▓▓▓▓▓▓▓▄▄▄  ");
  f.push_back("▄▓▓▓▀▀▀▀                          ▀▀▀▀▓▓▓▄");
  f.push_back("▓▀                                      ▀▓");
  f.push_back("█ TIME . . . . . . . . .: " + FormatDateTime("hh:mm:ss", d.ReadTime) + "       █");
  f.push_back("▓                                        ▓");
  f.push_back("█ UPDATE COMPLIANCES . .: " + F13(d.SMUCompliancesSet) + "  █");
  if (d.SMUCompliancesSet) {
    f.push_back("▓  Current compliances .: " + E(d.SMUComplianceCurrent) + "  ▓");
    f.push_back("█  Voltage compliances .: " + E(d.SMUComplianceVoltage) + "  █");
  }
  f.push_back("▓                                        ▓");
  f.push_back("█ SLOW QUERY . . . . . .: " + F13(d.SlowQueryOk) + "  █");
  if (d.SlowQueryOk) {
    f.push_back("█  Channel 1 Voltage . .: " + S14(d.Channel1Voltage) + " █");
    f.push_back("▓  Channel 1 Resistance.:  " + E(d.Channel1Resistance) + " ▓");
    f.push_back("█  Channel 5 Resistance.:  " + E(d.Channel5Resistance) + " █");
    f.push_back("▓  Channel 4 Voltage . .: " + S14(d.Channel4Voltage) + " █");
    f.push_back("█   Box temperature. . .: " + T13(d.BoxTemperature) + "  ▓");
    f.push_back("█   Furnace temperature.: " + T13(d.FurnaceTemperature) + "  █");
  }
  f.push_back("▓                                        ▓");
  f.push_back("█ FAST QUERY                             █");
  f.push_back("▓  Sensor Voltage. . . .: " + S14(d.Channel2Voltage) + " ▓");
  f.push_back("▓  Pump Voltage. . . . .: " + S14(d.SMUVoltage) + " ▓");
  f.push_back("█  Pump Current. . . . .: " + S14(d.SMUCurrent) + " █");
  f.push_back("▓▄                                      ▄▓");
  f.push_back("▀▓▓▓▄▄▄▄                          ▄▄▄▄▓▓▓▀");
  f.push_back("  ▀▀▀▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▀▀▀  ");
  return f;
}
