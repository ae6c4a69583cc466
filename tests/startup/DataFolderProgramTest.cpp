// The program on its simulated bench with a data folder that does not exist yet, or cannot be
// made: it is made, or the operator is told once at start-up; a close that cannot save puts the
// rows into the temporary folder and ends with a code that says so; a termination signal ends
// the program also while a message box or the close's question is open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <string>

#include "tests/app/journal/RowsOnDisk.h"
#include "tests/support/AsNobody.h"
#include "tests/support/ReadUntil.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("tmp"))));
    ASSERT_EQ(::chmod(Path("tmp").c_str(), 0777), 0);
  }
  std::string Path(const std::string& rel) const {
    return dir_.filePath(QString::fromStdString(rel)).toStdString();
  }
  void FileInTheWay(const std::string& rel) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(Path(rel))).path()));
    QFile f(QString::fromStdString(Path(rel)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a file where a folder belongs");
  }
  void Start(QProcess& p, const std::string& tmp, bool asNobody, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", QString::fromStdString(tmp));
    env.insert("LC_ALL", "C");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    if (asNobody) testsupport::StartAsNobody(p);
    p.start(ZK_PROGRAM_PATH, args);
  }
  void EmptyTmp() {
    for (const QFileInfo& f : QDir(QString::fromStdString(Path("tmp"))).entryInfoList(QDir::Files))
      QFile::remove(f.filePath());
  }
  // The rows of the one unsaved-rows file in the temporary folder.
  std::vector<journaltest::TRow> UnsavedRows() const {
    const auto files = journaltest::RowsIn(QString::fromStdString(Path("tmp")));
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    EXPECT_EQ(files.begin()->first.rfind("zenkar-pro_unsaved_", 0), 0u) << files.begin()->first;
    return files.begin()->second;
  }
  QTemporaryDir dir_;
};

struct THeadlessCase {
  const char* name;
  const char* base;          // --base-dir, in the test folder
  const char* fileInTheWay;  // a file where a folder belongs
  const char* readOnly;      // a folder made read-only, the program run as "nobody"
  const char* tmp;           // the temporary folder
  const char* problem;       // "<folder> cannot be made (<reason>)", or none
  int exitCode;
};

TEST_F(DataFolder, HeadlessRunsWithFoldersThatDoNotExistOrCannotBeMade) {
  const THeadlessCase cases[] = {
      {"a new folder for a new sample", "runs/sample-42", nullptr, nullptr, "tmp", nullptr, 0},
      {"a file in the way", "b", "b/Userdata", nullptr, "tmp", "b/Userdata", 3},
      {"a read-only parent", "ro/new", nullptr, "ro", "tmp", "ro/new", 3},
      {"nowhere to put the rows", "c", "c/Userdata", nullptr, "missing", "c/Userdata", 4},
  };
  for (const THeadlessCase& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyTmp();
    if (c.readOnly && !testsupport::ReadOnlyFoldersHold()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": running as root, and cannot start the program "
                << "as \"nobody\"\n";
      continue;
    }
    const bool nobody = c.readOnly != nullptr;
    if (c.fileInTheWay) FileInTheWay(c.fileInTheWay);
    if (c.readOnly) {
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path(c.readOnly))));
      ASSERT_EQ(::chmod(Path(c.readOnly).c_str(), 0555), 0);
    }
    QProcess p;
    Start(p, Path(c.tmp), nobody,
          {"--base-dir", QString::fromStdString(Path(c.base)), "--headless", "--simulate-bypass",
           "--sim-speed", "8", "--sim-time-scale", "10", "--cycles", "2"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode) << err;
    const auto presented = journaltest::PresentedRows(out);
    ASSERT_EQ(presented.size(), 2u) << out;

    if (!c.problem) {
      EXPECT_EQ(Count(err, "Data cannot be saved"), 0) << err;
      EXPECT_EQ(Count(out, "cannot be"), 0) << out;
      const auto saved = journaltest::SavedRows(QString::fromStdString(Path(c.base)));
      EXPECT_EQ(saved.size(), 2u);
      EXPECT_EQ(QDir(QString::fromStdString(Path(c.base) + "/Userdata/Logs"))
                    .entryList({"*.log"}, QDir::Files)
                    .size(),
                1);
      continue;
    }
    // Told once, at start-up, before any cycle; also in the log.
    const std::string reason =
        c.fileInTheWay ? "a file of that name is in the way" : "Permission denied";
    const std::string told =
        "Data cannot be saved: the folder " + Path(c.problem) + " cannot be made (" + reason + ").";
    EXPECT_EQ(Count(err, "zenkar-pro: " + told), 1) << err;
    EXPECT_EQ(Count(err, "Data cannot be saved"), 1) << err;
    EXPECT_LT(out.find(told), out.find("░ Instruments ░")) << out;
    if (c.exitCode == 3) {
      const auto rows = UnsavedRows();
      ASSERT_EQ(rows.size(), 2u);
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Number, int(i) + 1);
        EXPECT_TRUE(journaltest::SameValue(presented[i].SensorVoltage, rows[i].SensorVoltage));
      }
      EXPECT_NE(err.find("); 2 rows written to " + Path(c.tmp) + "/zenkar-pro_unsaved_"),
                std::string::npos)
          << err;
    } else {
      EXPECT_NE(err.find(", and 2 rows could not be written to " + Path(c.tmp) +
                         " either (Path not found (zenkar-pro_unsaved_"),
                std::string::npos)
          << err;
      EXPECT_NE(err.find("): 2 rows lost."), std::string::npos) << err;
    }
    if (c.readOnly) ::chmod(Path(c.readOnly).c_str(), 0755);
  }
}

// In the window, where every message is a modal box: the signal comes while one is open.
struct TSignalCase {
  const char* name;
  QStringList extra;
  std::string openBox;  // the box open when the signal comes
  int boxes;            // ... the how-many-th of them
  std::string routed;   // a box after the signal, on standard error instead
};

TEST_F(DataFolder, ATerminationSignalEndsTheWindowWhateverBoxIsOpen) {
  const TSignalCase cases[] = {
      // The second comes after the first row; the first one's save has more boxes to show.
      {"an autosave that fails",
       {"--test-hook", "autosave-every=1"},
       "Could not create 'Userdata' folder",
       2,
       "Could not create 'Userdata\\Autosave' folder"},
      {"the close's question",
       {"--cycles", "1"},
       "The closing save failed: ",
       1,
       "The closing save failed ("},
  };
  FileInTheWay("b/Userdata");
  for (const TSignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyTmp();
    QProcess p;
    Start(p, Path("tmp"), false,
          QStringList{"--base-dir", QString::fromStdString(Path("b")), "--simulate", "--sim-speed",
                      "8", "--sim-time-scale", "10", "--set", "ButtonRun", "--test-hook",
                      "report-dialogs=1"} +
              c.extra);
    std::string err;
    const bool open = testsupport::ReadUntil(
        p, QProcess::StandardError, err,
        [&](const std::string& e) {
          return Count(e, "test hook: dialog: " + c.openBox) >= c.boxes;
        },
        90000);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError().toStdString();
    ASSERT_TRUE(open) << err;
    // The start-up box was shown in the window.
    EXPECT_EQ(Count(err, "test hook: dialog: Data cannot be saved: the folder " + Path("b") +
                             "/Userdata cannot be made (a file of that name is in the way)."),
              1)
        << err;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 3) << err;
    EXPECT_EQ(Count(err, "the close did not end"), 0) << err;
    const auto rows = UnsavedRows();
    ASSERT_GE(rows.size(), 1u);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Number, int(i) + 1);
    EXPECT_NE(err.find("zenkar-pro: The closing save failed (Path not found ("), std::string::npos)
        << err;
    EXPECT_NE(err.find("zenkar-pro: " + c.routed), std::string::npos) << err;
  }
}

}  // namespace
