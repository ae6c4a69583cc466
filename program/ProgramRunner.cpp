/*
 * Runs a set-point program against the rows the window appends. Each presented cycle becomes a
 * TProgramCycle for the program state machine, carrying the set-point error, the band, the pump
 * limit and a weighted regression rate of the pump current. Apply then carries out the update it
 * returns: an ended step gets its summary line with charge and oxygen balance, and a started step
 * gets its set-point and a fresh record. The INI record of the running step is rewritten at each
 * step start, every ten cycles and on closing, and is removed when the program ends unless the
 * window is closing. RecoverInterrupted reads that record back, so that Start with the same steps
 * and step resumes the summary and the charge. A step with a furnace temperature waits, with the
 * set-point written on a worker thread and collected on later cycles, until the thermocouple holds
 * the target, and then restarts its clock.
 */
#include "program/ProgramRunner.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "chart/series/RtFunctionSeries.h"
#include "common/_Common2.h"
#include "datafiles/DataFiles.h"
#include "furnace/Furnace.h"
#include "graphplan/GraphPlan.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "program/CellSettings.h"
#include "program/ProgramFile.h"
#include "program/ProgramSummary.h"
#include "program/StepBalance.h"

namespace {

// Every key of the running-step record lives in this one INI section, so WriteRecord and
// RecoverInterrupted must use the same name.
constexpr const char* kRecordSection = "Program";
// The running step's start and charge go into the record every this many cycles.
constexpr int kCyclesPerRecord = 10;

// The record's numbers: the shortest text that reads back as the same double.
std::string ExactNumber(double v) {
  char text[32];
  // std::to_chars with no format or precision writes the shortest text that parses back to exactly
  // v, so start times and charges survive the record unchanged; such text is at most 24
  // characters, well inside the buffer.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return std::string(text, end);
}

std::optional<double> ReadNumber(const TIniFile& ini, const std::string& key) {
  double v = 0;
  // A value TryParseNumber rejects gives nullopt rather than 0, which lets RecoverInterrupted tell
  // a kept value from none.
  if (!TryParseNumber(ini.ReadString(kRecordSection, key, ""), v)) return std::nullopt;
  return v;
}

// What the sample gave off in the steps before the running one, for its δ.
constexpr const char* kSampleKey = "SampleOxygen(umol)";

// "Userdata/Programs/<name>" for the log: the path below the base folder.
std::string Shown(const std::string& baseDir, const std::string& path) {
  // An empty base folder stands for "."; rfind at position 0 is a starts-with test, so with base
  // "/data" the path "/data/Userdata/Programs/a.csv" shows as "Userdata/Programs/a.csv", and a
  // path outside it comes back whole.
  const std::string prefix = (baseDir.empty() ? std::string(".") : baseDir) + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string FileName(const std::string& path) {
  // The record keeps only this last part of the summary path, and RecoverInterrupted joins it back
  // onto ProgramsFolder.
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
  // A weight of 0 keeps a row whose current was not read out of the slope; CyclePresented pads
  // these weights to the rows' length with KeepUpWithRows before every Calculate.
  fRegression->Weight = &fCurrentRead;
}

TProgramRunner::~TProgramRunner() = default;

void TProgramRunner::SetFurnace(TFurnace* furnace) {
  if (fFurnaceWrite.valid()) fFurnaceWrite.wait();  // the controller it goes to may go
  fFurnace = furnace;
  // With no furnace the settings fall back to their defaults.
  fFurnaceSettings = furnace ? furnace->Settings() : TFurnaceSettings{};
  fFurnaceCriteria.BandC = fFurnaceSettings.BandC;
  // The criteria count in seconds, the settings in minutes: a hold of 5 minutes becomes 300 s.
  fFurnaceCriteria.HoldS = fFurnaceSettings.HoldMinutes * 60;
  fFurnaceCriteria.TimeLimitS = fFurnaceSettings.TimeLimitMinutes * 60;
}

std::string TProgramRunner::FurnaceProblem(const std::vector<TProgramStep>& steps,
                                           bool furnaceNeeded) const {
  // With furnaceNeeded false the furnace counts as present, so only the temperatures against its
  // maximum are checked.
  return FurnaceProgramProblem(steps, fFurnace != nullptr || !furnaceNeeded,
                               fFurnaceSettings.MaximumC);
}

bool TProgramRunner::SetSteps(const std::vector<TProgramStep>& steps) {
  if (!fProgram.SetSteps(steps)) return false;
  // Changed is emitted only when the program took the steps.
  Q_EMIT Changed();
  return true;
}

std::optional<TDateTime> TProgramRunner::LastRowTime() const {
  const int rows = fContext.Time->GetCount();
  // No rows yet gives nullopt; Skip, Stop and NowSeconds then use Now().
  if (rows == 0) return std::nullopt;
  return fContext.Time->GetValue(rows - 1);
}

bool TProgramRunner::CyclesRunning() const {
  // An unset callback counts as running.
  return !fContext.CyclesRunning || fContext.CyclesRunning();
}

std::optional<TDateTime> TProgramRunner::StartRowTime() const {
  // While the cycles are stopped the step gets no start here and begins with the next presented
  // row.
  return CyclesRunning() ? LastRowTime() : std::nullopt;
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
  // from is 0-based and the message 1-based: from 5 on three steps reads "no step 6".
  if (from < 0 || size_t(from) >= steps.size()) {
    message = "The program has no step " + std::to_string(from + 1) + ".";
    return false;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    // Every step is checked before anything starts; the first fault (Field >= 0) stops the start,
    // naming the step and the field by its index into StepFields.
    const TStepFault fault = CheckStep(steps[i]);
    if (fault.Field >= 0) {
      message = "Step " + std::to_string(i + 1) + ", field " +
                StepFields()[size_t(fault.Field)].Name + ": " + fault.Message;
      return false;
    }
  }
  message = FurnaceProblem(steps);
  if (!message.empty()) return false;
  // The interrupted program from the step it was in: its summary goes on, and the step with
  // its start and charge when they were kept.
  const bool resume = !fResumeSummary.empty() && steps == fResumeSteps && from == fResumeStep;
  if (resume)
    fSummary.Resume(fResumeSummary);
  else
    fSummary.BeginNew(ProgramsFolder(fContext.BaseDir), Now());
  const bool kept = resume && fResumeKept;
  // The kept start from the record wins; otherwise the start is the newest row, or none while the
  // cycles are stopped.
  const std::optional<TDateTime> at = kept && fResumeStart ? fResumeStart : StartRowTime();
  // Clearing the recovered state means a later start of the same steps begins a new summary
  // instead of resuming again.
  fResumeSteps.clear();
  fResumeSummary.clear();
  fBalances.clear();
  // A resumed program goes on from the sample oxygen of its earlier steps, so δ keeps counting
  // them.
  fSampleMol = resume ? fResumeSampleMol : 0;
  fClosing = false;
  AddToLog("");
  AddToLog("Program started, summary in " + Shown(fContext.BaseDir, fSummary.Path()));
  Apply(fProgram.Start(from, at), kept ? fResumeCharge : TChargeCounter());
  // This is set after Apply, whose step-start branch clears it; when the record lacked the step's
  // earlier part, the record is written again so that it says StepKept=0.
  fInterrupted = resume && !kept;
  if (fInterrupted) WriteRecord();
  return true;
}

void TProgramRunner::Skip() {
  Apply(fProgram.Skip(LastRowTime().value_or(Now()), !CyclesRunning()));
}

void TProgramRunner::Stop() {
  Apply(fProgram.Stop(LastRowTime().value_or(Now())));
}

void TProgramRunner::Closing() {
  // fClosing must be set before Stop, so that Apply keeps the record on disk for the next start,
  // which then sees the step as running.
  fClosing = true;
  if (fProgram.Running()) WriteRecord();  // the step as it is now
  Stop();
}

void TProgramRunner::CyclePresented(bool currentRead, bool sensorRead) {
  // Row is the newest row, the one this call is about.
  const int row = fContext.Time->GetCount() - 1;
  if (row < 0) return;
  KeepUpWithRows();
  // The read marks are stored even without a program, so the regression weights always line up
  // with the rows.
  fCurrentRead.SetValue(row, currentRead ? 1 : 0);
  fSensorRead.SetValue(row, sensorRead ? 1 : 0);
  // A furnace write that ended is collected before the running check, so one finishing after a
  // stop is still logged.
  CollectFurnaceWrite();
  if (!fProgram.Running()) return;
  // A step that began while the cycles were stopped (-1) takes this row as its first.
  if (fFirstRow < 0) fFirstRow = row;
  CountRow(row);
  // While the step waits for its furnace temperature, the state machine gets no cycle and only the
  // status is refreshed.
  if (!FurnaceCycle(row)) {
    Q_EMIT Changed();
    return;
  }
  TProgramCycle c;
  c.Time = fContext.Time->GetValue(row);
  // Error is set-point minus sensor voltage: 0.50 V against 0.45 V gives +0.05 V.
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
  // The rate counts as known only with spread in the window's times and a finite slope below
  // RtMaxDouble; otherwise Rate is not set.
  c.RateKnown = fRegression->VarianceX > 0 && std::isfinite(fRegression->Slope) &&
                fRegression->Slope < RtMaxDouble;
  if (c.RateKnown) c.Rate = RateMilliAmpsPerMinute(false, fRegression->Slope);
  Apply(fProgram.Cycle(c));  // tells Changed
  // WriteRecord resets the counter, so step starts also restart the ten-cycle count.
  if (fProgram.Running() && ++fCyclesSinceRecord >= kCyclesPerRecord) WriteRecord();
}

void TProgramRunner::CountRow(int row) {
  // A row without a current reading is skipped, and the next read row's trapezoid bridges over it.
  if (fCurrentRead.GetValue(row) != 0)
    fStepCharge.Add(fContext.Time->GetValue(row), fContext.PumpCurrent->GetValue(row));
}

// The ended step's summary is on disk, and the record names the new step, before the log
// says so.
void TProgramRunner::Apply(const TProgramUpdate& u, const TChargeCounter& carried) {
  // The first log line belongs to the ended step and goes out before its summary line; the rest
  // follow once the new step's record is written.
  size_t line = 0;
  const int lastRow = fContext.Time->GetCount() - 1;
  if (u.Ended) {
    // Any wait for the furnace ends with the step.
    fFurnaceWait.reset();
    if (line < u.LogLines.size()) AddToLog(u.LogLines[line++]);
    FinishStep(*u.Ended, u.ProgramEnded);
    Q_EMIT StepEnded(u.Ended->Index);
  }
  if (u.ProgramEnded) fSummary.Finish(fContext.FallbackFolder);
  if (u.Started) {
    // A step that begins at a row begins at the newest one, which the cycles running made.
    KeepUpWithRows();
    // A step with a start while the cycles run begins at the newest row; otherwise -1 lets the
    // next presented row become its first.
    fFirstRow = u.Started->Start && CyclesRunning() ? lastRow : -1;
    // fStepCharge goes on from the carried charge so that the record holds the step's whole
    // charge; fCarried is kept apart for StepFigures to add on.
    fCarried = fStepCharge = carried;
    fInterrupted = false;
    // The ending step's CountRow already saw this row, so the new step counts it here as its own
    // first row.
    if (fFirstRow >= 0) CountRow(fFirstRow);
    fContext.WriteSetpoint(u.Started->Setpoint);
    WriteRecord();
  }
  if (u.ProgramEnded && !fClosing) RemoveRecord();
  for (; line < u.LogLines.size(); ++line) AddToLog(u.LogLines[line]);
  if (u.Started) {
    // The furnace wait begins after the step's log lines, so its line follows them.
    BeginFurnaceStep(u.Started->Index);
    Q_EMIT StepStarted(u.Started->Index);
  }
  if (u.ProgramEnded) Q_EMIT ProgramEnded();
  Q_EMIT Changed();
}

void TProgramRunner::KeepUpWithRows() {
  // Rows appended without a CyclePresented call get 1, counting as read.
  while (fCurrentRead.GetCount() < fContext.Time->GetCount()) {
    fCurrentRead.Add(1);
    fSensorRead.Add(1);
  }
}

void TProgramRunner::FinishStep(TStepEnded e, bool programEnds) {
  KeepUpWithRows();
  // e is taken by value so that it can carry whether the step lacks its part before an
  // interruption.
  e.Interrupted = fInterrupted;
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
  // A step that saw no row gets an empty range: with 100 rows, First 100 and Last 99.
  if (fFirstRow < 0) rows.First = rows.Last + 1;  // the step saw no row
  rows.Carried = &fCarried;
  const TStepFigures f = StepFigures(rows, e.Start, e.End, step.HoldMinutes);
  const std::optional<double> furnace = StepFurnaceC(fProgram.Steps(), e.Index);
  // The fields follow the summary header's order; the last column is empty when the step sets no
  // furnace temperature.
  fSummary.Append(SummaryLine(e, step.Setpoint, f) + ";" + BalanceFields(rows, f) + ";" +
                      (furnace ? FloatToStr(*furnace) : std::string()),
                  !programEnds);
}

std::string TProgramRunner::BalanceFields(const TStepRows& rows, const TStepFigures& f) {
  // Without a Cell callback the default cell settings are used.
  const TCellSettings cell = fContext.Cell ? fContext.Cell() : TCellSettings();
  fBalances.push_back(StepBalanceOfRows(rows, cell));
  // A step without a balance leaves δ unknown from there on.
  fSampleMol += fBalances.back().HasPressure ? fBalances.back().SampleMol
                                             : std::numeric_limits<double>::quiet_NaN();
  // δ is worked out from the sample oxygen of every step so far, this one included.
  return ::BalanceFields(f, fBalances.back(), cell, DeltaAfter(cell, fSampleMol));
}

std::string TProgramRunner::RecordPath() const {
  return ProgramsFolder(fContext.BaseDir) + "/Running.ini";
}

void TProgramRunner::WriteRecord() {
  TIniFile ini;
  const std::vector<TProgramStep>& steps = fProgram.Steps();
  // Whether the step lines carry the furnace column depends on whether any step sets a
  // temperature.
  const bool furnace = HasFurnaceColumn(steps);
  ini.WriteString(kRecordSection, "Summary", FileName(fSummary.Path()));
  ini.WriteInteger(kRecordSection, "Step", StepNumber());
  ini.WriteInteger(kRecordSection, "Steps", int(steps.size()));
  for (size_t i = 0; i < steps.size(); ++i)
    ini.WriteString(kRecordSection, "Step" + std::to_string(i + 1), FormatStep(steps[i], furnace));
  // The running step as far as it has come, unless it lacks its part before an interruption.
  ini.WriteInteger(kRecordSection, "StepKept", fInterrupted ? 0 : 1);
  // The start and the charge are left out while the step lacks its part before an interruption;
  // the charge is also left out until a row has been counted.
  if (!fInterrupted && fProgram.StepStart())
    ini.WriteString(kRecordSection, "StepStart", ExactNumber(*fProgram.StepStart()));
  if (!fInterrupted && fStepCharge.HasRow()) {
    ini.WriteString(kRecordSection, "StepCharge", ExactNumber(fStepCharge.Charge()));
    ini.WriteString(kRecordSection, "StepFirstRow", ExactNumber(fStepCharge.FirstTime()));
    ini.WriteString(kRecordSection, "StepLastRow", ExactNumber(fStepCharge.LastTime()));
    ini.WriteString(kRecordSection, "StepLastCurrent", ExactNumber(fStepCharge.LastCurrent()));
  }
  fCyclesSinceRecord = 0;
  // Sample oxygen is stored in micromoles; RecoverInterrupted multiplies by 1e-6 to get moles
  // back.
  ini.WriteString(kRecordSection, kSampleKey, SettingNumber(fSampleMol * 1e6));
  MakeFolder(UserdataFolder(fContext.BaseDir));
  MakeFolder(ProgramsFolder(fContext.BaseDir));
  // A record that cannot be saved is only logged, and the program runs on.
  if (!ini.SaveToFile(RecordPath()))
    AddToLog("The record of the running program step could not be written: " +
             Shown(fContext.BaseDir, RecordPath()));
}

void TProgramRunner::RemoveRecord() {
  std::remove(RecordPath().c_str());
}

int TProgramRunner::RecoverInterrupted() {
  // Without a record file there is nothing to recover, and nothing is logged.
  const TIniFile ini(RecordPath());
  if (!ini.Loaded()) return -1;
  const int count = ini.ReadInteger(kRecordSection, "Steps", 0);
  // The step lines are rebuilt into the text of a program file, so the recovered steps go through
  // the same parser as a loaded program.
  std::string text = ProgramFileHeader(true) + "\n";
  for (int i = 1; i <= count; ++i)
    text += ini.ReadString(kRecordSection, "Step" + std::to_string(i), "") + "\n";
  const TProgramFileResult r = ParseProgram(text);
  const int step = ini.ReadInteger(kRecordSection, "Step", 0);
  // A record that does not parse, names a step outside its steps, or arrives while a program runs
  // is logged and dropped.
  if (!r.Ok || step < 1 || step > int(r.Steps.size()) || fProgram.Running()) {
    AddToLog("The record of an interrupted program cannot be read: " +
             Shown(fContext.BaseDir, RecordPath()));
    return -1;
  }
  fProgram.SetSteps(r.Steps);
  fResumeSteps = r.Steps;
  fResumeStep = step - 1;
  // A missing key reads as "0", which gives no sample oxygen; text that does not parse gives NaN,
  // which leaves δ unknown.
  if (!TryParseNumber(ini.ReadString(kRecordSection, kSampleKey, "0"), fResumeSampleMol))
    fResumeSampleMol = std::numeric_limits<double>::quiet_NaN();
  fResumeSampleMol *= 1e-6;
  fResumeSummary =
      ProgramsFolder(fContext.BaseDir) + "/" + ini.ReadString(kRecordSection, "Summary", "");
  // Only StepKept=1 counts; a record without the key is treated as lacking the step's earlier
  // part.
  fResumeKept = ini.ReadInteger(kRecordSection, "StepKept", 0) == 1;
  fResumeStart = ReadNumber(ini, "StepStart");
  const std::optional<double> charge = ReadNumber(ini, "StepCharge"),
                              first = ReadNumber(ini, "StepFirstRow"),
                              last = ReadNumber(ini, "StepLastRow"),
                              current = ReadNumber(ini, "StepLastCurrent");
  // The charge is resumed only when all four values were kept; otherwise the step starts with an
  // empty counter.
  fResumeCharge = charge && first && last && current
                      ? TChargeCounter::Resumed(*charge, *first, *last, *current)
                      : TChargeCounter();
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
  // While the step heats, the furnace's progress takes the place of the program's own status.
  if (fFurnaceWait)
    return "Step " + std::to_string(StepNumber()) + " of " +
           std::to_string(fProgram.Steps().size()) + ": " +
           FurnaceStatusText(*fFurnaceWait, NowSeconds(), fFurnaceCriteria);
  return fProgram.StatusText(Now());
}

double TProgramRunner::NowSeconds() const {
  // TDateTime counts days: 0.5 days is 43200 s.
  return LastRowTime().value_or(Now()) * 86400;
}

// A step whose temperature is not the one the controller holds waits for it; its clock starts
// once it is reached. Apply tells Changed after it.
void TProgramRunner::BeginFurnaceStep(int index) {
  fFurnaceWait.reset();
  const std::optional<double> target = StepFurnaceC(fProgram.Steps(), index);
  // There is no wait when the step sets no temperature, when there is no furnace, or when the
  // controller is known to hold the target already.
  if (!target || !fFurnace || (fFurnaceSetpoint && *fFurnaceSetpoint == *target)) return;
  std::optional<double> now;
  // The newest temperature that is not an outlier, scanning back; none leaves now empty.
  for (int row = fContext.Time->GetCount() - 1; row >= 0 && !now; --row)
    if (!fContext.Temperature->IsOutlier(row)) now = fContext.Temperature->GetValue(row);
  fFurnaceWait = BeginFurnaceWait(*target, now, NowSeconds());
  AddToLog("Program step " + std::to_string(index + 1) + ": " + FurnaceHeadline(*fFurnaceWait) +
           "; the step begins when the thermocouple has stayed within \u00B1" +
           FormatFloat("0.##", fFurnaceCriteria.BandC) + " \u00BAC for " +
           FormatFloat("0.#", fFurnaceCriteria.HoldS / 60) + " min");
}

// The write under way, when it has ended: what the controller now holds, and the wait told.
void TProgramRunner::CollectFurnaceWrite() {
  // wait_for with zero seconds polls without blocking; get() then empties the future, which lets
  // the next write begin.
  if (!fFurnaceWrite.valid() ||
      fFurnaceWrite.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  const std::string failure = fFurnaceWrite.get();
  if (failure.empty()) {
    fFurnaceSetpoint = fFurnaceWriteC;
    AddToLog("Furnace set-point " + FloatToStr(fFurnaceWriteC) + " \u00BAC written");
  } else {
    AddToLog(failure + "; tried again in " + FormatFloat("0.#", fFurnaceCriteria.RetryS / 60) +
             " min");
  }
  // The wait hears about the write only when it still aims at that temperature.
  if (fFurnaceWait && fFurnaceWait->TargetC == fFurnaceWriteC)
    fFurnaceWait = AfterWrite(*fFurnaceWait, failure, NowSeconds(), fFurnaceCriteria);
}

// Rows without a temperature (no slow query, or a failed one) neither count towards the hold
// nor break it.
bool TProgramRunner::FurnaceCycle(int row) {
  // Without a furnace wait, the row goes on to the program.
  if (!fFurnaceWait) return true;
  const double now = fContext.Time->GetValue(row) * 86400;
  if (!fContext.Temperature->IsOutlier(row))
    fFurnaceWait = AfterReading(*fFurnaceWait, {now, true, fContext.Temperature->GetValue(row)},
                                fFurnaceCriteria);
  const int step = StepNumber();
  switch (NextFurnaceAction(*fFurnaceWait, now, fFurnaceCriteria)) {
    case TFurnaceAction::Write:
      // Only one write is in flight at a time; SetFurnace waits for it before the controller is
      // swapped.
      if (fFurnaceWrite.valid()) break;  // the write before this one has not ended
      fFurnaceWait->Writing = true;
      fFurnaceWriteC = fFurnaceWait->TargetC;
      // The thread gets its own copies of the controller pointer and the target.
      fFurnaceWrite = std::async(std::launch::async, [furnace = fFurnace, c = fFurnaceWriteC] {
        return furnace->WriteSetpoint(c).Status;
      });
      break;
    case TFurnaceAction::Reached:
      AddToLog("Program step " + std::to_string(step) + ": furnace at " +
               FloatToStr(fFurnaceWait->TargetC) + " \u00BAC (thermocouple " +
               FormatFloat("0.#", fFurnaceWait->LastC.value_or(0)) +
               " \u00BAC); the step's clock starts");
      fFurnaceWait.reset();
      // The step's clock restarts at this row, and true passes the same row on to the program as
      // the step's first cycle.
      fProgram.RestartStep(fContext.Time->GetValue(row));
      return true;
    case TFurnaceAction::TimedOut:
      AddToLog("Program step " + std::to_string(step) + ": " +
               FurnaceTimedOutText(*fFurnaceWait, fFurnaceCriteria));
      fFurnaceWait.reset();
      // A time-out ends the whole program through Stop.
      Stop();
      break;
    case TFurnaceAction::Wait:
      break;
  }
  return false;
}
