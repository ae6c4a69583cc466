// Series and axes painted into images: pixels checked where it matters, and PNGs to look at.
#include <QPainter>

#include <cmath>
#include <random>

#include "Pixels.h"
#include "SeriesFixture.h"
#include "chart/draw/RtPixelGrid.h"
#include "chart/draw/RtSymbols.h"

namespace {

class RtRenderTest : public SeriesFixture {
 protected:
  // Axes fixed to 0 .. 10 both ways.
  void FixAxes() {
    for (TRtAxis* a : {&x, &y}) {
      a->SetStartEnd(TRtAxisEnd::Fixed);
      a->SetStopEnd(TRtAxisEnd::Fixed);
      a->SetStart(0);
      a->SetStop(10);
    }
  }
  QRect AreaRect() const { return g.Area.toRect().adjusted(2, 2, -2, -2); }
};

// Dense noisy readings: x = i / 1000, y = sin(2 pi 8 i / n) + a mean-reverting random walk + white
// noise of a few pixels at the fixed range -3 .. 3.
void NoisySignal(int N, TRtDoubleVector& X, TRtDoubleVector& Y) {
  std::mt19937_64 gen(20261211);
  std::normal_distribution<double> g;
  std::vector<double> xs(static_cast<std::size_t>(N)), ys(static_cast<std::size_t>(N));
  double w = 0;
  for (int i = 0; i < N; ++i) {
    w = 0.9995 * w + 0.02 * g(gen);
    xs[std::size_t(i)] = i / 1000.0;
    ys[std::size_t(i)] = std::sin(2 * M_PI * 8 * i / N) + w + 0.05 * g(gen);
  }
  X.AddRange(std::span<const double>(xs));
  Y.AddRange(std::span<const double>(ys));
}

// Every plotted point of the series drawn as they were before the drawing reduced them: one
// polyline through all (wide ones in pieces) and a symbol on each.
QImage DrawEveryPoint(const TTestGraph& G, TRtSeries& S) {
  QImage img(G.W, G.H, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, G.Antialias);
  p.setClipRect(G.Area);
  const std::vector<TRtPointF> pts(S.Points().begin(), S.Points().begin() + S.PointCount());
  p.setPen(S.LinePen());
  RtDrawPolyline(p, pts.data(), int(pts.size()));
  p.setClipRect(G.Area.adjusted(-8, -8, 8, 8));
  if (S.PointSymbol()->Visible())
    for (const TRtPointF& q : pts)
      RtDrawPointSymbol(p, S.PointSymbol()->PointSymbol(), q.X, q.Y, S.PointSymbol()->Size(),
                        S.SymbolBorderPen(), S.SymbolFillBrush());
  return img;
}

// A hundred thousand noisy pairs drawn by column look like every plotted point drawn: no ink
// farther than a pixel from the other picture's either way, ink gained and lost each within
// 0.4 % (aliased) or 0.5 % (smoothed), and each column's top and bottom within a row of the
// reference's. Symbols lose up to 2.5 % (their centres go to whole quarters of a pixel, so a
// quarter of them cover a column less than one at a random place) and gain up to 1 %.
TEST_F(RtRenderTest, DenseLinesLookLikeEveryPlottedPoint) {
  struct TCase {
    const char* Name;
    bool Antialias;
    float Width;
    TRtPointSymbol Symbol;
    bool Symbols;
  };
  const TCase cases[] = {
      {"1 px aliased", false, 1, TRtPointSymbol::Square, false},
      {"2 px aliased", false, 2, TRtPointSymbol::Square, false},
      {"1 px", true, 1, TRtPointSymbol::Square, false},
      {"2 px", true, 2, TRtPointSymbol::Square, false},
      {"2 px, 8 px squares", true, 2, TRtPointSymbol::Square, true},
      {"1 px, 8 px circles", true, 1, TRtPointSymbol::Circle, true},
  };
  y.SetStartEnd(TRtAxisEnd::Fixed);
  y.SetStopEnd(TRtAxisEnd::Fixed);
  y.SetEndRounding(TRtAxisEndRounding::RndNothing);
  y.SetStart(-3);
  y.SetStop(3);
  NoisySignal(100000, vx, vy);
  for (const TCase& c : cases) {
    TRtPointSeries s;
    s.Line()->SetColor(0xFF0000FF);
    s.Line()->SetWidth(c.Width);
    s.PointSymbol()->SetVisible(c.Symbols);
    s.PointSymbol()->SetPointSymbol(c.Symbol);
    s.PointSymbol()->SetSize(8);
    s.PointSymbol()->SetFillColor(0xFF00A000);
    s.PointSymbol()->SetBorderColor(0xFF006000);
    Bind(s, &vx, &vy);
    g.Antialias = c.Antialias;
    const QImage img = g.Render();
    const QImage ref = DrawEveryPoint(g, s);
    SavePng(img, QString("dense-%1").arg(c.Name).replace(' ', '-').remove(','));
    SavePng(ref, QString("dense-ref-%1").arg(c.Name).replace(' ', '-').remove(','));
    // Inside the data area (the picture has axes around it).
    const QRect area = AreaRect();
    // Aliased, Qt's line stepper puts a point within 1/128 px of a column edge in either column.
    // Limits: a 1-px shift of the whole line gains 2-33 % of the ink; a lost 40-px spike leaves
    // strong ink 36-55 pixels far and moves its column's top by about 40 rows.
    const TInkComparison d =
        CompareInk(ref.copy(area), img.copy(area), 0xFFFFFFFFu, c.Antialias ? 0 : 1);
    EXPECT_GT(d.RefInk, 10000) << c.Name;
    EXPECT_LT(s.Drawing().Line.size(), 5000u) << c.Name;
    EXPECT_EQ(d.Far, 0) << c.Name;
    EXPECT_EQ(d.FarBack, 0) << c.Name;
    if (!c.Antialias) {
      EXPECT_LE(d.GainedShare(), 0.004) << c.Name;
      EXPECT_LE(d.LostShare(), 0.004) << c.Name;
      EXPECT_LE(d.TopMoved, 1) << c.Name;
      EXPECT_LE(d.BottomMoved, 1) << c.Name;
    } else if (!c.Symbols) {
      EXPECT_LE(d.GainedShare(), 0.005) << c.Name;
      EXPECT_LE(d.LostShare(), 0.005) << c.Name;
      EXPECT_LE(d.TopMoved, 1) << c.Name;
      EXPECT_LE(d.BottomMoved, 1) << c.Name;
    } else {
      EXPECT_LE(d.GainedShare(), 0.01) << c.Name;
      EXPECT_LE(d.LostShare(), 0.025) << c.Name;
    }
  }
}

// A single sample out of a million still shows; a stretch without samples is crossed by the line;
// a run of outliers is left out and joined across.
TEST_F(RtRenderTest, ASpikeAGapAndHiddenOutliersOutOfAMillion) {
  FixAxes();
  TRtLineSeries s;
  s.Line()->SetColor(RtColors::Red);
  const int n = 1000000;
  std::vector<double> xs(n), ys(n);
  std::uint32_t r = 3;
  for (int i = 0; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    // x 0 .. 4 and 6 .. 10: nothing between 4 and 6.
    xs[std::size_t(i)] = i < n / 2 ? i * 8e-6 : 6 + (i - n / 2) * 8e-6;
    ys[std::size_t(i)] =
        5 + ((r >> 8) % 1000) * 1e-4 + (i == 700001 ? 4 : 0) - (i >= 200000 && i < 200500 ? 4 : 0);
  }
  vx.AddRange(std::span<const double>(xs));
  vy.AddRange(std::span<const double>(ys));
  for (int i = 200000; i < 200500; ++i) vy.AddOutlier(i);
  Bind(s, &vx, &vy);
  const QImage img = g.Render();
  SavePng(img, "spike-gap-outliers");
  const int row5 = int(y.NumberToWorld(5.05));
  const auto column = [&](double X, double Y0, double Y1) {
    const int px = int(x.NumberToWorld(X));
    return CountPixels(
        img,
        QRect(QPoint(px - 1, int(y.NumberToWorld(Y1))), QPoint(px + 1, int(y.NumberToWorld(Y0)))),
        Reddish);
  };
  EXPECT_GT(column(xs[700001], 8.5, 9.1), 3);  // the spike reaches 9
  EXPECT_GT(column(5, 4.9, 5.2), 0);           // the line crosses the gap
  EXPECT_EQ(column(xs[200200], 0.5, 4.5), 0);  // no dip at the outliers
  EXPECT_EQ(column(xs[300000], 5.3, 9.5), 0);  // and nothing above the band elsewhere
  EXPECT_GT(CountPixels(img, QRect(80, row5 - 3, 440, 7), Reddish), 400);
}

// A band between two dense noisy lines (both drawn by column) fills what lies between them and
// nothing outside.
TEST_F(RtRenderTest, BandBetweenDenseLines) {
  FixAxes();
  TRtLineSeries upper, lower;
  TRtDoubleVector vlow;
  std::uint32_t r = 9;
  for (int i = 0; i < 200000; ++i) {
    r = r * 1664525u + 1013904223u;
    const double noise = ((r >> 8) % 1000) * 2e-4;
    vx.Add(i * 5e-5);
    vy.Add(7 + noise);
    vlow.Add(3 - noise);
  }
  upper.Area()->SetForeColor(0xFFFFFF00);
  upper.SetDrawBandTo(&lower);
  Bind(upper, &vx, &vy);
  Bind(lower, &vx, &vlow);
  const QImage img = g.Render();
  SavePng(img, "band-between-dense-lines");
  const auto yellow = [](QRgb c) { return c == 0xFFFFFF00u; };
  const int x0 = int(x.NumberToWorld(1)), x1 = int(x.NumberToWorld(9));
  EXPECT_EQ(
      CountPixels(
          img, QRect(QPoint(x0, int(y.NumberToWorld(6.5))), QPoint(x1, int(y.NumberToWorld(3.5)))),
          yellow),
      (x1 - x0 + 1) * (int(y.NumberToWorld(3.5)) - int(y.NumberToWorld(6.5)) + 1));
  EXPECT_EQ(
      CountPixels(
          img, QRect(QPoint(x0, int(y.NumberToWorld(9.5))), QPoint(x1, int(y.NumberToWorld(7.5)))),
          yellow),
      0);
  EXPECT_EQ(
      CountPixels(
          img, QRect(QPoint(x0, int(y.NumberToWorld(2.5))), QPoint(x1, int(y.NumberToWorld(0.5)))),
          yellow),
      0);
}

// Dense wide zigzags, their upright segments filled, look like the same points stroked (in
// pieces of 32, each from the point before): joins cut at miter limits 0 and 2, and bevels; and
// without smoothing at most 0.5 % of the ink pixels differ.
TEST_F(RtRenderTest, FilledUprightSegmentsLookLikeTheirStroke) {
  std::vector<TRtPointF> pts;
  std::uint32_t r = 13;
  for (int i = 0; i < 3000; ++i) {
    r = r * 1664525u + 1013904223u;
    pts.push_back({30 + i * 0.18f, 150 + ((r >> 8) % 1000) * 0.08f});
  }
  struct TCase {
    Qt::PenJoinStyle Join;
    double Limit;
    bool Antialias;
  };
  for (const auto& [join, limit, aa] :
       {TCase{Qt::MiterJoin, 0, true}, TCase{Qt::MiterJoin, 2, true}, TCase{Qt::BevelJoin, 2, true},
        TCase{Qt::MiterJoin, 0, false}}) {
    QPen pen(QColor(0, 0, 255), 3);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(join);
    pen.setMiterLimit(limit);
    QImage stroked(600, 400, QImage::Format_ARGB32), filled = stroked;
    for (QImage* img : {&stroked, &filled}) {
      img->fill(Qt::white);
      QPainter p(img);
      p.setRenderHint(QPainter::Antialiasing, aa);
      p.setPen(pen);
      if (img == &filled) {
        RtDrawPolyline(p, pts.data(), int(pts.size()));
        continue;
      }
      for (std::size_t s = 0; s + 1 < pts.size(); s += RtPolylinePiece) {
        QPolygonF piece;
        for (std::size_t k = s ? s - 1 : 0; k <= std::min(s + RtPolylinePiece, pts.size() - 1); ++k)
          piece << QPointF(pts[k].X, pts[k].Y);
        p.drawPolyline(piece);
      }
    }
    const TInkComparison d = CompareInk(stroked, filled, 0xFFFFFFFFu);
    EXPECT_LE(std::abs(d.InkChange()), 0.02) << join << " " << limit << aa;
    EXPECT_LE(d.DifferShare(), aa ? 0.02 : 0.005) << join << " " << limit << aa;
    EXPECT_EQ(d.Far, 0) << join << " " << limit << aa;
  }
}

// A wide translucent line drawn in pieces looks like one stroked path: where pieces meet it is
// no darker (a joint blended twice is some 60 levels darker; the anti-aliased fringe may differ
// by a few).
TEST_F(RtRenderTest, TranslucentWideLineHasNoDarkerJoints) {
  std::vector<TRtPointF> pts;
  for (int i = 0; i < 300; ++i) pts.push_back({20 + i * 1.8f, 200 + 40 * std::sin(i * 0.05f)});
  QPolygonF poly;
  for (const TRtPointF& q : pts) poly << QPointF(q.X, q.Y);
  QPen pen(QColor(0, 0, 255, 128), 4);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  QImage one(600, 400, QImage::Format_ARGB32), pieces = one;
  for (QImage* img : {&one, &pieces}) {
    img->fill(Qt::white);
    QPainter p(img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    if (img == &one)
      p.drawPolyline(poly);
    else
      RtDrawPolyline(p, pts.data(), int(pts.size()));
  }
  SavePng(pieces, "translucent-wide-line");
  int darker = 0;
  for (int py = 0; py < 400; ++py)
    for (int px = 0; px < 600; ++px)
      darker += qRed(pieces.pixel(px, py)) + 40 < qRed(one.pixel(px, py));
  EXPECT_EQ(darker, 0);
  const TInkComparison d = CompareInk(one, pieces, 0xFFFFFFFFu);
  EXPECT_LE(std::abs(d.InkChange()), 0.02);
}

TEST_F(RtRenderTest, RedLineIsRedOnItsPathAndNowhereElse) {
  FixAxes();
  TRtLineSeries s;
  s.Line()->SetWidth(3);
  Fill(vx, {0, 10});
  Fill(vy, {0, 10});
  Bind(s, &vx, &vy);
  const QImage img = g.Render();
  SavePng(img, "render-red-line");
  // The diagonal of the data area, at a quarter and at the middle.
  for (double v : {2.5, 5.0, 7.5}) {
    const QPoint p(int(std::lround(x.NumberToWorld(v))), int(std::lround(y.NumberToWorld(v))));
    EXPECT_TRUE(Reddish(img.pixel(p))) << v;
    EXPECT_EQ(img.pixel(p + QPoint(0, 12)), 0xFFFFFFFFu) << v;
    EXPECT_EQ(img.pixel(p - QPoint(0, 12)), 0xFFFFFFFFu) << v;
  }
  // Nothing red outside the data area.
  EXPECT_EQ(CountPixels(img, QRect(0, 0, 600, int(g.Area.top()) - 2), Reddish), 0);
  EXPECT_EQ(CountPixels(img, QRect(int(g.Area.right()) + 3, 0, 100, 400), Reddish), 0);
}

// Through the pixel grid at ratios 1 and 2, symbols stamped from pictures are the symbols drawn
// one by one (to a level or two: a stamp is blended from its picture), and a circle whose border
// has the fill's colour is full colour (to the rounding of smoothed fill and border overlapping)
// everywhere within r - 1/2 of the centre its outline is drawn around: they are concentric.
TEST_F(RtRenderTest, StampedSymbolsAreTheDrawnOnesAtEveryRatio) {
  struct Case {
    qreal Dpr, Border;
    TRtPointSymbol Symbol;
  };
  const Case cases[] = {{1, 1, TRtPointSymbol::Circle},  {2, 0.5, TRtPointSymbol::Circle},
                        {2, 1, TRtPointSymbol::Circle},  {2, 1.5, TRtPointSymbol::Circle},
                        {2, 1, TRtPointSymbol::Diamond}, {2, 0.5, TRtPointSymbol::Ex}};
  FixAxes();
  const QRgb blue = qRgb(20, 40, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("ratio %1, border %2, symbol %3")
                     .arg(c.Dpr)
                     .arg(c.Border)
                     .arg(int(c.Symbol))
                     .toStdString());
    TRtLineSeries s;
    s.Line()->SetVisible(false);
    s.PointSymbol()->SetVisible(true);
    s.PointSymbol()->SetPointSymbol(c.Symbol);
    s.PointSymbol()->SetSize(9);
    s.SetSymbolBorderPen(QPen(QColor(blue), c.Border));
    s.SetSymbolFillBrush(QColor(blue));
    TRtDoubleVector sx, sy;
    Bind(s, &sx, &sy);
    // Centres on whole, half and quarter device pixels, where stamps go exactly.
    g.RenderOnGrid(c.Dpr);
    std::vector<QPointF> at;
    for (int k = 0; k < 8; ++k) {
      const QPointF p(100 + 40 * k + k / 4.0 / c.Dpr, 60 + 30 * k + (k % 4) / 4.0 / c.Dpr);
      at.push_back(p);
      sx.Add(x.WorldToNumber(float(p.x())));
      sy.Add(y.WorldToNumber(float(p.y())));
    }
    const QImage stamped = g.RenderOnGrid(c.Dpr);
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(s.Points()[std::size_t(k)].X, float(at[std::size_t(k)].x()));
      ASSERT_EQ(s.Points()[std::size_t(k)].Y, float(at[std::size_t(k)].y()));
    }
    s.OnGetPointSymbol = [](TRtSeries*, PointSymbolEventArgs&) {};
    const QImage drawn = g.RenderOnGrid(c.Dpr);
    SavePng(stamped, QStringLiteral("render-stamped-ratio%1-%2").arg(c.Dpr).arg(int(c.Symbol)));
    // A stamp is blended from its picture, which rounds the smoothed edges a level apart.
    EXPECT_LE(MostChannelDiff(stamped, drawn), 2);
    if (c.Symbol != TRtPointSymbol::Circle) continue;
    const qreal shift = RtStrokeShift(QPen(QColor(blue), c.Border), true, c.Dpr);
    const qreal r = 4.5 * c.Dpr;
    for (const QImage* img : {&stamped, &drawn}) {
      int full = 0, short_ = 0;
      for (const QPointF& p : at) {
        const qreal cx = p.x() * c.Dpr + shift, cy = p.y() * c.Dpr + shift;
        for (int py = int(cy - r); py <= int(cy + r); ++py)
          for (int px = int(cx - r); px <= int(cx + r); ++px)
            if (std::hypot(px + 0.5 - cx, py + 0.5 - cy) <= r - 0.5)
              ++(ChannelDiff(img->pixel(px, py), blue) <= 8 ? full : short_);
      }
      EXPECT_GT(full, 8 * 40);
      EXPECT_EQ(short_, 0) << (img == &stamped ? "stamped" : "drawn");
    }
  }
}

// Dense stamps laid on straight into a premultiplied picture, where later opaque stamps leave
// the pixels they cover unblended, are the stamps Qt draws one by one as images (into an image of
// another format, opaque everywhere), bit for bit: opaque and translucent symbols at ratios 1
// and 2.
TEST_F(RtRenderTest, StampsBlendedByHandAreTheDrawnImages) {
  y.SetStartEnd(TRtAxisEnd::Fixed);
  y.SetStopEnd(TRtAxisEnd::Fixed);
  y.SetStart(-3);
  y.SetStop(3);
  NoisySignal(20000, vx, vy);
  struct Case {
    qreal Dpr;
    TRtPointSymbol Symbol;
    quint32 Fill;
  };
  for (const Case& c :
       {Case{1, TRtPointSymbol::Square, 0xFF00A000}, Case{2, TRtPointSymbol::Circle, 0xFF00A000},
        Case{2, TRtPointSymbol::Diamond, 0x8000A000}}) {
    SCOPED_TRACE(QStringLiteral("ratio %1, symbol %2").arg(c.Dpr).arg(int(c.Symbol)).toStdString());
    TRtPointSeries s;
    s.Line()->SetVisible(false);
    s.PointSymbol()->SetPointSymbol(c.Symbol);
    s.PointSymbol()->SetSize(8);
    s.PointSymbol()->SetFillColor(c.Fill);
    s.PointSymbol()->SetBorderColor(0xFF006000);
    Bind(s, &vx, &vy);
    g.RenderOnGrid(c.Dpr);
    QImage img[2];
    for (int way = 0; way < 2; ++way) {
      img[way] = QImage(int(g.W * c.Dpr), int(g.H * c.Dpr),
                        way == 0 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
      img[way].setDevicePixelRatio(c.Dpr);
      img[way].fill(Qt::white);
      TRtPixelGridDevice grid(img[way]);
      QPainter p(&grid);
      p.setRenderHint(QPainter::Antialiasing);
      p.setClipRect(g.Area);
      s.PaintGr(p);
      s.DrawSymbols(p);
    }
    img[1] = img[1].convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(img[0], img[1]);
  }
}

// Through the pixel grid at ratios 1 and 2, a wide line drawn in a layer (filled upright
// segments, stroked pieces) is a stroke of the whole line: a staircase at whole coordinates.
TEST_F(RtRenderTest, LayeredWideLinesAreTheirStrokeAtEveryRatio) {
  QPolygonF stairs;
  for (int k = 0; k < 80; ++k) {
    const qreal y = 40 + 20 * (k % 2);
    stairs << QPointF(10 + 5 * k, y) << QPointF(15 + 5 * k, y);
  }
  struct Case {
    qreal Dpr, Width;
    int Alpha;
  };
  // A translucent line's layer is laid on at its alpha, a level apart from a stroke's blend.
  for (const Case& c : {Case{1, 3, 255}, Case{1, 3, 128}, Case{2, 1, 255}, Case{2, 1.5, 255},
                        Case{2, 3, 255}, Case{2, 3, 128}}) {
    SCOPED_TRACE(QStringLiteral("ratio %1, width %2, alpha %3")
                     .arg(c.Dpr)
                     .arg(c.Width)
                     .arg(c.Alpha)
                     .toStdString());
    QImage img[2];
    for (int way = 0; way < 2; ++way) {
      img[way] = QImage(int(440 * c.Dpr), int(100 * c.Dpr), QImage::Format_ARGB32_Premultiplied);
      img[way].setDevicePixelRatio(c.Dpr);
      img[way].fill(Qt::white);
      TRtPixelGridDevice grid(img[way]);
      QPainter p(&grid);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(
          QPen(QColor(200, 0, 0, c.Alpha), c.Width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      if (way == 0)
        RtDrawPolyline(p, stairs);
      else
        p.drawPolyline(stairs);
    }
    EXPECT_LE(MostChannelDiff(img[0], img[1]), c.Alpha == 255 ? 0 : 1);
  }
}

TEST_F(RtRenderTest, HiddenSeriesLeavesTheAreaEmpty) {
  FixAxes();
  TRtPointSeries s;
  Fill(vx, {1, 5, 9});
  Fill(vy, {1, 5, 9});
  Bind(s, &vx, &vy);
  QImage img = g.Render();
  EXPECT_GT(CountPixels(img, AreaRect(), Bluish), 50);   // symbols
  EXPECT_GT(CountPixels(img, AreaRect(), Reddish), 20);  // line
  s.SetVisible(false);
  img = g.Render();
  EXPECT_EQ(CountPixels(img, AreaRect(), NotWhite), 0);
  s.SetVisible(true);
  s.Line()->SetVisible(false);
  s.PointSymbol()->SetVisible(false);
  EXPECT_FALSE(s.SeriesVisible());
  img = g.Render();
  EXPECT_EQ(CountPixels(img, AreaRect(), NotWhite), 0);
}

TEST_F(RtRenderTest, ClippedFunctionStaysInsideTheDrawingArea) {
  FixAxes();
  TRtLinearRegression r;
  r.Line()->SetColor(RtColors::Red);
  r.Line()->SetWidth(4);
  Fill(vx, {0, 5, 10});
  Fill(vy, {0, 25, 50});  // slope 5: leaves the 0 .. 10 range at x = 2
  Bind(r, &vx, &vy);
  g.Poll();
  g.Layout();
  r.Calculate();
  QImage img(600, 400, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);  // no clip from a graph: the series clips itself
    r.PaintGr(p);
  }
  SavePng(img, "render-clipped-regression");
  EXPECT_GT(CountPixels(img, g.Area.toRect(), Reddish), 100);
  EXPECT_EQ(CountPixels(img, QRect(0, 0, 600, int(g.Area.top())), Reddish), 0);
  r.SetClipYValues(false);
  r.Calculate();
  img.fill(Qt::white);
  {
    QPainter p(&img);
    r.PaintGr(p);
  }
  SavePng(img, "render-unclipped-regression");
  EXPECT_GT(CountPixels(img, QRect(0, 0, 600, int(g.Area.top())), Reddish), 10);
}

TEST_F(RtRenderTest, HatchedAreaFillsDownToTheBaseline) {
  FixAxes();
  TRtLineSeries s;
  s.Area()->SetVisible(true);
  s.Area()->SetAreaStyle(TRtAreaStyle::LargeCheckerBoard);
  s.Area()->SetForeColor(0xFF0000FF);
  s.Area()->SetBackColor(0xFFFFFF00);
  Fill(vx, {0, 10});
  Fill(vy, {8, 8});
  Bind(s, &vx, &vy);
  const QImage img = g.Render();
  SavePng(img, "render-hatched-area");
  const QRect below(int(x.NumberToWorld(2)), int(y.NumberToWorld(6)), 60, 60);
  const int blue = CountPixels(img, below, [](QRgb c) { return c == 0xFF0000FFu; });
  const int yellow = CountPixels(img, below, [](QRgb c) { return c == 0xFFFFFF00u; });
  EXPECT_GT(blue, 1000);
  EXPECT_GT(yellow, 1000);
  const QRect above(int(x.NumberToWorld(2)), int(y.NumberToWorld(9.8)), 60, 5);
  EXPECT_EQ(CountPixels(img, above, [](QRgb c) { return c == 0xFF0000FFu; }), 0);
  // The polygon is closed half a pixel above the row of 0 ...
  ASSERT_EQ(s.AreaPointCount(), 4);
  EXPECT_FLOAT_EQ(s.Points()[2].Y, y.NumberToWorld(0) - 0.5f);
  EXPECT_FLOAT_EQ(s.Points()[2].X, s.Points()[1].X);
  EXPECT_FLOAT_EQ(s.Points()[3].X, s.Points()[0].X);
  // ... or of the axis start when that is above 0.
  y.SetStart(5);
  g.Render();
  EXPECT_FLOAT_EQ(s.Points()[3].Y, y.NumberToWorld(5) - 0.5f);
}

TEST_F(RtRenderTest, PictureOfSeriesAxesAndLabels) {
  TRtPointSeries sensor;
  TRtLineSeries target;
  TRtLinearRegression rate;
  TRtDoubleVector vt;
  sensor.Line()->SetColor(0xFF00C000);
  sensor.Line()->SetWidth(2);
  sensor.PointSymbol()->SetSize(8);
  sensor.PointSymbol()->SetFillColor(0xFF00C000);
  sensor.PointSymbol()->SetBorderColor(0xFF006000);
  target.Line()->SetColor(RtColors::Red);
  rate.Line()->SetColor(RtColors::Black);
  rate.Line()->SetWidth(4);
  rate.Line()->SetDashStyle(TDashStyle::DashStyleDash);
  for (int i = 0; i <= 60; ++i) {
    vx.Add(i);
    vy.Add(0.35 + 0.1 * std::sin(i / 6.0) + 0.001 * i);
    vt.Add(0.4);
  }
  Bind(sensor, &vx, &vy);
  Bind(target, &vx, &vt);
  Bind(rate, &vx, &vy);
  rate.SetAutoStart(false);
  rate.SetCalculationStart(40);
  x.SetCaption("Elapsed time ( Seconds )");
  y.SetCaption("Sensor Voltage (V)");
  g.Poll();
  rate.Calculate();
  const QImage img = g.Render();
  SavePng(img, "picture-series");
  EXPECT_GT(CountPixels(img, AreaRect(), [](QRgb c) { return qGreen(c) > 150 && qRed(c) < 80; }),
            300);
  EXPECT_GT(x.AxLabels().Count(), 3);
  EXPECT_GT(y.AxLabels().Count(), 3);
}

TEST_F(RtRenderTest, PictureOfADateTimeAxisAndAnExponentAxis) {
  TRtPointSeries pump;
  pump.Line()->SetColor(0xFF0000FF);
  pump.Line()->SetWidth(2);
  pump.PointSymbol()->SetPointSymbol(TRtPointSymbol::Square);
  pump.PointSymbol()->SetSize(8);
  y.SetPosition(TRtAxisPosition::Right);
  g.SetGeometry(600, 400, 20, 110, 20, 70);
  x.SetScaling(TRtAxisScaling::DateTime);
  x.SetSecondFormat("hh:nn:ss");
  x.SetMinuteFormat("hh:nn");
  x.SetCaption("Time ( Date and time ) ");
  y.SetCaption("Pump current (A)");
  const double t0 = EncodeDateTime(2026, 12, 9, 10, 0, 0);
  for (int i = 0; i <= 60; ++i) {
    vx.Add(t0 + i / 86400.0);
    vy.Add(1.5e-5 + 0.5e-5 * std::cos(i / 10.0));
  }
  Bind(pump, &vx, &vy);
  const QImage img = g.Render();
  SavePng(img, "picture-datetime-exponent");
  ASSERT_EQ(x.DtParameters().MinorRgn, TRtDtRegion::Second);
  ASSERT_GE(x.AxLabels().Count(), 2);
  EXPECT_EQ(x.AxLabels().GetValue(0).Caption, "10:00:00");
  EXPECT_TRUE(y.ExtraExponentShown());
  EXPECT_EQ(y.ExtraExponentRec().Align, TRtContentAlignment::MiddleLeft);
}

TEST_F(RtRenderTest, PictureOfAMillionThinnedPoints) {
  TRtLineSeries s;
  s.Line()->SetColor(0xFF0000C0);
  const int n = 1000000;
  std::vector<double> xs(n), ys(n);
  std::uint32_t r = 1;
  for (int i = 0; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    xs[std::size_t(i)] = i * 1e-3;
    ys[std::size_t(i)] =
        std::sin(i * 1e-5) + ((r >> 8) % 1000) * 2e-6 + (i % 100000 == 0 ? 0.5 : 0);
  }
  vx.AddRange(std::span<const double>(xs));
  vy.AddRange(std::span<const double>(ys));
  Bind(s, &vx, &vy);
  const QImage img = g.Render();
  SavePng(img, "picture-million-points");
  EXPECT_LT(s.PointCount(), 20000);
  EXPECT_GT(s.PointCount(), 400);
  // The spikes every 100000 points survive the thinning.
  int spikes = 0;
  for (std::size_t k = 0; k < s.PointIndex().size(); ++k) spikes += s.PointIndex()[k] % 100000 == 0;
  EXPECT_GE(spikes, 9);
}

}  // namespace
