// The isotherm window on two handmade summaries at two temperatures of a sample with a known
// Δh_O(δ) and Δs_O(δ): a series per isotherm with its temperature in the legend, the live
// summary re-read as steps end, the fit recovering the model, both CSV exports, and the
// messages for what cannot be read or parsed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/IsothermWindow.h"
#include "app/ProgramPage.h"
#include "app/frmZenkar2.h"
#include "chart/legend/RtLegend.h"
#include "chart/series/RtSeries.h"
#include "program/ProgramRunner.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/OxygenModel.h"
#include "tests/support/ScopedFormatSettings.h"

namespace {

using Lines = std::vector<std::string>;

constexpr TLinearOxygenModel kModel{-150, 400, -70, 200};

// A summary of the given steps at temperature c as the program writes it: Windows-1252, CR LF,
// the locale's decimal separator (a comma here).
std::string Summary(double c, const std::vector<double>& deltas) {
  std::string s =
      "Step;Setpoint(V);Start;End;Duration(s);EndReason;Charge(C);Oxygen(umol);"
      "OxygenAboveFinal(umol);FinalCurrent(A);FinalRate(mA/min);MeanSensor(V);"
      "MeanTemperature(\xBA"
      "C);pO2(bar);log10pO2;GasOxygen(umol);LeakOxygen(umol);"
      "SampleOxygen(umol);Delta\r\n";
  double previous = 0;
  for (size_t i = 0; i < deltas.size(); ++i) {
    const double lg = kModel.Log10PO2(deltas[i], c);
    const double oxygen = (deltas[i] - previous) / 2 * 5e-3 * 1e6;  // 1 g of 200 g/mol
    previous = deltas[i];
    std::ostringstream line;
    line.precision(15);
    line << i + 1
         << ";0.01;2026-12-14 01:00:00;2026-12-14 02:00:00;3600;equilibrium;1;2;1;0;0;0.01;" << c
         << ";" << std::pow(10.0, lg) << ";" << lg << ";0;0;" << oxygen << ";" << deltas[i]
         << "\r\n";
    s += line.str();
  }
  for (char& ch : s)
    if (ch == '.') ch = ',';
  return s;
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

size_t CountLines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class IsothermWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::App();
    window_ = std::make_unique<TFormIsotherms>();
    window_->OnNote = [this](const std::string& t) { notes_.push_back(t); };
  }
  std::string Path(const char* name) const { return dir_.path().toStdString() + "/" + name; }

  ScopedFormatSettings fs_{TFormatSettings{}};
  QTemporaryDir dir_;
  std::unique_ptr<TFormIsotherms> window_;
  Lines notes_;
};

TEST_F(IsothermWindowTest, TwoTemperaturesGiveTwoSeriesAndTheFit) {
  const std::vector<double> deltas = {0.01, 0.02, 0.03, 0.04};
  Write(Path("a.txt"), Summary(650, {0.01, 0.02}));
  Write(Path("b.txt"), Summary(750, deltas));
  // The live run: two steps written so far, then the rest as its steps end.
  window_->SetLiveSummary(Path("a.txt"));
  ASSERT_TRUE(window_->AddSummary(Path("b.txt")));
  EXPECT_EQ(window_->IsothermSeries.size(), 2u);
  EXPECT_EQ(window_->IsothermSeries[0]->XData()->Count(), 2);
  Write(Path("a.txt"), Summary(650, deltas));
  window_->LiveStepEnded();
  // The next program's summary, not written yet: the one before stays.
  window_->SetLiveSummary(Path("c.txt"));
  window_->show();
  window_->PrepareForPicture();
  window_->grab();  // the legend collects its items as it paints

  ASSERT_EQ(window_->IsothermSeries.size(), 2u);
  Lines captions;
  for (TRtSeries* s : window_->LegendIsotherms->Items())
    captions.push_back(s->Caption().toStdString());
  EXPECT_EQ(captions, (Lines{"a.txt, 650 ºC", "b.txt, 750 ºC"}));
  EXPECT_EQ(window_->IsothermSeries[0]->XData()->Count(), 4);
  EXPECT_TRUE(window_->YAxisDelta->Visible());
  EXPECT_FALSE(window_->YAxisSampleOxygen->Visible());

  // The default grid across the common range (0.01 to 0.04 by 0.005), each δ from both
  // temperatures.
  const TThermodynamicsResult& r = window_->Thermodynamics();
  ASSERT_EQ(r.Rows.size(), 7u);
  for (const TOxygenThermodynamics& row : r.Rows) {
    EXPECT_EQ(row.Temperatures, 2);
    EXPECT_NEAR(row.DhKJPerMol, kModel.DhKJ(row.Delta), 1e-6) << row.Delta;
    EXPECT_NEAR(row.DsJPerMolK, kModel.DsJ(row.Delta), 1e-6) << row.Delta;
  }
  EXPECT_EQ(window_->TableThermodynamics->rowCount(), 7);
  EXPECT_EQ(window_->TableThermodynamics->item(0, 2)->text().toStdString(),
            FormatFloat("0.00", kModel.DhKJ(0.01)));
  EXPECT_NE(window_->LabelThermodynamicsNotes->text().toStdString().find(
                "two isotherms only; the standard errors are undefined"),
            std::string::npos);

  // δ values asked for: one outside the range is left out with a note.
  window_->EditDeltas->setText(QStringLiteral("0,015; 0.05"));
  ASSERT_TRUE(window_->Calculate());
  ASSERT_EQ(window_->Thermodynamics().Rows.size(), 1u);
  EXPECT_EQ(window_->Thermodynamics().Rows[0].Delta, 0.015);
  window_->EditDeltas->setText(QStringLiteral("0.01 x"));
  EXPECT_FALSE(window_->Calculate());
  EXPECT_EQ(notes_, Lines{"Not a δ value: x"});

  ASSERT_TRUE(window_->ExportIsothermCsv(Path("iso.csv")).ok);
  const std::string iso = Read(Path("iso.csv"));
  EXPECT_EQ(iso.substr(0, iso.find("\r\n")),
            "run,step,temperature_C,pO2_bar,log10_pO2,sample_oxygen_umol,delta");
  EXPECT_EQ(CountLines(iso), 9u);
  EXPECT_NE(iso.find("\r\nb.txt,4,750,"), std::string::npos);
  ASSERT_TRUE(window_->ExportThermodynamicsCsv(Path("thermo.csv")).ok);
  EXPECT_EQ(Read(Path("thermo.csv")), ThermodynamicsCsv(window_->Thermodynamics()));
  EXPECT_EQ(CountLines(Read(Path("thermo.csv"))), 2u);
}

TEST_F(IsothermWindowTest, WhatCannotBeShownIsSaid) {
  Write(Path("data.txt"), "                Line;      SecondsElapsed;\r\n");
  Write(Path("old.txt"), "Step;Setpoint(V)\r\n1;0.01\r\n");
  EXPECT_FALSE(window_->AddSummary(Path("data.txt")));
  EXPECT_EQ(notes_, Lines{"data.txt: not a program summary (its first line is no header "
                          "beginning \"Step;\")"});
  EXPECT_TRUE(window_->AddSummary(Path("old.txt")));
  EXPECT_TRUE(window_->IsothermSeries.empty());
  EXPECT_EQ(window_->LabelIsothermNotes->text().toStdString(),
            "old.txt has no pO2 column (written before the program measured it); it carries no "
            "isotherm.");
  EXPECT_FALSE(window_->ButtonExportIsothermCsv->isEnabled());
  // A live summary not written yet says nothing.
  window_->SetLiveSummary(Path("later.txt"));
  EXPECT_TRUE(window_->IsothermSeries.empty());
  EXPECT_EQ(notes_.size(), 1u);
}

// The window opened from the Program page follows the running program: each step's line is
// read as the step ends (shown as an isotherm, or as the note that the summary has none).
class IsothermWindowLive : public wintest::WindowTest {};

TEST_F(IsothermWindowLive, ReadsTheRunningProgramsSummaryAsStepsEnd) {
  StartBench();
  WriteBypassSettings();
  OpenWindow();
  TProgramPage* page = form_->TabSheetProgram;
  page->ButtonIsotherms->click();
  TFormIsotherms* w = form_->OpenIsotherms();
  EXPECT_EQ(w->LiveSummary(), "");
  // Two steps that end by their time limit within a few cycles.
  page->SetSteps({{0.001, 0, 0.01, 1, 0.01, 0.01}, {0.002, 0, 0.01, 1, 0.01, 0.01}});
  ASSERT_TRUE(RunCycles(1));
  page->ButtonStartProgramClick();
  const std::string summary = form_->ProgramRunner->SummaryPath();
  const std::string name = summary.substr(summary.rfind('/') + 1);
  // Every isotherm caption and note, which name the file once it has been read.
  const auto shown = [w] {
    std::string text = w->LabelIsothermNotes->text().toStdString();
    for (const TIsothermRun& run : w->Isotherms()) text += IsothermCaption(run);
    return text;
  };
  ASSERT_TRUE(wintest::WaitUntil([&] { return shown().find(name) != std::string::npos; }, 60000))
      << shown();
  EXPECT_EQ(w->LiveSummary(), summary);
  EXPECT_EQ(form_->OpenIsotherms(), w);  // raised, not opened again
}

}  // namespace
