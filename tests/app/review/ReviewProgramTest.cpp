// The program's review modes, run as a user runs them: --export-csv read back with Python's csv
// module, exports refused with a reason, the headless screenshot, --open beside a main window
// without instruments, and paths that cannot be read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/app/review/RunFiles.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/ScopedFormatSettings.h"
#include "tests/support/WaitUntil.h"

namespace {

using reviewtest::MadeRun;

// What one finished child process left: its exit code, or -1 when it timed out or did not exit
// normally, and all it wrote to standard output and standard error.
struct Result {
  int rc = -1;
  std::string out, err;
};

// Runs the program under test by default; a caller can name another executable, found through the
// search path, as the Python read-back below does with "python3".
Result RunProgram(const QStringList& args, const char* program = ZK_PROGRAM_PATH) {
  QProcess p;
  p.start(QString::fromLatin1(program), args);
  Result r;
  // After 60 s without an end, the result keeps rc -1 and empty output, so every caller's check on
  // rc fails instead of hanging.
  if (!p.waitForFinished(60000)) return r;
  r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// Every record as "row|yyyy-mm-dd hh:nn:ss.zzz|repr(value)|...|run start" ("None" for an
// empty field), after the header line as it stands.
constexpr const char* kReadBack = R"(
import csv, datetime, sys
with open(sys.argv[1], newline='') as f:
    records = csv.reader(f, strict=True)
    print('|'.join(next(records)))
    for r in records:
        t = datetime.datetime.fromisoformat(r[1])
        values = [repr(float(x)) if x != '' else 'None' for x in r[2:8]]
        stamp = t.strftime('%Y-%m-%d %H:%M:%S.') + '%03d' % (t.microsecond // 1000)
        run = datetime.datetime.fromisoformat(r[8]).strftime('%Y-%m-%d %H:%M:%S')
        print('|'.join([str(int(r[0])), stamp] + values + [run]))
)";

class ReviewProgram : public ::testing::Test {
 protected:
  // The application object must exist before any test builds widgets or runs the program, and a
  // temporary folder that could not be made would make every path below meaningless.
  void SetUp() override {
    wintest::App();
    ASSERT_TRUE(dir_.isValid());
  }
  std::string Base() const { return dir_.path().toStdString(); }
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  // Each test gets a fresh folder, removed with the fixture, used as base directory and as the
  // place for outputs.
  QTemporaryDir dir_;
};

// std::getline yields no piece after a trailing separator, so Python's 301 printed lines, each
// ending in '\n', split into 301 parts, not 302.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

// Two hour files written with a decimal comma and "." in the time, exported and read back by
// Python: every value equals the one in the data files.
TEST_F(ReviewProgram, ExportedCsvReadsBackInPython) {
  // Its 300 rows are the expected values; the second Autosave writes its columns, so rows and
  // stamps come from the same object.
  const MadeRun run(300, EncodeDateTime(2026, 12, 13, 14, 58, 20, 250),
                    [](int i) { return i % 9; });
  {
    // The comma and "." time separator hold only inside this block, while the hour files are
    // written; the export runs later in a separate process.
    TFormatSettings comma = ScopedFormatSettings::DecimalComma();
    comma.TimeSeparator = ".";
    ScopedFormatSettings settings(comma);
    int start = 0;
    // Built like run, with the same start and values, so its 100 rows are the same as run's first
    // 100.
    MadeRun first(100, EncodeDateTime(2026, 12, 13, 14, 58, 20, 250), [](int i) { return i % 9; });
    // The same start variable goes to both Autosave calls, which end at 14:59 and 15:01, so the
    // rows land in two hour files.
    ASSERT_TRUE(
        Autosave(Base(), first.Columns(), start, EncodeDateTime(2026, 12, 13, 14, 59), {}).ok);
    ASSERT_TRUE(Autosave(Base(), run.Columns(), start, EncodeDateTime(2026, 12, 13, 15, 1), {}).ok);
  }
  const QString csvPath = Path("out.csv");
  const Result r = RunProgram(
      {"--open", QString::fromStdString(Base() + "/Userdata/Autosave"), "--export-csv", csvPath});
  ASSERT_EQ(r.rc, 0) << r.err;
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const std::string bytes = csv.readAll().toStdString();
  // 301 line ends: the header plus 300 rows, and each is CRLF since the '\r' count must match.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 301);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
            std::count(bytes.begin(), bytes.end(), '\r'));
  // Whatever the writing settings, the export uses '.' decimals, ISO stamps with 'T' and
  // milliseconds, and the run's start in the last column.
  const std::string start =
      "row,time,seconds,sensor_voltage_V,setpoint_V,pump_voltage_V,pump_current_A,"
      "temperature_C,run\r\n1,2026-12-13T14:58:20.250,0,0.025,0.025,-0.3,0.0001,700.25,"
      "2026-12-13T14:58:20\r\n2,";
  EXPECT_EQ(bytes.substr(0, start.size()), start);

  // Python's strict csv reader fails on any malformed quoting, so rc 0 already shows the file
  // parses as CSV.
  const Result py = RunProgram({"-c", kReadBack, csvPath}, "python3");
  ASSERT_EQ(py.rc, 0) << py.err;
  const std::vector<std::string> lines = Split(py.out, '\n');
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0],
            "row|time|seconds|sensor_voltage_V|setpoint_V|pump_voltage_V|pump_current_A|"
            "temperature_C|run");
  // Default settings format the expected time and values here, independent of the comma settings
  // the files were written with.
  TFormatSettings dot;
  const TRtDoubleVector* values[] = {&run.seconds, &run.sensor, &run.setpoint, &run.pumpV,
                                     &run.pumpI};
  // f[0] row number, f[1] time, f[2..6] the five vectors in values' order, f[7] temperature, f[8]
  // run start.
  for (int i = 0; i < 300; ++i) {
    const std::vector<std::string> f = Split(lines[size_t(i) + 1], '|');
    ASSERT_EQ(f.size(), 9u) << lines[size_t(i) + 1];
    EXPECT_EQ(f[8], "2026-12-13 14:58:20");
    EXPECT_EQ(f[0], std::to_string(i + 1));
    EXPECT_EQ(f[1], FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", run.time.GetValue(i), dot));
    // The data file holds 15 significant digits.
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(std::strtod(f[size_t(k) + 2].c_str(), nullptr),
                std::strtod(FloatToStr(values[k]->GetValue(i), dot).c_str(), nullptr))
          << "row " << i + 1 << " column " << k;
    // An outlier temperature is exported as an empty field, which the script prints as None.
    if (run.temperature.IsOutlier(i))
      EXPECT_EQ(f[7], "None");
    else
      EXPECT_EQ(std::strtod(f[7].c_str(), nullptr), run.temperature.GetValue(i));
  }
}

// Exports that cannot be made end with exit code 1 and the reason, and leave the files as they
// were: onto one of the files read, nothing but lines that are no rows (a notes file, the hole of
// a sparse terabyte), a pipe.
struct RefusedCase {
  const char* name;
  // Builds the input inside the case's own temporary folder and returns the path given to --open.
  std::function<std::string(const std::string& dir)> make;  // the input; empty: skip the case
  // With "" the export targets the input path itself; otherwise a file named this in the same
  // folder.
  const char* out;                                          // "" : the input itself
  std::string told;  // on standard error, "IN" standing for the input
};

TEST_F(ReviewProgram, ExportsThatCannotBeMadeSaySoWithExitCode1) {
  // Five rows of constant values are enough, since every case expects a refusal.
  const MadeRun run(5, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const RefusedCase cases[] = {
      {"onto its own input",
       [&](const std::string& dir) {
         return reviewtest::SaveAllOf(run, dir, EncodeDateTime(2024, 5, 17, 10));
       },
       "", "zenkar-pro: could not write IN: One of the data files read (2024-05-17_10_00.txt)\n"},
      {"no data row",
       [](const std::string& dir) {
         // A single line with one field, where 8 are expected, so the folder holds no data row.
         std::ofstream(dir + "/notes.txt") << "weighed twice\n";
         return dir;
       },
       "out.csv",
       "zenkar-pro: Cannot read IN: no data row in it. Left out 1 line that could not be read; "
       "the first is line 1 of IN/notes.txt: 8 fields expected, 1 found.\n"},
      {"a sparse terabyte",
       [](const std::string& dir) {
         const std::string big = dir + "/big.txt";
         // ftruncate to 1 << 40 bytes makes a terabyte file; SEEK_DATA failing with ENXIO confirms
         // it is all hole, using no disk.
         const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
         const bool made = fd >= 0 && ::ftruncate(fd, off_t(1) << 40) == 0 &&
                           ::lseek(fd, 0, SEEK_DATA) < 0 && errno == ENXIO;
         ::close(fd);
         // Where the filesystem cannot make such a file, the empty path tells the loop to skip the
         // case.
         return made ? big : std::string();
       },
       "out.csv",
       "zenkar-pro: Cannot read IN: no data row in it. Left out 1 line that could not be read; "
       "the first is line 1 of IN: the line is longer than 65536 characters.\n"},
      {"a pipe",
       [](const std::string& dir) {
         ::mkfifo((dir + "/pipe.txt").c_str(), 0600);
         // A FIFO that nothing writes to; the program must refuse it as not a regular file.
         return dir + "/pipe.txt";
       },
       "out.csv", "zenkar-pro: Cannot read IN: not a regular file\n"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const std::string in = c.make(dir.path().toStdString());
    if (in.empty()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": no sparse files of a terabyte here\n";
      continue;
    }
    const std::string out = *c.out ? dir.filePath(c.out).toStdString() : in;
    // Inode and size before and after show the input was neither replaced by a rename nor
    // truncated or extended.
    struct stat before {};
    ::stat(in.c_str(), &before);
    const Result r = RunProgram(
        {"--open", QString::fromStdString(in), "--export-csv", QString::fromStdString(out)});
    EXPECT_EQ(r.rc, 1) << r.err;
    std::string told = c.told;
    // Every IN in the expected message becomes the real input path, which differs per temporary
    // folder.
    for (size_t at; (at = told.find("IN")) != std::string::npos;) told.replace(at, 2, in);
    EXPECT_EQ(r.err, told);
    struct stat after {};
    ::stat(in.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    // A refused export must not leave a partial output file behind.
    if (*c.out) {
      EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
    }
  }
}

TEST_F(ReviewProgram, HeadlessScreenshotOfBothGraphs) {
  const MadeRun run(300, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const std::string file = reviewtest::SaveAllOf(run, Base(), EncodeDateTime(2024, 5, 17, 10));
  const QString shot = Path("shot.png");
  // "--set CheckBoxRateOfChange" ticks that box before the shot, so both graphs are drawn into the
  // 1200 by 800 image.
  const Result r =
      RunProgram({"--headless", "--base-dir", dir_.path(), "--open", QString::fromStdString(file),
                  "--screenshot", shot, "--set", "CheckBoxRateOfChange"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const QImage img(shot);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(1200, 800));
  // The pump current's blue and the sensor voltage's green are both drawn.
  int blue = 0, green = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Alpha is masked off so only exact RGB matches count: pure 0x0000FF for the pump current
      // and 0x00C000 for the sensor voltage.
      const QRgb c = img.pixel(x, y) & 0xFFFFFF;
      blue += c == 0x0000FF;
      green += c == 0x00C000;
    }
  // Over 1000 pixels each means a drawn curve, not a legend mark or a stray pixel.
  EXPECT_GT(blue, 1000);
  EXPECT_GT(green, 1000);
  // No instruments, no files of a run.
  EXPECT_FALSE(QFile::exists(dir_.filePath("Userdata/Logs")));
}

// --open: the main window without instruments beside the review; no Run. Closed by SIGTERM.
TEST_F(ReviewProgram, OpenShowsTheMainWindowWithoutInstruments) {
  const MadeRun run(50, EncodeDateTime(2024, 5, 17, 9, 0, 0), [](int) { return 1.0; });
  const std::string file = reviewtest::SaveAllOf(run, Base(), EncodeDateTime(2024, 5, 17, 10));
  QProcess p;
  p.start(ZK_PROGRAM_PATH,
          {"--headless", "--base-dir", dir_.path(), "--open", QString::fromStdString(file)});
  std::string out;
  // readAllStandardOutput drains the buffer, so output is appended each poll until the "Opened for
  // review" line has arrived.
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        out += p.readAllStandardOutput().toStdString();
        return out.find("Opened for review: 2024-05-17_10_00.txt: 50 rows\n") != std::string::npos;
      },
      60000))
      << out << p.readAllStandardError().toStdString();
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(60000));
  // Output written between the last poll and the exit is read too, so the absence checks below see
  // everything.
  out += p.readAllStandardOutput().toStdString();
  EXPECT_EQ(p.exitCode(), 0);
  // No program line and no mention of the instrument adapter: --open starts neither a run nor an
  // instrument search.
  EXPECT_EQ(out.find("Program set to run"), std::string::npos) << out;
  EXPECT_EQ(out.find("Prologix"), std::string::npos) << out;
}

struct BadPathCase {
  const char* name;
  // Each "MISSING" becomes a folder that does not exist under the temporary folder, and each "OUT"
  // the path of "out" there.
  QStringList args;  // "MISSING" and "OUT" stand for the paths
};

class UnreadablePath : public ReviewProgram, public ::testing::WithParamInterface<BadPathCase> {};

TEST_P(UnreadablePath, IsNamedOnStandardErrorWithExitCode1) {
  const std::string missing = Base() + "/no such folder";
  QStringList args;
  for (const QString& a : GetParam().args)
    args << (a == "MISSING" ? QString::fromStdString(missing) : a == "OUT" ? Path("out") : a);
  // --base-dir points at the temporary folder, so no mode can touch a real user's data.
  const Result r = RunProgram(QStringList{"--base-dir", dir_.path()} + args);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("zenkar-pro: Cannot read " + missing + ": No such file or directory\n"),
            std::string::npos)
      << r.err;
  // A failed read must leave no screenshot or CSV behind.
  EXPECT_FALSE(QFile::exists(Path("out")));
}

// Each case's name becomes its test name, as in UnreadablePath/ExportCsv.
INSTANTIATE_TEST_SUITE_P(
    ReviewProgram, UnreadablePath,
    ::testing::Values(BadPathCase{"ExportCsv", {"--open", "MISSING", "--export-csv", "OUT"}},
                      BadPathCase{"Screenshot",
                                  {"--headless", "--open", "MISSING", "--screenshot", "OUT"}},
                      BadPathCase{"Open", {"--headless", "--open", "MISSING"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
