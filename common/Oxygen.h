// The oxygen an electrochemical pump moves: four electrons per O2 molecule, n = Q / 4F; and
// the constants of the gas it is taken from.
#pragma once

inline constexpr double kFaradayConstant = 96485.33212;   // C/mol
inline constexpr double kMolarGasConstant = 8.314462618;  // J/(mol K)
inline constexpr double kCelsiusZeroK = 273.15;           // 0 ºC in K

// Mol O2 carried by a charge (C); positive pump current takes oxygen out of the cell.
constexpr double OxygenMolOfCharge(double coulombs) {
  return coulombs / (4 * kFaradayConstant);
}
