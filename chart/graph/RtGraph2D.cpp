/*
 * A 2-D chart widget that lays out its axes, title, docked legends and scroll bars, paints series,
 * grid, axes and legends into an off-screen image, and copies that image to the screen. Change
 * notices only set flags and schedule a paint, which the repaint pacing timer may hold back.
 * paintEvent then polls the series and runs a layout when a flag or an axis asks for one. When
 * only series points or legends changed, and the frame key saved at the last whole paint still
 * matches, just the damaged region is cleared and repainted. FPainting is raised around layout and
 * painting so notices raised inside them schedule nothing.
 */
#include "chart/graph/RtGraph2D.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "chart/data/RtVectors.h"
#include "chart/draw/RtPixelGrid.h"
#include "chart/graph/RtRepaintPacing.h"

namespace {

// Compares every field exactly; CalculateAxes uses it to decide whether the series' pixel points
// must be recomputed.
bool SameMapping(const TRtAxisMapping& a, const TRtAxisMapping& b) {
  return a.kind == b.kind && a.Start == b.Start && a.NormalizeConst == b.NormalizeConst &&
         a.LogStart == b.LogStart && a.Base == b.Base && a.Length == b.Length &&
         a.Forward == b.Forward;
}

TRtLayoutSide SideOf(TRtAxisPosition p) {
  switch (p) {
    case TRtAxisPosition::Bottom:
      return TRtLayoutSide::Bottom;
    case TRtAxisPosition::Left:
      return TRtLayoutSide::Left;
    case TRtAxisPosition::Top:
      return TRtLayoutSide::Top;
    case TRtAxisPosition::Right:
      return TRtLayoutSide::Right;
  }
  // Reached only for a value outside the four positions.
  return TRtLayoutSide::Bottom;
}

// Label boxes of an axis in element pixels.
std::vector<QRectF> LabelBoxes(const TRtAxis& a) {
  // For a rotated label the box is replaced by the axis-parallel box with the same centre that
  // encloses the rotated one; e.g. a 40 x 10 label at 90 degrees gives a 10 x 40 box.
  std::vector<QRectF> boxes;
  for (const TRtRichCaptionRec& r : a.AxLabels()) {
    const QPointF off = RtAlignmentOffset(r.Align, r.FWidth, r.FHeight);
    QRectF box(r.X + off.x(), r.Y + off.y(), r.FWidth, r.FHeight);
    if (r.Angle != 0) {
      const double t = r.Angle * M_PI / 180, c = std::abs(std::cos(t)), s = std::abs(std::sin(t));
      const QPointF m = box.center();
      const double w = c * r.FWidth + s * r.FHeight, h = s * r.FWidth + c * r.FHeight;
      box = QRectF(m.x() - w / 2, m.y() - h / 2, w, h);
    }
    boxes.push_back(box);
  }
  return boxes;
}

// Collects what can stick out past the ends of the axis line and lets RtAxisOverhang combine it:
// the label boxes when numbers show, the largest extra space any related series asks for at the
// near and far end (not for a clipped axis), and the arrow length when the arrow head is visible.
TRtOverhang AxisOverhang(const TRtAxis& a) {
  TRtOverhangInput in;
  in.Horizontal = a.IsHorizontal();
  in.AxLeft = a.AxLeft();
  in.AxTop = a.AxTop();
  in.AxLength = a.AxLength();
  in.Labels = a.NumbersVisible() ? LabelBoxes(a) : std::vector<QRectF>{};
  if (!a.IsClipped())
    for (IRtAxisSeries* s : a.RelatedSeries()) {
      in.SeriesSpaceNear = std::max(in.SeriesSpaceNear, s->ExtraSpaceAt(in.Horizontal ? 1 : 0));
      in.SeriesSpaceFar = std::max(in.SeriesSpaceFar, s->ExtraSpaceAt(in.Horizontal ? 3 : 2));
    }
  if (a.ArrowPoint()->Visible()) in.ArrowLength = a.ArrowPoint()->PointLength();
  return RtAxisOverhang(in);
}

// Thickness of the band an axis takes across itself; the label extent is the height of the labels
// for a horizontal axis and their width for a vertical one.
float AxisBand(const TRtAxis& a) {
  TRtAxisBandInput b;
  const bool h = a.IsHorizontal();
  b.AxisThicknes = a.AxisThicknes();
  b.DistanceToBorder = a.DistanceToBorder();
  b.MajorTickLength = a.MajorTickLength();
  b.LabelExtent = a.NumbersVisible() ? (h ? a.MaxNumberLabelHeight() : a.MaxNumberLabelWidth()) : 0;
  b.DistanceAxisLabels = a.DistanceAxisLabels();
  // A caption turned along a vertical axis takes its text height across the axis.
  b.CaptionSpace = a.CaptionSpace() > 0 && !h && !a.CaptionHorizontalOnVerticalAxis()
                       ? a.CaptionRec().FHeight
                       : a.CaptionSpace();
  b.DistanceNumbersCaption = a.DistanceNumbersCaption();
  b.ExponentCaption = a.ExtraExponentShown();
  b.ExponentExtent = h ? a.ExtraExponentRec().FHeight : a.ExtraExponentRec().FWidth;
  b.DistanceAxisExtraExponent = a.DistanceAxisExtraExponent();
  return RtAxisBandThickness(b);
}

// Moves an auto-sized axis to its laid-out element bounds and line, then recomputes the ticks,
// which depend on the line's length.
void ApplyAxisLine(TRtAxis* a, const TRtLayoutAxis& l) {
  a->SetBounds(l.Bounds.x(), l.Bounds.y(), l.Bounds.width(), l.Bounds.height());
  a->SetAxisLine(l.AxLeft, l.AxTop, l.AxLength);
  a->CalculateTicks();
}

QPen GridPen(const TRtLineSettings* s) {
  QPen p = s->GetPen();
  p.setCapStyle(Qt::FlatCap);
  return p;
}

// Indexed by SaveImage's Format 1 .. 5; entry 0 is never used because Format 0 is rejected.
const char* const kImageFormats[] = {"", "BMP", "JPEG", "PNG", "GIF", "TIFF"};

// A scroll bar that tells when the operator lets go of it (after arrow and track clicks as after
// a thumb drag, and after each turn of the wheel over it), and when it is hidden.
class TRtScrollBar : public QScrollBar {
 public:
  // Done gets true when a mouse button or key is released or the wheel turns, and false when the
  // bar is hidden.
  TRtScrollBar(Qt::Orientation o, QWidget* parent, std::function<void(bool LetGo)> Done)
      : QScrollBar(o, parent), fDone(std::move(Done)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QScrollBar::mouseReleaseEvent(e);
    fDone(true);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    QScrollBar::keyReleaseEvent(e);
    fDone(true);
  }
  void wheelEvent(QWheelEvent* e) override {
    QScrollBar::wheelEvent(e);
    fDone(true);
  }
  void hideEvent(QHideEvent* e) override {
    QScrollBar::hideEvent(e);
    fDone(false);
  }

 private:
  std::function<void(bool)> fDone;
};

}  // namespace

TRtGraph2D::TRtGraph2D(QWidget* parent) : QWidget(parent) {
  resize(600, 400);
  setMouseTracking(false);
  auto child = [this](auto* o, const char* name) {
    o->setObjectName(name);
    connect(o, &TRtStyleObject::Changed, this, [this] { StyleChanged(); });
    return o;
  };
  FBackgroundGradient = child(new TRtGradientSettings(this), "BackgroundGradient");
  FDataAreaGradient = child(new TRtGradientSettings(this), "DataAreaGradient");
  FDataAreaFrame = child(new TRtLineSettings(this), "DataAreaFrame");
  FMajorGridHorizontal = child(new TRtLineSettings(this), "MajorGridHorizontal");
  FMinorGridHorizontal = child(new TRtLineSettings(this), "MinorGridHorizontal");
  FMajorGridVertical = child(new TRtLineSettings(this), "MajorGridVertical");
  FMinorGridVertical = child(new TRtLineSettings(this), "MinorGridVertical");
  for (TRtLineSettings* s : {FDataAreaFrame, FMajorGridHorizontal, FMinorGridHorizontal,
                             FMajorGridVertical, FMinorGridVertical}) {
    // Each setter emits Changed, which would call StyleChanged and repaint a widget that is still
    // being built, so signals are blocked; the frame and all grid lines start hidden.
    const QSignalBlocker b(s);
    s->SetVisible(false);
  }
  {
    const QSignalBlocker b1(FDataAreaFrame), b2(FMajorGridHorizontal), b3(FMajorGridVertical),
        b4(FMinorGridHorizontal), b5(FMinorGridVertical);
    FDataAreaFrame->SetColor(RtColors::Black);
    for (TRtLineSettings* s : {FMajorGridHorizontal, FMajorGridVertical}) {
      s->SetColor(RtColors::Green);
      s->SetDashStyle(TDashStyle::DashStyleDash);
    }
    for (TRtLineSettings* s : {FMinorGridHorizontal, FMinorGridVertical}) {
      s->SetColor(RtColors::Gray);
      s->SetDashStyle(TDashStyle::DashStyleDot);
    }
  }
  FCaptionFont = new TRtFont(this);
  FCaptionFont->setObjectName("CaptionFont");
  FCaptionFont->SetFillColor(RtColors::Black);
  // NeedsResize leads to a new layout, NeedsInvalidate only to a repaint.
  connect(FCaptionFont, &TRtFont::NeedsResize, this, [this] { Modified(); });
  connect(FCaptionFont, &TRtFont::NeedsInvalidate, this, [this] { Invalidate(); });
  FTitleRec.Font = FCaptionFont;
  FTitleRec.Align = TRtContentAlignment::TopCenter;
  FZoom = new TRtZoomSettings(this);

  FHScrollBar = new TRtScrollBar(Qt::Horizontal, this, [this](bool g) { ScrollBarDone(true, g); });
  FVScrollbar = new TRtScrollBar(Qt::Vertical, this, [this](bool g) { ScrollBarDone(false, g); });
  for (QScrollBar* b : {FHScrollBar, FVScrollbar}) {
    const bool h = b == FHScrollBar;
    b->setObjectName(h ? "HScrollBar" : "VScrollBar");
    // The bars work on a fixed 0 .. 10000 scale, not on axis values, and stay hidden until a
    // layout asks for them.
    b->setRange(0, 10000);
    b->hide();
    connect(b, &QAbstractSlider::actionTriggered, this,
            [this, h](int action) { ScrollBarAction(h, action); });
  }

  // Every 50 ms PollingStep re-reads auto-updating series; TestPrimaryAxis starts the timer on the
  // first paint.
  FPollingTimer.setInterval(50);
  connect(&FPollingTimer, &QTimer::timeout, this, [this] { PollingStep(); });
  // Fires once after the pacing delay and then queues an ordinary paint.
  FRepaintTimer.setSingleShot(true);
  connect(&FRepaintTimer, &QTimer::timeout, this, [this] { update(); });
}

TRtGraph2D::~TRtGraph2D() {
  FPollingTimer.stop();
  // Elements owned by the graph (the axes it made itself, or a legend or series given the graph
  // as owner) leave it while it is still whole: their destructors call back into the lists.
  std::vector<QObject*> elements;
  for (IRtGraphLegend* l : RelatedLegends())
    if (l->LegendObject() && l->LegendObject()->parent() == this)
      elements.push_back(l->LegendObject());
  for (QObject* o : children())
    if (qobject_cast<TRtAxis*>(o) || qobject_cast<TRtSeries*>(o)) elements.push_back(o);
  // The elements are collected first because deleting while walking children() would change that
  // list.
  for (QObject* o : elements) delete o;
}

// ---- notices

void TRtGraph2D::Repaint() {
  // Ignored while FPainting is raised; otherwise the whole buffer is marked stale.
  if (FPainting) return;
  FBufferDirty = true;
  SchedulePaint();
}

void TRtGraph2D::RepaintPart() {
  if (FPainting) return;
  // Only asks for a partial paint; paintEvent decides later whether a part is enough or the whole
  // picture must be redrawn.
  FPartPending = true;
  SchedulePaint();
}

// A held-back repaint that is already pending covers this one. With pacing on and a paint already
// measured, RtRepaintDelayMs gets the length of the last paint and the time since it ended, and
// may ask to wait; otherwise update() queues a paint at once.
void TRtGraph2D::SchedulePaint() {
  if (FRepaintTimer.isActive()) return;
  const int wait = FRepaintPacing && FSincePaint.isValid()
                       ? RtRepaintDelayMs(FLastPaintMs, FSincePaint.nsecsElapsed() / 1e6)
                       : 0;
  if (wait > 0)
    FRepaintTimer.start(wait);
  else
    update();
}

void TRtGraph2D::SetRepaintPacing(bool v) {
  FRepaintPacing = v;
  // Turning pacing off releases a held-back repaint at once instead of letting it wait.
  if (!v && FRepaintTimer.isActive()) {
    FRepaintTimer.stop();
    update();
  }
}

void TRtGraph2D::NotePaintLength(double Ms) {
  FLastPaintMs = Ms;
  FSincePaint.start();
}

void TRtGraph2D::Invalidate() {
  Repaint();
}

void TRtGraph2D::StyleChanged() {
  Repaint();
}

void TRtGraph2D::Modified() {
  // Marks the layout stale and passes the notice to the first axis, then schedules a whole
  // repaint; ignored during painting.
  if (FPainting) return;
  FRecalculate = true;
  if (!Axes().empty()) Axes().front()->Modified();
  Repaint();
}

void TRtGraph2D::SeriesModified() {
  // Every series is told to recompute its points; no repaint is asked for during a pan drag.
  for (TRtSeries* s : RelatedSeries()) s->PointsModified();
  if (!FPanDragging) Repaint();
}

void TRtGraph2D::SeriesPointsChanged() {
  RepaintPart();
}

void TRtGraph2D::LegendChanged() {
  if (FPainting) return;
  FLegendsChanged = true;
  RepaintPart();
}

void TRtGraph2D::LegendsModified() {
  for (IRtGraphLegend* l : RelatedLegends()) l->Modified();
}

// Only the outermost end of an update bracket can trigger a repaint, and only when a layout is
// due.
void TRtGraph2D::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount == 0 && NeedsLayout()) Repaint();
}

bool TRtGraph2D::NeedsLayout() const {
  if (FRecalculate) return true;
  for (TRtAxis* a : Axes())
    if (a->NeedsRecalculate()) return true;
  return false;
}

TRtAxis* TRtGraph2D::FirstAxis(bool Horizontal) const {
  for (TRtAxis* a : Axes())
    if (a->IsHorizontal() == Horizontal) return a;
  return nullptr;
}

// A primary axis that was set wins; otherwise the first horizontal axis in Axes() is used, or null
// when there is none.
TRtAxis* TRtGraph2D::PrimaryXAxis() const {
  return FPrimaryXAxis ? FPrimaryXAxis.data() : FirstAxis(true);
}

TRtAxis* TRtGraph2D::PrimaryYAxis() const {
  return FPrimaryYAxis ? FPrimaryYAxis.data() : FirstAxis(false);
}

// Also attaches the axis to this graph when it belongs to another graph or none, then asks for a
// new layout.
void TRtGraph2D::SetPrimaryXAxis(TRtAxis* a) {
  FPrimaryXAxis = a;
  if (a && a->Graph() != this) a->SetGraph(this);
  Modified();
}

void TRtGraph2D::SetPrimaryYAxis(TRtAxis* a) {
  FPrimaryYAxis = a;
  if (a && a->Graph() != this) a->SetGraph(this);
  Modified();
}

void TRtGraph2D::SetScrollbarVisible(bool Horizontal, bool Value) {
  if (Horizontal)
    FZoom->SetHScrollbarVisible(Value);
  else
    FZoom->SetVScrollbarVisible(Value);
}

// ---- settings

namespace {
// The graph's own setter helper, like TRtStyleObject::Change but without a signal: false for an
// unchanged value, otherwise the property is recorded on the stack when it is recording, then
// stored. Each caller chooses between Repaint and Modified.
template <typename T>
bool Store(T& Field, const T& Value, TRtUndoStack* Stack, QObject* Obj, const char* Comment,
           const char* Prop) {
  if (Field == Value) return false;
  if (Stack && Stack->Recording()) Stack->PushProperty(Obj, Comment, Prop);
  Field = Value;
  return true;
}
}  // namespace

void TRtGraph2D::SetBackColor(TRtColor v) {
  if (Store(FBackColor, v, UndoStack(), this, "Graph back color", "BackColor")) Repaint();
}

void TRtGraph2D::SetDataAreaColor(TRtColor v) {
  if (Store(FDataAreaColor, v, UndoStack(), this, "Graph data area color", "DataAreaColor"))
    Repaint();
}

// Trailing spaces are cut before comparing, so "Title  " and "Title" count as the same caption and
// record no undo step.
void TRtGraph2D::SetCaption(const QString& v) {
  QString t = v;
  while (t.endsWith(' ')) t.chop(1);
  if (Store(FTitleRec.Caption, t, UndoStack(), this, "Graph caption", "Caption")) Modified();
}

void TRtGraph2D::SetCaptionVisible(bool v) {
  if (Store(FCaptionVisible, v, UndoStack(), this, "Graph caption visible", "CaptionVisible"))
    Modified();
}

void TRtGraph2D::SetCaptionAlignment(TAlignment v) {
  if (Store(FCaptionAlignment, v, UndoStack(), this, "Graph caption alignment", "CaptionAlignment"))
    Modified();
}

void TRtGraph2D::SetCaptionDistanceBefore(float v) {
  if (Store(FCaptionDistanceBefore, v, UndoStack(), this, "Graph caption distance before",
            "CaptionDistanceBefore"))
    Modified();
}

void TRtGraph2D::SetCaptionDistanceAfter(float v) {
  if (Store(FCaptionDistanceAfter, v, UndoStack(), this, "Graph caption distance after",
            "CaptionDistanceAfter"))
    Modified();
}

// Not recorded for undo, unlike the other settings.
void TRtGraph2D::SetSmoothingMode(TRtSmoothingMode v) {
  if (FSmoothingMode == v) return;
  FSmoothingMode = v;
  Repaint();
}

void TRtGraph2D::SetDistanceBorderAxisTop(float v) {
  if (Store(FDistanceBorderAxisTop, v, UndoStack(), this, "Graph distance border axis top",
            "DistanceBorderAxisTop"))
    Modified();
}

void TRtGraph2D::SetDistanceBorderAxisBottom(float v) {
  if (Store(FDistanceBorderAxisBottom, v, UndoStack(), this, "Graph distance border axis bottom",
            "DistanceBorderAxisBottom"))
    Modified();
}

void TRtGraph2D::SetDistanceBorderAxisLeft(float v) {
  if (Store(FDistanceBorderAxisLeft, v, UndoStack(), this, "Graph distance border axis left",
            "DistanceBorderAxisLeft"))
    Modified();
}

void TRtGraph2D::SetDistanceBorderAxisRight(float v) {
  if (Store(FDistanceBorderAxisRight, v, UndoStack(), this, "Graph distance border axis right",
            "DistanceBorderAxisRight"))
    Modified();
}

void TRtGraph2D::SetZeroOrigin(bool v) {
  if (Store(FZeroOrigin, v, UndoStack(), this, "Graph zero origin", "ZeroOrigin")) Modified();
}

// Hands the stack to the zoom settings, series, axes and every style child. Legends are reached
// through the meta-object: an invokable SetUndoStack(TRtUndoStack*) when they have one, otherwise
// an UndoStack property.
void TRtGraph2D::SetUndoStack(TRtUndoStack* Stack) {
  FUndoStack = Stack;
  FZoom->SetUndoStack(Stack);
  for (TRtSeries* s : RelatedSeries()) s->SetUndoStack(Stack);
  for (TRtAxis* a : Axes()) a->SetUndoStack(Stack);
  for (TRtStyleObject* o : std::initializer_list<TRtStyleObject*>{
           FMajorGridHorizontal, FMinorGridHorizontal, FMajorGridVertical, FMinorGridVertical,
           FBackgroundGradient, FDataAreaGradient, FDataAreaFrame, FCaptionFont})
    o->SetUndoStack(Stack);
  for (IRtGraphLegend* l : RelatedLegends()) {
    QObject* o = l->LegendObject();
    if (o && o->metaObject()->indexOfMethod("SetUndoStack(TRtUndoStack*)") >= 0)
      QMetaObject::invokeMethod(o, "SetUndoStack", Q_ARG(TRtUndoStack*, Stack));
    else if (o)
      o->setProperty("UndoStack", QVariant::fromValue(Stack));
  }
}

// Records the data vectors of all series as one undo group. A vector shared by several series
// (e.g. one X vector for two Y series) is recorded once, and vectors that are not TRtDoubleVector
// are skipped.
void TRtGraph2D::UndoPushSeriesVectors() {
  if (!FUndoStack || !FUndoStack->Enabled()) return;
  std::vector<TRtDoubleVector*> vectors;
  for (TRtSeries* s : RelatedSeries())
    for (TRtCustomDoubleVector* v : {s->XData(), s->YData()})
      if (auto* d = dynamic_cast<TRtDoubleVector*>(v);
          d && std::find(vectors.begin(), vectors.end(), d) == vectors.end())
        vectors.push_back(d);
  FUndoStack->StartGroup("Graph series data");
  for (TRtDoubleVector* v : vectors) FUndoStack->PushVectorState(v, "Graph series data");
  FUndoStack->StopGroup();
}

// ---- polling and layout

void TRtGraph2D::PollSeries() {
  // Only auto-updating, visible series are re-read; afterwards every axis runs GetNewRanges.
  for (TRtSeries* s : RelatedSeries()) {
    if (!s->AutoUpdate() || !s->SeriesVisible()) continue;
    try {
      s->CheckDBVectors();
      s->Calculate();
    } catch (const std::exception&) {
      // A function series without enough data keeps its old curve.
    }
  }
  for (TRtAxis* a : Axes()) a->GetNewRanges();
}

void TRtGraph2D::PollingStep() {
  // Skipped while updating, while a layout is pending, and when there are no series.
  if (Updating() || FRecalculate || RelatedSeries().empty()) return;
  PollSeries();
}

// Selection sort of the series by Layer, then the layers are renumbered in list order; e.g. layers
// 5, 2, 9 become the order 2, 5, 9 and are renumbered 0, 1, 2. Signals are blocked so that
// renumbering raises no notices.
void TRtGraph2D::SortLayers() {
  std::vector<TRtSeries*>& list = RelatedSeriesList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < list.size(); ++j)
      if (list[j]->Layer() < list[best]->Layer()) best = j;
    if (best != i) std::swap(list[i], list[best]);
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const QSignalBlocker b(list[i]);
    if (list[i]->Layer() != int(i)) list[i]->SetLayer(int(i));
  }
}

void TRtGraph2D::Calculate() {
  // Has no effect unless both primary axes exist. Afterwards one repaint is asked for, unless a
  // paint is already running.
  if (Updating() || !PrimaryXAxis() || !PrimaryYAxis()) return;
  const bool wasPainting = FPainting;
  FPainting = true;  // notices from the layout are covered by this paint
  SortLayers();
  if (FCaptionVisible && !FTitleRec.Caption.isEmpty()) RtMeasureRichCaption(FTitleRec);
  CalculateAxes();
  for (TRtSeries* s : RelatedSeries()) s->TestVisbleChanged();
  FRecalculate = false;
  FPainting = wasPainting;
  if (!FPainting) Repaint();
}

void TRtGraph2D::CalculateAxes() {
  // Font sizes are refreshed even while updating, before the early return.
  for (TRtAxis* a : Axes()) a->RefreshFontSize();
  if (Updating()) return;
  // The static calculation flag and FPainting are saved and restored, so nested calls leave the
  // outer values as they were.
  const bool wasRunning = TRtAxis::CalculationRunning();
  TRtAxis::SetCalculationRunning(true);
  const bool wasPainting = FPainting;
  FPainting = true;
  FDoHScrollBar = FDoVScrollBar = false;
  if (FZeroOrigin)
    for (TRtAxis* a : {PrimaryXAxis(), PrimaryYAxis()})
      if (a && !a->Visible()) a->SetVisible(true);

  // The mappings and the drawing area from before the layout are kept, to tell at the end whether
  // the series' pixel points must be recomputed.
  std::vector<TRtAxisMapping> before;
  const QRectF areaBefore = FDrawingArea;
  bool hClipped = false, vClipped = false;
  for (TRtAxis* a : Axes()) {
    before.push_back(a->Mapping());
    a->FollowMaster();
    // The element spans the client along the axis; the end rounding partitions that length.
    if (a->AutoSize()) {
      if (a->IsHorizontal())
        a->SetBounds(0, a->Top(), width(), a->Height());
      else
        a->SetBounds(a->Left(), 0, a->Width(), height());
    }
    a->RoundCurrentRange();
    // First pass: each axis gets a line running from 0 over its whole element, so ticks and label
    // sizes are known before the margins are chosen.
    a->SetAxisLine(0, 0, float(a->IsHorizontal() ? a->Width() : a->Height()));
    a->CalculateTicks();
    if (a->IsClipped()) (a->IsHorizontal() ? hClipped : vClipped) = true;
  }

  TRtGraphLayout L;
  L.ClientWidth = width();
  L.ClientHeight = height();
  L.DistanceBorderAxisLeft = FDistanceBorderAxisLeft;
  L.DistanceBorderAxisRight = FDistanceBorderAxisRight;
  L.DistanceBorderAxisTop = FDistanceBorderAxisTop;
  L.DistanceBorderAxisBottom = FDistanceBorderAxisBottom;
  // No scroll bars while rendering an image. A bar is wanted only when the zoom settings allow it
  // and an axis in that direction is clipped.
  const bool runTime = !FDoingImage;
  L.HScrollbarWanted = runTime && FZoom->HScrollbarVisible() && hClipped;
  L.VScrollbarWanted = runTime && FZoom->VScrollbarVisible() && vClipped;
  L.HScrollbarHeight = FHScrollBar->sizeHint().height();
  L.VScrollbarWidth = FVScrollbar->sizeHint().width();
  L.TitleVisible = FCaptionVisible && !FTitleRec.Caption.isEmpty();
  L.TitleHeight = FTitleRec.FHeight;
  L.CaptionDistanceBefore = FCaptionDistanceBefore;
  L.CaptionDistanceAfter = FCaptionDistanceAfter;
  // Alignment code for the layout: 0 left, 1 right, 2 centre (also for any other value). It is
  // mapped back after the layout.
  L.TitleAlignment = FCaptionAlignment == TAlignment::taLeftJustify    ? 0
                     : FCaptionAlignment == TAlignment::taRightJustify ? 1
                                                                       : 2;
  // docked and L.Legends share indexes, which are used when the origins are set back. Hidden and
  // free-floating legends take no space.
  std::vector<IRtGraphLegend*> docked;
  for (IRtGraphLegend* l : RelatedLegends()) {
    if (!l->LegendVisible() || l->LegendPosition() == TRtLegendPosition::FreeFloating) continue;
    l->PreparePaint();
    docked.push_back(l);
    L.Legends.push_back({l->LegendPosition(), l->LegendBounds()});
  }
  RtLayoutMargins(L);

  TRtAxis* const px = PrimaryXAxis();
  TRtAxis* const py = PrimaryYAxis();
  L.ZeroOrigin = FZeroOrigin;
  for (TRtAxis* a : Axes()) {
    TRtLayoutAxis la;
    la.Primary = a == px || a == py;
    // An axis crossing the other inside its range (that one starts below 0) takes no margin.
    la.AtCrossing = FZeroOrigin && la.Primary && px && py && (a == px ? py : px)->Start() < 0;
    la.Side = SideOf(a->Position());
    la.Visible = a->Visible();
    la.AutoSize = a->AutoSize();
    la.TicksPointToData = a->TicksPointToData();
    la.Band = AxisBand(*a);
    la.AxisThicknes = a->AxisThicknes();
    la.MajorTickLength = a->MajorTickLength();
    la.MajorTickThicknes = a->MajorTickThicknes();
    la.DistanceValuesAxis = a->DistanceValuesAxis();
    la.Overhang = AxisOverhang(*a);
    L.Axes.push_back(la);
  }
  // The bands fix each axis element. Auto-sized axes get their line and ticks from them, and their
  // overhang is measured again because the labels moved with the new ticks. RtLayoutDataArea then
  // uses those overhangs, and the lines are applied a second time.
  RtLayoutBands(L);
  for (std::size_t i = 0; i < Axes().size(); ++i) {
    TRtAxis* a = Axes()[i];
    if (!a->AutoSize()) continue;
    ApplyAxisLine(a, L.Axes[i]);
    L.Axes[i].Overhang = AxisOverhang(*a);
  }
  RtLayoutDataArea(L);
  for (std::size_t i = 0; i < Axes().size(); ++i) {
    TRtAxis* a = Axes()[i];
    if (a->AutoSize()) ApplyAxisLine(a, L.Axes[i]);
    // Every axis, auto-sized or not, drops its recalculation request here, which clears the axes'
    // share of NeedsLayout.
    a->ClearRecalculate();
  }
  if (FZeroOrigin) PlaceAtZeroOrigin(L);
  FDrawingArea = L.DrawingArea;
  FTitleRec.X = L.TitleX;
  FTitleRec.Y = L.TitleY;
  FTitleRec.Align = L.TitleAlignment == 0   ? TRtContentAlignment::TopLeft
                    : L.TitleAlignment == 1 ? TRtContentAlignment::TopRight
                                            : TRtContentAlignment::TopCenter;
  // Scroll bar geometry is set only for the screen; their visibility is applied at the end of
  // PaintContent.
  if (runTime) {
    FDoHScrollBar = L.ShowHScrollbar;
    FDoVScrollBar = L.ShowVScrollbar;
    if (FDoHScrollBar) FHScrollBar->setGeometry(L.HScrollbarRect);
    if (FDoVScrollBar) FVScrollbar->setGeometry(L.VScrollbarRect);
    UpdateScrollBars();
  }
  for (std::size_t i = 0; i < docked.size(); ++i)
    docked[i]->SetLegendOrigin(L.Legends[i].Bounds.left(), L.Legends[i].Bounds.top());

  // The check stops at the first mapping that changed.
  bool moved = FDrawingArea != areaBefore;
  for (std::size_t i = 0; i < Axes().size() && !moved; ++i)
    moved = !SameMapping(before[i], Axes()[i]->Mapping());
  // Pixel points depend only on the mappings: unchanged mappings keep them.
  if (moved) SeriesModified();
  FPainting = wasPainting;
  TRtAxis::SetCalculationRunning(wasRunning);
  // Emitted after the flags are restored, so handlers run outside the layout's FPainting bracket.
  for (TRtAxis* a : Axes()) Q_EMIT a->OnCalculated();
}

// Acts only when both primary axes are auto-sized members of Axes(). Each axis is placed to cross
// the other at the other's 0: an X range of -5 .. 5 puts the Y axis in the middle, and a range of
// 2 .. 8 puts it at 2, the nearer end.
void TRtGraph2D::PlaceAtZeroOrigin(TRtGraphLayout& L) {
  const auto at = [&](TRtAxis* a) {
    const auto it = std::find(Axes().begin(), Axes().end(), a);
    return it == Axes().end() || !a->AutoSize() ? nullptr
                                                : &L.Axes[std::size_t(it - Axes().begin())];
  };
  TRtAxis* const x = PrimaryXAxis();
  TRtAxis* const y = PrimaryYAxis();
  TRtLayoutAxis* const lx = at(x);
  TRtLayoutAxis* const ly = at(y);
  if (!lx || !ly) return;
  // Where the other axis has 0, or its nearer end when 0 lies outside its range.
  const auto zero = [](const TRtAxis* a) {
    return a->NumberToWorld(
        std::clamp(0.0, std::min(a->Start(), a->Stop()), std::max(a->Start(), a->Stop())));
  };
  RtLayoutZeroOrigin(*lx, *ly, float(x->Left()) + zero(x), float(y->Top()) + zero(y));
  for (const auto& [a, l] : {std::pair(x, lx), std::pair(y, ly)}) {
    a->SetBounds(l->Bounds.x(), l->Bounds.y(), l->Bounds.width(), l->Bounds.height());
    a->RemoveTickAt(0);
  }
}

// FResettingZoom makes HoldsZoom answer false while the axes take their new ranges.
void TRtGraph2D::ZoomReset() {
  FResettingZoom = true;
  for (TRtAxis* a : Axes()) a->RangeModified();
  FResettingZoom = false;
  SeriesModified();
}

bool TRtGraph2D::HoldsZoom() const {
  return FZoom->HoldOnNewData() && FZoom->Auto() && !FResettingZoom;
}

void TRtGraph2D::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The primary axes check their size first; a new layout is then asked for.
  for (TRtAxis* a : {PrimaryXAxis(), PrimaryYAxis()})
    if (a) a->CheckResize();
  Modified();
}

void TRtGraph2D::childEvent(QChildEvent* e) {
  QWidget::childEvent(e);
}

// ---- painting

void TRtGraph2D::TestPrimaryAxis() {
  // Creates any missing primary axis, at the bottom or the left, named with the first free number
  // (XAxis1, XAxis2, ...) among the descendants of the graph's parent, or of the graph when it has
  // none; then starts polling. PrepareContent calls this once.
  auto make = [this](bool h) {
    auto* a = new TRtAxis(this);
    const QString base = h ? "XAxis" : "YAxis";
    QObject* owner = parent() ? parent() : this;
    int n = 1;
    while (owner->findChild<QObject*>(base + QString::number(n))) ++n;
    a->setObjectName(base + QString::number(n));
    a->SetPosition(h ? TRtAxisPosition::Bottom : TRtAxisPosition::Left);
    a->SetCaption(h ? "X-Axis" : "Y-Axis");
    a->SetGraph(this);
    return a;
  };
  if (!PrimaryXAxis()) FPrimaryXAxis = make(true);
  if (!PrimaryYAxis()) FPrimaryYAxis = make(false);
  if (!FPollingTimer.isActive()) FPollingTimer.start();
}

void TRtGraph2D::SetHighQuality(QPainter& P, bool High) const {
  // The smoothing mode decides what High means: antialiasing for AntiAlias and HighQuality, smooth
  // pixmaps only for HighQuality, text antialiasing for any mode but None. High false turns all
  // three off.
  const bool aa = High && (FSmoothingMode == TRtSmoothingMode::AntiAlias ||
                           FSmoothingMode == TRtSmoothingMode::HighQuality);
  P.setRenderHint(QPainter::Antialiasing, aa);
  P.setRenderHint(QPainter::SmoothPixmapTransform,
                  High && FSmoothingMode == TRtSmoothingMode::HighQuality);
  P.setRenderHint(QPainter::TextAntialiasing, High && FSmoothingMode != TRtSmoothingMode::None);
}

// When an axis holds values beyond its shown range, drawing is cut at the data area edge on that
// side; e.g. X values 0 .. 100 shown 20 .. 50 cut both left and right. Sides with no cut keep the
// whole client. A twisted axis swaps which side is low. During a partial paint the clip is also
// intersected with the repaint region.
void TRtGraph2D::ClipToVisibleData(QPainter& P) const {
  bool any = false;
  for (TRtAxis* a : Axes()) any = any || a->IsClipped();
  if (!any) return;
  QRectF r(0, 0, width(), height());
  const QRectF& d = FDrawingArea;
  for (TRtAxis* a : Axes()) {
    if (!a->IsClipped()) continue;
    const bool lowCut = a->ValuesStart()<a->Start(), highCut = a->ValuesStop()> a->Stop();
    const bool fwdLowAtLeft = !a->Twisted();
    if (a->IsHorizontal()) {
      if (fwdLowAtLeft ? lowCut : highCut) r.setLeft(d.left());
      if (fwdLowAtLeft ? highCut : lowCut) r.setRight(d.right());
    } else {
      if (fwdLowAtLeft ? lowCut : highCut) r.setBottom(d.bottom());
      if (fwdLowAtLeft ? highCut : lowCut) r.setTop(d.top());
    }
  }
  P.setClipRect(r);
  if (FRepaintRegion) P.setClipRegion(*FRepaintRegion, Qt::IntersectClip);
}

void TRtGraph2D::PaintGrid(QPainter& P) {
  TRtAxis* x = PrimaryXAxis();
  TRtAxis* y = PrimaryYAxis();
  const QRectF& d = FDrawingArea;
  auto lines = [&](TRtAxis* a, TRtLineSettings* major, TRtLineSettings* minor, bool vertical) {
    if (!a || (!major->Visible() && !minor->Visible())) return;
    const QPen majorPen = GridPen(major), minorPen = GridPen(minor);
    // Ticks are in axis element coordinates; adding the element's Left (or Top) and rounding gives
    // whole widget pixels.
    const float off = vertical ? a->Left() : a->Top();
    for (int i = 0; i < a->Ticks().Count(); ++i) {
      const bool isMajor = a->MajorGridTick().GetValue(i);
      TRtLineSettings* s = isMajor ? major : minor;
      if (!s->Visible()) continue;
      P.setPen(isMajor ? majorPen : minorPen);
      const double t = std::round(a->Ticks().GetValue(i) + off);
      if (vertical)
        P.drawLine(QPointF(t, d.top()), QPointF(t, d.bottom()));
      else
        P.drawLine(QPointF(d.left(), t), QPointF(d.right(), t));
    }
  };
  lines(x, FMajorGridVertical, FMinorGridVertical, true);
  lines(y, FMajorGridHorizontal, FMinorGridHorizontal, false);
}

void TRtGraph2D::PrepareContent() {
  // Makes the primary axes on first use, polls the series when not updating, and runs a layout
  // when one is due.
  if (FOnce) {
    FOnce = false;
    TestPrimaryAxis();
  }
  if (PrimaryXAxis() && PrimaryYAxis()) {
    if (!Updating()) PollSeries();
    if (NeedsLayout()) {
      // Raised so that the layout stays due if Calculate returns early while updating.
      FRecalculate = true;
      Calculate();
    }
  }
}

void TRtGraph2D::PaintGr(QPainter& P) {
  const bool wasPainting = FPainting;
  FPainting = true;
  PrepareContent();
  PaintContent(P);
  FPainting = wasPainting;
}

void TRtGraph2D::PaintContent(QPainter& P) {
  const QRectF client(0, 0, width(), height());
  // Layer order: background, data area fill, title, grid, series curves (clipped), frame, axes in
  // their own element coordinates, series symbols (clipped again, so symbols lie over the axes),
  // then legends.
  SetHighQuality(P, false);
  if (RtAlpha(FBackColor) > 0) P.fillRect(client, RtQColor(FBackColor));
  if (FBackgroundGradient->Visible()) P.fillRect(client, FBackgroundGradient->GetBrush(client));
  const QRectF d = FDrawingArea;
  const QRectF inner(d.x(), d.y(), d.width() - 1, d.height() - 1);
  if (FDataAreaGradient->Visible())
    P.fillRect(inner, FDataAreaGradient->GetBrush(inner));
  else if (FDataAreaColor != FBackColor && RtAlpha(FDataAreaColor) > 0)
    P.fillRect(inner, RtQColor(FDataAreaColor));
  if (FCaptionVisible && !FTitleRec.Caption.isEmpty()) RtDrawRichCaption(FTitleRec, P);
  PaintGrid(P);

  P.save();
  ClipToVisibleData(P);
  SetHighQuality(P, true);
  for (TRtSeries* s : RelatedSeries()) {
    // An exception in one series skips that series; the others still paint.
    try {
      s->PaintGr(P);
    } catch (const std::exception&) {
    }
  }
  P.restore();

  SetHighQuality(P, true);
  if (FDataAreaFrame->Visible()) {
    P.setPen(FDataAreaFrame->GetPen());
    P.setBrush(Qt::NoBrush);
    P.drawRect(inner);
  }
  for (TRtAxis* a : Axes()) {
    if (!a->Visible()) continue;
    P.save();
    P.translate(a->Left(), a->Top());
    a->PaintGr(P);
    P.restore();
  }
  P.save();
  ClipToVisibleData(P);
  SetHighQuality(P, true);
  for (TRtSeries* s : RelatedSeries()) {
    try {
      s->DrawSymbols(P);
    } catch (const std::exception&) {
    }
  }
  P.restore();
  for (IRtGraphLegend* l : RelatedLegends()) {
    if (!l->LegendVisible()) continue;
    P.save();
    SetHighQuality(P, true);
    P.translate(l->LegendBounds().topLeft());
    l->PaintGr(P);
    P.restore();
  }
  SetHighQuality(P, false);
  if (!FDoingImage) {
    FHScrollBar->setVisible(FDoHScrollBar);
    FVScrollbar->setVisible(FDoVScrollBar);
  }
}

std::vector<double> TRtGraph2D::FrameKey() const {
  const QRectF& d = FDrawingArea;
  // Holds everything a partial paint relies on: client size, drawing area, scroll bars and, for
  // each axis, visibility, position, mapping, clipping and tick positions. Any difference from the
  // key saved at the last whole paint forces a whole paint.
  std::vector<double> k{double(width()),
                        double(height()),
                        d.x(),
                        d.y(),
                        d.width(),
                        d.height(),
                        double(FDoHScrollBar),
                        double(FDoVScrollBar),
                        double(Axes().size())};
  for (TRtAxis* a : Axes()) {
    const TRtAxisMapping m = a->Mapping();
    k.insert(k.end(),
             {double(a->Visible()), double(a->Left()), double(a->Top()), double(m.kind), m.Start,
              m.NormalizeConst, m.LogStart, double(m.Base), double(m.Length), double(m.Forward),
              double(a->IsClipped()), double(a->ValuesStart() < a->Start()),
              double(a->ValuesStop() > a->Stop()), double(a->Ticks().Count())});
    for (int i = 0; i < a->Ticks().Count(); ++i) k.push_back(a->Ticks().GetValue(i));
  }
  return k;
}

bool TRtGraph2D::CollectPart(QRegion& Part) {
  // False means a whole paint is needed: first paint, updating, a missing axis, no whole paint
  // yet, a pending layout, a changed frame, or a series that cannot report its damage. Polling can
  // itself make a layout due, so NeedsLayout is checked after it.
  if (FOnce || Updating() || !PrimaryXAxis() || !PrimaryYAxis() || FFrameKey.empty()) return false;
  PollSeries();
  if (NeedsLayout() || FrameKey() != FFrameKey) return false;
  for (TRtSeries* s : RelatedSeries())
    if (!s->TakeDamage(Part)) return false;
  if (FLegendsChanged) {
    // When legends changed, both their old rectangles and the new ones go into the part, so a
    // legend that moved is erased where it was.
    for (const QRect& r : FLegendRects) Part += r;
    for (IRtGraphLegend* l : RelatedLegends()) {
      if (!l->LegendVisible()) continue;
      l->PreparePaint();
      Part += l->LegendBounds();
    }
  }
  Part &= QRect(QPoint(0, 0), size());
  return true;
}

void TRtGraph2D::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // The buffer is sized in device pixels. A size change discards it, forces a whole paint and
  // cancels any held-back repaint.
  const QSize px = size() * dpr;
  const bool resized = FBuffer.size() != px;
  if (resized) {
    FBuffer = QImage(px, QImage::Format_ARGB32_Premultiplied);
    FBuffer.setDevicePixelRatio(dpr);
    FBufferDirty = true;
    FRepaintTimer.stop();
  }
  // While a held-back repaint is pending, other paints (a rubber band, an expose) show the
  // picture as it is; the timer brings the new one.
  const bool whole = FBufferDirty || NeedsLayout();
  if ((whole || FPartPending) && !FRepaintTimer.isActive()) {
    QElapsedTimer t;
    t.start();
    FBufferDirty = false;
    // Notices raised while the picture is painted are covered by this paint.
    const bool wasPainting = FPainting;
    FPainting = true;
    QRegion part;
    // When the whole is due or CollectPart refuses, the buffer is cleared to transparent and fully
    // repainted.
    const bool inPart = !whole && CollectPart(part);
    if (!inPart) FBuffer.fill(Qt::transparent);
    TRtPixelGridDevice grid(FBuffer);
    QPainter bp(&grid);
    if (inPart) {
      // Only what changed: cleared, then everything painted as in a whole paint but clipped to
      // it, with series leaving out pieces and symbols outside it.
      if (!part.isEmpty()) {
        // Source mode writes transparency outright, erasing the old pixels in the part; SourceOver
        // is then restored for normal drawing.
        bp.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : part) bp.fillRect(r, Qt::transparent);
        bp.setCompositionMode(QPainter::CompositionMode_SourceOver);
        bp.setClipRegion(part);
        // Points at the local region only while PaintContent runs; ClipToVisibleData intersects
        // its clip with it.
        FRepaintRegion = &part;
        PaintContent(bp);
        FRepaintRegion = nullptr;
      }
      ++FPartPaints;
    } else {
      PaintGr(bp);
      // The frame key and the cleared series damage are the base for later partial paints.
      FFrameKey = FrameKey();
      for (TRtSeries* s : RelatedSeries()) s->ClearDamage();
      ++FWholePaints;
    }
    bp.end();
    FPainting = wasPainting;
    FPartPending = FLegendsChanged = false;
    FLegendRects.clear();
    // The legend rectangles are kept so that a later legend change also clears where they were.
    for (IRtGraphLegend* l : RelatedLegends())
      if (l->LegendVisible()) FLegendRects.push_back(l->LegendBounds());
    // The time spent painting feeds the pacing in SchedulePaint.
    NotePaintLength(t.nsecsElapsed() / 1e6);
  }
  QPainter p(this);
  p.drawImage(0, 0, FBuffer);
  if (FZoomDragging) {
    // A dotted rectangle through both corners that shows on any picture: black dots on a white
    // line. The next paint of the widget takes it away.
    const QRect band = RubberBand();
    // One pixel smaller because drawRect with a one-pixel pen covers one more pixel in each
    // direction.
    const QRect outline(band.topLeft(), band.size() - QSize(1, 1));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(outline);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(outline);
  }
}

QImage TRtGraph2D::RenderImage() {
  const bool wasPainting = FPainting;
  FPainting = true;
  PrepareContent();
  // The picture is shifted left by the vertical bar's width and cut short by the horizontal bar's
  // height; it is at least 1 x 1.
  const int left = FDoVScrollBar ? FVScrollbar->width() : 0;
  const int bottom = FDoHScrollBar ? FHScrollBar->height() : 0;
  QImage img(std::max(width() - left, 1), std::max(height() - bottom, 1),
             QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  TRtPixelGridDevice grid(img);
  QPainter p(&grid);
  p.translate(-left, 0);
  PaintContent(p);
  p.end();
  FPainting = wasPainting;
  return img;
}

bool TRtGraph2D::SaveImage(QIODevice& Stream, int Format, QString* Error) {
  auto fail = [Error](const QString& why) {
    if (Error) *Error = why;
    return false;
  };
  // Format 1 BMP, 2 JPEG, 3 PNG, 4 GIF, 5 TIFF. Any other number fails, as does a format for which
  // Qt has no writer; the reason goes to Error.
  if (Format < 1 || Format > 5) return fail("no such image format");
  const QByteArray fmt = kImageFormats[Format];
  if (!QImageWriter::supportedImageFormats().contains(fmt.toLower()))
    return fail(QString("the %1 format is not available").arg(QString::fromLatin1(fmt)));
  QImage img = RenderImage();
  // BMP and JPEG are written opaque, with the picture drawn over white.
  if (Format == 1 || Format == 2) {
    QImage opaque(img.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter p(&opaque);
    p.drawImage(0, 0, img);
    p.end();
    img = opaque;
  }
  QImageWriter w(&Stream, fmt);
  if (!w.write(img)) return fail(w.errorString());
  return true;
}

bool TRtGraph2D::SaveImageToFile(const QString& FileName, QString* Error) {
  const QString ext = QFileInfo(FileName).suffix().toLower();
  // The format comes from the extension, case-insensitive; an unknown or missing extension gives
  // PNG.
  const int fmt = ext == "bmp"                      ? 1
                  : (ext == "jpg" || ext == "jpeg") ? 2
                  : ext == "gif"                    ? 4
                  : (ext == "tif" || ext == "tiff") ? 5
                                                    : 3;
  QFile f(FileName);
  if (!f.open(QIODevice::WriteOnly)) {
    if (Error) *Error = f.errorString();
    return false;
  }
  bool ok = SaveImage(f, fmt, Error);
  if (ok && !f.flush()) {
    ok = false;
    if (Error) *Error = f.errorString();
  }
  f.close();
  // A failed write or flush removes the partly written file.
  if (!ok) f.remove();
  return ok;
}

bool TRtGraph2D::SaveImageReporting(const QString& FileName) {
  QString why;
  if (SaveImageToFile(FileName, &why)) return true;
  const QString text = QString("The image could not be saved to %1: %2").arg(FileName, why);
  // The message goes to OnImageNotSaved when set, otherwise to a warning box.
  if (OnImageNotSaved)
    OnImageNotSaved(text);
  else
    QMessageBox::warning(this, "Save image", text);
  return false;
}

void TRtGraph2D::SaveImageDialog() {
  QString filter;
  QString name = QFileDialog::getSaveFileName(
      this, "Save image", QString(), "PNG image (*.png);;BMP image (*.bmp);;JPEG image (*.jpg)",
      &filter);
  if (name.isEmpty()) return;
  // The extension of the chosen filter is added only when the name has none.
  if (QFileInfo(name).suffix().isEmpty())
    name += filter.contains("bmp") ? ".bmp" : filter.contains("jpg") ? ".jpg" : ".png";
  SaveImageReporting(name);
}

void TRtGraph2D::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QAction* save = menu.addAction("Save image...");
  if (menu.exec(e->globalPos()) == save) SaveImageDialog();
}

// ---- queries

bool TRtGraph2D::MouseInDataArea(QPoint Pos) const {
  const QRectF& d = FDrawingArea;
  // Points on the edges count as inside.
  return Pos.x() >= d.left() && Pos.x() <= d.right() && Pos.y() >= d.top() && Pos.y() <= d.bottom();
}

TRtFindSeriesPointResult TRtGraph2D::FindSeriesPoint(int MouseX, int MouseY) const {
  TRtFindSeriesPointResult r;
  const auto& list = RelatedSeries();
  // Searched from the last series to the first; after SortLayers that is the highest layer first,
  // which PaintContent draws on top, so the topmost visible hit wins.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    TRtSeries* s = *it;
    if (!s->SeriesVisible()) continue;
    const int i = s->FindPoint(float(MouseX), float(MouseY));
    if (i < 0) continue;
    r.Found = true;
    r.InSeries = s;
    // For a function series the result is the curve's value at the mouse X, with Index -1. For
    // other series it is the found point's values passed through the series' transforms.
    if (s->inherits("TRtFunctionSeries") && s->XAxis()) {
      r.Index = -1;
      r.X = s->XAxis()->WorldToNumber(float(MouseX));
      r.Y = s->GetY(r.X);
    } else {
      r.Index = i;
      r.X = s->TransformX(i, s->XVector()->GetValue(i));
      r.Y = s->TransformY(i, s->YVector()->GetValue(i));
    }
    return r;
  }
  // Nothing found: r keeps its defaults.
  return r;
}
