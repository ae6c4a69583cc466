// What the operator sees of a graph: the zoom rectangle while dragging and its removal, the
// repaints that updates and polling ask for, part repaints that equal whole paints, and the
// exported picture of a zoomed graph.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "GraphScene.h"
#include "chart/legend/RtLegend.h"
#include "tests/support/WaitUntil.h"

namespace {

// What the window system shows of the graph now (its backing store), without a new paint.
QImage OnScreen(QWidget& w) {
  return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the rectangle's outline (both corners on it) that differ between two pictures.
int OutlineChanged(const QImage& a, const QImage& b, const QRect& r, int& total) {
  int n = 0;
  total = 0;
  auto at = [&](int x, int y) {
    ++total;
    n += a.pixel(x, y) != b.pixel(x, y);
  };
  for (int x = r.left(); x <= r.right(); ++x) {
    at(x, r.top());
    at(x, r.bottom());
  }
  for (int y = r.top() + 1; y < r.bottom(); ++y) {
    at(r.left(), y);
    at(r.right(), y);
  }
  return n;
}

// A graph on the screen, its paints never held back unless a test asks.
struct TShownScene : TGraphScene {
  TShownScene() {
    g.show();
    Settle();
  }
  void Settle() {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return g.WholePaints() > 0; }, 10000));
    QCoreApplication::processEvents();
  }
  // The picture without the strips of the scroll bars shown, as an export has it.
  QImage Picture() const {
    const int left = g.VScrollBar()->isHidden() ? 0 : g.VScrollBar()->width();
    const int bottom = g.HScrollBar()->isHidden() ? 0 : g.HScrollBar()->height();
    return g.Picture().copy(left, 0, g.width() - left, g.height() - bottom);
  }
  // A paint of the picture, then the part-or-whole picture against a whole paint.
  void ExpectPictureAsWhole(const char* step) {
    g.grab();
    EXPECT_EQ(Picture(), g.RenderImage()) << step;
  }
};

}  // namespace

// The rectangle shows on the screen while dragging (every outline pixel differs from the picture,
// nothing inside it changes) and goes with the release, also when the release does nothing and
// when the zoomed picture is held back by a slow graph's pacing.
TEST(Graph2DRepaint, ZoomRectangleIsSeenWhileDraggingAndGoesWithTheRelease) {
  TShownScene sc;
  const QImage before = OnScreen(sc.g);
  sc.g.Zoom()->SetBackOnRightBottomLeftTopFrame(true);
  struct TCase {
    const char* name;
    QPoint from, to;
    double paintMs;  // the last paint's length: 1e6 holds the next picture back
  };
  const TCase cases[] = {{"too small to zoom", {200, 100}, {203, 250}, 0},
                         {"back with nothing to go back to", {400, 250}, {200, 100}, 0},
                         {"zoom held back", {200, 100}, {400, 250}, 1e6}};
  for (const TCase& c : cases) {
    QTest::mousePress(&sc.g, Qt::LeftButton, Qt::NoModifier, c.from);
    QTest::mouseMove(&sc.g, (c.from + c.to) / 2);
    QTest::mouseMove(&sc.g, c.to);
    const QRect band = QRect(c.from, c.to).normalized();
    int total = 0;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return OutlineChanged(before, OnScreen(sc.g), band, total) >= total * 9 / 10; },
        10000))
        << c.name;
    const QImage dragging = OnScreen(sc.g);
    const QRect inside = band.adjusted(1, 1, -1, -1);
    if (inside.isValid()) {
      EXPECT_EQ(dragging.copy(inside), before.copy(inside)) << c.name;
    }
    sc.g.SetRepaintPacing(c.paintMs > 0);
    sc.g.NotePaintLength(c.paintMs);
    QTest::mouseRelease(&sc.g, Qt::LeftButton, Qt::NoModifier, c.to);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return OnScreen(sc.g) == before; }, 10000)) << c.name;
  }
  EXPECT_TRUE(sc.g.RepaintHeldBack());
  EXPECT_EQ(sc.y.ZoomStage(), 1);
}

// The outermost EndUpdate asks for the paint that lays out what changed meanwhile; polling waits
// for it and takes no new data while the graph is being updated.
TEST(Graph2DRepaint, EndUpdateRepaintsAndPollingWaitsForIt) {
  TShownScene sc;
  ASSERT_FALSE(sc.g.NeedsRecalculate());
  sc.g.BeginUpdate();
  sc.vx.Add(150);
  sc.vy.Add(5);
  sc.g.PollingStep();
  EXPECT_LT(sc.x.Stop(), 150);
  // A change while updating is painted as it stands, without a layout.
  sc.g.Modified();
  const int paints = sc.g.WholePaints();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return sc.g.WholePaints() > paints; }, 10000));
  EXPECT_TRUE(sc.g.NeedsRecalculate());
  EXPECT_LT(sc.x.Stop(), 150);
  sc.g.EndUpdate();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !sc.g.NeedsRecalculate(); }, 10000));
  EXPECT_GE(sc.x.Stop(), 150);
}

// Part repaints of a legend's caption, place and visibility, of a regression line computed
// again and of rows appended under a held zoom leave the picture of a whole paint.
TEST(Graph2DRepaint, PartRepaintsOfLegendsRegressionAndAHeldZoomEqualWholePaints) {
  TShownScene sc;
  sc.s.SetCaption("Sensor");
  sc.s.SetIncludeInLegend(true);
  TRtLinearRegression reg;
  reg.SetCaption("Rate");
  reg.SetIncludeInLegend(true);
  reg.SetXAxis(&sc.x);
  reg.SetYAxis(&sc.y);
  reg.SetXData(&sc.vx);
  reg.SetYData(&sc.vy);
  reg.Line()->SetWidth(3);
  reg.Calculate();
  TRtLegend legend;
  legend.SetPosition(TRtLegendPosition::FreeFloating);
  legend.SetBackColor(0x80FFFFFF);
  legend.SetLeft(120);
  legend.SetTop(40);
  legend.SetGraph(&sc.g);
  sc.ExpectPictureAsWhole("start");

  int parts = sc.g.PartPaints();
  sc.s.SetCaption("Sensor voltage, a longer caption");
  sc.ExpectPictureAsWhole("caption");
  legend.SetLeft(170);
  sc.ExpectPictureAsWhole("legend moved");
  EXPECT_EQ(sc.g.PartPaints(), parts + 2);
  for (int i = 0; i < 3; ++i) {
    sc.vx.Add(100 - i * 0.5);  // inside the range: no new layout
    sc.vy.Add(8.5 - i);
  }
  reg.Calculate();
  sc.g.PollingStep();
  sc.ExpectPictureAsWhole("regression");
  EXPECT_EQ(sc.g.PartPaints(), parts + 3);
  legend.SetVisible(false);
  sc.ExpectPictureAsWhole("legend hidden");

  sc.g.Zoom()->SetHoldOnNewData(true);
  QTest::mousePress(&sc.g, Qt::LeftButton, Qt::NoModifier, {150, 80});
  QTest::mouseMove(&sc.g, {300, 300});
  QTest::mouseRelease(&sc.g, Qt::LeftButton, Qt::NoModifier, {300, 300});
  sc.ExpectPictureAsWhole("zoomed");
  parts = sc.g.PartPaints();
  // The first row beyond the data widens stage 0 (a layout for the scroll bars); the others only
  // add points outside the view.
  for (int i = 1; i <= 4; ++i) {
    sc.vx.Add(100 + i * 0.1);
    sc.vy.Add(5);
    sc.g.PollingStep();
    sc.ExpectPictureAsWhole("held zoom");
  }
  EXPECT_EQ(sc.g.PartPaints(), parts + 3);
  EXPECT_TRUE(sc.g.CanZoomBack());
}

// The picture of a zoomed graph leaves out the vertical scroll bar at the left and the
// horizontal one at the bottom, and shows the rest as on the screen.
TEST(Graph2DRepaint, ExportWhileZoomedCropsTheScrollBarsSides) {
  TShownScene sc;
  QTest::mousePress(&sc.g, Qt::LeftButton, Qt::NoModifier, {200, 100});
  QTest::mouseMove(&sc.g, {400, 250});
  QTest::mouseRelease(&sc.g, Qt::LeftButton, Qt::NoModifier, {400, 250});
  sc.g.grab();
  ASSERT_FALSE(sc.g.VScrollBar()->isHidden());
  ASSERT_FALSE(sc.g.HScrollBar()->isHidden());
  const QImage img = sc.g.RenderImage();
  EXPECT_EQ(img.size(), QSize(600 - sc.g.VScrollBar()->width(), 400 - sc.g.HScrollBar()->height()));
  EXPECT_EQ(img, sc.Picture());

  // A file that cannot be written is told, with its name and the reason.
  QStringList told;
  sc.g.OnImageNotSaved = [&](const QString& t) { told << t; };
  QTemporaryDir dir;
  const QString bad = dir.filePath("no-such-folder/graph.png");
  EXPECT_FALSE(sc.g.SaveImageReporting(bad));
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].startsWith("The image could not be saved to " + bad + ": "))
      << told[0].toStdString();
  EXPECT_TRUE(sc.g.SaveImageReporting(dir.filePath("graph.png")));
  EXPECT_EQ(told.size(), 1);
  EXPECT_EQ(QImage(dir.filePath("graph.png")).size(), img.size());
}
