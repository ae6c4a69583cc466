/*
 * Folds readings one at a time into a hold state: NextHold returns the new state, HeldSeconds
 * measures its length and Reached compares that with the hold time.
 */
#include "furnace/FurnaceHold.h"

#include <cmath>

TFurnaceHold NextHold(const TFurnaceHold& hold, const TTemperatureReading& reading,
                      const TReachCriteria& criteria) {
  const bool inBand =
      reading.Valid && std::fabs(reading.TemperatureC - criteria.TargetC) <= criteria.BandC;
  if (!inBand) return {false, reading.TimeS, reading.TimeS};
  // A reading at the same time as the last one still extends the hold.
  if (hold.InBand && reading.TimeS >= hold.LastS) return {true, hold.StartS, reading.TimeS};
  return {true, reading.TimeS, reading.TimeS};
}

double HeldSeconds(const TFurnaceHold& hold) {
  return hold.InBand ? hold.LastS - hold.StartS : 0;
}

bool Reached(const TFurnaceHold& hold, const TReachCriteria& criteria) {
  return hold.InBand && HeldSeconds(hold) >= criteria.HoldS;
}
