/*
 * Turns isotherms at several temperatures into a fit of (R/2) ln pO2 against 1/T at each δ. Curves
 * cleans each isotherm into a TCurve with finite points only, one mean log10 pO2 per distinct δ,
 * in rising δ. Grid picks round δ values inside the range every curve covers. OxygenThermodynamics
 * interpolates each covering curve at each δ and fits a line across them. Each isotherm, point or
 * δ it leaves out gets a note; DefaultDeltaGrid passes no note list.
 */
#include "program/Thermodynamics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "chart/data/RtExceptions.h"
#include "chart/series/RtFunctionSeries.h"
#include "common/Oxygen.h"
#include "platform/FormatSettings.h"

namespace {

// The step is the smallest of 1, 2 or 5 times a power of ten that is not below a tenth of the
// common range, so the grid has at most about ten intervals.
constexpr int kGridSteps = 10;

// An isotherm ready for interpolation: δ rising, one log10 pO2 per δ.
struct TCurve {
  double TemperatureC = 0;
  std::vector<double> Delta, Log10PO2;
  double Low() const { return Delta.front(); }
  double High() const { return Delta.back(); }
  bool Covers(double delta) const { return Low() <= delta && delta <= High(); }
  // Needs Covers(delta) and distinct rising δ, both of which Curves and Grid provide. Example:
  // Delta {0.1, 0.2}, Log10PO2 {-3, -1}, delta 0.15 gives i = 1 and -3 + 2 * 0.5 = -2. A one-point
  // curve only covers its own δ, which lands in the i == size() branch.
  double At(double delta) const {
    const size_t i =
        static_cast<size_t>(std::upper_bound(Delta.begin(), Delta.end(), delta) - Delta.begin());
    if (i == Delta.size()) return Log10PO2.back();  // delta == High()
    const double d0 = Delta[i - 1], d1 = Delta[i];
    return Log10PO2[i - 1] + (Log10PO2[i] - Log10PO2[i - 1]) * (delta - d0) / (d1 - d0);
  }
};

std::string Celsius(double c) {
  return FloatToStr(c) + " ºC";
}

std::vector<TCurve> Curves(const std::vector<TIsotherm>& isotherms,
                           std::vector<std::string>* notes) {
  std::vector<TCurve> curves;
  for (const TIsotherm& iso : isotherms) {
    const std::string name = "The isotherm at " + Celsius(iso.TemperatureC);
    // The kelvin value TemperatureC + kCelsiusZeroK feeds 1/T below, so it must be positive.
    if (!std::isfinite(iso.TemperatureC) || iso.TemperatureC <= -kCelsiusZeroK) {
      if (notes) notes->push_back(name + " has no usable temperature; it is left out.");
      continue;
    }
    // The mean log10 pO2 of each δ, in rising δ.
    std::map<double, std::pair<double, int>> byDelta;
    size_t dropped = 0;
    for (const TIsothermPoint& p : iso.Points) {
      if (!std::isfinite(p.Delta) || !std::isfinite(p.Log10PO2)) {
        ++dropped;
        continue;
      }
      auto& [sum, count] = byDelta[p.Delta];
      sum += p.Log10PO2;
      ++count;
    }
    if (dropped && notes)
      notes->push_back(name + ": " + std::to_string(dropped) +
                       (dropped == 1 ? " point" : " points") + " without a number left out.");
    if (byDelta.empty()) {
      if (notes) notes->push_back(name + " has no points; it is left out.");
      continue;
    }
    TCurve c;
    c.TemperatureC = iso.TemperatureC;
    for (const auto& [delta, sumCount] : byDelta) {
      c.Delta.push_back(delta);
      c.Log10PO2.push_back(sumCount.first / sumCount.second);
    }
    curves.push_back(std::move(c));
  }
  return curves;
}

// The common range runs from the highest Low to the lowest High. Example: 0.02 to 0.3 gives raw
// 0.028 and power 0.01; 1 and 2 times the power fall short, so the step is 0.05. With inverse 100,
// k runs from 1 to 6, giving 0.05 to 0.3.
std::vector<double> Grid(const std::vector<TCurve>& curves) {
  if (curves.empty()) return {};
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  for (const TCurve& c : curves) {
    low = std::max(low, c.Low());
    high = std::min(high, c.High());
  }
  if (low > high) return {};
  if (low == high) return {low};
  const double raw = (high - low) / kGridSteps;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Stays 10 only when rounding in log10 leaves 5 * power below raw.
  double multiple = 10;
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= raw * (1 - 1e-9)) {
      multiple = m;
      break;
    }
  const double step = multiple * power;
  // Below 1, dividing by the power's inverse gives the round decimal itself (0.03, not
  // 3 * 0.01 = 0.030000000000000002).
  const double inverse = power < 1 ? std::round(1 / power) : 0;
  std::vector<double> grid;
  // The 1e-9 slack keeps an end that equals low or high within rounding. The clamp below keeps
  // each value inside every curve's range, so Covers holds for all of them.
  const double first = std::ceil(low / step - 1e-9);
  const double last = std::floor(high / step + 1e-9);
  for (double k = first; k <= last; ++k) {
    const double delta = inverse > 0 ? k * multiple / inverse : k * step;
    grid.push_back(std::clamp(delta, low, high));
  }
  return grid;
}

std::string DeltaText(double delta) {
  return "δ " + FloatToStr(delta);
}

}  // namespace

std::vector<double> DefaultDeltaGrid(const std::vector<TIsotherm>& isotherms) {
  return Grid(Curves(isotherms, nullptr));
}

TThermodynamicsResult OxygenThermodynamics(const std::vector<TIsotherm>& isotherms,
                                           const std::vector<double>& deltas) {
  TThermodynamicsResult result;
  const std::vector<TCurve> curves = Curves(isotherms, &result.Notes);
  // δ values the caller gives are used as they are, with no check against the ranges.
  const std::vector<double> wanted = deltas.empty() ? Grid(curves) : deltas;
  if (wanted.empty())
    result.Notes.push_back("The isotherms have no range of δ in common; give the δ values.");
  // With y in J/(mol K) and x in 1/K, the slope is in J/mol, hence the division by 1000 below. The
  // intercept is -Δs_O, hence the minus sign.
  const double factor = kMolarGasConstant / 2 * std::log(10.0);  // (R/2) ln pO2 from log10 pO2
  for (const double delta : wanted) {
    if (!std::isfinite(delta)) {
      result.Notes.push_back("A δ without a number is left out.");
      continue;
    }
    TRtDoubleVector x, y;
    std::set<double> temperatures;
    for (const TCurve& c : curves) {
      if (!c.Covers(delta)) {
        result.Notes.push_back(DeltaText(delta) + " is outside the isotherm at " +
                               Celsius(c.TemperatureC) + " (δ " + FloatToStr(c.Low()) + " to " +
                               FloatToStr(c.High()) + "); that isotherm is left out at this δ.");
        continue;
      }
      x.Add(1 / (c.TemperatureC + kCelsiusZeroK));
      y.Add(factor * c.At(delta));
      temperatures.insert(c.TemperatureC);
    }
    // Counts distinct temperatures, while x holds one entry per covering isotherm, so two
    // isotherms at one temperature add two points but pass this test only with a third
    // temperature.
    if (temperatures.size() < 2) {
      result.Notes.push_back(DeltaText(delta) +
                             ": fewer than two temperatures cover it; it is left out.");
      continue;
    }
    TRtLinearRegressionCalculation fit;
    fit.XData = &x;
    fit.YData = &y;
    try {
      fit.Calculate();
    } catch (const ERtMathError&) {
      result.Notes.push_back(DeltaText(delta) + ": the fit failed; it is left out.");
      continue;
    }
    TOxygenThermodynamics row;
    row.Delta = delta;
    row.Temperatures = x.Count();
    row.DhKJPerMol = fit.Slope / 1000;
    row.DsJPerMolK = -fit.Offset;
    if (row.Temperatures > 2) {
      row.DhSe = fit.DeltaSlope / 1000;
      row.DsSe = fit.DeltaOffset;
    } else {
      result.Notes.push_back(DeltaText(delta) +
                             ": two isotherms only; the standard errors are undefined.");
    }
    result.Rows.push_back(row);
  }
  return result;
}

// NaN standard errors come out as empty CSV fields.
std::string CsvNumber(double v) {
  return std::isfinite(v) ? FloatToStr(v, TFormatSettings()) : std::string();  // decimal point
}

std::string ThermodynamicsCsv(const TThermodynamicsResult& result) {
  std::string out = "delta,temperatures,dh_O_kJ_per_mol,dh_O_se,ds_O_J_per_mol_K,ds_O_se\r\n";
  for (const TOxygenThermodynamics& r : result.Rows)
    out += CsvNumber(r.Delta) + "," + std::to_string(r.Temperatures) + "," +
           CsvNumber(r.DhKJPerMol) + "," + CsvNumber(r.DhSe) + "," + CsvNumber(r.DsJPerMolK) + "," +
           CsvNumber(r.DsSe) + "\r\n";
  return out;
}
