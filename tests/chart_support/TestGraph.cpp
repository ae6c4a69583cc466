/*
 * Produces test images of a graph by running its axes, series and legends through a fixed poll,
 * layout and paint sequence. SetGeometry stores the size and margins and derives the drawing area,
 * and PlaceAxes turns those margins into axis bounds and axis lines. Both render methods call
 * Poll, then Layout, then Paint. The notice methods count their calls and pass them on to the
 * attached series or legends.
 */
#include "TestGraph.h"

#include "chart/draw/RtPixelGrid.h"

void TTestGraph::SeriesModified() {
  ++SeriesModifiedCount;
  for (TRtSeries* s : RelatedSeries()) s->PointsModified();
}

void TTestGraph::LegendsModified() {
  ++LegendsModifiedCount;
  const std::vector<IRtGraphLegend*> legends = RelatedLegends();
  for (IRtGraphLegend* l : legends) l->Modified();
}

void TTestGraph::SetGeometry(int Width, int Height, int Left, int Right, int Top, int Bottom) {
  W = Width;
  H = Height;
  MarginLeft = Left;
  MarginRight = Right;
  MarginTop = Top;
  MarginBottom = Bottom;
  // With the defaults (600 x 400, margins 70, 70, 20, 60) this gives (70, 20, 460, 320), the same
  // as the header's initial Area.
  Area = QRectF(Left, Top, Width - Left - Right, Height - Top - Bottom);
}

void TTestGraph::PlaceAxes() {
  const float areaW = float(W - MarginLeft - MarginRight);
  const float areaH = float(H - MarginTop - MarginBottom);
  for (TRtAxis* a : Axes()) {
    switch (a->Position()) {
      case TRtAxisPosition::Bottom:
        // Axis lines are given relative to the axis bounds, because Paint translates to each
        // axis's Left/Top before painting it.
        a->SetBounds(0, H - MarginBottom, W, MarginBottom);
        a->SetAxisLine(MarginLeft, 0, areaW);
        break;
      case TRtAxisPosition::Top:
        a->SetBounds(0, 0, W, MarginTop);
        a->SetAxisLine(MarginLeft, MarginTop, areaW);
        break;
      case TRtAxisPosition::Left:
        a->SetBounds(0, 0, MarginLeft, H);
        a->SetAxisLine(MarginLeft, MarginTop, areaH);
        break;
      case TRtAxisPosition::Right:
        a->SetBounds(W - MarginRight, 0, MarginRight, H);
        a->SetAxisLine(0, MarginTop, areaH);
        break;
    }
  }
}

void TTestGraph::CalculateAxes() {
  // The calculation flag stays set across placement and every axis's tick calculation, and is
  // cleared only after the last axis.
  TRtAxis::SetCalculationRunning(true);
  PlaceAxes();
  for (TRtAxis* a : Axes()) {
    a->RefreshFontSize();
    a->RoundCurrentRange();
    a->CalculateTicks();
  }
  TRtAxis::SetCalculationRunning(false);
}

void TTestGraph::Poll() {
  PlaceAxes();
  for (TRtSeries* s : RelatedSeries())
    if (s->AutoUpdate() && s->SeriesVisible()) {
      s->CheckDBVectors();
      s->Calculate();
    }
  for (TRtAxis* a : Axes()) a->GetNewRanges();
}

void TTestGraph::Layout() {
  CalculateAxes();
  // SeriesModified then calls PointsModified on each series, after the visibility check.
  for (TRtSeries* s : RelatedSeries()) s->TestVisbleChanged();
  SeriesModified();
}

void TTestGraph::Paint(QPainter& P) {
  P.setRenderHint(QPainter::Antialiasing, Antialias);
  P.setRenderHint(QPainter::TextAntialiasing, true);
  P.save();
  P.setClipRect(Area);
  for (TRtSeries* s : RelatedSeries()) s->PaintGr(P);
  P.restore();
  for (TRtAxis* a : Axes()) {
    if (!a->Visible()) continue;
    P.save();
    P.translate(a->Left(), a->Top());
    a->PaintGr(P);
    P.restore();
  }
  P.save();
  // The clip is widened by 8 px on each side so that symbols on points at the edge of the area
  // still show past it.
  P.setClipRect(Area.adjusted(-8, -8, 8, 8));
  for (TRtSeries* s : RelatedSeries()) s->DrawSymbols(P);
  P.restore();
  const std::vector<IRtGraphLegend*> legends = RelatedLegends();
  for (IRtGraphLegend* l : legends) {
    if (!l->LegendVisible()) continue;
    l->PreparePaint();
    P.save();
    P.translate(l->LegendBounds().topLeft());
    l->PaintGr(P);
    P.restore();
  }
}

QImage TTestGraph::Render() {
  // Poll comes first so that the ranges from GetNewRanges are the ones Layout rounds and ticks.
  Poll();
  Layout();
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter P(&img);
  Paint(P);
  P.end();
  return img;
}

QImage TTestGraph::RenderOnGrid(qreal Dpr) {
  Poll();
  Layout();
  // The pixel size is W*Dpr truncated, for example 900 x 600 for 600 x 400 at 1.5. The device
  // pixel ratio keeps Paint working in W x H logical units.
  QImage img(int(W * Dpr), int(H * Dpr), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(Dpr);
  img.fill(Qt::white);
  TRtPixelGridDevice grid(img);
  QPainter P(&grid);
  Paint(P);
  P.end();
  return img;
}
