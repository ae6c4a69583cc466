// GraphProperties on the main window's real graphs: axes, captions and X data per time mode,
// "Only last" with little and much history, the rate-of-change caption, the temperature axis
// and the room it takes. Rows go straight into the vectors; no cycle runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "app/MessageBox.h"
#include "app/Schematic.h"
#include "app/frmZenkar2.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/labels/RtRichLabel.h"
#include "chart/legend/RtLegend.h"
#include "chart/series/RtFunctionSeries.h"
#include "platform/FormatSettings.h"

void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

constexpr double kMinute = 1.0 / 1440;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_app_graphs";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class GraphPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    SetFormatSettings(TFormatSettings::FromLocale("C"));
    SetMessageBoxHandler([](const std::string&) {});
    TStartOptions o;
    o.BaseDir = dir_.path().toStdString();
    o.ProgramName = "zenkar-pro";
    o.Headless = true;
    o.BypassPort = "COM250";  // no such port: nothing is measured
    w_ = std::make_unique<TFormZenkar2>(o);
  }
  void TearDown() override {
    w_.reset();
    SetMessageBoxHandler({});
  }

  // Rows one second apart ending now; the pump current rises 0.001 A per minute.
  void AddRows(int seconds, bool temperatures = false) {
    const double now = Now();
    for (int i = 0; i < seconds; ++i) {
      const double t = now - (seconds - 1 - i) / 86400.0;
      w_->RtDoubleVectorTime->Add(t);
      w_->RtDoubleVectorSeconds->Add((t - w_->RtDoubleVectorTime->GetValue(0)) * 86400);
      w_->RtDoubleVectorTemperature->Add(temperatures ? 700 : 0);
      if (!temperatures)
        w_->RtDoubleVectorTemperature->AddOutlier(w_->RtDoubleVectorTemperature->GetCount() - 1);
      w_->RtDoubleVectorSensorVoltage->Add(0.002);
      w_->RtDoubleVectorPumpVoltage->Add(0.5);
      w_->RtDoubleVectorPumpCurrent->Add(0.001 * i / 60.0);
      w_->RtDoubleVectorSetpoint->Add(0.002);
    }
  }

  QTemporaryDir dir_;
  std::unique_ptr<TFormZenkar2> w_;
};

TEST_F(GraphPropertiesTest, TimeModesSwitchScalingCaptionsAndXData) {
  const TGraphObjects& g = w_->Graphs;
  // At creation: date-time on both graphs, the set-point shown, no extra curves.
  EXPECT_EQ(g.XAxisPumpTime->Scaling(), TRtAxisScaling::DateTime);
  // The axis drops the caption's trailing blank.
  EXPECT_EQ(g.XAxisPumpTime->Caption(), "Time ( Date and time )");
  EXPECT_EQ(g.XAxisSensorTime->Caption(), "Time( Date and time )");
  EXPECT_EQ(g.RtPointSeriesPumpCurrent->XData(), w_->RtDoubleVectorTime);
  EXPECT_EQ(g.RtLineSeriesTargetSetpoint->XData(), w_->RtDoubleVectorTime);
  EXPECT_EQ(g.YAxisSensorVoltage->Caption(), "Sensor Voltage (V)");
  EXPECT_FALSE(g.RtPointSeriesPumpVoltage->Visible());
  EXPECT_FALSE(g.RtLinearRegression1->Visible());
  EXPECT_TRUE(g.RtLineSeriesTargetSetpoint->Visible());

  w_->RadioButtonPumpTimeAxisSeconds->setChecked(true);
  w_->CheckBoxPumpVoltageShow->setChecked(true);
  w_->CheckBoxTargetSetpoint->setChecked(false);
  w_->GraphProperties();
  EXPECT_EQ(g.XAxisPumpTime->Scaling(), TRtAxisScaling::Normal);
  EXPECT_EQ(g.XAxisPumpTime->Caption(), "Elapsed time ( Seconds )");
  EXPECT_EQ(g.RtPointSeriesPumpCurrent->XData(), w_->RtDoubleVectorSeconds);
  EXPECT_EQ(g.RtLinearRegression1->XData(), w_->RtDoubleVectorSeconds);
  // The sensor graph keeps its own mode.
  EXPECT_EQ(g.XAxisSensorTime->Scaling(), TRtAxisScaling::DateTime);
  EXPECT_EQ(g.RtPointSeriesSensorVoltage->XData(), w_->RtDoubleVectorTime);
  EXPECT_TRUE(g.RtPointSeriesPumpVoltage->Visible());
  EXPECT_EQ(g.YAxisSensorVoltage->Caption(), "Sensor and Pump Voltage (V)");
  EXPECT_FALSE(g.RtLineSeriesTargetSetpoint->Visible());

  w_->RadioButtonSensorTimeAxisSeconds->setChecked(true);
  w_->GraphProperties();
  EXPECT_EQ(g.XAxisSensorTime->Scaling(), TRtAxisScaling::Normal);
  EXPECT_EQ(g.XAxisSensorTime->Caption(), "Elapsed time ( Seconds )");
  for (TRtSeries* s : {static_cast<TRtSeries*>(g.RtPointSeriesSensorVoltage),
                       static_cast<TRtSeries*>(g.RtPointSeriesPumpVoltage),
                       static_cast<TRtSeries*>(g.RtPointSeriesTemperature),
                       static_cast<TRtSeries*>(g.RtLineSeriesTargetSetpoint)})
    EXPECT_EQ(s->XData(), w_->RtDoubleVectorSeconds) << s->objectName().toStdString();
}

TEST_F(GraphPropertiesTest, OnlyLastWaitsForHistoryInDateTimeButNotInSeconds) {
  const TGraphObjects& g = w_->Graphs;
  TRtAxis* x = g.XAxisPumpTime;
  w_->CheckBoxPumpTimeAxisSlit->setChecked(true);
  w_->RtDoubleEditPumpAxisSlit->SetValue(5);
  // Before any row: the window is set, then automatic range follows; nothing fails. The scroll
  // bar the window hid stays hidden while "Only last" is on.
  w_->GraphProperties();
  EXPECT_EQ(x->StartEnd(), TRtAxisEnd::AutoRange);
  EXPECT_EQ(x->StopEnd(), TRtAxisEnd::AutoRange);
  EXPECT_DOUBLE_EQ(x->MovingSlitWidth(), 5 * kMinute);
  EXPECT_TRUE(w_->RtGraph2DPumpCurrent->Zoom()->Auto());
  EXPECT_FALSE(w_->RtGraph2DPumpCurrent->Zoom()->HScrollbarVisible());
  // Two minutes of data: still all of it; a zoom of the time axis lasts until the next run.
  AddRows(120);
  w_->GraphProperties();
  EXPECT_EQ(x->StopEnd(), TRtAxisEnd::AutoRange);
  x->ZoomIn(x->Start(), (x->Start() + x->Stop()) / 2);
  w_->GraphProperties();
  EXPECT_EQ(x->ZoomBufferSize(), 0);
  // Six minutes: the five-minute moving window, mouse zooming off.
  w_->RtDoubleVectorTime->SetValue(0, Now() - 6 * kMinute);
  w_->GraphProperties();
  EXPECT_EQ(x->StartEnd(), TRtAxisEnd::Fixed);
  EXPECT_EQ(x->StopEnd(), TRtAxisEnd::MovingSlit);
  EXPECT_DOUBLE_EQ(x->MovingSlitWidth(), 5 * kMinute);
  EXPECT_FALSE(w_->RtGraph2DPumpCurrent->Zoom()->Auto());
  // "Only last" off again: automatic range, zooming and the scroll bar back.
  w_->CheckBoxPumpTimeAxisSlit->setChecked(false);
  w_->GraphProperties();
  EXPECT_EQ(x->StopEnd(), TRtAxisEnd::AutoRange);
  EXPECT_TRUE(w_->RtGraph2DPumpCurrent->Zoom()->Auto());
  EXPECT_TRUE(w_->RtGraph2DPumpCurrent->Zoom()->HScrollbarVisible());

  // Seconds on the sensor graph: N x 60 s at once, with less history than that.
  w_->RtDoubleVectorTime->SetValue(0, Now() - 1 * kMinute);
  w_->RadioButtonSensorTimeAxisSeconds->setChecked(true);
  w_->CheckBoxSensorTimeAxisSlit->setChecked(true);
  w_->RtDoubleEditSensorAxisSlit->SetValue(3);
  w_->GraphProperties();
  EXPECT_EQ(g.XAxisSensorTime->StopEnd(), TRtAxisEnd::MovingSlit);
  EXPECT_EQ(g.XAxisSensorTime->MovingSlitWidth(), 180.0);
  EXPECT_TRUE(w_->RtGraph2DSensorVoltage->Zoom()->OptimizeSeries());
}

TEST_F(GraphPropertiesTest, RateOfChangeReadsOneMilliampPerMinuteInBothModes) {
  TRtLinearRegression* r = w_->Graphs.RtLinearRegression1;
  AddRows(180);
  w_->CheckBoxRateOfChange->setChecked(true);
  for (bool seconds : {false, true, false}) {
    w_->RadioButtonPumpTimeAxisSeconds->setChecked(seconds);
    w_->RadioButtonPumpTimeAxisTime->setChecked(!seconds);
    // Every tick runs it; the caption is right from the first tick in the new mode.
    for (int tick = 0; tick < 2; ++tick) {
      w_->GraphProperties();
      EXPECT_EQ(r->Caption(), "Rate of change, last 1 minutes: 1 mA/min")
          << (seconds ? "seconds" : "date-time") << ", tick " << tick;
    }
    EXPECT_TRUE(r->Visible());
    const double window = seconds ? 60.0 : kMinute;
    EXPECT_NEAR(r->CalculationStop() - r->CalculationStart(), window, window * 1e-6);
  }
  // Hidden, the caption is still kept up to date.
  w_->CheckBoxRateOfChange->setChecked(false);
  w_->RtIntegerEditRateOfChangeObserveTime->SetValue(2);
  w_->GraphProperties();
  EXPECT_FALSE(r->Visible());
  EXPECT_EQ(r->Caption(), "Rate of change, last 2 minutes: 1 mA/min");
}

TEST_F(GraphPropertiesTest, DesignOfTheRateOfChangeLineAndOfTheSymbols) {
  const TGraphObjects& g = w_->Graphs;
  const TRtLinearRegression* r = g.RtLinearRegression1;
  EXPECT_FALSE(r->AutoUpdate());
  EXPECT_FALSE(r->AutoStart());
  EXPECT_TRUE(r->AutoStop());
  EXPECT_EQ(r->CalculationStop(), 10.0);  // no row yet: the design's start value
  EXPECT_FALSE(r->ClipYValues());
  EXPECT_FALSE(r->FixedOffset());
  EXPECT_EQ(r->Offset(), 0.3146600057437277);
  EXPECT_FALSE(r->DisplayAutoStart());
  EXPECT_TRUE(r->DisplayAutoStop());
  EXPECT_EQ(r->DisplayStop(), 10.0);
  EXPECT_TRUE(r->CoupleCalculationAndDisplay());
  // Symbols keep the default blue unless the design colours them (the temperature's red dots).
  const struct {
    const TRtSeries* Series;
    TRtColor Color;
  } symbols[] = {{g.RtPointSeriesSensorVoltage, 0xFF0000FF},
                 {g.RtPointSeriesPumpCurrent, 0xFF0000FF},
                 {g.RtPointSeriesTemperature, 0xFFFF0000}};
  for (const auto& s : symbols) {
    EXPECT_EQ(s.Series->PointSymbol()->FillColor(), s.Color)
        << s.Series->objectName().toStdString();
    EXPECT_EQ(s.Series->PointSymbol()->BorderColor(), s.Color);
  }
  EXPECT_EQ(g.RtPointSeriesSensorVoltage->Line()->Color(), 0xFF00C000u);
}

// A current that rises and levels off: the line over the last minute ends above the newest
// point, and the pump axis takes that end. The first calculation already covers the last
// minute, not the span from the design's start value.
TEST_F(GraphPropertiesTest, RateOfChangeLineWidensThePumpAxisWhereItOvershoots) {
  const TGraphObjects& g = w_->Graphs;
  TRtLinearRegression* r = g.RtLinearRegression1;
  w_->RtGraph2DPumpCurrent->resize(800, 400);
  w_->RtGraph2DPumpCurrent->RenderImage();
  w_->CheckBoxRateOfChange->setChecked(true);
  AddRows(60);
  for (int i = 0; i < 60; ++i) w_->RtDoubleVectorPumpCurrent->SetValue(i, 1e-4 * std::min(i, 10));
  w_->GraphProperties();
  const double newest = w_->RtDoubleVectorTime->GetValue(59);
  EXPECT_NEAR(r->DisplayStart(), newest - kMinute, 1e-9);
  EXPECT_EQ(r->DisplayStop(), newest);
  const double end = r->GetY(newest);
  ASSERT_GT(end, 1.1e-3);  // the data reach 1e-3
  w_->RtGraph2DPumpCurrent->RenderImage();
  EXPECT_GE(g.YAxisPumpCurrent->Stop(), end);
  EXPECT_LT(g.YAxisPumpCurrent->Stop(), 1.5e-3);
}

TEST_F(GraphPropertiesTest, TemperatureAxisWaitsForARealTemperatureAndTakesItsBand) {
  const TGraphObjects& g = w_->Graphs;
  TRtGraph2D* graph = w_->RtGraph2DSensorVoltage;
  graph->resize(800, 400);
  w_->CheckBoxCellTemperatureShow->setChecked(true);
  AddRows(30);  // every temperature an outlier
  w_->GraphProperties();
  EXPECT_FALSE(g.YAxisTemperature->Visible());
  EXPECT_FALSE(g.RtPointSeriesTemperature->Visible());

  AddRows(5, true);
  w_->GraphProperties();
  EXPECT_TRUE(g.YAxisTemperature->Visible());
  EXPECT_TRUE(g.RtPointSeriesTemperature->Visible());
  graph->RenderImage();
  const double shownLeft = graph->DrawingArea().left();

  // Hidden, the data area takes the band: it reaches the border but for the time axis's
  // first label.
  w_->CheckBoxCellTemperatureShow->setChecked(false);
  w_->GraphProperties();
  EXPECT_FALSE(g.YAxisTemperature->Visible());
  graph->RenderImage();
  const double hiddenLeft = graph->DrawingArea().left();
  EXPECT_GT(shownLeft, hiddenLeft + 20);
  EXPECT_GE(shownLeft - hiddenLeft, g.YAxisTemperature->Width() - 20);
}

// The captions of the schematic are rich labels, and so is the pump graph's, which stays in the
// free left end of the time axis band, below the tick labels.
TEST_F(GraphPropertiesTest, SchematicAndPumpGraphCaptionsAreRichLabels) {
  QStringList captions;
  for (const TRtRichLabel* l : w_->Image1->findChildren<TRtRichLabel*>()) captions << l->Caption();
  EXPECT_EQ(captions,
            (QStringList{"Pump", "Current (A)", "Voltage (V)", "Sensor", "Voltage (V)",
                         QString::fromUtf8("Cell temp. (\u00BAC)"), "Lead resistance (ohm)"}));
  TRtRichLabel* tag = w_->Graphs.RtRichLabel8;
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->PlainText(), "O2 pump");
  EXPECT_EQ(tag->parentWidget(), w_->RtGraph2DPumpCurrent);
  for (const QSize size : {QSize(700, 347), QSize(500, 250)}) {
    w_->RtGraph2DPumpCurrent->resize(size);
    w_->RtGraph2DPumpCurrent->RenderImage();
    const TRtAxis* x = w_->Graphs.XAxisPumpTime;
    EXPECT_EQ(tag->x(), 4);
    EXPECT_EQ(tag->geometry().bottom(), x->Top() + x->Height() - 3);
    EXPECT_GE(tag->y(), x->Top() + x->AxTop() + x->MajorTickLength() + x->MaxNumberLabelHeight());
  }
}

TEST_F(GraphPropertiesTest, ScrollBarsOnlyWhereDataLieOutside) {
  // The first pump voltage of a run reads a few picovolts below zero.
  AddRows(20);
  w_->RtDoubleVectorPumpVoltage->SetValue(0, -4.9e-12);
  w_->CheckBoxPumpVoltageShow->setChecked(true);
  w_->GraphProperties();
  TRtGraph2D* graph = w_->RtGraph2DSensorVoltage;
  graph->RenderImage();
  TRtAxis* y = w_->Graphs.YAxisSensorVoltage;
  EXPECT_EQ(y->Start(), 0.0);
  EXPECT_FALSE(y->IsClipped());
  // A zoom into the middle of a date-time axis leaves seconds of data outside at both ends.
  TRtAxis* x = w_->Graphs.XAxisSensorTime;
  const double t0 = w_->RtDoubleVectorTime->GetValue(0);
  x->ZoomIn(t0 + 5 / 86400.0, t0 + 10 / 86400.0);
  EXPECT_TRUE(x->IsClipped());
}

// The rate-of-change line over a current held at its limit ends a few parts in 1e8 beyond it
// (the sums of the regression): the rounded end keeps the limit and nothing counts as outside.
TEST_F(GraphPropertiesTest, ALevelRateLineAtTheLimitLeavesNothingOutside) {
  w_->CheckBoxRateOfChange->setChecked(true);
  TRtAxis* y = w_->Graphs.YAxisPumpCurrent;
  w_->RtGraph2DPumpCurrent->resize(534, 347);
  double t = EncodeDateTime(2026, 12, 13, 16, 0, 0, 0);
  int outside = 0;
  for (int i = 0; i < 200; ++i) {
    t += 1 / 86400.0;
    w_->RtDoubleVectorTime->Add(t);
    w_->RtDoubleVectorSeconds->Add(i);
    w_->RtDoubleVectorTemperature->AddOutlier(w_->RtDoubleVectorTemperature->Add(0));
    w_->RtDoubleVectorSensorVoltage->Add(0.002);
    w_->RtDoubleVectorPumpVoltage->Add(0.5);
    w_->RtDoubleVectorPumpCurrent->Add(i < 2 ? 0 : 0.008);
    w_->RtDoubleVectorSetpoint->Add(0.002);
    w_->GraphProperties();
    w_->RtGraph2DPumpCurrent->RenderImage();
    if (i >= 100) outside += y->ValuesStop() > y->Stop();
    if (i >= 100) EXPECT_FALSE(y->IsClipped()) << i << " " << y->ValuesStop();
  }
  EXPECT_EQ(y->Stop(), 0.008);
  EXPECT_GT(outside, 0);  // the case arose
}

// "Hold zoom while running": a zoomed graph keeps its view while rows arrive and its scroll
// range grows with them; off, the next row ends the zoom of the time axis. "Only last" returns to
// following the data.
TEST_F(GraphPropertiesTest, HoldZoomKeepsAZoomedViewWhileRowsArrive) {
  TRtGraph2D* graph = w_->RtGraph2DSensorVoltage;
  TRtAxis* x = w_->Graphs.XAxisSensorTime;
  graph->resize(800, 400);
  EXPECT_FALSE(w_->CheckBoxHoldZoom->isChecked());
  double t = Now() - 1.0 / 24;
  auto add = [&](int rows) {
    for (int i = 0; i < rows; ++i) {
      t += 1 / 86400.0;
      w_->RtDoubleVectorTime->Add(t);
      w_->RtDoubleVectorSeconds->Add(w_->RtDoubleVectorSeconds->GetCount());
      w_->RtDoubleVectorSensorVoltage->Add(0.45 + 0.05 * std::sin(t * 86400 / 40));
      w_->RtDoubleVectorPumpVoltage->Add(1.2);
      w_->RtDoubleVectorPumpCurrent->Add(0.002);
      w_->RtDoubleVectorTemperature->Add(0);
      w_->RtDoubleVectorTemperature->AddOutlier(w_->RtDoubleVectorTemperature->GetCount() - 1);
      w_->RtDoubleVectorSetpoint->Add(0.45);
    }
    w_->GraphProperties();
    graph->PollingStep();
    graph->RenderImage();
  };
  add(600);
  for (bool hold : {false, true}) {
    w_->CheckBoxHoldZoom->setChecked(hold);
    add(1);
    const QRectF d = graph->DrawingArea();
    graph->ZoomTo(QPoint(int(d.left() + d.width() * 0.2), int(d.top()) + 5),
                  QPoint(int(d.left() + d.width() * 0.4), int(d.bottom()) - 5));
    graph->RenderImage();
    ASSERT_EQ(x->ZoomBufferSize(), 2);
    const double start = x->Start(), stop = x->Stop();
    add(120);
    if (hold) {
      EXPECT_EQ(x->Start(), start);
      EXPECT_EQ(x->Stop(), stop);
      EXPECT_EQ(x->ZoomBufferSize(), 2);
      EXPECT_GE(x->ScrollStop(), t);
      EXPECT_FALSE(graph->HScrollBar()->isHidden());
    } else {
      EXPECT_EQ(x->ZoomBufferSize(), 0);
      EXPECT_GE(x->Stop(), t);
    }
  }
  w_->CheckBoxSensorTimeAxisSlit->setChecked(true);
  add(1);
  EXPECT_EQ(x->StopEnd(), TRtAxisEnd::MovingSlit);
  EXPECT_EQ(x->ZoomBufferSize(), 0);
  EXPECT_GE(x->Stop(), t);
}

// Between whole paints a tick repaints only what it changed (new points, the regression line,
// the rate caption in the legend); every such picture must equal a whole paint of the same
// state, pixel for pixel: noisy rows, failed polls (zero rows), a set-point step and a legend
// moved by hand, with every extra curve on.
TEST_F(GraphPropertiesTest, PartRepaintsLeaveTheSamePictureAsWholePaints) {
  const TGraphObjects& g = w_->Graphs;
  for (QCheckBox* c : {w_->CheckBoxRateOfChange, w_->CheckBoxPumpVoltageShow,
                       w_->CheckBoxCellTemperatureShow, w_->CheckBoxTargetSetpoint})
    c->setChecked(true);
  TRtGraph2D* graphs[] = {w_->RtGraph2DPumpCurrent, w_->RtGraph2DSensorVoltage};
  for (TRtGraph2D* gr : graphs) {
    gr->resize(900, 360);
    gr->SetRepaintPacing(false);
  }
  std::mt19937 r(5);
  std::normal_distribution<double> noise(0, 1);
  // A fixed start: the axes' rounding, and so which ticks paint only a part, do not follow the
  // clock (at this start a filled wide line's edge pixels once came out one level apart).
  double t = 46000.5;
  auto addRow = [&](int i) {
    const bool failed = i % 37 == 0;
    t += 1 / 86400.0;
    w_->RtDoubleVectorTime->Add(t);
    w_->RtDoubleVectorSeconds->Add(i);
    w_->RtDoubleVectorSensorVoltage->Add(
        failed ? 0 : 0.45 + 0.05 * std::sin(i / 40.0) + 0.002 * noise(r));
    w_->RtDoubleVectorPumpVoltage->Add(failed ? 0
                                              : 1.2 + 0.2 * std::sin(i / 50.0) + 0.003 * noise(r));
    w_->RtDoubleVectorPumpCurrent->Add(
        failed ? 0 : 0.002 + 0.0008 * std::sin(i / 30.0) + 0.00001 * noise(r));
    w_->RtDoubleVectorTemperature->Add(700 + 5 * std::sin(i / 90.0) + 0.05 * noise(r));
    w_->RtDoubleVectorSetpoint->Add(i < 500 ? 0.45 : 0.47);
  };
  int i = 0;
  for (; i < 400; ++i) addRow(i);
  w_->GraphProperties();
  for (TRtGraph2D* gr : graphs) gr->grab();
  int parts = 0, paints = 0;
  for (; i < 700; ++i) {
    addRow(i);
    if (i == 600) g.Legend2->SetLeft(g.Legend2->Left() + 37);
    w_->GraphProperties();
    for (TRtGraph2D* gr : graphs) {
      const int before = gr->PartPaints();
      gr->NotePaintLength(500);      // as on a busy machine: without pacing nothing waits for it
      if (i % 2) gr->PollingStep();  // the polling timer's step between ticks
      gr->grab();
      parts += gr->PartPaints() - before;
      ++paints;
      ASSERT_EQ(gr->Picture(), gr->RenderImage()) << gr->objectName().toStdString() << " " << i;
    }
  }
  // Most paints took the part path (an axis growing past its rounded end paints everything).
  EXPECT_GT(parts, paints * 3 / 4);
}

}  // namespace
