/*
 * Turns a step's rows from the data vectors into balance rows for StepBalance, and turns the step
 * figures and the balance into the pO2, oxygen and δ fields of a summary line.
 */
#include "program/StepBalance.h"

#include <cmath>
#include <vector>

#include "platform/FormatSettings.h"

TOxygenBalance StepBalanceOfRows(const TStepRows& rows, const TCellSettings& cell) {
  std::vector<TBalanceRow> list;
  // A step without rows gets the balance of an empty list, with no earlier temperature.
  if (rows.Last < rows.First) return StepBalance(list, cell);
  list.reserve(size_t(rows.Last - rows.First + 1));
  for (int i = rows.First; i <= rows.Last; ++i) {
    TBalanceRow r;
    r.Time = rows.Time->GetValue(i);
    r.Current = rows.PumpCurrent->GetValue(i);
    r.SensorVoltage = rows.SensorVoltage->GetValue(i);
    r.TemperatureC = rows.Temperature->GetValue(i);
    r.CurrentRead = rows.CurrentReadAt(i);
    r.SensorRead = rows.SensorReadAt(i);
    r.HasTemperature = !rows.Temperature->IsOutlier(i);
    list.push_back(r);
  }
  // Walks back from the row before the step to the nearest one with a temperature; with First 10
  // and rows 8 and 9 outliers, row 7's temperature is passed on.
  int before = rows.First - 1;
  while (before >= 0 && rows.Temperature->IsOutlier(before)) --before;
  return before >= 0 ? StepBalance(list, cell, true, rows.Temperature->GetValue(before))
                     : StepBalance(list, cell);
}

std::string BalanceFields(const TStepFigures& f, const TOxygenBalance& b, const TCellSettings& cell,
                          double delta) {
  const auto n = [](double v) { return FloatToStr(v); };
  std::string out;
  // pO2 needs a sensor mean and some temperature: the hold's mean when it has one, otherwise the
  // balance's last temperature.
  if (f.HasSensor && (f.HasTemperature || b.HasTemperature)) {
    const double p =
        NernstPO2(f.MeanSensor, f.HasTemperature ? f.MeanTemperature : b.LastTemperatureC,
                  cell.ReferencePO2Bar);
    out = n(p) + ";" + n(std::log10(p));
  } else {
    out = ";";
  }
  // Amounts are written in µmol (mol × 1e6); without a pressure the three fields stay empty so the
  // columns keep their places.
  if (b.HasPressure)
    out += ";" + n(b.GasMol * 1e6) + ";" + n(b.LeakMol * 1e6) + ";" + n(b.SampleMol * 1e6);
  else
    out += ";;;";
  return out + ";" + (std::isnan(delta) ? std::string() : n(delta));
}
