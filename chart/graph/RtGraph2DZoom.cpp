// Zoom, pan, scroll bars and the mouse of the graph.
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "chart/graph/RtGraph2D.h"

// ---- graph-level zoom

bool TRtGraph2D::CanZoomBack() const {
  // The primary Y axis is the reference for zoom stages. In stack mode, going back needs its stage
  // above 0. In other modes, either primary axis being able to go back is enough.
  TRtAxis* y = PrimaryYAxis();
  if (FZoom->BufferType() == TRtZoomBufferType::AsStack) return y && y->ZoomStage() > 0;
  TRtAxis* x = PrimaryXAxis();
  return (x && x->CanZoomBack()) || (y && y->CanZoomBack());
}

// In stack mode, redo needs a stage above the current one in the Y axis's buffer: stage 2 of a
// buffer of 4 can redo, stage 3 cannot. In other modes, redo is allowed exactly when going back
// is.
bool TRtGraph2D::CanRedoZoom() const {
  if (FZoom->BufferType() == TRtZoomBufferType::AsStack)
    return PrimaryYAxis() && ZoomStage() < ZoomBufferSize() - 1;
  return CanZoomBack();
}

// Without a primary Y axis, stage and buffer size are both 0, so CanRedoZoom is false in stack
// mode.
int TRtGraph2D::ZoomStage() const {
  return PrimaryYAxis() ? PrimaryYAxis()->ZoomStage() : 0;
}

int TRtGraph2D::ZoomBufferSize() const {
  return PrimaryYAxis() ? PrimaryYAxis()->ZoomBufferSize() : 0;
}

// Every axis steps, not only the primary ones, so all axes stay at the same stage. SeriesModified
// then brings the repaint.
void TRtGraph2D::ZoomBack() {
  if (!CanZoomBack()) return;
  for (TRtAxis* a : Axes()) a->ZoomBack();
  SeriesModified();
}

void TRtGraph2D::RedoZoom() {
  if (!CanRedoZoom()) return;
  for (TRtAxis* a : Axes()) a->RedoZoom();
  SeriesModified();
}

// A stage at or past the buffer size, or no zoom to leave, changes nothing.
void TRtGraph2D::ZoomToStage(int Stage) {
  if (!CanZoomBack() || Stage >= ZoomBufferSize()) return;
  for (TRtAxis* a : Axes()) a->ZoomToStage(Stage);
  SeriesModified();
}

// The corners are clamped to the drawing area, widened outward to whole pixels. For corners
// (50,30) and (10,200) over an area at x 20.5 with width 100: x1 = max(10, 20) = 20 and x2 =
// min(50, 121) = 50.
void TRtGraph2D::ZoomTo(QPoint Corner1, QPoint Corner2) {
  const QRectF& d = FDrawingArea;
  const int x1 = std::max(std::min(Corner1.x(), Corner2.x()), int(std::floor(d.x())));
  const int x2 = std::min(std::max(Corner1.x(), Corner2.x()), int(std::ceil(d.x() + d.width())));
  const int y1 = std::max(std::min(Corner1.y(), Corner2.y()), int(std::floor(d.y())));
  const int y2 = std::min(std::max(Corner1.y(), Corner2.y()), int(std::ceil(d.y() + d.height())));
  // Holding updates lets every axis zoom before one repaint is released.
  BeginUpdate();
  const std::size_t n = Axes().size();
  // lo starts at the largest double and hi at its negative, so an axis that receives no value
  // keeps hi < lo and is skipped below.
  std::vector<double> lo(n, RtMaxDouble), hi(n, -RtMaxDouble);
  // Pixels are made relative to the axis origin. y2 goes first because screen y grows downward.
  // The min and max keep the result in order for twisted or reversed axes.
  auto range = [&](const TRtAxis* a, double& l, double& h) {
    const double p = a->WorldToNumber(float(a->IsHorizontal() ? x1 - a->Left() : y2 - a->Top()));
    const double q = a->WorldToNumber(float(a->IsHorizontal() ? x2 - a->Left() : y1 - a->Top()));
    l = std::min(p, q);
    h = std::max(p, q);
  };
  // Without series optimisation, each axis takes the whole value range under the rubber band.
  if (!FZoom->OptimizeSeries()) {
    for (std::size_t i = 0; i < n; ++i) range(Axes()[i], lo[i], hi[i]);
  } else {
    // An axis not in Axes() falls back to index 0 for X and 1 for Y. The check after it drops the
    // series when that index does not exist.
    auto indexOf = [this](const TRtAxis* a, std::size_t def) {
      const auto it = std::find(Axes().begin(), Axes().end(), a);
      return it == Axes().end() ? def : std::size_t(it - Axes().begin());
    };
    // With optimisation, each X and Y axis narrows to the bounding box of the transformed points
    // inside the rectangle. Several series on one axis widen that box together.
    for (TRtSeries* s : RelatedSeries()) {
      if (!s->SeriesVisible() || !s->XVector() || !s->YVector()) continue;
      const std::size_t ix = indexOf(s->XAxis(), 0), iy = indexOf(s->YAxis(), 1);
      if (ix >= n || iy >= n) continue;
      double xl, xh, yl, yh;
      range(Axes()[ix], xl, xh);
      range(Axes()[iy], yl, yh);
      // Only indices held by both vectors are read, and points without values are skipped.
      const int count = std::min(s->XVector()->Count(), s->YVector()->Count());
      for (int i = 0; i < count; ++i) {
        if (!s->HasValuesAt(i)) continue;
        const double x = s->TransformX(i, s->XVector()->GetValue(i));
        if (x < xl || x > xh) continue;
        const double y = s->TransformY(i, s->YVector()->GetValue(i));
        if (y < yl || y > yh) continue;
        lo[ix] = std::min(lo[ix], x);
        hi[ix] = std::max(hi[ix], x);
        lo[iy] = std::min(lo[iy], y);
        hi[iy] = std::max(hi[iy], y);
      }
    }
  }
  // An axis with no point inside keeps its range, and the graph is only invalidated.
  for (std::size_t i = 0; i < n; ++i) {
    if (hi[i] >= lo[i])
      Axes()[i]->ZoomIn(lo[i], hi[i]);
    else
      Invalidate();
  }
  EndUpdate();
  SeriesModified();
}

QRect TRtGraph2D::RubberBand() const {
  return QRect(FDragStart, FLastDrag).normalized();
}

// ---- mouse

void TRtGraph2D::mousePressEvent(QMouseEvent* e) {
  // Legends are tried from the last to the first. A legend that takes the press captures the mouse
  // until release, and no zoom or pan starts.
  const QPoint pos = e->position().toPoint();
  const auto& legends = RelatedLegends();
  for (auto it = legends.rbegin(); it != legends.rend(); ++it) {
    IRtGraphLegend* l = *it;
    if (l->LegendVisible() && l->LegendBounds().contains(pos) &&
        l->LegendMousePress(pos, e->buttons(), e->modifiers())) {
      FMouseLegend = l;
      return;
    }
  }
  FPressed = true;
  FDragStart = FLastDrag = pos;
  // Without auto zoom the press is still recorded, so a click beside the area can zoom back on
  // release.
  if (!FZoom->Auto()) return;
  const TShiftState shift = RtShiftState(e->buttons(), e->modifiers());
  if (shift == FZoom->StartZoom()) {
    FZoomDragging = true;
    update();
    if (FZoom->OnBeginZoom) FZoom->OnBeginZoom(this);
  }
  // Panning needs a zoom to move within.
  if (CanZoomBack() && shift == FZoom->StartPanning()) StartPanning();
}

// Ranges are saved at the press, in log10 for logarithmic axes. PanTo can then apply the whole
// drag offset to them, rather than adding up each move. FPanAxes keeps the order those saved
// values are indexed by.
void TRtGraph2D::StartPanning() {
  FPanDragging = true;
  FOldCursor = cursor();
  setCursor(Qt::CursorShape(FZoom->PanningCursor()));
  FInitialStarts.clear();
  FInitialStops.clear();
  FPanAxes = Axes();
  for (TRtAxis* a : FPanAxes) {
    const bool lg = a->HasLogScaling();
    FInitialStarts.push_back(lg ? std::log10(a->Start()) : a->Start());
    FInitialStops.push_back(lg ? std::log10(a->Stop()) : a->Stop());
  }
  if (FZoom->OnBeginPanning) FZoom->OnBeginPanning(this);
}

void TRtGraph2D::PanTo(QPoint Pos) {
  // dx is start minus current, so dragging right moves the ranges toward lower values. Pixel
  // counts become value shifts through each primary axis's NormalizeConst.
  const int dx = FDragStart.x() - Pos.x();
  const int dy = Pos.y() - FDragStart.y();
  TRtAxis* px = PrimaryXAxis();
  TRtAxis* py = PrimaryYAxis();
  if (dx == 0 || dy == 0 || !px || !py) return;
  double shiftX = dx * px->NormalizeConst(), shiftY = dy * py->NormalizeConst();
  if (px->Twisted()) shiftX = -shiftX;
  if (py->Twisted()) shiftY = -shiftY;
  // Each axis takes its direction's shift, flipped again if it is twisted. Axes removed since the
  // pan began are skipped. RtPanRange works from the saved ends within the scroll limits, and the
  // axis stays as it is when it returns false.
  for (std::size_t i = 0; i < FPanAxes.size(); ++i) {
    TRtAxis* a = FPanAxes[i];
    if (std::find(Axes().begin(), Axes().end(), a) == Axes().end()) continue;
    double s = a->IsHorizontal() ? shiftX : shiftY;
    if (a->Twisted()) s = -s;
    double start, stop;
    if (RtPanRange(FInitialStarts[i], FInitialStops[i], s, a->HasLogScaling(), a->ScrollStart(),
                   a->ScrollStop(), start, stop))
      a->SetStartStop(start, stop);
  }
  SeriesModified();
}

void TRtGraph2D::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (FMouseLegend) {
    FMouseLegend->LegendMouseMove(pos);
    Repaint();
    return;
  }
  // While zoom dragging, only the rubber band is redrawn.
  if (FZoomDragging) {
    FLastDrag = pos;
    update();
  } else if (FPanDragging) {
    FLastDrag = pos;
    PanTo(pos);
  }
}

void TRtGraph2D::EndZoomDrag() {
  FZoomDragging = false;
  // The drag and the two frame options choose reset, back, zoom or a plain repaint. OnEndZoom
  // fires only after an actual zoom.
  switch (RtZoomReleaseAction(FDragStart, FLastDrag, FDrawingArea,
                              FZoom->ResetOnRightBottomLeftTopFrame(),
                              FZoom->BackOnRightBottomLeftTopFrame())) {
    case TRtZoomRelease::Reset:
      ZoomReset();
      break;
    case TRtZoomRelease::RepaintOnly:
      break;
    case TRtZoomRelease::Back:
      ZoomBack();
      break;
    case TRtZoomRelease::ZoomTo:
      ZoomTo(FDragStart, FLastDrag);
      if (FZoom->OnEndZoom) FZoom->OnEndZoom(this);
      break;
  }
}

void TRtGraph2D::EndPanning() {
  FPanDragging = false;
  setCursor(FOldCursor);
  // Passing each axis's current range to ZoomIn takes the panned view the way a zoom is taken.
  for (TRtAxis* a : Axes()) a->ZoomIn(a->Start(), a->Stop());
  SeriesModified();
  if (FZoom->OnEndPanning) FZoom->OnEndPanning(this);
}

void TRtGraph2D::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (FMouseLegend) {
    // The capture is cleared before the legend is told, so later events go to the graph again.
    IRtGraphLegend* l = FMouseLegend;
    FMouseLegend = nullptr;
    l->LegendMouseRelease(pos);
    Repaint();
    return;
  }
  if (FZoomDragging) {
    FLastDrag = pos;
    EndZoomDrag();
    // The rectangle goes now, also when the release changes nothing or the new picture waits.
    update();
  }
  if (FPanDragging) EndPanning();
  // A left click whose press and release both fall beside the data area zooms back. Without a
  // press seen here (FPressed), a release does nothing of this.
  if (FPressed && e->button() == Qt::LeftButton && FZoom->BackOnClickBeside() && CanZoomBack() &&
      RtIsClickBeside(FDragStart, pos, FDrawingArea))
    ZoomBack();
  FPressed = false;
}

void TRtGraph2D::mouseDoubleClickEvent(QMouseEvent* e) {
  // Clearing FPressed keeps the release after a double-click from also counting as a click beside.
  FPressed = false;
  if (FZoom->ResetOnDoubleClickBeside() && CanZoomBack() &&
      !RtInDataArea(e->position().toPoint(), FDrawingArea))
    ZoomReset();
}

// ---- scroll bars

void TRtGraph2D::UpdateScrollBars() {
  // The flag makes ScrollBarAction ignore the signals the bars emit while their values are set
  // here.
  FSettingScrollBars = true;
  for (bool h : {true, false}) {
    if (!(h ? FDoHScrollBar : FDoVScrollBar)) continue;
    TRtAxis* r = h ? PrimaryXAxis() : PrimaryYAxis();
    if (!r) continue;
    QScrollBar* bar = h ? FHScrollBar : FVScrollbar;
    const bool lg = r->HasLogScaling();
    auto v = [lg](double x) { return lg ? std::log10(x) : x; };
    const TRtScrollBarState s = RtScrollBarState(v(r->Start()), v(r->Stop()), v(r->ScrollStart()),
                                                 v(r->ScrollStop()), h, r->Twisted());
    if (bar->hasFocus()) bar->clearFocus();
    bar->setPageStep(std::max(s.PageSize, 1));
    // Bars work in units of 0 to 10000. The page step is the visible share, at least 1, and the
    // maximum is 10000 minus it: a page of 2500 gives a range of 0 to 7500.
    bar->setRange(0, 10000 - s.PageSize);
    bar->setValue(s.Position);
  }
  FSettingScrollBars = false;
}

void TRtGraph2D::ScrollBarAction(bool Horizontal, int Action) {
  if (FSettingScrollBars) return;
  QScrollBar* bar = Horizontal ? FHScrollBar : FVScrollbar;
  FScrollActed = true;
  ScrollBarScroll(Horizontal, Action, bar->sliderPosition());
}

void TRtGraph2D::ScrollBarDone(bool Horizontal, bool LetGo) {
  QScrollBar* bar = Horizontal ? FHScrollBar : FVScrollbar;
  if (!LetGo) {
    // Hidden under the mouse (the zoom ended meanwhile): the drag ends unrecorded.
    if (bar->isSliderDown()) FScrollTracking = FScrollActed = false;
    return;
  }
  // A bar let go after no action records nothing.
  if (!FScrollActed) return;
  FScrollActed = false;
  ScrollBarScroll(Horizontal, RtEndOfScroll, bar->sliderPosition());
}

void TRtGraph2D::ScrollBarScroll(bool Horizontal, int Action, int Position) {
  // The thumb drag ends with any other action: from here on the ends are rounded again.
  FScrollTracking = Action == QAbstractSlider::SliderMove;
  TRtAxis* r = Horizontal ? PrimaryXAxis() : PrimaryYAxis();
  if (!r) return;
  // The span falls back to the visible range. When neither range is positive, nothing scrolls.
  double span = r->ScrollStop() - r->ScrollStart();
  if (!(span > 0)) span = r->Stop() - r->Start();
  if (!(span > 0)) return;
  // The sign is -1 for an upright vertical axis, whose bar value grows as axis values fall, and
  // for a twisted horizontal axis.
  const double sign = (!Horizontal && !r->Twisted()) || (Horizontal && r->Twisted()) ? -1 : 1;
  auto step = [r](TRtScrollIncrement k) {
    switch (k) {
      case TRtScrollIncrement::Page:
        return r->Stop() - r->Start();
      case TRtScrollIncrement::MajorTick:
        return r->MajorIncrement();
      case TRtScrollIncrement::MinorTick:
        return r->MinorIncrement();
      case TRtScrollIncrement::Pixel:
        return r->NormalizeConst();
    }
    return 0.0;
  };
  // Steps follow the zoom settings: a page is the visible width, a tick its increment, a pixel
  // NormalizeConst.
  const double small = step(FZoom->ScrollSmallIncrement()),
               large = step(FZoom->ScrollLargeIncrement());
  double d = 0;
  bool line = false, tracking = false;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
      d = -sign * small;
      line = true;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      d = sign * small;
      line = true;
      break;
    case QAbstractSlider::SliderPageStepSub:
      d = -sign * large;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      d = sign * large;
      break;
    case QAbstractSlider::SliderMove:
      tracking = true;
      // For span 100, ScrollStart 0, Start 20 and position 5000, d = 50 + 0 - 20 = 30. With sign
      // -1 it is measured from the stop instead.
      d = sign > 0 ? span * Position / 10000 + r->ScrollStart() - r->Start()
                   : span * (10000 - Position) / 10000 + r->ScrollStart() - r->Stop();
      break;
    default:
      d = 0;
      break;
  }
  // d becomes a fraction of the reference span. Each axis of that direction scales it by its own
  // scroll span, so axes of different ranges move in proportion.
  double f = d / span;
  if (r->Twisted()) f = -f;
  for (TRtAxis* a : Axes()) {
    if (a->IsHorizontal() != Horizontal) continue;
    double c = f * (a->ScrollStop() - a->ScrollStart());
    if (a->Twisted()) c = -c;
    const TRtAxisEndRounding er = a->EndRounding();
    const bool round =
        !tracking && (er == TRtAxisEndRounding::RndToMajorZoomToMinor ||
                      er == TRtAxisEndRounding::RndToMajor || er == TRtAxisEndRounding::RndToMinor);
    const bool major = er == TRtAxisEndRounding::RndToMajor;
    const double width = a->Stop() - a->Start();
    double start = a->Start() + c;
    // Tick rounding applies outside thumb drags. The move is nudged slightly toward smaller values
    // before rounding.
    if (round) start = a->RoundEnd(true, major, a->Start() + c * (c > 0 ? 0.9999 : 1.0001));
    // The start is clamped at the scroll start with the width kept. A stop past the scroll stop
    // pushes the window back against it.
    start = std::max(start, a->ScrollStart());
    double stop = start + width;
    if (stop > a->ScrollStop()) {
      stop = a->ScrollStop();
      start = stop - width;
      if (round) start = a->RoundEnd(true, major, start);
    }
    if (line || tracking)
      a->SetStartStop(start, stop);
    else
      a->ZoomIn(start, stop);
    SeriesModified();
  }
  // After page steps and the end of scroll, the other direction's axes also pass their current
  // ranges to ZoomIn.
  if (!line && !tracking)
    for (TRtAxis* a : Axes())
      if (a->IsHorizontal() != Horizontal) a->ZoomIn(a->Start(), a->Stop());
}
