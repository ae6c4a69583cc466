// Data files of a made-up run, written by the program's own writer: rows one second apart, the
// pump current rising by a given rate, a temperature every fifth row.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "chart/data/RtVectors.h"
#include "datafiles/DataFiles.h"

namespace reviewtest {

struct MadeRun {
  TRtDoubleVector time, seconds, sensor, setpoint, pumpV, pumpI, temperature;
  TDataColumns Columns() const {
    return {&time, &seconds, &sensor, &setpoint, &pumpV, &pumpI, &temperature};
  }
  // Rows from start; mAPerMinute(i) is the pump current's rise at row i.
  MadeRun(int rows, TDateTime start, const std::function<double(int)>& mAPerMinute) {
    double current = 1e-4;
    for (int i = 0; i < rows; ++i) {
      time.Add(start + i / 86400.0);
      seconds.Add(i);
      sensor.Add(0.025 + (i % 7) * 1e-6);
      setpoint.Add(0.025);
      pumpV.Add(-0.3 - (i % 3) * 1e-3);
      pumpI.Add(current);
      current += mAPerMinute(i) / 1000 / 60;
      temperature.Add(i % 5 == 0 ? 700.25 + i % 4 : 0);
      if (i % 5 != 0) temperature.AddOutlier(i);
    }
  }
};

// A "Save all" file of the run under base (made when missing); its path, empty on failure.
inline std::string SaveAllOf(const MadeRun& run, const std::string& base, TDateTime now) {
  std::filesystem::create_directories(base);
  const TSaveResult r = SaveAll(base, run.Columns(), now, {});
  return r.ok ? r.path : std::string();
}

}  // namespace reviewtest
