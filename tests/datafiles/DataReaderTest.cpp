// Reading data files back: hand-written lines, files the program's own writer made (also with a
// decimal comma), joined hour files, damaged input and a 2 GB line without an end.
#include "datafiles/DataReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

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
    "1,2024-05-17T14:35:07.250,0,0.0025,0.0025,-1.5E-6,1E-5,1234.56789012346\r\n";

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

// The rows of bytes as the export writes them.
std::string Csv(const std::string& bytes, TSkippedLines& skipped) {
  TDataRows rows;
  ParseDataFile(bytes, rows, skipped, "/data/2024-05-17_14.txt");
  Vectors v;
  MoveRowsInto(rows, v.Graph());
  std::string out;
  for (int i = 0; i < v.time.Count(); ++i)
    out += CsvLine(
        v.Columns(), [&](int k) { return rows.Row[size_t(k)]; }, i);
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
             "7,2099-12-31T23:59:59.999,12.75,-0.5,1E15,123456789012345,0,\r\n"},
        Case{"FourDigitYearNoMilliseconds", "7;1;2024-02-29 00:00:00;1;2;3;4;;",
             "7,2024-02-29T00:00:00.000,1,1,2,3,4,\r\n"}),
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

// Any order: time order, then row number; a row twice (same number and date-time) once.
TEST(DataFileReader, JoinOrdersAndDropsRepeatedRows) {
  TDataRows r;
  for (const auto& [row, t] : std::vector<std::pair<int64_t, double>>{
           {3, 2.0}, {1, 1.0}, {2, 1.5}, {1, 1.0}, {1, 3.0}, {2, 1.5}, {9, 1.5}}) {
    r.Row.push_back(row);
    r.Time.push_back(t);
    for (auto* c : {&r.Seconds, &r.SensorVoltage, &r.Setpoint, &r.PumpVoltage, &r.PumpCurrent,
                    &r.Temperature})
      c->push_back(double(row * 10));
  }
  EXPECT_EQ(JoinRows(r), 2u);
  EXPECT_EQ(r.Row, (std::vector<int64_t>{1, 2, 9, 3, 1}));
  EXPECT_EQ(r.Time, (std::vector<double>{1.0, 1.5, 1.5, 2.0, 3.0}));
  EXPECT_EQ(r.PumpCurrent, (std::vector<double>{10, 20, 90, 30, 10}));
  TRowNumbers numbers;
  numbers.Assign(r.Row);
  EXPECT_EQ(numbers.Runs(), 4u);
  for (size_t i = 0; i < r.Count(); ++i) EXPECT_EQ(numbers.At(i), r.Row[i]) << i;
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

}  // namespace
