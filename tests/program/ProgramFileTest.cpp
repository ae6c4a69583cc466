// Program files: what is read, what is refused (whole, with line and field), what is written.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "program/ProgramFile.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

// The header with a bare "\n" ending, for cases that check Unix line endings are accepted; the
// written files below end lines with "\r\n".
const std::string kHeader = std::string(kProgramFileHeader) + "\n";

TEST(ProgramFile, ReadsStepsWithPointOrCommaPassingOverAMarkCommentsAndBlankLines) {
  // One text covers every leniency at once: a leading UTF-8 byte order mark, a comment before the
  // header, "\r\n" endings, an empty line, spaces around fields, decimal commas and an exponent.
  const TProgramFileResult r = ParseProgram(
      "\xEF\xBB\xBF# oxide, 700 degC\r\n" + std::string(kProgramFileHeader) +
      "\r\n\r\n0.002;10;120;0.01;5;2\r\n# the second\r\n 0,004 ; 10,5;240;1e-3;5;2,5\r\n");
  ASSERT_TRUE(r.Ok) << r.Message;
  ASSERT_EQ(r.Steps.size(), 2u);
  EXPECT_EQ(r.Steps[0], (TProgramStep{0.002, 10, 120, 0.01, 5, 2}));
  // Traced: "0,004" gives 0.004, "10,5" gives 10.5, "1e-3" gives 0.001 and "2,5" gives 2.5, so a
  // comma and a point parse alike.
  EXPECT_EQ(r.Steps[1], (TProgramStep{0.004, 10.5, 240, 0.001, 5, 2.5}));
}

TEST(ProgramFile, ABadFileIsRefusedWholeNamingTheLineAndTheField) {
  struct Case {
    std::string text, message;
  };
  for (const Case& c : {
           Case{"0.002;10;120;0.01;5;2\n",
                "Line 1: the header line " + std::string(kProgramFileHeader) + " is expected"},
           Case{"", "Line 1: the header line " + std::string(kProgramFileHeader) + " is expected"},
           Case{kHeader + "# none\n", "Line 2: the program has no step"},
           Case{kHeader + "0.002;10;120;0.01;5\n", "Line 2: 5 fields where 6 are expected"},
           Case{kHeader + "0.002;10;120;0.01;5;2\n0.003;ten;120;0.01;5;2\n",
                "Line 3, field MinMinutes: 'ten' is not a valid floating point value"},
           Case{kHeader + "2.5;10;120;0.01;5;2\n",
                "Line 2, field Setpoint(V): '2.5' is outside 0 .. 2"},
           Case{kHeader + "0.002;10;120;-0.01;5;2\n",
                "Line 2, field RateLimit(mA/min): '-0.01' is outside 0 .. 1000"},
           Case{kHeader + "0.002;10;120;0.01;5;\n",
                "Line 2, field RateWindowMinutes: '' is not a valid floating point value"},
           Case{kHeader + "0.002;10;5;0.01;5;2\n",
                "Line 2, field MaxMinutes: MaxMinutes 5 is below MinMinutes 10"},
           Case{kHeader + "0.002;10;120;0.01;5;0\n",
                "Line 2, field RateWindowMinutes: the rate window must be longer than 0 minutes"},
       }) {
    SCOPED_TRACE(c.text);
    const TProgramFileResult r = ParseProgram(c.text);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Steps.empty());
    EXPECT_EQ(r.Message, c.message);
  }
}

TEST(ProgramFile, WrittenWithPointsWhateverTheLocaleAndReadBackAlike) {
  // A decimal-comma locale is active while formatting, to show that the written numbers still use
  // points.
  ScopedFormatSettings comma(ScopedFormatSettings::DecimalComma());
  const std::vector<TProgramStep> steps = {{0.0025, 10, 120, 0.01, 5, 2},
                                           {1.5, 0, 30.25, 0.5, 0, 0.5}};
  const std::string text = FormatProgram(steps);
  // Each number is written in its shortest form, with no trailing zeros, so 120 stays "120" and
  // 0.0025 stays "0.0025".
  EXPECT_EQ(text, std::string(kProgramFileHeader) +
                      "\r\n0.0025;10;120;0.01;5;2\r\n1.5;0;30.25;0.5;0;0.5\r\n");
  QTemporaryDir dir;
  const std::string path = dir.filePath("p.txt").toStdString();
  std::string message;
  ASSERT_TRUE(SaveProgramFile(path, steps, message)) << message;
  const TProgramFileResult r = LoadProgramFile(path);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Steps, steps);

  // Steps that loading would refuse are not written, with loading's message.
  for (const auto& [bad, refusal] : std::vector<std::pair<std::vector<TProgramStep>, std::string>>{
           {{steps[0], {0.002, 10, 5, 0.01, 5, 2}},
            "Line 3, field MaxMinutes: MaxMinutes 5 is below MinMinutes 10"},
           {{{0.002, 10, 120, 0.01, 5, 0}},
            "Line 2, field RateWindowMinutes: the rate window must be longer than 0 minutes"},
           {{}, "Line 1: the program has no step"}}) {
    // Every refused case uses the same path, so checking that it does not exist shows no partial
    // file is ever left behind.
    const std::string other = dir.filePath("bad.txt").toStdString();
    EXPECT_FALSE(SaveProgramFile(other, bad, message));
    EXPECT_EQ(message, "Program file " + other + ": " + refusal);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
  }
  // The folder "none" is never created, so opening fails; rfind(prefix, 0) == 0 checks that the
  // message starts with the prefix.
  EXPECT_FALSE(SaveProgramFile(dir.filePath("none/p.txt").toStdString(), steps, message));
  EXPECT_EQ(
      message.rfind("Cannot write the program file " + dir.filePath("none/p.txt").toStdString(), 0),
      0u)
      << message;
  const TProgramFileResult missing = LoadProgramFile(dir.filePath("missing.txt").toStdString());
  EXPECT_FALSE(missing.Ok);
  EXPECT_EQ(missing.Message.rfind("Cannot read the program file ", 0), 0u) << missing.Message;
}

// The seventh column: a temperature, or empty for the step before's; a file without it reads as
// before; the header may come in Windows-1252 or with a degree sign.
TEST(ProgramFile, TheFurnaceColumnIsReadWrittenAndLeftOutAsBefore) {
  // With a furnace column, the header is the six-field header plus a seventh name.
  const std::string header7 = ProgramFileHeader(true) + "\n";
  EXPECT_EQ(header7, std::string(kProgramFileHeader) + ";Furnace(\u00BAC)\n");
  struct Case {
    std::string text;
    std::vector<std::optional<double>> furnace;  // empty: refused with message
    std::string message;
  };
  const std::string base = "0.002;10;120;0.01;5;2";
  for (const Case& c : {
           // A six-column file gives every step an empty temperature. In the next case, an empty
           // seventh field and a row with only six fields both give none, and " 700,5" reads as
           // 700.5.
           Case{kHeader + base + "\n" + base + "\n", {std::nullopt, std::nullopt}, ""},
           Case{header7 + base + ";650\n" + base + ";\n" + base + "\n" + base + "; 700,5\n",
                {650, std::nullopt, std::nullopt, 700.5},
                ""},
           Case{std::string(kProgramFileHeader) +
                    ";Furnace(\xBA"
                    "C)\n" +
                    base + ";650\n",
                {650},
                ""},
           Case{std::string(kProgramFileHeader) +
                    ";Furnace(\u00B0"
                    "C)\n" +
                    base + ";650\n",
                {650},
                ""},
           Case{kHeader + base + ";650\n", {}, "Line 2: 7 fields where 6 are expected"},
           Case{header7 + base + ";650;1\n", {}, "Line 2: 8 fields where 7 are expected"},
           Case{header7 + base + ";hot\n",
                {},
                "Line 2, field Furnace(\u00BAC): 'hot' is not a valid floating point value"},
           Case{header7 + base + ";2500\n",
                {},
                "Line 2, field Furnace(\u00BAC): '2500' is outside 0 .. 2000"},
       }) {
    SCOPED_TRACE(c.text);
    const TProgramFileResult r = ParseProgram(c.text);
    EXPECT_EQ(r.Message, c.message);
    // The assertion comes before the loop, so a refused case with an empty list only checks that
    // no steps are returned.
    ASSERT_EQ(r.Steps.size(), c.furnace.size());
    for (size_t i = 0; i < c.furnace.size(); ++i) EXPECT_EQ(r.Steps[i].FurnaceC, c.furnace[i]);
  }

  // Written with the column when any step has a temperature, read back alike.
  std::vector<TProgramStep> steps = {{0.002, 10, 120, 0.01, 5, 2}, {0.003, 10, 120, 0.01, 5, 2}};
  // With no temperature in any step, the file keeps the six-column header and rows.
  EXPECT_EQ(FormatProgram(steps), std::string(kProgramFileHeader) +
                                      "\r\n0.002;10;120;0.01;5;2\r\n0.003;10;120;0.01;5;2\r\n");
  steps[1].FurnaceC = 750.5;
  const std::string text = FormatProgram(steps);
  // Once any step has a temperature, every row gets a seventh field, left empty for steps without
  // one.
  EXPECT_EQ(text, ProgramFileHeader(true) +
                      "\r\n0.002;10;120;0.01;5;2;\r\n0.003;10;120;0.01;5;2;750.5\r\n");
  // Reading back turns the empty field into an empty optional, so the steps compare equal.
  EXPECT_EQ(ParseProgram(text).Steps, steps);
}

}  // namespace
