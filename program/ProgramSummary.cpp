/*
 * Works out a step's figures from the rows it spans: the charge as trapezoids of pump current over
 * time between rows whose current was read, the oxygen that charge stands for, a final current
 * from the last minutes, and the mean sensor voltage and temperature over those minutes.
 * TChargeCounter adds up the same trapezoids row by row for the running step and can be rebuilt
 * from saved values, so a resumed step's figures include the charge from before an interruption.
 * SummaryHeader and SummaryLine give the summary file's semicolon-separated columns, and
 * ProgramsFolder and SummaryPath give its place.
 */
#include "program/ProgramSummary.h"

#include <cmath>

#include "common/Oxygen.h"
#include "datafiles/DataFiles.h"

double TrapezoidCharge(TDateTime t0, double i0, TDateTime t1, double i1) {
  // Times are days, so the span is converted to seconds, and amperes times seconds give coulombs:
  // 2 mA and 4 mA over 0.001 days (86.4 s) make 0.003 × 86.4 = 0.2592 C.
  return (i0 + i1) / 2 * (t1 - t0) * 86400;
}

TChargeCounter TChargeCounter::Resumed(double charge, TDateTime firstTime, TDateTime lastTime,
                                       double lastCurrent) {
  TChargeCounter c;
  c.fCharge = charge;
  c.fHasRow = true;
  c.fFirstTime = firstTime;
  c.fTime = lastTime;
  c.fCurrent = lastCurrent;
  return c;
}

void TChargeCounter::Add(TDateTime time, double current) {
  // The first row only marks the start; charge builds from the second row on.
  if (fHasRow) fCharge += TrapezoidCharge(fTime, fCurrent, time, current);
  if (!fHasRow) fFirstTime = time;
  fHasRow = true;
  fTime = time;
  fCurrent = current;
}

double TChargeCounter::OxygenMol() const {
  return OxygenMolOfCharge(fCharge);
}

namespace {

// The charge before an interruption, and the trapezoid from its last row to the first row
// read since; the span then begins at its first row.
void AddCarried(const TStepRows& rows, const TChargeCounter& carried, double& charge,
                double& span) {
  // The first and last rows with a current reading; when there is none, first ends up past last
  // and nothing is bridged.
  int first = rows.First, last = rows.Last;
  while (first <= rows.Last && !rows.CurrentReadAt(first)) ++first;
  while (last >= first && !rows.CurrentReadAt(last)) --last;
  charge += carried.Charge();
  TDateTime end = carried.LastTime();
  // A clock set back in between bridges nothing.
  if (first <= last && rows.Time->GetValue(first) > carried.LastTime()) {
    charge += TrapezoidCharge(carried.LastTime(), carried.LastCurrent(), rows.Time->GetValue(first),
                              rows.PumpCurrent->GetValue(first));
    end = rows.Time->GetValue(last);
  }
  // The span runs from the first kept row to the last read row when bridged, otherwise to the last
  // kept row.
  span = (end - carried.FirstTime()) * 86400;
}

}  // namespace

TStepFigures StepFigures(const TStepRows& rows, TDateTime start, TDateTime end,
                         double finalMinutes) {
  TStepFigures f;
  // Rounded to three decimals of a second.
  f.DurationSeconds = std::round((end - start) * 86400 * 1000) / 1000;  // date-times hold ms
  // With no rows, only the carried charge counts, and the final current and the means stay unset.
  if (rows.Last < rows.First) {
    if (rows.Carried) f.Charge = rows.Carried->Charge();
    f.OxygenMol = OxygenMolOfCharge(f.Charge);
    return f;
  }
  const auto t = [&](int i) { return rows.Time->GetValue(i); };
  const auto current = [&](int i) { return rows.PumpCurrent->GetValue(i); };
  // Trapezoids between the rows with a current reading from `from` on; their span in seconds.
  const auto charge = [&](int from, double& span) {
    double q = 0;
    int previous = -1, first = -1;
    for (int i = from; i <= rows.Last; ++i) {
      if (!rows.CurrentReadAt(i)) continue;
      if (previous >= 0) q += TrapezoidCharge(t(previous), current(previous), t(i), current(i));
      if (first < 0) first = i;
      previous = i;
    }
    span = first >= 0 ? (t(previous) - t(first)) * 86400 : 0;
    return q;
  };
  double span = 0;
  f.Charge = charge(rows.First, span);
  if (rows.Carried && rows.Carried->HasRow()) AddCarried(rows, *rows.Carried, f.Charge, span);
  f.OxygenMol = OxygenMolOfCharge(f.Charge);

  // The final minutes: the rows from end - finalMinutes on, the last row at least.
  int from = rows.Last;
  while (from > rows.First && t(from - 1) >= end - finalMinutes / 1440) --from;
  double finalSpan = 0;
  const double finalCharge = charge(from, finalSpan);
  int lastRead = rows.Last;
  while (lastRead > rows.First && !rows.CurrentReadAt(lastRead)) --lastRead;
  // The final current is the mean current over the final minutes; a single read row gives its own
  // current, and no read row gives 0.
  f.FinalCurrent = finalSpan > 0 ? finalCharge / finalSpan
                                 : (rows.CurrentReadAt(lastRead) ? current(lastRead) : 0);
  // The charge above the final current taken over the step's whole span.
  f.OxygenAboveFinalMol = OxygenMolOfCharge(f.Charge - f.FinalCurrent * span);

  double sensor = 0, temperature = 0;
  int sensors = 0, temperatures = 0;
  // The means cover only the final minutes.
  for (int i = from; i <= rows.Last; ++i) {
    if (rows.SensorReadAt(i)) {
      sensor += rows.SensorVoltage->GetValue(i);
      ++sensors;
    }
    if (!rows.Temperature->IsOutlier(i)) {
      temperature += rows.Temperature->GetValue(i);
      ++temperatures;
    }
  }
  f.HasSensor = sensors > 0;
  if (f.HasSensor) f.MeanSensor = sensor / sensors;
  f.HasTemperature = temperatures > 0;
  if (f.HasTemperature) f.MeanTemperature = temperature / temperatures;
  return f;
}

std::string SummaryHeader() {
  return "Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);Oxygen(umol);"
         "OxygenAboveFinal(umol);FinalCurrent(A);FinalRate(mA/min);MeanSensor(V);"
         "MeanTemperature(\u00BAC);pO2(bar);log10pO2;GasOxygen(umol);LeakOxygen(umol);"
         "SampleOxygen(umol);Delta;FurnaceSetpoint(\u00BAC)";
}

std::string SummaryLine(const TStepEnded& e, double setpoint, const TStepFigures& f) {
  const auto n = [](double v) { return FloatToStr(v); };
  const auto date = [](TDateTime v) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", v); };
  return std::to_string(e.Index + 1) + ";" + n(setpoint) + ";" + date(e.Start) + ";" + date(e.End) +
         ";" + n(f.DurationSeconds) + ";" + StepEndText(e.Reason) +
         (e.Interrupted ? " (interrupted)" : "") + ";" + n(f.Charge) + ";" + n(f.OxygenMol * 1e6) +
         ";" + n(f.OxygenAboveFinalMol * 1e6) + ";" + n(f.FinalCurrent) + ";" +
         (e.RateKnown ? n(e.Rate) : "") + ";" + (f.HasSensor ? n(f.MeanSensor) : "") + ";" +
         (f.HasTemperature ? n(f.MeanTemperature) : "");
}

std::string ProgramsFolder(const std::string& baseDir) {
  return UserdataFolder(baseDir) + "/Programs";
}

std::string SummaryPath(const std::string& baseDir, TDateTime start) {
  return ProgramsFolder(baseDir) + "/" + SaveAllFileName(start);
}
