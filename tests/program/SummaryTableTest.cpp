// Summary files read back by column name (old and new columns, decimal comma, Windows-1252
// and UTF-8 with its mark, broken files), the isotherms they hold and their CSV.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "program/SummaryTable.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

using Lines = std::vector<std::string>;

// The thirteen columns every summary has, then those appended later (º as the byte 0xBA).
const std::string kOld =
    "Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);Oxygen(umol);"
    "OxygenAboveFinal(umol);FinalCurrent(A);FinalRate(mA/min);MeanSensor(V);"
    "MeanTemperature(\xBA"
    "C)";
// Six columns are appended to the thirteen, which gives the 19 that the new-layout cases expect;
// Delta is the last, so a row that ends in ";" has an empty δ.
const std::string kNew = kOld +
                         ";pO2(bar);log10pO2;GasOxygen(umol);LeakOxygen(umol);SampleOxygen(umol);"
                         "Delta";
// A furnace set-point column is added after Delta; the run-splitting test uses it to group steps
// by set-point.
const std::string kFurnace = kNew +
                             ";FurnaceSetpoint(\xBA"
                             "C)";

// A line of the old columns for step n at temperature t (text as written), then `more`.
std::string Line(int n, const std::string& t, const std::string& more = "",
                 const std::string& reason = "equilibrium") {
  // The temperature t fills the thirteenth field and is pasted in as raw text, so an empty t gives
  // a row without a temperature; `more` must begin with ";" to reach the appended columns.
  return std::to_string(n) + ";0.001;2026-12-14 01:00:00;2026-12-14 01:30:00;1800;" + reason +
         ";0.5;1.3;0.4;1E-6;0.001;0.00099;" + t + more + "\r\n";
}

// Fields come back as the text in the file, not converted, so "700,5" keeps its comma. Row counts
// leave out the header and blank lines.
TEST(SummaryTable, ReadsByColumnName) {
  struct Case {
    const char* name;
    std::string bytes;
    int columns;
    size_t rows;
    std::string temperature;  // of the first row
    std::string delta;        // of the first row
  };
  // The third case shows that the byte-order mark is dropped so "Step" still matches, that spaces
  // around names and fields are trimmed, that a lone LF ends a line and that empty lines are
  // skipped. The fourth shows that a row with fewer fields than the header is read without a note.
  const std::vector<Case> cases = {
      {"old thirteen columns", kOld + "\r\n" + Line(1, "700,5") + Line(2, "701"), 13, 2, "700,5",
       ""},
      {"new columns, decimal comma",
       kNew + "\r\n" + Line(1, "650", ";0,01;-2;0,1;0,2;0,7;") +
           Line(2, "650", ";0,001;-3;0,1;0,2;0,9;0,0123"),
       19, 2, "650", ""},
      {"UTF-8 with its mark, LF, padded fields",
       "\xEF\xBB\xBF"
       "Step ; MeanTemperature(ºC) ;Delta\n\n1; 700 ;0.01\n2;700;0.02\n",
       3, 2, "700", "0.01"},
      {"a line short of fields", kNew + "\r\n" + Line(1, "650", ";0.1;-1") + Line(2, "650"), 19, 2,
       "650", ""},
  };
  for (const Case& c : cases) {
    const TSummaryRead r = ParseSummary(c.bytes, "/x/s.txt");
    ASSERT_TRUE(r.Ok) << c.name << ": " << r.Error;
    EXPECT_EQ(r.Notes, Lines{}) << c.name;
    EXPECT_EQ(int(r.Table.Columns.size()), c.columns) << c.name;
    ASSERT_EQ(r.Table.Rows.size(), c.rows) << c.name;
    // Field finds the column by name, so the same query works on the 13-, 19- and 3-column
    // layouts.
    EXPECT_EQ(r.Table.Field(0, kSummaryTemperature), c.temperature) << c.name;
    EXPECT_EQ(r.Table.Field(0, kSummaryDelta), c.delta) << c.name;
    // An unknown column name reads as an empty string, not as an error.
    EXPECT_EQ(r.Table.Field(0, "NoSuchColumn"), "") << c.name;
  }
}

TEST(SummaryTable, BrokenFilesSayWhy) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty", "", "s.txt: empty, not a program summary"},
      {"a data file", "                Line;      SecondsElapsed;\r\n1;0\r\n",
       "s.txt: not a program summary (its first line is no header beginning \"Step;\")"},
      {"a header of other columns", kNew + "\r\n" + Line(1, "650") + kOld + "\r\n",
       "s.txt: line 3 is a header with other columns than the first"},
  };
  for (const Case& c : cases) {
    const TSummaryRead r = ParseSummary(c.bytes, "/x/s.txt");
    EXPECT_FALSE(r.Ok) << c.name;
    EXPECT_EQ(r.Error, c.error) << c.name;
  }
  // Lines without a step number are left out; the rest is read.
  const TSummaryRead r = ParseSummary(kOld + "\n" + Line(1, "650") + "garbage;;\n#;x\n", "s.txt");
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Table.Rows.size(), 1u);
  // Each line without a step number costs one note, and the read still succeeds with the remaining
  // rows.
  EXPECT_EQ(r.Notes, (Lines{"s.txt: line 3 has no step number; it is left out.",
                            "s.txt: line 4 has no step number; it is left out."}));
}

// Each case pairs a path with its expected error; an empty error means the read must succeed.
TEST(SummaryTable, ReadSummaryFileRefusesWhatIsNoSummary) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  // Opening a FIFO for reading blocks until a writer appears, so the reader has to refuse it by
  // its file type before it opens it.
  ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0600), 0);  // would keep a reading waiting
  // The header plus kMaxSummaryBytes spaces overshoots the limit by the header's length, so the
  // size check must reject it.
  std::ofstream(d + "/big.txt") << kOld << "\n" << std::string(kMaxSummaryBytes, ' ');
  // Binary mode keeps the "\r\n" unchanged on disk.
  std::ofstream(d + "/s.txt", std::ios::binary) << kOld << "\r\n" << Line(1, "700");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/nonexistent/s.txt", "Cannot read /nonexistent/s.txt: not a file"},
      {d, "Cannot read " + d + ": not a file"},
      {d + "/pipe", "Cannot read " + d + "/pipe: not a file"},
      {d + "/big.txt", "Cannot read " + d + "/big.txt: larger than 4 MB, not a program summary"},
      {d + "/s.txt", ""},
  };
  for (const auto& [path, error] : cases) {
    const TSummaryRead r = ReadSummaryFile(path);
    EXPECT_EQ(r.Error, error) << path;
    EXPECT_EQ(r.Ok, error.empty()) << path;
  }
}

class Isotherms : public ::testing::Test {
 protected:
  ScopedFormatSettings fs_{TFormatSettings{}};

  std::vector<TIsothermRun> Runs(const std::string& bytes, Lines* notes = nullptr) {
    const TSummaryRead r = ParseSummary(bytes, "s.txt");
    // EXPECT rather than ASSERT, because ASSERT_* can only be used in functions returning void; if
    // parsing fails, IsothermRuns gets whatever table came back.
    EXPECT_TRUE(r.Ok) << r.Error;
    Lines n;
    std::vector<TIsothermRun> runs = IsothermRuns(r.Table, "s.txt", n);
    if (notes) *notes = n;
    return runs;
  }
};

TEST_F(Isotherms, DeltaOrTheSampleOxygenSummedOverTheRun) {
  // Decimal comma; the second step has no δ, so the run shows its summed oxygen.
  Lines notes;
  // Step 1 is fully usable. Step 2 has no pO2 field but log10 -3 and no δ. Step 3 has no sample
  // oxygen. Step 4 has neither pO2 nor log10. Step 5 is stopped. Only steps 1 and 2 survive.
  const std::vector<TIsothermRun> runs =
      Runs(kNew + "\r\n" + Line(1, "699", ";0,01;-2;0;0;1,5;0,02") +
               Line(2, "701", ";;-3;0;0;-0,5;") + Line(3, "", ";0,1;;0;0;;0,03") +
               Line(4, "700", ";;;0;0;2;") + Line(5, "700", ";0,1;-1;0;0;0,25;", "stopped"),
           &notes);
  ASSERT_EQ(runs.size(), 1u);
  const TIsothermRun& r = runs[0];
  EXPECT_EQ(r.Name, "s.txt");
  // Steps 1, 2, 4 and 5 carry 699, 701, 700 and 700, and their mean is 700; step 3 has none.
  EXPECT_DOUBLE_EQ(r.TemperatureC, 700);  // the mean of the steps that have one
  // One kept step without δ (step 2) clears HasDelta for the whole run.
  EXPECT_FALSE(r.HasDelta);
  EXPECT_EQ(IsothermCaption(r), "s.txt, 700 ºC");
  EXPECT_EQ(notes, (Lines{"s.txt, step 3: no sample oxygen; it is left out of the isotherm.",
                          "s.txt, step 4: no pO2; it is left out of the isotherm.",
                          "s.txt, step 5: stopped before equilibrium; it is left out of the "
                          "isotherm."}));
  struct Want {
    int step;
    double pO2, log10, oxygen, delta;
  };
  // Step 2's pO2 of 0.001 comes from its log10 of -3. Its oxygen is the running sum 1.5 + (-0.5) =
  // 1.0, not its own -0.5.
  const std::vector<Want> want = {{1, 0.01, -2, 1.5, 0.02}, {2, 0.001, -3, 1.0, NAN}};
  ASSERT_EQ(r.Steps.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const TIsothermStep& s = r.Steps[i];
    EXPECT_EQ(s.Step, want[i].step);
    EXPECT_NEAR(s.PO2Bar, want[i].pO2, 1e-15);
    EXPECT_NEAR(s.Log10PO2, want[i].log10, 1e-12);
    EXPECT_DOUBLE_EQ(s.SampleOxygenUmol, want[i].oxygen);
    // NaN never compares equal, so a missing δ is matched by isnan first.
    EXPECT_EQ(std::isnan(s.Delta), std::isnan(want[i].delta));
    if (!std::isnan(want[i].delta)) {
      EXPECT_DOUBLE_EQ(s.Delta, want[i].delta);
    }
  }
  // The CSV uses a decimal point and CRLF and repeats the run name on each row; 1.0 prints as "1",
  // and a missing δ becomes an empty last field.
  EXPECT_EQ(IsothermCsv(runs),
            "run,step,temperature_C,pO2_bar,log10_pO2,sample_oxygen_umol,delta\r\n"
            "s.txt,1,700,0.01,-2,1.5,0.02\r\n"
            "s.txt,2,700,0.001,-3,1,\r\n");
}

TEST_F(Isotherms, SetpointsAndHeadersSplitRuns) {
  // Two set-points in one run, then a second run in the same file; the oxygen sums per run.
  const std::string a = ";0.1;-1;0;0;1;0.01;650";
  const std::string b = ";0.01;-2;0;0;1;0.02;700";
  const std::vector<TIsothermRun> runs =
      Runs(kFurnace + "\n" + Line(1, "649.8", a) + Line(2, "700.1", b) + Line(3, "649.9", a) +
           kFurnace + "\n" + Line(1, "", b));
  // Run 1 splits by furnace set-point into steps 1 and 3 (650) and step 2 (700); the repeated
  // header starts run 2, which adds "#n" to the names.
  ASSERT_EQ(runs.size(), 3u);
  const std::vector<std::pair<std::string, size_t>> want = {
      {"s.txt#1, 650 ºC", 2}, {"s.txt#1, 700 ºC", 1}, {"s.txt#2, 700 ºC", 1}};
  for (size_t i = 0; i < want.size(); ++i) {
    // The third run's only row has no measured temperature, yet its caption reads 700 ºC, the
    // value of its furnace set-point field.
    EXPECT_EQ(IsothermCaption(runs[i]), want[i].first);
    EXPECT_EQ(runs[i].Steps.size(), want[i].second);
    EXPECT_TRUE(runs[i].HasDelta);
  }
  // Run 1's second 650 step is step 3. Its oxygen is 1 + 1 + 1 = 3, summed in file order across
  // both set-points; run 2 starts again at 1.
  EXPECT_DOUBLE_EQ(runs[0].Steps[1].SampleOxygenUmol, 3);
  EXPECT_DOUBLE_EQ(runs[2].Steps[0].SampleOxygenUmol, 1);
  // The fit takes the isotherms with δ.
  Lines notes;
  // FitIsotherms makes one isotherm per run with δ; fit[0] holds the two 650 points and fit[1] the
  // 700 one.
  const std::vector<TIsotherm> fit = FitIsotherms(runs, notes);
  ASSERT_EQ(fit.size(), 3u);
  EXPECT_DOUBLE_EQ(fit[1].TemperatureC, 700);
  EXPECT_EQ(fit[0].Points.size(), 2u);
}

TEST_F(Isotherms, FilesWithoutPO2CarryNone) {
  Lines notes;
  // Without a pO2 column the file yields no runs and one note for the whole file.
  EXPECT_TRUE(Runs(kOld + "\r\n" + Line(1, "700"), &notes).empty());
  EXPECT_EQ(notes, Lines{"s.txt has no pO2 column (written before the program measured it); it "
                         "carries no isotherm."});
  // This run exists but lacks both a temperature and δ, so the fit must drop it.
  std::vector<TIsothermRun> noDelta = Runs(kNew + "\r\n" + Line(1, "", ";0.1;-1;0;0;1;"), &notes);
  // The notes from Runs are cleared so that only FitIsotherms' notes are compared.
  notes.clear();
  EXPECT_TRUE(FitIsotherms(noDelta, notes).empty());
  // A run without a temperature is named "no temperature" in its note.
  EXPECT_EQ(notes, Lines{"s.txt, no temperature: no δ (the sample has no mass); it is left out."});
}

}  // namespace
