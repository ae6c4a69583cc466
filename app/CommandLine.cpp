/*
 * Turns the program's argument list into a TCommandLineResult with QCommandLineParser. It declares
 * the visible options, then the hidden ones used by the picture script and the tests, and parses.
 * Help and version are answered first. After that it copies the values into TCommandLine and
 * checks combinations and numbers one at a time; the first failed check returns Error with a
 * message. The functions after ParseCommandLine work on the raw argv with exact string compares,
 * stop at "--", and skip argv[0].
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "metrics/Metrics.h"

namespace {

// The name used in messages is the file name of the first argument: "/opt/bin/zenkar-pro" gives
// "zenkar-pro". An empty list falls back to a fixed name.
QString Name(const QStringList& arguments) {
  return arguments.isEmpty() ? QStringLiteral("zenkar-pro")
                             : QFileInfo(arguments.first()).fileName();
}

}  // namespace

TCommandLineResult ParseCommandLine(const QStringList& arguments, const QString& version) {
  TCommandLineResult r;
  const QString name = Name(arguments);
  QCommandLineParser p;
  p.setApplicationDescription(
      QStringLiteral("Zenkar Pro, controller of an oxygen coulometric "
                     "titration cell."));
  // The help option adds the parser's standard spellings for help. InformationRequested looks for
  // the same spellings in the raw argv.
  const QCommandLineOption help = p.addHelpOption();
  const QCommandLineOption ver = p.addVersionOption();
  const QCommandLineOption baseDir(
      QStringLiteral("base-dir"),
      QStringLiteral("Folder of the settings file, Dll and Userdata (default: the program's "
                     "folder, or the user's folders when the program is installed)."),
      QStringLiteral("DIR"));
  const QCommandLineOption simulate(
      QStringLiteral("simulate"),
      QStringLiteral("Run on the built-in simulated instruments, found by the search."));
  const QCommandLineOption simulateBypass(
      QStringLiteral("simulate-bypass"),
      QStringLiteral("The same, with the instruments assumed at fixed addresses."));
  const QCommandLineOption simSpeed(QStringLiteral("sim-speed"),
                                    QStringLiteral("Simulated measurements F times faster."),
                                    QStringLiteral("F"));
  const QCommandLineOption simTimeScale(
      QStringLiteral("sim-time-scale"),
      QStringLiteral("Simulated runs only: the pauses and time-outs of the serial transport and "
                     "the 250 ms cycle timer F times shorter (a week of cycles in about an hour "
                     "with F = 170)."),
      QStringLiteral("F"));
  const QCommandLineOption simFurnace(
      QStringLiteral("sim-furnace"),
      QStringLiteral("A furnace controller (Modbus RTU) on the simulated bench, on a port of its "
                     "own; it sets the simulated cell's temperature."));
  const QCommandLineOption simFurnaceRamp(
      QStringLiteral("sim-furnace-ramp"),
      QStringLiteral("The simulated furnace controller's ramp limit in ºC/min."),
      QStringLiteral("C"));
  const QCommandLineOption simFurnaceStart(
      QStringLiteral("sim-furnace-start"),
      QStringLiteral("The simulated furnace's starting temperature in ºC."), QStringLiteral("C"));
  const QCommandLineOption simVolume(QStringLiteral("sim-volume"),
                                     QStringLiteral("Gas volume of the simulated cell in mL."),
                                     QStringLiteral("ML"));
  const QCommandLineOption simLeak(QStringLiteral("sim-leak"),
                                   QStringLiteral("Leak of the simulated cell, mol/(s bar)."),
                                   QStringLiteral("K"));
  const QCommandLineOption simSample(
      QStringLiteral("sim-sample"),
      QStringLiteral("A sample in the simulated cell, with the default capacity and time "
                     "constant."));
  const QCommandLineOption simSampleCapacity(
      QStringLiteral("sim-sample-capacity"),
      QStringLiteral("The simulated sample's capacity: mol O2 taken up per decade of oxygen "
                     "pressure."),
      QStringLiteral("MOL"));
  const QCommandLineOption simSampleTau(
      QStringLiteral("sim-sample-tau"),
      QStringLiteral("Time constant of the simulated sample's oxygen exchange, s."),
      QStringLiteral("S"));
  const QCommandLineOption simSampleDh(
      QStringLiteral("sim-sample-dh"),
      QStringLiteral("A simulated sample whose equilibrium follows temperature: the partial molar "
                     "enthalpy of its oxygen, kJ/mol (default -150)."),
      QStringLiteral("KJ"));
  const QCommandLineOption simSampleDs(
      QStringLiteral("sim-sample-ds"),
      QStringLiteral("The same sample's partial molar entropy of oxygen without its "
                     "configurational part R ln(delta/(3-delta)), J/(mol K) (default -70)."),
      QStringLiteral("J"));
  const QCommandLineOption simSampleMass(
      QStringLiteral("sim-sample-mass"),
      QStringLiteral("The simulated sample's mass in g; with its molar mass, its delta is logged."),
      QStringLiteral("G"));
  const QCommandLineOption simSampleMolarMass(
      QStringLiteral("sim-sample-molar-mass"),
      QStringLiteral("The simulated sample's molar mass in g/mol."), QStringLiteral("G"));
  const QCommandLineOption calibrate(
      QStringLiteral("calibrate"),
      QStringLiteral("With --headless --program: the program is a blank (an empty cell); at its "
                     "end the cell's gas volume and leak are fitted to its steps and written into "
                     "the settings file."));
  const QCommandLineOption program(
      QStringLiteral("program"),
      QStringLiteral("Load the set-point program FILE; with --headless it starts with Run and "
                     "the run closes when the program has ended."),
      QStringLiteral("FILE"));
  const QCommandLineOption headless(
      QStringLiteral("headless"),
      QStringLiteral("No window on screen: message boxes printed, Run pressed, the log on "
                     "standard output."));
  const QCommandLineOption cycles(QStringLiteral("cycles"),
                                  QStringLiteral("Close after N presented cycles."),
                                  QStringLiteral("N"));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Save a PNG of the window when it closes."),
                                      QStringLiteral("FILE"));
  const QCommandLineOption metrics(
      QStringLiteral("metrics"),
      QStringLiteral("Serve the cell's state to Prometheus at http://ADDRESS:PORT/metrics "
                     "(e.g. 127.0.0.1:9464; a port alone listens on this computer only). "
                     "Overrides \"Metrics address\" of the settings file."),
      QStringLiteral("ADDRESS:PORT"));
  const QCommandLineOption open(
      QStringLiteral("open"),
      QStringLiteral("Open the data files or folders PATH... (several may follow) in a review "
                     "window, without instruments; with --screenshot the picture of the review "
                     "window is saved and the program ends."),
      QStringLiteral("PATH"));
  const QCommandLineOption exportCsv(
      QStringLiteral("export-csv"),
      QStringLiteral("With --open: write the rows as CSV to FILE and end, without a window."),
      QStringLiteral("FILE"));
  // All options go into the one parser, whichever of the three calls adds them.
  p.addOptions({baseDir, simulate, simulateBypass, simSpeed, simTimeScale, simVolume, simLeak,
                simSample, simSampleCapacity, simSampleTau, simSampleDh, simSampleDs, headless,
                cycles, screenshot, program, metrics, open, exportCsv});

  p.addOptions({simFurnace, simFurnaceRamp, simFurnaceStart});
  p.addOptions({simSampleMass, simSampleMolarMass, calibrate});

  // Sets Error, builds a two-line message, and returns a copy of r. For example, it gives
  // "zenkar-pro: --cycles needs ...\nTry 'zenkar-pro --help' for the options.\n". Each caller
  // returns this at once, so no later check runs.
  auto fail = [&](const QString& message) {
    r.Outcome = TCommandLineOutcome::Error;
    r.Text = (name + QStringLiteral(": ") + message + QStringLiteral("\nTry '") + name +
              QStringLiteral(" --help' for the options.\n"))
                 .toStdString();
    return r;
  };
  // The picture script's options, left out of the help.
  QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Show the page CAPTION."),
                          QStringLiteral("CAPTION"));
  QCommandLineOption set(QStringLiteral("set"),
                         QStringLiteral("Tick a box, or put a number into an edit, by its name."),
                         QStringLiteral("NAME[=VALUE]"));
  QCommandLineOption part(QStringLiteral("screenshot-part"),
                          QStringLiteral("Save a PNG of a part of the window when it closes."),
                          QStringLiteral("NAME=FILE"));
  QCommandLineOption testHook(QStringLiteral("test-hook"), QStringLiteral("A test hook."),
                              QStringLiteral("NAME=N"));
  QCommandLineOption simFault(QStringLiteral("sim-fault"),
                              QStringLiteral("A fault of the simulated bench from the start."),
                              QStringLiteral("NAME"));
  // The hidden flag must be set before addOptions, because the parser keeps its own copies of the
  // options.
  for (QCommandLineOption* o : {&page, &set, &part, &testHook, &simFault})
    o->setFlags(QCommandLineOption::HiddenFromHelp);
  p.addOptions({page, set, part, testHook, simFault});
  // The parse result is acted on only after help and version, so "--help --bogus" still prints the
  // help instead of an error.
  const bool parsed = p.parse(arguments);
  // Help and version are given whatever else the line holds.
  if (p.isSet(help)) {
    r.Outcome = TCommandLineOutcome::Help;
    r.Text = p.helpText().toStdString();
    return r;
  }
  if (p.isSet(ver)) {
    r.Outcome = TCommandLineOutcome::Version;
    r.Text = (name + QStringLiteral(" ") + version + QStringLiteral("\n")).toStdString();
    return r;
  }
  if (!parsed) return fail(p.errorText());
  TCommandLine& o = r.Options;
  // --open PATH... takes the arguments after it as well.
  for (const QString& v : p.values(open)) o.Open.push_back(v.toStdString());
  // A positional argument is accepted only when --open has been given.
  if (o.Open.empty() && !p.positionalArguments().isEmpty())
    return fail(QStringLiteral("unexpected argument '%1'.").arg(p.positionalArguments().first()));
  for (const QString& v : p.positionalArguments()) o.Open.push_back(v.toStdString());
  o.ExportCsv = p.value(exportCsv).toStdString();
  // The CSV export needs at least one path from --open or from the arguments after it.
  if (p.isSet(exportCsv) && o.Open.empty())
    return fail(QStringLiteral("--export-csv needs the data files to export: --open PATH..."));
  if (!o.Open.empty() && (p.isSet(simulate) || p.isSet(simulateBypass) || p.isSet(cycles)))
    return fail(
        QStringLiteral("--open reviews data files without instruments: it takes no --simulate, "
                       "--simulate-bypass or --cycles."));

  o.BaseDir = p.value(baseDir).toStdString();
  // --simulate-bypass also counts as a simulated run, so checks on o.Simulate accept either
  // option.
  o.Simulate = p.isSet(simulate) || p.isSet(simulateBypass);
  o.SimulateBypass = p.isSet(simulateBypass);
  o.Headless = p.isSet(headless);
  o.Screenshot = p.value(screenshot).toStdString();
  o.Program = p.value(program).toStdString();
  o.Page = p.value(page).toStdString();
  // Repeated options are collected in the order given, and each value is kept as written.
  for (const QString& v : p.values(set)) o.Settings.push_back(v.toStdString());
  for (const QString& v : p.values(testHook)) o.TestHooks.push_back(v.toStdString());
  for (const QString& v : p.values(simFault)) o.SimFaults.push_back(v.toStdString());
  // This check must follow the copy of Simulate above it, which it reads.
  if (!o.SimFaults.empty() && !o.Simulate)
    return fail(
        QStringLiteral("--sim-fault is for simulated runs only (with --simulate or "
                       "--simulate-bypass)."));
  for (const QString& v : p.values(part)) {
    const qsizetype eq = v.indexOf(QLatin1Char('='));
    // Splits at the first '='. An eq of -1 (no '=') or 0 (empty name) fails, and so does an '=' in
    // the last place (empty file). "Graph=a.png" gives ("Graph", "a.png"), and the file part may
    // itself contain '='.
    if (eq < 1 || eq == v.size() - 1)
      return fail(QStringLiteral("--screenshot-part needs NAME=FILE, not '%1'.").arg(v));
    o.PartShots.push_back({v.left(eq).toStdString(), v.mid(eq + 1).toStdString()});
  }
  // An option that is not given leaves its default and passes. A given value must parse, be
  // finite, and be above zero: "0", "-2", "inf" and "nan" all fail, and out is left unchanged.
  auto number = [&](const QCommandLineOption& opt, double& out) {
    if (!p.isSet(opt)) return true;
    bool ok = false;
    const double v = p.value(opt).toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0) return false;
    out = v;
    return true;
  };
  if (!number(simSpeed, o.SimSpeed))
    return fail(
        QStringLiteral("--sim-speed needs a positive number, not '%1'.").arg(p.value(simSpeed)));
  // The number is checked before the simulated-only rule below, so a bad value is reported first.
  if (!number(simTimeScale, o.SimTimeScale))
    return fail(QStringLiteral("--sim-time-scale needs a positive number, not '%1'.")
                    .arg(p.value(simTimeScale)));
  // The instruments' mandated timing is kept whenever real instruments may be on the line.
  if (p.isSet(simTimeScale) && !o.Simulate)
    return fail(
        QStringLiteral("--sim-time-scale is for simulated runs only (with --simulate or "
                       "--simulate-bypass)."));
  if (!number(simVolume, o.SimVolume))
    return fail(
        QStringLiteral("--sim-volume needs a positive number, not '%1'.").arg(p.value(simVolume)));
  // The furnace's start temperature must also be above 0 ºC, because 0 stands for the bench's
  // default.
  for (const auto& [opt, out] : {std::pair{&simFurnaceRamp, &o.SimFurnaceRamp},
                                 std::pair{&simFurnaceStart, &o.SimFurnaceStart}})
    if (!number(*opt, *out))
      return fail(QStringLiteral("--%1 needs a positive number, not '%2'.")
                      .arg(opt->names().first(), p.value(*opt)));
  // Giving any of the three furnace options puts a furnace on the simulated bench.
  o.SimFurnace = p.isSet(simFurnace) || p.isSet(simFurnaceRamp) || p.isSet(simFurnaceStart);
  // The address is kept in Metrics before it is checked, and ParseMetricsAddress's reason is
  // quoted in the message.
  if (p.isSet(metrics)) {
    std::string error;
    o.Metrics = p.value(metrics).toStdString();
    if (!ParseMetricsAddress(o.Metrics, error))
      return fail(QStringLiteral("--metrics: %1.").arg(QString::fromStdString(error)));
  }
  for (const auto& [opt, out] :
       {std::pair{&simLeak, &o.SimLeak}, std::pair{&simSampleCapacity, &o.SimSampleCapacity},
        std::pair{&simSampleTau, &o.SimSampleTau}, std::pair{&simSampleMass, &o.SimSampleMass},
        std::pair{&simSampleMolarMass, &o.SimSampleMolarMass}})
    if (!number(*opt, *out))
      return fail(QStringLiteral("--%1 needs a positive number, not '%2'.")
                      .arg(opt->names().first(), p.value(*opt)));
  // Enthalpy and entropy may be zero or negative, so here only parsing and finiteness are checked.
  // An unset option is skipped and its optional stays empty.
  for (const auto& [opt, out] :
       {std::pair{&simSampleDh, &o.SimSampleDh}, std::pair{&simSampleDs, &o.SimSampleDs}}) {
    if (!p.isSet(*opt)) continue;
    bool ok = false;
    const double v = p.value(*opt).toDouble(&ok);
    if (!ok || !std::isfinite(v))
      return fail(QStringLiteral("--%1 needs a number, not '%2'.")
                      .arg(opt->names().first(), p.value(*opt)));
    *out = v;
  }
  // The optionals count as true when they hold any value, so "--sim-sample-dh 0" also puts a
  // sample in the cell.
  o.SimSample = p.isSet(simSampleMass) || p.isSet(simSampleMolarMass) || o.SimSampleDh ||
                o.SimSampleDs || p.isSet(simSample) || p.isSet(simSampleCapacity) ||
                p.isSet(simSampleTau);
  o.Calibrate = p.isSet(calibrate);
  // Program and Headless have already been read by this point, so they can be used for this check.
  if (o.Calibrate && (o.Program.empty() || !o.Headless))
    return fail(
        QStringLiteral("--calibrate fits the cell to a blank program: it needs "
                       "--headless and --program FILE."));
  // toInt rejects "2.5" and "x", and values below 1 are then rejected as well. Without the option,
  // Cycles stays 0.
  if (p.isSet(cycles)) {
    bool ok = false;
    o.Cycles = p.value(cycles).toInt(&ok);
    if (!ok || o.Cycles < 1)
      return fail(QStringLiteral("--cycles needs a whole number of 1 or more, not '%1'.")
                      .arg(p.value(cycles)));
  }
  // Outcome keeps its default of Run, and Text stays empty.
  return r;
}

namespace {

// Only whole arguments match, so "--headless=1" is not found. A "--" ends the search because the
// arguments after it are not options.
bool RawOption(int argc, char** argv, std::initializer_list<const char*> names) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    for (const char* n : names)
      if (std::strcmp(argv[i], n) == 0) return true;
  }
  return false;
}

}  // namespace

bool HeadlessRequested(int argc, char** argv) {
  return RawOption(argc, argv, {"--headless"});
}

bool InformationRequested(int argc, char** argv) {
  return RawOption(argc, argv, {"--help", "-h", "-?", "--help-all", "--version", "-v"});
}

bool ExportRequested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    // The 12 characters are exactly "--export-csv", and the next character must end the argument
    // or be '='. So "--export-csv" and "--export-csv=a.csv" match, but "--export-csvx" does not.
    if (std::strncmp(argv[i], "--export-csv", 12) == 0 && (argv[i][12] == 0 || argv[i][12] == '='))
      return true;
  }
  return false;
}

bool WindowSystemNamed(int argc, char** argv, const char* qpaPlatform, const char* display,
                       const char* waylandDisplay) {
  // The three environment values count only when they are non-null and non-empty. Any one of them
  // is enough, and then the argv is not read.
  for (const char* v : {qpaPlatform, display, waylandDisplay})
    if (v && *v) return true;
  return RawOption(argc, argv, {"-platform", "--platform", "-display", "--display"});
}

// The message ends with a line break, so it can be printed as it is.
std::string NoDisplayMessage(const std::string& program) {
  return program +
         ": no display to open the window on (DISPLAY is not set).\n"
         "Run it with --headless to run without a window, or name a platform for the toolkit, "
         "e.g. -platform offscreen.\n";
}
