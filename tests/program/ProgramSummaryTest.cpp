// The oxygen of a step from the presented rows, with times and currents that binary floating
// point holds exactly (rows 1/1024 day = 84.375 s apart).
#include <gtest/gtest.h>

#include <cmath>

#include "common/Oxygen.h"
#include "program/ProgramSummary.h"
#include "program/StepBalance.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

constexpr double kDay = 1.0 / 1024;
constexpr double kRowSeconds = 84.375;

struct TRows {
  TRtDoubleVector time, current, sensor, temperature;
  void Add(double t, double i, double e, double temp) {
    time.Add(t);
    current.Add(i);
    sensor.Add(e);
    temperature.Add(temp);
    if (temp == 0) temperature.AddOutlier(temperature.GetCount() - 1);
  }
  TStepRows Step(int first, int last) const {
    TStepRows rows;
    rows.Time = &time;
    rows.PumpCurrent = &current;
    rows.SensorVoltage = &sensor;
    rows.Temperature = &temperature;
    rows.First = first;
    rows.Last = last;
    return rows;
  }
};

TEST(ProgramSummary, TrapezoidOverTheRowsAndTheOxygenAboveTheFinalCurrent) {
  TRows r;
  // Row 0 belongs to the step before; the step runs from row 1 to row 5. The current decays
  // from 8 to 1 mA (2^-10 A); the last two intervals are the final minutes.
  const double mA = 1.0 / 1024;
  const double currents[] = {4 * mA, 8 * mA, 4 * mA, 2 * mA, 1 * mA, 1 * mA};
  const double sensors[] = {0.001, 0.0015, 0.00175, 0.002, 0.00175, 0.00225};
  const double temps[] = {700, 0, 701, 0, 0, 703};
  for (int i = 0; i < 6; ++i) r.Add(45000 + i * kDay, currents[i], sensors[i], temps[i]);
  // The final minutes reach back to row 3 (2 intervals = 2.8125 min).
  const TStepFigures f = StepFigures(r.Step(1, 5), 45000 + kDay, 45000 + 5 * kDay, 2.8125);
  EXPECT_EQ(f.DurationSeconds, 4 * kRowSeconds);
  EXPECT_EQ(f.Charge, (6 + 3 + 1.5 + 1) * mA * kRowSeconds);
  EXPECT_EQ(f.OxygenMol, OxygenMolOfCharge(f.Charge));
  EXPECT_EQ(f.FinalCurrent, 1.25 * mA);  // (1.5 + 1) / 2
  EXPECT_EQ(f.OxygenAboveFinalMol, OxygenMolOfCharge((11.5 - 4 * 1.25) * mA * kRowSeconds));
  EXPECT_DOUBLE_EQ(f.MeanSensor, 0.002);  // rows 3 to 5
  EXPECT_TRUE(f.HasTemperature);
  EXPECT_EQ(f.MeanTemperature, 703);  // rows 3 and 4 have none

  // A final time of 0 is the last row; a step of one row has no charge; no temperature at all.
  const TStepFigures last = StepFigures(r.Step(1, 5), 45000 + kDay, 45000 + 5 * kDay, 0);
  EXPECT_EQ(last.FinalCurrent, mA);
  const TStepFigures one = StepFigures(r.Step(3, 4), 0, 0, 0);
  EXPECT_EQ(one.Charge, 1.5 * mA * kRowSeconds);
  EXPECT_FALSE(one.HasTemperature);
  EXPECT_EQ(StepFigures(r.Step(2, 1), 0, 0, 5).Charge, 0);  // no row
  // Date-times of whole milliseconds give a duration without the noise of their difference.
  const TDateTime start = EncodeDateTime(2026, 12, 13, 20, 33, 49, 125);
  EXPECT_EQ(
      FloatToStr(StepFigures(r.Step(2, 1), start, start + 853.429 / 86400, 0).DurationSeconds),
      "853.429");
}

TEST(ProgramSummary, ChargeCounterAddsTheSameTrapezoids) {
  TChargeCounter c;
  c.Add(45000, 0.25);
  EXPECT_EQ(c.Charge(), 0);
  c.Add(45000 + kDay, 0.75);
  c.Add(45000 + 2 * kDay, -0.25);
  EXPECT_EQ(c.Charge(), (0.5 + 0.25) * kRowSeconds);
  EXPECT_EQ(c.OxygenMol(), c.Charge() / (4 * 96485.33212));
  c.Reset();
  c.Add(45001, 1);
  EXPECT_EQ(c.Charge(), 0);
}

TEST(ProgramSummary, OneLinePerStepInTheLocalesNumbers) {
  TFormatSettings fs = TFormatSettings::FromLocale("C");
  fs.DecimalSeparator = ",";
  ScopedFormatSettings comma(fs);
  TStepEnded e;
  e.Index = 1;
  e.Reason = TStepEnd::Equilibrium;
  e.Start = EncodeDateTime(2024, 5, 17, 14, 35, 7);
  e.End = EncodeDateTime(2024, 5, 17, 15, 22, 0);
  e.Rate = -0.0005;
  e.RateKnown = true;
  TStepFigures f;
  f.DurationSeconds = 2813;
  f.Charge = 1.5;
  f.OxygenMol = 3.75e-6;
  f.OxygenAboveFinalMol = 2.5e-6;
  f.FinalCurrent = 0.00125;
  f.HasSensor = true;
  f.MeanSensor = 0.004;
  EXPECT_EQ(SummaryLine(e, 0.004, f),
            "2;0,004;2024-05-17 14:35:07;2024-05-17 15:22:00;2813;equilibrium;1,5;3,75;2,5;"
            "0,00125;-0,0005;0,004;");
  EXPECT_EQ(SummaryHeader(),
            "Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);Oxygen(umol);"
            "OxygenAboveFinal(umol);FinalCurrent(A);FinalRate(mA/min);MeanSensor(V);"
            "MeanTemperature(\u00BAC);pO2(bar);log10pO2;GasOxygen(umol);LeakOxygen(umol);"
            "SampleOxygen(umol);Delta;FurnaceSetpoint(\u00BAC)");
  // The balance's fields: pO2 at E = 0 is the reference; nothing known leaves them empty.
  TOxygenBalance b;
  b.HasPressure = b.HasTemperature = true;
  b.LastTemperatureC = 700;
  b.GasMol = 1e-6;
  b.LeakMol = -0.5e-6;
  b.SampleMol = 3.25e-6;
  TCellSettings cell;
  cell.ReferencePO2Bar = 1;
  f.MeanSensor = 0;
  EXPECT_EQ(BalanceFields(f, b, cell, 0.25), "1;0;1;-0,5;3,25;0,25");
  EXPECT_EQ(BalanceFields(TStepFigures(), TOxygenBalance(), cell, std::nan("")), ";;;;;");
  EXPECT_EQ(SummaryPath("/lab", e.Start), "/lab/Userdata/Programs/2024-05-17_14_35.txt");
}

// A cycle whose instrument gave no reading holds 0: the charge runs from the row before it to
// the row after it, and the sensor's mean leaves it out.
TEST(ProgramSummary, RowsWithoutAReadingArePassedOver) {
  TRows r;
  const double mA = 1.0 / 1024;
  TRtDoubleVector currentRead, sensorRead;
  const double currents[] = {2 * mA, 0, 2 * mA, 1 * mA};
  const double sensors[] = {0.002, 0.002, 0, 0.002};
  for (int i = 0; i < 4; ++i) {
    r.Add(45000 + i * kDay, currents[i], sensors[i], 0);
    currentRead.Add(currents[i] != 0);
    sensorRead.Add(sensors[i] != 0);
  }
  TStepRows rows = r.Step(0, 3);
  rows.CurrentRead = &currentRead;
  rows.SensorRead = &sensorRead;
  const TStepFigures f = StepFigures(rows, 45000, 45000 + 3 * kDay, 2.8125);
  EXPECT_EQ(f.Charge, (2 * 2 + 1.5) * mA * kRowSeconds);
  EXPECT_EQ(f.FinalCurrent, 1.5 * mA);  // rows 1 to 3: from row 2 to row 3
  EXPECT_EQ(f.MeanSensor, 0.002);       // rows 1 and 3
  EXPECT_TRUE(f.HasSensor);
  currentRead.SetValue(3, 0);
  EXPECT_EQ(StepFigures(rows, 45000, 45000 + 3 * kDay, 0).FinalCurrent, 2 * mA);  // row 2
}

}  // namespace
