// Whether the furnace has reached its set-point: its temperature has stayed within the band
// around the set-point, reading after reading, for the hold time. A reading that is missing (it
// failed), outside the band or earlier than the one before starts the hold afresh.
#pragma once

// One reading of the furnace's temperature, at a time in seconds on a clock of the caller's.
struct TTemperatureReading {
  double TimeS = 0;
  bool Valid = false;  // false: the reading failed
  double TemperatureC = 0;
};

struct TReachCriteria {
  double TargetC = 0;
  double BandC = 2;  // within ± this, the limits included
  double HoldS = 600;
};

// The hold so far: in the band without a break from StartS to LastS.
struct TFurnaceHold {
  bool InBand = false;
  double StartS = 0;
  double LastS = 0;
};

// The hold after one more reading.
TFurnaceHold NextHold(const TFurnaceHold& hold, const TTemperatureReading& reading,
                      const TReachCriteria& criteria);
// Seconds in the band so far (0 when out of it).
double HeldSeconds(const TFurnaceHold& hold);
bool Reached(const TFurnaceHold& hold, const TReachCriteria& criteria);
