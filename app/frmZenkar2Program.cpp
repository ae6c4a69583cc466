// The window's side of the set-point program: its page, the runner fed with every presented
// row, and the charge passed since Run on the Operation page.
#include <QLabel>

#include <algorithm>
#include <cstdlib>

#include "app/CellSettingsBox.h"
#include "app/IsothermWindow.h"
#include "app/ProgramPage.h"
#include "app/frmZenkar2.h"
#include "furnace/Furnace.h"
#include "program/ProgramRunner.h"

void TFormZenkar2::BuildProgram() {
  TProgramContext c;
  c.BaseDir = fBaseDir;
  c.Time = RtDoubleVectorTime;
  c.PumpCurrent = RtDoubleVectorPumpCurrent;
  c.SensorVoltage = RtDoubleVectorSensorVoltage;
  c.Temperature = RtDoubleVectorTemperature;
  c.Setpoint = RtDoubleVectorSetpoint;
  c.WriteSetpoint = [this](double v) { RtDoubleEditTargetSetpoint->SetValue(v); };
  c.Band = [this] { return RtDoubleEditProportionalBand->Value(); };
  c.MaximumCurrent = [this] { return RtDoubleEditCurrentCompliance->Value(); };
  c.CyclesRunning = [this] { return Timer1->isActive(); };
  c.FallbackFolder = TemporaryFolder(std::getenv("TMPDIR"));
  c.Cell = [this] { return TabSheetProgram->CellBox->Settings(); };
  ProgramRunner = new TProgramRunner(std::move(c), this);
  // A program started or stopped between cycles shows in the metrics at once.
  connect(ProgramRunner, &TProgramRunner::StepStarted, this, [this] { PublishMetrics(); });
  connect(ProgramRunner, &TProgramRunner::ProgramEnded, this, [this] { PublishMetrics(); });
  TabSheetProgram = new TProgramPage(ProgramRunner, ProgramsFolder(fBaseDir));
  connect(TabSheetProgram, &TProgramPage::IsothermsRequested, this, [this] { OpenIsotherms(); });
  // The isotherm window takes each step's line as it is written.
  connect(ProgramRunner, &TProgramRunner::StepEnded, this, [this] {
    if (!fIsotherms) return;
    if (ProgramRunner->SummaryPath() != fIsotherms->LiveSummary())
      fIsotherms->SetLiveSummary(ProgramRunner->SummaryPath());
    else
      fIsotherms->LiveStepEnded();
  });
}

TFormIsotherms* TFormZenkar2::OpenIsotherms() {
  if (!fIsotherms) {
    fIsotherms = new TFormIsotherms;
    fIsotherms->setAttribute(Qt::WA_DeleteOnClose);
    fReviewWindows.erase(std::remove(fReviewWindows.begin(), fReviewWindows.end(), nullptr),
                         fReviewWindows.end());
    fReviewWindows.emplace_back(fIsotherms.data());
    fIsotherms->SetLiveSummary(ProgramRunner->SummaryPath());
  }
  fIsotherms->show();
  fIsotherms->raise();
  return fIsotherms;
}

// After the search, whose findings replace the log: the settings' problems, and the
// controller the program's temperatures go to.
void TFormZenkar2::SetUpFurnace() {
  for (const std::string& line : fFurnaceSettings.Problems) Log(line);
  const TFurnaceSettings& s = fFurnaceSettings.Settings;
  ProgramRunner->SetFurnace(nullptr);
  fFurnace.reset();
  if (!s.Configured()) {
    if (s.Search) Log("No furnace controller found; a program cannot set temperatures.");
    return;
  }
  fFurnace = std::make_unique<TFurnace>(s);
  ProgramRunner->SetFurnace(fFurnace.get());
  Log("Furnace controller on " + s.Port + " at Modbus address " + std::to_string(s.Address) +
      ", maximum " + FloatToStr(s.MaximumC) + " \u00BAC");
}

void TFormZenkar2::RecoverProgram() {
  const int step = ProgramRunner->RecoverInterrupted();
  if (step >= 0) TabSheetProgram->SetFromStep(step + 1);
}

// A cycle whose instrument gave no reading has 0 in its row; the charge and the program pass
// over it.
void TFormZenkar2::ProgramCyclePresented() {
  const int row = RtDoubleVectorTime->GetCount() - 1;
  const bool currentRead = ReadingMeasured(ThreadData.SmuProblem);
  const bool sensorRead = ReadingMeasured(ThreadData.DmmProblem);
  if (currentRead)
    fCharge.Add(RtDoubleVectorTime->GetValue(row), RtDoubleVectorPumpCurrent->GetValue(row));
  LabelCharge->setText(QString::fromStdString(FormatFloat("0.####", fCharge.Charge())));
  LabelOxygen->setText(QString::fromStdString(FormatFloat("0.###", fCharge.OxygenMol() * 1e6)));
  ShowPO2(row, sensorRead);
  ProgramRunner->CyclePresented(currentRead, sensorRead);
}

// The rows' outcome, or the summary's when its lines are not all in Userdata/Programs.
int TFormZenkar2::CloseExitCode() const {
  const TSummaryOutcome summary = ProgramRunner->SummaryOutcome();
  const int rows = ::CloseExitCode(fCloseOutcome);
  if (summary == TSummaryOutcome::Lost) return kExitRowsLost;
  return summary == TSummaryOutcome::Elsewhere && rows == kExitSaved ? kExitRowsElsewhere : rows;
}

int TFormZenkar2::ProgramStep() const {
  return ProgramRunner->StepNumber();
}

// The cell's pO2 from the row's sensor voltage at the last temperature measured.
void TFormZenkar2::ShowPO2(int row, bool sensorRead) {
  if (!RtDoubleVectorTemperature->IsOutlier(row)) {
    fLastTemperatureC = RtDoubleVectorTemperature->GetValue(row);
    fHasTemperature = true;
  }
  if (!sensorRead || !fHasTemperature) return;
  const double p = NernstPO2(RtDoubleVectorSensorVoltage->GetValue(row), fLastTemperatureC,
                             TabSheetProgram->CellBox->Settings().ReferencePO2Bar);
  LabelPO2->setText(QString::fromStdString(FormatFloat("0.000E+00", p)));
}
