#include "sim/FurnaceModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// The lag's response over t to a working set-point W0 + v t (v = 0: a constant one).
double LagAfter(double t0, double w0, double v, double tau, double t) {
  if (!(tau > 0)) return w0 + v * t;
  return w0 + v * t - v * tau + (t0 - w0 + v * tau) * std::exp(-t / tau);
}

}  // namespace

FurnaceState FurnaceStep(const FurnaceState& s, double rampCPerMin, double timeConstantS,
                         double seconds) {
  FurnaceState out = s;
  if (!(seconds > 0)) return out;
  const double gap = s.SetpointC - s.WorkingSetpointC;
  const double rate = rampCPerMin > 0 ? rampCPerMin / 60 : std::numeric_limits<double>::infinity();
  // The ramp, while it lasts, then the approach to the set-point.
  const double rampTime = std::min(seconds, std::fabs(gap) / rate);
  const double v = gap > 0 ? rate : -rate;
  double t = s.TemperatureC;
  if (rampTime > 0) {
    t = LagAfter(t, s.WorkingSetpointC, v, timeConstantS, rampTime);
    out.WorkingSetpointC = s.WorkingSetpointC + v * rampTime;
  }
  if (rampTime < seconds) {
    out.WorkingSetpointC = s.SetpointC;
    t = LagAfter(t, s.SetpointC, 0, timeConstantS, seconds - rampTime);
  }
  out.TemperatureC = t;
  return out;
}

}  // namespace sim
