/*
 * Reads, writes and calibrates the cell's constants and sample in one section of the settings
 * file. The table of number keys ties each key to a TCellSettings member and its lower limit, so
 * reading and writing walk the same keys in the same order. Reading keeps a member's default
 * unless the stored text parses to a finite number within its limit. Writing goes through
 * WriteKeys, which loads the file first so its other keys survive. CalibrateCell fits the gas
 * volume and leak and writes only those two keys.
 */
#include "program/CellSettings.h"

#include <cmath>
#include <filesystem>

#include "common/_Common2.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kSection = "Zenkar settings";

struct TNumberKey {
  const char* Key;
  double TCellSettings::*Member;
  double Min;  // a value below it (or no number) gives the default
  // True means the value must be strictly above Min: a reference pO2 of 0 keeps the default, while
  // a gas volume of 0 is taken.
  bool MinExcluded;
};

// CalibrateCell takes the keys at index 1 and 2 as the gas volume and the leak, so reordering this
// table changes which keys it writes. DeltaStart's limit of -1e300 lets negative values through.
constexpr TNumberKey kNumbers[] = {
    {"Reference pO2 (bar)", &TCellSettings::ReferencePO2Bar, 0, true},
    {"Cell gas volume (mL)", &TCellSettings::GasVolumeML, 0, false},
    {"Cell leak (mol/s/bar)", &TCellSettings::LeakMolPerSecBar, 0, false},
    {"Sample mass (g)", &TCellSettings::SampleMassG, 0, false},
    {"Sample molar mass (g/mol)", &TCellSettings::SampleMolarMass, 0, false},
    {"Sample delta at start", &TCellSettings::DeltaStart, -1e300, false},
};
constexpr const char* kNameKey = "Sample name";

}  // namespace

std::string SettingNumber(double v) {
  TFormatSettings fs = FormatSettings();
  // A fixed point keeps the file readable the same way whatever the locale's decimal separator.
  fs.DecimalSeparator = ".";
  return FloatToStr(v, fs);
}

TCellSettings ReadCellSettings(const TIniFile& ini) {
  TCellSettings cell;
  for (const TNumberKey& k : kNumbers) {
    double v = 0;
    // A missing key reads as empty text and fails to parse, so the member keeps its default. For
    // example, "0" for the reference pO2 fails v > 0 and leaves 0.2095.
    if (TryParseNumber(ini.ReadString(kSection, k.Key, ""), v) && std::isfinite(v) &&
        (k.MinExcluded ? v > k.Min : v >= k.Min))
      cell.*k.Member = v;
  }
  cell.SampleName = ini.ReadString(kSection, kNameKey, "");
  return cell;
}

namespace {

// Writes the keys into the file, keeping the others; a file that exists but cannot be read is
// left as it is.
bool WriteKeys(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& keys, std::string& message) {
  TIniFile ini(path);
  std::error_code ec;
  // A file that does not exist is created. A file that exists but did not load is refused, since
  // saving the empty ini would drop its other keys.
  if (!ini.Loaded() && std::filesystem::exists(path, ec)) {
    message = "the settings file " + path + " cannot be read; it is left as it is";
    return false;
  }
  for (const auto& [key, value] : keys) ini.WriteString(kSection, key, value);
  if (ini.SaveToFile(path)) return true;
  message = "the settings file " + path + " could not be written";
  return false;
}

}  // namespace

bool WriteCellSettings(const std::string& path, const TCellSettings& cell, std::string& message) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (const TNumberKey& k : kNumbers) keys.emplace_back(k.Key, SettingNumber(cell.*k.Member));
  std::string name = cell.SampleName;
  // Line ends become spaces so the name stays on its own line and cannot start another key.
  for (char& c : name)
    if (c == '\r' || c == '\n') c = ' ';
  keys.emplace_back(kNameKey, name);
  return WriteKeys(path, keys, message);
}

TCellFit CalibrateCell(const std::vector<TOxygenBalance>& steps, const std::string& settingsPath,
                       std::string& message) {
  TCellFit fit = FitCell(steps);
  // When the fit fails, nothing is written. When the write fails, its message replaces fit.Message
  // and Ok turns false, so both cases get the same "cannot be calibrated" line.
  if (fit.Ok && !WriteKeys(settingsPath,
                           {{kNumbers[1].Key, SettingNumber(fit.GasVolumeML)},
                            {kNumbers[2].Key, SettingNumber(fit.LeakMolPerSecBar)}},
                           fit.Message))
    fit.Ok = false;
  message = fit.Ok ? CellFitText(fit) : "The cell cannot be calibrated: " + fit.Message + ".";
  return fit;
}
