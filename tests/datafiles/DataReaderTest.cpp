// Reading data files back: hand-written lines, files the program's own writer made (also with a
// decimal comma), joined hour files and runs, damaged input, a 2 GB line without an end, a
// sparse terabyte, running out of memory and files that are not regular.
#include "datafiles/DataReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "chart/data/RtVectors.h"
#include "tests/support/ScopedFormatSettings.h"
#include "tests/support/ScopedLocale.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader = DataFileHeader();
// Row 1 as the writer lays it out, and as the export gives it back.
const std::string kWritten =
    "                   1;                   0;  24-05-17 14:35:07:250;              0.0025;"
    "              0.0025;             -1.5E-6;                1E-5;    1234.56789012346\r\n";
const std::string kRow1 =
    "1,2024-05-17T14:35:07.250,0,0.0025,0.0025,-1.5E-6,1E-5,1234.56789012346,\r\n";

struct Vectors {
  TRtDoubleVector time, seconds, sensor, setpoint, pumpV, pumpI, temperature;
  TGraphVectors Graph() {
    return {&time, &seconds, &sensor, &pumpV, &pumpI, &temperature, &setpoint};
  }
  TDataColumns Columns() { return ColumnsOf(Graph()); }
  std::string Written() {
    std::string out = DataFileHeader();
    for (int i = 0; i < time.Count(); ++i) out += DataFileLine(Columns(), i);
    return out;
  }
};

// The rows of bytes as the export writes them, in file order (without runs: the last field is
// empty).
std::string Csv(const std::string& bytes, TSkippedLines& skipped) {
  TDataRows rows;
  ParseDataFile(bytes, rows, skipped, "/data/2024-05-17_14.txt");
  std::string out;
  for (size_t i = 0; i < rows.Count(); ++i) out += CsvLine(rows, TRunSpans(), i);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::string expected;  // the rows as CSV, or the reason a line is left out
};

class ReadableLines : public ::testing::TestWithParam<Case> {};

TEST_P(ReadableLines, GiveTheRow) {
  TSkippedLines skipped;
  EXPECT_EQ(Csv(GetParam().bytes, skipped), GetParam().expected);
  EXPECT_EQ(skipped.Count, 0) << skipped.Reason;
}

INSTANTIATE_TEST_SUITE_P(
    DataFileReader, ReadableLines,
    ::testing::Values(
        Case{"Written", kHeader + kWritten, kRow1},
        // The writer's lines end; a person's last line may not.
        Case{"NoHeaderNoLineEnd", kWritten.substr(0, kWritten.size() - 2), kRow1},
        Case{"LfBomBlankLines",
             "\xEF\xBB\xBF" + kHeader.substr(0, 171) + "\n\n  \n" + kWritten.substr(0, 170) + "\n",
             kRow1},
        Case{"CommaDotsBlanksTrailingSemicolon",
             "  1 ;\t0 ; 24-05-17  14.35.07.250 ;0,0025;0,0025;-1,5E-6;1E-5;1234,56789012346;  ",
             kRow1},
        Case{"NoTemperature", "7;12.75;99-12-31 23:59:59:999;-0.5;+1E15;123456789012345;0;\r\n",
             "7,2099-12-31T23:59:59.999,12.75,-0.5,1E15,123456789012345,0,,\r\n"},
        Case{"FourDigitYearNoMilliseconds", "7;1;2024-02-29 00:00:00;1;2;3;4;;",
             "7,2024-02-29T00:00:00.000,1,1,2,3,4,,\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class UnreadableLines : public ::testing::TestWithParam<Case> {};

// Each bad line is left out and counted, the good line after it read; the first bad line is
// named with its file, line number and reason.
TEST_P(UnreadableLines, AreSkippedAndCounted) {
  const std::string& line = GetParam().bytes;
  TSkippedLines skipped;
  EXPECT_EQ(Csv(kHeader + line + "\r\n" + line + "\n" + kWritten, skipped), kRow1);
  EXPECT_EQ(skipped.Count, 2);
  EXPECT_EQ(skipped.File, "/data/2024-05-17_14.txt");
  EXPECT_EQ(skipped.Line, 2);
  EXPECT_EQ(skipped.Reason, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DataFileReader, UnreadableLines,
    ::testing::Values(
        Case{"Cut", "   12;  3.5;  24-05-17 14:3", "8 fields expected, 3 found"},
        Case{"TooMany", "1;0;24-05-17 14:35:07:250;1;2;3;4;5;6", "8 fields expected, 9 found"},
        Case{"Row", "-1;0;24-05-17 14:35:07:250;1;2;3;4;5",
             "the row number \"-1\" is not a whole number"},
        Case{"NoLeapDay", "1;0;23-02-29 14:35:07:250;1;2;3;4;5",
             "the date-time \"23-02-29 14:35:07:250\" is not of the form yy-mm-dd hh:nn:ss:zzz"},
        Case{"Hour24", "1;0;24-05-17 24:00:00:000;1;2;3;4;5",
             "the date-time \"24-05-17 24:00:00:000\" is not of the form yy-mm-dd hh:nn:ss:zzz"},
        Case{"Grouped", "1;0;24-05-17 14:35:07:250;1;2;3;1 234,5;5",
             "the pump current \"1 234,5\" is not a number"},
        Case{"Junk", "1;0;24-05-17 14:35:07:250;0.0.1;2;3;4;\x01\xBA",
             "the sensor voltage \"0.0.1\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFileReader, DamagedInputLosesOnlyItsOwnLines) {
  std::mt19937 rng(7);
  std::string junk(100000, '\0');
  for (char& c : junk) c = char(rng());
  TSkippedLines skipped;
  EXPECT_EQ(Csv(kWritten + junk + "\n" + kWritten, skipped), kRow1 + kRow1);
  EXPECT_GT(skipped.Count, 0);
  // A file cut while the program wrote its last line: no cut value is taken.
  skipped = {};
  EXPECT_EQ(Csv(kWritten + kWritten.substr(0, kWritten.size() - 9), skipped), kRow1);
  EXPECT_EQ(skipped.Reason, "the line is cut off");
  EXPECT_EQ(SkippedLinesText(skipped),
            "Left out 1 line that could not be read; the first is line 2 of "
            "/data/2024-05-17_14.txt: the line is cut off.");
}

// A 2 GB line without an end, fed as it would stream from a file: never held, one line skipped,
// and the line after it still read.
TEST(DataFileReader, EndlessLineIsNotHeld) {
  TDataRows rows;
  TSkippedLines skipped;
  TDataFileParser parser(rows, skipped, "big.txt");
  const std::string chunk(1 << 20, 'x');
  size_t held = 0;
  for (int i = 0; i < 2048; ++i) {
    parser.Feed(chunk);
    held = std::max(held, parser.HeldBytes());
  }
  EXPECT_LE(held, TDataFileParser::kMaxLine);
  parser.Feed("\n" + kWritten.substr(0, 50));
  parser.Feed(kWritten.substr(50));
  parser.Feed(chunk);  // and one more, cut by the end of the file
  parser.Finish();
  EXPECT_EQ(rows.Count(), 1u);
  EXPECT_EQ(skipped.Count, 2);
  EXPECT_EQ(skipped.Reason, "the line is longer than 65536 characters");
}

// Rows (row number, local date-time, elapsed seconds) in file order; the join's order as row
// numbers with the run's start.
struct JoinCase {
  const char* name;
  std::vector<std::tuple<int64_t, const char*, double>> rows;
  std::vector<std::pair<int64_t, const char*>> joined;
  size_t duplicates;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.name;
}

class JoinedRows : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinedRows, KeepEachRunInItsOwnOrder) {
  TDataRows r;
  for (const auto& [row, time, seconds] : GetParam().rows) {
    double t = 0;
    int y, mo, d, h, mi, sec;
    ASSERT_EQ(std::sscanf(time, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec), 6);
    t = EncodeDateTime(y, mo, d, h, mi, sec, 250);
    r.Row.push_back(row);
    r.Time.push_back(t);
    r.Seconds.push_back(seconds);
    for (auto* c : {&r.SensorVoltage, &r.Setpoint, &r.PumpVoltage, &r.PumpCurrent, &r.Temperature})
      c->push_back(double(row));
  }
  TRunSpans runs;
  EXPECT_EQ(JoinRows(r, &runs), GetParam().duplicates);
  std::vector<std::pair<int64_t, std::string>> joined;
  TFormatSettings fs;
  for (size_t i = 0; i < r.Count(); ++i) {
    joined.emplace_back(r.Row[i],
                        FormatDateTime("yyyy-mm-dd hh:nn:ss", runs.Start[runs.RunOf(i)], fs));
    EXPECT_EQ(r.PumpCurrent[i], double(r.Row[i]));  // every column moved with its row
  }
  std::vector<std::pair<int64_t, std::string>> expected;
  for (const auto& [row, start] : GetParam().joined) expected.emplace_back(row, start);
  EXPECT_EQ(joined, expected);
}

INSTANTIATE_TEST_SUITE_P(
    DataFileReader, JoinedRows,
    ::testing::Values(
        // Written across the end of summer time: the clock goes back from 02:59 to 02:00, the
        // seconds with it.
        JoinCase{"ClockSetBack",
                 {{1, "2024-10-27 02:30:00", 0},
                  {2, "2024-10-27 02:45:00", 900},
                  {3, "2024-10-27 02:00:00", -1800},
                  {4, "2024-10-27 02:15:00", -900},
                  {5, "2024-10-27 02:30:00", 0}},
                 {{1, "2024-10-27 02:30:00"},
                  {2, "2024-10-27 02:30:00"},
                  {3, "2024-10-27 02:30:00"},
                  {4, "2024-10-27 02:30:00"},
                  {5, "2024-10-27 02:30:00"}},
                 0},
        // Two runs of one folder, a later run's file first, and a Save all repeating rows:
        // runs by their start, rows by number, a repeated row once.
        JoinCase{"TwoRunsAndRepeatedRows",
                 {{1, "2024-05-17 11:00:00", 0},
                  {2, "2024-05-17 11:00:10", 10},
                  {2, "2024-05-17 09:00:10", 10},
                  {1, "2024-05-17 09:00:00", 0},
                  {3, "2024-05-17 09:00:20", 20},
                  {1, "2024-05-17 09:00:00", 0},
                  {2, "2024-05-17 09:00:10", 10}},
                 {{1, "2024-05-17 09:00:00"},
                  {2, "2024-05-17 09:00:00"},
                  {3, "2024-05-17 09:00:00"},
                  {1, "2024-05-17 11:00:00"},
                  {2, "2024-05-17 11:00:00"}},
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFileReader, RowNumbersAsRuns) {
  TRowNumbers numbers;
  const std::vector<int64_t> rows{1, 2, 9, 3, 1, 2};
  numbers.Assign(rows);
  EXPECT_EQ(numbers.Runs(), 4u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(numbers.At(i), rows[i]) << i;
}

class DataFolder : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zk_reader_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// Three hours of autosaves and a Save all of the same run, written in the plain locale and in
// German: read together as one run, every row once, the same bytes when written again.
TEST_P(DataFolder, HourFilesAndSaveAllJoinIntoOneRun) {
  const bool german = std::string(GetParam()) == "de_DE.UTF-8";
  ScopedLocale locale(GetParam());
  ScopedFormatSettings settings(TFormatSettings::FromLocale(german ? "de_DE" : "C"));
  ASSERT_EQ(FormatSettings().DecimalSeparator, german ? "," : ".");
  std::mt19937_64 rng(3);
  std::normal_distribution<double> noise(0, 1);
  Vectors v;
  int saved = 0;
  for (int i = 0; i < 7200; ++i) {
    const double s = i * 1.5 + 0.001 * std::abs(noise(rng));
    v.time.Add(EncodeDateTime(2024, 5, 17, 14, 0, 0) + s / 86400);
    v.seconds.Add(s);
    v.sensor.Add(0.025 + 1e-5 * noise(rng));
    v.setpoint.Add(0.025);
    v.pumpV.Add(-0.31 * std::pow(10.0, int(rng() % 20) - 10));
    v.pumpI.Add(1.2e-4 + 1e-7 * noise(rng));
    v.temperature.Add(i % 5 == 0 ? 700 + noise(rng) : 0);
    if (i % 5 != 0) v.temperature.AddOutlier(i);
    if (i % 2400 == 2399) {
      ASSERT_TRUE(Autosave(dir_, v.Columns(), saved, v.time.GetValue(i), {}).ok);
    }
  }
  ASSERT_TRUE(SaveAll(dir_, v.Columns(), EncodeDateTime(2024, 5, 17, 17, 1, 0), {}).ok);
  std::ofstream(dir_ + "/Userdata/Autosave/notes.dat") << "not a data file\n";
  fs::create_directory(dir_ + "/Userdata/Autosave/sub.txt");
  const auto before = fs::last_write_time(dir_ + "/Userdata/Autosave/2024-05-17_15.txt");

  TReadProgress progress;
  TDataRead read = ReadDataFiles({dir_ + "/Userdata/Autosave", dir_ + "/Userdata"}, &progress);
  ASSERT_TRUE(read.Ok) << read.Error;
  const std::string a = dir_ + "/Userdata/Autosave/2024-05-17_";
  EXPECT_EQ(read.Files, (std::vector<std::string>{a + "14.txt", a + "15.txt", a + "16.txt",
                                                  dir_ + "/Userdata/2024-05-17_17_01.txt"}));
  EXPECT_EQ(read.Duplicates, 7200u);
  EXPECT_EQ(read.Skipped.Count, 0);
  EXPECT_EQ(progress.Done.load(), progress.Total.load());
  TRowNumbers numbers;
  numbers.Assign(read.Rows.Row);
  EXPECT_EQ(numbers.Runs(), 1u);
  EXPECT_EQ(numbers.At(7199), 7200);
  Vectors back;
  MoveRowsInto(read.Rows, back.Graph());
  EXPECT_EQ(back.temperature.Outliers().Count(), 5760);
  EXPECT_EQ(back.Written(), v.Written());
  EXPECT_EQ(fs::last_write_time(dir_ + "/Userdata/Autosave/2024-05-17_15.txt"), before);
}

INSTANTIATE_TEST_SUITE_P(DataFileReader, DataFolder, ::testing::Values("C", "de_DE.UTF-8"),
                         LocaleParamName);

TEST_F(DataFolder, FolderWithoutDataFilesAndCancelledReading) {
  fs::create_directory(dir_ + "/empty");
  std::ofstream(dir_ + "/empty/a.journal") << "x";
  EXPECT_EQ(ReadDataFiles({dir_ + "/empty"}).Error,
            "Cannot read " + dir_ + "/empty: no data files (*.txt) in this folder");
  std::ofstream(dir_ + "/a.txt") << kWritten;
  TReadProgress cancelled;
  cancelled.Cancel = true;
  const TDataRead r = ReadDataFiles({dir_ + "/a.txt"}, &cancelled);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Ok);
}

// Two runs written into one folder by the program's writer: exported apart, each run's seconds
// as it wrote them, its start in the last column.
TEST_F(DataFolder, RunsOfOneFolderStayApart) {
  ScopedFormatSettings settings(TFormatSettings::FromLocale("C"));
  for (const int hour : {11, 9}) {
    Vectors v;
    for (int i = 0; i < 3; ++i) {
      v.time.Add(EncodeDateTime(2024, 5, 17, hour, 0, 0, 250) + i * 10.0 / 86400);
      for (auto* c : {&v.seconds, &v.sensor, &v.setpoint, &v.pumpV, &v.pumpI, &v.temperature})
        c->Add(i * 10.0);
    }
    int saved = 0;
    ASSERT_TRUE(Autosave(dir_, v.Columns(), saved, v.time.GetValue(0), {}).ok);
  }
  const TDataRead read = ReadDataFiles({dir_ + "/Userdata/Autosave"});
  ASSERT_TRUE(read.Ok) << read.Error;
  ASSERT_EQ(read.Runs.Count(), 2u);
  const std::string out = dir_ + "/out.csv";
  ASSERT_TRUE(ExportCsv(out, read.Rows, read.Runs, read.Files).ok);
  std::ifstream f(out, std::ios::binary);
  const std::string csv((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(csv,
            "row,time,seconds,sensor_voltage_V,setpoint_V,pump_voltage_V,pump_current_A,"
            "temperature_C,run\r\n"
            "1,2024-05-17T09:00:00.250,0,0,0,0,0,0,2024-05-17T09:00:00\r\n"
            "2,2024-05-17T09:00:10.250,10,10,10,10,10,10,2024-05-17T09:00:00\r\n"
            "3,2024-05-17T09:00:20.250,20,20,20,20,20,20,2024-05-17T09:00:00\r\n"
            "1,2024-05-17T11:00:00.250,0,0,0,0,0,0,2024-05-17T11:00:00\r\n"
            "2,2024-05-17T11:00:10.250,10,10,10,10,10,10,2024-05-17T11:00:00\r\n"
            "3,2024-05-17T11:00:20.250,20,20,20,20,20,20,2024-05-17T11:00:00\r\n");
  // Many pieces: every row once.
  TDataRows many;
  for (int i = 0; i < 30000; ++i) {
    many.Row.push_back(i + 1);
    for (auto* c : {&many.Time, &many.Seconds, &many.SensorVoltage, &many.Setpoint,
                    &many.PumpVoltage, &many.PumpCurrent, &many.Temperature})
      c->push_back(i);
  }
  ASSERT_TRUE(ExportCsv(out, many, TRunSpans()).ok);
  size_t bytes = CsvHeader().size();
  for (size_t i = 0; i < many.Count(); ++i) bytes += CsvLine(many, TRunSpans(), i).size();
  EXPECT_EQ(fs::file_size(out), bytes);
  // Never onto a file it read.
  const std::string input = read.Files.front();
  const auto before = fs::file_size(input);
  const TSaveResult onto = ExportCsv(input, read.Rows, read.Runs, read.Files);
  EXPECT_FALSE(onto.ok);
  EXPECT_EQ(onto.message, "One of the data files read (2024-05-17_09.txt)");
  EXPECT_EQ(fs::file_size(input), before);
}

// A sparse file of a terabyte (a line, a hole, a line): neither its size held in memory nor its
// hole read.
TEST_F(DataFolder, ATerabyteSparseFileIsReadByItsData) {
  const std::string big = dir_ + "/big.txt";
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const off_t tb = off_t(1) << 40;
  const std::string last = "\n" + kWritten;
  ASSERT_EQ(::pwrite(fd, kWritten.data(), kWritten.size(), 0), ssize_t(kWritten.size()));
  const bool sparse = ::pwrite(fd, last.data(), last.size(), tb) == ssize_t(last.size()) &&
                      ::lseek(fd, off_t(1) << 20, SEEK_DATA) == tb;
  ::close(fd);
  if (!sparse) GTEST_SKIP() << "no sparse files of a terabyte here";
  TReadProgress progress;
  const TDataRead read = ReadDataFiles({big}, &progress);
  ASSERT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Rows.Count(), 1u);  // the same row twice
  EXPECT_EQ(read.Duplicates, 1u);
  EXPECT_EQ(read.Skipped.Count, 1);
  EXPECT_EQ(read.Skipped.Reason, "the line is longer than 65536 characters");
  EXPECT_EQ(progress.Done.load(), progress.Total.load());
}

// Memory that runs out while a file is read is a reason, not the end of the program.
TEST_F(DataFolder, RunningOutOfMemoryIsAReason) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer's allocator ends the process when memory runs out";
#endif
  const std::string big = dir_ + "/big.txt";
  std::ofstream(big) << kWritten;
  fs::resize_file(big, uintmax_t(10) << 30);
  EXPECT_EXIT(
      {
        // Room for little more than the program is now: the rows reserved do not fit.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit l{};
        l.rlim_cur = l.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (8u << 20);
        ::setrlimit(RLIMIT_AS, &l);
        const TDataRead read = ReadDataFiles({big});
        std::fprintf(stderr, "%s\n", read.Error.c_str());
        std::_Exit(read.Ok ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "Cannot read .*/big.txt: not enough memory");
}

// Only regular files are read: a device or a pipe could keep the reading waiting for ever (here a
// writer is ready to fill the pipe once it is opened).
TEST_F(DataFolder, OnlyRegularFilesAreRead) {
  const std::string fifo = dir_ + "/pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    (void)!::write(fd, kWritten.data(), kWritten.size());
    ::close(fd);
  });
  for (const std::string& path : {std::string("/dev/null"), fifo}) {
    const TDataRead read = ReadDataFiles({path});
    EXPECT_FALSE(read.Ok);
    EXPECT_EQ(read.Error, "Cannot read " + path + ": not a regular file");
  }
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
  writer.join();
  ::close(reader);
  // Nothing read although lines were there is no run either.
  std::ofstream(dir_ + "/notes.txt") << "Sample 42, oxidised\nweighed twice\n";
  const TDataRead notes = ReadDataFiles({dir_ + "/notes.txt"});
  EXPECT_FALSE(notes.Ok);
  EXPECT_EQ(notes.Error, "Cannot read " + dir_ +
                             "/notes.txt: no data row in it. Left out 2 lines that could not be "
                             "read; the first is line 1 of " +
                             dir_ + "/notes.txt: 8 fields expected, 1 found.");
  std::ofstream(dir_ + "/header.txt") << kHeader;
  EXPECT_TRUE(ReadDataFiles({dir_ + "/header.txt"}).Ok);
}

}  // namespace
