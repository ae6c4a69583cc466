// Runs the set-point program in the window: feeds the state machine each presented cycle with
// the rate of change of the pump current over the step's window, writes each step's set-point
// into the set-point edit, appends the summary line of every finished step, and keeps a record
// of the running step (Userdata/Programs/Running.ini) so that the next start after a crash or a
// close can say where the program was and carry it on.
#pragma once

#include <QObject>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/data/RtVectors.h"
#include "furnace/FurnaceSettings.h"
#include "program/FurnaceStep.h"
#include "program/OxygenBalance.h"
#include "program/ProgramSummary.h"
#include "program/SetpointProgram.h"
#include "program/SummaryFile.h"

class TFurnace;
class TRtLinearRegressionCalculation;

struct TProgramContext {
  std::string BaseDir;
  // The data vectors, a row per presented cycle.
  TRtCustomDoubleVector* Time = nullptr;
  TRtCustomDoubleVector* PumpCurrent = nullptr;
  const TRtCustomDoubleVector* SensorVoltage = nullptr;
  const TRtCustomDoubleVector* Temperature = nullptr;
  const TRtCustomDoubleVector* Setpoint = nullptr;
  // Puts a set-point into the "Sensor setpoint (V)" edit, as the operator would.
  std::function<void(double)> WriteSetpoint;
  // The proportional band (V) and the maximum pump current (A) now.
  std::function<double()> Band;
  std::function<double()> MaximumCurrent;
  // Whether the cycles run (Run pressed): a step started or skipped to while they do not begins
  // with the next cycle. Not set: they run.
  std::function<bool()> CyclesRunning;
  // Where the summary lines that Userdata/Programs does not take go, in a private file.
  std::string FallbackFolder;
  // The cell's constants and the sample; null: the defaults.
  std::function<TCellSettings()> Cell;
};

class TProgramRunner : public QObject {
  Q_OBJECT

 public:
  explicit TProgramRunner(TProgramContext context, QObject* parent = nullptr);
  ~TProgramRunner() override;

  const TSetpointProgram& Program() const { return fProgram; }
  // Refused (false) while the program runs.
  bool SetSteps(const std::vector<TProgramStep>& steps);
  // The furnace controller the steps' temperatures go to (null: none), and its settings.
  void SetFurnace(TFurnace* furnace);
  // Why these steps cannot run with the furnace there is (or, when furnaceNeeded is false,
  // with its maximum); empty when they can.
  std::string FurnaceProblem(const std::vector<TProgramStep>& steps,
                             bool furnaceNeeded = true) const;
  // Waiting for the running step's furnace temperature.
  bool Heating() const { return fFurnaceWait.has_value(); }

  // Starts at step `from` (0-based); false with the message when a step cannot run.
  bool Start(int from, std::string& message);
  void Skip();
  // The operator's stop: the program is over.
  void Stop();
  // The window closes: the step ends as stopped, and the record says it was running.
  void Closing();
  // A cycle's row has been appended to the vectors; whether the pump current and the sensor
  // voltage were read (a row without a reading holds 0 for it and is passed over). Called for
  // every presented row, with or without a program.
  void CyclePresented(bool currentRead = true, bool sensorRead = true);

  // 1-based number of the step running; 0 when none.
  int StepNumber() const { return fProgram.StepIndex() + 1; }
  std::string StatusText() const;
  // The summary file of the program running or last run; empty before the first start.
  const std::string& SummaryPath() const { return fSummary.Path(); }
  // Where the summary lines of the programs run ended up.
  TSummaryOutcome SummaryOutcome() const { return fSummary.Outcome(); }
  // The oxygen balances of the steps of the program running or last run, in order.
  const std::vector<TOxygenBalance>& StepBalances() const { return fBalances; }

  // The record a program left that did not end: logs which step was running and takes its
  // steps, so that starting them from that step carries the program on into the same summary
  // file, the step with its start and its charge as last kept. The step to start from
  // (0-based), -1 when there is none.
  int RecoverInterrupted();

 Q_SIGNALS:
  // After a step started or ended (index 0-based), and when the program has ended.
  void StepStarted(int index);
  void StepEnded(int index);
  void ProgramEnded();
  // The status text or the steps changed.
  void Changed();

 private:
  // carried: the charge a step that starts here goes on from.
  void Apply(const TProgramUpdate& u, const TChargeCounter& carried = {});
  // Time of the newest row, when there is one.
  std::optional<TDateTime> LastRowTime() const;
  // Where a step starting now begins: the newest row while the cycles run, else the next one.
  std::optional<TDateTime> StartRowTime() const;
  bool CyclesRunning() const;
  void FinishStep(TStepEnded e, bool programEnds);
  // The running step's charge gets the row, when its current was read.
  void CountRow(int row);
  // The balance of the ended step, kept, and its summary fields.
  std::string BalanceFields(const TStepRows& rows, const TStepFigures& f);
  // The read marks as long as the rows; rows no one told about count as read.
  void KeepUpWithRows();
  void WriteRecord();
  void RemoveRecord();
  std::string RecordPath() const;
  // The furnace's side of a presented row; false while the step waits for its temperature.
  bool FurnaceCycle(int row);
  void BeginFurnaceStep(int index);
  void CollectFurnaceWrite();
  double NowSeconds() const;

  TProgramContext fContext;
  TSetpointProgram fProgram;
  std::unique_ptr<TRtLinearRegressionCalculation> fRegression;
  // 1 or 0 for each row: read or not; the weights of the rate's regression.
  TRtDoubleVector fCurrentRead, fSensorRead;
  int fFirstRow = -1;  // the row the running step began at; -1: at the next row
  TSummaryFile fSummary;
  // The running step's charge so far, and whether it lacks the part before an interruption.
  TChargeCounter fStepCharge, fCarried;
  bool fInterrupted = false;
  int fCyclesSinceRecord = 0;
  // The interrupted program that a start of the same steps from its step carries on.
  std::vector<TProgramStep> fResumeSteps;
  int fResumeStep = -1;
  std::string fResumeSummary;
  bool fResumeKept = false;
  std::optional<TDateTime> fResumeStart;
  TChargeCounter fResumeCharge;
  bool fClosing = false;
  // The furnace: the controller, what it is known to hold, the wait of the running step, and
  // the write under way on a thread of its own (its target, and its failure when it ends).
  TFurnace* fFurnace = nullptr;
  TFurnaceSettings fFurnaceSettings;
  TFurnaceCriteria fFurnaceCriteria;
  std::optional<double> fFurnaceSetpoint;
  std::optional<TFurnaceWait> fFurnaceWait;
  double fFurnaceWriteC = 0;
  std::future<std::string> fFurnaceWrite;
  std::vector<TOxygenBalance> fBalances;
  double fSampleMol = 0;  // what the sample gave off in the steps so far
  double fResumeSampleMol = 0;
};
