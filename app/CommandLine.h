// The program's options, read after the toolkit has taken its own (-platform, -style,
// -session, -display ...).
#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

struct TCommandLine {
  std::string BaseDir;  // empty: the executable's folder or the user's folders
  bool Simulate = false;
  bool SimulateBypass = false;
  double SimSpeed = 1;
  // Pauses and time-outs of the transport and the scheduler's timer run this many times faster
  // (platform::SetTimeScale); simulated runs only, 1 otherwise.
  double SimTimeScale = 1;
  // A furnace controller on the simulated bench, its ramp limit (ºC/min) and starting
  // temperature (ºC); 0: the bench's default.
  bool SimFurnace = false;
  double SimFurnaceRamp = 0;
  double SimFurnaceStart = 0;
  double SimVolume = 0;  // 0: the bench's default
  double SimLeak = 0;    // 0: the bench's default
  // A sample in the simulated cell, its capacity (mol O2 per decade of pressure) and time
  // constant (s); 0: the bench's default.
  bool SimSample = false;
  double SimSampleCapacity = 0;
  double SimSampleTau = 0;
  // --sim-sample-dh, --sim-sample-ds: a sample stated by its oxygen's enthalpy and entropy
  // (either given; the other the bench's default).
  std::optional<double> SimSampleDh, SimSampleDs;
  // The simulated sample's mass (g) and molar mass (g/mol): its δ in the log; 0: none.
  double SimSampleMass = 0;
  double SimSampleMolarMass = 0;
  // With Program: fit the cell's gas volume and leak to the program's steps (a blank) at its
  // end, write them into the settings file, exit 0; 1 when the fit cannot be made.
  bool Calibrate = false;
  std::string Program;  // a program file, started with Run in a headless run
  bool Headless = false;
  int Cycles = 0;  // 0: run until closed
  std::string Screenshot;
  // Prepared views for the pictures of the guide (options left out of the help).
  std::string Page;                   // the page shown, by its caption
  std::vector<std::string> Settings;  // control settings, "Name" or "Name=value"
  // Pictures of parts of the window, saved when it closes.
  struct TPartShot {
    std::string Part;  // a control's name
    std::string File;
  };
  std::vector<TPartShot> PartShots;
  std::vector<std::string> TestHooks;  // --test-hook (app/TestHooks.h)
  std::vector<std::string> SimFaults;  // --sim-fault NAME: faults of the simulated bench (tests)
  // --metrics ADDRESS:PORT, checked by ParseMetricsAddress; empty: the settings file's.
  std::string Metrics;
  // Finished runs: data files and folders to review (--open PATH...), and the CSV to write
  // from them instead of opening a window.
  std::vector<std::string> Open;
  std::string ExportCsv;
};

enum class TCommandLineOutcome { Run, Help, Version, Error };

struct TCommandLineResult {
  TCommandLineOutcome Outcome = TCommandLineOutcome::Run;
  TCommandLine Options;
  std::string Text;  // the help text, the version line, or the error message
};

// arguments: the program name first, then the options as the toolkit left them.
TCommandLineResult ParseCommandLine(const QStringList& arguments, const QString& version);

// Whether the raw command line asks for --headless; read before the toolkit starts, since it
// chooses the offscreen platform.
bool HeadlessRequested(int argc, char** argv);
// Whether the raw command line asks for the help or the version, which need no window system.
bool InformationRequested(int argc, char** argv);
// Whether the raw command line asks for --export-csv, which needs no window system either.
bool ExportRequested(int argc, char** argv);

// Whether the toolkit has a window system to start on: a platform named in QT_QPA_PLATFORM or by
// -platform, or an X or Wayland display (DISPLAY, WAYLAND_DISPLAY, -display). Null or empty
// variables count as unset. Without one the toolkit aborts at start-up.
bool WindowSystemNamed(int argc, char** argv, const char* qpaPlatform, const char* display,
                       const char* waylandDisplay);
// What the program says when there is none; program is the executable's file name.
std::string NoDisplayMessage(const std::string& program);
