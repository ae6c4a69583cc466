// A set-point program: a list of steps, each holding the sensor on its set-point until the
// sample has come to equilibrium (the pump current has stopped changing) or its time is up.
// TSetpointProgram is the state machine; the window feeds it once per presented cycle and
// carries out what it answers (writes the set-point, the summary line, the log lines).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FormatSettings.h"

struct TProgramStep {
  double Setpoint = 0;           // V
  double MinMinutes = 0;         // the step lasts at least this long
  double MaxMinutes = 0;         // and at most this long
  double RateLimit = 0;          // mA/min, on the absolute rate of change of the pump current
  double HoldMinutes = 0;        // how long the rate must stay within the limit
  double RateWindowMinutes = 0;  // the regression window of the rate, W
  // The furnace's temperature (ºC) from this step on; none: the step before's.
  std::optional<double> FurnaceC = std::nullopt;
  bool operator==(const TProgramStep&) const = default;
};

enum class TStepEnd { Equilibrium, TimeLimit, Skipped, Stopped };

// "equilibrium", "time limit", "skipped", "stopped".
const char* StepEndText(TStepEnd reason);

// One presented cycle as the program sees it.
struct TProgramCycle {
  TDateTime Time = 0;        // the cycle's measurement time
  double Error = 0;          // set-point - sensor voltage, V
  double Rate = 0;           // mA/min over the window RateWindowStart gave
  bool RateKnown = false;    // the regression had points enough
  double Band = 0;           // V: the sensor counts as on its set-point within this distance
  bool PumpAtLimit = false;  // the pump current sits at 0 or at its maximum
  // False when an instrument gave no reading: the cycle neither settles the step nor unsettles
  // it, and cannot end it by equilibrium.
  bool ReadingsValid = true;
};

struct TStepEnded {
  int Index = 0;  // 0-based
  TStepEnd Reason = TStepEnd::Stopped;
  TDateTime Start = 0, End = 0;
  double Rate = 0;  // the last rate fed, mA/min
  bool RateKnown = false;
  double SettledMinutes = 0;  // how long the step had been settled at its end (see Cycle)
  // A resumed step whose start and charge before the interruption were not kept.
  bool Interrupted = false;
};

struct TStepStarted {
  int Index = 0;
  double Setpoint = 0;
  std::optional<TDateTime> Start;  // none: at the next cycle
};

// What the window has to do, in this order: finish the ended step, start the next one, end
// the program. When a step ended, the first log line is its own.
struct TProgramUpdate {
  std::optional<TStepEnded> Ended;
  std::optional<TStepStarted> Started;
  bool ProgramEnded = false;
  std::vector<std::string> LogLines;
};

class TSetpointProgram {
 public:
  const std::vector<TProgramStep>& Steps() const { return fSteps; }
  // Refused (false) while the program runs.
  bool SetSteps(std::vector<TProgramStep> steps);

  bool Running() const { return fRunning; }
  // 0-based index of the step running; -1 when none.
  int StepIndex() const { return fRunning ? fIndex : -1; }
  std::optional<TDateTime> StepStart() const { return fStart; }

  // Starts at step `from` (0-based); the step begins at `at`, or at the next cycle when none.
  // Nothing happens for an index outside the steps or while running.
  TProgramUpdate Start(int from, std::optional<TDateTime> at);
  // One presented cycle: may end the step (equilibrium, time limit) and start the next. The
  // hold counts only the time between settled cycles with readings that follow each other.
  TProgramUpdate Cycle(const TProgramCycle& c);
  // The running step's clock starts again at `at`: what came before does not count towards its
  // times or its equilibrium (the furnace's wait for its temperature).
  void RestartStep(TDateTime at);
  // The operator ends the step at `at`; the next one starts there, or at the next cycle.
  TProgramUpdate Skip(TDateTime at, bool nextAtNextCycle = false);
  // The operator, or the closing window, ends the step and the program.
  TProgramUpdate Stop(TDateTime at);

  // Where the rate's regression window begins at `now`: W before it, not before the step.
  TDateTime RateWindowStart(TDateTime now) const;
  // "Step 2 of 5: 12.5 min, rate 0.0123 mA/min (limit 0.01 mA/min)", with ", settled for 3 of
  // 10 min" once settled; "No program running" when stopped.
  std::string StatusText(TDateTime now) const;

 private:
  // Ends the step at `at`; the next one, if any, begins at `next`.
  TProgramUpdate EndStep(TStepEnd reason, TDateTime at, std::optional<TDateTime> next);
  void BeginStep(int index, std::optional<TDateTime> at, TProgramUpdate& u);
  void Unsettle();
  // The step's clock starts at `at` (none: the next cycle), without a hold or a rate yet.
  void ClockFrom(std::optional<TDateTime> at);

  std::vector<TProgramStep> fSteps;
  bool fRunning = false;
  int fIndex = 0;
  std::optional<TDateTime> fStart;
  bool fSettled = false;
  double fSettledMinutes = 0;             // settled time counted so far
  std::optional<TDateTime> fLastSettled;  // the last settled cycle, none after one without readings
  double fRate = 0;
  bool fRateKnown = false;
};

// Minutes between two date-times.
double MinutesBetween(TDateTime from, TDateTime to);

// Whether a measured pump current sits at a limit of the law's output: at the maximum (within
// 0.1 %) or off (below 0.01 % of the maximum). A pump held there says nothing about the
// sample, however still its current.
bool PumpAtLimit(double current, double maximum);
