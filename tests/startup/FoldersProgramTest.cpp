// The program's files in both places, decided by the layout the program runs from: next to a
// program from a copied folder or the build tree, in the user's folders of an installed program
// ("<prefix>/bin" beside "<prefix>/share/zenkar-pro") whoever may write its folder. Each run uses
// a copy of the program named cell2, whose settings file is cell2.ini.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "tests/support/AsNobody.h"
#include "tests/support/ReadUntil.h"

namespace {

namespace fs = std::filesystem;

using testsupport::kNobody;

class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The read-only cases run as "nobody" when the test runs as root (root writes anywhere).
    ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
  }
  QString Path(const QString& rel) const { return dir_.filePath(rel); }
  // A folder the program's user owns.
  void MakeOwned(const QString& rel, bool nobody) {
    ASSERT_TRUE(QDir().mkpath(Path(rel)));
    if (nobody && ::geteuid() == 0) {
      ASSERT_EQ(::chown(Path(rel).toLocal8Bit().constData(), kNobody, kNobody), 0);
    }
  }
  void WriteSettings(const QString& rel, const std::string& port) {
    QFile f(Path(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[Zenkar settings]\r\nBypass autoscan=yes\r\nComPort=") + port.c_str() +
            "\r\n");
  }
  // The program as rel: a hard link where the file system allows, else a copy.
  void PlaceProgram(const QString& rel) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(rel)).path()));
    if (::link(ZK_PROGRAM_PATH, Path(rel).toLocal8Bit().constData()) != 0) {
      ASSERT_TRUE(QFile::copy(ZK_PROGRAM_PATH, Path(rel)));
    }
  }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", Path("cfg"));
    env.insert("XDG_DATA_HOME", Path("data"));
    env.insert("HOME", Path("home"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  std::string Run(const QString& program, bool asNobody) {
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setWorkingDirectory(Path("home"));
    if (asNobody) testsupport::StartAsNobody(p);
    p.start(program, {"--headless", "--cycles", "1"});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
  }
  QTemporaryDir dir_;
};

struct TLayout {
  const char* name;
  const char* program;  // the program's path in the test folder
  bool share;           // "<prefix>/share/zenkar-pro" beside its "bin" folder
  bool readOnly;        // its folder read-only (and run as "nobody" when the test is root)
  const char* why;      // the reason the start-up line gives
};

TEST_F(Folders, TheLayoutTheProgramRunsFromDecidesWhereItsFilesGo) {
  const TLayout layouts[] = {
      {"a copied folder", "lab/cell2", false, false, "next to the program"},
      {"a copied bin folder", "copy/bin/cell2", false, false, "next to the program"},
      {"an install into a prefix its user may write", "prefix/bin/cell2", true, false,
       "the user's folders, the program is installed"},
      {"an installed tree that cannot be written", "usr/bin/cell2", true, true,
       "the user's folders, the program is installed"},
      {"a read-only folder without the layout", "ro/cell2", false, true,
       "the user's folders, the program's folder cannot be written"},
  };
  for (const TLayout& l : layouts) {
    SCOPED_TRACE(l.name);
    if (l.readOnly && !testsupport::ReadOnlyFoldersHold()) {
      std::cout << "[ SKIPPED  ] " << l.name << ": running as root, and cannot start the program "
                << "as \"nobody\"\n";
      continue;
    }
    fs::remove_all(Path("home").toStdString());
    fs::remove_all(Path("cfg").toStdString());
    fs::remove_all(Path("data").toStdString());
    const bool nobody = l.readOnly;
    MakeOwned("home", nobody);
    MakeOwned("cfg/zenkar-pro", nobody);
    MakeOwned("data", nobody);  // the program makes its subfolder itself
    const QString program = Path(l.program);
    const QString bin = QFileInfo(program).path();
    PlaceProgram(l.program);
    if (l.share) {
      ASSERT_TRUE(QDir().mkpath(bin + "/../share/zenkar-pro"));
    }
    const bool userFolders = std::string(l.why) != "next to the program";
    const QString settingsDir = userFolders ? Path("cfg/zenkar-pro") : bin;
    const QString dataDir = userFolders ? Path("data/zenkar-pro") : bin;
    const std::string port = "/nonexistent/" + QFileInfo(bin).fileName().toStdString() + "-port";
    WriteSettings(QDir(dir_.path()).relativeFilePath(settingsDir + "/cell2.ini"), port);
    // The settings file of the other place must not be read.
    WriteSettings(userFolders ? QDir(dir_.path()).relativeFilePath(bin + "/cell2.ini")
                              : QString("cfg/zenkar-pro/cell2.ini"),
                  "/nonexistent/wrong-port");
    if (l.readOnly) {
      ASSERT_EQ(::chmod(bin.toLocal8Bit().constData(), 0555), 0);
    }
    const std::string out = Run(program, nobody);
    ::chmod(bin.toLocal8Bit().constData(), 0755);

    EXPECT_NE(out.find("Com port used: " + port + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nData files go to " + dataDir.toStdString() +
                       "/Userdata, settings are read from " + settingsDir.toStdString() +
                       "/cell2.ini (" + l.why + ")\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(QFileInfo(dataDir + "/Dll/99-zenkar-prologix.rules").isFile());
    if (userFolders) {
      EXPECT_EQ(QFileInfo(dataDir).permissions() & 0x0077, 0) << "group or others";
      EXPECT_EQ(QDir(bin).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                (QStringList{"cell2", "cell2.ini"}));
    } else {
      EXPECT_FALSE(QFileInfo::exists(Path("data/zenkar-pro")));
    }
  }
}

// The program as it was built, without settings: the start-up line names the build folder. Only
// what this run adds to that folder is taken away again.
TEST_F(Folders, AProgramInItsBuildTreeKeepsItsFilesNextToIt) {
  const fs::path app = fs::path(ZK_PROGRAM_PATH).parent_path();
  const bool hadDll = fs::exists(app / "Dll");
  const bool hadUserdata = fs::exists(app / "Userdata");
  std::set<fs::path> logsBefore;
  if (fs::is_directory(app / "Userdata/Logs"))
    for (const auto& e : fs::directory_iterator(app / "Userdata/Logs")) logsBefore.insert(e.path());
  MakeOwned("home", false);
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.setWorkingDirectory(Path("home"));
  p.start(ZK_PROGRAM_PATH, {"--headless"});
  std::string out;
  // Without instruments nothing runs: it is ended once the line is out.
  const bool told = testsupport::ReadUntil(
      p, QProcess::StandardOutput, out,
      [](const std::string& o) { return o.find("\nData files go to ") != std::string::npos; },
      60000);
  ::kill(pid_t(p.processId()), SIGTERM);
  EXPECT_TRUE(p.waitForFinished(30000));
  out += p.readAllStandardOutput().toStdString();
  EXPECT_TRUE(told) << out;
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_NE(out.find("\nData files go to " + app.string() + "/Userdata, settings are read from " +
                     app.string() + "/zenkar-pro.ini (next to the program)\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(QFileInfo::exists(Path("data")));
  if (!hadDll) fs::remove_all(app / "Dll");
  if (!hadUserdata) {
    fs::remove_all(app / "Userdata");
  } else if (fs::is_directory(app / "Userdata/Logs")) {
    for (const auto& e : fs::directory_iterator(app / "Userdata/Logs"))
      if (!logsBefore.count(e.path())) fs::remove(e.path());
  }
}

}  // namespace
