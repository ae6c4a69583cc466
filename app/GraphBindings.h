// The chart objects of the main window's two graphs as its design sets them: axes, series,
// regression, legends and the shared undo stack, bound to the seven data vectors. The window,
// its tests and the persistence of both graphs build the same set with BuildGraphObjects.
#pragma once

#include "datafiles/RunVectors.h"
#include "graphplan/GraphPlan.h"

class QObject;
class TRtAxis;
class TRtDoubleVector;
class TRtGraph2D;
class TRtLegend;
class TRtLineSeries;
class TRtLinearRegression;
class TRtPointSeries;
class TRtRichLabel;
class TRtUndoStack;

struct TGraphObjects {
  TRtUndoStack* RtUndoStack1 = nullptr;
  TRtGraph2D* RtGraph2DPumpCurrent = nullptr;
  TRtAxis* XAxisPumpTime = nullptr;
  TRtAxis* YAxisPumpCurrent = nullptr;
  TRtPointSeries* RtPointSeriesPumpCurrent = nullptr;
  TRtLinearRegression* RtLinearRegression1 = nullptr;
  TRtLegend* Legend1 = nullptr;
  TRtRichLabel* RtRichLabel8 = nullptr;  // the pump graph's caption
  TRtGraph2D* RtGraph2DSensorVoltage = nullptr;
  TRtAxis* XAxisSensorTime = nullptr;
  TRtAxis* YAxisSensorVoltage = nullptr;
  TRtAxis* YAxisTemperature = nullptr;
  TRtPointSeries* RtPointSeriesSensorVoltage = nullptr;
  TRtPointSeries* RtPointSeriesPumpVoltage = nullptr;
  TRtPointSeries* RtPointSeriesTemperature = nullptr;
  TRtLineSeries* RtLineSeriesTargetSetpoint = nullptr;
  TRtLegend* Legend2 = nullptr;
};

// Creates the components, owned by Owner and named as in the window's design, on the two
// graphs (which get their names, zoom options, smoothing and the undo stack here too). The
// X data start on the time vector; GraphProperties switches them.
TGraphObjects BuildGraphObjects(QObject* Owner, TRtGraph2D* PumpGraph, TRtGraph2D* SensorGraph,
                                const TGraphVectors& Vectors);

// ---- What the "Graph setting" page does to the objects (TFormZenkar2::GraphProperties)

// The page's choices; the defaults are the page's own.
struct TGraphChoices {
  TTimeAxisChoice Pump;
  bool RateOfChange = false;  // "Observe"
  int RateMinutes = 1;
  TTimeAxisChoice Sensor;
  bool PumpVoltage = false;
  bool CellTemperature = false;
  bool TargetSetpoint = true;
  bool HoldZoom = false;  // "Hold zoom while running"
};

// All of it, in the page's order, inside BeginUpdate / EndUpdate of both graphs.
void ApplyGraphProperties(const TGraphObjects& g, const TGraphVectors& v, const TGraphChoices& c,
                          const THistory& history);
// The pump graph's time axis: scaling, caption, X data of the series and the regression, and
// the range. RegressionXChanged tells whether the regression's X data changed.
TTimeAxisPlan ApplyPumpTimeAxis(const TGraphObjects& g, const TGraphVectors& v,
                                const TTimeAxisChoice& Choice, const THistory& history,
                                bool& RegressionXChanged);
// The regression over the last Minutes up to its automatic stop, shown when Observe, and its
// caption.
void ApplyRateOfChange(const TGraphObjects& g, bool Observe, int Minutes, bool Seconds,
                       bool XChanged);
TTimeAxisPlan ApplySensorTimeAxis(const TGraphObjects& g, const TGraphVectors& v,
                                  const TTimeAxisChoice& Choice, const THistory& history);
// The sensor graph's extra curves; the temperature axis only once a temperature above 0 exists.
void ApplyExtraData(const TGraphObjects& g, const TGraphVectors& v, bool PumpVoltage,
                    bool CellTemperature, bool TargetSetpoint);
