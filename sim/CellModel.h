// The titration cell behind the instruments: an oxygen pump and a Nernst sensor on one closed
// gas volume at furnace temperature, with a leak towards the reference gas.
//
//   amount of oxygen   n = p V / (R T)
//   dn/dt              = -I / (4 F) + k (p_ref - p) - dn_s/dt   (positive current pumps out)
//   sensor voltage     E = (R T / 4 F) ln(p_ref / p)   (positive when p < p_ref)
//   pump voltage       U = I R_pump + E
//
// With a sample, its oxygen content n_s relaxes towards an equilibrium with the gas:
//   dn_s/dt = (n_eq(p, T) - n_s) / tau
// where n_eq = a log10(p / p_ref), or, for a sample stated by its oxygen's enthalpy and
// entropy, n_eq = -N delta_eq(p, T) / 2 (see CellParameters).
#pragma once

#include <random>

#include "common/Oxygen.h"
#include "sim/SimTypes.h"

namespace sim {

constexpr double kGasConstant = 8.314462618;   // J/(mol K)
constexpr double kFaraday = kFaradayConstant;  // C/mol

// What the SourceMeter drives into the pump.
struct PumpSource {
  bool OutputOn = false;
  bool SourceCurrent = false;  // false: voltage source
  double CurrentLevelA = 0;
  double VoltageLevelV = 0;
  double CurrentComplianceA = 1.05e-4;
  double VoltageComplianceV = 21;
};

struct PumpOperatingPoint {
  double CurrentA = 0;
  double VoltageV = 0;
  bool InCompliance = false;
};

class CellModel {
 public:
  explicit CellModel(const CellParameters& p = {});

  // Takes new parameters; the pressure is kept unless InitialPressureBar changed (or follows the
  // temperature, the gas kept, when FurnaceC changed), and the noise
  // generator restarts when Seed changed.
  void SetParameters(const CellParameters& p);
  const CellParameters& Parameters() const { return params_; }

  void SetSource(const PumpSource& s) { source_ = s; }
  const PumpSource& Source() const { return source_; }

  // Integrates over the given time (implicit steps: stable for any step and any parameters).
  void Advance(double seconds);

  // The oxygen books, mol O2: what the pump took out and the leak let in since construction,
  // the gas in the volume, and the sample's content (relative to its equilibrium at the
  // reference pressure). Pumped out = leaked in - change of gas - change of sample.
  double PumpedOutMol() const { return pumpedOut_; }
  double LeakedInMol() const { return leakedIn_; }
  double GasMol() const { return MolPerBar() * PressureBar(); }
  double SampleMol() const { return sampleMol_; }
  // The sample's δ (oxygen deficiency per formula unit): -2 SampleMol / (mass / molar mass),
  // 0 in equilibrium with the reference gas for a sample of a given capacity; NaN without a mass
  // or a molar mass.
  double SampleDelta() const;
  // The sample's equilibrium content at a pressure.
  double SampleEquilibriumMol(double pressureBar) const;
  // A sample stated by its oxygen's enthalpy and entropy: delta in equilibrium at a pressure
  // and temperature, and its partial molar entropy of oxygen at a delta, J/(mol K).
  double SampleEquilibriumDelta(double pressureBar, double temperatureC) const;
  double SampleEntropyAt(double delta) const;

  // The pressure is kept as its logarithm: pumped hard, it falls far below what a double holds,
  // while the Nernst voltage stays finite.
  double PressureBar() const;
  void SetPressureBar(double p);
  double NernstVoltageV() const { return NernstVoltageAtLog(logPressure_); }
  // The pump's current and voltage at the present pressure, after compliance limiting.
  PumpOperatingPoint Pump() const { return PumpAtLog(logPressure_); }

  // Mol of oxygen per bar of pressure in the volume.
  double MolPerBar() const;
  // R T / 4 F at furnace temperature, volts.
  double NernstSlopeV() const;

  // A gaussian sample with the given sigma (0 gives 0).
  double Noise(double sigma);

 private:
  double NernstVoltageAtLog(double logPressure) const;
  PumpOperatingPoint PumpAtLog(double logPressure) const;
  double SampleAtLog(double logPressure) const;
  // The sample's content after a step of h seconds that ends at this pressure.
  double SampleAfter(double sampleMol, double logPressure, double h) const;
  // The log pressure after a step of h seconds (implicit Euler).
  double ImplicitStep(double logPressure, double sampleMol, double h) const;

  CellParameters params_;
  PumpSource source_;
  double logPressure_;
  double sampleMol_ = 0;
  double pumpedOut_ = 0;
  double leakedIn_ = 0;
  std::mt19937 rng_;
};

}  // namespace sim
