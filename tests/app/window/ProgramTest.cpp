// The zenkar-pro program, headless on its own simulated bench, each run in a folder of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "tests/app/window/WindowFixture.h"

namespace {

struct TRun {
  int rc = -1;
  std::string out;
};

// Each test runs the built program against a fresh temporary folder passed as --base-dir, so runs
// never see each other's settings, Dll or Userdata folders.
class Program : public ::testing::Test {
 protected:
  // The shared QApplication is made before any test touches Qt, and the test stops at once if the
  // temporary folder could not be created, since Args would then pass an empty path.
  void SetUp() override {
    wintest::App();
    ASSERT_TRUE(dir_.isValid());
  }
  // The fixed options always come first. For example, Args({"--cycles", "2"}) yields --base-dir
  // <dir> --headless --cycles 2.
  QStringList Args(QStringList extra) const {
    return QStringList{"--base-dir", dir_.path(), "--headless"} + extra;
  }
  QTemporaryDir dir_;
};

// Two simulated cycles at four times speed. Headless, the program prints its log to standard
// output, and message boxes appear there with a "Message box:" prefix.
TEST_F(Program, HeadlessRunPrintsTheLogAndSavesAScreenshot) {
  QProcess p;
  const QString shot = dir_.filePath("shot.png");
  p.start(ZK_PROGRAM_PATH,
          Args({"--simulate-bypass", "--sim-speed", "4", "--cycles", "2", "--screenshot", shot}));
  // waitForFinished returns false on timeout, so a hung program fails the test instead of blocking
  // it.
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_NE(out.find("Message box: As result of bypass, all devices are assumed to be working"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Program log\n"), std::string::npos);
  EXPECT_NE(out.find("\nProgram set to run\n"), std::string::npos);
  size_t frames = 0;
  // Each search resumes one byte past the last hit so no occurrence is counted twice. Two cycles
  // must give exactly two frames.
  for (size_t pos = 0; (pos = out.find("░ Instruments ░", pos)) != std::string::npos; ++pos)
    ++frames;
  EXPECT_EQ(frames, 2u);
  QImage img(shot);
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 1000);
  // The rules file under Dll in the base folder is written by an ordinary run, not only at
  // install.
  EXPECT_TRUE(QFileInfo(dir_.filePath("Dll/99-zenkar-prologix.rules")).isFile());
}

TEST_F(Program, TerminationSignalClosesTheWindowTheOrderlyWay) {
  QProcess p;
  p.start(ZK_PROGRAM_PATH, Args({"--simulate-bypass"}));
  ASSERT_TRUE(p.waitForStarted(10000));
  std::string out;
  // After the first frame the next cycle starts at once and lasts about a second.
  ASSERT_TRUE(wintest::WaitUntil(
      [&] {
        out += p.readAllStandardOutput().toStdString();
        return out.find("PID - control") != std::string::npos;
      },
      30000))
      << out;
  // The pause puts SIGTERM inside the second cycle, while its worker is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(30000));
  out += p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  // These two lines together show that the close found a running worker and waited for it before
  // exiting with code 0.
  EXPECT_NE(out.find("Thread running: True\nWaiting for communication thread to stop.\n"),
            std::string::npos)
      << out;
}

// Without bypass the instrument search runs for real. The longer bound leaves room for it, and the
// absent "Message box:" means neither refusal was raised.
TEST_F(Program, SimulatedBenchIsFoundByTheInstrumentSearch) {
  QProcess p;
  p.start(ZK_PROGRAM_PATH, Args({"--simulate", "--sim-speed", "4", "--cycles", "1"}));
  ASSERT_TRUE(p.waitForFinished(120000));
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_NE(out.find("MODEL 2401"), std::string::npos) << out;
  EXPECT_NE(out.find("MODEL 2000"), std::string::npos);
  EXPECT_EQ(out.find("Message box:"), std::string::npos) << out;
  EXPECT_NE(out.find("PID - control"), std::string::npos);
}

// Qt's own options precede the program's; the exit code 0 shows the program's parser never saw
// them as unknown.
TEST_F(Program, ToolkitOptionsAreTakenBeforeTheProgramsOwn) {
  QProcess p;
  p.start(ZK_PROGRAM_PATH,
          {"-platform", "offscreen", "-style", "Fusion", "-session", "1234abcd", "--base-dir",
           dir_.path(), "--headless", "--simulate-bypass", "--sim-speed", "4", "--cycles", "1"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_NE(out.find("PID - control"), std::string::npos) << out;
}

TEST_F(Program, HelpVersionAndAnUnknownOption) {
  QProcess p;
  // Help and version need no display.
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  // Without these variables no display can be opened, so help and version must exit before any
  // window is made.
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) bare.remove(v);
  p.setProcessEnvironment(bare);
  p.start(ZK_PROGRAM_PATH, {"--help"});
  ASSERT_TRUE(p.waitForFinished(30000));
  std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 0);
  for (const char* option :
       {"--base-dir <DIR>", "--simulate", "--simulate-bypass", "--sim-speed <F>",
        "--sim-volume <ML>", "--headless", "--cycles <N>", "--screenshot <FILE>", "--version"})
    EXPECT_NE(out.find(option), std::string::npos) << option << "\n" << out;

  p.start(ZK_PROGRAM_PATH, {"--version"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(p.readAllStandardOutput().toStdString(), "zenkar-pro 0.1\n");
  // The following runs open a window again and need the display back.
  p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());

  p.start(ZK_PROGRAM_PATH, {"--headless", "--base-dir", dir_.path(), "--bogus"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 2);
  const std::string err = p.readAllStandardError().toStdString();
  // The option is reported without its leading dashes.
  EXPECT_NE(err.find("Unknown option 'bogus'."), std::string::npos) << err;
  EXPECT_TRUE(p.readAllStandardOutput().isEmpty());  // no window, no log

  // A value that is not a whole number ends the run with the same exit code 2.
  p.start(ZK_PROGRAM_PATH, {"--headless", "--cycles", "two"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_NE(p.readAllStandardError().toStdString().find("--cycles needs a whole number"),
            std::string::npos);
}

TEST_F(Program, SettingsFileFollowsTheProgramsName) {
  // A copy of the program named cell2 reads cell2.ini next to it, not zenkar-pro.ini.
  const QString copy = dir_.filePath("cell2");
  ASSERT_TRUE(QFile::copy(ZK_PROGRAM_PATH, copy));
  auto write = [&](const char* name, const char* port) {
    QFile f(dir_.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // ComPort points at a path that cannot exist, so the "Com port used" line tells which of the
    // two files was read.
    f.write(QByteArray("[Zenkar settings]\r\nBypass autoscan=yes\r\nComPort=") + port + "\r\n");
  };
  write("cell2.ini", "/nonexistent/cell2-port");
  write("zenkar-pro.ini", "/nonexistent/zenkar-pro-port");
  QProcess p;
  p.start(copy, {"--headless", "--cycles", "1"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_NE(out.find("Com port used: /nonexistent/cell2-port\n"), std::string::npos) << out;
  // No --base-dir was given, so the Dll folder appearing beside the copy shows the program's own
  // folder serves as base.
  EXPECT_TRUE(QFileInfo(dir_.filePath("Dll")).isDir());
}

}  // namespace
