// The set-point program run by the real program on its simulated bench, time-scaled: unattended
// to its end, killed and closed in the middle, and refused with a bad file.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FormatSettings.h"
#include "tests/app/program/ProgramRunFixture.h"

namespace {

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
    // Delta and the furnace set-point, the last fields, are empty: no sample mass, no furnace.
    ASSERT_EQ(f.size(), 19u) << lines[size_t(step) + 1];
    EXPECT_EQ(lines[size_t(step) + 1].back(), ';');
    EXPECT_EQ(f[0], std::to_string(step + 1));
    EXPECT_EQ(f[5], "equilibrium");
    EXPECT_FALSE(f[12].empty()) << "no temperature";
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
    // Killed once the record keeps some of step 2's charge.
    ASSERT_TRUE(WaitUntil(
        [&] { return RecordNumber("StepLastRow") > RecordNumber("StepFirstRow"); }, 60000));
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
  }
  const double keptStart = RecordNumber("StepStart");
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
  // The resumed step went on from its start before the kill (each time-scaled run's clock
  // begins at the real time, so the charge across the two is checked with rows made by hand).
  const std::vector<std::string> f = Split(lines[2], ';');
  ASSERT_GE(f.size(), 3u);
  EXPECT_EQ(f[2], FormatDateTime("yyyy-mm-dd hh:nn:ss", keptStart));

  out.clear();
  QProcess p;
  Start(p, {"--cycles", "1"});
  ASSERT_TRUE(p.waitForFinished(60000));
  out = p.readAllStandardOutput().toStdString();
  EXPECT_NE(out.find(running), std::string::npos) << out;
}

// Each program has a summary file of its own, also two in one minute; a line that the programs
// folder does not take is logged and goes to a private file in the temporary folder, and the
// run ends with the code of data written elsewhere.
TEST_F(ProgramRun, EachProgramHasItsOwnSummaryAndNoLineIsLostUnsaid) {
  WriteProgram("0.002;0;0.1;0.01;5;2\n");
  for (int run = 0; run < 2; ++run) {
    QProcess p;
    Start(p, {"--program", QString::fromStdString(File())});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
  }
  const QStringList files =
      QDir(dir_.filePath("Userdata/Programs")).entryList({"*.txt"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
  for (const QString& file : files) {
    const std::vector<std::string> lines = Lines(dir_.filePath("Userdata/Programs/" + file));
    ASSERT_EQ(lines.size(), 2u) << file.toStdString();  // the header and the step
    EXPECT_EQ(lines[0].rfind("Step;", 0), 0u);
  }
  // Both in one minute: "<minute>.txt" and "<minute>_2.txt" (two minutes: nothing to check).
  if (files[0].left(16) == files[1].left(16)) {
    EXPECT_EQ(files[1].mid(16).toStdString(), "_2.txt");
  }

  QDir(dir_.filePath("Userdata/Programs")).removeRecursively();
  std::ofstream(dir_.filePath("Userdata/Programs").toStdString()) << "in the way\n";
  QProcess p;
  Start(p, {"--program", QString::fromStdString(File())});
  ASSERT_TRUE(p.waitForFinished(120000));
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 3) << out;
  EXPECT_NE(out.find("\nProgram summary line: 1;0.002;"), std::string::npos) << out;
  const QStringList kept = QDir(tmp_.path()).entryList({"zenkar-pro_summary_*.txt"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_NE(out.find("Program summary lines written to " + tmp_.filePath(kept[0]).toStdString()),
            std::string::npos)
      << out;
  const std::vector<std::string> lines = Lines(tmp_.filePath(kept[0]));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("1;0.002;", 0), 0u);
}

// A headless run ends by itself: a resumed program when it has ended, a program that cannot run
// without instruments at once, with code 1 and the reason.
TEST_F(ProgramRun, HeadlessRunsEndByThemselves) {
  WriteProgram("0.002;0;0.25;0.01;5;2\n0.003;0;0.25;0.01;5;2\n");
  std::string out;
  {
    QProcess p;
    Start(p, {"--program", QString::fromStdString(File())});
    ASSERT_TRUE(WaitFor(p, out, "Program step 2 of 2: set-point 0.003 V\n")) << out;
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished(10000);
  }
  out.clear();
  {
    QProcess p;
    Start(p, {"--set", "ButtonStartProgram"});
    ASSERT_TRUE(p.waitForFinished(120000)) << "the resumed program did not end the run";
    out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_NE(out.find("\nProgram ended after step 2 of 2\n"), std::string::npos) << out;
  }
  // The search finds no multimeter.
  QProcess p;
  Start(p, {"--sim-fault", "DmmSilent", "--program", QString::fromStdString(File())}, "50",
        "--simulate");
  ASSERT_TRUE(p.waitForFinished(60000)) << "the run waits for instruments it does not have";
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_NE(p.readAllStandardError().toStdString().find(
                "zenkar-pro: the program cannot run: the instruments are not configured.\n"),
            std::string::npos);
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

// 700 ºC, the same again (the empty field), then 720 ºC: each temperature is written, held, and
// only then the step's clock starts; the summary gives each step's furnace set-point.
TEST_F(FurnaceRun, TwoTemperaturesAreHeldBeforeTheirStepsAndEndInTheSummary) {
  WriteSettings("Furnace hold=1\r\nFurnace time limit=30\r\n");
  WriteFurnaceProgram("0.001;0;2;0.01;1;1;700\n0.002;0;2;0.01;1;1;\n0.002;0;2;0.01;1;1;720\n");
  const std::string out = Run({});
  EXPECT_EQ(exitCode_, 0);
  for (const std::string line : {
           "  Modbus diagnostic loop at 1 succeed",
           "Furnace controller on COM",
           "Program step 1: heating to 700 \u00BAC; the step begins when the thermocouple has "
           "stayed within \u00B12 \u00BAC for 1 min\n",
           "Furnace set-point 700 \u00BAC written\n",
           "Program step 3: heating to 720 \u00BAC;",
           "Furnace set-point 720 \u00BAC written\n",
           "Program step 3: furnace at 720 \u00BAC (thermocouple ",
           "Program ended after step 3 of 3\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // Step 2 keeps 700 ºC: nothing written for it.
  EXPECT_EQ(out.find("Program step 2: heating"), std::string::npos);
  // The clock of step 3 starts once the furnace is there.
  EXPECT_LT(out.find("Program step 3: furnace at 720"),
            out.find("Program step 3 ended by time limit after 2 min"));
  const std::vector<std::string> lines = Summary();
  ASSERT_EQ(lines.size(), 4u);
  const double setpoint[] = {700, 700, 720};
  for (size_t step = 1; step <= 3; ++step) {
    const std::vector<std::string> f = Split(lines[step], ';');
    ASSERT_EQ(f.size(), 20u) << lines[step];
    EXPECT_EQ(std::atof(f[19].c_str()), setpoint[step - 1]);
    // The titration's 2 min (to the first cycle after them), not the heating's 4 min or more.
    EXPECT_GE(std::atof(f[4].c_str()), 120);
    EXPECT_LT(std::atof(f[4].c_str()), 200);
  }
  EXPECT_NEAR(std::atof(Split(lines[3], ';')[12].c_str()), 720, 2);  // mean temperature
}

// The controller falls silent as step 2 starts: its set-point cannot be written, and after the
// time limit the program stops with the reason; the run ends by itself.
TEST_F(FurnaceRun, AControllerThatStopsAnsweringStopsTheProgramWithTheReason) {
  WriteSettings("Furnace hold=1\r\nFurnace time limit=6\r\n");
  WriteFurnaceProgram("0.001;0;1;0.01;1;1;700\n0.002;0;1;0.01;1;1;720\n");
  const std::string out = Run({"--test-hook", "furnace-silent-at-step=2"});
  EXPECT_EQ(exitCode_, 0);
  for (const std::string line : {
           "Furnace set-point 700 \u00BAC written\n",
           "Furnace set-point 720 \u00BAC not written after 3 attempts: Timeout while waiting "
           "for response; tried again in 1 min\n",
           "Program step 2: the furnace did not reach 720 \u00BAC within 6 min (\"Furnace time "
           "limit\"): its set-point could not be written (Furnace set-point 720 \u00BAC not "
           "written after 3 attempts: Timeout while waiting for response); the program stops, "
           "the controller keeps its last set-point.\n",
           "Program stopped in step 2 of 2\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  const std::vector<std::string> lines = Summary();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find(";stopped;"), std::string::npos) << lines[2];
}

// A temperature above "Furnace maximum" is refused before anything is written, and so is a
// temperature without a furnace; the headless run ends with exit code 1.
TEST_F(FurnaceRun, ATemperatureAboveTheMaximumIsRefusedBeforeAnythingIsWritten) {
  WriteSettings("Furnace maximum=710\r\n");
  WriteFurnaceProgram("0.001;0;1;0.01;1;1;700\n0.002;0;1;0.01;1;1;720\n");
  std::string out = Run({}, "--simulate-bypass");
  EXPECT_EQ(exitCode_, 1);
  EXPECT_NE(out.find("Message box: Step 2: furnace temperature 720 \u00BAC is above the maximum "
                     "of 710 \u00BAC; nothing was written\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Furnace set-point"), std::string::npos) << out;

  QProcess p;
  Start(p, {"--program", QString::fromStdString(File())});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_NE(p.readAllStandardOutput().toStdString().find(
                "Message box: Step 1: furnace temperature 700 \u00BAC, but there is no furnace "
                "controller (\"Furnace port\" in the settings file); nothing was written\n"),
            std::string::npos);
}

}  // namespace
