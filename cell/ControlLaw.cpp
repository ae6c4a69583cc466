/*
 * Computes one cycle's pump current from the sensor error with a PI law, and collects the
 * explanation lines in the result as it goes. The integral is advanced before the branch. One
 * branch gives full current and zeroes the sum; the other adds a proportional share and a clamped
 * integral share, each a fraction of the compliance, and limits the current to 0 .. compliance.
 */
#include "cell/ControlLaw.h"

#include <algorithm>

#include "platform/FormatSettings.h"

TPiLawResult PiLaw(const TPiLawInput& in) {
  TPiLawResult r;
  std::vector<std::string>& m = r.Lines;
  m.push_back("");
  m.push_back("PID - control");
  const double e = in.TargetSetpoint - in.SensorVoltage;
  // Advanced before the branch, so the saturation hold below can still fall back to OldIntegral.
  // For example, 2 s at e = 0.05 V with an old sum of 0.3 gives 0.4 V s.
  double integral = in.ElapsedSeconds * e + in.OldIntegral;
  const double B = in.ProportionalBand;
  const double Ti = in.IntegralStrength;
  const double Imax = in.CurrentCompliance;
  auto bandLines = [&] {
    m.push_back("Proportional band at : " + FormatFloat("0.######", in.TargetSetpoint - B) + " V");
    m.push_back("Sensor voltage at    : " + FormatFloat("0.######", in.SensorVoltage) + " V");
  };
  double q = 0;
  if (e > B) {
    q = Imax;
    integral = 0;
    m.push_back("Below proportional band, MAX pump current");
    bandLines();
    m.push_back("Integral zeroed");
  } else {
    m.push_back("Inside proportional band, PI control");
    bandLines();
    double P = B > 0 ? e / B : 0;
    // The negated test also catches NaN. A sensor above the set-point gives a negative e, so the
    // proportional share is 0, never below.
    if (!(P >= 0)) P = 0;
    const double BTi = B * Ti;
    if (in.HoldIntegralWhenSaturated && BTi > 0) {
      const double held = std::clamp(in.OldIntegral, -BTi, BTi);
      const double q0 = (held / BTi + P) * Imax;
      // With B = 0.1 and Ti = 10, BTi = 1. An old sum of 1.2 is held at 1. With P = 0.2, q0 = 1.2
      // * Imax, which is at least Imax; with e > 0 the sum stays 1 instead of the advanced value.
      if ((q0 >= Imax && e > 0) || (q0 <= 0 && e < 0)) integral = held;
    }
    m.push_back("Proportional effect  : " + FormatFloat("0.###", P * 100) + " %");
    m.push_back("Integral sum         : " + FormatFloat("0.#####", integral));
    double I = 0;
    if (BTi > 0) {
      // Written as a negated comparison so that a NaN sum is also set to BTi.
      if (!(integral <= BTi)) integral = BTi;
      if (-BTi > integral) integral = -BTi;
      I = integral / BTi;
    } else {
      integral = 0;
    }
    m.push_back("Integral effect      : " + FormatFloat("0.###", I * 100) + " %");
    m.push_back("Total effect         : " + FormatFloat("0.###", I * 100 + P * 100) + " %");
    // For example, I = 0.5 and P = 0.3 with a compliance of 0.01 A give 0.008 A, which the log
    // line shows as 8 mA.
    q = (I + P) * Imax;
    if (q > Imax) q = Imax;
    if (!(q >= 0)) q = 0;
    m.push_back("Max current          : " + FormatFloat("0.###", Imax * 1000) + " mA");
    m.push_back("Apply current        : " + FormatFloat("0.###", q * 1000) + " mA");
  }
  r.LawCurrent = q;
  // With the pump off the law still runs and the integral still advances; only the current sent
  // out is 0.
  r.OutputCurrent = in.PumpIsOn ? q : 0;
  r.Integral = integral;
  return r;
}
