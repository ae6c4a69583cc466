// The main window of the cell controller: builds its pages, wires the controls, drives the
// cycle scheduler and presents each cycle's results. The cycle itself runs in TThreadCom.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GraphBindings.h"
#include "cell/CellState.h"
#include "cell/CloseRules.h"
#include "cell/CycleFaults.h"
#include "cell/CycleScheduler.h"
#include "cell/StatusFrame.h"
#include "cell/ThreadCom.h"
#include "chart/data/RtVectors.h"
#include "chart/edits/RtFloatEdit.h"
#include "chart/edits/RtIntegerEdit.h"
#include "chart/graph/RtGraph2D.h"
#include "datafiles/DataFiles.h"
#include "furnace/FurnaceSettings.h"
#include "instruments/Keithley2000_Scan_Zenkar.h"
#include "instruments/Keithley2401_Zenkar.h"
#include "metrics/Metrics.h"
#include "platform/FormatSettings.h"
#include "program/ProgramSummary.h"
#include "transport/Prologix.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTimer;
class TAutoScan;
class TFurnace;
class TFormReview;
class TLogView;
class TFormIsotherms;
class TProgramPage;
class TProgramRunner;
class TRunJournal;
class TSchematic;

struct TStartOptions {
  std::string BaseDir;      // settings file, "Dll" and "Userdata"; empty: the executable's folder
  std::string SettingsDir;  // the settings file's folder when it is not BaseDir
  // The program's file name; the settings file is this name with the extension ".ini".
  // Empty: the running executable's.
  std::string ProgramName;
  bool Headless = false;
  int CycleTimeLimitMS = 120000;  // a cycle that has not handed back by then is abandoned
  std::string BypassPort;         // not empty: bypass at this port, whatever the settings say
  // The furnace controller's port whatever the settings say (not empty), or the search for it.
  std::string FurnacePort;
  bool SearchFurnaces = false;
  bool NoInstruments = false;  // no search, no instruments: opened to look at data files
  std::function<void(const std::string&)> LineHook;  // gets every finished log line
};

// The settings file of a program: its file name with the extension replaced by ".ini"
// ("/opt/lab/cell2" reads "cell2.ini").
std::string SettingsFileName(const std::string& program);

class TFormZenkar2 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFormZenkar2(const TStartOptions& options = {}, QWidget* parent = nullptr);
  ~TFormZenkar2() override;

  void Timer1Timer();
  void ButtonRunClick();
  void ButtonStopClick();
  void ButtonManualSaveClick();
  void Button3Click();
  void ButtonTerminalsClick();
  void SentToPrologixClick();
  void Button4Click();
  void ButtonSerialPollClick();
  void CheckBox1Click();
  void CheckBox2Click();

  void FormCreate();
  void PanelSchematicsResize();
  void ScanDevices();
  // The part of ScanDevices after the search: recognizes the instruments the search found,
  // creates the objects and reports what is missing.
  void AdoptSearchResults(TAutoScan& scan);
  void ConfigureWithoutScan(const std::string& ComPort);
  // The furnace controller of the settings or the search, given to the program (null: none).
  TFurnace* Furnace() const { return fFurnace.get(); }
  bool SMUApplyLimits(TKeithley2401_Zenkar* SMUDevice);
  void GraphProperties();
  void Save(bool Silent);
  // "Open data...": a review window of the chosen data files, or of a folder's.
  void ButtonOpenDataClick(bool Folder);
  // A review window of the data files and folders in paths, shown and reading; it closes with
  // the main window.
  TFormReview* OpenReview(const std::vector<std::string>& paths);

  const std::string& BaseDir() const { return fBaseDir; }
  std::string SettingsPath() const;
  int PresentedCycles() const { return fPresented; }
  void SetCycleTimeLimitMS(int ms) { fOptions.CycleTimeLimitMS = ms; }
  // Workers whose thread has not ended: the running cycle's and abandoned ones.
  int RunningWorkers() const;
  // Shows the window maximized, with the screen's available size where maximizing is not
  // honoured (no window manager), and keeps it inside the available area from then on.
  void ShowOnScreen();
  // Autosave every n-th cycle (100; tests choose fewer).
  void SetAutosavePeriod(int n) { fAutosavePeriod = n > 0 ? n : 100; }
  // The crash journal of this run.
  const TRunJournal& Journal() const { return *fJournal; }
  // Called once the shutdown wait is over, before the instruments are freed.
  std::function<void()> OnClosing;
  // The cell's state for the metrics endpoint, as of the last presented cycle; OnMetrics gets
  // it at each presented cycle and when Run, Stop, a save or an abandoned cycle changes it.
  TMetricsSnapshot MetricsSnapshot() const;
  std::function<void(const TMetricsSnapshot&)> OnMetrics;
  // "Metrics address" of the settings file; empty when not given.
  const std::string& MetricsAddressSetting() const { return fMetricsAddress; }
  // After the close: 0 when every row is in the data folder and every program summary line in
  // its file (CloseRules.h; a summary line elsewhere counts as rows elsewhere).
  int CloseExitCode() const;
  // The set-point program: 1-based step running (0: none); oxygen the pump took out of the
  // cell since Run, mol (the charge's Q / 4F).
  int ProgramStep() const;
  // The isotherm window, opened (or raised) with the summary of the program running or last
  // run; it closes with the main window.
  TFormIsotherms* OpenIsotherms();
  double OxygenPumpedMoles() const { return fCharge.OxygenMol(); }
  TProgramRunner* ProgramRunner = nullptr;

  // Controls.
  QTimer* Timer1 = nullptr;
  QSplitter* SplitterMain = nullptr;
  QWidget* PanelSchematics = nullptr;
  TSchematic* Image1 = nullptr;
  QLabel* LabelPumpCurrent = nullptr;
  QLabel* LabelPumpVoltage = nullptr;
  QLabel* LabelSensorVoltage = nullptr;
  QLabel* LabelCellTemperature = nullptr;
  QLabel* LabelLeadResistance = nullptr;
  QSplitter* PanelGraph = nullptr;
  TRtGraph2D* RtGraph2DPumpCurrent = nullptr;
  TRtGraph2D* RtGraph2DSensorVoltage = nullptr;
  // Axes, series, regression, legends and the undo stack of both graphs.
  TGraphObjects Graphs;
  QSplitter* PanelControl = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheetOperation = nullptr;
  TProgramPage* TabSheetProgram = nullptr;
  QWidget* TabSheetGraph = nullptr;
  QWidget* TabSheetSave = nullptr;
  QWidget* TabSheetDebug = nullptr;
  TLogView* MemoLog = nullptr;

  TRtDoubleEdit* RtDoubleEditTargetSetpoint = nullptr;
  TRtDoubleEdit* RtDoubleEditCurrentCompliance = nullptr;
  TRtDoubleEdit* RtDoubleEditProportionalBand = nullptr;
  TRtDoubleEdit* RtDoubleEditIntegral = nullptr;
  TRtDoubleEdit* RtDoubleEditVoltageCompliance = nullptr;
  QCheckBox* CheckBoxPumpIsOn = nullptr;
  QCheckBox* CheckBoxHoldIntegral = nullptr;
  QLabel* LabelCharge = nullptr;  // charge passed since Run, C
  QLabel* LabelOxygen = nullptr;  // oxygen pumped since Run, umol
  QLabel* LabelPO2 = nullptr;     // the cell's oxygen pressure, bar
  TRtDoubleEdit* RtDoubleEditSamplingSpeed = nullptr;
  TRtIntegerEdit* RtIntegerEditTemperatureFrequency = nullptr;
  QPushButton* ButtonRun = nullptr;
  QPushButton* ButtonStop = nullptr;

  QRadioButton* RadioButtonPumpTimeAxisTime = nullptr;
  QRadioButton* RadioButtonPumpTimeAxisSeconds = nullptr;
  QCheckBox* CheckBoxPumpTimeAxisSlit = nullptr;
  TRtIntegerEdit* RtDoubleEditPumpAxisSlit = nullptr;
  QCheckBox* CheckBoxRateOfChange = nullptr;
  TRtIntegerEdit* RtIntegerEditRateOfChangeObserveTime = nullptr;
  QRadioButton* RadioButtonSensorTimeAxisTime = nullptr;
  QRadioButton* RadioButtonSensorTimeAxisSeconds = nullptr;
  QCheckBox* CheckBoxSensorTimeAxisSlit = nullptr;
  TRtIntegerEdit* RtDoubleEditSensorAxisSlit = nullptr;
  QCheckBox* CheckBoxPumpVoltageShow = nullptr;
  QCheckBox* CheckBoxCellTemperatureShow = nullptr;
  QCheckBox* CheckBoxTargetSetpoint = nullptr;
  QCheckBox* CheckBoxHoldZoom = nullptr;

  QPushButton* ButtonManualSave = nullptr;
  QPushButton* ButtonOpenData = nullptr;

  QGroupBox* RadioGroup1 = nullptr;
  std::vector<QRadioButton*> RadioGroup1Items;
  QGroupBox* RadioGroup2 = nullptr;
  std::vector<QRadioButton*> RadioGroup2Items;
  QPushButton* Button3 = nullptr;
  QPushButton* ButtonTerminals = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* SentToPrologix = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* ButtonSerialPoll = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QPushButton* ButtonReadError = nullptr;
  QPushButton* ButtonFastRead = nullptr;

  TRtDoubleVector* RtDoubleVectorTime = nullptr;
  TRtDoubleVector* RtDoubleVectorSeconds = nullptr;
  TRtDoubleVector* RtDoubleVectorSensorVoltage = nullptr;
  TRtDoubleVector* RtDoubleVectorPumpVoltage = nullptr;
  TRtDoubleVector* RtDoubleVectorPumpCurrent = nullptr;
  TRtDoubleVector* RtDoubleVectorTemperature = nullptr;
  TRtDoubleVector* RtDoubleVectorSetpoint = nullptr;

 Q_SIGNALS:
  void CyclePresented(int presented);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Data files dropped onto the window open in a review window.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildWindow();
  QWidget* BuildOperationPage();
  QWidget* BuildGraphPage();
  QWidget* BuildSavePage();
  QWidget* BuildDebugPage();
  void BuildGraphs();
  // The set-point program's runner and page (frmZenkar2Program.cpp).
  void BuildProgram();
  // One presented row for the charge since Run and the program.
  void ProgramCyclePresented();
  // Says which step a program that did not end was in, and offers to carry it on.
  void RecoverProgram();
  TGraphVectors GraphVectors() const;
  void ConnectEditErrors();
  TTickInput TickInput() const;
  void StartCycle();
  void PresentResults();
  void AbandonCycle();
  // The number of the newest abandoned cycle whose worker still runs; 0: none.
  int32_t AbandonedCycleRunning() const;
  void ReapWorkers(bool wait);
  void FreeInstruments();
  void Log(const std::string& line);
  // The data vectors as the data files take them.
  TDataColumns Columns() const;
  // Recovers journals left by runs that did not close, then prepares this run's.
  void StartJournal();
  // Save without its message boxes: the folder messages go to folderMessages.
  TSaveResult WriteDataFile(bool Silent, std::vector<std::string>& folderMessages);
  // The closing save: the rows not yet autosaved; the journal goes when every row is saved.
  // When it fails the operator chooses what becomes of the rows; headless or ending on a signal
  // they go to a file in the temporary folder.
  void ClosingSave();
  // The presented cycle's values into the metrics.
  void NoteMetricsCycle();
  // The set-point program's share of the metrics.
  void ProgramMetrics(TMetricsSnapshot& s) const;
  void PublishMetrics();
  void KeepUnsavedRows(const TUnsavedRows& rows, const std::string& failure);

  TStartOptions fOptions;
  std::vector<QPointer<QWidget>> fReviewWindows;
  QPointer<TFormIsotherms> fIsotherms;
  std::string fBaseDir;
  std::unique_ptr<TRunJournal> fJournal;
  // The furnace's settings until the search has given its port, then the controller.
  TFurnaceSettingsResult fFurnaceSettings;
  std::unique_ptr<TFurnace> fFurnace;
  void SetUpFurnace();
  int fAutosavePeriod = 100;
  bool fClosing = false;
  TCloseOutcome fCloseOutcome = TCloseOutcome::Saved;
  std::unique_ptr<TThreadCom> fWorker;
  std::vector<std::unique_ptr<TThreadCom>> fAbandoned;
  TCycleScheduler fScheduler;
  TCycleFaults fFaults;
  std::chrono::steady_clock::time_point fCycleStarted;
  int fPresented = 0;
  TMetricsSnapshot fMetrics;  // what only presented cycles, saves and abandons change
  std::string fMetricsAddress;
  TChargeCounter fCharge;
  void ShowPO2(int row, bool sensorRead);
  double fLastTemperatureC = 0;
  bool fHasTemperature = false;
  bool fClosed = false;
  bool fShown = false;
  bool fKeepOnScreen = false;     // shown on a real screen: kept inside its available area
  bool fLeakInstruments = false;  // an abandoned cycle still runs and uses them
};
