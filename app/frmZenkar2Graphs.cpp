// The window's two graphs: their chart objects and GraphProperties, which applies the
// "Graph setting" page to them at creation and at the start of every tick, through the
// functions of GraphBindings.h that the review window uses as well.
#include <QCheckBox>
#include <QRadioButton>
#include <QSplitter>

#include "app/MessageBox.h"
#include "app/frmZenkar2.h"
#include "chart/axes/RtAxis.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/series/RtFunctionSeries.h"
#include "graphplan/GraphPlan.h"
#include "platform/FormatSettings.h"

namespace {

// "Only last": the time axis gets the moving window (which turns mouse zooming off and hides
// the scroll bar along the axis).
void ApplyWindow(TRtAxis* Axis, const TTimeAxisPlan& Plan) {
  if (!Plan.SetWindow) return;
  Axis->SetStartEnd(TRtAxisEnd::Fixed);
  Axis->SetStopEnd(TRtAxisEnd::MovingSlit);
  Axis->SetMovingSlitWidth(Plan.Width);
}

// Unless the window stays: automatic range at both ends, mouse zooming allowed again. The
// scroll bar the window hid shows again only once "Only last" is off.
void ApplyAutomaticRange(TRtGraph2D* Graph, TRtAxis* Axis, const TTimeAxisPlan& Plan) {
  if (Plan.MovingWindow) return;
  Graph->Zoom()->SetAuto(true);
  if (Plan.ShowScrollBar) Graph->Zoom()->SetHScrollbarVisible(true);
  Axis->SetStartEnd(TRtAxisEnd::AutoRange);
  Axis->SetStopEnd(TRtAxisEnd::AutoRange);
}

void SetTimeScaling(TRtAxis* Axis, bool DateTime, const char* DateTimeCaption) {
  Axis->SetScaling(DateTime ? TRtAxisScaling::DateTime : TRtAxisScaling::Normal);
  Axis->SetCaption(DateTime ? QString::fromLatin1(DateTimeCaption)
                            : QStringLiteral("Elapsed time ( Seconds )"));
}

}  // namespace

void TFormZenkar2::BuildGraphs() {
  RtGraph2DPumpCurrent = new TRtGraph2D(PanelGraph);
  RtGraph2DSensorVoltage = new TRtGraph2D(PanelGraph);
  for (TRtGraph2D* g : {RtGraph2DPumpCurrent, RtGraph2DSensorVoltage}) g->setMinimumSize(200, 120);
  Graphs = BuildGraphObjects(this, RtGraph2DPumpCurrent, RtGraph2DSensorVoltage, GraphVectors());
  for (TRtGraph2D* g : {RtGraph2DPumpCurrent, RtGraph2DSensorVoltage})
    g->OnImageNotSaved = [](const QString& text) { ShowMessage(text.toStdString()); };
}

TGraphVectors TFormZenkar2::GraphVectors() const {
  return {RtDoubleVectorTime,        RtDoubleVectorSeconds,     RtDoubleVectorSensorVoltage,
          RtDoubleVectorPumpVoltage, RtDoubleVectorPumpCurrent, RtDoubleVectorTemperature,
          RtDoubleVectorSetpoint};
}

void TFormZenkar2::GraphProperties() {
  const int rows = RtDoubleVectorTime->GetCount();
  const THistory history{rows, rows > 0 ? RtDoubleVectorTime->GetValue(0) : 0.0, Now()};
  TGraphChoices c;
  c.Pump = {RadioButtonPumpTimeAxisSeconds->isChecked(), CheckBoxPumpTimeAxisSlit->isChecked(),
            RtDoubleEditPumpAxisSlit->Value()};
  c.RateOfChange = CheckBoxRateOfChange->isChecked();
  c.RateMinutes = RtIntegerEditRateOfChangeObserveTime->Value();
  c.Sensor = {RadioButtonSensorTimeAxisSeconds->isChecked(),
              CheckBoxSensorTimeAxisSlit->isChecked(), RtDoubleEditSensorAxisSlit->Value()};
  c.PumpVoltage = CheckBoxPumpVoltageShow->isChecked();
  c.CellTemperature = CheckBoxCellTemperatureShow->isChecked();
  c.TargetSetpoint = CheckBoxTargetSetpoint->isChecked();
  c.HoldZoom = CheckBoxHoldZoom->isChecked();
  ApplyGraphProperties(Graphs, GraphVectors(), c, history);
}

void ApplyGraphProperties(const TGraphObjects& g, const TGraphVectors& v, const TGraphChoices& c,
                          const THistory& history) {
  g.RtGraph2DPumpCurrent->BeginUpdate();
  g.RtGraph2DSensorVoltage->BeginUpdate();
  // "Hold zoom while running": a mouse zoom or pan outlasts new rows on both graphs.
  for (TRtGraph2D* graph : {g.RtGraph2DPumpCurrent, g.RtGraph2DSensorVoltage})
    graph->Zoom()->SetHoldOnNewData(c.HoldZoom);
  bool pumpXChanged = false;
  const TTimeAxisPlan pump = ApplyPumpTimeAxis(g, v, c.Pump, history, pumpXChanged);
  ApplyRateOfChange(g, c.RateOfChange, c.RateMinutes, !pump.DateTime, pumpXChanged);
  ApplySensorTimeAxis(g, v, c.Sensor, history);
  ApplyExtraData(g, v, c.PumpVoltage, c.CellTemperature, c.TargetSetpoint);
  g.RtGraph2DPumpCurrent->EndUpdate();
  g.RtGraph2DSensorVoltage->EndUpdate();
}

TTimeAxisPlan ApplyPumpTimeAxis(const TGraphObjects& g, const TGraphVectors& v,
                                const TTimeAxisChoice& Choice, const THistory& history,
                                bool& RegressionXChanged) {
  const TTimeAxisPlan pump = PlanTimeAxis(Choice, history);
  SetTimeScaling(g.XAxisPumpTime, pump.DateTime, "Time ( Date and time ) ");
  TRtDoubleVector* pumpX = pump.DateTime ? v.Time : v.Seconds;
  RegressionXChanged = g.RtLinearRegression1->XData() != pumpX;
  g.RtPointSeriesPumpCurrent->SetXData(pumpX);
  g.RtLinearRegression1->SetXData(pumpX);
  ApplyWindow(g.XAxisPumpTime, pump);
  if (pump.SetWindow) g.YAxisSensorVoltage->SetStartEnd(TRtAxisEnd::AutoRange);
  ApplyAutomaticRange(g.RtGraph2DPumpCurrent, g.XAxisPumpTime, pump);
  return pump;
}

void ApplyRateOfChange(const TGraphObjects& g, bool Observe, int Minutes, bool Seconds,
                       bool XChanged) {
  // Rate of change over the last M minutes up to the regression's automatic stop.
  TRtLinearRegression* r = g.RtLinearRegression1;
  r->SetVisible(Observe);
  const int m = Minutes;
  // Right after a switch of the X data the stop is still the other mode's, before the first
  // calculation the design's start value; the first pass brings it to this mode's newest row,
  // the second covers the window before it.
  const double stop = r->CalculationStop();
  const TRtCustomDoubleVector* x = r->XData();
  const bool stale = XChanged || (x && (stop < x->Minimum() || stop > x->Maximum()));
  for (int pass = stale ? 0 : 1; pass < 2; ++pass) {
    r->SetCalculationStart(r->CalculationStop() - RegressionWindow(Seconds, m));
    try {
      r->Calculate();
    } catch (...) {
      // Too few points or no spread yet: the slope stays as it was.
    }
  }
  r->SetCaption(
      QString::fromStdString(RateCaption(m, RateMilliAmpsPerMinute(Seconds, r->Slope()))));
}

TTimeAxisPlan ApplySensorTimeAxis(const TGraphObjects& g, const TGraphVectors& v,
                                  const TTimeAxisChoice& Choice, const THistory& history) {
  const TTimeAxisPlan sensor = PlanTimeAxis(Choice, history);
  SetTimeScaling(g.XAxisSensorTime, sensor.DateTime, "Time( Date and time )");
  TRtDoubleVector* sensorX = sensor.DateTime ? v.Time : v.Seconds;
  for (TRtSeries* s : {static_cast<TRtSeries*>(g.RtPointSeriesSensorVoltage),
                       static_cast<TRtSeries*>(g.RtPointSeriesPumpVoltage),
                       static_cast<TRtSeries*>(g.RtPointSeriesTemperature),
                       static_cast<TRtSeries*>(g.RtLineSeriesTargetSetpoint)})
    s->SetXData(sensorX);
  ApplyWindow(g.XAxisSensorTime, sensor);
  if (sensor.SetWindow) g.RtGraph2DSensorVoltage->Zoom()->SetOptimizeSeries(true);
  ApplyAutomaticRange(g.RtGraph2DSensorVoltage, g.XAxisSensorTime, sensor);
  return sensor;
}

void ApplyExtraData(const TGraphObjects& g, const TGraphVectors& v, bool PumpVoltage,
                    bool CellTemperature, bool TargetSetpoint) {
  // Extra data of the sensor graph; the temperature axis waits for a real temperature.
  g.RtPointSeriesPumpVoltage->SetVisible(PumpVoltage);
  g.YAxisSensorVoltage->SetCaption(PumpVoltage ? QStringLiteral("Sensor and Pump Voltage (V)")
                                               : QStringLiteral("Sensor Voltage (V)"));
  const bool temperature = CellTemperature && v.Temperature->Maximum() > 0;
  g.YAxisTemperature->SetVisible(temperature);
  g.RtPointSeriesTemperature->SetVisible(temperature);
  g.RtLineSeriesTargetSetpoint->SetVisible(TargetSetpoint);
}
