// Reading data files back: hand-written lines, files the program's own writer made (also with a
// decimal comma), joined hour files, damaged input and a 2 GB line without an end.
#include "app/DataReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chart/data/RtVectors.h"
#include "tests/support/ScopedFormatSettings.h"
#include "tests/support/ScopedLocale.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader = DataFileHeader();
// Row 1 exactly as the writer lays it out.
const std::string kWritten =
    "                   1;                   0;  24-05-17 14:35:07:250;              0.0025;"
    "              0.0025;             -1.5E-6;                1E-5;    1234.56789012346\r\n";

// The row the reader should produce. The time is compared as formatted text and the values
// exactly.
struct Expect {
  int64_t row;
  const char* time;                                             // yyyy-mm-dd hh:nn:ss.zzz
  double seconds, sensor, setpoint, pumpV, pumpI, temperature;  // NaN: missing
};

// Formats with default settings down to milliseconds, so the time check does not depend on
// rounding a double.
std::string TimeText(double t) {
  TFormatSettings fs;
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t, fs);
}

// Compares the row field by field. The temperature needs isnan, because a NaN never compares
// equal, not even to itself.
void ExpectRow(const TDataRows& r, size_t i, const Expect& e) {
  // Stops before indexing past the end when fewer rows were read.
  ASSERT_LT(i, r.Count());
  EXPECT_EQ(r.Row[i], e.row);
  EXPECT_EQ(TimeText(r.Time[i]), e.time);
  EXPECT_EQ(r.Seconds[i], e.seconds);
  EXPECT_EQ(r.SensorVoltage[i], e.sensor);
  EXPECT_EQ(r.Setpoint[i], e.setpoint);
  EXPECT_EQ(r.PumpVoltage[i], e.pumpV);
  EXPECT_EQ(r.PumpCurrent[i], e.pumpI);
  if (std::isnan(e.temperature))
    EXPECT_TRUE(std::isnan(r.Temperature[i]));
  else
    EXPECT_EQ(r.Temperature[i], e.temperature);
}

const double kNone = std::nan("");
// The values of kWritten. Its two-digit year 24 reads as 2024, and the :250 after the seconds
// reads as milliseconds.
const Expect kRow1{1,    "2024-05-17 14:35:07.250", 0, 0.0025, 0.0025, -1.5e-6,
                   1e-5, 1234.56789012346};

struct LineCase {
  const char* name;
  std::string bytes;
  Expect row;
};

class ReadableLines : public ::testing::TestWithParam<LineCase> {};

// Every readable form gives exactly one row and no skipped line. A failure prints the reason for
// the skip.
TEST_P(ReadableLines, GiveTheRow) {
  TDataRows rows;
  TSkippedLines skipped;
  ParseDataFile(GetParam().bytes, rows, skipped, "f.txt");
  EXPECT_EQ(skipped.Count, 0) << skipped.Reason;
  ASSERT_EQ(rows.Count(), 1u);
  ExpectRow(rows, 0, GetParam().row);
}

// The readable forms are: as written; without header and final CR LF; LF line ends with a leading
// byte order mark, the first 171 characters of the header and blank or all-blank lines; a decimal
// comma with dots in the time; blanks, a tab and a trailing semicolon around fields; and a missing
// temperature. In that last form, year 99 reads as 2099 and a four-digit date without milliseconds
// is accepted.
INSTANTIATE_TEST_SUITE_P(
    DataFileReader, ReadableLines,
    ::testing::Values(
        LineCase{"Written", kHeader + kWritten, kRow1},
        LineCase{"NoHeaderNoLineEnd", kWritten.substr(0, kWritten.size() - 2), kRow1},
        LineCase{"LfBomBlankLines",
                 "\xEF\xBB\xBF" + kHeader.substr(0, 171) + "\n\n  \n" +
                     kWritten.substr(0, kWritten.size() - 2) + "\n",
                 kRow1},
        LineCase{"DecimalCommaDotTime",
                 "1;0;24-05-17 14.35.07.250;0,0025;0,0025;-1,5E-6;1E-5;1234,56789012346\r\n",
                 kRow1},
        LineCase{
            "TrailingSemicolonAndBlanks",
            "  1 ;\t0 ; 24-05-17  14:35:07:250 ;0.0025;0.0025;-1.5E-6;1E-5;1234.56789012346;  ",
            kRow1},
        LineCase{"MissingTemperature",
                 "7;12.75;99-12-31 23:59:59:999;-0.5;+1E15;123456789012345;0;\r\n",
                 {7, "2099-12-31 23:59:59.999", 12.75, -0.5, 1e15, 123456789012345, 0, kNone}},
        LineCase{"MissingTemperatureTrailingSemicolon",
                 "7;12.75;2024-02-29 00:00:00;1;2;3;4;;",
                 {7, "2024-02-29 00:00:00.000", 12.75, 1, 2, 3, 4, kNone}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string line;
  const char* reason;
};

class UnreadableLines : public ::testing::TestWithParam<BadCase> {};

// Each bad line is left out and counted; the good line after it is read; the first bad line is
// named with its file, line number and reason.
TEST_P(UnreadableLines, AreSkippedAndCounted) {
  TDataRows rows;
  TSkippedLines skipped;
  ParseDataFile(kHeader + GetParam().line + "\r\n" + GetParam().line + "\n" + kWritten, rows,
                skipped, "/data/2024-05-17_14.txt");
  ASSERT_EQ(rows.Count(), 1u);
  ExpectRow(rows, 0, kRow1);
  EXPECT_EQ(skipped.Count, 2);
  EXPECT_EQ(skipped.File, "/data/2024-05-17_14.txt");
  EXPECT_EQ(skipped.Line, 2);
  EXPECT_EQ(skipped.Reason, GetParam().reason);
}

// Each reason quotes the field as it was read. The row number must be a non-negative whole number,
// and the date-time is checked against the calendar, so month 13, 29 February 2023 and hour 24 are
// refused. A number with two separators or a group separator is not a number.
INSTANTIATE_TEST_SUITE_P(
    DataFileReader, UnreadableLines,
    ::testing::Values(BadCase{"CutLine", "   12;  3.5;  24-05-17 14:3",
                              "8 fields expected, 3 found"},
                      BadCase{"TooManyFields", "1;0;24-05-17 14:35:07:250;1;2;3;4;5;6",
                              "8 fields expected, 9 found"},
                      BadCase{"RowNotWhole", "1.5;0;24-05-17 14:35:07:250;1;2;3;4;5",
                              "the row number \"1.5\" is not a whole number"},
                      BadCase{"RowNegative", "-1;0;24-05-17 14:35:07:250;1;2;3;4;5",
                              "the row number \"-1\" is not a whole number"},
                      BadCase{"Month13", "1;0;24-13-17 14:35:07:250;1;2;3;4;5",
                              "the date-time \"24-13-17 14:35:07:250\" is not of the form yy-mm-dd "
                              "hh:nn:ss:zzz"},
                      BadCase{"NoLeapDay", "1;0;23-02-29 14:35:07:250;1;2;3;4;5",
                              "the date-time \"23-02-29 14:35:07:250\" is not of the form yy-mm-dd "
                              "hh:nn:ss:zzz"},
                      BadCase{"Hour24", "1;0;24-05-17 24:00:00:000;1;2;3;4;5",
                              "the date-time \"24-05-17 24:00:00:000\" is not of the form yy-mm-dd "
                              "hh:nn:ss:zzz"},
                      BadCase{"TwoSeparators", "1;0;24-05-17 14:35:07:250;0.0.1;2;3;4;5",
                              "the sensor voltage \"0.0.1\" is not a number"},
                      BadCase{"Grouped", "1;0;24-05-17 14:35:07:250;1;2;3;1 234,5;5",
                              "the pump current \"1 234,5\" is not a number"},
                      BadCase{"Junk", "1;0;24-05-17 14:35:07:250;1;2;3;4;\x01\xBA",
                              "the temperature \"?\xC2\xBA\" is not a number"},
                      BadCase{"Seconds", "1;x;24-05-17 14:35:07:250;1;2;3;4;5",
                              "the elapsed seconds \"x\" is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file cut while the program wrote its last line: that line is not taken with a cut value.
TEST(DataFileReader, LineCutInItsLastFieldIsSkipped) {
  TDataRows rows;
  TSkippedLines skipped;
  ParseDataFile(kHeader + kWritten + kWritten.substr(0, kWritten.size() - 9), rows, skipped);
  EXPECT_EQ(rows.Count(), 1u);
  EXPECT_EQ(skipped.Count, 1);
  EXPECT_EQ(skipped.Line, 3);
  EXPECT_EQ(skipped.Reason, "the line is cut off");
}

TEST(DataFileReader, SkippedLinesAreToldOnce) {
  // With nothing skipped the text is empty. Otherwise one sentence gives the count, the first
  // line's number and file, and its reason.
  EXPECT_EQ(SkippedLinesText({}), "");
  EXPECT_EQ(SkippedLinesText({3, "a/b.txt", 12, "the line is longer than 65536 characters"}),
            "Left out 3 lines that could not be read; the first is line 12 of a/b.txt: the line "
            "is longer than 65536 characters.");
}

// Binary junk between good lines: nothing crashes, the good lines are kept.
TEST(DataFileReader, BinaryJunkLosesOnlyItsOwnLines) {
  // A fixed seed makes the junk the same on every run.
  std::mt19937 rng(7);
  // The random bytes may contain line ends, so the number of skipped lines varies and only being
  // above zero is checked.
  std::string junk(100000, '\0');
  for (char& c : junk) c = char(rng());
  TDataRows rows;
  TSkippedLines skipped;
  ParseDataFile(kWritten + junk + "\n" + kWritten, rows, skipped);
  // One good line before the junk and one after it; the one after is checked field by field.
  ASSERT_EQ(rows.Count(), 2u);
  ExpectRow(rows, 1, kRow1);
  EXPECT_GT(skipped.Count, 0);
}

// A 2 GB line without an end, fed as it would stream from a file: never held, one line skipped,
// and the line after it still read.
TEST(DataFileReader, EndlessLineIsNotHeld) {
  TDataRows rows;
  TSkippedLines skipped;
  // The streaming parser that ParseDataFile also stands for, fed chunk by chunk here.
  TDataFileParser parser(rows, skipped, "big.txt");
  parser.Feed(kWritten);
  const std::string chunk(1 << 20, 'x');
  size_t held = 0;
  // 2048 chunks of 1 MiB give 2 GiB without a line end. HeldBytes is sampled after each chunk.
  for (int i = 0; i < 2048; ++i) {
    parser.Feed(chunk);
    held = std::max(held, parser.HeldBytes());
  }
  EXPECT_LE(held, TDataFileParser::kMaxLine);
  // The line end closes the long line. The next good line is split at byte 50 across two Feed
  // calls and must still be read whole.
  parser.Feed("\n" + kWritten.substr(0, 50));
  parser.Feed(kWritten.substr(50));
  parser.Feed(chunk);  // and one more without an end, cut by the end of the file
  parser.Finish();
  EXPECT_EQ(rows.Count(), 2u);
  EXPECT_EQ(skipped.Count, 2);
  EXPECT_EQ(skipped.Line, 2);
  EXPECT_EQ(skipped.Reason, "the line is longer than 65536 characters");
  // Nothing stays buffered after Finish.
  EXPECT_EQ(parser.HeldBytes(), 0u);
}

// Rows in any order: time order, then row number; a row twice (same number and date-time) once.
TEST(DataFileReader, JoinOrdersAndDropsRepeatedRows) {
  TDataRows r;
  // Every value column gets row × 10, so one can follow where each row ended up after sorting.
  const auto add = [&r](int64_t row, double t) {
    r.Row.push_back(row);
    r.Time.push_back(t);
    for (auto* c : {&r.Seconds, &r.SensorVoltage, &r.Setpoint, &r.PumpVoltage, &r.PumpCurrent,
                    &r.Temperature})
      c->push_back(double(row * 10));
  };
  add(3, 2.0);
  add(1, 1.0);
  add(2, 1.5);
  add(1, 1.0);  // the same row again
  add(1, 3.0);  // a later run's row 1
  add(2, 1.5);
  add(9, 1.5);  // same time, other row
  // Two rows are dropped: the repeated (1, 1.0) and the repeated (2, 1.5). Row 1 at 3.0 stays
  // because its time differs, and row 9 at 1.5 stays because its number differs. The rest is
  // sorted by time, and ties go by row: 1, 2, 9, 3, 1.
  EXPECT_EQ(JoinRows(r), 2u);
  EXPECT_EQ(r.Row, (std::vector<int64_t>{1, 2, 9, 3, 1}));
  EXPECT_EQ(r.Time, (std::vector<double>{1.0, 1.5, 1.5, 2.0, 3.0}));
  EXPECT_EQ(r.PumpCurrent, (std::vector<double>{10, 20, 90, 30, 10}));
  EXPECT_EQ(r.Temperature.size(), 5u);
  TRowNumbers numbers;
  numbers.Assign(r.Row);
  // Runs counts stretches in which each number is one more than the one before. 1,2 | 9 | 3 | 1
  // gives 4, and At still returns every number in place.
  EXPECT_EQ(numbers.Runs(), 4u);
  for (size_t i = 0; i < r.Count(); ++i) EXPECT_EQ(numbers.At(i), r.Row[i]) << i;
}

// ---- Files the program wrote

struct Vectors {
  TRtDoubleVector time, seconds, sensor, setpoint, pumpV, pumpI, temperature;
  // Graph lists setpoint last. Columns gets the writer's columns from it through ColumnsOf.
  TGraphVectors Graph() {
    return {&time, &seconds, &sensor, &pumpV, &pumpI, &temperature, &setpoint};
  }
  TDataColumns Columns() { return ColumnsOf(Graph()); }
};

// Cycle-like rows 1.5 s apart from start, noisy values over many magnitudes, a temperature
// every fifth row.
void Fill(Vectors& v, int rows, TDateTime start) {
  // Fixed seed, so both locale runs write the same values.
  std::mt19937_64 rng(3);
  std::normal_distribution<double> noise(0, 1);
  for (int i = 0; i < rows; ++i) {
    // Rows fall on a 1.5 s grid plus a jitter of a few milliseconds. Taking the absolute value
    // keeps every row at or after its grid point.
    const double s = i * 1.5 + 0.001 * std::abs(noise(rng));
    v.time.Add(start + s / 86400);
    v.seconds.Add(s);
    v.sensor.Add(0.025 + 1e-5 * noise(rng));
    v.setpoint.Add(0.025);
    // Pump voltage is −0.31 times 10^k for k from −10 to 9, so the writer's number format is
    // exercised across twenty magnitudes.
    v.pumpV.Add(-0.31 * std::pow(10.0, int(rng() % 20) - 10));
    v.pumpI.Add(1.2e-4 + 1e-7 * noise(rng));
    // A temperature near 700 goes in every fifth row. The other four rows get 0 and are flagged as
    // outliers, 1600 of the 2000 rows.
    v.temperature.Add(i % 5 == 0 ? 700 + noise(rng) : 0);
    if (i % 5 != 0) v.temperature.AddOutlier(i);
  }
}

// The header followed by every row as the writer lays it out, used both for the first write and
// for the write after reading back.
std::string WrittenBytes(Vectors& v) {
  std::string out = DataFileHeader();
  for (int i = 0; i < v.time.Count(); ++i) out += DataFileLine(v.Columns(), i);
  return out;
}

class RoundTrip : public ::testing::TestWithParam<const char*> {};

// Written, read back and written again: the same bytes, in the plain locale and in German.
TEST_P(RoundTrip, ThroughTheWriterGivesTheSameBytes) {
  // The German run must write and read back a decimal comma.
  const bool german = std::string(GetParam()) == "de_DE.UTF-8";
  ScopedLocale locale(GetParam());
  ScopedFormatSettings settings(TFormatSettings::FromLocale(german ? "de_DE" : "C"));
  // Guards against a locale that could not be set, which would make the German run a second plain
  // run.
  ASSERT_EQ(FormatSettings().DecimalSeparator, german ? "," : ".");
  Vectors v;
  Fill(v, 2000, EncodeDateTime(2024, 5, 17, 14, 0, 0));
  const std::string bytes = WrittenBytes(v);

  TDataRows rows;
  TSkippedLines skipped;
  ParseDataFile(bytes, rows, skipped);
  EXPECT_EQ(skipped.Count, 0) << skipped.Reason;
  ASSERT_EQ(rows.Count(), 2000u);
  EXPECT_EQ(rows.Row.front(), 1);
  EXPECT_EQ(rows.Row.back(), 2000);
  Vectors back;
  // Rows with no temperature come back as flagged outliers, as the count of 1600 checks.
  MoveRowsInto(rows, back.Graph());
  EXPECT_EQ(back.temperature.Outliers().Count(), 1600);
  // Byte equality shows that reading loses nothing the writer puts out: digits, exponents or the
  // decimal separator.
  EXPECT_EQ(WrittenBytes(back), bytes);
}

INSTANTIATE_TEST_SUITE_P(DataFileReader, RoundTrip, ::testing::Values("C", "de_DE.UTF-8"),
                         LocaleParamName);

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zk_reader_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// Autosaves of three hours and a Save all of the same run: read together as one run, every row
// once, files unchanged.
TEST_F(DataFolder, HourFilesAndSaveAllJoinIntoOneRun) {
  ScopedFormatSettings settings(TFormatSettings::FromLocale("C"));
  Vectors v;
  // 7200 rows 1.5 s apart cover 10800 s, which is three hours.
  Fill(v, 7200, EncodeDateTime(2024, 5, 17, 14, 0, 0));  // three hours of rows
  const TDataColumns all = v.Columns();
  int start = 0;
  Vectors part;
  for (int hour = 0; hour < 3; ++hour) {
    TRtDoubleVector* src[] = {&v.time,  &v.seconds, &v.sensor,     &v.setpoint,
                              &v.pumpV, &v.pumpI,   &v.temperature};
    TRtDoubleVector* dst[] = {&part.time,  &part.seconds, &part.sensor,     &part.setpoint,
                              &part.pumpV, &part.pumpI,   &part.temperature};
    const int end = (hour + 1) * 2400;
    for (int i = start; i < end; ++i)
      for (int k = 0; k < 7; ++k) {
        dst[k]->Add(src[k]->GetValue(i));
        if (src[k]->IsOutlier(i)) dst[k]->AddOutlier(i);
      }
    // Each autosave time falls in its own hour, so the three hour files 2024-05-17_14 to _16 come
    // out.
    ASSERT_TRUE(
        Autosave(dir_, part.Columns(), start, EncodeDateTime(2024, 5, 17, 14 + hour, 5, 0), {}).ok);
  }
  // Save all writes every row again into a file in Userdata named with hour and minute.
  ASSERT_TRUE(SaveAll(dir_, all, EncodeDateTime(2024, 5, 17, 17, 1, 0), {}).ok);
  // Neither a non-.txt file nor a folder whose name ends in .txt may be taken as a data file.
  std::ofstream(dir_ + "/Userdata/Autosave/notes.dat") << "not a data file\n";
  fs::create_directory(dir_ + "/Userdata/Autosave/sub.txt");
  // Checked at the end to show that reading never writes to the files it reads.
  const auto before = fs::last_write_time(dir_ + "/Userdata/Autosave/2024-05-17_15.txt");

  TReadProgress progress;
  // Folders are read in the order given, and the files inside each folder are read in name order.
  TDataRead read = ReadDataFiles({dir_ + "/Userdata/Autosave", dir_ + "/Userdata"}, &progress);
  ASSERT_TRUE(read.Ok) << read.Error;
  EXPECT_EQ(read.Files, (std::vector<std::string>{dir_ + "/Userdata/Autosave/2024-05-17_14.txt",
                                                  dir_ + "/Userdata/Autosave/2024-05-17_15.txt",
                                                  dir_ + "/Userdata/Autosave/2024-05-17_16.txt",
                                                  dir_ + "/Userdata/2024-05-17_17_01.txt"}));
  // Every one of the 7200 rows in the Save all file has already come from the hour files, so each
  // is a duplicate.
  EXPECT_EQ(read.Duplicates, 7200u);
  EXPECT_EQ(read.Skipped.Count, 0);
  EXPECT_EQ(progress.Done.load(), progress.Total.load());
  ASSERT_EQ(read.Rows.Count(), 7200u);
  TRowNumbers numbers;
  numbers.Assign(read.Rows.Row);
  // After joining, the row numbers run 1 to 7200 without a break.
  EXPECT_EQ(numbers.Runs(), 1u);
  for (size_t i = 0; i < 7200; ++i) ASSERT_EQ(numbers.At(i), int64_t(i) + 1);
  Vectors back;
  MoveRowsInto(read.Rows, back.Graph());
  EXPECT_EQ(WrittenBytes(back), WrittenBytes(v));
  EXPECT_EQ(fs::last_write_time(dir_ + "/Userdata/Autosave/2024-05-17_15.txt"), before);
}

TEST_F(DataFolder, PathsThatCannotBeReadAreNamed) {
  fs::create_directory(dir_ + "/empty");
  std::ofstream(dir_ + "/empty/a.journal") << "x";
  const std::string missing = dir_ + "/none.txt";
  // The error names the path and adds the system's reason.
  EXPECT_EQ(ReadDataFiles({missing}).Error,
            "Cannot read " + missing + ": No such file or directory");
  // A folder holding only a .journal file counts as having no data files.
  EXPECT_EQ(ReadDataFiles({dir_ + "/empty"}).Error,
            "Cannot read " + dir_ + "/empty: no data files (*.txt) in this folder");
  TReadProgress cancelled;
  // With Cancel set before the call, the read stops, reports Cancelled and is not Ok.
  cancelled.Cancel = true;
  std::ofstream(dir_ + "/a.txt") << kWritten;
  const TDataRead r = ReadDataFiles({dir_ + "/a.txt"}, &cancelled);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Ok);
}

}  // namespace
