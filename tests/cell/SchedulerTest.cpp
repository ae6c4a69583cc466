// The scheduler's tick decisions without a window: which of its states a tick is in, what the
// tick does, and the log lines it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "cell/CycleScheduler.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

using Lines = std::vector<std::string>;

constexpr TDateTime kNow = 45430.5;  // 17 May 2024, noon

// Idle gives a tick with no worker running and the last results already treated. LastCycleReadTime
// 0 lies far before kNow, so no loop delay can still be pending, and the first tick starts a cycle
// at once. AbandonAfterMs 120000 is the bound that CycleIsAbandonedOnlyPastItsBound tests.
TTickInput Idle() {
  TTickInput in;
  in.ThreadRunning = false;
  in.DataTreated = true;
  in.Now = kNow;
  in.LastCycleReadTime = 0;
  in.AbandonAfterMs = 120000;
  return in;
}

// Running builds on Idle: cycle 7 runs in a worker, its results are not yet treated, and the given
// last log line decides whether the tick asks for a dot or writes the progress header anew.
TTickInput Running(int64_t elapsedMs, const std::string& lastLine) {
  TTickInput in = Idle();
  in.ThreadRunning = true;
  in.DataTreated = false;
  in.RunningCycle = 7;
  in.CycleElapsedMs = elapsedMs;
  in.LastLogLine = lastLine;
  return in;
}

TEST(CycleScheduler, FirstTickAfterStartStartsACycleAtOnce) {
  TCycleScheduler s;
  const TTickDecision d = s.Tick(Idle());
  EXPECT_EQ(d.Action, TTickAction::StartCycle);
  EXPECT_FALSE(d.AppendDot);
  EXPECT_TRUE(d.LogLines.empty());
}

TEST(CycleScheduler, RunningCycleShowsProgressDots) {
  TCycleScheduler s;
  TTickDecision d = s.Tick(Running(250, "Apply current        : 8 mA"));
  EXPECT_EQ(d.Action, TTickAction::ShowProgress);
  EXPECT_FALSE(d.AppendDot);
  EXPECT_EQ(d.LogLines, (Lines{"", "Communicating with instruments..."}));
  // The second tick sees the header that the first one wrote as the last line, so it only asks for
  // a dot and writes no lines.
  d = s.Tick(Running(500, "Communicating with instruments..."));
  EXPECT_EQ(d.Action, TTickAction::ShowProgress);
  EXPECT_TRUE(d.AppendDot);
  EXPECT_TRUE(d.LogLines.empty());
  // Any line ending in "..." gets the dots, also a delay line left from before.
  d = s.Tick(Running(750, "Delay due sampling speed limit...."));
  EXPECT_TRUE(d.AppendDot);
  // Two dots do not end in "...", so the header is written again, preceded by an empty line.
  d = s.Tick(Running(750, "Delay due sampling speed limit.."));
  EXPECT_FALSE(d.AppendDot);
  EXPECT_EQ(d.LogLines, (Lines{"", "Communicating with instruments..."}));
}

TEST(CycleScheduler, CycleIsAbandonedOnlyPastItsBound) {
  TCycleScheduler s;
  // At exactly 120000 ms the cycle is still awaited; it is abandoned only strictly past the bound,
  // as the next tick at 120001 shows.
  EXPECT_EQ(s.Tick(Running(120000, "x...")).Action, TTickAction::ShowProgress);
  const TTickDecision d = s.Tick(Running(120001, "x..."));
  EXPECT_EQ(d.Action, TTickAction::AbandonCycle);
  EXPECT_FALSE(d.AppendDot);
  EXPECT_EQ(d.LogLines, (Lines{"", "Cycle 7 abandoned: no results after 120 s."}));
  TTickInput never = Running(10000000, "x...");
  // A bound of 0 turns abandoning off: even after 10000000 ms the tick only shows progress.
  never.AbandonAfterMs = 0;
  EXPECT_EQ(s.Tick(never).Action, TTickAction::ShowProgress);
}

TEST(CycleScheduler, AbandonTextShowsFractionsOfASecond) {
  ScopedFormatSettings point;
  TFormatSettings fs = FormatSettings();
  fs.DecimalSeparator = ".";
  SetFormatSettings(fs);
  // The 400 ms bound is printed in seconds, 0.4, with the decimal separator set just above.
  EXPECT_EQ(AbandonedText(3, 400), "Cycle 3 abandoned: no results after 0.4 s.");
}

TEST(CycleScheduler, HandedBackResultsArePresentedEvenWhileTheDelayRuns) {
  TCycleScheduler s;
  TTickInput in = Idle();
  in.DataTreated = false;
  // The read time equals now, so the 10 s delay has hardly begun, yet untreated results are
  // presented first.
  in.LastCycleReadTime = kNow;
  in.LoopDelaySeconds = 10;
  EXPECT_EQ(s.Tick(in).Action, TTickAction::PresentResults);
  // Presenting results writes no log lines of its own.
  EXPECT_TRUE(s.Tick(in).LogLines.empty());
}

TEST(CycleScheduler, LoopDelayCountsFromTheLastMeasurementUpToItsEndExactly) {
  TCycleScheduler s;
  TTickInput in = Idle();
  // TDateTime counts days, so seconds are divided by 86400: read 9 s ago with a 10 s delay leaves
  // 1 s of delay.
  in.LastCycleReadTime = kNow - 9.0 / 86400;
  in.LoopDelaySeconds = 10;
  in.LastLogLine = "Apply current        : 8 mA";
  TTickDecision d = s.Tick(in);
  EXPECT_EQ(d.Action, TTickAction::ShowDelay);
  EXPECT_FALSE(d.AppendDot);
  EXPECT_EQ(d.LogLines, (Lines{"Delay due sampling speed limit..."}));  // no empty line before
  in.LastLogLine = "Delay due sampling speed limit...";
  d = s.Tick(in);
  EXPECT_TRUE(d.AppendDot);
  EXPECT_TRUE(d.LogLines.empty());
  in.LastLogLine = "Delay due sampling speed limit";  // the first 30 characters decide
  EXPECT_TRUE(s.Tick(in).AppendDot);
  // Only 29 characters are left, so the 30-character prefix no longer matches and no dot is asked
  // for.
  in.LastLogLine = "Delay due sampling speed limi";
  EXPECT_FALSE(s.Tick(in).AppendDot);

  const TDateTime due = in.LastCycleReadTime + 10.0 / 86400;
  // nextafter gives the last TDateTime below the due time, so the delay still runs one step before
  // its end and a cycle starts exactly at it.
  in.Now = std::nextafter(due, 0.0);
  EXPECT_EQ(s.Tick(in).Action, TTickAction::ShowDelay);
  in.Now = due;
  EXPECT_EQ(s.Tick(in).Action, TTickAction::StartCycle);
}

TEST(CycleScheduler, NoCycleStartsWhileAnAbandonedWorkerRunsAndTheWaitIsLoggedOnce) {
  TCycleScheduler s;
  TTickInput in = Idle();
  // A nonzero AbandonedCycle means that cycle's worker still runs; the scheduler remembers that it
  // has announced it, so the repeated ticks below stay silent.
  in.AbandonedCycle = 3;
  TTickDecision d = s.Tick(in);
  EXPECT_EQ(d.Action, TTickAction::AwaitAbandoned);
  EXPECT_EQ(d.LogLines, (Lines{"Cycle 3 was abandoned but still runs; the next cycle starts "
                               "when it has ended."}));
  for (int i = 0; i < 3; ++i) {
    d = s.Tick(in);
    EXPECT_EQ(d.Action, TTickAction::AwaitAbandoned);
    EXPECT_TRUE(d.LogLines.empty());
    EXPECT_FALSE(d.AppendDot);
  }
  in.AbandonedCycle = 0;
  // Once the abandoned worker has ended, the next tick starts a cycle, and a later abandoned cycle
  // is announced anew.
  EXPECT_EQ(s.Tick(in).Action, TTickAction::StartCycle);
  // A later abandoned cycle is announced again.
  in.AbandonedCycle = 9;
  d = s.Tick(in);
  EXPECT_EQ(d.Action, TTickAction::AwaitAbandoned);
  ASSERT_EQ(d.LogLines.size(), 1u);
  EXPECT_EQ(d.LogLines[0].rfind("Cycle 9 was abandoned", 0), 0u);
}

TEST(CycleScheduler, LoopDelayRunsBeforeTheWaitForAnAbandonedWorker) {
  TCycleScheduler s;
  TTickInput in = Idle();
  in.AbandonedCycle = 3;
  in.LastCycleReadTime = kNow;
  in.LoopDelaySeconds = 5;
  // The delay is reported although an abandoned worker also runs, so the delay check comes before
  // the wait.
  EXPECT_EQ(s.Tick(in).Action, TTickAction::ShowDelay);
}

}  // namespace
