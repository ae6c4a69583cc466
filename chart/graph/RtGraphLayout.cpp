/*
 * Computes the graph's geometry in plain numbers on one TRtGraphLayout. RtLayoutMargins sets
 * margins from border distances, scroll bars, title and legends. RtLayoutBands then stacks each
 * auto-sized axis band inward from those margins, using the Band and Overhang values
 * RtAxisBandThickness and RtAxisOverhang produce. RtLayoutDataArea needs the innermost axis of
 * each side that RtLayoutBands records; it fits the margins to axis lines and overhangs, stretches
 * axes over the data area and places title, scroll bars and legends. RtLayoutZeroOrigin moves two
 * axis bands onto a crossing point.
 */
#include "chart/graph/RtGraphLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The 1e-6 keeps float noise from rounding up: 12.0000001 gives 12, while 12.01 gives 13.
int Ceil(double v) {
  return int(std::ceil(v - 1e-6));
}

// FreeFloating belongs to no side, so such a legend takes no margin.
bool IsBottom(TRtLegendPosition p) {
  return p == TRtLegendPosition::BottomCenterOfGraph || p == TRtLegendPosition::BottomCenterOfAxis;
}
bool IsTop(TRtLegendPosition p) {
  return p == TRtLegendPosition::TopCenterOfGraph || p == TRtLegendPosition::TopCenterOfAxis;
}
bool IsLeft(TRtLegendPosition p) {
  return p == TRtLegendPosition::LeftCenterOfGraph || p == TRtLegendPosition::LeftCenterOfAxis ||
         p == TRtLegendPosition::LeftTopOfAxis;
}
bool IsRight(TRtLegendPosition p) {
  return p == TRtLegendPosition::RightCenterOfGraph || p == TRtLegendPosition::RightCenterOfAxis ||
         p == TRtLegendPosition::RightTopOfAxis;
}

}  // namespace

float RtAxisBandThickness(const TRtAxisBandInput& A) {
  // For thickness 2, distance 3, ticks 5 and labels 10 wide at distance 2, with no caption: 1 + 3
  // + 5 + 2 + 10 = 21. A caption adds its space plus the caption distance, or the label distance
  // when there are no labels.
  float f = float(Ceil(A.AxisThicknes / 2)) + A.DistanceToBorder + A.MajorTickLength;
  const bool labels = A.LabelExtent > 0;
  if (labels) f += A.DistanceAxisLabels + A.LabelExtent;
  if (A.CaptionSpace > 0)
    f += A.CaptionSpace + (labels ? A.DistanceNumbersCaption : A.DistanceAxisLabels);
  // An exponent caption makes the band at least as thick as its own stack.
  if (A.ExponentCaption)
    f = std::max(
        f, A.DistanceAxisExtraExponent + A.MajorTickLength + A.ExponentExtent + A.AxisThicknes);
  return f;
}

TRtOverhang RtAxisOverhang(const TRtOverhangInput& In) {
  double nearO = 0, farO = 0;
  // Horizontal axes overhang left (near) and right (far); vertical ones bottom (near) and top
  // (far). For an axis at 0 with length 100 and a label from 95 to 110, far = 110 - 100 + 2 = 12.
  for (const QRectF& r : In.Labels) {
    if (In.Horizontal) {
      nearO = std::max(nearO, double(In.AxLeft) - r.left());
      farO = std::max(farO, r.right() - double(In.AxLeft + In.AxLength) + 2);
    } else {
      farO = std::max(farO, double(In.AxTop) - r.top());
      nearO = std::max(nearO, r.bottom() - double(In.AxTop + In.AxLength));
    }
  }
  nearO = std::max(nearO, double(In.SeriesSpaceNear));
  // The far end also makes room for three arrow lengths. Results are rounded up and never
  // negative.
  farO = std::max({farO, double(In.SeriesSpaceFar), 3.0 * In.ArrowLength});
  return {std::max(0, Ceil(nearO)), std::max(0, Ceil(farO))};
}

void RtLayoutMargins(TRtGraphLayout& L) {
  L.MarginLeft = Ceil(L.DistanceBorderAxisLeft);
  L.MarginRight = Ceil(L.DistanceBorderAxisRight);
  L.MarginTop = Ceil(L.DistanceBorderAxisTop);
  // A single border reserves 4 more pixels at the bottom. The horizontal bar sits at the bottom
  // and the vertical bar at the left.
  L.MarginBottom = Ceil(L.DistanceBorderAxisBottom) + (L.SingleBorder ? 4 : 0);
  L.ShowHScrollbar = L.HScrollbarWanted;
  L.ShowVScrollbar = L.VScrollbarWanted;
  if (L.ShowHScrollbar) L.MarginBottom += L.HScrollbarHeight;
  if (L.ShowVScrollbar) L.MarginLeft += L.VScrollbarWidth;
  if (L.TitleVisible && L.TitleHeight > 0)
    L.MarginTop =
        Ceil(L.MarginTop + L.TitleHeight + L.CaptionDistanceBefore + L.CaptionDistanceAfter);
  int grow[4] = {0, 0, 0, 0};  // bottom, left, top, right
  // Legends are pushed against the margin of their side. The margin grows by the largest legend
  // there, not by their sum.
  for (TRtLayoutLegend& g : L.Legends) {
    QRect& b = g.Bounds;
    if (IsBottom(g.Position)) {
      b.moveTop(L.ClientHeight - b.height() - L.MarginBottom);
      grow[0] = std::max(grow[0], b.height());
    } else if (IsLeft(g.Position)) {
      b.moveLeft(L.MarginLeft);
      grow[1] = std::max(grow[1], b.width());
    } else if (IsTop(g.Position)) {
      b.moveTop(L.MarginTop);
      grow[2] = std::max(grow[2], b.height());
    } else if (IsRight(g.Position)) {
      b.moveLeft(L.ClientWidth - b.width() - L.MarginRight);
      grow[3] = std::max(grow[3], b.width());
    }
  }
  L.MarginBottom += grow[0];
  L.MarginLeft += grow[1];
  L.MarginTop += grow[2];
  L.MarginRight += grow[3];
}

void RtLayoutBands(TRtGraphLayout& L) {
  // -1 marks a side with no axis in its margin.
  std::fill(std::begin(L.InnerAxis), std::end(L.InnerAxis), -1);
  // Going from the last axis to the first and moving the margin outward each time makes earlier
  // axes sit nearer the data. InnerAxis thus ends as the lowest visible index of each side. Axes
  // at a crossing get a band but leave the margin alone.
  for (int i = int(L.Axes.size()) - 1; i >= 0; --i) {
    TRtLayoutAxis& a = L.Axes[std::size_t(i)];
    if (!a.AutoSize) continue;
    const int f = Ceil(a.Band);
    const bool inMargin = a.Visible && !a.AtCrossing;
    QRect& b = a.Bounds;
    switch (a.Side) {
      case TRtLayoutSide::Left:
        b = QRect(L.MarginLeft, 0, f, L.ClientHeight);
        if (inMargin) L.MarginLeft += f;
        break;
      case TRtLayoutSide::Right:
        if (inMargin) L.MarginRight += f;
        b = QRect(L.ClientWidth - L.MarginRight, 0, f, L.ClientHeight);
        break;
      case TRtLayoutSide::Bottom:
        if (inMargin) L.MarginBottom += f;
        b = QRect(0, L.ClientHeight - L.MarginBottom, L.ClientWidth, f);
        break;
      case TRtLayoutSide::Top:
        b = QRect(0, L.MarginTop, L.ClientWidth, f);
        if (inMargin) L.MarginTop += f;
        break;
    }
    if (inMargin) L.InnerAxis[int(a.Side)] = i;
    const float half = a.AxisThicknes / 2;
    // Inside the band, the axis line leaves room for both overhangs. It sits a tick length in when
    // ticks point at the data, else half its thickness in. Its length never drops below 40.
    if (a.Horizontal()) {
      a.AxLeft = float(a.Overhang.Near);
      a.AxLength = float(b.width() - a.Overhang.Far - a.Overhang.Near);
      if (a.Side == TRtLayoutSide::Bottom) {
        a.AxTop = a.TicksPointToData ? a.MajorTickLength : float(Ceil(half));
        if (a.AxTop < 1) a.AxTop = 0;
      } else {
        a.AxTop = a.TicksPointToData ? float(b.height()) - a.MajorTickLength
                                     : float(Ceil(b.height() - half));
      }
    } else {
      a.AxTop = float(a.Overhang.Far);
      a.AxLength = float(b.height() - a.Overhang.Near - a.Overhang.Far);
      if (a.Side == TRtLayoutSide::Left)
        a.AxLeft =
            a.TicksPointToData ? float(b.width()) - a.MajorTickLength : float(Ceil(a.Band - half));
      else
        a.AxLeft = a.TicksPointToData ? a.MajorTickLength : float(Ceil(half));
    }
    a.AxLength = std::max(a.AxLength, 40.0f);
  }
}

void RtLayoutDataArea(TRtGraphLayout& L) {
  int o[4] = {0, 0, 0, 0};  // bottom, left, top, right
  // The largest horizontal overhangs widen left and right, and the vertical ones bottom and top.
  for (const TRtLayoutAxis& a : L.Axes) {
    if (!a.AutoSize) continue;
    if (a.Horizontal()) {
      o[1] = std::max(o[1], a.Overhang.Near);
      o[3] = std::max(o[3], a.Overhang.Far);
    } else {
      o[0] = std::max(o[0], a.Overhang.Near);
      o[2] = std::max(o[2], a.Overhang.Far);
    }
  }
  int* margin[4] = {&L.MarginBottom, &L.MarginLeft, &L.MarginTop, &L.MarginRight};
  for (int side = 0; side < 4; ++side) {
    int& m = *margin[side];
    const int idx = L.InnerAxis[side];
    // A side without an inner axis just adds its overhang.
    if (idx < 0) {
      m += o[side];
      continue;
    }
    TRtLayoutAxis& a = L.Axes[std::size_t(idx)];
    const QRect& b = a.Bounds;
    const float dva = a.DistanceValuesAxis;
    // A margin narrower than the overhang is widened to it, and the axis line moves within its
    // band to meet it. Otherwise the margin is set to where the axis line lies, plus
    // DistanceValuesAxis.
    if (m < o[side]) {
      m = o[side];
      switch (a.Side) {
        case TRtLayoutSide::Left:
          a.AxLeft = float(o[side]) - dva;
          break;
        case TRtLayoutSide::Right:
          a.AxLeft = float(b.width() - o[side]) + dva;
          break;
        case TRtLayoutSide::Bottom:
          a.AxTop = float(b.height() - o[side]) + dva;
          break;
        case TRtLayoutSide::Top:
          a.AxTop = float(o[side]) - dva;
          break;
      }
    } else {
      switch (a.Side) {
        case TRtLayoutSide::Left:
          m = Ceil(b.left() + a.AxLeft + dva);
          break;
        case TRtLayoutSide::Right:
          m = Ceil(L.ClientWidth - b.left() - a.AxLeft + dva);
          break;
        case TRtLayoutSide::Bottom:
          m = Ceil(L.ClientHeight - b.top() - a.AxTop + dva);
          break;
        case TRtLayoutSide::Top:
          m = Ceil(b.top() + a.AxTop + dva);
          break;
      }
    }
  }
  // Axes are stretched across the data area; with zero origin, only the primary ones. The right
  // and top margins keep half a major tick thickness free so the end tick is not cut.
  for (TRtLayoutAxis& a : L.Axes) {
    if (!a.AutoSize || (L.ZeroOrigin && !a.Primary)) continue;
    if (a.Horizontal()) {
      a.AxLeft = float(L.MarginLeft);
      L.MarginRight = std::max(L.MarginRight, Ceil(a.MajorTickThicknes / 2));
      a.AxLength = float(a.Bounds.width() - L.MarginLeft - L.MarginRight);
    } else {
      L.MarginTop = std::max(L.MarginTop, Ceil(a.MajorTickThicknes / 2));
      a.AxTop = float(L.MarginTop);
      a.AxLength = float(a.Bounds.height() - L.MarginBottom - L.MarginTop);
    }
    a.AxLength = std::max(a.AxLength, 40.0f);
  }
  // The +1 makes the area one pixel wider and taller than the space between the margins.
  L.DrawingArea =
      QRectF(L.MarginLeft, L.MarginTop, L.ClientWidth - L.MarginLeft - L.MarginRight + 1,
             L.ClientHeight - L.MarginTop - L.MarginBottom + 1);
  L.TitleY = L.CaptionDistanceBefore;
  // Alignment 0 anchors the title at the left border distance, 1 at the right one, and any other
  // value at the centre.
  L.TitleX = L.TitleAlignment == 0   ? L.DistanceBorderAxisLeft
             : L.TitleAlignment == 1 ? float(L.ClientWidth) - L.DistanceBorderAxisRight
                                     : float(L.ClientWidth) / 2;
  const QRectF& d = L.DrawingArea;
  if (L.ShowHScrollbar)
    L.HScrollbarRect =
        QRect(int(d.x()), L.ClientHeight - L.HScrollbarHeight, int(d.width()), L.HScrollbarHeight);
  if (L.ShowVScrollbar) L.VScrollbarRect = QRect(0, int(d.y()), L.VScrollbarWidth, int(d.height()));
  // Legends are centred along their side, on the data area or on the whole client; floating ones
  // stay where they are.
  for (TRtLayoutLegend& g : L.Legends) {
    QRect& b = g.Bounds;
    switch (g.Position) {
      case TRtLegendPosition::BottomCenterOfAxis:
      case TRtLegendPosition::TopCenterOfAxis:
        b.moveLeft(int(d.x()) + (int(d.width()) - b.width()) / 2);
        break;
      case TRtLegendPosition::BottomCenterOfGraph:
      case TRtLegendPosition::TopCenterOfGraph:
        b.moveLeft((L.ClientWidth - b.width()) / 2);
        break;
      case TRtLegendPosition::LeftCenterOfGraph:
      case TRtLegendPosition::RightCenterOfGraph:
        b.moveTop((L.ClientHeight - b.height()) / 2);
        break;
      case TRtLegendPosition::LeftCenterOfAxis:
      case TRtLegendPosition::RightCenterOfAxis:
        b.moveTop(int(std::lround(d.y() + (d.height() - b.height()) / 2)));
        break;
      case TRtLegendPosition::LeftTopOfAxis:
      case TRtLegendPosition::RightTopOfAxis:
        b.moveTop(int(std::lround(d.y())));
        break;
      case TRtLegendPosition::FreeFloating:
        break;
    }
  }
}

void RtLayoutZeroOrigin(TRtLayoutAxis& X, TRtLayoutAxis& Y, float CrossX, float CrossY) {
  // The bands move so the axis lines meet at the crossing: CrossX 200.4 with AxLeft 30 puts the Y
  // band at 170.
  Y.Bounds.moveLeft(int(std::lround(CrossX - Y.AxLeft)));
  X.Bounds.moveTop(int(std::lround(CrossY - X.AxTop)));
}
