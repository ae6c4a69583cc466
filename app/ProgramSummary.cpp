/*
 * Turns the logged pump current of a program step into charge and oxygen figures and writes them
 * as one semicolon-separated summary line per step. Times are day counts, so spans are multiplied
 * by 86400 to give seconds. TChargeCounter sums the same trapezoids row by row as they arrive,
 * while StepFigures sums them over a finished step's row range and also averages its final
 * minutes. SummaryHeader and SummaryLine must keep the same column order.
 */
#include "app/ProgramSummary.h"

#include "app/DataFiles.h"
#include "common/Oxygen.h"

// Mean of the two currents times the span in seconds: 2 mA and 4 mA one minute (1/1440 day) apart
// give 0.003 A × 60 s = 0.18 C.
double TrapezoidCharge(TDateTime t0, double i0, TDateTime t1, double i1) {
  return (i0 + i1) / 2 * (t1 - t0) * 86400;
}

void TChargeCounter::Add(TDateTime time, double current) {
  // The first row only sets the start point; each later row adds the trapezoid back to the row
  // before it.
  if (fHasRow) fCharge += TrapezoidCharge(fTime, fCurrent, time, current);
  fHasRow = true;
  fTime = time;
  fCurrent = current;
}

double TChargeCounter::OxygenMol() const {
  return OxygenMolOfCharge(fCharge);
}

TStepFigures StepFigures(const TStepRows& rows, TDateTime start, TDateTime end,
                         double finalMinutes) {
  TStepFigures f;
  f.DurationSeconds = (end - start) * 86400;
  // With no rows, only the duration is filled in and every other figure keeps its default.
  if (rows.Last < rows.First) return f;
  const auto t = [&](int i) { return rows.Time->GetValue(i); };
  const auto current = [&](int i) { return rows.PumpCurrent->GetValue(i); };
  for (int i = rows.First; i < rows.Last; ++i)
    f.Charge += TrapezoidCharge(t(i), current(i), t(i + 1), current(i + 1));
  f.OxygenMol = OxygenMolOfCharge(f.Charge);

  // The final minutes: the rows from end - finalMinutes on, the last row at least.
  int from = rows.Last;
  while (from > rows.First && t(from - 1) >= end - finalMinutes / 1440) --from;
  double finalCharge = 0;
  for (int i = from; i < rows.Last; ++i)
    finalCharge += TrapezoidCharge(t(i), current(i), t(i + 1), current(i + 1));
  const double finalSpan = (t(rows.Last) - t(from)) * 86400;
  // The mean current over the window; a one-row window has no span, so that row's current is used
  // instead.
  f.FinalCurrent = finalSpan > 0 ? finalCharge / finalSpan : current(rows.Last);
  const double span = (t(rows.Last) - t(rows.First)) * 86400;
  // The charge above what the final current alone would have carried over the whole step: 10 C
  // with 1 mA over 3600 s leaves 10 − 3.6 = 6.4 C.
  f.OxygenAboveFinalMol = OxygenMolOfCharge(f.Charge - f.FinalCurrent * span);

  double sensor = 0, temperature = 0;
  int temperatures = 0;
  for (int i = from; i <= rows.Last; ++i) {
    sensor += rows.SensorVoltage->GetValue(i);
    // Outlier temperatures are left out of the mean, and when all of them are, HasTemperature
    // stays false.
    if (!rows.Temperature->IsOutlier(i)) {
      temperature += rows.Temperature->GetValue(i);
      ++temperatures;
    }
  }
  f.MeanSensor = sensor / (rows.Last - from + 1);
  f.HasTemperature = temperatures > 0;
  if (f.HasTemperature) f.MeanTemperature = temperature / temperatures;
  return f;
}

std::string SummaryHeader() {
  return "Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);Oxygen(umol);"
         "OxygenAboveFinal(umol);FinalCurrent(A);FinalRate(mA/min);MeanSensor(V);"
         "MeanTemperature(\u00BAC)";
}

// Steps are shown 1-based, oxygen in micromoles, and an unknown rate or temperature leaves its
// column empty.
std::string SummaryLine(const TStepEnded& e, double setpoint, const TStepFigures& f) {
  const auto n = [](double v) { return FloatToStr(v); };
  const auto date = [](TDateTime v) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", v); };
  return std::to_string(e.Index + 1) + ";" + n(setpoint) + ";" + date(e.Start) + ";" + date(e.End) +
         ";" + n(f.DurationSeconds) + ";" + StepEndText(e.Reason) + ";" + n(f.Charge) + ";" +
         n(f.OxygenMol * 1e6) + ";" + n(f.OxygenAboveFinalMol * 1e6) + ";" + n(f.FinalCurrent) +
         ";" + (e.RateKnown ? n(e.Rate) : "") + ";" + n(f.MeanSensor) + ";" +
         (f.HasTemperature ? n(f.MeanTemperature) : "");
}

std::string ProgramsFolder(const std::string& baseDir) {
  return UserdataFolder(baseDir) + "/Programs";
}

std::string SummaryPath(const std::string& baseDir, TDateTime start) {
  return ProgramsFolder(baseDir) + "/" + SaveAllFileName(start);
}
