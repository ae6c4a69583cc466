// The furnace under its controller. The controller moves its working set-point towards the
// set-point at the ramp rate; the furnace follows the working set-point as a first-order lag:
//
//   dW/dt = ±r until W = S      (r = ramp / 60 degC/s; no ramp limit: W = S at once)
//   dT/dt = (W - T) / tau       (tau = 0: T = W)
//
// Heating and cooling alike.
#pragma once

namespace sim {

struct FurnaceState {
  double TemperatureC = 700;
  double WorkingSetpointC = 700;  // where the ramp is now
  double SetpointC = 700;         // where the ramp goes
};

// The state after `seconds`, from the closed-form solution: the same for one step or many.
// rampCPerMin <= 0: no ramp limit; timeConstantS <= 0: no lag.
FurnaceState FurnaceStep(const FurnaceState& s, double rampCPerMin, double timeConstantS,
                         double seconds);

}  // namespace sim
