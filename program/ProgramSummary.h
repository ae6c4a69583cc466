// The oxygen a program step exchanged, from the presented rows: the charge the pump passed
// (trapezoid rule), the oxygen it carried (Q / 4F; positive current takes oxygen out of the
// cell), and the oxygen above the step's final current (which also holds the change of the gas
// and of the leak; the sample's own part is the balance's, program/OxygenBalance.h). One
// summary line per finished step goes to Userdata/Programs/<program start>.txt.
#pragma once

#include <string>

#include "chart/data/RtVectors.h"
#include "platform/FormatSettings.h"
#include "program/SetpointProgram.h"

// Charge (C) of a current going linearly from i0 at t0 to i1 at t1 (date-times).
double TrapezoidCharge(TDateTime t0, double i0, TDateTime t1, double i1);

// The charge passed over presented rows, one row at a time.
class TChargeCounter {
 public:
  // A count kept elsewhere, to go on with: charge from the row at firstTime to the last row.
  static TChargeCounter Resumed(double charge, TDateTime firstTime, TDateTime lastTime,
                                double lastCurrent);
  void Add(TDateTime time, double current);
  void Reset() { *this = TChargeCounter(); }
  double Charge() const { return fCharge; }  // C
  double OxygenMol() const;                  // Q / 4F
  bool HasRow() const { return fHasRow; }
  TDateTime FirstTime() const { return fFirstTime; }
  TDateTime LastTime() const { return fTime; }
  double LastCurrent() const { return fCurrent; }

 private:
  double fCharge = 0;
  bool fHasRow = false;
  TDateTime fFirstTime = 0, fTime = 0;
  double fCurrent = 0;
};

// A step's rows in the data vectors.
struct TStepRows {
  const TRtCustomDoubleVector* Time = nullptr;  // date-time
  const TRtCustomDoubleVector* PumpCurrent = nullptr;
  const TRtCustomDoubleVector* SensorVoltage = nullptr;
  const TRtCustomDoubleVector* Temperature = nullptr;  // an outlier has no temperature
  // 1 where the row's pump current (sensor voltage) was read, 0 where the instrument gave no
  // reading (recorded as 0); a row without a reading is passed over. Null: all were read.
  const TRtCustomDoubleVector* CurrentRead = nullptr;
  const TRtCustomDoubleVector* SensorRead = nullptr;
  int First = 0;  // the row the step began at (shared with the step before)
  int Last = -1;  // the row it ended at; Last < First: no row
  // A resumed step: its charge up to the interruption, which the rows carry on from.
  const TChargeCounter* Carried = nullptr;

  bool CurrentReadAt(int i) const { return !CurrentRead || CurrentRead->GetValue(i) != 0; }
  bool SensorReadAt(int i) const { return !SensorRead || SensorRead->GetValue(i) != 0; }
};

struct TStepFigures {
  double DurationSeconds = 0;  // end - start, to the millisecond
  double Charge = 0;           // C over the rows
  double OxygenMol = 0;
  double FinalCurrent = 0;         // A, time-weighted mean over the final minutes
  double OxygenAboveFinalMol = 0;  // (Charge - FinalCurrent * span of the rows) / 4F
  bool HasSensor = false;          // a row in the final minutes had a sensor reading
  double MeanSensor = 0;           // V, mean of the rows in the final minutes
  bool HasTemperature = false;     // a row in the final minutes had one
  double MeanTemperature = 0;
};

// The final minutes are the step's hold time: the rows from end - finalMinutes on, at least
// the last row. The charge runs from each row with a current reading to the next one.
TStepFigures StepFigures(const TStepRows& rows, TDateTime start, TDateTime end,
                         double finalMinutes);

// The header and one line of the summary file (text in the locale's decimal separator and
// time separator, UTF-8; the file gets it in Windows-1252 with CR LF). The header's last
// field, the step's furnace set-point, is added to the line by the runner.
std::string SummaryHeader();
std::string SummaryLine(const TStepEnded& ended, double setpoint, const TStepFigures& f);

// "<base>/Userdata/Programs", and the summary of a program started at `start`
// ("2024-05-17_14_35.txt").
std::string ProgramsFolder(const std::string& baseDir);
std::string SummaryPath(const std::string& baseDir, TDateTime start);
