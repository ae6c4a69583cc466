/*
 * Turns a program step's rows into an oxygen balance and fits the cell's gas volume and leak from
 * such balances. StepBalance adds up the pumped current through TChargeCounter. It converts each
 * sensor voltage to pO2 with the Nernst equation and builds the gas and leak terms per unit of
 * volume and conductance. It then scales them by the cell's settings and leaves the rest to the
 * sample. FitCell solves the two least-squares normal equations over steps that have pressures.
 * DeltaAfter and CellFitText turn the results into a δ and a log line.
 */
#include "program/OxygenBalance.h"

#include <cmath>

#include "common/Oxygen.h"
#include "platform/FormatSettings.h"
#include "program/ProgramSummary.h"

namespace {

// mol per (mL bar / K): 1 mL = 1e-6 m3, 1 bar = 1e5 Pa.
constexpr double kMolPerMLBarPerK = 1e-6 * 1e5 / kMolarGasConstant;

double Kelvin(double c) {
  return c + kCelsiusZeroK;
}

}  // namespace

double NernstPO2(double sensorVolts, double temperatureC, double referenceBar) {
  // At 0 V the pO2 equals the reference. A positive voltage lowers it exponentially, more steeply
  // at lower temperature.
  return referenceBar *
         std::exp(-4 * kFaradayConstant * sensorVolts / (kMolarGasConstant * Kelvin(temperatureC)));
}

TOxygenBalance StepBalance(const std::vector<TBalanceRow>& rows, const TCellSettings& cell,
                           bool hasStart, double startTemperatureC) {
  TOxygenBalance b;
  // The temperature before the first one measured.
  double temperature = startTemperatureC;
  // A first pass finds the starting temperature, so rows before the first measured one use it
  // rather than 0 ºC.
  bool known = hasStart;
  for (const TBalanceRow& r : rows)
    if (!known && r.HasTemperature) {
      temperature = r.TemperatureC;
      known = true;
    }
  TChargeCounter charge;
  bool hasPressure = false;
  double firstPerK = 0, lastPerK = 0, lastP = 0, lastTime = 0;
  int pressures = 0;
  for (const TBalanceRow& r : rows) {
    if (r.HasTemperature) {
      temperature = r.TemperatureC;
      b.LastTemperatureC = temperature;
      b.HasTemperature = true;
    }
    if (r.CurrentRead) charge.Add(r.Time, r.Current);
    // The current is counted before this test, so a row without a sensor reading still adds its
    // charge. If no temperature is known at all, no pressure is taken.
    if (!r.SensorRead || !known) continue;
    const double p = NernstPO2(r.SensorVoltage, temperature, cell.ReferencePO2Bar);
    const double perK = p / Kelvin(temperature);
    if (hasPressure)
      b.LeakBarSeconds += (cell.ReferencePO2Bar - (lastP + p) / 2) * (r.Time - lastTime) * 86400;
    else
      firstPerK = perK;
    hasPressure = true;
    lastPerK = perK;
    lastP = p;
    lastTime = r.Time;
    ++pressures;
  }
  b.OxygenMol = charge.OxygenMol();
  b.HasPressure = pressures >= 2;
  // With fewer than two pressures there is no interval. The leak term is cleared, and the gas,
  // leak and sample moles stay 0.
  if (!b.HasPressure) {
    b.LeakBarSeconds = 0;
    return b;
  }
  // This is positive when p/T falls over the step, which is the oxygen the gas volume gave up per
  // mL.
  b.GasMolPerML = kMolPerMLBarPerK * (firstPerK - lastPerK);
  b.GasMol = cell.GasVolumeML * b.GasMolPerML;
  b.LeakMol = cell.LeakMolPerSecBar * b.LeakBarSeconds;
  b.SampleMol = b.OxygenMol - b.GasMol - b.LeakMol;
  return b;
}

double DeltaAfter(const TCellSettings& cell, double sampleMol) {
  // The negated tests also refuse NaN.
  if (!(cell.SampleMassG > 0) || !(cell.SampleMolarMass > 0))
    return std::numeric_limits<double>::quiet_NaN();
  // Two oxygen atoms per O2. For example, 1 g of a 100 g/mol sample is 0.01 mol of formula units,
  // so 1e-5 mol O2 raises δ by 0.002.
  return cell.DeltaStart + 2 * sampleMol / (cell.SampleMassG / cell.SampleMolarMass);
}

TCellFit FitCell(const std::vector<TOxygenBalance>& steps) {
  TCellFit fit;
  // These are the sums of the normal equations for Oxygen = v·GasMolPerML + k·LeakBarSeconds.
  double aa = 0, ab = 0, bb = 0, ao = 0, bo = 0;
  std::vector<const TOxygenBalance*> used;
  for (const TOxygenBalance& s : steps) {
    if (!s.HasPressure) continue;
    used.push_back(&s);
    aa += s.GasMolPerML * s.GasMolPerML;
    ab += s.GasMolPerML * s.LeakBarSeconds;
    bb += s.LeakBarSeconds * s.LeakBarSeconds;
    ao += s.GasMolPerML * s.OxygenMol;
    bo += s.LeakBarSeconds * s.OxygenMol;
  }
  fit.Steps = int(used.size());
  const int n = fit.Steps;
  if (n < 2) {
    fit.Message =
        "the fit needs two steps or more with sensor readings and a temperature; the "
        "program has " +
        std::to_string(n);
    return fit;
  }
  // 1 - r^2 of the two terms: near 0 the steps cannot tell the volume from the leak.
  const double det = aa * bb - ab * ab;
  // The threshold is relative, so the test does not depend on the scale of the terms. The negated
  // comparisons also refuse NaN sums.
  if (!(aa > 0) || !(bb > 0) || !(det > 1e-9 * aa * bb)) {
    fit.Message =
        "the steps cannot tell the gas volume from the leak (a singular system): give "
        "the program steps down and up in pressure, of different lengths";
    return fit;
  }
  // Cramer's rule on the 2×2 normal equations.
  const double v = (bb * ao - ab * bo) / det;
  const double k = (aa * bo - ab * ao) / det;
  if (!(v > 0) || !(k >= 0)) {
    fit.Message = "the fit gives a gas volume of " + FloatToStr(v) + " mL and a leak of " +
                  FloatToStr(k) + " mol/s/bar, which no cell has (was the cell empty?)";
    return fit;
  }
  fit.Ok = true;
  fit.GasVolumeML = v;
  fit.LeakMolPerSecBar = k;
  // The residual variance needs n - 2 degrees of freedom, so with two steps the standard errors
  // stay NaN.
  if (n > 2) {
    double rss = 0;
    for (const TOxygenBalance* s : used) {
      const double r = s->OxygenMol - v * s->GasMolPerML - k * s->LeakBarSeconds;
      rss += r * r;
    }
    const double s2 = rss / (n - 2);
    // The diagonal of the inverse normal matrix is bb/det for the volume and aa/det for the leak.
    fit.GasVolumeSe = std::sqrt(s2 * bb / det);
    fit.LeakSe = std::sqrt(s2 * aa / det);
  }
  return fit;
}

std::string CellFitText(const TCellFit& fit) {
  const auto se = [](const char* picture, double v) {
    // A NaN standard error prints as "?".
    return std::isnan(v) ? std::string("?") : FormatFloat(picture, v);
  };
  return "Cell calibrated: gas volume " + FormatFloat("0.00", fit.GasVolumeML) + " mL \u00B1 " +
         se("0.00", fit.GasVolumeSe) + ", leak " + FormatFloat("0.000E+00", fit.LeakMolPerSecBar) +
         " mol/s/bar \u00B1 " + se("0.0E+00", fit.LeakSe) + " (" + std::to_string(fit.Steps) +
         " steps" + (std::isnan(fit.GasVolumeSe) ? "; two steps give no standard errors" : "") +
         ")";
}
