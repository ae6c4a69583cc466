#include <gtest/gtest.h>

#include "GraphScene.h"
#include "chart/graph/RtGraphLayout.h"

namespace {

TRtLayoutAxis Axis(TRtLayoutSide side, float band, TRtOverhang o, bool visible = true) {
  TRtLayoutAxis a;
  a.Side = side;
  a.Band = band;
  a.Overhang = o;
  a.Visible = visible;
  return a;
}

// Bottom axis (band 40.2), right axis (50) and left axis (45) in child order.
TRtGraphLayout ThreeAxes(bool leftVisible = true) {
  TRtGraphLayout L;
  L.Axes = {Axis(TRtLayoutSide::Bottom, 40.2f, {12, 15}), Axis(TRtLayoutSide::Right, 50, {5, 6}),
            Axis(TRtLayoutSide::Left, 45, {5, 6}, leftVisible)};
  return L;
}

void Lay(TRtGraphLayout& L) {
  RtLayoutMargins(L);
  RtLayoutBands(L);
  RtLayoutDataArea(L);
}

}  // namespace

TEST(GraphLayout, BandThicknessAddsTicksLabelsCaptionAndExponent) {
  TRtAxisBandInput b;
  b.DistanceToBorder = 2;
  b.LabelExtent = 14.25f;
  b.DistanceAxisLabels = 3;
  b.CaptionSpace = 16;
  b.DistanceNumbersCaption = 4;
  EXPECT_FLOAT_EQ(RtAxisBandThickness(b), 1 + 2 + 10 + 3 + 14.25f + 16 + 4);
  b.LabelExtent = 0;  // no labels: the caption keeps the label distance
  EXPECT_FLOAT_EQ(RtAxisBandThickness(b), 1 + 2 + 10 + 16 + 3);
  b.CaptionSpace = 0;
  b.ExponentCaption = true;
  b.ExponentExtent = 12;
  EXPECT_FLOAT_EQ(RtAxisBandThickness(b), 10 + 10 + 12 + 1);
}

TEST(GraphLayout, OverhangOfEndLabelsSeriesAndArrow) {
  TRtOverhangInput in;
  in.AxLeft = 50;
  in.AxLength = 500;
  in.Labels = {QRectF(40, 5, 20, 10), QRectF(540, 5, 20.5, 10)};
  TRtOverhang o = RtAxisOverhang(in);
  EXPECT_EQ(o.Near, 10);
  EXPECT_EQ(o.Far, 13);  // 10.5 + 2, rounded up
  in.SeriesSpaceNear = 11.2f;
  in.ArrowLength = 6;
  o = RtAxisOverhang(in);
  EXPECT_EQ(o.Near, 12);
  EXPECT_EQ(o.Far, 18);
  in = {};
  in.Horizontal = false;
  in.AxTop = 20;
  in.AxLength = 300;
  in.Labels = {QRectF(0, 14, 30, 12), QRectF(0, 300, 30, 12)};
  o = RtAxisOverhang(in);
  EXPECT_EQ(o.Far, 6);  // above the line
  EXPECT_EQ(o.Near, 0);
}

TEST(GraphLayout, BandsOutsideInAndDataAreaBetweenAxisLines) {
  TRtGraphLayout L = ThreeAxes();
  Lay(L);
  EXPECT_EQ(L.Axes[2].Bounds, QRect(0, 0, 45, 400));
  EXPECT_EQ(L.Axes[1].Bounds, QRect(550, 0, 50, 400));
  EXPECT_EQ(L.Axes[0].Bounds, QRect(0, 359, 600, 41));
  EXPECT_EQ(L.DrawingArea, QRectF(45, 6, 507, 355));
  // Every vertical axis spans the data-area height, every horizontal one its width.
  for (int i : {1, 2}) {
    EXPECT_FLOAT_EQ(L.Axes[std::size_t(i)].AxTop, 6);
    EXPECT_FLOAT_EQ(L.Axes[std::size_t(i)].AxLength, 354);
  }
  EXPECT_FLOAT_EQ(L.Axes[0].AxLeft, 45);
  EXPECT_FLOAT_EQ(L.Axes[0].AxLength, 506);
  EXPECT_FLOAT_EQ(L.Axes[0].AxTop, 1);
  EXPECT_FLOAT_EQ(L.Axes[2].AxLeft, 45);
  EXPECT_FLOAT_EQ(L.Axes[1].AxLeft, 1);

  TRtGraphLayout hidden = ThreeAxes(false);
  Lay(hidden);
  // The hidden left axis gives up its band: the data area reaches the bottom labels' overhang.
  EXPECT_EQ(hidden.DrawingArea, QRectF(12, 6, 540, 355));
}

TEST(GraphLayout, MarginsTitleScrollBarsAndLabelsWiderThanTheEnd) {
  TRtGraphLayout L = ThreeAxes();
  L.DistanceBorderAxisLeft = 2.5f;
  L.DistanceBorderAxisTop = 1;
  L.TitleVisible = true;
  L.TitleHeight = 20.4f;
  L.CaptionDistanceBefore = 2;
  L.CaptionDistanceAfter = 3;
  L.HScrollbarWanted = L.VScrollbarWanted = true;
  L.Axes[1].Overhang.Far = 40;  // a tall top label on the right axis
  Lay(L);
  EXPECT_EQ(L.Axes[2].Bounds, QRect(3 + 16, 0, 45, 400));
  EXPECT_EQ(L.Axes[0].Bounds, QRect(0, 400 - 16 - 41, 600, 41));
  // Top margin: border 1 + title 25.4 -> 27; no top axis, so the 40-pixel overhang adds.
  EXPECT_EQ(L.DrawingArea, QRectF(64, 67, 600 - 64 - 49 + 1, 400 - 67 - 56 + 1));
  EXPECT_EQ(L.HScrollbarRect, QRect(64, 384, 488, 16));
  EXPECT_EQ(L.VScrollbarRect, QRect(0, 67, 16, 278));
  EXPECT_FLOAT_EQ(L.TitleX, 300);
  EXPECT_FLOAT_EQ(L.TitleY, 2);
}

TEST(GraphLayout, DockedLegendsTakeTheirSideAndAreCentred) {
  TRtGraphLayout L = ThreeAxes();
  L.Legends = {{TRtLegendPosition::BottomCenterOfAxis, QRect(0, 0, 100, 30)},
               {TRtLegendPosition::RightTopOfAxis, QRect(0, 0, 80, 50)},
               {TRtLegendPosition::LeftCenterOfGraph, QRect(0, 0, 60, 41)}};
  Lay(L);
  EXPECT_EQ(L.Axes[0].Bounds, QRect(0, 400 - 30 - 41, 600, 41));
  EXPECT_EQ(L.Axes[1].Bounds, QRect(600 - 80 - 50, 0, 50, 400));
  EXPECT_EQ(L.Axes[2].Bounds, QRect(60, 0, 45, 400));
  const QRectF d = L.DrawingArea;
  EXPECT_EQ(d, QRectF(105, 6, 600 - 105 - 129 + 1, 400 - 6 - 70 + 1));
  EXPECT_EQ(L.Legends[0].Bounds, QRect(105 + (367 - 100) / 2, 370, 100, 30));
  EXPECT_EQ(L.Legends[1].Bounds, QRect(520, 6, 80, 50));
  EXPECT_EQ(L.Legends[2].Bounds, QRect(0, (400 - 41) / 2, 60, 41));
}

TEST(GraphLayout, AxisLengthNeverBelow40) {
  TRtGraphLayout L = ThreeAxes();
  L.ClientWidth = 90;
  L.ClientHeight = 60;
  Lay(L);
  for (const TRtLayoutAxis& a : L.Axes) EXPECT_GE(a.AxLength, 40);
}

// The real graph: hiding the left axis widens the data area to the border, showing it restores
// the band; a docked legend is placed through the legend interface.
TEST(Graph2D, HidingTheLeftAxisWidensTheDataArea) {
  TGraphScene sc;
  sc.Render();
  const QRectF with = sc.g.DrawingArea();
  EXPECT_GT(with.left(), 30);
  EXPECT_EQ(sc.y2.Left(), 0);
  EXPECT_EQ(sc.y.Left() + sc.y.Width(), 600);
  EXPECT_EQ(sc.x.Top() + sc.x.Height(), 400);
  sc.y2.SetVisible(false);
  sc.Render();
  EXPECT_LT(sc.g.DrawingArea().left(), 15);
  EXPECT_EQ(sc.g.DrawingArea().right(), with.right());
  sc.y2.SetVisible(true);
  sc.Render();
  EXPECT_EQ(sc.g.DrawingArea(), with);

  TFakeLegend leg(&sc.g, TRtLegendPosition::TopCenterOfGraph, QSize(120, 24));
  sc.g.Modified();
  sc.Render();
  EXPECT_GT(leg.Prepared, 0);
  EXPECT_EQ(leg.LegendBounds(), QRect(240, 0, 120, 24));
  EXPECT_GE(sc.g.DrawingArea().top(), 24);
}

namespace {

// Bottom, top, left and right axes in child order; dva is every axis's DistanceValuesAxis.
TRtGraphLayout FourAxes(bool TicksToData, float Dva, TRtOverhang Bottom, TRtOverhang Left) {
  TRtGraphLayout L;
  L.Axes = {Axis(TRtLayoutSide::Bottom, 40.2f, Bottom), Axis(TRtLayoutSide::Top, 30, {8, 9}),
            Axis(TRtLayoutSide::Left, 45, Left), Axis(TRtLayoutSide::Right, 50, {5, 6})};
  for (TRtLayoutAxis& a : L.Axes) {
    a.TicksPointToData = TicksToData;
    a.DistanceValuesAxis = Dva;
  }
  return L;
}

}  // namespace

// Bands from the last axis (right) to the first (bottom); lines after the data area is known.
// Lines of the elements: bottom AxTop, top AxTop, left AxLeft, right AxLeft.
TEST(GraphLayout, TopAxisInwardTicksAndTheDistanceToTheValues) {
  struct TCase {
    const char* Name;
    bool TicksToData;
    float Dva;
    TRtOverhang Bottom, Left;
    QRectF Area;
    float Lines[4];
  };
  const TCase cases[] = {
      // Right band 50 (line at 1), left 45 (line at ceil(44.5)), top 30 (line at 30, its lower
      // edge), bottom 41 at 359 (line at 1): margins 41 - 1 = 40, 45, 30, 50 - 1 = 49.
      {"outward", false, 0, {12, 15}, {5, 6}, QRectF(45, 30, 507, 331), {1, 30, 45, 1}},
      // Lines MajorTickLength inside the bands: margins 41 - 10, 45 - 10, 30 - 10, 50 - 10.
      {"to data", true, 0, {12, 15}, {5, 6}, QRectF(35, 20, 526, 350), {10, 20, 35, 10}},
      // The values 3 px off every line: margins 43, 48, 33, 52.
      {"distance", false, 3, {12, 15}, {5, 6}, QRectF(48, 33, 501, 325), {1, 30, 45, 1}},
      // Labels 60 / 70 px beyond the bottom axis and 50 / 55 px beyond the left one, wider than
      // every band: the margins are the overhangs, each line 3 px outside the data area
      // (bottom 41 - 50 + 3, top 55 - 3, left 60 - 3, right 50 - 70 + 3).
      {"wide labels", false, 3, {60, 70}, {50, 55}, QRectF(60, 55, 471, 296), {-6, 52, 57, -17}},
  };
  for (const TCase& c : cases) {
    TRtGraphLayout L = FourAxes(c.TicksToData, c.Dva, c.Bottom, c.Left);
    Lay(L);
    EXPECT_EQ(L.Axes[0].Bounds, QRect(0, 359, 600, 41)) << c.Name;
    EXPECT_EQ(L.Axes[1].Bounds, QRect(0, 0, 600, 30)) << c.Name;
    EXPECT_EQ(L.Axes[2].Bounds, QRect(0, 0, 45, 400)) << c.Name;
    EXPECT_EQ(L.Axes[3].Bounds, QRect(550, 0, 50, 400)) << c.Name;
    EXPECT_EQ(L.DrawingArea, c.Area) << c.Name;
    const QRectF& d = c.Area;
    EXPECT_FLOAT_EQ(L.Axes[0].AxTop, c.Lines[0]) << c.Name;
    EXPECT_FLOAT_EQ(L.Axes[1].AxTop, c.Lines[1]) << c.Name;
    EXPECT_FLOAT_EQ(L.Axes[2].AxLeft, c.Lines[2]) << c.Name;
    EXPECT_FLOAT_EQ(L.Axes[3].AxLeft, c.Lines[3]) << c.Name;
    for (int i : {0, 1}) {
      EXPECT_FLOAT_EQ(L.Axes[std::size_t(i)].AxLeft, float(d.x())) << c.Name;
      EXPECT_FLOAT_EQ(L.Axes[std::size_t(i)].AxLength, float(d.width() - 1)) << c.Name;
    }
    for (int i : {2, 3}) {
      EXPECT_FLOAT_EQ(L.Axes[std::size_t(i)].AxTop, float(d.y())) << c.Name;
      EXPECT_FLOAT_EQ(L.Axes[std::size_t(i)].AxLength, float(d.height() - 1)) << c.Name;
    }
  }
}

// The title's anchor: the left border distance, the client width less the right one, or the
// middle.
TEST(GraphLayout, TitleAnchorFollowsItsAlignment) {
  for (const auto& [align, x] : {std::pair(0, 7.5f), std::pair(1, 596.0f), std::pair(2, 300.0f)}) {
    TRtGraphLayout L = ThreeAxes();
    L.DistanceBorderAxisLeft = 7.5f;
    L.DistanceBorderAxisRight = 4;
    L.TitleVisible = true;
    L.TitleHeight = 18;
    L.CaptionDistanceBefore = 3;
    L.TitleAlignment = align;
    Lay(L);
    EXPECT_FLOAT_EQ(L.TitleX, x) << align;
    EXPECT_FLOAT_EQ(L.TitleY, 3) << align;
  }
}

// One docked legend at a time on the three axes (data area 45, 6, 507 x 355 without legends).
TEST(GraphLayout, EveryDockedLegendPosition) {
  using P = TRtLegendPosition;
  const struct {
    P Position;
    QRect Bounds;
  } cases[] = {
      // Bottom: above the border; the bottom axis moves up by 30.
      {P::BottomCenterOfGraph, QRect((600 - 100) / 2, 370, 100, 30)},
      // Top: at the top; the data area starts 30 lower (6 + 30), centred on its 507 px.
      {P::TopCenterOfAxis, QRect(45 + (507 - 100) / 2, 0, 100, 30)},
      // Left of the left axis; centred on the data area 6 .. 361 (height 355).
      {P::LeftCenterOfAxis, QRect(0, int(std::lround(6 + (355 - 30) / 2.0)), 100, 30)},
      {P::LeftTopOfAxis, QRect(0, 6, 100, 30)},
      // Right of the right axis.
      {P::RightCenterOfGraph, QRect(500, (400 - 30) / 2, 100, 30)},
      {P::RightCenterOfAxis, QRect(500, int(std::lround(6 + (355 - 30) / 2.0)), 100, 30)},
  };
  for (const auto& c : cases) {
    TRtGraphLayout L = ThreeAxes();
    L.Legends = {{c.Position, QRect(0, 0, 100, 30)}};
    Lay(L);
    EXPECT_EQ(L.Legends[0].Bounds, c.Bounds) << int(c.Position);
  }
}

// Zero origin: the primary axes (bottom, left) stand inside the data area and take no margin;
// only they are fitted to the data area; each then moves onto the other's 0.
TEST(GraphLayout, ZeroOriginAxesCrossInsideTheDataArea) {
  TRtGraphLayout L;
  L.ZeroOrigin = true;
  L.Axes = {Axis(TRtLayoutSide::Bottom, 40.2f, {12, 15}), Axis(TRtLayoutSide::Left, 45, {40, 50}),
            Axis(TRtLayoutSide::Right, 50, {20, 30})};
  for (int i : {0, 1}) L.Axes[std::size_t(i)].Primary = L.Axes[std::size_t(i)].AtCrossing = true;
  Lay(L);
  // Margins: bottom and top the left axis's label overhangs 40 and 50, left the bottom axis's
  // 12, right the band of the right axis less its half line (49).
  EXPECT_EQ(L.DrawingArea, QRectF(12, 50, 540, 311));
  EXPECT_FLOAT_EQ(L.Axes[0].AxLeft, 12);
  EXPECT_FLOAT_EQ(L.Axes[0].AxLength, 539);
  EXPECT_FLOAT_EQ(L.Axes[1].AxTop, 50);
  EXPECT_FLOAT_EQ(L.Axes[1].AxLength, 310);
  // The right axis keeps its own line (400 - 20 - 30 from its overhangs).
  EXPECT_FLOAT_EQ(L.Axes[2].AxTop, 30);
  EXPECT_FLOAT_EQ(L.Axes[2].AxLength, 350);
  RtLayoutZeroOrigin(L.Axes[0], L.Axes[1], 200.4f, 180.6f);
  EXPECT_EQ(L.Axes[1].Bounds, QRect(200 - 45, 0, 45, 400));  // line at 155 + 45
  EXPECT_EQ(L.Axes[0].Bounds.top(), 181 - 1);                // line at 180 + 1
}

// The real graph with zero origin: the primary axes (bottom and the right one) cross at the
// pixel of (0, 0), without a tick or label there; the left axis keeps its band.
TEST(Graph2D, ZeroOriginCrossesThePrimaryAxesAtZero) {
  TGraphScene sc;
  sc.FixAxes(50, -5, 5);
  sc.x.SetStartStop(-50, 50);
  sc.Render();
  const QRectF plain = sc.g.DrawingArea();
  sc.g.SetZeroOrigin(true);
  sc.Render();
  const float x0 = sc.x.NumberToWorld(0), y0 = sc.y.NumberToWorld(0);
  EXPECT_EQ(sc.y.Left() + sc.y.AxLeft(), std::round(sc.x.Left() + x0));
  EXPECT_EQ(sc.x.Top() + sc.x.AxTop(), std::round(sc.y.Top() + y0));
  for (const TRtAxis* a : {&sc.x, &sc.y}) {
    const float at = a == &sc.x ? x0 : y0;
    for (int i = 0; i < a->Ticks().Count(); ++i)
      EXPECT_GT(std::abs(a->Ticks().GetValue(i) - at), 1);
    for (const TRtRichCaptionRec& r : a->AxLabels())
      EXPECT_GT(std::abs((a == &sc.x ? r.X : r.Y) - at), 1);
  }
  EXPECT_GT(sc.x.Ticks().Count(), 4);
  // Neither primary band takes a margin any more; the left axis keeps its own.
  EXPECT_GT(sc.g.DrawingArea().right(), plain.right());
  EXPECT_GT(sc.g.DrawingArea().bottom(), plain.bottom());
  EXPECT_EQ(sc.g.DrawingArea().left(), plain.left());
}
