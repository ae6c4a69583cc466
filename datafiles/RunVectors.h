// The seven data vectors of a run, named as in the window's design. The window, the review
// window and the reader of finished runs fill the same set.
#pragma once

class QObject;
class TRtDoubleVector;

// The window's data vectors (RtDoubleVectorTime ...).
struct TGraphVectors {
  TRtDoubleVector* Time = nullptr;
  TRtDoubleVector* Seconds = nullptr;
  TRtDoubleVector* SensorVoltage = nullptr;
  TRtDoubleVector* PumpVoltage = nullptr;
  TRtDoubleVector* PumpCurrent = nullptr;
  TRtDoubleVector* Temperature = nullptr;
  TRtDoubleVector* Setpoint = nullptr;
};

// The seven vectors, owned by Owner and named as in the window's design.
TGraphVectors MakeGraphVectors(QObject* Owner);
