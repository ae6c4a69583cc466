// The sample's oxygen measured by the real program on its simulated bench, time-scaled, on the
// default cell (10 mL) and on a small leaky one (0.05 mL, ten times the leak), sensor noise on:
// a blank program calibrates the cell's gas volume and leak, then a program with a sample,
// down and back up in pressure, gives each step's SampleOxygen and δ against the bench's own
// figures ("Simulated sample: oxygen content ... umol, delta ..." at each step's start and end).
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace {

constexpr const char* kHeader =
    "Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;RateWindowMinutes\n";

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);) out.push_back(item);
  return out;
}

// A cell, and programs whose set-points its pump (8 mA at most) can hold against the leak.
struct TCell {
  const char* Name;
  double VolumeML, Leak;
  const char* Blank;
  const char* Sample;
  const char* SampleCapacity;  // mol O2 per decade of pressure
  // The fitted volume's tolerance: 2 %, and on the small cell what its gas term cannot show
  // (0.05 mL holds 0.006 umol per 0.01 bar against some umol of leak a step).
  double VolumeTolerance;
};

void PrintTo(const TCell& cell, std::ostream* out) {
  *out << cell.Name;
}

class OxygenRun : public ::testing::TestWithParam<TCell> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  // Runs the program to its end (scale 20: the temperatures are read on schedule, and a busy
  // machine leaves the instruments time to answer); its log.
  std::string Run(const char* file, const std::string& steps, QStringList extra, int& rc) {
    std::ofstream(Path(file)) << kHeader << steps;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    const TCell& c = GetParam();
    p.start(ZK_PROGRAM_PATH,
            QStringList{"--base-dir", dir_.path(), "--headless", "--simulate-bypass",
                        "--sim-time-scale", "20", "--sim-volume", QString::number(c.VolumeML),
                        "--sim-leak", QString::number(c.Leak), "--program",
                        QString::fromStdString(Path(file))} +
                extra);
    if (!p.waitForFinished(600000)) {
      p.kill();
      p.waitForFinished();
      rc = -1;
    } else {
      rc = p.exitCode();
    }
    return p.readAllStandardOutput().toStdString();
  }
  std::vector<std::vector<std::string>> SummaryRows() const {
    const QStringList files =
        QDir(dir_.filePath("Userdata/Programs")).entryList({"*.txt"}, QDir::Files);
    std::vector<std::vector<std::string>> rows;
    if (files.size() != 1) return rows;
    std::ifstream f(dir_.filePath("Userdata/Programs/" + files.first()).toStdString());
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) rows.push_back(Split(line, ';'));
    return rows;
  }
  QTemporaryDir dir_;
};

TEST_P(OxygenRun, BlankCalibratesTheCellThenTheSampleOxygenAndDeltaMatchTheBench) {
  const TCell& cell = GetParam();
  int rc = 0;
  // The blank: steps down and up of different lengths, each ended by its time limit.
  std::string out = Run("blank.txt", cell.Blank, {"--calibrate"}, rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("\nCell calibrated: gas volume "), std::string::npos) << out;
  const std::string settings = Path("zenkar-pro.ini");
  {
    const TIniFile ini(settings);
    const double v =
        std::atof(ini.ReadString("Zenkar settings", "Cell gas volume (mL)", "").c_str());
    const double k =
        std::atof(ini.ReadString("Zenkar settings", "Cell leak (mol/s/bar)", "").c_str());
    EXPECT_NEAR(v, cell.VolumeML, cell.VolumeTolerance) << out;
    EXPECT_NEAR(k, cell.Leak, 0.02 * cell.Leak) << out;
  }
  QDir(dir_.filePath("Userdata/Programs")).removeRecursively();

  // The sample: 1 g of molar mass 200 g/mol, δ 0 in air; down, down, up, up.
  std::ofstream(settings, std::ios::app) << "Sample mass (g)=1\nSample molar mass (g/mol)=200\n";
  out = Run("sample.txt", cell.Sample,
            {"--sim-sample-capacity", cell.SampleCapacity, "--sim-sample-mass", "1",
             "--sim-sample-molar-mass", "200"},
            rc);
  ASSERT_EQ(rc, 0) << out;
  std::vector<double> content, delta;
  const std::string tag = "Simulated sample: oxygen content ";
  for (size_t pos = 0; (pos = out.find(tag, pos)) != std::string::npos; pos += tag.size()) {
    content.push_back(std::atof(out.c_str() + pos + tag.size()));
    delta.push_back(std::atof(out.c_str() + out.find(", delta ", pos) + 8));
  }
  ASSERT_EQ(content.size(), 8u) << out;
  const auto rows = SummaryRows();
  ASSERT_EQ(rows.size(), 4u);
  for (size_t step = 0; step < 4; ++step) {
    SCOPED_TRACE(step + 1);
    ASSERT_GE(rows[step].size(), 19u);  // the furnace's set-point after them
    const double released = content[2 * step] - content[2 * step + 1];
    EXPECT_GT(std::fabs(released), 0.5);  // umol
    const double sample = std::atof(rows[step][17].c_str());
    EXPECT_NEAR(sample, released, 0.02 * std::fabs(released)) << out;
    // The oxygen balance's identity, to the digits printed.
    const double sum =
        std::atof(rows[step][15].c_str()) + std::atof(rows[step][16].c_str()) + sample;
    EXPECT_NEAR(sum, std::atof(rows[step][7].c_str()), 1e-9);
    EXPECT_NEAR(std::atof(rows[step][18].c_str()), delta[2 * step + 1], 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, OxygenRun,
                         ::testing::Values(TCell{"DefaultCell", 10, 4e-7,
                                                 "0.002;5;5;0.01;2;2\n0.004;7;7;0.01;2;2\n"
                                                 "0.001;4;4;0.01;2;2\n0.003;6;6;0.01;2;2\n",
                                                 "0.002;8;8;0.01;2;2\n0.004;8;8;0.01;2;2\n"
                                                 "0.002;8;8;0.01;2;2\n0.001;8;8;0.01;2;2\n",
                                                 "1e-4", 0.2},
                                           TCell{"SmallLeakyCell", 0.05, 4e-6,
                                                 "0.0002;5;5;0.01;2;2\n0.0004;7;7;0.01;2;2\n"
                                                 "0.0001;4;4;0.01;2;2\n0.0003;6;6;0.01;2;2\n",
                                                 "0.0002;8;8;0.01;2;2\n0.0004;8;8;0.01;2;2\n"
                                                 "0.0002;8;8;0.01;2;2\n0.0001;8;8;0.01;2;2\n",
                                                 "5e-4", 0.1}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
