// The oxygen an electrochemical pump moves: four electrons per O2 molecule, n = Q / 4F.
#pragma once

inline constexpr double kFaradayConstant = 96485.33212;  // C/mol

// Mol O2 carried by a charge (C); positive pump current takes oxygen out of the cell.
constexpr double OxygenMolOfCharge(double coulombs) {
  return coulombs / (4 * kFaradayConstant);
}
