// A step's wait for its furnace temperature, with exact numbers: which temperature a step asks
// for, what is refused, and the wait's decisions from reading to reading.
#include <gtest/gtest.h>

#include "program/FurnaceStep.h"

namespace {

TProgramStep StepAt(std::optional<double> c) {
  TProgramStep s{0.002, 10, 120, 0.01, 5, 2};
  s.FurnaceC = c;
  return s;
}

TEST(FurnaceStep, AStepAsksForItsOwnOrTheNearestEarlierTemperature) {
  const std::vector<TProgramStep> steps = {StepAt({}), StepAt(650), StepAt({}), StepAt(700),
                                           StepAt({})};
  const std::optional<double> expected[] = {std::nullopt, 650, 650, 700, 700};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(StepFurnaceC(steps, i), expected[i]) << i;
  EXPECT_EQ(StepFurnaceC(steps, 7), std::nullopt);
}

TEST(FurnaceStep, TemperaturesAboveTheMaximumOrWithoutAFurnaceAreRefused) {
  struct Case {
    std::vector<TProgramStep> steps;
    bool furnace;
    std::string problem;
  };
  for (const Case& c : {
           Case{{StepAt({}), StepAt({})}, false, ""},
           Case{{StepAt(650), StepAt(900)}, true, ""},
           Case{{StepAt(650), StepAt({}), StepAt(900.5)},
                true,
                "Step 3: furnace temperature 900.5 \u00BAC is above the maximum of 900 \u00BAC; "
                "nothing was written"},
           Case{{StepAt({}), StepAt(650)},
                false,
                "Step 2: furnace temperature 650 \u00BAC, but there is no furnace controller "
                "(\"Furnace port\" in the settings file); nothing was written"},
       }) {
    EXPECT_EQ(FurnaceProgramProblem(c.steps, c.furnace, 900), c.problem);
  }
}

// Band 2 ºC, hold 600 s, limit 3600 s, a failed write tried again after 60 s; the wait for
// 750 ºC begins at t = 1000 s with the thermocouple at 700 ºC.
TEST(FurnaceStep, TheWaitWritesThenHoldsThenReachesOrTimesOut) {
  const TFurnaceCriteria c{2, 600, 3600, 60};
  TFurnaceWait w = BeginFurnaceWait(750, 700, 1000);
  EXPECT_TRUE(w.Heating);
  EXPECT_FALSE(BeginFurnaceWait(650, 700, 0).Heating);
  EXPECT_TRUE(BeginFurnaceWait(650, std::nullopt, 0).Heating);
  EXPECT_EQ(FurnaceHeadline(BeginFurnaceWait(650, 700, 0)), "cooling to 650 \u00BAC");

  // t, reading (none: the row has no temperature), what happens before the decision, decision.
  enum Event { None, Writing, WriteFails, WriteOk };
  struct Row {
    double t;
    std::optional<double> reading;
    Event event;
    TFurnaceAction action;
    std::string status;
  };
  const Row rows[] = {
      {1000, 700, None, TFurnaceAction::Write,
       "heating to 750 \u00BAC, thermocouple 700 \u00BAC, 0 of 60 min, writing the set-point"},
      {1010, 701, Writing, TFurnaceAction::Wait,
       "heating to 750 \u00BAC, thermocouple 701 \u00BAC, 0.2 of 60 min, writing the set-point"},
      {1020,
       {},
       WriteFails,
       TFurnaceAction::Wait,
       "heating to 750 \u00BAC, thermocouple 701 \u00BAC, 0.3 of 60 min, set-point not written: "
       "Timeout while waiting for response"},
      {1079, 750, None, TFurnaceAction::Wait, ""},  // in the band, but not yet written: no hold
      {1080, 750, None, TFurnaceAction::Write, ""},
      {1090, 748, WriteOk, TFurnaceAction::Wait, ""},  // the band's limit counts as in it
      {1100, 748, None, TFurnaceAction::Wait,
       "heating to 750 \u00BAC, thermocouple 748 \u00BAC, 1.7 of 60 min, in the band for 0.2 of "
       "10 min"},
      {1400, {}, None, TFurnaceAction::Wait, ""},     // no temperature: the hold goes on
      {1500, 752.1, None, TFurnaceAction::Wait, ""},  // out of the band: afresh
      {1600, 751, None, TFurnaceAction::Wait, ""},
      {2199, 749, None, TFurnaceAction::Wait, ""},
      {2200, 749, None, TFurnaceAction::Reached, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    if (r.event == Writing) w.Writing = true;
    if (r.event == WriteFails) w = AfterWrite(w, "Timeout while waiting for response", r.t, c);
    if (r.event == WriteOk) w = AfterWrite(w, "", r.t, c);
    if (r.reading) w = AfterReading(w, {r.t, true, *r.reading}, c);
    EXPECT_EQ(NextFurnaceAction(w, r.t, c), r.action);
    if (!r.status.empty()) {
      EXPECT_EQ(FurnaceStatusText(w, r.t, c), r.status);
    }
  }

  // Not reached within the limit: the reason names the thermocouple, or the failed write.
  TFurnaceWait late = BeginFurnaceWait(750, 700, 0);
  late = AfterWrite(late, "", 5, c);
  late = AfterReading(late, {3000, true, 740.26}, c);
  EXPECT_EQ(NextFurnaceAction(late, 3599, c), TFurnaceAction::Wait);
  EXPECT_EQ(NextFurnaceAction(late, 3600, c), TFurnaceAction::TimedOut);
  EXPECT_EQ(FurnaceTimedOutText(late, c),
            "the furnace did not reach 750 \u00BAC within 60 min (\"Furnace time limit\"): "
            "thermocouple 740.3 \u00BAC, band \u00B12 \u00BAC; the program stops, the "
            "controller keeps its last set-point.");
  TFurnaceWait unwritten = AfterWrite(BeginFurnaceWait(750, 700, 0), "No answer", 3500, c);
  EXPECT_EQ(NextFurnaceAction(unwritten, 3600, c), TFurnaceAction::TimedOut);
  EXPECT_EQ(FurnaceTimedOutText(unwritten, c),
            "the furnace did not reach 750 \u00BAC within 60 min (\"Furnace time limit\"): its "
            "set-point could not be written (No answer); the program stops, the controller "
            "keeps its last set-point.");
  // A write under way is waited for, even past the limit.
  unwritten.Writing = true;
  EXPECT_EQ(NextFurnaceAction(unwritten, 4000, c), TFurnaceAction::Wait);
}

}  // namespace
