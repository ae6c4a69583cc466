// zenkar-pro: the cell controller. Options: zenkar-pro --help; the toolkit's own options
// (-platform, -style, -session, -display ...) are taken as well.
#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/ControlPresets.h"
#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/ProgramPage.h"
#include "app/ReviewCommands.h"
#include "app/Termination.h"
#include "app/TestHooks.h"
#include "app/frmZenkar2.h"
#include "common/_Common2.h"
#include "datafiles/DataReader.h"
#include "metrics/MetricsEndpoint.h"
#include "platform/Resources.h"
#include "platform/TermiosPort.h"
#include "program/CellSettings.h"
#include "program/ProgramFile.h"
#include "program/ProgramRunner.h"
#include "sim/SimBench.h"
#include "startup/ControllerAccess.h"
#include "startup/StartupFolders.h"

namespace {

// Prints the help or version text, or the error; true when the program is to end with rc.
bool Answered(const TCommandLineResult& cl, int& rc) {
  if (cl.Outcome == TCommandLineOutcome::Run) return false;
  const bool error = cl.Outcome == TCommandLineOutcome::Error;
  (error ? std::cerr : std::cout) << cl.Text << std::flush;
  rc = error ? 2 : 0;
  return true;
}

// The metrics endpoint when an address is given, by --metrics or in the settings file; where it
// listens, or why it does not, goes to the log.
std::unique_ptr<TMetricsEndpoint> StartMetrics(const std::string& option, TFormZenkar2& window) {
  const std::string& text = option.empty() ? window.MetricsAddressSetting() : option;
  if (text.empty()) return nullptr;
  std::string error;
  const std::optional<TMetricsAddress> address = ParseMetricsAddress(text, error);
  if (!address) {
    AddToLog("Metrics endpoint off: \"Metrics address\" of the settings file: " + error + ".");
    return nullptr;
  }
  auto endpoint = std::make_unique<TMetricsEndpoint>();
  if (!endpoint->Start(*address, error)) {
    AddToLog(error);
    return nullptr;
  }
  AddToLog(MetricsListeningText(endpoint->Bound()));
  endpoint->Publish(window.MetricsSnapshot());
  window.OnMetrics = [e = endpoint.get()](const TMetricsSnapshot& s) { e->Publish(s); };
  return endpoint;
}

// The program of --program in the window; a headless run starts it with Run. A headless run
// closes when a program it ran has ended, also one resumed with --set; one whose --program
// cannot run, since Run is refused, ends at once with code 1. On a simulated sample each step's
// start and end log the sample's own oxygen content, the figure the summary's oxygen is to
// match.
void WireProgram(TFormZenkar2& window, const TProgramFileResult& program, bool headless,
                 sim::Bench* bench, int& rc, int* calibration) {
  if (bench && bench->Cell().HasSample()) {
    const sim::CellParameters cell = bench->Cell();
    if (cell.SampleThermodynamic)
      AddToLog("Simulated sample: partial molar enthalpy of oxygen " +
               FloatToStr(cell.SampleEnthalpyKJ) + " kJ/mol, entropy " +
               FloatToStr(cell.SampleEntropyJ) + " J/(mol K) + R ln(delta/(3 - delta)); " +
               FloatToStr(cell.SampleMassG) + " g of molar mass " +
               FloatToStr(cell.SampleMolarMass) + " g/mol");
    const auto content = [bench] {
      const double delta = bench->SampleDelta();
      AddToLog("Simulated sample: oxygen content " + FloatToStr(bench->SampleOxygenMol() * 1e6) +
               " umol" + (std::isnan(delta) ? "" : ", delta " + FloatToStr(delta)));
    };
    QObject::connect(window.ProgramRunner, &TProgramRunner::StepStarted, &window, content);
    QObject::connect(window.ProgramRunner, &TProgramRunner::StepEnded, &window, content);
  }
  if (headless)
    QObject::connect(window.ProgramRunner, &TProgramRunner::ProgramEnded, &window,
                     [&window] { QTimer::singleShot(0, &window, [&window] { window.close(); }); });
  if (!program.Ok) return;
  window.TabSheetProgram->SetSteps(program.Steps);
  if (!headless) return;
  if (!DevicesConfigured) {
    std::cerr << "zenkar-pro: the program cannot run: the instruments are not configured.\n";
    rc = 1;
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    return;
  }
  QTimer::singleShot(0, &window, [&window] {
    std::string message;
    if (window.ProgramRunner->Start(0, message)) return;
    ShowMessage(message);
    AddToLog("Program not started: " + message);
    window.close();
    QCoreApplication::exit(1);
  });
  // A blank program calibrates the cell at its end, before the run closes.
  if (calibration)
    QObject::connect(
        window.ProgramRunner, &TProgramRunner::ProgramEnded, &window, [&window, calibration] {
          std::string message;
          *calibration =
              CalibrateCell(window.ProgramRunner->StepBalances(), window.SettingsPath(), message).Ok
                  ? 0
                  : 1;
          AddToLog(message);
        });
}

}  // namespace

int main(int argc, char** argv) {
  // Before the toolkit or anything else starts a thread.
  BlockTerminationSignals();
  const QString version = QStringLiteral(ZK_VERSION);
  int rc = 0;
  if (InformationRequested(argc, argv) || ExportRequested(argc, argv)) UnblockTerminationSignals();
  if (InformationRequested(argc, argv)) {
    // No window system needed, so this works without a display as well.
    QCoreApplication core(argc, argv);
    Answered(ParseCommandLine(QCoreApplication::arguments(), version), rc);
    return rc;
  }
  if (ExportRequested(argc, argv)) {
    // Data files to CSV: no window system needed either.
    QCoreApplication core(argc, argv);
    const TCommandLineResult cl = ParseCommandLine(QCoreApplication::arguments(), version);
    if (Answered(cl, rc)) return rc;
    return ExportCsvCommand(cl.Options.Open, cl.Options.ExportCsv);
  }
  if (HeadlessRequested(argc, argv)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (!WindowSystemNamed(argc, argv, std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                std::getenv("WAYLAND_DISPLAY"))) {
    // The toolkit would abort here; say what to do instead.
    std::cerr << NoDisplayMessage(
                     QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "zenkar-pro"))
                         .fileName()
                         .toStdString())
              << std::flush;
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Zenkar Pro"));
  QApplication::setApplicationVersion(version);
  QGuiApplication::setDesktopFileName(QStringLiteral("zenkar-pro"));
  const TCommandLineResult cl = ParseCommandLine(QCoreApplication::arguments(), version);
  if (Answered(cl, rc)) return rc;
  TCommandLine args = cl.Options;
  TProgramFileResult program;
  if (!args.Program.empty()) {
    program = LoadProgramFile(args.Program);
    if (!program.Ok) {
      std::cerr << "zenkar-pro: " << program.Message << "\n";
      return 1;
    }
  }
  if (!args.Open.empty() && !args.Screenshot.empty() && AreProgramSummaries(args.Open)) {
    UnblockTerminationSignals();  // nothing to close the orderly way
    return IsothermScreenshotCommand(args.Open, args.Screenshot, args.Page);
  }
  if (!args.Open.empty()) {
    // A path that cannot be read ends the program before any window opens.
    std::vector<std::string> files;
    std::string error;
    if (!ListDataFiles(args.Open, files, error)) {
      std::cerr << "zenkar-pro: " << error << "\n";
      return 1;
    }
    if (!args.Screenshot.empty()) {
      UnblockTerminationSignals();  // nothing to close the orderly way
      return ReviewScreenshotCommand(args.Open, args.Screenshot, args.Settings);
    }
  }
  const TStartupFolders folders = ResolveStartupFolders(
      CurrentFolderEnvironment(args.BaseDir, QCoreApplication::applicationDirPath().toStdString()));
  if (folders.Placement == TFolderPlacement::UserFolders && !MakeUserFolders(folders.SettingsDir))
    std::cerr << "zenkar-pro: cannot create the folder " << folders.SettingsDir << "\n";
  const std::optional<TFolderProblem> folderProblem = PrepareDataFolders(folders);
  PrepareDllFolder(folders.DataDir);
  const std::string accessAdvice = CheckControllerAccess(folders.DataDir);

  std::unique_ptr<sim::Bench> bench;
  TStartOptions options;
  options.BaseDir = folders.DataDir;
  options.SettingsDir = folders.SettingsDir;
  options.Headless = args.Headless;
  options.NoInstruments = !args.Open.empty();
  if (args.Simulate) {
    platform::SetTimeScale(args.SimTimeScale);  // 1 unless asked for
    sim::BenchOptions bo;
    bo.RegisterInPortList = true;
    if (args.SimSpeed > 0) bo.SpeedFactor = args.SimSpeed;
    // Above a scale of 4 a reply paced byte by byte can reach the port in pieces further apart
    // than the scaled pause after which a read takes what has come: each is sent whole.
    bo.PaceOutput = args.SimTimeScale <= 4;
    if (args.SimFurnace) {
      bo.Furnace.Present = true;
      if (args.SimFurnaceRamp > 0) bo.Furnace.RampCPerMin = args.SimFurnaceRamp;
      if (args.SimFurnaceStart > 0) bo.Cell.FurnaceC = args.SimFurnaceStart;
    }
    if (args.SimVolume > 0) bo.Cell.VolumeML = args.SimVolume;
    if (args.SimLeak > 0) bo.Cell.LeakMolPerSecBar = args.SimLeak;
    if (args.SimSample) {
      bo.Cell.SampleMolPerDecade = args.SimSampleCapacity > 0
                                       ? args.SimSampleCapacity
                                       : sim::CellParameters::kDefaultSampleMolPerDecade;
      if (args.SimSampleTau > 0) bo.Cell.SampleTauS = args.SimSampleTau;
      if (args.SimSampleDh || args.SimSampleDs) {
        bo.Cell.SampleThermodynamic = true;
        bo.Cell.SampleEnthalpyKJ = args.SimSampleDh.value_or(bo.Cell.SampleEnthalpyKJ);
        bo.Cell.SampleEntropyJ = args.SimSampleDs.value_or(bo.Cell.SampleEntropyJ);
      }
      // A sample stated by its thermodynamics needs a mass: 1 g of 200 g/mol unless given.
      const bool thermodynamic = bo.Cell.SampleThermodynamic;
      bo.Cell.SampleMassG = args.SimSampleMass > 0 ? args.SimSampleMass
                            : thermodynamic        ? sim::CellParameters::kThermodynamicSampleMassG
                                                   : 0;
      bo.Cell.SampleMolarMass = args.SimSampleMolarMass > 0 ? args.SimSampleMolarMass
                                : thermodynamic ? sim::CellParameters::kThermodynamicSampleMolarMass
                                                : 0;
    }
    bench = std::make_unique<sim::Bench>(bo);
    std::string error;
    if (!bench->Start(&error)) {
      std::cerr << "zenkar-pro: simulated bench did not start: " << error << "\n";
      return 1;
    }
    std::cerr << "Simulated bench on " << bench->DevicePath() << " (COM" << bench->ComNumber()
              << ")\n";
    if (args.SimFurnace)
      std::cerr << "Simulated furnace controller on " << bench->FurnaceDevicePath() << " (COM"
                << bench->FurnaceComNumber() << "), Modbus address " << bo.Furnace.Address << "\n";
    for (const std::string& name : args.SimFaults) {
      sim::Fault f;
      if (!sim::FaultFromName(name, f)) {
        std::cerr << "zenkar-pro: --sim-fault: no fault named " << name << "\n";
        return 2;
      }
      bench->SetFault(f, true);
    }
#ifndef ZK_HAVE_DISCOVERY
    args.SimulateBypass = true;
#endif
    if (args.SimulateBypass) options.BypassPort = "COM" + std::to_string(bench->ComNumber());
    // The furnace controller is searched for, as a real one would be; with the bypass there is
    // no search, and its port is given.
    if (args.SimFurnace && args.SimulateBypass)
      options.FurnacePort = "COM" + std::to_string(bench->FurnaceComNumber());
    else if (args.SimFurnace)
      options.SearchFurnaces = true;
  }

  if (args.Headless) {
    SetMessageBoxHandler(
        [](const std::string& text) { std::cout << "Message box: " << text << std::endl; });
  }

  // A termination signal closes the dialogs and ends the event loops, also those of the start-up;
  // the window is closed below.
  const int signalFd = InstallTerminationSignals();
  QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app,
                   [signalFd] { OnTerminationSignal(signalFd); });

  std::unique_ptr<TFormZenkar2> window;
  std::function<void(const std::string&)> print;
  // Once standard output is closed by its reader (a pipe into a program that ended), it fails and
  // stays failed: nothing more is printed, the run goes on, and the log file keeps every line.
  if (args.Headless)
    print = [](const std::string& line) {
      if (std::cout) std::cout << line << '\n' << std::flush;
    };
  options.LineHook = print;
  window = std::make_unique<TFormZenkar2>(options);
  // After the search, which replaces the log with its findings.
  AddToLog(StartupFoldersLogLine(folders, window->SettingsPath()));
  if (!accessAdvice.empty()) AddToLog(accessAdvice);
  // A review copy never serves: the port is the measuring copy's.
  std::unique_ptr<TMetricsEndpoint> metrics =
      args.Open.empty() ? StartMetrics(args.Metrics, *window) : nullptr;
  if (folderProblem)  // once the event loop runs, so that the window is up behind the box
    QTimer::singleShot(0, window.get(), [text = FolderProblemText(*folderProblem), &args] {
      TellOperator(text, args.Headless);
    });
  std::string error;
  // The bench's furnace controller falls silent when a program step starts (tests).
  const std::string silentHook = "furnace-silent-at-step=";
  for (auto hook = args.TestHooks.begin(); hook != args.TestHooks.end();) {
    if (hook->rfind(silentHook, 0) != 0) {
      ++hook;
      continue;
    }
    const int step = std::atoi(hook->c_str() + silentHook.size());
    if (bench)
      QObject::connect(window->ProgramRunner, &TProgramRunner::StepStarted, window.get(),
                       [b = bench.get(), step](int index) {
                         if (index + 1 == step) b->SetFault(sim::Fault::FurnaceSilent, true);
                       });
    hook = args.TestHooks.erase(hook);
  }
  for (const std::string& setting : args.Settings)
    if (!ApplyControlSetting(*window, setting, error))
      std::cerr << "zenkar-pro: --set " << setting << ": " << error << "\n";
  if (!ApplyTestHooks(args.TestHooks, *window, error))
    std::cerr << "zenkar-pro: --test-hook: " << error << "\n";
  if (!args.Page.empty() && !ShowPage(*window, args.Page, error))
    std::cerr << "zenkar-pro: --page: " << error << "\n";

  if (!args.Screenshot.empty() || !args.PartShots.empty()) {
    window->OnClosing = [&] {
      auto save = [](QWidget* part, const std::string& file) {
        if (!part->grab().save(QString::fromStdString(file)))
          std::cerr << "zenkar-pro: could not save the screenshot " << file << "\n";
      };
      if (!args.Screenshot.empty()) save(window.get(), args.Screenshot);
      for (const TCommandLine::TPartShot& shot : args.PartShots) {
        if (QWidget* part = WindowPart(*window, shot.Part))
          save(part, shot.File);
        else
          std::cerr << "zenkar-pro: --screenshot-part: no part named " << shot.Part << "\n";
      }
    };
  }
  if (args.Cycles > 0)
    QObject::connect(window.get(), &TFormZenkar2::CyclePresented, window.get(), [&](int n) {
      if (n == args.Cycles) QTimer::singleShot(0, window.get(), [&] { window->close(); });
    });

  int programRc = 0, calibration = 0;
  WireProgram(*window, program, args.Headless, bench.get(), programRc,
              args.Calibrate ? &calibration : nullptr);
  if (args.Headless) {
    window->resize(1400, 900);
    window->show();
    if (args.Open.empty()) QTimer::singleShot(0, window.get(), [&] { window->ButtonRunClick(); });
  } else {
    window->ShowOnScreen();
  }
  if (!args.Open.empty()) window->OpenReview(args.Open);
  if (!TerminationRequested()) rc = app.exec();
  window->close();  // closed already unless a termination signal ended the loop
  if (rc == 0) rc = programRc;
  if (rc == 0) rc = window->CloseExitCode();
  if (rc == 0) rc = calibration;
  window->OnMetrics = nullptr;
  metrics.reset();
  window.reset();
  bench.reset();
  return rc;
}
