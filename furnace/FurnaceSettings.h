// The furnace controller's settings: where it is, how its registers hold the temperatures,
// what counts as a temperature reached, and what the program never asks of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "transport/CommPortList.h"

struct TFurnaceSettings {
  std::string Port;                   // port name or device path; empty: no furnace
  uint32_t Address = 1;               // Modbus device address, 1 to 247
  uint32_t ProcessValueRegister = 1;  // holding registers, as addressed in the requests
  uint32_t SetpointRegister = 2;
  double Scale = 10;              // register counts per ºC: 7000 = 700.0 ºC
  double BandC = 2;               // reached: within ± this of the set-point ...
  double HoldMinutes = 10;        // ... for this long
  double MaximumC = 1000;         // a set-point above is never written
  double TimeLimitMinutes = 180;  // a temperature not reached by then stops the program
  bool Search = false;            // the instrument search looks for the controller

  bool Configured() const { return !Port.empty(); }
};

// Keys of the settings file.
namespace FurnaceKey {
inline constexpr const char* Port = "Furnace port";
inline constexpr const char* Address = "Furnace address";
inline constexpr const char* ProcessValueRegister = "Furnace PV register";
inline constexpr const char* SetpointRegister = "Furnace SP register";
inline constexpr const char* Scale = "Furnace scale";
inline constexpr const char* Band = "Furnace band";
inline constexpr const char* Hold = "Furnace hold";
inline constexpr const char* Maximum = "Furnace maximum";
inline constexpr const char* TimeLimit = "Furnace time limit";
inline constexpr const char* Search = "Furnace search";  // "yes"
}  // namespace FurnaceKey

struct TFurnaceSettingsResult {
  TFurnaceSettings Settings;
  // One line per value that could not be taken, naming the key and the default used instead.
  std::vector<std::string> Problems;
};

// The furnace keys of a section of the settings file; a key that is missing gives its default
// quietly, one that holds what cannot be used gives its default with a problem line.
TFurnaceSettingsResult ReadFurnaceSettings(const TIniFile& ini, const std::string& section);

// The settings with the port and address of a controller the instrument search found
// (TFurnaceInfo's ComPort and Address).
TFurnaceSettings WithFoundController(TFurnaceSettings settings, TCommPort port, int32_t address);
