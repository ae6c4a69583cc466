// The window's side of the set-point program: its page, the runner fed with every presented
// row, and the charge passed since Run on the Operation page.
#include <QLabel>

#include <cstdlib>

#include "app/ProgramPage.h"
#include "app/frmZenkar2.h"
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
  ProgramRunner = new TProgramRunner(std::move(c), this);
  // A program started or stopped between cycles shows in the metrics at once.
  connect(ProgramRunner, &TProgramRunner::StepStarted, this, [this] { PublishMetrics(); });
  connect(ProgramRunner, &TProgramRunner::ProgramEnded, this, [this] { PublishMetrics(); });
  TabSheetProgram = new TProgramPage(ProgramRunner, ProgramsFolder(fBaseDir));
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
