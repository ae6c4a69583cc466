// A program step's wait for its furnace temperature: the set-point is written (a failed write
// is tried again after a pause), the cell's thermocouple must then stay within the band for the
// hold time, and a temperature not reached within the time limit ends the program. Pure
// decisions on a clock in seconds; the runner carries them out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "furnace/FurnaceHold.h"
#include "program/SetpointProgram.h"

// The temperature a step asks for: its own, else the nearest earlier step's; none when no step
// up to it has one.
std::optional<double> StepFurnaceC(const std::vector<TProgramStep>& steps, int index);

// Why the steps cannot run with this furnace, naming the first step at fault ("Step 3:
// furnace temperature 1300 ºC is above the maximum of 1000 ºC; nothing was written"); empty
// when they can. Without a furnace any temperature is a fault.
std::string FurnaceProgramProblem(const std::vector<TProgramStep>& steps, bool furnacePresent,
                                  double maximumC);

struct TFurnaceCriteria {
  double BandC = 2;
  double HoldS = 600;
  double TimeLimitS = 10800;
  double RetryS = 60;  // from a failed write to the next
};

struct TFurnaceWait {
  double TargetC = 0;
  bool Heating = true;  // the target is not below the temperature at the start
  double StartS = 0;
  bool Written = false;  // the controller holds the target
  bool Writing = false;  // a write is under way
  double NextWriteS = 0;
  std::string Failure;  // the last write's failure
  TFurnaceHold Hold;
  std::optional<double> LastC;  // the last thermocouple reading
};

enum class TFurnaceAction { Wait, Write, Reached, TimedOut };

// The wait for targetC, begun at nowS with the thermocouple at temperatureC (none: unknown).
TFurnaceWait BeginFurnaceWait(double targetC, std::optional<double> temperatureC, double nowS);
// A write has ended, with its failure (empty: the controller holds the target).
TFurnaceWait AfterWrite(TFurnaceWait w, const std::string& failure, double nowS,
                        const TFurnaceCriteria& c);
// A cycle's thermocouple reading; readings before the set-point is written do not count.
TFurnaceWait AfterReading(TFurnaceWait w, const TTemperatureReading& r, const TFurnaceCriteria& c);
TFurnaceAction NextFurnaceAction(const TFurnaceWait& w, double nowS, const TFurnaceCriteria& c);

// "heating to 750 ºC", "cooling to 650 ºC".
std::string FurnaceHeadline(const TFurnaceWait& w);
// The headline with the thermocouple and the time: "heating to 750 ºC, thermocouple 612.3 ºC,
// 12.5 of 180 min", then ", in the band for 3 of 10 min" or what keeps the set-point back.
std::string FurnaceStatusText(const TFurnaceWait& w, double nowS, const TFurnaceCriteria& c);
// Why the program stops when the time limit has passed.
std::string FurnaceTimedOutText(const TFurnaceWait& w, const TFurnaceCriteria& c);
