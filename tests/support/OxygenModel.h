// A sample whose oxygen has a partial molar enthalpy and entropy linear in δ: log10 pO2 is then
// linear in δ on each isotherm, so interpolating between measured points is exact.
#pragma once

#include <cmath>

struct TLinearOxygenModel {
  double Dh0KJ = 0, DhKJPerDelta = 0;  // Δh_O = Dh0KJ + DhKJPerDelta·δ, kJ/mol
  double Ds0J = 0, DsJPerDelta = 0;    // Δs_O, J/(mol K)

  double DhKJ(double delta) const { return Dh0KJ + DhKJPerDelta * delta; }
  double DsJ(double delta) const { return Ds0J + DsJPerDelta * delta; }
  // log10 pO2 (bar) at c ºC from (R/2) ln pO2 = Δh_O/T - Δs_O.
  double Log10PO2(double delta, double c) const {
    return 2 * (DhKJ(delta) * 1000 / (c + 273.15) - DsJ(delta)) / (8.314462618 * std::log(10.0));
  }
};
