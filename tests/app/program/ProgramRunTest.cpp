// The set-point program run by the real program on its simulated bench, time-scaled: unattended
// to its end, killed and closed in the middle, and refused with a bad file.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/window/WindowFixture.h"

namespace {

using wintest::WaitUntil;

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, sep);) out.push_back(item);
  return out;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::App();
    ASSERT_TRUE(dir_.isValid());
  }
  void WriteProgram(const std::string& lines) {
    std::ofstream(File()) << "# written by the test\n"
                             "Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;"
                             "RateWindowMinutes\n"
                          << lines;
  }
  std::string File() const { return dir_.filePath("program.txt").toStdString(); }
  void Start(QProcess& p, const QStringList& extra, const char* scale = "50") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start(ZK_PROGRAM_PATH, QStringList{"--base-dir", dir_.path(), "--headless",
                                         "--simulate-bypass", "--sim-time-scale", scale} +
                                 extra);
  }
  // Reads standard output until it holds text.
  bool WaitFor(QProcess& p, std::string& out, const std::string& text) {
    return WaitUntil(
               [&] {
                 out += p.readAllStandardOutput().toStdString();
                 return out.find(text) != std::string::npos || p.state() == QProcess::NotRunning;
               },
               120000) &&
           out.find(text) != std::string::npos;
  }
  // The lines of the one summary file, header first.
  std::vector<std::string> Summary(std::string* name = nullptr) const {
    const QStringList files =
        QDir(dir_.filePath("Userdata/Programs")).entryList({"*.txt"}, QDir::Files);
    if (files.size() != 1) return {};
    if (name) *name = files.first().toStdString();
    std::ifstream f(dir_.filePath("Userdata/Programs/" + files.first()).toStdString(),
                    std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::vector<std::string> lines = Split(s.str(), '\n');
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
  }
  bool Recorded() const { return QFile::exists(dir_.filePath("Userdata/Programs/Running.ini")); }

  QTemporaryDir dir_;
};

// Two steps on a cell with a sample (0.25 mL of gas against a sample that takes up 150 umol of
// oxygen per decade of pressure, time constant 1 min; a tight cell, leak 1e-7), forty times
// faster than real time (about 30 s): each ends by equilibrium, and the sample's oxygen of the
// balance, with the cell's volume and leak in the settings file, matches the sample's own change.
TEST_F(ProgramRun, TwoStepsEndByEquilibriumAndTheSummaryMatchesTheSample) {
  std::ofstream(dir_.filePath("zenkar-pro.ini").toStdString())
      << "[Zenkar settings]\nCell gas volume (mL)=0.25\nCell leak (mol/s/bar)=1e-7\n";
  WriteProgram("0.001;2;60;0.01;2;5\n0.002;2;60;0.01;2;5\n");
  QProcess p;
  Start(p,
        {"--sim-volume", "0.25", "--sim-leak", "1e-7", "--sim-sample-capacity", "1.5e-4",
         "--sim-sample-tau", "60", "--program", QString::fromStdString(File())},
        "40");
  ASSERT_TRUE(p.waitForFinished(240000)) << "the run did not end by itself";
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_NE(out.find("\nProgram ended after step 2 of 2\n"), std::string::npos) << out;
  EXPECT_FALSE(Recorded());
  // The bench's own figure at each step's start and end.
  std::vector<double> content;
  const std::string tag = "Simulated sample: oxygen content ";
  for (size_t pos = 0; (pos = out.find(tag, pos)) != std::string::npos; pos += tag.size())
    content.push_back(std::atof(out.c_str() + pos + tag.size()));
  ASSERT_EQ(content.size(), 4u) << out;
  const std::vector<std::string> lines = Summary();
  ASSERT_GE(lines.size(), 3u);
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step + 1);
    const std::vector<std::string> f = Split(lines[size_t(step) + 1], ';');
    ASSERT_EQ(f.size(), 18u) << lines[size_t(step) + 1];  // Delta empty: no sample mass
    EXPECT_EQ(f[0], std::to_string(step + 1));
    EXPECT_EQ(f[5], "equilibrium");
    // The sample gives off what the pump takes out beyond the gas and the leak.
    const double released = content[size_t(2 * step)] - content[size_t(2 * step) + 1];
    EXPECT_GT(released, 2.5);  // umol
    EXPECT_NEAR(std::atof(f[17].c_str()), released, released * 0.02) << out;
  }
}

// Killed in step 2: the summary keeps step 1; the next start says step 2 was running and
// "Start program" goes on from it into the same summary. Closed in step 2: its line says
// stopped, and the start after that says the same again.
TEST_F(ProgramRun, KilledOrClosedInAStepTheNextStartCarriesItOn) {
  WriteProgram("0.002;0;0.25;0.01;5;2\n0.003;0;600;0.01;5;2\n0.004;0;600;0.01;5;2\n");
  const std::string step2 = "Program step 2 of 3: set-point 0.003 V\n";
  std::string out, name;
  {
    QProcess p;
    Start(p, {"--program", QString::fromStdString(File())});
    ASSERT_TRUE(WaitFor(p, out, step2)) << out;
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
  }
  std::vector<std::string> lines = Summary(&name);
  ASSERT_EQ(lines.size(), 2u);  // the header and step 1
  EXPECT_EQ(lines[1].rfind("1;0.002;", 0), 0u);
  EXPECT_NE(lines[1].find(";time limit;"), std::string::npos) << lines[1];
  EXPECT_TRUE(Recorded());

  const std::string running =
      "Program step 2 of 3 was running when the program last ended (set-point 0.003 V, summary "
      "Userdata/Programs/" +
      name + "); \"Start program\" from step 2 carries it on.\n";
  out.clear();
  {
    QProcess p;
    Start(p, {"--set", "ButtonStartProgram"});
    ASSERT_TRUE(WaitFor(p, out, step2)) << out;
    EXPECT_NE(out.find(running), std::string::npos) << out;
    EXPECT_NE(out.find("Program started, summary in Userdata/Programs/" + name + "\n"),
              std::string::npos);
    ASSERT_TRUE(WaitFor(p, out, "PID - control"));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    out += p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0);
  }
  EXPECT_NE(out.find("Program stopped in step 2 of 3\n"), std::string::npos) << out;
  lines = Summary();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].rfind("2;0.003;", 0), 0u);
  EXPECT_NE(lines[2].find(";stopped;"), std::string::npos) << lines[2];

  out.clear();
  QProcess p;
  Start(p, {"--cycles", "1"});
  ASSERT_TRUE(p.waitForFinished(60000));
  out = p.readAllStandardOutput().toStdString();
  EXPECT_NE(out.find(running), std::string::npos) << out;
}

TEST_F(ProgramRun, AProgramFileThatCannotBeReadEndsTheRunAtOnce) {
  WriteProgram("0.002;10;120;0.01;5;2\n0.003;10;five;0.01;5;2\n");
  QProcess p;
  Start(p, {"--program", QString::fromStdString(File())});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_NE(p.readAllStandardError().toStdString().find(
                "zenkar-pro: Program file " + File() +
                ": Line 4, field MaxMinutes: 'five' is not a valid floating point value\n"),
            std::string::npos);
  EXPECT_FALSE(QDir(dir_.filePath("Userdata")).exists());
}

}  // namespace
