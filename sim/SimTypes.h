// Settings of the simulated bench: the cell behind the instruments, the instruments on the bus,
// and the faults the bench can be told to show.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct CellParameters {
  double FurnaceC = 700;               // furnace temperature, degC
  double BoxC = 25;                    // instrument box (cold junction, thermistor), degC
  double VolumeML = 10;                // closed gas volume, mL
  double PumpResistanceOhm = 60;       // ohmic resistance of the pump element
  double LeakMolPerSecBar = 4e-7;      // k in k * (p_ref - p_cell)
  double RefPressureBar = 0.2095;      // reference gas (air)
  double InitialPressureBar = 0.2095;  // cell pressure at start
  double NoiseMicroVolt = 3;           // sensor noise (gaussian sigma), 0 = none
  double LeadResistanceOhm = 2;        // scanner channel 1
  unsigned Seed = 1;                   // noise generator seed
  // An optional sample in the cell: an oxide whose oxygen content relaxes, with time constant
  // SampleTauS, towards an equilibrium that follows the oxygen pressure,
  // n_eq = SampleMolPerDecade * log10(p / RefPressureBar) (mol O2). 0: no sample.
  double SampleMolPerDecade = 0;
  double SampleTauS = kDefaultSampleTauS;
  // Or a sample whose equilibrium follows temperature as well, through the partial molar
  // enthalpy and entropy of its oxygen: (R/2) ln(p / 1 bar) = dh / T - ds(delta), with a
  // constant dh and ds(delta) = SampleEntropyJ + R ln(delta / (3 - delta)) (vacancies on three
  // oxygen sites). Its content is -N delta / 2 mol O2, N = SampleMassG / SampleMolarMass: it
  // needs both (kThermodynamicSampleMassG, kThermodynamicSampleMolarMass when not given).
  bool SampleThermodynamic = false;
  double SampleEnthalpyKJ = kDefaultSampleEnthalpyKJ;  // kJ/mol
  double SampleEntropyJ = kDefaultSampleEntropyJ;      // J/(mol K)
  // The sample's mass (g) and molar mass (g/mol), which make its oxygen content a δ; 0: none.
  double SampleMassG = 0;
  double SampleMolarMass = 0;

  bool HasSample() const { return SampleThermodynamic || SampleMolPerDecade > 0; }

  // The sample a bare "--sample" puts in: with the default cell a step of 2 mV settles in
  // about a quarter of an hour.
  static constexpr double kDefaultSampleMolPerDecade = 1e-4;
  static constexpr double kDefaultSampleTauS = 60;
  static constexpr double kDefaultSampleEnthalpyKJ = -150;
  static constexpr double kDefaultSampleEntropyJ = -70;
  static constexpr double kThermodynamicSampleMassG = 1;
  static constexpr double kThermodynamicSampleMolarMass = 200;
};

enum class Fault {
  SmuSilent,          // the SourceMeter never answers (absent on the bus)
  DmmSilent,          // the multimeter never answers (absent on the bus)
  ControllerSilent,   // the port opens, the controller never replies to anything
  GarbageReply,       // readings are garbage text
  NonNumericReading,  // readings are non-numeric text ("OVERFLOW")
  NonNumericPoll,     // serial polls answer "ERR"
  NulBytesInReply,    // instrument replies carry NUL bytes
  LongReply,          // instrument replies are 120 bytes long
  SlowMeasurement,    // measurements take SlowMeasurementMs more
  VanishDevice,       // the device node disappears
  FurnaceSilent       // the furnace controller takes no request and answers nothing
};

// Fault names as the command line takes them ("SmuSilent"); empty for an unknown value.
const char* FaultName(Fault f);
// Parses a fault name, ignoring letter case, '-' and '_' ("smu-silent"); false if unknown.
bool FaultFromName(const std::string& name, Fault& f);

// Switched faults, readable from any thread.
class FaultSet {
 public:
  bool On(Fault f) const { return (bits_.load() & Bit(f)) != 0; }
  void Set(Fault f, bool on) {
    if (on)
      bits_.fetch_or(Bit(f));
    else
      bits_.fetch_and(~Bit(f));
  }

 private:
  static std::uint32_t Bit(Fault f) { return 1u << static_cast<unsigned>(f); }
  std::atomic<std::uint32_t> bits_{0};
};

// A furnace controller on a serial line of its own (Modbus RTU). The cell's temperature is the
// furnace's, which starts at CellParameters::FurnaceC with the set-point there.
struct FurnaceOptions {
  bool Present = false;
  int Address = 1;               // Modbus device address
  int ProcessValueRegister = 1;  // holding registers, as addressed in the requests
  int SetpointRegister = 2;
  double Scale = 10;           // register counts per degC: 7000 = 700.0 degC
  double RampCPerMin = 10;     // the controller's ramp limit, 0: none
  double TimeConstantS = 120;  // the furnace's first-order lag, 0: none
};

struct BenchOptions {
  int SmuAddress = 1, DmmAddress = 2;  // -1 = instrument absent
  bool SmuPresent = true, DmmPresent = true;
  bool ScannerCardFitted = true;
  // The controller's ++eos value (0..3) an instrument must see to recognise messages; -1 = any.
  int SmuRequiredEos = -1, DmmRequiredEos = -1;
  double SpeedFactor = 1.0;  // measurement times are divided by this
  bool PaceOutput = true;    // 9600 baud pacing of output (about 1.04 ms per byte)
  int SlowMeasurementMs = 3000;
  CellParameters Cell;
  FurnaceOptions Furnace;
  bool RegisterInPortList = false;  // register the device paths in the port list
  // Bytes of client traffic Received() keeps at least; older ones go, so that a run of days
  // does not grow by its own recording.
  size_t ReceivedLimit = 1 << 20;
};

}  // namespace sim
