#include "program/ProgramRunner.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "chart/series/RtFunctionSeries.h"
#include "common/_Common2.h"
#include "datafiles/DataFiles.h"
#include "graphplan/GraphPlan.h"
#include "platform/CodePage1252.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "program/CellSettings.h"
#include "program/ProgramFile.h"
#include "program/ProgramSummary.h"
#include "program/StepBalance.h"

namespace {

constexpr const char* kRecordSection = "Program";
// What the sample gave off in the steps before the running one, for its δ.
constexpr const char* kSampleKey = "SampleOxygen(umol)";

// "Userdata/Programs/<name>" for the log: the path below the base folder.
std::string Shown(const std::string& baseDir, const std::string& path) {
  const std::string prefix = (baseDir.empty() ? std::string(".") : baseDir) + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TProgramRunner::TProgramRunner(TProgramContext context, QObject* parent)
    : QObject(parent),
      fContext(std::move(context)),
      fRegression(std::make_unique<TRtLinearRegressionCalculation>()) {
  // The rate of change of the pump current, as the "Rate of change" caption computes it.
  fRegression->XData = fContext.Time;
  fRegression->YData = fContext.PumpCurrent;
  fRegression->Weight = &fCurrentRead;
}

TProgramRunner::~TProgramRunner() = default;

bool TProgramRunner::SetSteps(const std::vector<TProgramStep>& steps) {
  if (!fProgram.SetSteps(steps)) return false;
  Q_EMIT Changed();
  return true;
}

std::optional<TDateTime> TProgramRunner::LastRowTime() const {
  const int rows = fContext.Time->GetCount();
  if (rows == 0) return std::nullopt;
  return fContext.Time->GetValue(rows - 1);
}

bool TProgramRunner::Start(int from, std::string& message) {
  const std::vector<TProgramStep>& steps = fProgram.Steps();
  if (fProgram.Running()) {
    message = "The program is running already.";
    return false;
  }
  if (steps.empty()) {
    message = "The program has no step.";
    return false;
  }
  if (from < 0 || size_t(from) >= steps.size()) {
    message = "The program has no step " + std::to_string(from + 1) + ".";
    return false;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const TStepFault fault = CheckStep(steps[i]);
    if (fault.Field >= 0) {
      message = "Step " + std::to_string(i + 1) + ", field " +
                StepFields()[size_t(fault.Field)].Name + ": " + fault.Message;
      return false;
    }
  }
  // The interrupted program from the step it was in: its summary goes on.
  const bool resume = !fResumeSummary.empty() && steps == fResumeSteps && from == fResumeStep;
  fSummaryPath = resume ? fResumeSummary : ::SummaryPath(fContext.BaseDir, Now());
  fResumeSteps.clear();
  fResumeSummary.clear();
  fUnwritten.clear();
  fBalances.clear();
  fSampleMol = resume ? fResumeSampleMol : 0;
  fClosing = false;
  AddToLog("");
  AddToLog("Program started, summary in " + Shown(fContext.BaseDir, fSummaryPath));
  Apply(fProgram.Start(from, LastRowTime()));
  return true;
}

void TProgramRunner::Skip() {
  Apply(fProgram.Skip(LastRowTime().value_or(Now())));
}

void TProgramRunner::Stop() {
  Apply(fProgram.Stop(LastRowTime().value_or(Now())));
}

void TProgramRunner::Closing() {
  fClosing = true;
  Stop();
}

void TProgramRunner::CyclePresented(bool currentRead, bool sensorRead) {
  const int row = fContext.Time->GetCount() - 1;
  if (row < 0) return;
  KeepUpWithRows();
  fCurrentRead.SetValue(row, currentRead ? 1 : 0);
  fSensorRead.SetValue(row, sensorRead ? 1 : 0);
  if (!fProgram.Running()) return;
  if (fFirstRow < 0) fFirstRow = row;
  TProgramCycle c;
  c.Time = fContext.Time->GetValue(row);
  c.Error = fContext.Setpoint->GetValue(row) - fContext.SensorVoltage->GetValue(row);
  c.Band = fContext.Band();
  c.PumpAtLimit = PumpAtLimit(fContext.PumpCurrent->GetValue(row), fContext.MaximumCurrent());
  c.ReadingsValid = currentRead && sensorRead;
  // The step's window; a new step's first row has no window yet.
  fRegression->Start = fProgram.StepStart() ? fProgram.RateWindowStart(c.Time) : c.Time;
  try {
    fRegression->Calculate();
  } catch (const ERtMathError&) {
    // All currents equal leave the slope computed (0); too few points leave it unknown.
  }
  c.RateKnown = fRegression->VarianceX > 0 && std::isfinite(fRegression->Slope) &&
                fRegression->Slope < RtMaxDouble;
  if (c.RateKnown) c.Rate = RateMilliAmpsPerMinute(false, fRegression->Slope);
  Apply(fProgram.Cycle(c));
  Q_EMIT Changed();
}

// The ended step's summary is on disk, and the record names the new step, before the log
// says so.
void TProgramRunner::Apply(const TProgramUpdate& u) {
  size_t line = 0;
  const int lastRow = fContext.Time->GetCount() - 1;
  if (u.Ended) {
    if (line < u.LogLines.size()) AddToLog(u.LogLines[line++]);
    FinishStep(*u.Ended);
    Q_EMIT StepEnded(u.Ended->Index);
  }
  if (u.Started) {
    fFirstRow = u.Started->Start ? lastRow : -1;
    fContext.WriteSetpoint(u.Started->Setpoint);
    WriteRecord();
  }
  if (u.ProgramEnded && !fClosing) RemoveRecord();
  for (; line < u.LogLines.size(); ++line) AddToLog(u.LogLines[line]);
  if (u.Started) Q_EMIT StepStarted(u.Started->Index);
  if (u.ProgramEnded) Q_EMIT ProgramEnded();
  Q_EMIT Changed();
}

void TProgramRunner::KeepUpWithRows() {
  while (fCurrentRead.GetCount() < fContext.Time->GetCount()) {
    fCurrentRead.Add(1);
    fSensorRead.Add(1);
  }
}

void TProgramRunner::FinishStep(const TStepEnded& e) {
  KeepUpWithRows();
  const TProgramStep& step = fProgram.Steps()[size_t(e.Index)];
  TStepRows rows;
  rows.Time = fContext.Time;
  rows.PumpCurrent = fContext.PumpCurrent;
  rows.SensorVoltage = fContext.SensorVoltage;
  rows.Temperature = fContext.Temperature;
  rows.CurrentRead = &fCurrentRead;
  rows.SensorRead = &fSensorRead;
  rows.First = fFirstRow;
  rows.Last = fContext.Time->GetCount() - 1;
  if (fFirstRow < 0) rows.First = rows.Last + 1;  // the step saw no row
  const TStepFigures f = StepFigures(rows, e.Start, e.End, step.HoldMinutes);
  fUnwritten.push_back(
      Utf8ToCp1252(SummaryLine(e, step.Setpoint, f) + ";" + BalanceFields(rows, f)) + "\r\n");
  MakeFolder(UserdataFolder(fContext.BaseDir));
  MakeFolder(ProgramsFolder(fContext.BaseDir));
  std::string lines;
  for (const std::string& l : fUnwritten) lines += l;
  const TSaveResult r = AppendLine(fSummaryPath, Utf8ToCp1252(SummaryHeader()) + "\r\n", lines);
  if (r.ok) {
    fUnwritten.clear();
  } else {
    AddToLog("Program summary not written: " + r.message + "; its line waits for the next step.");
  }
}

std::string TProgramRunner::BalanceFields(const TStepRows& rows, const TStepFigures& f) {
  const TCellSettings cell = fContext.Cell ? fContext.Cell() : TCellSettings();
  fBalances.push_back(StepBalanceOfRows(rows, cell));
  // A step without a balance leaves δ unknown from there on.
  fSampleMol += fBalances.back().HasPressure ? fBalances.back().SampleMol
                                             : std::numeric_limits<double>::quiet_NaN();
  return ::BalanceFields(f, fBalances.back(), cell, DeltaAfter(cell, fSampleMol));
}

std::string TProgramRunner::RecordPath() const {
  return ProgramsFolder(fContext.BaseDir) + "/Running.ini";
}

void TProgramRunner::WriteRecord() {
  TIniFile ini;
  const std::vector<TProgramStep>& steps = fProgram.Steps();
  ini.WriteString(kRecordSection, "Summary", FileName(fSummaryPath));
  ini.WriteInteger(kRecordSection, "Step", StepNumber());
  ini.WriteInteger(kRecordSection, "Steps", int(steps.size()));
  for (size_t i = 0; i < steps.size(); ++i)
    ini.WriteString(kRecordSection, "Step" + std::to_string(i + 1), FormatStep(steps[i]));
  ini.WriteString(kRecordSection, kSampleKey, SettingNumber(fSampleMol * 1e6));
  MakeFolder(UserdataFolder(fContext.BaseDir));
  MakeFolder(ProgramsFolder(fContext.BaseDir));
  if (!ini.SaveToFile(RecordPath()))
    AddToLog("The record of the running program step could not be written: " +
             Shown(fContext.BaseDir, RecordPath()));
}

void TProgramRunner::RemoveRecord() {
  std::remove(RecordPath().c_str());
}

int TProgramRunner::RecoverInterrupted() {
  const TIniFile ini(RecordPath());
  if (!ini.Loaded()) return -1;
  const int count = ini.ReadInteger(kRecordSection, "Steps", 0);
  std::string text = std::string(kProgramFileHeader) + "\n";
  for (int i = 1; i <= count; ++i)
    text += ini.ReadString(kRecordSection, "Step" + std::to_string(i), "") + "\n";
  const TProgramFileResult r = ParseProgram(text);
  const int step = ini.ReadInteger(kRecordSection, "Step", 0);
  if (!r.Ok || step < 1 || step > int(r.Steps.size()) || fProgram.Running()) {
    AddToLog("The record of an interrupted program cannot be read: " +
             Shown(fContext.BaseDir, RecordPath()));
    return -1;
  }
  fProgram.SetSteps(r.Steps);
  fResumeSteps = r.Steps;
  fResumeStep = step - 1;
  if (!TryParseNumber(ini.ReadString(kRecordSection, kSampleKey, "0"), fResumeSampleMol))
    fResumeSampleMol = std::numeric_limits<double>::quiet_NaN();
  fResumeSampleMol *= 1e-6;
  fResumeSummary =
      ProgramsFolder(fContext.BaseDir) + "/" + ini.ReadString(kRecordSection, "Summary", "");
  const std::string n = std::to_string(step);
  AddToLog("");
  AddToLog("Program step " + n + " of " + std::to_string(r.Steps.size()) +
           " was running when the program last ended (set-point " +
           FormatFloat("0.######", r.Steps[size_t(step - 1)].Setpoint) + " V, summary " +
           Shown(fContext.BaseDir, fResumeSummary) + "); \"Start program\" from step " + n +
           " carries it on.");
  Q_EMIT Changed();
  return step - 1;
}

std::string TProgramRunner::StatusText() const {
  return fProgram.StatusText(Now());
}
