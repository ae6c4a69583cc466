// The program on its simulated bench with a data folder that does not exist yet, or cannot be
// made: it is made, or the operator is told once at start-up; a close that cannot save puts the
// rows into a private file of the temporary folder, past links planted there, and ends with a
// code that says so; a termination signal ends the program also while a message box or the
// close's question is open, while standard output is a pipe nobody reads any more, and within
// the bound while a save hangs; --base-dir=~/x is the home folder's x.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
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

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

const QStringList kQuickRun{"--headless", "--simulate-bypass", "--sim-speed",
                            "8",          "--sim-time-scale",  "10"};

// The temporary folder is shared: links planted at every name the fallback file could take
// (its first name, and the temporary names of the second) are neither followed nor written, and
// the file is the owner's alone.
TEST_F(DataFolder, TheFallbackFileFollowsNoPlantedLinkAndIsPrivate) {
  FileInTheWay("b/Userdata");
  EmptyTmp();
  const std::string victim = Path("victim");
  std::ofstream(victim) << "precious";
  QProcess p;
  Start(p, Path("tmp"), false,
        QStringList{"--base-dir", QString::fromStdString(Path("b")), "--cycles", "2"} + kQuickRun);
  ASSERT_TRUE(p.waitForStarted());
  // The program's clock runs ten times faster from its start.
  const std::string pid = std::to_string(p.processId());
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now - 2; t <= now + 1200; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "zenkar-pro_unsaved_%Y-%m-%d_%H_%M_%S", &tm);
    for (const std::string& planted :
         {std::string(name) + ".txt", std::string(name) + ".txt.part-" + pid,
          std::string(name) + "_2.txt.part-" + pid})
      ::symlink(victim.c_str(), (Path("tmp") + "/" + planted).c_str());
  }
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitCode(), 3) << err;
  const std::string said = "2 rows written to ";
  const size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  const size_t end = err.find(".txt", at);
  ASSERT_NE(end, std::string::npos) << err;
  const std::string file = err.substr(at + said.size(), end + 4 - at - said.size());
  EXPECT_EQ(file.rfind(Path("tmp") + "/zenkar-pro_unsaved_", 0), 0u) << file;
  EXPECT_EQ(file.substr(file.size() - 6), "_2.txt") << err;  // the first name was taken
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string rows = Slurp(file);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
  EXPECT_EQ(Slurp(victim), "precious");
  EmptyTmp();
}

// Headless with standard output on a pipe whose reader has gone (a "| tee" ended by Ctrl-C):
// the run goes on, writing its log file, and a termination signal still closes it with every
// row saved.
TEST_F(DataFolder, AClosedStandardOutputEndsNothing) {
  const std::string base = Path("piped");
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  QProcess p;
  p.setChildProcessModifier([w = out[1]] { ::dup2(w, STDOUT_FILENO); });
  Start(p, Path("tmp"), false, QStringList{"--base-dir", QString::fromStdString(base)} + kQuickRun);
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  // Waits a little for the program's end (no event loop runs here to tell it).
  bool ended = false;
  const auto endedNow = [&] { return ended = ended || p.waitForFinished(50); };
  std::string seen;
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));
        return journaltest::PresentedRows(seen).size() >= 2 || endedNow();
      },
      90000));
  ::close(out[0]);
  const auto logged = [&] {
    const QStringList logs =
        QDir(QString::fromStdString(base + "/Userdata/Logs")).entryList({"*.log"}, QDir::Files);
    return logs.size() == 1 ? Slurp(base + "/Userdata/Logs/" + logs[0].toStdString())
                            : std::string();
  };
  const size_t atClose = journaltest::PresentedRows(logged()).size();
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return journaltest::PresentedRows(logged()).size() >= atClose + 2 || endedNow(); },
      90000));
  ASSERT_FALSE(ended) << p.readAllStandardError().toStdString();
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
  EXPECT_EQ(p.exitCode(), 0) << err;
  const auto presented = journaltest::PresentedRows(logged());
  EXPECT_GE(presented.size(), atClose + 2);
  EXPECT_EQ(journaltest::SavedRows(QString::fromStdString(base)).size(), presented.size());
  EXPECT_TRUE(QDir(QString::fromStdString(base + "/Userdata/Autosave"))
                  .entryList({"*.journal"}, QDir::Files)
                  .isEmpty());
}

// A save that hangs where no signal interrupts the main thread: the program has ended at the
// bound with exit code 4, and the journal keeps the rows for the next start.
TEST_F(DataFolder, TheBoundEndsAHangingClose) {
  const std::string base = Path("hung");
  QProcess p;
  Start(p, Path("tmp"), false,
        QStringList{"--base-dir", QString::fromStdString(base), "--test-hook", "autosave-every=3",
                    "--test-hook", "hang-in-autosave=1"} +
            kQuickRun);
  std::string err;
  const bool hung = testsupport::ReadUntil(
      p, QProcess::StandardError, err,
      [](const std::string& e) {
        return e.find("test hook: paused in-autosave") != std::string::npos;
      },
      90000);
  ::kill(pid_t(p.processId()), SIGTERM);
  const bool ended = p.waitForFinished(60000);
  if (!ended) ::kill(pid_t(p.processId()), SIGKILL);
  p.waitForFinished(10000);
  err += p.readAllStandardError().toStdString();
  ASSERT_TRUE(hung) << err;
  ASSERT_TRUE(ended) << "still running 60 s after the signal";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 4) << err;
  EXPECT_NE(err.find("zenkar-pro: the close did not end within 15 s of the termination signal; "
                     "the program ends now.\n"),
            std::string::npos)
      << err;
  const QString autosave = QString::fromStdString(base + "/Userdata/Autosave");
  const QStringList journals = QDir(autosave).entryList({"*.journal"}, QDir::Files);
  ASSERT_EQ(journals.size(), 1);
  // The rows of the autosave cut short, at least.
  const std::string journal = Slurp(autosave.toStdString() + "/" + journals[0].toStdString());
  int rows = 0;
  for (const std::string& line : journaltest::Split(journal, '\n')) rows += line.find(';') == 20;
  EXPECT_GE(rows, 2) << journal;
}

// --base-dir=~/x, as a desktop file or a program without a shell passes it: the home folder's x,
// named whole in the log; the temporary files of saves killed in an earlier run there are gone.
TEST_F(DataFolder, AHomeRelativeBaseDirIsTheHomeFolders) {
  const std::string home = Path("home"), cwd = Path("cwd");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cwd)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "/x/Userdata/Autosave")));
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale[] = {
      home + "/x/Userdata/2024-01-01_00_00.txt.part-" + std::to_string(ended),
      home + "/x/Userdata/Autosave/2024-01-01_00.txt.part-" + std::to_string(ended) + "-2"};
  for (const std::string& f : stale) std::ofstream(f) << "cut";
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(cwd));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(ZK_PROGRAM_PATH, QStringList{"--base-dir=~/x", "--cycles", "1"} + kQuickRun);
  ASSERT_TRUE(p.waitForFinished(60000));
  const std::string out = p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_NE(out.find("Data files go to " + home + "/x/Userdata, settings are read from " + home +
                     "/x/zenkar-pro.ini (the folder given by --base-dir)"),
            std::string::npos)
      << out;
  EXPECT_EQ(journaltest::SavedRows(QString::fromStdString(home + "/x")).size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(cwd + "/~")));
  for (const std::string& f : stale)
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f))) << f;
}

}  // namespace
