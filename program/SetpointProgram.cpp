/*
 * Runs a list of set-point steps as a state machine that the caller drives. Start begins a step,
 * each presented cycle goes to Cycle, which tracks the rate and the settled hold and ends the step
 * by equilibrium or by time limit, and Skip and Stop end it from outside. Every ending goes
 * through EndStep, which records a TStepEnded and log lines, then either begins the next step
 * through BeginStep or marks the program ended. A step's clock (fStart) may stay empty until the
 * first cycle fills it, and ClockFrom clears the hold and the rate whenever a clock starts.
 * Nothing here writes set-points or files: each call returns a TProgramUpdate for the caller to
 * carry out.
 */
#include "program/SetpointProgram.h"

#include <algorithm>
#include <cmath>

namespace {

// Date-times hold minutes to about 1e-8; a limit counts as reached within this.
constexpr double kMinuteTolerance = 1e-6;

// Minutes with at most one decimal, for the log and status texts.
std::string Minutes(double m) {
  return FormatFloat("0.#", m);
}

std::string Rate(double r) {
  return FormatFloat("0.######", r);
}

std::string StepOf(int index, size_t count) {
  return std::to_string(index + 1) + " of " + std::to_string(count);
}

}  // namespace

// A value outside the four enumerators gives an empty text.
const char* StepEndText(TStepEnd reason) {
  switch (reason) {
    case TStepEnd::Equilibrium:
      return "equilibrium";
    case TStepEnd::TimeLimit:
      return "time limit";
    case TStepEnd::Skipped:
      return "skipped";
    case TStepEnd::Stopped:
      return "stopped";
  }
  return "";
}

// Date-times count days, so the difference times 1440 gives minutes; for example, 0.01 day gives
// 14.4 min.
double MinutesBetween(TDateTime from, TDateTime to) {
  return (to - from) * 1440;
}

// With maximum 10 the pump is at a limit from 9.99 up or at 0.001 and below; a negative current
// also counts as at a limit.
bool PumpAtLimit(double current, double maximum) {
  return current >= maximum * (1 - 1e-3) || current <= maximum * 1e-4;
}

bool TSetpointProgram::SetSteps(std::vector<TProgramStep> steps) {
  if (fRunning) return false;
  fSteps = std::move(steps);
  return true;
}

// The index is set before ClockFrom, so the reset clock and Started both belong to the new step;
// when at is none, fStart stays empty and Cycle takes the first cycle's time as the start.
void TSetpointProgram::BeginStep(int index, std::optional<TDateTime> at, TProgramUpdate& u) {
  fIndex = index;
  ClockFrom(at);
  const TProgramStep& s = fSteps[size_t(index)];
  u.Started = TStepStarted{index, s.Setpoint, at};
  u.LogLines.push_back("Program step " + StepOf(index, fSteps.size()) + ": set-point " +
                       FormatFloat("0.######", s.Setpoint) + " V");
}

// A bad index, or a start while already running, returns an empty update with no Started and no
// log line.
TProgramUpdate TSetpointProgram::Start(int from, std::optional<TDateTime> at) {
  TProgramUpdate u;
  if (fRunning || from < 0 || size_t(from) >= fSteps.size()) return u;
  fRunning = true;
  BeginStep(from, at, u);
  return u;
}

TProgramUpdate TSetpointProgram::EndStep(TStepEnd reason, TDateTime at,
                                         std::optional<TDateTime> next) {
  TProgramUpdate u;
  TStepEnded e;
  e.Index = fIndex;
  e.Reason = reason;
  // A step that ends before any cycle has fixed its start counts as starting at its end, so it
  // reads 0 min.
  e.Start = fStart.value_or(at);
  e.End = at;
  e.Rate = fRate;
  e.RateKnown = fRateKnown;
  e.SettledMinutes = fSettled ? fSettledMinutes : 0;
  u.Ended = e;
  std::string line = "Program step " + std::to_string(fIndex + 1);
  // Equilibrium and time limit read "ended by …"; skipped and stopped are appended directly.
  line += reason == TStepEnd::Equilibrium || reason == TStepEnd::TimeLimit
              ? std::string(" ended by ") + StepEndText(reason)
              : std::string(" ") + StepEndText(reason);
  line += " after " + Minutes(MinutesBetween(e.Start, at)) + " min";
  if (e.RateKnown) line += ": rate " + Rate(e.Rate) + " mA/min";
  if (reason == TStepEnd::Equilibrium) line += " for " + Minutes(e.SettledMinutes) + " min";
  u.LogLines.push_back(line);
  // Ending the last step for any reason, skipping included, ends the program.
  const bool last = size_t(fIndex) + 1 >= fSteps.size();
  if (reason == TStepEnd::Stopped || last) {
    // The clock and the hold are cleared so StatusText and StepStart show nothing stale; fIndex
    // stays, but StepIndex reports -1 through fRunning.
    fRunning = false;
    fStart.reset();
    Unsettle();
    u.ProgramEnded = true;
    u.LogLines.push_back(reason == TStepEnd::Stopped
                             ? "Program stopped in step " + StepOf(fIndex, fSteps.size())
                             : "Program ended after step " + StepOf(fIndex, fSteps.size()));
  } else {
    // From Cycle, next is the cycle's own time, so the next step's clock starts at the cycle that
    // ended this one.
    BeginStep(fIndex + 1, next, u);
  }
  return u;
}

void TSetpointProgram::Unsettle() {
  fSettled = false;
  fSettledMinutes = 0;
  fLastSettled.reset();
}

TProgramUpdate TSetpointProgram::Cycle(const TProgramCycle& c) {
  if (!fRunning) return {};
  // The first cycle of a step begun without a time fixes its start.
  if (!fStart) fStart = c.Time;
  const TProgramStep& s = fSteps[size_t(fIndex)];
  if (c.ReadingsValid) {
    fRate = c.Rate;
    fRateKnown = c.RateKnown;
    // Every condition must hold. With a limit of 0.01, a rate of -0.008, an error of 0.002 inside
    // a band of 0.005 and a free pump, the cycle is settled.
    const bool settled = c.RateKnown && std::fabs(c.Rate) <= s.RateLimit &&
                         std::fabs(c.Error) <= c.Band && !c.PumpAtLimit;
    if (!settled) {
      Unsettle();
    } else {
      // The hold counts the time between settled cycles next to each other.
      if (fLastSettled) fSettledMinutes += MinutesBetween(*fLastSettled, c.Time);
      fSettled = true;
      fLastSettled = c.Time;
    }
  } else {
    // fSettled and the minutes counted so far are kept, so a later settled cycle goes on with the
    // same hold.
    fLastSettled.reset();  // the time up to the next reading is not counted
  }
  const double elapsed = MinutesBetween(*fStart, c.Time) + kMinuteTolerance;
  // The hold is updated before these checks, so the cycle that completes it ends the step at once;
  // equilibrium is checked first and wins when both apply, while the time limit also ends steps on
  // cycles without readings.
  if (c.ReadingsValid && elapsed >= s.MinMinutes && fSettled &&
      fSettledMinutes + kMinuteTolerance >= s.HoldMinutes)
    return EndStep(TStepEnd::Equilibrium, c.Time, c.Time);
  if (elapsed >= s.MaxMinutes) return EndStep(TStepEnd::TimeLimit, c.Time, c.Time);
  return {};
}

// The rate is cleared so StatusText reads "not yet known" until a cycle with readings arrives.
void TSetpointProgram::ClockFrom(std::optional<TDateTime> at) {
  fStart = at;
  Unsettle();
  fRate = 0;
  fRateKnown = false;
}

// Ignored while stopped, so it cannot give a finished program a clock again.
void TSetpointProgram::RestartStep(TDateTime at) {
  if (fRunning) ClockFrom(at);
}

// With nextAtNextCycle the next step's clock waits for its first cycle; otherwise it starts at at.
TProgramUpdate TSetpointProgram::Skip(TDateTime at, bool nextAtNextCycle) {
  return fRunning ? EndStep(TStepEnd::Skipped, at,
                            nextAtNextCycle ? std::nullopt : std::optional<TDateTime>(at))
                  : TProgramUpdate{};
}

TProgramUpdate TSetpointProgram::Stop(TDateTime at) {
  return fRunning ? EndStep(TStepEnd::Stopped, at, std::nullopt) : TProgramUpdate{};
}

// With W = 5 min, a step that started 2 min ago gives its own start, and one that started 20 min
// ago gives now - 5 min; before the first cycle the result is now, an empty window.
TDateTime TSetpointProgram::RateWindowStart(TDateTime now) const {
  if (!fRunning) return now;
  const TDateTime w = now - fSteps[size_t(fIndex)].RateWindowMinutes / 1440;
  return fStart ? std::max(*fStart, w) : now;
}

std::string TSetpointProgram::StatusText(TDateTime now) const {
  if (!fRunning) return "No program running";
  const TProgramStep& s = fSteps[size_t(fIndex)];
  std::string t = "Step " + StepOf(fIndex, fSteps.size()) + ": ";
  if (!fStart) return t + "waiting for the first cycle";
  t += Minutes(MinutesBetween(*fStart, now)) + " min, rate ";
  t += fRateKnown ? Rate(fRate) + " mA/min" : std::string("not yet known");
  t += " (limit " + Rate(s.RateLimit) + " mA/min)";
  // Since the last settled cycle too, while no cycle without readings has come.
  const double settled = fSettledMinutes + (fLastSettled ? MinutesBetween(*fLastSettled, now) : 0);
  if (fSettled) t += ", settled for " + Minutes(settled) + " of " + Minutes(s.HoldMinutes) + " min";
  return t;
}
