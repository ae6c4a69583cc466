// The oxygen balance of the cell over a program step. The pump takes out what the gas volume
// gives up, what leaks in from the reference side, and what the sample gives off:
//
//   Oxygen = GasOxygen + LeakOxygen + SampleOxygen   (mol O2 taken out)
//   GasOxygen  = V (p_start / T_start - p_end / T_end) / R
//   LeakOxygen = integral of k (p_ref - p(t)) dt
//
// with p from the sensor's Nernst voltage, p = p_ref exp(-4 F E / (R T)), V the cell's gas
// volume at furnace temperature and k its leak conductance (mol/s/bar). Both terms are linear
// in V and k, so the steps of a program on the empty cell give V and k by least squares.
#pragma once

#include <limits>
#include <string>
#include <vector>

// The cell's constants and the sample in it.
struct TCellSettings {
  double ReferencePO2Bar = 0.2095;  // the sensor's reference gas, air
  double GasVolumeML = 10;          // the simulated bench's default cell
  double LeakMolPerSecBar = 4e-7;
  std::string SampleName;
  double SampleMassG = 0;      // 0: no sample, no δ
  double SampleMolarMass = 0;  // g/mol
  double DeltaStart = 0;       // oxygen deficiency per formula unit at the program's start
};

// pO2 (bar) of a sensor voltage (V) at a temperature (ºC).
double NernstPO2(double sensorVolts, double temperatureC, double referenceBar);

// One presented row.
struct TBalanceRow {
  double Time = 0;           // date-time (days)
  double Current = 0;        // A
  double SensorVoltage = 0;  // V
  double TemperatureC = 0;
  bool CurrentRead = true;
  bool SensorRead = true;
  bool HasTemperature = true;
};

struct TOxygenBalance {
  double OxygenMol = 0;  // pumped out: the trapezoid of the current over the rows read
  // The terms per unit of V and k, which the calibration fits: mol per mL of gas volume, and
  // bar s of pressure below the reference.
  double GasMolPerML = 0;
  double LeakBarSeconds = 0;
  bool HasPressure = false;  // two rows or more with a sensor reading and a temperature
  double GasMol = 0;
  double LeakMol = 0;
  double SampleMol = 0;
  double LastTemperatureC = 0;  // the last one measured in the rows
  bool HasTemperature = false;
};

// The balance over the rows. Rows without a current reading are passed over in the pumped
// oxygen, rows without a sensor reading in the pressure (the trapezoid bridges both); a row
// without a temperature takes the last one measured (startTemperatureC before the first, when
// hasStart, else the first one measured).
TOxygenBalance StepBalance(const std::vector<TBalanceRow>& rows, const TCellSettings& cell,
                           bool hasStart = false, double startTemperatureC = 0);

// δ after the sample gave off sampleMol of O2 in all (released oxygen raises δ); NaN without a
// mass or a molar mass.
double DeltaAfter(const TCellSettings& cell, double sampleMol);

// The least-squares V and k from blank steps, each Oxygen = V GasMolPerML + k LeakBarSeconds.
struct TCellFit {
  bool Ok = false;
  std::string Message;  // why the fit cannot be made
  double GasVolumeML = 0;
  double LeakMolPerSecBar = 0;
  // NaN with two steps: no scatter to tell them from.
  double GasVolumeSe = std::numeric_limits<double>::quiet_NaN();
  double LeakSe = std::numeric_limits<double>::quiet_NaN();
  int Steps = 0;
};
TCellFit FitCell(const std::vector<TOxygenBalance>& steps);
// "Cell calibrated: gas volume 10.02 mL ± 0.05, leak 4.01E-7 mol/s/bar ± 2E-9 (4 steps)"
std::string CellFitText(const TCellFit& fit);
