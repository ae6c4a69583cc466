#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include "GraphScene.h"
#include "chart/data/RtExceptions.h"

namespace {

void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mod = Qt::NoModifier) {
  QTest::mousePress(w, Qt::LeftButton, mod, from);
  QTest::mouseMove(w, (from + to) / 2);
  QTest::mouseMove(w, to);
  QTest::mouseRelease(w, Qt::LeftButton, mod, to);
}

void Send(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButtons held) {
  QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// What the window system delivers for a double click: press, release, double click, release.
void DoubleClick(QWidget* w, QPoint p) {
  Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
  Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
  Send(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
  Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

struct TRange {
  double Start, Stop;
  bool operator==(const TRange&) const = default;
};
TRange R(const TRtAxis& a) {
  return {a.Start(), a.Stop()};
}

const QPoint kBeside(5, 200);  // in the left axis band

// The operator lets go of a scroll bar (the end of the scroll actions before).
void LetGo(QScrollBar* b) {
  const QPointF p(b->width() / 2.0, b->height() / 2.0);
  QMouseEvent e(QEvent::MouseButtonRelease, p, b->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(b, &e);
}

class ZoomFixture : public ::testing::Test {
 protected:
  void SetUp() override { sc.Render(); }
  void ZoomIn() {
    Drag(&sc.g, {200, 100}, {400, 250});
    sc.Render();
  }
  TGraphScene sc;
};

}  // namespace

TEST(ZoomDecisions, ReleaseScrollBarAndPan) {
  const QRectF d(50, 20, 500, 300);
  using Z = TRtZoomRelease;
  EXPECT_EQ(RtZoomReleaseAction({100, 100}, {300, 200}, d, false, false), Z::ZoomTo);
  EXPECT_EQ(RtZoomReleaseAction({300, 200}, {100, 100}, d, false, false), Z::ZoomTo);
  EXPECT_EQ(RtZoomReleaseAction({100, 100}, {104, 300}, d, false, false), Z::RepaintOnly);
  EXPECT_EQ(RtZoomReleaseAction({300, 200}, {100, 100}, d, false, true), Z::Back);
  EXPECT_EQ(RtZoomReleaseAction({300, 200}, {40, 100}, d, true, true), Z::Reset);
  EXPECT_EQ(RtZoomReleaseAction({300, 200}, {60, 100}, d, true, false), Z::ZoomTo);
  EXPECT_TRUE(RtIsClickBeside({10, 10}, {13, 13}, d));
  EXPECT_FALSE(RtIsClickBeside({10, 10}, {14, 10}, d));
  EXPECT_FALSE(RtIsClickBeside({50, 20}, {50, 20}, d));  // the edge counts as inside

  TRtScrollBarState s = RtScrollBarState(20, 40, 0, 100, true, false);
  EXPECT_EQ(s.PageSize, 2000);
  EXPECT_EQ(s.Position, 2000);
  EXPECT_EQ(RtScrollBarState(20, 40, 0, 100, false, false).Position, 6000);
  EXPECT_EQ(RtScrollBarState(20, 40, 0, 100, true, true).Position, 6000);
  EXPECT_EQ(RtScrollBarState(20, 40, 0, 100, false, true).Position, 2000);
  EXPECT_EQ(RtScrollBarState(-10, 140, 0, 100, true, false).PageSize, 10000);

  double a, b;
  EXPECT_TRUE(RtPanRange(20, 40, 60, false, 0, 100, a, b));
  EXPECT_DOUBLE_EQ(a, 80);
  EXPECT_FALSE(RtPanRange(20, 40, 61, false, 0, 100, a, b));
  EXPECT_TRUE(RtPanRange(0, 1, 1, true, 1, 1000, a, b));
  EXPECT_DOUBLE_EQ(b, 100);
}

TEST(ZoomSettings, ShiftSetsExclusiveAndUndoTexts) {
  TRtGraph2D g;
  TRtZoomSettings* z = g.Zoom();
  EXPECT_EQ(z->StartZoom(), TShiftState(ssLeft));
  EXPECT_EQ(z->StartPanning(), TShiftState(ssShift | ssLeft));
  try {
    z->SetStartZoom(ssShift | ssLeft);
    FAIL();
  } catch (const ERtError& e) {
    EXPECT_STREQ(e.what(), "Zooming and panning not allowed to start with same parameters");
  }
  EXPECT_THROW(z->SetStartPanning(ssLeft), ERtError);
  TRtUndoStack undo;
  g.SetUndoStack(&undo);
  z->SetAuto(false);
  z->SetOptimizeSeries(true);
  z->SetHScrollbarVisible(false);
  EXPECT_EQ(undo.UndoList(),
            QStringList({"Graph zoomed show horizontal scrollbar",
                         "Graph zoom optimize for series data", "Graph auto zooming"}));
  undo.Undo();
  EXPECT_TRUE(z->HScrollbarVisible());
  EXPECT_EQ(g.findChild<TRtZoomSettings*>("Zoom"), z);
}

TEST_F(ZoomFixture, FirstZoomThenClickBesideBackToStageZero) {
  const TRange x0 = R(sc.x), y0 = R(sc.y);
  EXPECT_FALSE(sc.g.CanZoomBack());
  ZoomIn();
  EXPECT_EQ(sc.x.ZoomBufferSize(), 2);
  EXPECT_EQ(sc.y.ZoomStage(), 1);
  EXPECT_TRUE(sc.g.CanZoomBack());
  EXPECT_GT(sc.x.Start(), x0.Start);
  EXPECT_LT(sc.x.Stop(), x0.Stop);
  QTest::mouseClick(&sc.g, Qt::LeftButton, Qt::NoModifier, kBeside);
  sc.Render();
  EXPECT_EQ(sc.y.ZoomStage(), 0);
  EXPECT_FALSE(sc.g.CanZoomBack());
  EXPECT_EQ(R(sc.x), x0);
  EXPECT_EQ(R(sc.y), y0);
  QTest::mouseClick(&sc.g, Qt::LeftButton, Qt::NoModifier, kBeside);
  EXPECT_EQ(sc.y.ZoomStage(), 0);
  EXPECT_EQ(sc.y.ZoomBufferSize(), 2);
  // A click inside the data area does not step back; a tiny rectangle does not zoom.
  ZoomIn();
  const TRange x1 = R(sc.x);
  QTest::mouseClick(&sc.g, Qt::LeftButton, Qt::NoModifier, {300, 200});
  Drag(&sc.g, {300, 200}, {303, 260});
  EXPECT_EQ(R(sc.x), x1);
  EXPECT_EQ(sc.y.ZoomStage(), 1);
}

TEST_F(ZoomFixture, ZoomBackZoomAgainDropsTheRedoStage) {
  ZoomIn();
  ZoomIn();
  EXPECT_EQ(sc.x.ZoomBufferSize(), 3);
  sc.g.ZoomBack();
  sc.Render();
  EXPECT_TRUE(sc.g.CanRedoZoom());
  sc.g.ZoomBack();
  sc.Render();
  ZoomIn();
  EXPECT_EQ(sc.x.ZoomBufferSize(), 2);
  EXPECT_EQ(sc.y.ZoomBufferSize(), 2);
  EXPECT_EQ(sc.y2.ZoomBufferSize(), 2);
  EXPECT_FALSE(sc.g.CanRedoZoom());
}

TEST_F(ZoomFixture, CircularBufferWrapsBothWays) {
  sc.g.Zoom()->SetBufferType(TRtZoomBufferType::AsCircularBuffer);
  ZoomIn();
  ZoomIn();
  sc.g.ZoomToStage(0);
  EXPECT_EQ(sc.y.ZoomStage(), 0);
  sc.g.ZoomBack();
  EXPECT_EQ(sc.y.ZoomStage(), 2);
  sc.g.RedoZoom();
  EXPECT_EQ(sc.y.ZoomStage(), 0);
  sc.g.ZoomToStage(7);  // beyond the list: nothing
  EXPECT_EQ(sc.y.ZoomStage(), 0);
}

TEST_F(ZoomFixture, ReverseDragZoomsLikeAForwardOne) {
  TGraphScene other;
  other.Render();
  Drag(&other.g, {200, 100}, {400, 250});
  Drag(&sc.g, {400, 250}, {200, 100});
  EXPECT_EQ(R(sc.x), R(other.x));
  EXPECT_EQ(R(sc.y), R(other.y));
  EXPECT_EQ(sc.y.ZoomStage(), 1);
}

TEST_F(ZoomFixture, PanningOnlyOnAZoomedGraphAndWithinStageZero) {
  const TRange x0 = R(sc.x), y0 = R(sc.y);
  Drag(&sc.g, {300, 200}, {250, 150}, Qt::ShiftModifier);
  EXPECT_EQ(R(sc.x), x0);
  EXPECT_EQ(R(sc.y), y0);
  EXPECT_EQ(sc.y.ZoomBufferSize(), 0);

  ZoomIn();
  const TRange x1 = R(sc.x), y1 = R(sc.y);
  const QPoint p(300, 200);
  QTest::mousePress(&sc.g, Qt::LeftButton, Qt::ShiftModifier, p);
  EXPECT_TRUE(sc.g.Panning());
  QTest::mouseMove(&sc.g, p + QPoint(-40, 0));  // purely horizontal: no change yet
  EXPECT_EQ(R(sc.x), x1);
  QTest::mouseMove(&sc.g, p + QPoint(-40, 10));
  const double dx = 40 * sc.x.NormalizeConst(), dy = 10 * sc.y.NormalizeConst();
  EXPECT_NEAR(sc.x.Start(), x1.Start + dx, 1e-9);
  EXPECT_NEAR(sc.y.Stop(), y1.Stop + dy, 1e-9);
  QTest::mouseMove(&sc.g, p + QPoint(-2000, 2000));  // beyond the stage-0 range: refused
  EXPECT_NEAR(sc.x.Start(), x1.Start + dx, 1e-9);
  QTest::mouseRelease(&sc.g, Qt::LeftButton, Qt::ShiftModifier, p + QPoint(-2000, 2000));
  EXPECT_FALSE(sc.g.Panning());
  EXPECT_EQ(sc.y.ZoomStage(), 2);  // the panned view is a stage of its own
  EXPECT_GE(sc.x.Start(), sc.x.ScrollStart());
  EXPECT_LE(sc.x.Stop(), sc.x.ScrollStop());
}

TEST_F(ZoomFixture, DoubleClickResetsOnlyBesideTheDataArea) {
  ZoomIn();
  ZoomIn();
  DoubleClick(&sc.g, {300, 200});
  EXPECT_EQ(sc.y.ZoomStage(), 2);
  DoubleClick(&sc.g, kBeside);  // the click steps back, the double click resets
  sc.Render();
  EXPECT_EQ(sc.y.ZoomBufferSize(), 0);
  EXPECT_FALSE(sc.g.CanZoomBack());
}

TEST_F(ZoomFixture, ScrollBarsFollowTheZoomedRange) {
  QScrollBar* h = sc.g.HScrollBar();
  QScrollBar* v = sc.g.VScrollBar();
  EXPECT_TRUE(h->isHidden());
  EXPECT_TRUE(v->isHidden());
  ZoomIn();
  ASSERT_FALSE(h->isHidden());
  ASSERT_FALSE(v->isHidden());
  const double span = sc.x.ScrollStop() - sc.x.ScrollStart();
  EXPECT_EQ(h->pageStep(), std::lround(10000 * (sc.x.Stop() - sc.x.Start()) / span));
  EXPECT_EQ(h->value(), std::lround(10000 * (sc.x.Start() - sc.x.ScrollStart()) / span));
  const double vspan = sc.y.ScrollStop() - sc.y.ScrollStart();
  EXPECT_EQ(v->value(), 10000 - std::lround(10000 * (sc.y.Stop() - sc.y.ScrollStart()) / vspan));
  EXPECT_EQ(h->geometry().left(), int(sc.g.DrawingArea().x()));
  EXPECT_EQ(h->geometry().bottom(), 399);
  EXPECT_EQ(v->geometry().left(), 0);
  QDir().mkpath(ZK_PNG_DIR);
  sc.g.grab().save(QString(ZK_PNG_DIR) + "/graph2d-zoomed.png");

  const TRange x1 = R(sc.x);
  const int stage = sc.y.ZoomStage();
  h->triggerAction(QAbstractSlider::SliderPageStepAdd);
  sc.Render();
  EXPECT_GT(sc.x.Start(), x1.Start);
  EXPECT_NEAR(sc.x.Stop() - sc.x.Start(), x1.Stop - x1.Start, 1e-9);
  EXPECT_EQ(sc.y.ZoomStage(), stage + 1);
  LetGo(h);  // the end of scroll records the range once more
  EXPECT_EQ(sc.y.ZoomStage(), stage + 2);
  for (int i = 0; i < 20; ++i) h->triggerAction(QAbstractSlider::SliderPageStepAdd);
  sc.Render();
  EXPECT_LE(sc.x.Stop(), sc.x.ScrollStop());
  EXPECT_EQ(h->value(), h->maximum());
}

TEST_F(ZoomFixture, LegendsGetTheMouseFirst) {
  TFakeLegend leg(&sc.g, TRtLegendPosition::FreeFloating, QSize(80, 30));
  leg.SetLegendOrigin(100, 60);
  Drag(&sc.g, {110, 70}, {150, 100});
  EXPECT_EQ(leg.LegendBounds(), QRect(140, 90, 80, 30));
  EXPECT_EQ(leg.Released, 1);
  EXPECT_EQ(sc.y.ZoomBufferSize(), 0);
}

// A thumb drag pans: ten steps with a layout after each keep the span (no end rounding), and
// letting go records one stage, on the axes of the other direction too. A turn of the wheel
// over the bar is a drag and its end at once. A bar hidden under a held thumb (new data ended
// the zoom) ends the drag.
TEST_F(ZoomFixture, AThumbDragKeepsTheSpanAndItsEndAddsOneStage) {
  sc.g.show();  // bars hide with events only on the screen
  ZoomIn();
  QScrollBar* h = sc.g.HScrollBar();
  const double width = sc.x.Stop() - sc.x.Start();
  const int stage = sc.y.ZoomStage();
  h->setSliderDown(true);
  for (int i = 1; i <= 10; ++i) {
    h->setSliderPosition(h->sliderPosition() + 97);
    EXPECT_TRUE(sc.g.Panning());
    sc.Render();
    ASSERT_NEAR(sc.x.Stop() - sc.x.Start(), width, width * 1e-12) << i;
  }
  EXPECT_EQ(sc.y.ZoomStage(), stage);
  h->setSliderDown(false);
  LetGo(h);
  sc.Render();
  EXPECT_FALSE(sc.g.Panning());
  EXPECT_EQ(sc.x.ZoomStage(), stage + 1);
  EXPECT_EQ(sc.y.ZoomStage(), stage + 1);
  EXPECT_NEAR(sc.x.Stop() - sc.x.Start(), width, width * 1e-12);
  // The start moved up onto the minor grid.
  EXPECT_DOUBLE_EQ(sc.x.RoundEnd(false, false, sc.x.Start()), sc.x.Start());

  const QPointF p(h->width() / 2.0, h->height() / 2.0);
  QWheelEvent wheel(p, h->mapToGlobal(p), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(h, &wheel);
  EXPECT_FALSE(sc.g.Panning());
  EXPECT_EQ(sc.y.ZoomStage(), stage + 2);

  h->setSliderDown(true);
  h->setSliderPosition(h->sliderPosition() - 50);
  ASSERT_TRUE(sc.g.Panning());
  sc.vx.Add(200);
  sc.vy.Add(5);
  sc.g.PollingStep();
  sc.Render();
  EXPECT_TRUE(h->isHidden());
  EXPECT_FALSE(sc.g.Panning());
}

// Arrow steps on either bar, twisted or not: one minor tick in the bar's direction, no stage
// until the operator lets go; the thumb dragged to a position shows the range the bar reads.
TEST(ZoomScroll, ArrowStepsAndThumbOnBothBarsTwistedOrNot) {
  struct TCase {
    bool horizontal, twisted;
    double direction;  // of the values after a step right or down
  };
  for (const TCase& c : {TCase{true, false, 1}, TCase{true, true, -1}, TCase{false, false, -1},
                         TCase{false, true, 1}}) {
    TGraphScene sc;
    TRtAxis& a = c.horizontal ? sc.x : sc.y;
    a.SetTwisted(c.twisted);
    sc.Render();
    Drag(&sc.g, {200, 100}, {400, 250});
    sc.Render();
    QScrollBar* bar = c.horizontal ? sc.g.HScrollBar() : sc.g.VScrollBar();
    const std::string at =
        std::string(c.horizontal ? "horizontal" : "vertical") + (c.twisted ? ", twisted" : "");
    const double minor = a.MinorIncrement(), start = a.Start();
    const int stage = sc.y.ZoomStage();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    sc.Render();
    EXPECT_NEAR(a.Start() - start, c.direction * minor, minor * 1e-6) << at;
    EXPECT_EQ(sc.y.ZoomStage(), stage) << at;
    LetGo(bar);
    EXPECT_EQ(sc.y.ZoomStage(), stage + 1) << at;

    const int to = bar->maximum() / 3;
    bar->setSliderDown(true);
    bar->setSliderPosition(to);
    sc.Render();
    EXPECT_EQ(bar->value(), to) << at;
    bar->setSliderDown(false);
    LetGo(bar);
  }
}

// With OptimizeSeries the zoom fits the points inside the rectangle, its edges included and
// outliers left out; a rectangle without points changes no range and records no stage.
TEST(ZoomOptimize, FitsThePointsInsideTheRectangle) {
  TGraphScene sc(0);
  sc.FixAxes(100, 0, 10);
  sc.g.Zoom()->SetOptimizeSeries(true);
  sc.s.SetOutliersVisible(false);
  sc.Render();
  const QRect r(200, 100, 200, 150);
  auto xAt = [&](int px) { return sc.x.WorldToNumber(float(px - sc.x.Left())); };
  auto yAt = [&](int py) { return sc.y.WorldToNumber(float(py - sc.y.Top())); };
  const double xa = xAt(250), ya = yAt(200);                // inside
  const double xb = xAt(r.right() + 1), yb = yAt(r.top());  // on the right and top edges
  const double xo = xAt(210), yo = yAt(240);                // inside, an outlier
  for (auto [x, y] : {std::pair{xa, ya}, {xb, yb}, {xo, yo}, {xAt(150), yAt(200)}}) {
    sc.vx.Add(x);
    sc.vy.Add(y);
  }
  sc.vy.AddOutlier(2);
  sc.Render();
  const TRange y2 = R(sc.y2);
  sc.g.ZoomTo(r.topLeft(), r.bottomRight() + QPoint(1, 1));
  EXPECT_EQ(R(sc.x), (TRange{xa, xb}));
  EXPECT_EQ(R(sc.y), (TRange{std::min(ya, yb), std::max(ya, yb)}));
  EXPECT_EQ(R(sc.y2), y2);  // no series on it

  sc.Render();
  const TRange x1 = R(sc.x), y1 = R(sc.y);
  const int stage = sc.y.ZoomStage();
  sc.g.ZoomTo({sc.x.Left() + 2, 300}, {sc.x.Left() + 20, 330});  // empty corner
  EXPECT_EQ(R(sc.x), x1);
  EXPECT_EQ(R(sc.y), y1);
  EXPECT_EQ(sc.y.ZoomStage(), stage);
}

// A held zoom keeps its view while data arrive; stage 0 (the scroll bars' range) becomes what
// the graph shows without a zoom, and back at stage 0 the view follows the data again. Without
// holding, the next value ends the zoom. A reset ends the held zoom too.
TEST(ZoomHold, AHeldViewStaysWhileStageZeroFollowsTheData) {
  TGraphScene sc, plain;
  auto add = [&](int from, int n) {
    for (int i = from; i < from + n; ++i)
      for (TGraphScene* s : {&sc, &plain}) {
        s->vx.Add(100 + i);
        s->vy.Add(5 + 3 * std::sin(i * 0.5));
      }
    sc.g.PollingStep();
    sc.Render();
    plain.Render();
  };
  sc.g.Zoom()->SetHoldOnNewData(true);
  sc.Render();
  plain.Render();
  Drag(&sc.g, {200, 100}, {400, 250});
  sc.Render();
  const TRange x1 = R(sc.x), y1 = R(sc.y);
  const double labelPart = sc.x.LabelPart(), tickPart = sc.x.TickPart();
  add(1, 1);  // beyond the data: stage 0 grows
  const double scrollStop = sc.x.ScrollStop();
  add(2, 1);  // within stage 0
  EXPECT_EQ(sc.x.ScrollStop(), scrollStop);
  // A layout for some other reason keeps the view's ticks.
  sc.y2.Modified();
  sc.Render();
  EXPECT_EQ(sc.x.LabelPart(), labelPart);
  EXPECT_EQ(sc.x.TickPart(), tickPart);
  add(3, 38);  // stage 0 grows again, the new data all outside the view
  EXPECT_EQ(R(sc.x), x1);
  EXPECT_EQ(R(sc.y), y1);
  EXPECT_EQ(sc.y.ZoomStage(), 1);
  ASSERT_GE(plain.x.Stop(), 140);
  EXPECT_EQ((TRange{sc.x.ScrollStart(), sc.x.ScrollStop()}), R(plain.x));
  EXPECT_EQ((TRange{sc.y.ScrollStart(), sc.y.ScrollStop()}), R(plain.y));
  EXPECT_EQ(sc.g.HScrollBar()->pageStep(),
            std::lround(10000 * (x1.Stop - x1.Start) / (plain.x.Stop() - plain.x.Start())));

  QTest::mouseClick(&sc.g, Qt::LeftButton, Qt::NoModifier, kBeside);
  add(41, 40);
  EXPECT_EQ(sc.y.ZoomStage(), 0);
  EXPECT_EQ(R(sc.x), R(plain.x));
  EXPECT_EQ(R(sc.y), R(plain.y));

  sc.g.Zoom()->SetHoldOnNewData(false);
  sc.g.RedoZoom();
  sc.Render();
  EXPECT_EQ(R(sc.x), x1);
  add(81, 1);
  EXPECT_EQ(sc.x.ZoomBufferSize(), 0);
  EXPECT_EQ(R(sc.x), R(plain.x));

  sc.g.Zoom()->SetHoldOnNewData(true);
  for (int i = 0; i < 2; ++i) {
    Drag(&sc.g, {200, 100}, {400, 250});
    sc.Render();
  }
  DoubleClick(&sc.g, kBeside);
  add(82, 1);
  EXPECT_EQ(sc.x.ZoomBufferSize(), 0);
  EXPECT_EQ(R(sc.x), R(plain.x));
}
