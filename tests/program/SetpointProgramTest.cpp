// The set-point program's state machine, fed cycle by cycle with exact times and rates.
#include <gtest/gtest.h>

#include <utility>

#include "program/SetpointProgram.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

constexpr TDateTime kT0 = 45000.5;  // a date at noon

TDateTime At(double minutes) {
  return kT0 + minutes / 1440;
}

// Step: set-point, min, max, limit (mA/min), hold, window (minutes).
TProgramStep Step(double setpoint, double min, double max, double limit, double hold,
                  double window) {
  return {setpoint, min, max, limit, hold, window};
}

// A cycle at a minute: rate (mA/min), error and band (V), the pump within its range.
TProgramCycle Cycle(double minute, double rate, double error = 0, bool atLimit = false) {
  TProgramCycle c;
  c.Time = At(minute);
  c.Rate = rate;
  c.RateKnown = true;
  c.Error = error;
  c.Band = 0.0005;
  c.PumpAtLimit = atLimit;
  return c;
}

using Lines = std::vector<std::string>;

class SetpointProgramTest : public ::testing::Test {
 protected:
  SetpointProgramTest() {
    program.SetSteps({Step(0.002, 5, 60, 0.01, 3, 2), Step(0.004, 5, 30, 0.01, 3, 2)});
  }
  // Cycles every half minute from `from` up to `to`; the first update that did something.
  TProgramUpdate Run(double from, double to, double rate) {
    for (double m = from; m <= to; m += 0.5) {
      TProgramUpdate u = program.Cycle(Cycle(m, rate));
      if (u.Ended || u.Started) return u;
    }
    return {};
  }
  ScopedFormatSettings point_{TFormatSettings::FromLocale("C")};
  TSetpointProgram program;
};

TEST_F(SetpointProgramTest, StepEndsByEquilibriumOnceTheMinimumTimeAndTheHoldHavePassed) {
  TProgramUpdate u = program.Start(0, At(0));
  ASSERT_TRUE(u.Started);
  EXPECT_EQ(u.Started->Setpoint, 0.002);
  EXPECT_EQ(u.LogLines, Lines{"Program step 1 of 2: set-point 0.002 V"});
  EXPECT_FALSE(program.Cycle(Cycle(0.5, 0.5)).Ended);  // still settling
  // Within the limit from minute 1 on: the hold is over at 4, the minimum time at 5.
  u = Run(1, 10, -0.004);
  ASSERT_TRUE(u.Ended);
  EXPECT_EQ(u.Ended->Reason, TStepEnd::Equilibrium);
  EXPECT_EQ(u.Ended->Index, 0);
  EXPECT_EQ(u.Ended->Start, At(0));
  EXPECT_EQ(u.Ended->End, At(5));
  EXPECT_NEAR(u.Ended->SettledMinutes, 4, 1e-6);
  ASSERT_TRUE(u.Started);
  EXPECT_EQ(u.Started->Index, 1);
  EXPECT_EQ(u.Started->Start, At(5));
  EXPECT_FALSE(u.ProgramEnded);
  EXPECT_EQ(u.LogLines, (Lines{"Program step 1 ended by equilibrium after 5 min: rate -0.004 "
                               "mA/min for 4 min",
                               "Program step 2 of 2: set-point 0.004 V"}));
  // The second step's hold starts afresh: settled from 5 on, ended at 10.
  u = Run(5.5, 20, 0.001);
  ASSERT_TRUE(u.Ended);
  EXPECT_EQ(u.Ended->End, At(10));  // settled from 5.5 on, the minimum time over at 10
  EXPECT_TRUE(u.ProgramEnded);
  EXPECT_FALSE(u.Started);
  EXPECT_EQ(u.LogLines.back(), "Program ended after step 2 of 2");
  EXPECT_FALSE(program.Running());
  EXPECT_EQ(program.StepIndex(), -1);
}

// Any cycle that is not settled starts the hold again: a rate beyond the limit either way, an
// unknown rate, a sensor off its set-point by more than the band, the pump at a limit. A cycle
// right at the limits is settled: the hold from minute 2 is over at 7.
TEST_F(SetpointProgramTest, EveryUnsettledCycleStartsTheHoldAgain) {
  struct Case {
    const char* name;
    TProgramCycle atFour;
    double end;  // minute
  };
  TProgramCycle unknown = Cycle(4, 0);
  unknown.RateKnown = false;
  for (const Case& c :
       {Case{"at the limits", Cycle(4, -0.01, -0.0005), 7},
        Case{"rate above", Cycle(4, 0.0101), 7.5}, Case{"rate below", Cycle(4, -0.0101), 7.5},
        Case{"rate unknown", unknown, 7.5}, Case{"sensor low", Cycle(4, 0, 0.00051), 7.5},
        Case{"sensor high", Cycle(4, 0, -0.00051), 7.5},
        Case{"pump at a limit", Cycle(4, 0, 0, true), 7.5}}) {
    SCOPED_TRACE(c.name);
    TSetpointProgram p;
    p.SetSteps({Step(0.002, 0, 60, 0.01, 3, 2), Step(0.004, 0, 60, 0.01, 3, 2)});
    p.Start(0, At(0));
    TProgramUpdate u;
    for (const TProgramCycle& cycle :
         {Cycle(2, 0.01, 0.0005), c.atFour, Cycle(4.5, 0), Cycle(7, 0), Cycle(7.5, 0)})
      if (!u.Ended) u = p.Cycle(cycle);
    ASSERT_TRUE(u.Ended);
    EXPECT_EQ(u.Ended->Reason, TStepEnd::Equilibrium);
    EXPECT_EQ(u.Ended->End, At(c.end));
  }
}

TEST_F(SetpointProgramTest, StepThatNeverSettlesEndsAtItsTimeLimit) {
  program.Start(1, At(0));
  const TProgramUpdate u = Run(0.5, 40, 0.02);
  ASSERT_TRUE(u.Ended);
  EXPECT_EQ(u.Ended->Reason, TStepEnd::TimeLimit);
  EXPECT_EQ(u.Ended->End, At(30));
  EXPECT_EQ(u.Ended->Rate, 0.02);
  EXPECT_TRUE(u.ProgramEnded);
  EXPECT_EQ(u.LogLines, (Lines{"Program step 2 ended by time limit after 30 min: rate 0.02 mA/min",
                               "Program ended after step 2 of 2"}));
}

TEST_F(SetpointProgramTest, OperatorSkipsAndStops) {
  EXPECT_FALSE(program.Skip(At(1)).Ended);  // nothing runs
  program.Start(0, At(0));
  program.Cycle(Cycle(1, 0.5));
  TProgramUpdate u = program.Skip(At(1.5));
  ASSERT_TRUE(u.Ended && u.Started);
  EXPECT_EQ(u.Ended->Reason, TStepEnd::Skipped);
  EXPECT_EQ(u.Started->Start, At(1.5));
  EXPECT_EQ(u.LogLines[0], "Program step 1 skipped after 1.5 min: rate 0.5 mA/min");
  u = program.Stop(At(2));
  ASSERT_TRUE(u.Ended);
  EXPECT_EQ(u.Ended->Reason, TStepEnd::Stopped);
  EXPECT_FALSE(u.Ended->RateKnown);  // no cycle in step 2 yet
  EXPECT_TRUE(u.ProgramEnded);
  EXPECT_EQ(u.LogLines,
            (Lines{"Program step 2 stopped after 0.5 min", "Program stopped in step 2 of 2"}));
  EXPECT_FALSE(program.Stop(At(3)).Ended);
}

TEST_F(SetpointProgramTest, StartWithoutATimeBeginsAtTheFirstCycle) {
  EXPECT_FALSE(program.Start(2, At(0)).Started);  // no third step
  EXPECT_FALSE(program.Start(-1, At(0)).Started);
  const TProgramUpdate u = program.Start(1, std::nullopt);
  ASSERT_TRUE(u.Started);
  EXPECT_FALSE(u.Started->Start);
  EXPECT_EQ(program.StatusText(At(0)), "Step 2 of 2: waiting for the first cycle");
  EXPECT_FALSE(program.SetSteps({}));  // not while running
  program.Cycle(Cycle(10, 0.02));
  EXPECT_EQ(program.StepStart(), At(10));
  // The rate's window: W (2 min) back, but not before the step.
  EXPECT_EQ(program.RateWindowStart(At(11)), At(10));
  EXPECT_NEAR(program.RateWindowStart(At(13)), At(11), 1e-9);
  EXPECT_EQ(program.StatusText(At(11)), "Step 2 of 2: 1 min, rate 0.02 mA/min (limit 0.01 mA/min)");
  program.Cycle(Cycle(11, 0.005));
  EXPECT_EQ(
      program.StatusText(At(12.5)),
      "Step 2 of 2: 2.5 min, rate 0.005 mA/min (limit 0.01 mA/min), settled for 1.5 of 3 min");
  program.Stop(At(13));
  EXPECT_EQ(program.StatusText(At(13)), "No program running");
}

// A cycle without readings neither settles nor unsettles and cannot end the step by
// equilibrium; the hold counts only the time between settled cycles with readings next to each
// other (not the 2.5 minutes around the two without). The time limit still ends the step.
TEST_F(SetpointProgramTest, CyclesWithoutReadingsNeitherSettleNorUnsettleNorCount) {
  program.SetSteps({Step(0.002, 0, 6, 0.01, 2, 2), Step(0.004, 0, 30, 0.01, 3, 2)});
  program.Start(0, At(0));
  program.Cycle(Cycle(1, 0));
  TProgramCycle failed = Cycle(2, 5, 0.002, true);
  failed.ReadingsValid = false;
  EXPECT_FALSE(program.Cycle(failed).Ended);
  failed.Time = At(3);
  EXPECT_FALSE(program.Cycle(failed).Ended);
  for (double m : {3.5, 4.0, 4.5, 5.0}) EXPECT_FALSE(program.Cycle(Cycle(m, 0)).Ended) << m;
  EXPECT_EQ(program.StatusText(At(5)),
            "Step 1 of 2: 5 min, rate 0 mA/min (limit 0.01 mA/min), settled for 1.5 of 2 min");
  const TProgramUpdate u = program.Cycle(Cycle(5.5, 0));
  ASSERT_TRUE(u.Ended);
  EXPECT_EQ(u.Ended->Reason, TStepEnd::Equilibrium);
  EXPECT_NEAR(u.Ended->SettledMinutes, 2, 1e-6);
  program.Cycle(Cycle(6, 1));
  failed.Time = At(35.5);
  EXPECT_EQ(program.Cycle(failed).Ended->Reason, TStepEnd::TimeLimit);
}

TEST(PumpAtLimit, MaximumWithinAThousandthAndOffBelowATenThousandth) {
  for (const auto& [current, at] : {std::pair{0.008, true},
                                    {0.007992, true},
                                    {0.0079919, false},
                                    {0.0000009, false},
                                    {0.0000008, true},
                                    {0.0, true},
                                    {-1e-9, true}})
    EXPECT_EQ(PumpAtLimit(current, 0.008), at) << current;
}

}  // namespace
