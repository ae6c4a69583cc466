/*
 * Runs the measurement from the main window. A 250 ms timer asks a scheduler what to do next, and
 * from its decision starts a measurement cycle on its own worker, abandons one that has run too
 * long, or presents a handed-back cycle. Presenting writes to the log, graph vectors, value labels
 * and journal. ThreadData holds the last cycle's readings and the flags ThreadRunning and
 * DataTreated, which the scheduler reads through TickInput. Every fAutosavePeriod cycles a silent
 * save writes the data, bracketed in the journal. Closing stops the timer, waits for or gives up
 * the cycle, saves, reaps workers, and frees the instruments unless a worker has to be left
 * running.
 */
#include "app/frmZenkar2.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/CellSettingsBox.h"
#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/ProgramPage.h"
#include "app/Termination.h"
#include "app/WindowPlacement.h"
#include "common/_Common2.h"
#include "datafiles/DataFiles.h"
#include "datafiles/Journal.h"
#include "datafiles/LogFile.h"
#include "furnace/Furnace.h"
#include "platform/IniFile.h"
#include "platform/TermiosPort.h"
#include "program/CellSettings.h"
#include "program/ProgramRunner.h"

namespace {

constexpr const char* kSection = "Zenkar settings";

}  // namespace

TFormZenkar2::TFormZenkar2(const TStartOptions& options, QWidget* parent)
    : QMainWindow(parent), fOptions(options) {
  // With no base folder given, the executable's folder holds the log and the data files, and also
  // the settings unless another folder is given for them.
  fBaseDir = options.BaseDir.empty() ? QCoreApplication::applicationDirPath().toStdString()
                                     : options.BaseDir;
  setObjectName(QStringLiteral("FormZenkar2"));
  setWindowTitle(QStringLiteral("Zenkar Pro"));
  QFont base(QStringLiteral("DejaVu Sans"));
  base.setPointSize(8);
  setFont(base);

  const TGraphVectors vectors = MakeGraphVectors(this);
  RtDoubleVectorTime = vectors.Time;
  RtDoubleVectorSeconds = vectors.Seconds;
  RtDoubleVectorSensorVoltage = vectors.SensorVoltage;
  RtDoubleVectorPumpVoltage = vectors.PumpVoltage;
  RtDoubleVectorPumpCurrent = vectors.PumpCurrent;
  RtDoubleVectorTemperature = vectors.Temperature;
  RtDoubleVectorSetpoint = vectors.Setpoint;

  Timer1 = new QTimer(this);
  Timer1->setInterval(platform::ScaledIntervalMs(250));  // 250 ms unless time-scaled
  connect(Timer1, &QTimer::timeout, this, &TFormZenkar2::Timer1Timer);

  BuildWindow();
  setAcceptDrops(true);
  ConnectEditErrors();
  if (options.LineHook) MemoLog->SetLineFinishedHook(options.LineHook);
  // Routed before FormCreate, so lines logged while reading settings and setting up instruments
  // reach the log view; the destructor clears this sink again.
  SetLogSink([this](const std::string& line) { MemoLog->Add(line); });
  std::string logError;
  const std::string logPath = LogFilePath(fBaseDir, Now());
  const bool logFileOk = MemoLog->OpenFile(logPath, logError);
  FormCreate();
  if (!logFileOk) Log(LogFileFailureText(logPath, logError));  // after the search's findings
  StartJournal();
  RecoverProgram();
}

TFormZenkar2::~TFormZenkar2() {
  // QPointer gives null for a window already deleted, and deleting null does nothing.
  for (const QPointer<QWidget>& w : fReviewWindows) delete w.data();
  // A set-point write under way ends before its controller goes.
  if (ProgramRunner) ProgramRunner->SetFurnace(nullptr);
  // When closeEvent never ran, the destructor does the stopping itself, waiting a bounded time for
  // the workers.
  if (!fClosed) {
    Timer1->stop();
    ReapWorkers(true);
    FreeInstruments();
  }
  SetLogSink({});
}

void TFormZenkar2::Log(const std::string& line) {
  AddToLog(line);
}

// Example: "/usr/bin/zenkar-pro" gives "zenkar-pro.ini", and "run.exe" gives "run.ini"; the folder
// part is dropped.
std::string SettingsFileName(const std::string& program) {
  return std::filesystem::path(program).filename().replace_extension(".ini").string();
}

std::string TFormZenkar2::SettingsPath() const {
  const std::string program = fOptions.ProgramName.empty()
                                  ? QCoreApplication::applicationFilePath().toStdString()
                                  : fOptions.ProgramName;
  // The options override both parts; with neither option set, the path is the executable's name
  // with .ini in fBaseDir.
  const std::string& dir = fOptions.SettingsDir.empty() ? fBaseDir : fOptions.SettingsDir;
  return (std::filesystem::path(dir) / SettingsFileName(program)).string();
}

// Conversion errors of the numeric edits are the application's errors: a message box.
void TFormZenkar2::ConnectEditErrors() {
  // Only the edits that exist now, after BuildWindow, are connected.
  for (TRtDoubleEdit* e : findChildren<TRtDoubleEdit*>())
    connect(e, &TRtDoubleEdit::ErrorRaised, this,
            [](const QString& message) { ShowMessage(message.toStdString()); });
}

void TFormZenkar2::FormCreate() {
  Timer1->stop();
  // Run is refused while this stays false.
  DevicesConfigured = false;
  const TIniFile ini(SettingsPath());
  const std::string bypass = ini.ReadString(kSection, "Bypass autoscan", "no");
  const std::string debug = ini.ReadString(kSection, "Allow debug", "no");
  const std::string comPort = ini.ReadString(kSection, "ComPort", "");
  fMetricsAddress = ini.ReadString(kSection, "Metrics address", "");
  fFurnaceSettings = ReadFurnaceSettings(ini, kSection);
  // A command-line port replaces the ini port, and the search option can only turn searching on,
  // never off.
  if (!fOptions.FurnacePort.empty()) fFurnaceSettings.Settings.Port = fOptions.FurnacePort;
  if (fOptions.SearchFurnaces) fFurnaceSettings.Settings.Search = true;
  TabSheetProgram->CellBox->SetSettings(ReadCellSettings(ini));
  TabSheetProgram->CellBox->SetSettingsPath(SettingsPath());
  // The port is chosen from NoInstruments first, then the bypass port option, then the ini file's
  // bypass setting with its ComPort; a scan runs only when none of these applies. The ini values
  // count only when they are exactly "yes".
  if (fOptions.NoInstruments) {
    // Opened to look at data files: no search, Run refused.
  } else if (!fOptions.BypassPort.empty()) {
    ConfigureWithoutScan(fOptions.BypassPort);
  } else if (bypass == "yes") {
    ConfigureWithoutScan(comPort);
  } else {
    ScanDevices();
    if (K2000) K2000->Initialize_For_Zenkar();
    if (K2401) K2401->Initialize_For_Zenkar();
  }
  if (!fOptions.NoInstruments) SetUpFurnace();
  TabSheetDebug->setEnabled(debug == "yes");
  GraphProperties();
  if (PrologixController) PrologixController->SetDebug(CheckBox1->isChecked());
  PageControl1->setCurrentIndex(0);
}

void TFormZenkar2::Save(bool Silent) {
  // Folder messages wait until the cursor is back, in the order they came.
  std::vector<std::string> folderMessages;
  // Folder messages and the failure text are shown only after WriteDataFile has restored the
  // cursor and the timer.
  const TSaveResult r = WriteDataFile(Silent, folderMessages);
  for (const std::string& text : folderMessages) ShowMessage(text);
  if (!r.ok) ShowMessage(SaveFailureText(r, Now()));
}

TSaveResult TFormZenkar2::WriteDataFile(bool Silent, std::vector<std::string>& folderMessages) {
  // The timer restarts only if it was running, so a save made while stopped never starts the run.
  const bool wasOn = Timer1->isActive();
  Timer1->stop();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TDataColumns columns = Columns();
  const TDateTime now = Now();
  const TSaveLine log = [](const std::string& line) { AddToLog(line); };
  const TSaveLine folder = [&](const std::string& text) { folderMessages.push_back(text); };
  TSaveResult r;
  if (Silent) {
    // The journal brackets the autosave and learns at the end whether it succeeded and how many
    // rows the time column held.
    fJournal->BeginAutosave(columns, AutosaveStartRow, AutosavePath(fBaseDir, now));
    r = Autosave(fBaseDir, columns, AutosaveStartRow, now, log, folder);
    fJournal->EndAutosave(r.ok, columns.Time->GetCount());
  } else {
    r = SaveAll(fBaseDir, columns, now, log, folder);
  }
  QApplication::restoreOverrideCursor();
  if (wasOn) Timer1->start();
  if (!r.ok) ++fMetrics.SavesFailed;
  PublishMetrics();
  return r;
}

void TFormZenkar2::ButtonManualSaveClick() {
  Save(false);
}

void TFormZenkar2::ButtonRunClick() {
  if (DevicesConfigured) {
    Log("");
    Log("Program set to run");
    fCharge.Reset();
    Timer1->start();
    fMetrics.Running = true;
    PublishMetrics();
  } else {
    Log("");
    Log("Program cannot run while devices are not configured correctly.");
  }
}

void TFormZenkar2::ButtonStopClick() {
  Timer1->stop();
  fMetrics.Running = false;
  PublishMetrics();
}

TTickInput TFormZenkar2::TickInput() const {
  TTickInput in;
  in.ThreadRunning = ThreadData.ThreadRunning;
  in.DataTreated = ThreadData.DataTreated;
  in.Now = Now();
  in.LastCycleReadTime = LastCycleReadTime;
  in.LoopDelaySeconds = RtDoubleEditSamplingSpeed->Value();
  // Cycle timing is passed only while a worker is held; CycleElapsedMs counts from the
  // fCycleStarted stamped in StartCycle.
  if (fWorker) {
    in.CycleElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - fCycleStarted)
                            .count();
    in.AbandonAfterMs = fOptions.CycleTimeLimitMS;
    in.RunningCycle = fWorker->CycleNumber;
  }
  in.AbandonedCycle = AbandonedCycleRunning();
  in.LastLogLine = MemoLog->LastLine();
  return in;
}

void TFormZenkar2::Timer1Timer() {
  FlushLog();
  GraphProperties();
  // Finished workers are reaped before the tick, so AbandonedCycleRunning reports only threads
  // still alive.
  ReapWorkers(false);
  const TTickDecision d = fScheduler.Tick(TickInput());
  if (d.AppendDot) MemoLog->AppendToLast(".");
  for (const std::string& line : d.LogLines) Log(line);
  switch (d.Action) {
    case TTickAction::AbandonCycle:
      AbandonCycle();
      break;
    case TTickAction::StartCycle:
      StartCycle();
      break;
    case TTickAction::PresentResults:
      PresentResults();
      break;
    case TTickAction::ShowProgress:
    case TTickAction::AwaitAbandoned:
    case TTickAction::ShowDelay:
      break;
  }
}

// The scheduler stops waiting for the running cycle: its late hand-back will be dropped, and
// no new cycle starts until its thread has ended, since it still uses the instruments.
void TFormZenkar2::AbandonCycle() {
  // Needs a held worker. Clearing ThreadRunning and setting DataTreated makes ThreadData look like
  // an idle, presented cycle, while the thread itself stays in fAbandoned.
  fWorker->Abandoned = true;
  fAbandoned.push_back(std::move(fWorker));
  ThreadData.ThreadRunning = false;
  ThreadData.DataTreated = true;
  ++fMetrics.FailedCycles;
  PublishMetrics();
}

int32_t TFormZenkar2::AbandonedCycleRunning() const {
  // Returns the highest number among abandoned cycles still running, or 0 when there are none;
  // abandoned cycles 7 (running) and 9 (finished) give 7.
  int32_t n = 0;
  for (const auto& w : fAbandoned)
    if (!w->Finished()) n = std::max(n, w->CycleNumber);
  return n;
}

int TFormZenkar2::RunningWorkers() const {
  int n = fWorker && !fWorker->Finished() ? 1 : 0;
  for (const auto& w : fAbandoned) n += w->Finished() ? 0 : 1;
  return n;
}

void TFormZenkar2::ReapWorkers(bool wait) {
  // With wait set, the current worker is dropped even if it has not finished.
  if (fWorker && (wait || fWorker->Finished())) fWorker.reset();
  for (auto it = fAbandoned.begin(); it != fAbandoned.end();) {
    // Each abandoned worker gets at most 300 waits of 50 ms, about 15 s, with events processed
    // between them. The wait is cut short once the close wait after a termination signal is over.
    if (wait) {
      // An abandoned cycle gets a bounded time to end; one that does not is left running.
      for (int i = 0; i < 300 && !(*it)->Finished() && !CloseWaitOver(MsSinceTermination()); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // An unfinished worker is detached and its pointer released without deleting it.
      // fLeakInstruments then keeps the instruments it may still use from being freed on close.
      if (!(*it)->Finished()) {
        (*it)->Detach();
        it->release();
        fLeakInstruments = true;
      }
      it = fAbandoned.erase(it);
    } else if ((*it)->Finished()) {
      it = fAbandoned.erase(it);
    } else {
      ++it;
    }
  }
}

void TFormZenkar2::StartCycle() {
  if (fWorker) fWorker.reset();  // handed back already; its thread is ending
  // The counter advances even when the start fails, and the autosave check at the end uses it
  // either way.
  CycleCounter += 1;
  ThreadData.DataTreated = false;
  ThreadData.ThreadRunning = true;
  auto w = std::make_unique<TThreadCom>(true);
  w->FreeOnTerminate = true;
  w->CycleNumber = CycleCounter;
  try {
    w->SMUSetCompliances = SMUApplyLimits(K2401);
    w->SMUCurrentCompliance = RtDoubleEditCurrentCompliance->Value();
    w->SMUVoltageCompliance = RtDoubleEditVoltageCompliance->Value();
    w->ActiveSetpoint = RtDoubleEditTargetSetpoint->Value();
    const int n = RtIntegerEditTemperatureFrequency->Value();
    // Example: with 5, the slow query runs on cycles 5, 10 and 15; with 0 or less it never runs.
    w->SlowQueryPerform = n < 1 ? false : CycleCounter % n == 0;
    w->SlowQueryOk = false;
    w->TargetSetpoint = RtDoubleEditTargetSetpoint->Value();
    w->ProportionalBand = RtDoubleEditProportionalBand->Value();
    w->PumpIsOn = CheckBoxPumpIsOn->isChecked();
    w->HoldIntegral = CheckBoxHoldIntegral->isChecked();
    w->OldIntegral = ThreadData.Integral;
    w->LastExecutionTime = ThreadData.ReadTime;
    w->IntegralStrength = RtDoubleEditIntegral->Value();
    // Thrown after the worker is filled, so a missing multimeter or controller takes the same path
    // as any error while reading the edits.
    if (!K2000 || !PrologixController) throw std::runtime_error("no multimeter");
    // Stamped just before Resume, so the elapsed time the scheduler sees covers the whole cycle.
    fCycleStarted = std::chrono::steady_clock::now();
    w->Resume();
    fWorker = std::move(w);
  } catch (...) {
    // The cycle never ran: back to idle, the scheduler stopped until Run is pressed again. For
    // the metrics the run goes on (no Stop was pressed), ended by an error.
    w.reset();
    ThreadData.ThreadRunning = false;
    ThreadData.DataTreated = true;
    Timer1->stop();
    ++fMetrics.RunErrors;
    PublishMetrics();
    ShowMessage("Exception in CML thread!");
  }
  if (CycleCounter % fAutosavePeriod == 0) Save(true);
}

void TFormZenkar2::PresentResults() {
  for (const std::string& line : StatusFrame(ThreadData)) Log(line);
  const std::string& m = ThreadData.Messages;
  for (size_t pos = 0; pos < m.size();) {
    // Messages are split on CR LF: "a\r\nb" logs "a" then "b", and a trailing CR LF adds no empty
    // line.
    size_t end = m.find("\r\n", pos);
    if (end == std::string::npos) end = m.size();
    Log(m.substr(pos, end - pos));
    pos = end + 2;
  }
  for (const std::string& line :
       fFaults.Cycle(CycleCounter, ThreadData.SmuProblem, ThreadData.DmmProblem))
    Log(line);
  RtGraph2DPumpCurrent->BeginUpdate();
  RtGraph2DSensorVoltage->BeginUpdate();
  RtDoubleVectorTime->Add(ThreadData.ReadTime);
  // Time points are in days, and this gives seconds since the first one: a read 1/1440 day after
  // the first gives 60. The time is added first so that index 0 exists on the first cycle, which
  // gives 0.
  RtDoubleVectorSeconds->Add((ThreadData.ReadTime - RtDoubleVectorTime->GetValue(0)) * 86400);
  if (ThreadData.SlowQueryOk) {
    RtDoubleVectorTemperature->Add(ThreadData.FurnaceTemperature);
  } else {
    // A failed slow query still adds a point, 0, marked as an outlier at its index, so the
    // temperature vector stays in step with the others.
    RtDoubleVectorTemperature->Add(0);
    RtDoubleVectorTemperature->AddOutlier(RtDoubleVectorTemperature->GetCount() - 1);
  }
  RtDoubleVectorSensorVoltage->Add(ThreadData.Channel2Voltage);
  RtDoubleVectorPumpVoltage->Add(ThreadData.SMUVoltage);
  RtDoubleVectorPumpCurrent->Add(ThreadData.SMUCurrent);
  RtDoubleVectorSetpoint->Add(RtDoubleEditTargetSetpoint->Value());
  RtGraph2DSensorVoltage->EndUpdate();
  RtGraph2DPumpCurrent->EndUpdate();
  fJournal->Keep(Columns());
  SetThousandSeparator(" ");
  auto set = [](QLabel* l, const std::string& s) { l->setText(QString::fromStdString(s)); };
  set(LabelPumpCurrent, FormatFloat("###,##0.######", ThreadData.SMUCurrent));
  set(LabelPumpVoltage, FormatFloat("###,##0.######", ThreadData.SMUVoltage));
  set(LabelSensorVoltage, FormatFloat("###,##0.######", ThreadData.Channel2Voltage));
  // These two labels keep their last text when this cycle has no positive temperature or no
  // successful slow query.
  if (ThreadData.FurnaceTemperature > 0)
    set(LabelCellTemperature, FormatFloat("#,##0.#", ThreadData.FurnaceTemperature));
  if (ThreadData.SlowQueryOk)
    set(LabelLeadResistance, FormatFloat("0.###", ThreadData.Channel1Resistance));
  ThreadData.DataTreated = true;
  LastCycleReadTime = ThreadData.ReadTime;
  ProgramCyclePresented();
  if (CycleCounter % fAutosavePeriod == 0) Save(true);
  ++fPresented;
  NoteMetricsCycle();
  PublishMetrics();
  // fPresented is incremented first, so the first presented cycle emits 1.
  Q_EMIT CyclePresented(fPresented);
}

void TFormZenkar2::ShowOnScreen() {
  fKeepOnScreen = true;
  const QRect area = AvailableArea(this);
  if (!area.isEmpty()) setGeometry(area);
  showMaximized();
}

void TFormZenkar2::showEvent(QShowEvent* event) {
  // The on-screen check is deferred to the next loop pass, so the window frame is known when it
  // runs.
  QMainWindow::showEvent(event);
  // Once the frame is known: nothing of the window outside the available area.
  if (fKeepOnScreen) QTimer::singleShot(0, this, [this] { KeepOnScreen(this); });
  if (fShown) return;
  fShown = true;
  // The side columns keep their design widths; the graphs take the rest.
  const int total = SplitterMain->width();
  // On the first show only: a 1600 px splitter gives 358, 922 and 320, with at least 200 px kept
  // for the graphs.
  SplitterMain->setSizes({358, std::max(200, total - 358 - 320), 320});
  PanelGraph->setSizes({347, std::max(120, PanelGraph->height() - 347)});
  PanelControl->setSizes({350, std::max(100, PanelControl->height() - 350)});
}

void TFormZenkar2::closeEvent(QCloseEvent* event) {
  if (fClosed) {
    event->accept();
    return;
  }
  // processEvents in the wait below can deliver another close request, which is ignored.
  if (fClosing) {  // a second request while the first one waits
    event->ignore();
    return;
  }
  fClosing = true;
  Timer1->stop();
  // Each pass sleeps 1 s and then handles queued events before ThreadRunning is checked again.
  while (ThreadData.ThreadRunning) {
    Log("Thread running: True");
    Log("Waiting for communication thread to stop.");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    QCoreApplication::processEvents();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - fCycleStarted)
                        .count();
    if (!ThreadData.ThreadRunning || !fWorker) continue;
    // A nonempty reason means the cycle is given up: it is abandoned and the wait ends.
    const std::string giveUp = GiveUpCycleOnClose(fWorker->CycleNumber, ms,
                                                  fOptions.CycleTimeLimitMS, MsSinceTermination());
    if (!giveUp.empty()) {
      Log("");
      Log(giveUp);
      AbandonCycle();
      break;
    }
  }
  FlushLog();
  ProgramRunner->Closing();  // its summary line counts in the exit code the closing save sets
  ClosingSave();
  if (OnClosing) OnClosing();
  for (const QPointer<QWidget>& w : fReviewWindows)
    if (w) w->close();
  // After the save, workers get their bounded wait, and the instruments are freed only if none had
  // to be left running.
  ReapWorkers(true);
  if (!fLeakInstruments) FreeInstruments();
  MemoLog->FlushFinished();
  fClosed = true;
  event->accept();
}
