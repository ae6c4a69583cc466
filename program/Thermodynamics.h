// The partial molar enthalpy and entropy of oxygen in the sample, from isotherms at several
// temperatures. At equilibrium the oxygen in the oxide and in the gas have the same chemical
// potential, (1/2) R T ln(pO2 / 1 bar) = Δh_O - T Δs_O, so at a fixed δ
//
//   (R/2) ln pO2 = Δh_O / T - Δs_O
//
// is a straight line in 1/T (T in K): its slope is Δh_O, its intercept -Δs_O. For each δ,
// log10 pO2 is interpolated linearly on each isotherm that covers δ (never extrapolated), and
// the line is fitted by least squares across the isotherms.
#pragma once

#include <limits>
#include <string>
#include <vector>

struct TIsothermPoint {
  double Delta = 0;
  double Log10PO2 = 0;  // pO2 in bar
};

struct TIsotherm {
  double TemperatureC = 0;  // ºC
  std::vector<TIsothermPoint> Points;
};

// One δ: the fit across the isotherms that cover it.
struct TOxygenThermodynamics {
  double Delta = 0;
  int Temperatures = 0;  // isotherms in the fit
  double DhKJPerMol = 0;
  // Standard errors; NaN when undefined (a line through two isotherms has no scatter to show).
  double DhSe = std::numeric_limits<double>::quiet_NaN();  // kJ/mol
  double DsJPerMolK = 0;
  double DsSe = std::numeric_limits<double>::quiet_NaN();  // J/(mol K)
};

struct TThermodynamicsResult {
  std::vector<TOxygenThermodynamics> Rows;  // in the order of the δ values
  // Why an isotherm, a point or a δ was left out, and where the standard errors are undefined.
  std::vector<std::string> Notes;
};

// δ values at a round step (1, 2 or 5 times a power of ten; about ten steps) across the range
// that every isotherm covers; empty when they have none in common.
std::vector<double> DefaultDeltaGrid(const std::vector<TIsotherm>& isotherms);

// The fit at each δ of deltas (none given: DefaultDeltaGrid). A δ that fewer than two
// temperatures cover is left out; an isotherm without a usable temperature or points is left
// out; points without a number are dropped; points at the same δ count as their mean.
TThermodynamicsResult OxygenThermodynamics(const std::vector<TIsotherm>& isotherms,
                                           const std::vector<double>& deltas = {});

// "delta,temperatures,dh_O_kJ_per_mol,dh_O_se,ds_O_J_per_mol_K,ds_O_se" and a line per row
// (RFC 4180: comma-separated, decimal point, CR LF); temperatures is the number of isotherms
// in the fit, an undefined standard error an empty field.
std::string ThermodynamicsCsv(const TThermodynamicsResult& result);
// A number as the CSV files take it: decimal point; empty when not finite.
std::string CsvNumber(double v);
