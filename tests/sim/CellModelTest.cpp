// The cell physics on its own, without any instrument or terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "sim/CellModel.h"

namespace {

using sim::CellModel;
using sim::CellParameters;
using sim::kFaraday;
using sim::kGasConstant;
using sim::PumpSource;

constexpr double kKelvin = 273.15;

PumpSource CurrentSource(double amps, double voltageCompliance = 21) {
  PumpSource s;
  s.OutputOn = true;
  s.SourceCurrent = true;
  s.CurrentLevelA = amps;
  s.VoltageComplianceV = voltageCompliance;
  return s;
}

double Slope(const CellParameters& p) {
  return kGasConstant * (p.FurnaceC + kKelvin) / (4 * kFaraday);
}

TEST(CellModel, ConstantCurrentSettlesAtTheAnalyticSteadyState) {
  CellParameters p;  // 10 mL, k = 4e-7: time constant about 300 s
  CellModel cell(p);
  const double current = 2e-3;
  cell.SetSource(CurrentSource(current));
  cell.Advance(5000);  // many time constants, in the bench's own small steps

  const double expected = p.RefPressureBar - current / (4 * kFaraday * p.LeakMolPerSecBar);
  EXPECT_NEAR(cell.PressureBar(), expected, expected * 1e-6);
  const double e = Slope(p) * std::log(p.RefPressureBar / expected);
  EXPECT_NEAR(cell.NernstVoltageV(), e, 1e-9);
  EXPECT_GT(cell.NernstVoltageV(), 0);  // below the reference pressure
  sim::PumpOperatingPoint op = cell.Pump();
  EXPECT_DOUBLE_EQ(op.CurrentA, current);
  EXPECT_NEAR(op.VoltageV, current * p.PumpResistanceOhm + e, 1e-9);
  EXPECT_FALSE(op.InCompliance);
}

TEST(CellModel, ApproachFollowsTheVolumeOverLeakTimeConstant) {
  CellParameters p;
  p.VolumeML = 0.5;
  CellModel cell(p);
  const double current = 1e-3;
  cell.SetSource(CurrentSource(current));
  const double molPerBar = p.VolumeML * 1e-1 / (kGasConstant * (p.FurnaceC + kKelvin));
  const double tau = molPerBar / p.LeakMolPerSecBar;
  const double steady = p.RefPressureBar - current / (4 * kFaraday * p.LeakMolPerSecBar);
  for (int i = 0; i < 100; ++i) cell.Advance(tau / 100);  // as the bench does, in slices
  const double expected = steady + (p.InitialPressureBar - steady) * std::exp(-1.0);
  EXPECT_NEAR(cell.PressureBar(), expected, std::fabs(p.InitialPressureBar - steady) * 0.01);
}

TEST(CellModel, TheDefaultSetPointNeedsAFewMilliamps) {
  // The current that holds the default cell 2 mV below air at 700 degC, driven into the model:
  // it settles there, and it is a few milliamps, within the SourceMeter's 8 mA limit.
  CellParameters p;
  const double pressure = p.RefPressureBar / std::exp(2e-3 / Slope(p));
  const double current = 4 * kFaraday * p.LeakMolPerSecBar * (p.RefPressureBar - pressure);
  CellModel cell(p);
  cell.SetSource(CurrentSource(current));
  for (int i = 0; i < 100; ++i) cell.Advance(60);  // about 20 time constants
  EXPECT_NEAR(cell.NernstVoltageV(), 2e-3, 1e-9);
  EXPECT_NEAR(cell.PressureBar(), pressure, pressure * 1e-7);
  EXPECT_DOUBLE_EQ(cell.Pump().CurrentA, current);
  EXPECT_GT(current, 1e-3);
  EXPECT_LT(current, 8e-3);
}

TEST(CellModel, VoltageComplianceLimitsThePumpCurrent) {
  CellParameters p;
  p.VolumeML = 0.1;
  CellModel cell(p);
  const double compliance = 0.1;
  cell.SetSource(CurrentSource(5e-3, compliance));  // 5 mA x 60 ohm would need 0.3 V
  cell.Advance(200);

  sim::PumpOperatingPoint op = cell.Pump();
  EXPECT_TRUE(op.InCompliance);
  EXPECT_DOUBLE_EQ(op.VoltageV, compliance);
  EXPECT_GE(op.CurrentA, 0);
  EXPECT_LT(op.CurrentA, 5e-3);
  // The limited current is what the compliance leaves after the Nernst voltage ...
  EXPECT_NEAR(op.CurrentA, (compliance - cell.NernstVoltageV()) / p.PumpResistanceOhm, 1e-12);
  // ... and, settled, what the leak brings back.
  EXPECT_NEAR(op.CurrentA,
              4 * kFaraday * p.LeakMolPerSecBar * (p.RefPressureBar - cell.PressureBar()), 1e-6);
}

TEST(CellModel, CurrentBeyondWhatTheLeakSuppliesKeepsThePressurePositive) {
  CellParameters p;
  p.VolumeML = 0.01;
  CellModel cell(p);
  // 50 mA would empty the cell; the compliance stops the pump well before p reaches 0.
  cell.SetSource(CurrentSource(50e-3, 5));
  cell.Advance(1e5);  // one long step, as after a long pause
  EXPECT_GT(cell.PressureBar(), 0);
  EXPECT_TRUE(std::isfinite(cell.NernstVoltageV()));
  EXPECT_TRUE(cell.Pump().InCompliance);
  EXPECT_NEAR(cell.Pump().VoltageV, 5, 1e-9);
}

TEST(CellModel, OutputOffGivesNoCurrentAndTheOpenCircuitVoltage) {
  CellParameters p;
  p.VolumeML = 0.05;
  p.InitialPressureBar = 0.05;
  CellModel cell(p);
  sim::PumpOperatingPoint op = cell.Pump();
  EXPECT_EQ(op.CurrentA, 0);
  EXPECT_DOUBLE_EQ(op.VoltageV, cell.NernstVoltageV());
  cell.Advance(500);  // the leak refills the cell to the reference
  EXPECT_NEAR(cell.PressureBar(), p.RefPressureBar, 1e-6);
  EXPECT_NEAR(cell.NernstVoltageV(), 0, 1e-6);
}

TEST(CellModel, VoltageSourceIsLimitedByTheCurrentCompliance) {
  CellParameters p;
  CellModel cell(p);
  PumpSource s;
  s.OutputOn = true;
  s.SourceCurrent = false;
  s.VoltageLevelV = 1;
  s.CurrentComplianceA = 1e-3;
  cell.SetSource(s);
  sim::PumpOperatingPoint op = cell.Pump();
  EXPECT_TRUE(op.InCompliance);
  EXPECT_DOUBLE_EQ(op.CurrentA, 1e-3);
  EXPECT_NEAR(op.VoltageV, 1e-3 * p.PumpResistanceOhm + cell.NernstVoltageV(), 1e-12);
}

// A new furnace temperature keeps the gas, not the pressure.
TEST(CellModel, NewParametersKeepThePressureUnlessTheInitialPressureChanges) {
  CellParameters p;
  CellModel cell(p);
  cell.SetPressureBar(0.1);
  const double gas = cell.GasMol();
  p.LeakMolPerSecBar = 1e-6;
  cell.SetParameters(p);
  EXPECT_DOUBLE_EQ(cell.PressureBar(), 0.1);
  p.FurnaceC = 800;
  cell.SetParameters(p);
  EXPECT_NEAR(cell.PressureBar(), 0.1 * 1073.15 / 973.15, 1e-15);
  EXPECT_NEAR(cell.GasMol(), gas, gas * 1e-14);
  p.InitialPressureBar = 0.01;
  cell.SetParameters(p);
  EXPECT_DOUBLE_EQ(cell.PressureBar(), 0.01);
}

// Every mol the pump takes out comes from the leak, the gas or the sample, through saturation,
// partial current and a pause with the output off.
TEST(CellModel, OxygenBooksBalanceWithASample) {
  CellParameters p;
  p.SampleMolPerDecade = CellParameters::kDefaultSampleMolPerDecade;
  p.SampleTauS = 60;
  CellModel cell(p);
  const double gas0 = cell.GasMol(), sample0 = cell.SampleMol();
  EXPECT_DOUBLE_EQ(sample0, 0);  // in equilibrium with the reference gas
  for (const auto& [amps, seconds] : {std::pair{8e-3, 400.0}, {3e-3, 900.0}, {0.0, 300.0}}) {
    cell.SetSource(amps > 0 ? CurrentSource(amps) : PumpSource{});
    for (int i = 0; i < 40; ++i) cell.Advance(seconds / 40);
  }
  const double sampleChange = cell.SampleMol() - sample0;
  EXPECT_LT(sampleChange, -1e-6);  // the sample gave off micromoles
  const double pumped = cell.PumpedOutMol();
  const double books = cell.LeakedInMol() - (cell.GasMol() - gas0) - sampleChange;
  EXPECT_NEAR(pumped, books, pumped * 1e-9);
  // δ of 1 g of molar mass 200 g/mol: the oxygen given off, two O per O2, per formula unit.
  EXPECT_TRUE(std::isnan(cell.SampleDelta()));
  p.SampleMassG = 1;
  p.SampleMolarMass = 200;
  cell.SetParameters(p);
  EXPECT_NEAR(cell.SampleDelta(), -2 * cell.SampleMol() * 200, 1e-15);
  EXPECT_GT(cell.SampleDelta(), 0);
}

// At a fixed pressure (a vast volume, no leak) the sample approaches its equilibrium with its
// time constant.
TEST(CellModel, SampleRelaxesWithItsTimeConstant) {
  CellParameters p;
  p.VolumeML = 1e9;
  p.LeakMolPerSecBar = 0;
  p.SampleMolPerDecade = 2e-4;
  p.SampleTauS = 30;
  CellModel cell(p);
  cell.SetPressureBar(p.RefPressureBar / 100);  // two decades below
  const double target = cell.SampleEquilibriumMol(cell.PressureBar());
  EXPECT_NEAR(target, -4e-4, 1e-15);
  cell.Advance(30);
  EXPECT_NEAR(cell.SampleMol(), target * (1 - std::exp(-1.0)), std::fabs(target) * 0.01);
  cell.Advance(600);
  EXPECT_NEAR(cell.SampleMol(), target, std::fabs(target) * 1e-5);
}

// A sample stated by its oxygen's enthalpy and entropy: its equilibrium obeys
// (R/2) ln p = dh/T - ds(delta) at every temperature (worked by hand at 1000 K, 0.01 bar), and
// its books still close while the furnace moves.
TEST(CellModel, ThermodynamicSampleFollowsTemperature) {
  CellParameters p;
  p.SampleThermodynamic = true;
  p.SampleMassG = 1;
  p.SampleMolarMass = 200;
  CellModel cell(p);
  EXPECT_NEAR(cell.SampleEquilibriumDelta(0.01, 1000 - 273.15), 0.0019867532756244377, 1e-15);
  for (const auto& [celsius, bar] : {std::pair{650.0, 0.2095}, {650.0, 1e-3}, {750.0, 1e-5}}) {
    const double delta = cell.SampleEquilibriumDelta(bar, celsius);
    const double t = celsius + 273.15;
    EXPECT_NEAR(0.5 * kGasConstant * std::log(bar), -150e3 / t - cell.SampleEntropyAt(delta), 1e-9);
  }
  EXPECT_NEAR(cell.SampleDelta(), cell.SampleEquilibriumDelta(p.RefPressureBar, p.FurnaceC), 1e-15);
  const double gas0 = cell.GasMol(), sample0 = cell.SampleMol();
  cell.SetSource(CurrentSource(5e-3));
  cell.Advance(600);
  p.FurnaceC = 760;  // hotter: the sample gives off oxygen at the same pressure
  cell.SetParameters(p);
  cell.SetSource(PumpSource{});
  cell.Advance(1200);
  EXPECT_GT(cell.SampleDelta(), cell.SampleEquilibriumDelta(p.RefPressureBar, 700));
  const double books = cell.LeakedInMol() - (cell.GasMol() - gas0) - (cell.SampleMol() - sample0);
  EXPECT_NEAR(cell.PumpedOutMol(), books, cell.PumpedOutMol() * 1e-9);
}

}  // namespace
