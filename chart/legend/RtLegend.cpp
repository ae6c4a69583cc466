/*
 * Implements the chart legend: TRtCustomLegend holds the box, title and entry settings, and
 * TRtLegend adds the position, an explicit order, caption colours and dragging. Setters record an
 * undo step and then either Repaint, which tells the graph, or Modified, which also sets
 * FRecalculate. PaintGr calls PreparePaint, which, only when FRecalculate is set and the graph is
 * not updating, collects the entries, measures their captions and the item height, arranges
 * everything through RtArrangeLegend and sets caption colours before the box, title and entries
 * are drawn. AttachGraph and DetachGraph register the legend with a graph, hand the graph's undo
 * stack down to the fonts, frame and gradient, and drop the graph when its object is destroyed.
 */
#include "chart/legend/RtLegend.h"

#include <algorithm>
#include <cmath>

#include "chart/io/RtClassRegistry.h"
#include "chart/series/RtSeries.h"

RT_REGISTER_CLASS(TRtLegend)

namespace {

TRtFont* MakeFont(QObject* Owner, const char* Name, float Size, bool Bold, TRtColor Color) {
  auto* f = new TRtFont(Owner);
  // The defaults are set with the font's signals blocked, so no change notices come from a fresh
  // font.
  const QSignalBlocker block(f);
  f->setObjectName(QString::fromLatin1(Name));
  f->SetName(QStringLiteral("Arial"));
  f->SetSize(Size);
  if (Bold) f->SetStyle(TRtFontStyle::Bold);
  f->SetFillColor(Color);
  return f;
}

bool IsDocked(TRtLegendPosition p) {
  return p != TRtLegendPosition::FreeFloating;
}

void ApplySmoothing(QPainter& P, const TRtGraphBase* Graph) {
  // Without a graph, HighQuality applies; AntiAlias and HighQuality smooth shapes, only
  // HighQuality smooths pixmaps, and text is always smoothed.
  const TRtSmoothingMode m = Graph ? Graph->SmoothingMode() : TRtSmoothingMode::HighQuality;
  const bool smooth = m == TRtSmoothingMode::AntiAlias || m == TRtSmoothingMode::HighQuality;
  P.setRenderHint(QPainter::Antialiasing, smooth);
  P.setRenderHint(QPainter::TextAntialiasing, true);
  P.setRenderHint(QPainter::SmoothPixmapTransform, m == TRtSmoothingMode::HighQuality);
}

}  // namespace

// ---- TRtCustomLegend

TRtCustomLegend::TRtCustomLegend(QObject* AOwner)
    : QObject(AOwner),
      FFont(MakeFont(this, "Font", 9, false, RtColors::Black)),
      FCaptionFont(MakeFont(this, "CaptionFont", 11, true, RtControlTextColor())),
      FBackgroundGradient(new TRtGradientSettings(this)),
      FFrame(new TRtLineSettings(this)) {
  FBackgroundGradient->setObjectName(QStringLiteral("BackgroundGradient"));
  FFrame->setObjectName(QStringLiteral("Frame"));
  {
    const QSignalBlocker block(FFrame);
    FFrame->SetColor(RtWindowFrameColor());
  }
  FCaptionRec.Font = FCaptionFont;
  FCaptionRec.Align = TRtContentAlignment::TopCenter;
  // A font change that alters text size rebuilds the layout; any other change only repaints.
  for (TRtFont* f : {FFont, FCaptionFont}) {
    connect(f, &TRtFont::NeedsResize, this, [this] { Modified(); });
    connect(f, &TRtFont::NeedsInvalidate, this, [this] { Repaint(); });
  }
  // The gradient decides whether a shadow is drawn, and so the size.
  connect(FBackgroundGradient, &TRtStyleObject::Changed, this, [this] { Modified(); });
  // The frame is drawn inside the bounds and does not enter the layout, so it only repaints.
  connect(FFrame, &TRtStyleObject::Changed, this, [this] { Repaint(); });
}

TRtCustomLegend::~TRtCustomLegend() {
  // Destruction removes the legend from its graph's list.
  DetachGraph();
}

void TRtCustomLegend::Record(const char* Comment, const char* PropName) {
  // Each setter calls this before it changes the field.
  if (Recording()) FUndoStack->PushProperty(this, QString::fromUtf8(Comment), PropName);
}

void TRtCustomLegend::Repaint() {
  if (FGraph) FGraph->LegendChanged();
}

void TRtCustomLegend::Modified() {
  // Only marks the layout stale; the next PreparePaint rebuilds it.
  FRecalculate = true;
  Repaint();
}

void TRtCustomLegend::SetGraph(TRtGraphBase* Graph) {
  if (Graph == FGraph) return;
  Record("Legend graph", "Graph");
  AttachGraph(Graph);
}

void TRtCustomLegend::AttachGraph(TRtGraphBase* Graph) {
  TRtGraphBase* old = FGraph;
  // DetachGraph clears FGraph, so the old graph is kept to notify it: a visible docked legend took
  // space from it, so it lays out again, and in any case it repaints.
  DetachGraph();
  if (old && FVisible && IsDocked(LegendPosition())) old->Modified();
  if (old) old->Invalidate();
  FGraph = Graph;
  if (FGraph) {
    FGraph->AddLegend(this);
    // Kept so that DetachGraph can cut it; when the graph object is destroyed, only the pointer
    // and entries are dropped, without calling RemoveLegend on it.
    fGraphConnection = connect(FGraph->GraphObject(), &QObject::destroyed, this, [this] {
      FGraph = nullptr;
      FItems.clear();
    });
    // A graph without an undo stack leaves the legend's current one in place.
    if (FGraph->UndoStack()) SetUndoStack(FGraph->UndoStack());
  }
  Modified();
}

void TRtCustomLegend::DetachGraph() {
  if (!FGraph) return;
  // Disconnecting first keeps a later destruction of this graph from clearing the fields while
  // attached to another.
  disconnect(fGraphConnection);
  FGraph->RemoveLegend(this);
  FGraph = nullptr;
  FItems.clear();
}

void TRtCustomLegend::SetUndoStack(TRtUndoStack* Stack) {
  // The style objects share the stack, so their changes land in the same undo history.
  FUndoStack = Stack;
  FFont->SetUndoStack(Stack);
  FCaptionFont->SetUndoStack(Stack);
  FFrame->SetUndoStack(Stack);
  FBackgroundGradient->SetUndoStack(Stack);
}

// ---- element

void TRtCustomLegend::SetLeft(int v) {
  if (v == FLeft) return;
  FLeft = v;
  // Moving only repaints and records no undo step.
  Repaint();
}

void TRtCustomLegend::SetTop(int v) {
  if (v == FTop) return;
  FTop = v;
  Repaint();
}

// Sets the origin silently: no repaint, no undo step.
void TRtCustomLegend::SetLegendOrigin(int ALeft, int ATop) {
  FLeft = ALeft;
  FTop = ATop;
}

void TRtCustomLegend::SetSize(int AWidth, int AHeight) {
  if (AWidth == FBoundsWidth && AHeight == FBoundsHeight) return;
  FBoundsWidth = AWidth;
  FBoundsHeight = AHeight;
  // Sizing itself happens while the graph lays out or paints: no notice then.
  if (!FSetting) Modified();
}

void TRtCustomLegend::SetVisible(bool v) {
  if (v == FVisible) return;
  Record("Legend visible", "Visible");
  FVisible = v;
  // A docked legend takes space from the graph, so showing or hiding it lays the graph out again.
  if (FGraph && IsDocked(LegendPosition())) FGraph->Modified();
  Repaint();
}

void TRtCustomLegend::SetAutoSize(bool v) {
  ChangeLayout(FAutoSize, v, "Legend auto size", "AutoSize");
}

// ---- entries

void TRtCustomLegend::SetColumns(int v) {
  // Values below 1 become 1: 0 and -3 both give 1 column.
  ChangeLayout(FColumns, std::max(v, 1), "Legend number of columns", "Columns");
}

void TRtCustomLegend::SetRows(int v) {
  ChangeLayout(FRows, std::max(v, 1), "Legend number of rows", "Rows");
}

void TRtCustomLegend::SetItemsOrder(TRtItemsOrder v) {
  ChangeLayout(FItemsOrder, v, "Legend items order by row/column", "ItemsOrder");
}

void TRtCustomLegend::SetItemWidth(float v) {
  ChangeLayout(FItemWidth, v, "Legend item width", "ItemWidth");
}

void TRtCustomLegend::SetItemHeight(float v) {
  ChangeLayout(FItemHeightSet, v, "Legend items height", "ItemHeight");
}

void TRtCustomLegend::SetDistanceItemCaption(float v) {
  ChangeLayout(FDistanceItemCaption, v, "Distance between legend items and caption",
               "DistanceItemCaption");
}

void TRtCustomLegend::SetDistanceBetweenLines(float v) {
  ChangeLayout(FDistanceBetweenLines, v, "Distance between legend item lines",
               "DistanceBetweenLines");
}

void TRtCustomLegend::SetDistanceBetweenColumns(float v) {
  ChangeLayout(FDistanceBetweenColumns, v, "Distance between legend item columns",
               "DistanceBetweenColumns");
}

void TRtCustomLegend::SetDistanceToBorder(float v) {
  ChangeLayout(FDistanceToBorder, v, "Distance of legend items to border", "DistanceToBorder");
}

// ---- title

void TRtCustomLegend::SetCaption(const QString& v) {
  ChangeLayout(FCaptionRec.Caption, v, "Legend caption", "Caption");
}

void TRtCustomLegend::SetCaptionVisible(bool v) {
  ChangeLayout(FCaptionVisible, v, "Legend caption visibility", "CaptionVisible");
}

void TRtCustomLegend::SetCaptionAlignment(TAlignment v) {
  ChangeLayout(FCaptionAlignment, v, "Legend caption alignment", "CaptionAlignment");
}

void TRtCustomLegend::SetCaptionDistanceBefore(float v) {
  ChangeLayout(FCaptionDistanceBefore, v, "Distance before legend caption",
               "CaptionDistanceBefore");
}

void TRtCustomLegend::SetCaptionDistanceAfter(float v) {
  ChangeLayout(FCaptionDistanceAfter, v, "Distance after legend caption", "CaptionDistanceAfter");
}

// ---- box

void TRtCustomLegend::SetBackColor(TRtColor v) {
  // The background's opacity decides whether a shadow is drawn, and so the size.
  ChangeLayout(FBackColor, v, "Legend back color", "BackColor");
}

void TRtCustomLegend::SetDropShadow(bool v) {
  ChangeLayout(FDropShadow, v, "Drop shadow below legend", "DropShadow");
}

void TRtCustomLegend::SetBorderStyle(bool& Field, bool v, const char* Comment,
                                     const char* PropName) {
  if (Field == v) return;
  // The border style and the frame line it hides are undone together.
  const TRtUndoGroupScope group(v && FFrame->Visible() ? FUndoStack.data() : nullptr,
                                QString::fromUtf8(Comment));
  Record(Comment, PropName);
  Field = v;
  // Turning a style on hides the frame; turning it off does not show it again.
  if (v) FFrame->SetVisible(false);
  Repaint();
}

void TRtCustomLegend::SetBorderRaised(bool v) {
  SetBorderStyle(FBorderRaised, v, "Legend border raised drawing", "BorderRaised");
}

void TRtCustomLegend::SetBorderLowered(bool v) {
  SetBorderStyle(FBorderLowered, v, "Legend border lowered drawing", "BorderLowered");
}

void TRtCustomLegend::SetCornerRounding(float v) {
  if (v == FCornerRounding) return;
  Record("Legend border corner rounding radius", "CornerRounding");
  FCornerRounding = v;
  Repaint();
}

bool TRtCustomLegend::ShadowDrawn() const {
  // A shadow needs DropShadow and either a mostly opaque back colour or a visible gradient: alpha
  // 128 without a gradient draws none.
  return FDropShadow && (RtAlpha(FBackColor) >= 200 || FBackgroundGradient->Visible());
}

// ---- collecting, measuring, arranging

bool TRtCustomLegend::ShowsInLegend(TRtSeries* s) const {
  if (!FGraph || !s || !FGraph->HasSeries(s)) return false;
  // A series that merges its entry into another keeps its own entry as well.
  if (s->IncludeInLegend() && s->SeriesVisible()) return true;
  for (TRtSeries* o : FGraph->RelatedSeries())
    if (o != s && o->MergeLegendItemWith() == s && o->SeriesVisible()) return true;
  return false;
}

void TRtCustomLegend::AppendItem(TRtSeries* s) {
  // Duplicates are ignored, so items placed earlier by TRtLegend keep their place and later passes
  // append only the rest.
  if (std::find(FItems.begin(), FItems.end(), s) == FItems.end()) FItems.push_back(s);
}

void TRtCustomLegend::CollectItems() {
  // Entries follow the graph's order of related series.
  for (TRtSeries* s : FGraph->RelatedSeries())
    if (ShowsInLegend(s)) AppendItem(s);
}

void TRtCustomLegend::MeasureItemHeight() {
  // The height is the largest of the set height, the rounded height of "M" in Font, and each
  // series' item height: set 12, "M" 14.6 rounded to 15, series at most 10 gives 15.
  FItemHeight = FItemHeightSet;
  TRtRichCaptionRec m;
  m.Font = FFont;
  m.Caption = QStringLiteral("M");
  RtMeasureRichCaption(m);
  FItemHeight = std::max(FItemHeight, float(std::lround(m.FHeight)));
  // With no entries, all related series count, so the height does not fall back to the set height
  // alone.
  const std::vector<TRtSeries*>& from = FItems.empty() ? FGraph->RelatedSeries() : FItems;
  for (TRtSeries* s : from) FItemHeight = std::max(FItemHeight, float(s->GetItemHeight()));
}

void TRtCustomLegend::Arrange() {
  TRtLegendLayoutInput in;
  for (const TRtRichCaptionRec& r : FLegendCaptions) in.Captions.emplace_back(r.FWidth, r.FHeight);
  in.ItemHeight = FItemHeight;
  in.ItemWidth = FItemWidth;
  in.DistanceItemCaption = FDistanceItemCaption;
  in.DistanceBetweenLines = FDistanceBetweenLines;
  in.DistanceBetweenColumns = FDistanceBetweenColumns;
  in.DistanceToBorder = FDistanceToBorder;
  in.Rows = FRows;
  in.Columns = FColumns;
  in.ItemsOrder = FItemsOrder;
  // The title font is assigned again before measuring, so the record always measures with
  // FCaptionFont.
  FCaptionRec.Font = FCaptionFont;
  RtMeasureRichCaption(FCaptionRec);
  // The title takes space only when it is also drawn, matching the check in PaintGr.
  in.TitleShown = FCaptionVisible && !FCaptionRec.Caption.isEmpty();
  in.Title = QSizeF(FCaptionRec.FWidth, FCaptionRec.FHeight);
  in.TitleAlignment = FCaptionAlignment;
  in.CaptionDistanceBefore = FCaptionDistanceBefore;
  in.CaptionDistanceAfter = FCaptionDistanceAfter;
  in.AutoSize = FAutoSize;
  in.ActualWidth = FBoundsWidth;
  in.DropShadow = ShadowDrawn();
  const TRtLegendLayout out = RtArrangeLegend(in);

  FItemRects = out.ItemRects;
  // Captions and item rectangles share the entry index with FItems.
  for (int i = 0; i < FLegendCaptions.Count(); ++i) {
    TRtRichCaptionRec& r = FLegendCaptions.GetValue(i);
    r.X = float(out.CaptionPoints[std::size_t(i)].x());
    r.Y = float(out.CaptionPoints[std::size_t(i)].y());
  }
  FCaptionRec.X = float(out.TitlePoint.x());
  FCaptionRec.Y = float(out.TitlePoint.y());
  // Left and right map to the top row's left and right; anything else centres.
  FCaptionRec.Align = FCaptionAlignment == TAlignment::taLeftJustify ? TRtContentAlignment::TopLeft
                      : FCaptionAlignment == TAlignment::taRightJustify
                          ? TRtContentAlignment::TopRight
                          : TRtContentAlignment::TopCenter;
  FWidth = out.Width;
  FHeight = out.Height;
  if (FAutoSize) {
    // FSetting keeps SetSize from calling Modified, and so notifying the graph, in the middle of
    // painting.
    FSetting = true;
    SetSize(out.Size.width(), out.Size.height());
    FSetting = false;
  }
}

void TRtCustomLegend::PreparePaint() {
  // A legend created as a child of a graph attaches itself on its first paint.
  if (!FGraph)
    if (auto* g = dynamic_cast<TRtGraphBase*>(parent())) AttachGraph(g);
  // While the graph updates or nothing changed, the last layout is reused.
  if (!FGraph || FGraph->Updating() || !FRecalculate) return;
  // A: entries and their measured captions.
  FItems.clear();
  FLegendCaptions.Clear();
  CollectItems();
  for (int i = 0; i < int(FItems.size()); ++i) {
    TRtSeries* s = FItems[std::size_t(i)];
    // The handler may replace the caption; i is the entry's position in the legend.
    TRtLegendItemCaptionEventArgs args{s->Caption(), i};
    if (OnGetLegendItemCaption) OnGetLegendItemCaption(s, args);
    TRtRichCaptionRec r;
    r.Caption = args.Caption;
    r.Font = FFont;
    r.Align = TRtContentAlignment::MiddleLeft;
    r.Angle = 0;
    r.FColorOverride = 0;
    RtMeasureRichCaption(r);
    FLegendCaptions.Add(r);
  }
  // The order matters: Arrange needs the measured captions and item height, and the caption
  // colours need captions built in step with FItems.
  MeasureItemHeight();  // B
  Arrange();            // C
  SetCaptionColors();   // D
  FRecalculate = false;
}

// ---- drawing

void TRtCustomLegend::DrawBox(QPainter& P) {
  // A frame narrower than 1 still reserves 1 pixel.
  const float p = std::max(FFrame->Width(), 1.0f);
  // The frame inside the bounds: a frame of odd width is drawn on the pixel row of its whole
  // coordinate (chart/draw/RtPixelGrid.h), one of even width between two rows.
  const float o = std::floor(p / 2);
  // With a frame of width 3 and bounds of 100 by 50, o is 1 and the box is 96 by 46 at (1, 1); a
  // shadow shrinks it to 91 by 42.
  QRectF box(o, o, FBoundsWidth - 1 - p, FBoundsHeight - 1 - p);
  const bool shadow = ShadowDrawn();
  // The shadow is the box moved 5 right and 4 down, so the box gives up that room.
  if (shadow) box.adjust(0, 0, -5, -4);
  const qreal r = FCornerRounding;
  P.save();
  if (shadow) {
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0, 0, 0, 90));
    P.drawRoundedRect(box.translated(5, 4), r, r);
  }
  const QRectF client(0, 0, FBoundsWidth, FBoundsHeight);
  P.setPen(Qt::NoPen);
  // The gradient spans the whole bounds, not the smaller box.
  P.setBrush(FBackgroundGradient->Visible() ? FBackgroundGradient->GetBrush(client)
                                            : QBrush(RtQColor(FBackColor)));
  P.drawRoundedRect(box, r, r);
  if (FBorderRaised || FBorderLowered) {
    const QColor light(255, 255, 255), dark(128, 128, 128);
    // Raised draws light top-left and dark bottom-right, lowered the reverse; with both set,
    // raised decides the colours.
    const QColor topLeft = FBorderRaised ? light : dark;
    const QColor bottomRight = FBorderRaised ? dark : light;
    const QPolygonF upper({box.bottomLeft(), box.topLeft(), box.topRight()});
    const QPolygonF lower({box.topRight(), box.bottomRight(), box.bottomLeft()});
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(topLeft, p));
    P.drawPolyline(upper);
    P.setPen(QPen(bottomRight, p));
    P.drawPolyline(lower);
  }
  if (FFrame->Visible()) {
    P.setBrush(Qt::NoBrush);
    P.setPen(FFrame->GetPen(box));
    P.drawRoundedRect(box, r, r);
  }
  P.restore();
}

void TRtCustomLegend::PaintGr(QPainter& Canvas) {
  PreparePaint();
  Canvas.save();
  ApplySmoothing(Canvas, FGraph);
  DrawBox(Canvas);
  if (FCaptionVisible && !FCaptionRec.Caption.isEmpty()) RtDrawRichCaption(FCaptionRec, Canvas);
  // Taking the smallest count keeps a partly rebuilt layout from indexing past any of the three
  // lists.
  const int n = std::min({int(FItems.size()), int(FItemRects.size()), FLegendCaptions.Count()});
  for (int i = 0; i < n; ++i) {
    TRtSeries* s = FItems[std::size_t(i)];
    // Entries wait for the next collection while the graph updates; gone series are skipped.
    if (!FGraph || !FGraph->HasSeries(s)) continue;
    const QRect rect = FItemRects[std::size_t(i)];
    Canvas.save();
    // Clipping keeps item drawing inside its rectangle; the caption is drawn after the restore,
    // outside the clip.
    Canvas.setClipRect(rect, Qt::IntersectClip);
    if (OnDrawLegendItem) {
      TRtLegendItemDrawArgs args{&Canvas, rect, i};
      OnDrawLegendItem(s, args);
    } else {
      s->DrawMergedItems(Canvas, QRectF(rect));
    }
    Canvas.restore();
    RtDrawRichCaption(FLegendCaptions.GetValue(i), Canvas);
  }
  Canvas.restore();
}

// ---- TRtLegend

TRtLegend::TRtLegend(QObject* AOwner) : TRtCustomLegend(AOwner) {}

void TRtLegend::SetGraphComponent(QObject* v) {
  // An object that is not a graph gives null and detaches the legend.
  SetGraph(dynamic_cast<TRtGraphBase*>(v));
}

void TRtLegend::Modified() {
  FRecalculate = true;
  // A docked legend's size changes the graph's free area, so the graph lays out again.
  if (FGraph && IsDocked(FPosition)) FGraph->Modified();
  Repaint();
}

void TRtLegend::SetPosition(TRtLegendPosition v) {
  if (v == FPosition) return;
  // Leaving FreeFloating records Left, Top, ItemsOrder and Position together in one group.
  if (FPosition == TRtLegendPosition::FreeFloating && Recording()) {
    const TRtUndoGroupScope group(FUndoStack.data(), QStringLiteral("Legend position"));
    for (const char* name : {"Left", "Top", "ItemsOrder", "Position"})
      Record("Legend position", name);
  } else {
    Record("Legend position", "Position");
  }
  FPosition = v;
  // Centred top and bottom positions order by row, the other docked ones by column, and
  // FreeFloating keeps the order.
  switch (v) {
    case TRtLegendPosition::BottomCenterOfGraph:
    case TRtLegendPosition::BottomCenterOfAxis:
    case TRtLegendPosition::TopCenterOfGraph:
    case TRtLegendPosition::TopCenterOfAxis:
      FItemsOrder = TRtItemsOrder::ByRow;
      break;
    case TRtLegendPosition::FreeFloating:
      break;
    default:
      FItemsOrder = TRtItemsOrder::ByColumn;
      break;
  }
  FRecalculate = true;
  // Both the old and the new position may take space from the graph, so it always lays out again.
  if (FGraph) FGraph->Modified();
  Repaint();
}

void TRtLegend::SetItemsOrderList(const QStringList& v) {
  ChangeLayout(FItemsOrderList, v, "Legend items order list", "ItemsOrderList");
}

void TRtLegend::SetLegendCaptionColorFrom(TRtLegendCaptionColorFrom v) {
  ChangeLayout(FLegendCaptionColorFrom, v, "Legend caption color source", "LegendCaptionColorFrom");
}

void TRtLegend::CollectItems() {
  // Names in FItemsOrderList come first, matched case-insensitively against series object names;
  // the base pass then appends the rest.
  for (const QString& name : FItemsOrderList)
    for (TRtSeries* s : FGraph->RelatedSeries())
      if (s->objectName().compare(name, Qt::CaseInsensitive) == 0 && ShowsInLegend(s))
        AppendItem(s);
  TRtCustomLegend::CollectItems();
}

void TRtLegend::SetCaptionColors() {
  for (int i = 0; i < FLegendCaptions.Count(); ++i) {
    // FItems and FLegendCaptions were filled in step, so the same index names the series.
    const TRtSeries* s = FItems[std::size_t(i)];
    // 0 stays when the source is neither line nor area colour.
    TRtColor c = 0;
    if (FLegendCaptionColorFrom == TRtLegendCaptionColorFrom::SeriesLineColor)
      c = s->Line()->Color();
    else if (FLegendCaptionColorFrom == TRtLegendCaptionColorFrom::SeriesAreaForeColor)
      c = s->Area()->ForeColor();
    FLegendCaptions.GetValue(i).FColorOverride = c;
  }
}

bool TRtLegend::LegendMousePress(QPoint Pos, Qt::MouseButtons Buttons,
                                 Qt::KeyboardModifiers Modifiers) {
  // Dragging starts only for a visible free-floating legend, a press inside its bounds and a shift
  // state exactly equal to FStartMoveKeys.
  if (!FGraph || !FVisible || FPosition != TRtLegendPosition::FreeFloating ||
      !LegendBounds().contains(Pos) || RtShiftState(Buttons, Modifiers) != FStartMoveKeys)
    return false;
  // Left and Top are recorded once at the start of a drag, not on each move.
  if (Recording()) {
    const TRtUndoGroupScope group(FUndoStack.data(), QStringLiteral("Legend position"));
    Record("Legend position", "Left");
    Record("Legend position", "Top");
  }
  FDragging = true;
  FDragStart = Pos;
  FOldLocation = QPoint(FLeft, FTop);
  if (OnStartFreeFloating) OnStartFreeFloating(this);
  return true;
}

void TRtLegend::LegendMouseMove(QPoint Pos) {
  if (!FDragging) return;
  // The offset is measured from the press: pressed at (10, 20) with the legend at (100, 50),
  // moving to (15, 18) gives (105, 48).
  FLeft = FOldLocation.x() + (Pos.x() - FDragStart.x());
  FTop = FOldLocation.y() + (Pos.y() - FDragStart.y());
  Repaint();
}

void TRtLegend::LegendMouseRelease(QPoint Pos) {
  if (!FDragging) return;
  // The release position is applied before the drag ends.
  LegendMouseMove(Pos);
  FDragging = false;
}
