// The real program on its simulated bench, time-scaled, for the program's process tests: its
// options, its settings file, its standard output and its summary.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
  // mode: "--simulate-bypass", or "--simulate" with the instrument search.
  void Start(QProcess& p, const QStringList& extra, const char* scale = "50",
             const char* mode = "--simulate-bypass") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("TMPDIR", tmp_.path());
    p.setProcessEnvironment(env);
    p.start(ZK_PROGRAM_PATH,
            QStringList{"--base-dir", dir_.path(), "--headless", mode, "--sim-time-scale", scale} +
                extra);
  }
  void WriteSettings(const std::string& lines) {
    std::ofstream(dir_.filePath("zenkar-pro.ini").toStdString()) << "[Zenkar settings]\r\n"
                                                                 << lines;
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
    return Lines(dir_.filePath("Userdata/Programs/" + files.first()));
  }
  static std::vector<std::string> Lines(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::vector<std::string> lines = Split(s.str(), '\n');
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
  }
  // A number of the record ("Key=value"); -1 when it has none.
  double RecordNumber(const std::string& key) const {
    for (const std::string& l : Lines(dir_.filePath("Userdata/Programs/Running.ini")))
      if (l.rfind(key + "=", 0) == 0) return std::atof(l.c_str() + key.size() + 1);
    return -1;
  }
  bool Recorded() const { return QFile::exists(dir_.filePath("Userdata/Programs/Running.ini")); }

  QTemporaryDir dir_, tmp_;
};

// Programs with furnace temperatures on the bench's furnace controller (at 700 ºC, 10 ºC/min,
// a lag of 2 min), found by the instrument search; the band is ±2 ºC, held for 1 min.
class FurnaceRun : public ProgramRun {
 protected:
  void WriteFurnaceProgram(const std::string& lines) {
    std::ofstream(File()) << "Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;"
                             "RateWindowMinutes;Furnace(\u00BAC)\n"
                          << lines;
  }
  // Runs to the end; standard output.
  std::string Run(const QStringList& extra, const char* mode = "--simulate",
                  const char* scale = "50", int timeoutMs = 240000) {
    QProcess p;
    // The thermocouple read every cycle: a loaded machine makes fewer cycles a scaled minute.
    Start(p,
          QStringList{"--sim-furnace", "--set", "RtIntegerEditTemperatureFrequency=1", "--program",
                      QString::fromStdString(File())} +
              extra,
          scale, mode);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << "the run did not end by itself";
    exitCode_ = p.exitCode();
    return p.readAllStandardOutput().toStdString();
  }
  int exitCode_ = -1;
};

}  // namespace
