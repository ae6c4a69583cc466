// The oxygen balance of a step on rows made by hand, the Nernst pressure worked by hand, δ, and
// the cell's gas volume and leak fitted from synthetic blank steps.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Oxygen.h"
#include "platform/IniFile.h"
#include "program/CellSettings.h"
#include "program/OxygenBalance.h"

namespace {

constexpr double kDay = 1.0 / 1024;  // 84.375 s, exact in binary
constexpr double kRowSeconds = 84.375;

TEST(OxygenBalance, NernstPressureWorkedByHand) {
  struct {
    double volts, celsius, reference, bar;
  } cases[] = {
      // R T / 4 F = 20.9651 mV at 973.15 K: 0.2095 exp(-50 / 20.9651) = 0.2095 * 0.092095
      {0.05, 700, 0.2095, 0.01929381342150788},
      // 23.3226 mV at 1123.15 K: 0.2095 exp(-100 / 23.3226) = 0.2095 * 0.016037
      {0.1, 850, 0.2095, 0.0033597837583523747},
      {0, 700, 1, 1},  // an oxygen reference at E = 0
  };
  for (const auto& c : cases)
    EXPECT_NEAR(NernstPO2(c.volts, c.celsius, c.reference), c.bar, c.bar * 1e-12) << c.volts;
}

TEST(OxygenBalance, StepBalanceOnHandmadeRowsClosesTheBooks) {
  TCellSettings cell;
  cell.GasVolumeML = 10;
  cell.LeakMolPerSecBar = 4e-7;
  const double mA = 1e-3;
  // Row 2 has no current reading, row 3 no sensor reading; rows 1 and 3 no temperature.
  std::vector<TBalanceRow> rows = {
      {0 * kDay, 8 * mA, 0.020, 700, true, true, true},
      {1 * kDay, 4 * mA, 0.030, 0, true, true, false},
      {2 * kDay, 0, 0.035, 710, false, true, true},
      {3 * kDay, 2 * mA, 0, 0, true, false, false},
      {4 * kDay, 1 * mA, 0.040, 720, true, true, true},
  };
  const double ref = cell.ReferencePO2Bar;
  const double p0 = NernstPO2(0.020, 700, ref), p1 = NernstPO2(0.030, 700, ref),
               p2 = NernstPO2(0.035, 710, ref), p4 = NernstPO2(0.040, 720, ref);
  const double charge = (6 + 3 * 2 + 1.5) * mA * kRowSeconds;
  const double leakBarS = (ref - (p0 + p1) / 2) * kRowSeconds +
                          (ref - (p1 + p2) / 2) * kRowSeconds +
                          (ref - (p2 + p4) / 2) * 2 * kRowSeconds;
  const double gasPerML = 0.1 / kMolarGasConstant * (p0 / 973.15 - p4 / 993.15);

  const TOxygenBalance b = StepBalance(rows, cell);
  ASSERT_TRUE(b.HasPressure);
  EXPECT_NEAR(b.OxygenMol, OxygenMolOfCharge(charge), 1e-9 * b.OxygenMol);
  EXPECT_NEAR(b.LeakBarSeconds, leakBarS, 1e-9 * leakBarS);
  EXPECT_NEAR(b.GasMolPerML, gasPerML, 1e-9 * std::fabs(gasPerML));
  EXPECT_NEAR(b.GasMol, 10 * gasPerML, 1e-9 * std::fabs(b.GasMol));
  EXPECT_NEAR(b.LeakMol, 4e-7 * leakBarS, 1e-9 * b.LeakMol);
  EXPECT_NEAR(b.OxygenMol, b.GasMol + b.LeakMol + b.SampleMol, 1e-9 * b.OxygenMol);
  EXPECT_EQ(b.LastTemperatureC, 720);

  // A first row without a temperature takes the one from before the step, else the first one
  // measured in it.
  rows[0].HasTemperature = false;
  const double q0 = NernstPO2(0.020, 650, ref);
  const TOxygenBalance before = StepBalance(rows, cell, true, 650);
  EXPECT_NEAR(before.GasMolPerML, 0.1 / kMolarGasConstant * (q0 / 923.15 - p4 / 993.15),
              1e-9 * std::fabs(gasPerML));
  const TOxygenBalance first = StepBalance(rows, cell);
  EXPECT_NEAR(first.GasMolPerML,
              0.1 / kMolarGasConstant * (NernstPO2(0.020, 710, ref) / 983.15 - p4 / 993.15),
              1e-9 * std::fabs(gasPerML));

  // Without a temperature, or with one sensor reading, there is no pressure to balance.
  for (TBalanceRow& r : rows) r.HasTemperature = false;
  EXPECT_FALSE(StepBalance(rows, cell).HasPressure);
  EXPECT_EQ(StepBalance(rows, cell).OxygenMol, b.OxygenMol);
  EXPECT_FALSE(StepBalance({rows[0]}, cell, true, 700).HasPressure);
}

TEST(OxygenBalance, DeltaFromTheSampleOxygen) {
  TCellSettings cell;
  EXPECT_TRUE(std::isnan(DeltaAfter(cell, 1e-6)));
  cell.SampleMassG = 1;
  cell.SampleMolarMass = 200;
  cell.DeltaStart = 0.1;
  // 1 umol O2 from 1/200 mol of formula units: 2e-6 * 200 = 4e-4 more O vacancies per unit.
  EXPECT_NEAR(DeltaAfter(cell, 1e-6), 0.1004, 1e-15);
  EXPECT_NEAR(DeltaAfter(cell, -2e-6), 0.0992, 1e-15);
}

// Blank steps of a cell of 10 mL and 4e-7 mol/s/bar: down, down, up, and a long hold.
std::vector<TOxygenBalance> BlankSteps(double volume, double leak,
                                       const std::vector<double>& noise) {
  const double a[] = {1.2e-7, 0.9e-7, -2.1e-7, 0.1e-7};
  const double b[] = {6.0, 11.0, 9.0, 30.0};
  std::vector<TOxygenBalance> steps;
  for (size_t i = 0; i < 4; ++i) {
    TOxygenBalance s;
    s.HasPressure = true;
    s.GasMolPerML = a[i];
    s.LeakBarSeconds = b[i];
    s.OxygenMol = volume * a[i] + leak * b[i] + (i < noise.size() ? noise[i] : 0);
    steps.push_back(s);
  }
  return steps;
}

TEST(OxygenBalance, FitGivesTheVolumeAndLeakOfBlankSteps) {
  const TCellFit exact = FitCell(BlankSteps(10, 4e-7, {}));
  ASSERT_TRUE(exact.Ok) << exact.Message;
  EXPECT_NEAR(exact.GasVolumeML, 10, 1e-9);
  EXPECT_NEAR(exact.LeakMolPerSecBar, 4e-7, 1e-18);
  EXPECT_NEAR(exact.GasVolumeSe, 0, 1e-6);
  EXPECT_EQ(exact.Steps, 4);

  // Scatter of about 1 % of a step's oxygen: the standard errors cover the error made.
  const TCellFit noisy = FitCell(BlankSteps(10, 4e-7, {2e-8, -3e-8, 1e-8, 2e-8}));
  ASSERT_TRUE(noisy.Ok) << noisy.Message;
  EXPECT_GT(noisy.GasVolumeSe, 0);
  EXPECT_GT(noisy.LeakSe, 0);
  EXPECT_LT(std::fabs(noisy.GasVolumeML - 10), 3 * noisy.GasVolumeSe);
  EXPECT_LT(std::fabs(noisy.LeakMolPerSecBar - 4e-7), 3 * noisy.LeakSe);

  std::vector<TOxygenBalance> two = BlankSteps(10, 4e-7, {});
  two.resize(2);
  const TCellFit twoSteps = FitCell(two);
  ASSERT_TRUE(twoSteps.Ok);
  EXPECT_TRUE(std::isnan(twoSteps.GasVolumeSe));
  EXPECT_NE(CellFitText(twoSteps).find("two steps give no standard errors"), std::string::npos);
}

TEST(OxygenBalance, AFitThatCannotBeMadeSaysWhy) {
  std::vector<TOxygenBalance> steps = BlankSteps(10, 4e-7, {});
  steps[1].HasPressure = steps[2].HasPressure = steps[3].HasPressure = false;
  EXPECT_NE(FitCell(steps).Message.find("two steps or more"), std::string::npos);
  // Steps whose terms are in one ratio cannot tell the volume from the leak.
  steps = BlankSteps(10, 4e-7, {});
  for (TOxygenBalance& s : steps) s.GasMolPerML = s.LeakBarSeconds * 1e-8;
  EXPECT_NE(FitCell(steps).Message.find("singular"), std::string::npos);
  // A sample left in the cell gives a volume no cell has.
  steps = BlankSteps(10, 4e-7, {});
  for (TOxygenBalance& s : steps) s.OxygenMol -= 2e-5 * s.GasMolPerML / 1e-7;
  const TCellFit f = FitCell(steps);
  EXPECT_FALSE(f.Ok);
  EXPECT_NE(f.Message.find("which no cell has"), std::string::npos) << f.Message;
}

// The settings file keeps its other keys; a value that is no number, or out of range, gives the
// default.
TEST(CellSettings, WrittenAndReadBackKeepingTheRestOfTheFile) {
  char folder[] = "/tmp/zk-cellsettings-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/zenkar-pro.ini";
  std::ofstream(path) << "[Zenkar settings]\nComPort=COM3\nCell leak (mol/s/bar)=-1\n"
                         "Reference pO2 (bar)=abc\nSample mass (g)=1,5\n";
  TCellSettings cell = ReadCellSettings(TIniFile(path));
  EXPECT_EQ(cell.LeakMolPerSecBar, TCellSettings().LeakMolPerSecBar);
  EXPECT_EQ(cell.ReferencePO2Bar, 0.2095);
  EXPECT_EQ(cell.SampleMassG, 1.5);
  cell.SampleName = "LSF\nx";
  cell.GasVolumeML = 0.05;
  cell.DeltaStart = -0.01;
  std::string message;
  ASSERT_TRUE(WriteCellSettings(path, cell, message)) << message;
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Zenkar settings", "ComPort", ""), "COM3");
  const TCellSettings back = ReadCellSettings(ini);
  EXPECT_EQ(back.GasVolumeML, 0.05);
  EXPECT_EQ(back.DeltaStart, -0.01);
  EXPECT_EQ(back.SampleName, "LSF x");

  std::filesystem::remove_all(folder);
}

}  // namespace
