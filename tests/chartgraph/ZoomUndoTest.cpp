// Zoom, pan and scrolling are view state: the undo stack that the graph records its settings on
// keeps its history through all of them.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "GraphScene.h"
#include "chart/undo/RtUndoStack.h"

namespace {

TEST(ZoomUndo, ZoomPanAndScrollingRecordNothing) {
  TGraphScene sc;
  TRtUndoStack undo;
  sc.g.SetUndoStack(&undo);
  sc.s.SetCaption(QStringLiteral("Recorded"));
  ASSERT_EQ(undo.UndoList(), QStringList{QStringLiteral("Series caption")});
  sc.Render();
  const double x0 = sc.x.Start();

  QTest::mousePress(&sc.g, Qt::LeftButton, Qt::NoModifier, {200, 100});
  QTest::mouseMove(&sc.g, {400, 250});
  QTest::mouseRelease(&sc.g, Qt::LeftButton, Qt::NoModifier, {400, 250});
  sc.Render();
  ASSERT_GT(sc.x.Start(), x0);  // zoomed in
  const double x1 = sc.x.Start();
  QTest::mousePress(&sc.g, Qt::LeftButton, Qt::ShiftModifier, {300, 200});
  QTest::mouseMove(&sc.g, {260, 210});
  QTest::mouseRelease(&sc.g, Qt::LeftButton, Qt::ShiftModifier, {260, 210});
  ASSERT_NE(sc.x.Start(), x1);  // panned
  QScrollBar* h = sc.g.HScrollBar();
  for (QAbstractSlider::SliderAction a :
       {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepSub,
        QAbstractSlider::SliderToMinimum}) {
    h->triggerAction(a);
    sc.Render();
  }
  h->setSliderDown(true);
  h->setSliderPosition(h->maximum() / 2);  // a thumb drag
  h->setSliderDown(false);
  sc.Render();
  sc.g.ZoomBack();
  sc.g.ZoomReset();
  sc.Render();
  EXPECT_EQ(undo.UndoList(), QStringList{QStringLiteral("Series caption")});
  EXPECT_EQ(undo.RedoCount(), 0);
}

}  // namespace
