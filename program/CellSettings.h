// The cell's constants and the sample as the settings file keeps them, in the section
// "Zenkar settings": "Reference pO2 (bar)", "Cell gas volume (mL)", "Cell leak (mol/s/bar)",
// "Sample name", "Sample mass (g)", "Sample molar mass (g/mol)", "Sample delta at start".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "program/OxygenBalance.h"

class TIniFile;

// The settings file's values; a value missing or out of its range gives the default.
TCellSettings ReadCellSettings(const TIniFile& ini);
// Writes the values into the settings file, keeping its other keys; false with the message.
bool WriteCellSettings(const std::string& path, const TCellSettings& cell, std::string& message);
// Fits the gas volume and the leak to the steps of a blank program and writes them into the
// settings file ("Cell gas volume (mL)", "Cell leak (mol/s/bar)"); message: the log line, or
// why the cell cannot be calibrated (then nothing changed).
TCellFit CalibrateCell(const std::vector<TOxygenBalance>& steps, const std::string& settingsPath,
                       std::string& message);
// A number as the settings file, the program files and the program record take it: decimal
// point whatever the locale, 15 digits.
std::string SettingNumber(double v);
