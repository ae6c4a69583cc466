/*
 * Helpers that name and configure the chart's axes, series, point symbols, graphs and legends,
 * together with BuildGraphObjects, which wires two graphs with them. The pump graph gets a time
 * axis, a current axis, a current point series, a caption label kept in the axis band, and a
 * hidden regression line over the same data. The sensor graph gets a time axis, voltage and
 * temperature axes, and four series. Every series reads its X values from V.Time, and both graphs
 * share one undo stack. Each created object's pointer is returned in TGraphObjects.
 */
#include "app/GraphBindings.h"

#include "app/GraphDesign.h"
#include "chart/labels/RtRichLabel.h"
#include "chart/series/RtFunctionSeries.h"
#include "chart/undo/RtUndoStack.h"

// The axis gets its position and caption before it is attached to the graph.
TRtAxis* MakeAxis(QObject* Owner, const char* Name, TRtGraph2D* Graph, TRtAxisPosition Position,
                  const char* Caption) {
  auto* a = Make<TRtAxis>(Owner, Name);
  a->SetPosition(Position);
  a->SetCaption(QString::fromUtf8(Caption));
  a->SetGraph(Graph);
  return a;
}

// The series is given pointers to the vectors and is drawn over the two axes named here. Layer
// sets its stacking order among the graph's series.
void Bind(TRtSeries* S, const char* Caption, TRtDoubleVector* X, TRtDoubleVector* Y, TRtAxis* XAxis,
          TRtAxis* YAxis, int Layer, TRtColor Color, float Width) {
  S->SetCaption(QString::fromUtf8(Caption));
  S->SetXAxis(XAxis);
  S->SetYAxis(YAxis);
  S->SetXData(X);
  S->SetYData(Y);
  S->SetLayer(Layer);
  S->SetOutliersVisible(false);
  S->SetIncludeInLegend(true);
  S->Line()->SetColor(Color);
  S->Line()->SetWidth(Width);
}

// Returns the symbol settings so that a caller can set more, as the temperature series does for
// its colours.
TRtPointSymbolSettings* Symbols(TRtSeries* S, TRtPointSymbol Symbol, float Size) {
  TRtPointSymbolSettings* p = S->PointSymbol();
  p->SetVisible(true);
  p->SetPointSymbol(Symbol);
  p->SetSize(Size);
  return p;
}

// The zoom settings give left-drag zooming and Shift+left-drag panning, with both scroll bars
// shown.
void SetUpGraph(TRtGraph2D* G, const char* Name, TRtSmoothingMode Smoothing, TRtUndoStack* Undo) {
  G->setObjectName(QString::fromLatin1(Name));
  G->SetSmoothingMode(Smoothing);
  TRtZoomSettings* z = G->Zoom();
  z->SetAuto(true);
  z->SetOptimizeSeries(true);
  z->SetStartZoom(ssLeft);
  z->SetStartPanning(ssShift | ssLeft);
  z->SetHScrollbarVisible(true);
  z->SetVScrollbarVisible(true);
  G->SetUndoStack(Undo);
}

// The legend floats free at the given left offset and 12 px from the top. The font, frame and
// background are the same for both legends.
TRtLegend* MakeLegend(QObject* Owner, const char* Name, TRtGraph2D* Graph, int Left) {
  auto* l = Make<TRtLegend>(Owner, Name);
  l->Font()->SetName(QStringLiteral("Arial"));
  l->Font()->SetSize(9);
  l->Font()->SetFillColor(RtColors::Black);
  l->SetBackColor(0x00FFFFFF);
  l->Frame()->SetVisible(true);
  l->Frame()->SetWidth(1);
  l->Frame()->SetColor(TRtColor(-10197916));
  l->SetPosition(TRtLegendPosition::FreeFloating);
  l->SetLeft(Left);
  l->SetTop(12);
  l->SetGraph(Graph);
  return l;
}

TGraphObjects BuildGraphObjects(QObject* Owner, TRtGraph2D* PumpGraph, TRtGraph2D* SensorGraph,
                                const TGraphVectors& V) {
  TGraphObjects g;
  g.RtUndoStack1 = Make<TRtUndoStack>(Owner, "RtUndoStack1");
  // The undo stack keeps up to 20 steps, held in memory streams.
  g.RtUndoStack1->SetLimit(20);
  g.RtUndoStack1->SetToMemoryStream(true);

  g.RtGraph2DPumpCurrent = PumpGraph;
  g.XAxisPumpTime = MakeAxis(Owner, "XAxisPumpTime", PumpGraph, TRtAxisPosition::Bottom, "Time");
  g.YAxisPumpCurrent =
      MakeAxis(Owner, "YAxisPumpCurrent", PumpGraph, TRtAxisPosition::Right, "Pump current (A)");
  PumpGraph->SetPrimaryXAxis(g.XAxisPumpTime);
  PumpGraph->SetPrimaryYAxis(g.YAxisPumpCurrent);
  SetUpGraph(PumpGraph, "RtGraph2DPumpCurrent", TRtSmoothingMode::AntiAlias, g.RtUndoStack1);

  // The graph's caption, in the free left end of the time axis band below the tick labels.
  auto* tag = g.RtRichLabel8 = new TRtRichLabel(QStringLiteral("O\\-2\\- pump"), PumpGraph);
  tag->setObjectName(QStringLiteral("RtRichLabel8"));
  tag->Font()->SetStyle(TRtFontStyle::Bold);
  // The label is moved each time the axis is calculated, so it follows the band's height. For
  // example, with axis Top 300, Height 40 and a 20 px label, the label's y is 300 + 40 - 20 - 2 =
  // 318.
  QObject::connect(g.XAxisPumpTime, &TRtAxis::OnCalculated, tag, [tag, a = g.XAxisPumpTime] {
    tag->move(4, a->Top() + a->Height() - tag->height() - 2);
  });

  g.RtPointSeriesPumpCurrent = Make<TRtPointSeries>(Owner, "RtPointSeriesPumpCurrent");
  Bind(g.RtPointSeriesPumpCurrent, "Pump Current", V.Time, V.PumpCurrent, g.XAxisPumpTime,
       g.YAxisPumpCurrent, 0, 0xFF0000FF, 2);
  Symbols(g.RtPointSeriesPumpCurrent, TRtPointSymbol::Square, 8);

  // The rate-of-change line: calculated by GraphProperties on every tick over the last minutes
  // up to the newest row, hidden until "Observe" is ticked.
  auto* r = g.RtLinearRegression1 = Make<TRtLinearRegression>(Owner, "RtLinearRegression1");
  // The line is drawn on layer 1, above the current points on layer 0, with the same data and
  // axes.
  Bind(r, "Rate of change", V.Time, V.PumpCurrent, g.XAxisPumpTime, g.YAxisPumpCurrent, 1,
       0xFF000000, 4);
  r->Line()->SetDashStyle(TDashStyle::DashStyleDash);
  r->SetAutoUpdate(false);
  r->SetAutoStart(false);
  r->SetAutoStop(true);
  r->SetCalculationStop(10.0);  // a start value, replaced by the newest X at the first calculation
  // Unclipped: the line's ends widen the pump current axis where they overshoot the data.
  r->SetClipYValues(false);
  r->SetFixedOffset(false);
  r->SetOffset(0.3146600057437277);
  r->SetDisplayAutoStart(false);
  r->SetDisplayAutoStop(true);
  r->SetDisplayStop(10.0);
  r->SetCoupleCalculationAndDisplay(true);
  r->SetVisible(false);

  g.RtGraph2DSensorVoltage = SensorGraph;
  g.XAxisSensorTime =
      MakeAxis(Owner, "XAxisSensorTime", SensorGraph, TRtAxisPosition::Bottom, "Time");
  g.YAxisSensorVoltage = MakeAxis(Owner, "YAxisSensorVoltage", SensorGraph, TRtAxisPosition::Right,
                                  "Sensor voltage (V)");
  g.YAxisTemperature =
      MakeAxis(Owner, "YAxisTemperature", SensorGraph, TRtAxisPosition::Left, "Temperature ( ºC )");
  SensorGraph->SetPrimaryXAxis(g.XAxisSensorTime);
  SensorGraph->SetPrimaryYAxis(g.YAxisSensorVoltage);
  SetUpGraph(SensorGraph, "RtGraph2DSensorVoltage", TRtSmoothingMode::HighQuality, g.RtUndoStack1);

  g.RtPointSeriesSensorVoltage = Make<TRtPointSeries>(Owner, "RtPointSeriesSensorVoltage");
  Bind(g.RtPointSeriesSensorVoltage, "Sensor Voltage", V.Time, V.SensorVoltage, g.XAxisSensorTime,
       g.YAxisSensorVoltage, 0, 0xFF00C000, 2);
  Symbols(g.RtPointSeriesSensorVoltage, TRtPointSymbol::Circle, 8);

  g.RtPointSeriesPumpVoltage = Make<TRtPointSeries>(Owner, "RtPointSeriesPumpVoltage");
  Bind(g.RtPointSeriesPumpVoltage, "Pump Voltage", V.Time, V.PumpVoltage, g.XAxisSensorTime,
       g.YAxisSensorVoltage, 1, 0xFF0000C0, 2);
  // Pump voltage is drawn as a line only, without symbols.
  g.RtPointSeriesPumpVoltage->PointSymbol()->SetVisible(false);

  g.RtPointSeriesTemperature = Make<TRtPointSeries>(Owner, "RtPointSeriesTemperature");
  Bind(g.RtPointSeriesTemperature, "Temperature", V.Time, V.Temperature, g.XAxisSensorTime,
       g.YAxisTemperature, 2, 0xFFFF0000, 2);
  TRtPointSymbolSettings* dots = Symbols(g.RtPointSeriesTemperature, TRtPointSymbol::Dot, 1);
  dots->SetBorderColor(0xFFFF0000);
  dots->SetFillColor(0xFFFF0000);

  g.RtLineSeriesTargetSetpoint = Make<TRtLineSeries>(Owner, "RtLineSeriesTargetSetpoint");
  Bind(g.RtLineSeriesTargetSetpoint, "Target setpoint", V.Time, V.Setpoint, g.XAxisSensorTime,
       g.YAxisSensorVoltage, 3, 0xFFFF0000, 1);

  // The sensor graph's legend clears the temperature axis at the left.
  g.Legend1 = MakeLegend(Owner, "Legend1", PumpGraph, 90);
  g.Legend2 = MakeLegend(Owner, "Legend2", SensorGraph, 150);
  return g;
}
