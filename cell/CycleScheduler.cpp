/*
 * Decides each tick's action from a snapshot of the worker's flags. The checks run in a fixed
 * order: a running cycle (abandon it, or show progress), the loop delay, results not yet
 * presented, an abandoned worker still running, and finally a new cycle. Only the announcement of
 * the wait for an abandoned cycle keeps state between ticks.
 */
#include "cell/CycleScheduler.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string AbandonedText(int32_t cycle, int64_t boundMs) {
  return "Cycle " + std::to_string(cycle) + " abandoned: no results after " +
         FloatToStr(static_cast<double>(boundMs) / 1000) + " s.";
}

std::string AwaitAbandonedText(int32_t cycle) {
  return "Cycle " + std::to_string(cycle) +
         " was abandoned but still runs; the next cycle starts when it has ended.";
}

TTickDecision TCycleScheduler::Tick(const TTickInput& in) {
  TTickDecision d;
  if (in.ThreadRunning) {
    // Strictly greater: with a bound of 30000 ms, a cycle at exactly 30000 ms still shows
    // progress.
    if (in.AbandonAfterMs > 0 && in.CycleElapsedMs > in.AbandonAfterMs) {
      d.Action = TTickAction::AbandonCycle;
      d.LogLines = {"", AbandonedText(in.RunningCycle, in.AbandonAfterMs)};
      return d;
    }
    d.Action = TTickAction::ShowProgress;
    // The progress line is added once; each later tick appends a dot to it while the cycle runs.
    if (EndsWith(in.LastLogLine, "..."))
      d.AppendDot = true;
    else
      d.LogLines = {"", kCommunicatingText};
    return d;
  }
  // TDateTime counts days, so the delay in seconds is divided by 86400; 5 s is about 5.8e-5 day.
  if (in.DataTreated && in.Now < in.LastCycleReadTime + in.LoopDelaySeconds / 86400) {
    d.Action = TTickAction::ShowDelay;
    // Compares the first 30 characters, the delay text without its trailing dots.
    if (in.LastLogLine.compare(0, 30, "Delay due sampling speed limit") == 0)
      d.AppendDot = true;
    else
      d.LogLines = {kDelayText};
    return d;
  }
  // Undelivered results reach this point whatever the delay, because the delay test requires
  // DataTreated.
  if (!in.DataTreated) {
    d.Action = TTickAction::PresentResults;
    return d;
  }
  if (in.AbandonedCycle != 0) {
    d.Action = TTickAction::AwaitAbandoned;
    // Logged once per abandoned cycle number; later ticks for the same cycle only wait.
    if (fWaitAnnounced != in.AbandonedCycle) {
      fWaitAnnounced = in.AbandonedCycle;
      d.LogLines = {AwaitAbandonedText(in.AbandonedCycle)};
    }
    return d;
  }
  d.Action = TTickAction::StartCycle;
  return d;
}
