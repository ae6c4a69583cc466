// Isotherms at three temperatures run by the real program on its simulated bench with the furnace
// controller, and the oxygen's enthalpy and entropy from them. Run alone: its figures need the
// bench's cycles on time.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "program/SummaryTable.h"
#include "tests/app/program/ProgramRunFixture.h"

namespace {

// Three isotherms, unattended: 750, 700 and 650 ºC with four set-points each, on a cell of 3 mL
// with a tenth of the default leak (the pump holds 150 mV against it; the default leak lets 8 mA
// hold no more than about 6 mV) and a sample of 1 g, 200 g/mol whose oxygen has
// Δh_O = -150 kJ/mol and Δs_O = -70 J/(mol K) + R ln(δ/(3 - δ)). The pump only takes oxygen out
// and the leak brings it back, so each temperature starts near the δ the one before ended at: up
// at 750 ºC, down at 700 ºC, up at 650 ºC. Δh_O and Δs_O recovered from the summary at two δ are
// within 3 % of the sample's own. The instruments at fixed addresses: after the search their
// read time-out is 1000 ms, which at this scale the pseudo-terminals' real latency, counted fifty
// times, often overruns, so that the temperatures would go missing.
TEST_F(FurnaceRun, ThreeIsothermsGiveTheSamplesEnthalpyAndEntropy) {
  constexpr double kR = 8.314462618, kDh = -150, kDs = -70;
  const auto ds = [&](double delta) { return kDs + kR * std::log(delta / (3 - delta)); };
  // δ in air at 750 ºC, where the run starts: (R/2) ln p = Δh/T - Δs(δ).
  const double t0 = 750 + 273.15;
  const double start =
      3 / (1 + std::exp(-(kDh * 1e3 / t0 - kDs - 0.5 * kR * std::log(0.2095)) / kR));
  WriteSettings(
      "Furnace hold=1\r\nFurnace time limit=30\r\nCell gas volume (mL)=3\r\n"
      "Cell leak (mol/s/bar)=4e-8\r\nSample mass (g)=1\r\n"
      "Sample molar mass (g/mol)=200\r\nSample delta at start=" +
      QString::number(start, 'g', 17).toStdString() + "\r\n");
  WriteFurnaceProgram(
      "0.045;2;60;0.05;1;2;750\n0.055;2;30;0.05;1;2;\n0.065;2;30;0.05;1;2;\n0.080;2;30;0.05;1;2;\n"
      "0.115;2;30;0.05;1;2;700\n0.100;2;30;0.05;1;2;\n0.090;2;30;0.05;1;2;\n0.080;2;30;0.05;1;2;\n"
      "0.115;2;30;0.05;1;2;650\n0.125;2;30;0.05;1;2;\n0.135;2;30;0.05;1;2;\n"
      "0.150;2;30;0.05;1;2;\n");
  const std::string out = Run(
      {"--sim-furnace-start", "750", "--sim-furnace-ramp", "25", "--sim-volume", "3", "--sim-leak",
       "4e-8", "--sim-sample-dh", "-150", "--sim-sample-ds", "-70", "--sim-sample-tau", "30",
       "--set", "RtDoubleEditProportionalBand=0.005", "--set", "RtDoubleEditIntegral=60"},
      "--simulate-bypass", "50", 285000);
  ASSERT_EQ(exitCode_, 0) << out;
  ASSERT_NE(out.find("Program ended after step 12 of 12\n"), std::string::npos) << out;
  const QStringList files =
      QDir(dir_.filePath("Userdata/Programs")).entryList({"*.txt"}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const TSummaryRead read =
      ReadSummaryFile(dir_.filePath("Userdata/Programs/" + files.first()).toStdString());
  ASSERT_TRUE(read.Ok) << read.Error;
  std::string summary;
  for (const std::string& line : Summary()) summary += line + "\n";
  std::vector<std::string> notes;
  const std::vector<TIsothermRun> runs = IsothermRuns(read.Table, "run", notes);
  ASSERT_EQ(runs.size(), 3u) << out;
  const TThermodynamicsResult fit =
      OxygenThermodynamics(FitIsotherms(runs, notes), {0.0025, 0.0035});
  ASSERT_EQ(fit.Rows.size(), 2u);
  for (const TOxygenThermodynamics& row : fit.Rows) {
    SCOPED_TRACE(row.Delta);
    EXPECT_EQ(row.Temperatures, 3);
    std::cout << "delta " << row.Delta << ": dh_O " << row.DhKJPerMol << " kJ/mol, ds_O "
              << row.DsJPerMolK << " J/(mol K), the sample's " << ds(row.Delta) << "\n";
    EXPECT_NEAR(row.DhKJPerMol, kDh, 0.03 * std::fabs(kDh)) << summary;
    EXPECT_NEAR(row.DsJPerMolK, ds(row.Delta), 0.03 * std::fabs(ds(row.Delta))) << summary;
  }
}

}  // namespace
