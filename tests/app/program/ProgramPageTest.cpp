// The program's runner fed row by row, and its page, on data vectors of their own (no window,
// no instruments): summary lines, the record of the running step, the page's edits and buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/CellSettingsBox.h"
#include "app/MessageBox.h"
#include "app/ProgramPage.h"
#include "chart/edits/RtFloatEdit.h"
#include "common/Oxygen.h"
#include "common/_Common2.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "program/CellSettings.h"
#include "program/ProgramRunner.h"
#include "program/ProgramSummary.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

constexpr TDateTime kT0 = 45000.5;
constexpr double kRow = 1.0 / 2048;  // 42.1875 s, exact in binary

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ProgramRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::App();
    SetLogSink([this](const std::string& l) { log_.push_back(l); });
    SetMessageBoxHandler([this](const std::string& t) { messages_.push_back(t); });
    runner_ = MakeRunner();
  }
  void TearDown() override {
    SetLogSink({});
    SetMessageBoxHandler({});
  }
  std::unique_ptr<TProgramRunner> MakeRunner() {
    TProgramContext c;
    c.BaseDir = dir_.path().toStdString();
    c.Time = &time_;
    c.PumpCurrent = &current_;
    c.SensorVoltage = &sensor_;
    c.Temperature = &temperature_;
    c.Setpoint = &setpoint_;
    c.WriteSetpoint = [this](double v) { edit_ = v; };
    c.Band = [] { return 0.0005; };
    c.MaximumCurrent = [] { return 0.008; };
    c.CyclesRunning = [this] { return running_; };
    return std::make_unique<TProgramRunner>(std::move(c));
  }
  // A presented row every 42.1875 s (0.703125 min), the sensor on the set-point in the edit.
  void Row(double current) {
    time_.Add(kT0 + time_.GetCount() * kRow + pause_);
    current_.Add(current);
    sensor_.Add(edit_);
    setpoint_.Add(edit_);
    temperature_.Add(700);
    runner_->CyclePresented();
  }
  bool Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }
  std::string Programs() const { return ProgramsFolder(dir_.path().toStdString()); }

  ScopedFormatSettings point_{TFormatSettings::FromLocale("C")};
  QTemporaryDir dir_;
  TRtDoubleVector time_, current_, sensor_, temperature_, setpoint_;
  double edit_ = 0;
  bool running_ = true;
  double pause_ = 0;  // days the cycles were stopped
  std::vector<std::string> log_, messages_;
  std::unique_ptr<TProgramRunner> runner_;
};

// Step 1 settles from its second row on (the first rate) and ends by equilibrium at its fourth;
// step 2 runs into its limit of 1 minute at its third row.
const std::vector<TProgramStep> kSteps = {{0.002, 1, 10, 0.01, 1, 2}, {0.003, 0, 1, 0.01, 5, 2}};

TEST_F(ProgramRunnerTest, StepsWriteTheSetpointAndOneDurableSummaryLineEach) {
  runner_->SetSteps(kSteps);
  std::string message;
  ASSERT_TRUE(runner_->Start(0, message)) << message;
  EXPECT_EQ(edit_, 0.002);
  EXPECT_EQ(runner_->StepNumber(), 1);
  const std::string summary = runner_->SummaryPath();
  EXPECT_EQ(summary.rfind(Programs() + "/", 0), 0u);
  EXPECT_TRUE(FileExists(Programs() + "/Running.ini"));
  for (int i = 0; i < 4; ++i) Row(0.001);
  EXPECT_TRUE(
      Logged("Program step 1 ended by equilibrium after 2.1 min: rate 0 mA/min for 1.4 min"));
  EXPECT_EQ(edit_, 0.003);
  EXPECT_EQ(runner_->StepNumber(), 2);
  // The finished step is on disk at once.
  std::string text = Read(summary);
  ASSERT_EQ(text.find("Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);"), 0u);
  EXPECT_NE(text.find("\r\n1;0.002;"), std::string::npos) << text;
  EXPECT_NE(text.find(";126.563;equilibrium;0.1265625;"), std::string::npos) << text;
  for (int i = 0; i < 2; ++i) Row(0.004);
  EXPECT_TRUE(Logged("Program ended after step 2 of 2"));
  EXPECT_EQ(runner_->StepNumber(), 0);
  text = Read(summary);
  EXPECT_NE(text.find("\r\n2;0.003;"), std::string::npos) << text;
  // From the boundary row (1 mA) to two rows of 4 mA.
  EXPECT_NE(text.find(";84.375;time limit;0.27421875;"), std::string::npos) << text;
  EXPECT_FALSE(FileExists(Programs() + "/Running.ini"));  // nothing to carry on
  EXPECT_EQ(MakeRunner()->RecoverInterrupted(), -1);
}

TEST_F(ProgramRunnerTest, StartRefusesStepsThatCannotRun) {
  std::string message;
  EXPECT_FALSE(runner_->Start(0, message));
  EXPECT_EQ(message, "The program has no step.");
  runner_->SetSteps({{0.002, 10, 5, 0.01, 1, 2}});
  EXPECT_FALSE(runner_->Start(0, message));
  EXPECT_EQ(message, "Step 1, field MaxMinutes: MaxMinutes 5 is below MinMinutes 10");
  EXPECT_FALSE(runner_->Start(1, message));
  EXPECT_EQ(message, "The program has no step 2.");
  EXPECT_EQ(runner_->StepNumber(), 0);
}

// A step started (or skipped to) while the cycles are stopped begins with the first cycle after
// Run, however long the pause: two hours against a limit of one.
TEST_F(ProgramRunnerTest, AStepStartedWhileTheCyclesAreStoppedBeginsWithTheNextCycle) {
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skip" : "start");
    runner_ = MakeRunner();
    log_.clear();
    runner_->SetSteps({{0.002, 0, 60, 0.01, 60, 2}, {0.003, 0, 60, 0.01, 60, 2}});
    std::string message;
    if (skip) ASSERT_TRUE(runner_->Start(0, message)) << message;
    Row(0.001);
    running_ = false;
    if (skip)
      runner_->Skip();
    else
      ASSERT_TRUE(runner_->Start(1, message)) << message;
    pause_ += 2.0 / 24;
    running_ = true;
    Row(0.001);
    Row(0.001);
    EXPECT_EQ(runner_->StepNumber(), 2);
    EXPECT_EQ(runner_->StatusText().rfind("Step 2 of 2: ", 0), 0u);
    runner_->Stop();
    EXPECT_TRUE(Logged("Program step 2 stopped after 0.7 min: rate 0 mA/min"));
  }
}

// After a crash the step goes on from the start and the charge the record kept (ten cycles of
// 1 mA), the trapezoid bridging the cycles the crash lost; without them it starts afresh and
// its line says it was interrupted.
TEST_F(ProgramRunnerTest, AStepCarriedOnAfterACrashGoesOnFromItsKeptStartAndCharge) {
  const double interval = 0.001 * kRow * 86400;  // C
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "not kept");
    QDir(QString::fromStdString(Programs())).removeRecursively();
    runner_ = MakeRunner();
    runner_->SetSteps({{0.002, 0, 600, 0.01, 600, 2}});
    std::string message;
    ASSERT_TRUE(runner_->Start(0, message)) << message;
    for (int i = 0; i < 12; ++i) Row(0.001);  // kept after the tenth cycle
    const std::string summary = runner_->SummaryPath();
    if (!kept) {
      std::string record = Read(Programs() + "/Running.ini");
      record.erase(record.find("StepKept=1"), 10);
      std::ofstream(Programs() + "/Running.ini") << record;
    }
    // A new process: no rows yet, then two cycles.
    for (TRtDoubleVector* v : {&time_, &current_, &sensor_, &temperature_, &setpoint_})
      v->Clear(true);
    pause_ = 12 * kRow;
    runner_ = MakeRunner();
    ASSERT_EQ(runner_->RecoverInterrupted(), 0);
    ASSERT_TRUE(runner_->Start(0, message)) << message;
    Row(0.001);
    Row(0.001);
    runner_->Stop();
    const std::string text = Read(summary);
    const std::string start = FormatDateTime("yyyy-mm-dd hh:nn:ss", kT0 + (kept ? 0 : 12 * kRow));
    EXPECT_NE(text.find("\r\n1;0.002;" + start + ";"), std::string::npos) << text;
    EXPECT_NE(text.find(kept ? ";stopped;" + FloatToStr(13 * interval) + ";"
                             : ";stopped (interrupted);" + FloatToStr(interval) + ";"),
              std::string::npos)
        << text;
    pause_ = 0;
  }
}

// Typed values follow the numeric edits' rules; the buttons follow the program's state.
TEST_F(ProgramRunnerTest, PageEditsStepsAndFollowsTheProgram) {
  TProgramPage page(runner_.get(), Programs());
  page.ButtonAddStepClick();
  page.ButtonAddStepClick();
  ASSERT_EQ(page.Steps().size(), 2u);
  EXPECT_EQ(page.Steps()[0], (TProgramStep{0.002, 10, 120, 0.01, 5, 2}));
  EXPECT_EQ(runner_->Program().Steps(), page.Steps());

  // Typing into a cell: a number is taken, one beyond the limit brought to it, a text that
  // is no number refused with the edits' message.
  QTableWidget* t = page.TableProgram;
  auto type = [&](int row, int column, const char* text) {
    const QModelIndex index = t->model()->index(row, column);
    QWidget* editor = t->itemDelegate()->createEditor(t->viewport(), {}, index);
    t->itemDelegate()->setEditorData(editor, index);
    static_cast<QLineEdit*>(editor)->setText(QString::fromLatin1(text));
    t->itemDelegate()->setModelData(editor, t->model(), index);
    delete editor;
    QCoreApplication::processEvents();
  };
  type(1, 0, "0.004");
  type(1, 2, "250000");
  type(1, 1, "abc");
  EXPECT_EQ(page.Steps()[1], (TProgramStep{0.004, 10, 100000, 0.01, 5, 2}));
  EXPECT_EQ(messages_, std::vector<std::string>{"'abc' is not a valid floating point value"});
  EXPECT_EQ(runner_->Program().Steps(), page.Steps());

  // The furnace's column: a temperature, or empty for the step before's.
  const auto shown = [&](int row) {
    return static_cast<QStyledItemDelegate*>(t->itemDelegate())
        ->displayText(t->item(row, 6)->data(Qt::EditRole), {})
        .toStdString();
  };
  EXPECT_EQ(shown(1), "");
  type(1, 6, "750,5");
  EXPECT_EQ(page.Steps()[1].FurnaceC, 750.5);
  EXPECT_EQ(shown(1), "750.5");
  type(1, 6, "3000");
  EXPECT_EQ(messages_.back(), "'3000' is outside 0 .. 2000");
  EXPECT_EQ(page.Steps()[1].FurnaceC, 750.5);
  // Without a furnace controller the program does not start.
  page.ButtonStartProgramClick();
  EXPECT_EQ(messages_.back(),
            "Step 2: furnace temperature 750.5 \u00BAC, but there is no furnace controller "
            "(\"Furnace port\" in the settings file); nothing was written");
  EXPECT_FALSE(runner_->Program().Running());
  type(1, 6, " ");
  EXPECT_EQ(page.Steps()[1].FurnaceC, std::nullopt);
  EXPECT_EQ(runner_->Program().Steps(), page.Steps());

  t->setCurrentCell(1, 0);
  page.MoveStep(-1);
  EXPECT_EQ(page.Steps()[0].Setpoint, 0.004);
  page.ButtonRemoveStepClick();
  ASSERT_EQ(page.Steps().size(), 1u);
  EXPECT_EQ(page.Steps()[0].Setpoint, 0.002);

  page.ButtonStartProgramClick();
  EXPECT_EQ(page.LabelProgramStatus->text().toStdString(),
            "Step 1 of 1: waiting for the first cycle");
  EXPECT_FALSE(page.ButtonStartProgram->isEnabled());
  EXPECT_FALSE(page.ButtonAddStep->isEnabled());
  EXPECT_TRUE(page.ButtonSkipStep->isEnabled());
  EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_TRUE(t->item(0, 0)->font().bold());
  page.ButtonStopProgramClick();
  EXPECT_EQ(page.LabelProgramStatus->text().toStdString(), "No program running");
  EXPECT_TRUE(page.ButtonStartProgram->isEnabled());
  EXPECT_FALSE(page.ButtonStopProgram->isEnabled());
  EXPECT_FALSE(t->item(0, 0)->font().bold());

  // A bad file changes nothing.
  std::ofstream(dir_.filePath("bad.txt").toStdString()) << "nonsense\n";
  EXPECT_FALSE(page.LoadFrom(dir_.filePath("bad.txt").toStdString()));
  EXPECT_EQ(page.Steps().size(), 1u);
}

// A blank program of two steps, its rows made so that each interval's current carries what a
// 10 mL cell's gas gave up and a leak of 4e-7 mol/s/bar let in: the page's calibration finds
// both, shows them and keeps them in the settings file; with no steps it says why and writes
// nothing.
TEST_F(ProgramRunnerTest, CalibratingTheCellFitsTheBlankStepsAndKeepsTheValues) {
  TProgramPage page(runner_.get(), Programs());
  const std::string settings = dir_.filePath("zenkar-pro.ini").toStdString();
  page.CellBox->SetSettingsPath(settings);
  EXPECT_FALSE(page.CellBox->ButtonCalibrateCell->isEnabled());
  page.ButtonCalibrateCellClick();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("The cell cannot be calibrated: the fit needs two steps", 0), 0u);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(settings)));

  page.SetSteps({{0.001, 0, 2, 0.01, 1, 1}, {0.002, 0, 2, 0.01, 1, 1}});
  std::string message;
  ASSERT_TRUE(runner_->Start(0, message)) << message;
  const double v = 10, k = 4e-7, ref = 0.2095, kelvin = 973.15, dt = kRow * 86400;
  const double slope = kMolarGasConstant * kelvin / (4 * kFaradayConstant);
  const double p[] = {1, 0.97, 0.95, 0.94, 0.96, 0.99, 0.985, 0.98};  // of the reference
  double current = 1e-3;
  for (size_t n = 0; n < std::size(p); ++n) {
    if (n > 0) {
      const double o2 = v * 0.1 / kMolarGasConstant * (p[n - 1] - p[n]) * ref / kelvin +
                        k * ref * (1 - (p[n - 1] + p[n]) / 2) * dt;
      current = 2 * o2 * 4 * kFaradayConstant / dt - current;
    }
    time_.Add(kT0 + double(n) * kRow);
    current_.Add(current);
    sensor_.Add(-slope * std::log(p[n]));
    setpoint_.Add(0.001);
    temperature_.Add(700);
    runner_->CyclePresented();
  }
  ASSERT_FALSE(runner_->Program().Running());
  ASSERT_EQ(runner_->StepBalances().size(), 2u);
  EXPECT_TRUE(page.CellBox->ButtonCalibrateCell->isEnabled());
  page.ButtonCalibrateCellClick();
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_NEAR(page.CellBox->RtDoubleEditGasVolume->Value(), v, 1e-6);
  EXPECT_NEAR(page.CellBox->RtDoubleEditLeak->Value(), k, 1e-15);
  EXPECT_TRUE(Logged(
      "Cell calibrated: gas volume 10.00 mL \u00B1 ?, leak 4.000E-07 mol/s/bar \u00B1 ? (2 steps; "
      "two steps give no standard errors)"));
  const TCellSettings kept = ReadCellSettings(TIniFile(settings));
  EXPECT_NEAR(kept.GasVolumeML, v, 1e-6);
  EXPECT_NEAR(kept.LeakMolPerSecBar, k, 1e-15);
}

}  // namespace
