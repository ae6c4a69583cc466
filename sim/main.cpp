// zenkar-sim: runs the simulated instrument bench as a process of its own. Prints the device
// path on the first line of standard output (a furnace controller's on a line of its own after
// it) and runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/SimBench.h"

namespace {

// A command-line entry: options are found by exact name, and Apply gets the following argument (or
// "" for a switch) and returns false to reject it.
struct Option {
  const char* Name;
  const char* Argument;  // nullptr: a switch
  const char* Help;
  std::function<bool(const char*)> Apply;
};

// Accepts only when strtod consumed something and reached the end: "1.5" passes, "1.5x" and ""
// fail; v is written either way.
bool ToDouble(const char* s, double& v) {
  char* end = nullptr;
  v = std::strtod(s, &end);
  return end != s && *end == 0;
}

// Base 10 with the same whole-string rule, so "0x10" stops at 'x' and is rejected.
bool ToInt(const char* s, int& v) {
  char* end = nullptr;
  long n = std::strtol(s, &end, 10);
  v = static_cast<int>(n);
  return end != s && *end == 0;
}

// A 16-bit register number: "65535" passes, "65536" and "-1" fail.
bool Register(const char* s, int& v) {
  return ToInt(s, v) && v >= 0 && v <= 0xFFFF;
}

// These closures keep a reference to the field, so the fields must outlive the options table; both
// are locals of main.
std::function<bool(const char*)> Number(double& field) {
  return [&field](const char* s) { return ToDouble(s, field); };
}
std::function<bool(const char*)> Integer(int& field) {
  return [&field](const char* s) { return ToInt(s, field); };
}
// Ignores its argument and stores the fixed value, for switches.
std::function<bool(const char*)> Flag(bool& field, bool value) {
  return [&field, value](const char*) {
    field = value;
    return true;
  };
}

// Each name is padded to 28 columns with its placeholder appended, e.g. "--smu-addr N"; the fault
// names below are fixed text, not taken from FaultFromName.
void Usage(const std::vector<Option>& options) {
  std::printf("usage: zenkar-sim [options]\n\n");
  for (const Option& o : options)
    std::printf("  %-28s %s\n",
                (std::string(o.Name) + (o.Argument ? std::string(" ") + o.Argument : "")).c_str(),
                o.Help);
  std::printf(
      "\nFaults: SmuSilent DmmSilent ControllerSilent GarbageReply NonNumericReading\n"
      "        NonNumericPoll NulBytesInReply LongReply SlowMeasurement VanishDevice\n"
      "        FurnaceSilent\n");
}

}  // namespace

int main(int argc, char** argv) {
  sim::BenchOptions o;
  sim::CellParameters& c = o.Cell;
  sim::FurnaceOptions& f = o.Furnace;
  std::vector<sim::Fault> faults;
  // Parsed as an int through Integer and written back into c.Seed only after all options are read.
  int seed = static_cast<int>(c.Seed);
  bool help = false;

  std::vector<Option> options = {
      {"--smu-addr", "N", "SourceMeter GPIB address (-1: absent)", Integer(o.SmuAddress)},
      {"--dmm-addr", "N", "multimeter GPIB address (-1: absent)", Integer(o.DmmAddress)},
      {"--no-smu", nullptr, "no SourceMeter on the bus", Flag(o.SmuPresent, false)},
      {"--no-dmm", nullptr, "no multimeter on the bus", Flag(o.DmmPresent, false)},
      {"--no-scanner", nullptr, "multimeter without SCAN 2000 card",
       Flag(o.ScannerCardFitted, false)},
      {"--smu-eos", "N", "++eos value the SourceMeter needs (-1: any)", Integer(o.SmuRequiredEos)},
      {"--dmm-eos", "N", "++eos value the multimeter needs (-1: any)", Integer(o.DmmRequiredEos)},
      {"--speed", "F", "divide measurement times by F", Number(o.SpeedFactor)},
      {"--no-pace", nullptr, "no 9600 baud pacing of output", Flag(o.PaceOutput, false)},
      {"--slow-ms", "MS", "extra time of slow measurements", Integer(o.SlowMeasurementMs)},
      {"--furnace", "C", "furnace temperature (with a controller: its start), degC",
       Number(c.FurnaceC)},
      // Each of these puts the furnace controller on the bench.
      {"--furnace-controller", nullptr, "a furnace controller (Modbus RTU) on a port of its own",
       Flag(f.Present, true)},
      {"--furnace-addr", "N", "its Modbus address (1-247)",
       [&f](const char* s) { return ToInt(s, f.Address) && f.Address >= 1 && f.Address <= 247; }},
      {"--furnace-pv-register", "N", "its process value register",
       [&f](const char* s) { return Register(s, f.ProcessValueRegister); }},
      {"--furnace-sp-register", "N", "its set-point register",
       [&f](const char* s) { return Register(s, f.SetpointRegister); }},
      {"--furnace-scale", "F", "register counts per degC",
       [&f](const char* s) { return ToDouble(s, f.Scale) && f.Scale > 0; }},
      {"--furnace-ramp", "C", "ramp limit, degC/min (0: none)",
       [&f](const char* s) { return ToDouble(s, f.RampCPerMin) && f.RampCPerMin >= 0; }},
      {"--furnace-tau", "S", "the furnace's time constant, s",
       [&f](const char* s) { return ToDouble(s, f.TimeConstantS) && f.TimeConstantS >= 0; }},
      {"--box", "C", "instrument box temperature, degC", Number(c.BoxC)},
      {"--volume", "ML", "closed gas volume, mL", Number(c.VolumeML)},
      {"--pump-resistance", "OHM", "pump element resistance", Number(c.PumpResistanceOhm)},
      {"--leak", "K", "leak, mol/(s bar)", Number(c.LeakMolPerSecBar)},
      {"--ref-pressure", "BAR", "reference oxygen pressure", Number(c.RefPressureBar)},
      {"--initial-pressure", "BAR", "cell oxygen pressure at start", Number(c.InitialPressureBar)},
      {"--noise", "UV", "sensor noise sigma, microvolts", Number(c.NoiseMicroVolt)},
      {"--lead-resistance", "OHM", "lead resistance on channel 1", Number(c.LeadResistanceOhm)},
      {"--seed", "N", "noise generator seed", Integer(seed)},
      {"--sample", nullptr, "a sample in the cell (default capacity and time constant)",
       [&c](const char*) {
         // !(x > 0) also catches NaN; a positive capacity given earlier is kept, while
         // "--sample-capacity 0 --sample" ends with the default.
         if (!(c.SampleMolPerDecade > 0))
           c.SampleMolPerDecade = sim::CellParameters::kDefaultSampleMolPerDecade;
         return true;
       }},
      {"--sample-capacity", "MOL", "sample: mol O2 taken up per decade of oxygen pressure",
       [&c](const char* s) {
         // Zero is accepted here, unlike the time constant.
         return ToDouble(s, c.SampleMolPerDecade) && c.SampleMolPerDecade >= 0;
       }},
      {"--sample-tau", "S", "sample: time constant of its oxygen exchange, s",
       [&c](const char* s) { return ToDouble(s, c.SampleTauS) && c.SampleTauS > 0; }},
      {"--sample-dh", "KJ",
       "sample following temperature: partial molar enthalpy of its oxygen, kJ/mol",
       [&c](const char* s) {
         // The flag is set even when the number fails, but a failed value ends the run with status
         // 2 anyway.
         c.SampleThermodynamic = true;
         return ToDouble(s, c.SampleEnthalpyKJ);
       }},
      {"--sample-ds", "J",
       "the same: its oxygen's partial molar entropy without R ln(delta/(3-delta)), J/(mol K)",
       [&c](const char* s) {
         c.SampleThermodynamic = true;
         return ToDouble(s, c.SampleEntropyJ);
       }},
      {"--sample-mass", "G", "sample: mass, g (with its molar mass it has a delta)",
       [&c](const char* s) { return ToDouble(s, c.SampleMassG) && c.SampleMassG > 0; }},
      {"--sample-molar-mass", "G", "sample: molar mass, g/mol",
       [&c](const char* s) { return ToDouble(s, c.SampleMolarMass) && c.SampleMolarMass > 0; }},
      {"--register", nullptr, "register the device in the port list",
       Flag(o.RegisterInPortList, true)},
      {"--fault", "NAME", "switch a fault on (repeatable)",
       [&faults](const char* s) {
         // An unknown name rejects the value; a name given twice is stored twice.
         sim::Fault f;
         if (!sim::FaultFromName(s, f)) return false;
         faults.push_back(f);
         return true;
       }},
      {"--help", nullptr, "this text", Flag(help, true)},
  };

  for (int i = 1; i < argc; ++i) {
    const Option* match = nullptr;
    for (const Option& opt : options)
      if (std::strcmp(argv[i], opt.Name) == 0) match = &opt;
    if (!match) {
      std::fprintf(stderr, "zenkar-sim: unknown option %s (see --help)\n", argv[i]);
      return 2;
    }
    // Switches get "" so no Apply ever sees a null pointer.
    const char* arg = "";
    if (match->Argument) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zenkar-sim: %s needs a value\n", argv[i]);
        return 2;
      }
      arg = argv[++i];
    }
    if (!match->Apply(arg)) {
      std::fprintf(stderr, "zenkar-sim: bad value for %s: %s\n", match->Name, arg);
      return 2;
    }
    // All ten characters are compared, so "--furnace-addr" and "--furnace-controller" put the
    // controller on the bench, while "--furnace" (its tenth character is the terminator) only sets
    // the temperature.
    if (std::strncmp(match->Name, "--furnace-", 10) == 0) f.Present = true;
  }
  // Done after parsing so option order does not matter; only the missing one of mass and molar
  // mass takes its default.
  if (c.SampleThermodynamic && !(c.SampleMassG > 0 && c.SampleMolarMass > 0)) {
    if (!(c.SampleMassG > 0)) c.SampleMassG = sim::CellParameters::kThermodynamicSampleMassG;
    if (!(c.SampleMolarMass > 0))
      c.SampleMolarMass = sim::CellParameters::kThermodynamicSampleMolarMass;
  }
  // Help comes after parsing, so a bad option alongside --help still exits with 2.
  if (help) {
    Usage(options);
    return 0;
  }
  // A negative seed wraps: -1 becomes the largest unsigned value.
  c.Seed = static_cast<unsigned>(seed);

  // The signals are taken by sigwait below, on this thread only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before the bench exists, so any thread created afterwards inherits the mask and the
  // signals stay pending for sigtimedwait instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  sim::Bench bench(o);
  for (sim::Fault f : faults)
    if (f != sim::Fault::VanishDevice) bench.SetFault(f, true);
  std::string error;
  // Status 1 for a failed start, apart from 2 for command-line errors.
  if (!bench.Start(&error)) {
    std::fprintf(stderr, "zenkar-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", bench.DevicePath().c_str());
  // The COM line appears only when the bench reports a number above zero.
  if (bench.ComNumber() > 0) std::printf("COM%d\n", bench.ComNumber());
  if (f.Present) {
    std::printf("Furnace controller on %s, Modbus address %d", bench.FurnaceDevicePath().c_str(),
                f.Address);
    if (bench.FurnaceComNumber() > 0) std::printf(" (COM%d)", bench.FurnaceComNumber());
    std::printf("\n");
  }
  // On a pipe, stdout is fully buffered; flushing lets a reading process see the paths now.
  std::fflush(stdout);
  for (sim::Fault f : faults)
    if (f == sim::Fault::VanishDevice) bench.SetFault(f, true);

  // The record of received bytes serves tests; a long-running bench lets it go now and then.
  const timespec minute{60, 0};
  while (sigtimedwait(&stopSignals, nullptr, &minute) < 0) bench.ClearReceived();
  bench.Stop();
  return 0;
}
