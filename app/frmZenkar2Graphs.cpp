// The window's two graphs: their chart objects and GraphProperties, which applies the
// "Graph setting" page to them at creation and at the start of every tick, through the
// functions of GraphBindings.h that the review window uses as well.
#include <QCheckBox>
#include <QRadioButton>
#include <QSplitter>

#include "app/GraphPlan.h"
#include "app/frmZenkar2.h"
#include "chart/axes/RtAxis.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/series/RtFunctionSeries.h"
#include "platform/FormatSettings.h"

namespace {

// The time axis of one graph as its plan says: a moving window, or automatic range at both
// ends with mouse zooming allowed again.
void ApplyTimeRange(TRtGraph2D* Graph, TRtAxis* Axis, const TTimeAxisPlan& Plan) {
  if (Plan.MovingWindow) {
    Axis->SetStartEnd(TRtAxisEnd::Fixed);
    Axis->SetStopEnd(TRtAxisEnd::MovingSlit);
    Axis->SetMovingSlitWidth(Plan.Width);
  } else {
    Graph->Zoom()->SetAuto(true);
    // The moving window had hidden the scroll bar along it; the design shows both.
    Graph->Zoom()->SetHScrollbarVisible(true);
    Axis->SetStartEnd(TRtAxisEnd::AutoRange);
    Axis->SetStopEnd(TRtAxisEnd::AutoRange);
  }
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
  ApplyGraphProperties(Graphs, GraphVectors(), c, history);
}

void ApplyGraphProperties(const TGraphObjects& g, const TGraphVectors& v, const TGraphChoices& c,
                          const THistory& history) {
  g.RtGraph2DPumpCurrent->BeginUpdate();
  g.RtGraph2DSensorVoltage->BeginUpdate();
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
  if (Choice.OnlyLast) g.YAxisSensorVoltage->SetStartEnd(TRtAxisEnd::AutoRange);
  ApplyTimeRange(g.RtGraph2DPumpCurrent, g.XAxisPumpTime, pump);
  return pump;
}

void ApplyRateOfChange(const TGraphObjects& g, bool Observe, int Minutes, bool Seconds,
                       bool XChanged) {
  // Rate of change over the last M minutes up to the regression's automatic stop.
  TRtLinearRegression* r = g.RtLinearRegression1;
  r->SetVisible(Observe);
  const int m = Minutes;
  // Right after a switch of the X data the stop is still the other mode's; the first pass
  // brings it to this mode's newest row, the second covers the window before it.
  for (int pass = XChanged ? 0 : 1; pass < 2; ++pass) {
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
  if (Choice.OnlyLast) g.RtGraph2DSensorVoltage->Zoom()->SetOptimizeSeries(true);
  ApplyTimeRange(g.RtGraph2DSensorVoltage, g.XAxisSensorTime, sensor);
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
