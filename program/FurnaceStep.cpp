/*
 * Decides, without doing any I/O, how a program step waits for its furnace, and checks a program's
 * temperatures against the furnace before it runs. The runner starts a wait with BeginFurnaceWait.
 * Each cycle it asks NextFurnaceAction, carries out a write and reports it through AfterWrite, and
 * reports each thermocouple reading through AfterReading. Each of these takes the wait by value
 * and returns the updated one. The hold in the band is tracked by the FurnaceHold functions
 * through Reach. The text functions turn the same state into status and stop messages.
 */
#include "program/FurnaceStep.h"

#include "platform/FormatSettings.h"

namespace {

std::string Celsius(double c) {
  return FormatFloat("0.#", c) + " \u00BAC";
}

std::string Minutes(double s) {
  return FormatFloat("0.#", s / 60) + " min";
}

// Gathers the target, band and hold time in the form NextHold and Reached take.
TReachCriteria Reach(const TFurnaceWait& w, const TFurnaceCriteria& c) {
  return {w.TargetC, c.BandC, c.HoldS};
}

}  // namespace

std::optional<double> StepFurnaceC(const std::vector<TProgramStep>& steps, int index) {
  // Walks back from index to the first step that sets a temperature. With steps 750, none, none,
  // index 2 gives 750. An index outside the steps gives none.
  for (int i = index; i >= 0 && i < int(steps.size()); --i)
    if (steps[size_t(i)].FurnaceC) return steps[size_t(i)].FurnaceC;
  return std::nullopt;
}

std::string FurnaceProgramProblem(const std::vector<TProgramStep>& steps, bool furnacePresent,
                                  double maximumC) {
  for (size_t i = 0; i < steps.size(); ++i) {
    // Steps are checked in order and the first fault is returned. The missing furnace is checked
    // first, so without one the first step with any temperature is reported.
    if (!steps[i].FurnaceC) continue;
    const std::string step =
        "Step " + std::to_string(i + 1) + ": furnace temperature " + Celsius(*steps[i].FurnaceC);
    if (!furnacePresent)
      return step + ", but there is no furnace controller (\"Furnace port\" in the settings " +
             "file); nothing was written";
    if (*steps[i].FurnaceC > maximumC)
      return step + " is above the maximum of " + Celsius(maximumC) + "; nothing was written";
  }
  return {};
}

TFurnaceWait BeginFurnaceWait(double targetC, std::optional<double> temperatureC, double nowS) {
  TFurnaceWait w;
  w.TargetC = targetC;
  // An unknown start temperature, or a target equal to it, counts as heating.
  w.Heating = !temperatureC || targetC >= *temperatureC;
  w.StartS = nowS;
  // Setting NextWriteS to the start makes the first NextFurnaceAction ask for a write at once.
  w.NextWriteS = nowS;
  w.LastC = temperatureC;
  return w;
}

TFurnaceWait AfterWrite(TFurnaceWait w, const std::string& failure, double nowS,
                        const TFurnaceCriteria& c) {
  w.Writing = false;
  w.Written = failure.empty();
  w.Failure = failure;
  // The hold starts over after every write, so readings taken before the set-point was accepted
  // never count toward it.
  w.Hold = {};
  // A failed write at 100 s with RetryS 60 is tried again at 160 s.
  if (!w.Written) w.NextWriteS = nowS + c.RetryS;
  return w;
}

TFurnaceWait AfterReading(TFurnaceWait w, const TTemperatureReading& r, const TFurnaceCriteria& c) {
  // An invalid reading leaves the last shown temperature as it was.
  if (r.Valid) w.LastC = r.TemperatureC;
  if (w.Written) w.Hold = NextHold(w.Hold, r, Reach(w, c));
  return w;
}

TFurnaceAction NextFurnaceAction(const TFurnaceWait& w, double nowS, const TFurnaceCriteria& c) {
  // Reached is tested before the time limit, so a hold completed at the limit still counts. The
  // limit runs from StartS, through any failed writes.
  if (w.Writing) return TFurnaceAction::Wait;
  if (w.Written && Reached(w.Hold, Reach(w, c))) return TFurnaceAction::Reached;
  if (nowS - w.StartS >= c.TimeLimitS) return TFurnaceAction::TimedOut;
  if (!w.Written && nowS >= w.NextWriteS) return TFurnaceAction::Write;
  return TFurnaceAction::Wait;
}

std::string FurnaceHeadline(const TFurnaceWait& w) {
  return (w.Heating ? "heating to " : "cooling to ") + Celsius(w.TargetC);
}

std::string FurnaceStatusText(const TFurnaceWait& w, double nowS, const TFurnaceCriteria& c) {
  std::string t = FurnaceHeadline(w) + ", thermocouple " +
                  (w.LastC ? Celsius(*w.LastC) : std::string("not yet read")) + ", " +
                  FormatFloat("0.#", (nowS - w.StartS) / 60) + " of " + Minutes(c.TimeLimitS);
  // Before the first write ends, Written is false and Failure is empty, which reads as a write
  // under way. A failed write shows its reason until a later write succeeds.
  if (w.Writing || (!w.Written && w.Failure.empty()))
    t += ", writing the set-point";
  else if (!w.Written)
    t += ", set-point not written: " + w.Failure;
  else if (w.Hold.InBand)
    t += ", in the band for " + FormatFloat("0.#", HeldSeconds(w.Hold) / 60) + " of " +
         Minutes(c.HoldS);
  return t;
}

std::string FurnaceTimedOutText(const TFurnaceWait& w, const TFurnaceCriteria& c) {
  std::string t = "the furnace did not reach " + Celsius(w.TargetC) + " within " +
                  Minutes(c.TimeLimitS) + " (\"Furnace time limit\")";
  if (!w.Written)
    t += ": its set-point could not be written (" + w.Failure + ")";
  else
    t += ": thermocouple " + (w.LastC ? Celsius(*w.LastC) : std::string("not read")) +
         ", band \u00B1" + FormatFloat("0.##", c.BandC) + " \u00BAC";
  return t + "; the program stops, the controller keeps its last set-point.";
}
