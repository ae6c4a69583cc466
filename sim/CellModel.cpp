#include "sim/CellModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {
constexpr double kKelvin = 273.15;
// Far below any pressure a compliance of 21 V lets the pump reach, even at room temperature.
constexpr double kMinLogPressure = -20000;
}  // namespace

CellModel::CellModel(const CellParameters& p) : params_(p), rng_(p.Seed) {
  SetPressureBar(p.InitialPressureBar);
  sampleMol_ = SampleAtLog(logPressure_);
}

void CellModel::SetParameters(const CellParameters& p) {
  if (p.InitialPressureBar != params_.InitialPressureBar) SetPressureBar(p.InitialPressureBar);
  if (p.Seed != params_.Seed) rng_.seed(p.Seed);
  // The closed volume keeps its gas when the furnace moves: its pressure follows T.
  if (p.InitialPressureBar == params_.InitialPressureBar && p.FurnaceC != params_.FurnaceC &&
      p.FurnaceC + kKelvin > 0 && params_.FurnaceC + kKelvin > 0)
    logPressure_ =
        std::max(logPressure_ + std::log((p.FurnaceC + kKelvin) / (params_.FurnaceC + kKelvin)),
                 kMinLogPressure);
  const bool newSample = p.SampleMolPerDecade != params_.SampleMolPerDecade ||
                         p.SampleThermodynamic != params_.SampleThermodynamic ||
                         p.SampleEnthalpyKJ != params_.SampleEnthalpyKJ ||
                         p.SampleEntropyJ != params_.SampleEntropyJ ||
                         p.SampleMassG != params_.SampleMassG ||
                         p.SampleMolarMass != params_.SampleMolarMass ||
                         p.InitialPressureBar != params_.InitialPressureBar;
  params_ = p;
  // A sample put in (or changed) starts in equilibrium with the gas.
  if (newSample) sampleMol_ = SampleAtLog(logPressure_);
}

void CellModel::SetPressureBar(double p) {
  logPressure_ =
      std::isfinite(p) && p > 0 ? std::max(std::log(p), kMinLogPressure) : kMinLogPressure;
}

double CellModel::PressureBar() const {
  return std::exp(logPressure_);
}

double CellModel::NernstSlopeV() const {
  return kGasConstant * (params_.FurnaceC + kKelvin) / (4 * kFaraday);
}

double CellModel::MolPerBar() const {
  // 1 bar = 1e5 Pa, 1 mL = 1e-6 m3.
  return params_.VolumeML * 1e-6 * 1e5 / (kGasConstant * (params_.FurnaceC + kKelvin));
}

double CellModel::NernstVoltageAtLog(double logPressure) const {
  double ref = params_.RefPressureBar > 0 ? std::log(params_.RefPressureBar) : kMinLogPressure;
  return NernstSlopeV() * (ref - logPressure);
}

PumpOperatingPoint CellModel::PumpAtLog(double logPressure) const {
  PumpOperatingPoint op;
  double e = NernstVoltageAtLog(logPressure);
  double r = std::max(params_.PumpResistanceOhm, 1e-6);
  if (!source_.OutputOn) {
    op.VoltageV = e;
    return op;
  }
  if (source_.SourceCurrent) {
    double i = source_.CurrentLevelA;
    double u = i * r + e;
    double limit = std::fabs(source_.VoltageComplianceV);
    if (std::fabs(u) > limit) {
      u = u > 0 ? limit : -limit;
      double limited = (u - e) / r;
      // The source never drives more than it is set to, nor against its own sign.
      if (i >= 0)
        limited = std::clamp(limited, 0.0, i);
      else
        limited = std::clamp(limited, i, 0.0);
      i = limited;
      op.InCompliance = true;
    }
    op.CurrentA = i;
    op.VoltageV = u;
  } else {
    double u = source_.VoltageLevelV;
    double i = (u - e) / r;
    double limit = std::fabs(source_.CurrentComplianceA);
    if (std::fabs(i) > limit) {
      i = i > 0 ? limit : -limit;
      u = i * r + e;
      op.InCompliance = true;
    }
    op.CurrentA = i;
    op.VoltageV = u;
  }
  return op;
}

namespace {
// Mol of formula units in a sample stated by mass and molar mass.
double FormulaMol(const CellParameters& p) {
  return p.SampleMassG > 0 && p.SampleMolarMass > 0 ? p.SampleMassG / p.SampleMolarMass : 0;
}

// delta in equilibrium: ln(delta / (3 - delta)) = (dh / T - ds - (R/2) ln p) / R.
double EquilibriumDelta(const CellParameters& p, double logPressure, double temperatureK) {
  const double x = (p.SampleEnthalpyKJ * 1e3 / temperatureK - p.SampleEntropyJ -
                    0.5 * kGasConstant * logPressure) /
                   kGasConstant;
  return 3 / (1 + std::exp(-x));
}
}  // namespace

double CellModel::SampleEquilibriumDelta(double pressureBar, double temperatureC) const {
  const double y = pressureBar > 0 ? std::log(pressureBar) : kMinLogPressure;
  return EquilibriumDelta(params_, y, temperatureC + kKelvin);
}

double CellModel::SampleEntropyAt(double delta) const {
  return params_.SampleEntropyJ + kGasConstant * std::log(delta / (3 - delta));
}

double CellModel::SampleAtLog(double logPressure) const {
  if (params_.SampleThermodynamic)
    return -0.5 * FormulaMol(params_) *
           EquilibriumDelta(params_, logPressure, params_.FurnaceC + kKelvin);
  if (!(params_.SampleMolPerDecade > 0)) return 0;
  const double ref = params_.RefPressureBar > 0 ? std::log(params_.RefPressureBar) : 0;
  return params_.SampleMolPerDecade * (logPressure - ref) / std::log(10.0);
}

double CellModel::SampleEquilibriumMol(double pressureBar) const {
  return pressureBar > 0 ? SampleAtLog(std::log(pressureBar)) : SampleAtLog(kMinLogPressure);
}

double CellModel::SampleDelta() const {
  if (!(params_.SampleMassG > 0) || !(params_.SampleMolarMass > 0))
    return std::numeric_limits<double>::quiet_NaN();
  return -2 * sampleMol_ / (params_.SampleMassG / params_.SampleMolarMass);
}

double CellModel::SampleAfter(double sampleMol, double logPressure, double h) const {
  if (!params_.HasSample()) return sampleMol;
  const double target = SampleAtLog(logPressure);
  if (!(params_.SampleTauS > 0)) return target;
  const double r = h / params_.SampleTauS;
  return (sampleMol + r * target) / (1 + r);
}

// Solves, for the pressure p1 at the end of the step (sample content s1 with it),
//   V/RT (p1 - p0) + (s1 - s0) = h (-I(p1) / 4F + k (p_ref - p1)).
// The gas, the sample's content and the pump current all rise with p1 and the leak falls, so
// the left side minus the right rises with p1 and the root is unique; it is found by bisection
// on log p.
double CellModel::ImplicitStep(double logPressure, double sampleMol, double h) const {
  const double p0 = std::exp(logPressure);
  const double molPerBar = MolPerBar();
  auto g = [&](double y) {
    const double p = std::exp(y);
    const double in = -PumpAtLog(y).CurrentA / (4 * kFaraday) +
                      params_.LeakMolPerSecBar * (params_.RefPressureBar - p);
    return p - p0 + (SampleAfter(sampleMol, y, h) - sampleMol - h * in) / molPerBar;
  };
  double lo = kMinLogPressure;
  if (g(lo) >= 0) return lo;
  double hi = std::log(std::max({p0, params_.RefPressureBar, 1e-9}) * 2);
  for (int n = 0; g(hi) < 0 && n < 200; ++n) hi += 1;
  // To the last bit: the oxygen books close with what the step solved.
  for (int n = 0; n < 200; ++n) {
    double mid = 0.5 * (lo + hi);
    if (mid <= lo || mid >= hi) break;
    if (g(mid) < 0)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

void CellModel::Advance(double seconds) {
  if (!(seconds > 0)) return;
  // Steps short against the cell's time constant keep the implicit scheme accurate.
  double k = std::max(params_.LeakMolPerSecBar, 1e-30);
  double tau = MolPerBar() / k;
  double h = std::clamp(tau / 50, 1e-4, 0.05);
  if (params_.HasSample() && params_.SampleTauS > 0) h = std::min(h, params_.SampleTauS / 50);
  long steps = std::min(static_cast<long>(std::ceil(seconds / h)), 200000L);
  h = seconds / static_cast<double>(steps);
  for (long n = 0; n < steps; ++n) {
    const double y = ImplicitStep(logPressure_, sampleMol_, h);
    // The books take the same end-of-step values the step solved for.
    pumpedOut_ += OxygenMolOfCharge(h * PumpAtLog(y).CurrentA);
    leakedIn_ += h * params_.LeakMolPerSecBar * (params_.RefPressureBar - std::exp(y));
    sampleMol_ = SampleAfter(sampleMol_, y, h);
    logPressure_ = y;
  }
}

double CellModel::Noise(double sigma) {
  if (!(sigma > 0)) return 0;
  std::normal_distribution<double> d(0.0, sigma);
  return d(rng_);
}

}  // namespace sim
