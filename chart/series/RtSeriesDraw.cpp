// Drawing a series: the line and area through the drawn polyline, symbols stamped from pictures
// made once per style, wide lines in pieces and filled upright segments, and what a part repaint
// needs (damage, culling).
#include <QPaintDevice>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

#include "chart/draw/RtPixelGrid.h"
#include "chart/draw/RtSymbols.h"
#include "chart/series/RtSeries.h"

namespace {

// Index ranges [lo, hi) of the points (X ascending) whose X lies within Reach of one of
// Region's rectangles, ascending and merged where they overlap.
template <typename T, typename XOf>
std::vector<std::pair<int, int>> NearRegion(const T* Pts, int N, const QRegion& Region, qreal Reach,
                                            XOf&& X) {
  std::vector<std::pair<int, int>> r;
  for (const QRect& rect : Region) {
    const double lo = rect.left() - Reach, hi = rect.right() + 1 + Reach;
    const T* a = std::lower_bound(Pts, Pts + N, lo, [&](const T& p, double x) { return X(p) < x; });
    const T* b = std::upper_bound(a, Pts + N, hi, [&](double x, const T& p) { return x < X(p); });
    r.emplace_back(int(a - Pts), int(b - Pts));
  }
  std::sort(r.begin(), r.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& x : r) {
    if (!merged.empty() && x.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, x.second);
    else
      merged.push_back(x);
  }
  return merged;
}

std::vector<std::pair<int, int>> NearRegion(const TRtPointF* Pts, int N, const QRegion& Region,
                                            qreal Reach) {
  return NearRegion(Pts, N, Region, Reach, [](const TRtPointF& p) { return double(p.X); });
}

// Near enough to the region for the exact test: past the margin, the outward rounding of the
// tested box and float rounding.
constexpr qreal kCullSlack = 2;

QPolygonF ToPolygon(const TRtPointF* Pts, std::size_t N) {
  QPolygonF poly;
  poly.reserve(qsizetype(N));
  for (std::size_t k = 0; k < N; ++k) poly << QPointF(Pts[k].X, Pts[k].Y);
  return poly;
}

// Strokes the polyline in pieces of RtPolylinePiece segments with P's pen; each piece starts one
// segment early so that the joint at its first point is drawn.
void DrawPieces(QPainter& P, const TRtPointF* Pts, int n, const QRegion* Cull, qreal Margin,
                bool Ascending) {
  constexpr int kPiece = RtPolylinePiece;
  QPointF piece[kPiece + 2];
  const auto draw = [&](int s) {
    const int from = std::max(s - 1, 0), to = std::min(s + kPiece, n - 1);
    const TRtPointF* q = Pts + from;
    if (Cull) {
      float x0 = q->X, x1 = x0, y0 = q->Y, y1 = y0;
      for (int k = 1; k <= to - from; ++k) {
        x0 = std::min(x0, q[k].X);
        x1 = std::max(x1, q[k].X);
        y0 = std::min(y0, q[k].Y);
        y1 = std::max(y1, q[k].Y);
      }
      const QRectF box =
          QRectF(x0, y0, qreal(x1) - x0, qreal(y1) - y0).adjusted(-Margin, -Margin, Margin, Margin);
      if (!Cull->intersects(box.toAlignedRect())) return;
    }
    for (int k = 0; k <= to - from; ++k) piece[k] = QPointF(q[k].X, q[k].Y);
    P.drawPolyline(piece, to - from + 1);
  };
  if (!Cull || !Ascending) {
    for (int s = 0; s < n - 1; s += kPiece) draw(s);
    return;
  }
  // Piece s spans points [max(s - 1, 0), min(s + kPiece, n - 1)]; with X ascending it reaches a
  // range [lo, hi) of near points only if it starts before hi and ends at lo or later.
  int next = 0;
  for (const auto& [lo, hi] : NearRegion(Pts, n, *Cull, Margin + kCullSlack)) {
    int s = lo > 0 ? (lo - 1) / kPiece * kPiece : 0;
    for (s = std::max(s, next); s < n - 1 && std::max(s - 1, 0) <= hi - 1; s += kPiece) draw(s);
    next = std::max(next, s);
  }
}

// Whether segment K (points K, K + 1) is drawn as an upright rectangle: it moves at most half a
// pixel across and at least four times that up or down. Dense columns are made of such segments;
// the raster engine fills rectangles many times faster than it strokes them, with the same edges.
bool Upright(const TRtPointF* P, int K) {
  const float dx = std::abs(P[K + 1].X - P[K].X), dy = std::abs(P[K + 1].Y - P[K].Y);
  return dx <= 0.5f && dy >= 4 * dx && dy > 0;
}

// Pens whose upright segments can be filled: flat caps, and bevel joins (nothing beyond a turn)
// or miter joins with a limit of at most 2 (where two upright segments turn back the miter is
// longer than that and is cut at the limit: a bar of the pen's width and the limit times the width
// beyond the turn; the series' pens have limit 0).
bool FillsUpright(const QPen& Pen) {
  return Pen.capStyle() == Qt::FlatCap &&
         ((Pen.joinStyle() == Qt::MiterJoin && Pen.miterLimit() <= 2) ||
          Pen.joinStyle() == Qt::BevelJoin);
}

// First point of the stroked piece that draws segment K (as DrawWide divides the line): the
// pieces of a run of segments that are not upright are counted from the segment before the run.
int PieceStart(const TRtPointF* Pts, int K, bool Fill) {
  if (K <= 0) return 0;
  int c = 0;
  if (Fill) {
    if (Upright(Pts, K)) return K;
    // The run starts after the upright segment before it, its first piece with that segment.
    c = K;
    while (c > 0 && !Upright(Pts, c - 1)) --c;
    c = std::max(c - 1, 0);
  }
  return std::max(c, c + (K - c) / RtPolylinePiece * RtPolylinePiece - 1);
}

// A wide polyline: upright segments filled as rectangles (with the bar a miter makes where two of
// them turn back), the other runs of segments stroked in pieces, each with the upright segment
// before and after it so that their joins are drawn.
void DrawWide(QPainter& P, const TRtPointF* Pts, int n, const QRegion* Cull, qreal Margin,
              bool Ascending, std::vector<QRectF>& rects) {
  const QPen pen = P.pen();
  const qreal w = pen.widthF(), h = w / 2;
  const qreal bar = pen.joinStyle() == Qt::MiterJoin ? pen.miterLimit() * w : 0;
  const auto add = [&](const QRectF& r) {
    if (!Cull || Cull->intersects(r.adjusted(-Margin, -Margin, Margin, Margin).toAlignedRect()))
      rects.push_back(r);
  };
  for (int k = 0; k < n - 1;) {
    if (!Upright(Pts, k)) {
      int e = k;
      while (e < n - 1 && !Upright(Pts, e)) ++e;
      const int s0 = std::max(k - 1, 0), s1 = std::min(e + 1, n - 1);
      DrawPieces(P, Pts + s0, s1 - s0 + 1, Cull, Margin, Ascending);
      k = e;
      continue;
    }
    const TRtPointF a = Pts[k], b = Pts[k + 1];
    add(QRectF(QPointF(std::min(a.X, b.X) - h, std::min(a.Y, b.Y)),
               QPointF(std::max(a.X, b.X) + h, std::max(a.Y, b.Y))));
    if (bar > 0 && k + 2 < n && Upright(Pts, k + 1)) {
      const float up = b.Y - a.Y, on = Pts[k + 2].Y - b.Y;
      if (up < 0 && on > 0) add(QRectF(b.X - h, b.Y - bar, w, bar));
      if (up > 0 && on < 0) add(QRectF(b.X - h, b.Y, w, bar));
    }
    ++k;
  }
}

// Each channel of the premultiplied colour X times K / 255, rounded as Qt's raster engine does.
QRgb ByteMul(QRgb X, int K) {
  quint32 rb = (X & 0xff00ff) * quint32(K), ag = ((X >> 8) & 0xff00ff) * quint32(K);
  rb = (rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8 & 0xff00ff;
  ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return rb | ag;
}

// Premultiplied S over D, as QPainter's source-over draws an image.
void Over(QRgb& D, QRgb S) {
  if (qAlpha(S) == 255)
    D = S;
  else if (S != 0)
    D = S + ByteMul(D, 255 - qAlpha(S));
}

// Fills the rectangle R (device pixels) of Img with the opaque premultiplied colour C, each pixel
// covered by the share of its area that R covers.
void FillRect(QImage& Img, const QRectF& R, QRgb C) {
  const qreal x0 = std::max<qreal>(R.left(), 0), x1 = std::min<qreal>(R.right(), Img.width());
  const qreal y0 = std::max<qreal>(R.top(), 0), y1 = std::min<qreal>(R.bottom(), Img.height());
  if (!(x0 < x1 && y0 < y1)) return;
  const int ix0 = int(x0), ix1 = int(std::ceil(x1)), iy0 = int(y0), iy1 = int(std::ceil(y1));
  // Coverage of each column across, then of each row down: a pixel gets their product.
  const int columns = ix1 - ix0;
  // Upright rectangles are a few pixels across; wider ones (a wide pen) in pieces.
  constexpr int kMost = 32;
  if (columns > kMost) {
    const qreal mid = std::floor((x0 + x1) / 2);
    FillRect(Img, QRectF(QPointF(x0, y0), QPointF(mid, y1)), C);
    FillRect(Img, QRectF(QPointF(mid, y0), QPointF(x1, y1)), C);
    return;
  }
  float across[kMost];
  int full[kMost];
  for (int i = 0; i < columns; ++i) {
    const int x = ix0 + i;
    const qreal hx = std::min<qreal>(x1, x + 1) - std::max<qreal>(x0, x);
    across[i] = float(hx);
    full[i] = int(across[i] * 255 + 0.5f);
  }
  uchar* bits = Img.bits();
  const qsizetype stride = Img.bytesPerLine();
  for (int y = iy0; y < iy1; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride) + ix0;
    const qreal vy = std::min<qreal>(y1, y + 1) - std::max<qreal>(y0, y);
    const float down = float(vy);
    for (int i = 0; i < columns; ++i) {
      const int a =
          down == 1 ? full[std::size_t(i)] : int(down * across[std::size_t(i)] * 255 + 0.5f);
      // The colour at coverage a (1 .. 255) over the pixel.
      if (a > 0) Over(line[i], ByteMul(C, a));
    }
  }
}

// The row masks of a stamp picture: per row a bit per column, for pixels with ink and for opaque
// pixels; left empty for a picture wider than 64 pixels.
void StampMasks(const QImage& Pic, std::vector<std::uint64_t>& Ink,
                std::vector<std::uint64_t>& Opaque) {
  Ink.clear();
  Opaque.clear();
  if (Pic.width() > 64 || Pic.format() != QImage::Format_ARGB32_Premultiplied) return;
  for (int y = 0; y < Pic.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(Pic.constScanLine(y));
    std::uint64_t i = 0, o = 0;
    for (int x = 0; x < Pic.width(); ++x) {
      i |= std::uint64_t(line[x] != 0) << x;
      o |= std::uint64_t(qAlpha(line[x]) == 255) << x;
    }
    Ink.push_back(i);
    Opaque.push_back(o);
  }
}

// Lays the stamps (premultiplied pictures Pics[Phase] with their centre pixel at At[Phase] and
// their StampMasks Ink[Phase] and Opaque[Phase], else false) on Target, a premultiplied image,
// within its device rectangle Clip, in order, as drawImage would. A pixel that a later stamp
// covers opaquely is not blended: it would be overwritten. A pass from the last stamp back finds
// the pixels each stamp shows, a row of a stamp at a time against a bit map of the pixels sealed
// by later opaque ones. False, with Target untouched, when that finds too many.
bool BlendStamps(QImage& Target, const QRect& Clip, const QImage* Pics, const QPoint* At,
                 const std::vector<std::uint64_t>* Ink, const std::vector<std::uint64_t>* Opaque,
                 const std::vector<TRtStampAt>& Stamps) {
  constexpr int kPhases = 16;
  for (int k = 0; k < kPhases; ++k)
    if (Ink[k].empty()) return false;
  const QRect clip = Clip & Target.rect();
  if (clip.isEmpty()) return true;
  // One word more per row, so that 64 bits from any column of the row can be read.
  const int words = (clip.width() + 63) / 64 + 1;
  // Kept from paint to paint: fresh large buffers would cost page faults every frame.
  thread_local std::vector<std::uint64_t> sealed;
  sealed.assign(std::size_t(words) * std::size_t(clip.height()), 0);
  const auto bitsAt = [](const std::uint64_t* Row, int X) {
    const int w = X >> 6, b = X & 63;
    return b == 0 ? Row[w] : (Row[w] >> b) | (Row[w + 1] << (64 - b));
  };
  const auto seal = [](std::uint64_t* Row, int X, std::uint64_t M) {
    const int w = X >> 6, b = X & 63;
    Row[w] |= M << b;
    if (b) Row[w + 1] |= M >> (64 - b);
  };
  struct TShown {
    QRgb* D;
    QRgb S;
  };
  thread_local std::vector<TShown> shown;
  shown.clear();
  // Where each stamp's pixels begin in shown (filled from the last stamp back).
  thread_local std::vector<std::size_t> from;
  from.assign(Stamps.size() + 1, 0);
  uchar* bits = Target.bits();
  const qsizetype stride = Target.bytesPerLine();
  // Beyond a million shown pixels (16 MB) the list would stream through memory slower than Qt
  // blends the stamps: those are left to Qt.
  constexpr std::size_t kMostShown = std::size_t(1) << 20;
  for (std::size_t k = Stamps.size(); k-- > 0;) {
    if (shown.size() > kMostShown) return false;
    from[k + 1] = shown.size();
    const TRtStampAt& s = Stamps[k];
    const QImage& pic = Pics[s.Phase];
    const int sx = s.Px - At[s.Phase].x(), sy = s.Py - At[s.Phase].y();
    // Columns of the picture from `skip` on fall into the clip from its column lx on.
    int lx = sx - clip.left(), skip = 0;
    if (lx < 0) {
      skip = -lx;
      lx = 0;
    }
    const int room = clip.width() - lx;
    if (skip >= pic.width() || room <= 0) continue;
    const std::uint64_t cols = room >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << room) - 1;
    const int y0 = std::max(sy, clip.top()), y1 = std::min(sy + pic.height(), clip.bottom() + 1);
    for (int y = y0; y < y1; ++y) {
      std::uint64_t* row = &sealed[std::size_t(y - clip.top()) * std::size_t(words)];
      const int py = y - sy;
      std::uint64_t show = (Ink[s.Phase][std::size_t(py)] >> skip) & cols & ~bitsAt(row, lx);
      if (!show) continue;
      seal(row, lx, (Opaque[s.Phase][std::size_t(py)] >> skip) & cols);
      const QRgb* src = reinterpret_cast<const QRgb*>(pic.constScanLine(py)) + skip;
      QRgb* dst = reinterpret_cast<QRgb*>(bits + y * stride) + clip.left() + lx;
      for (; show; show &= show - 1) {
        const int c = __builtin_ctzll(show);
        shown.push_back({dst + c, src[c]});
      }
    }
  }
  from[0] = shown.size();
  for (std::size_t k = 0; k < Stamps.size(); ++k)
    for (std::size_t i = from[k + 1]; i < from[k]; ++i) Over(*shown[i].D, shown[i].S);
  return true;
}

// The device rectangle a layer for the points needs: their bounds widened by Reach, within the
// painter's clip (and a margin) and device.
QRect LayerRect(const QPainter& P, const TRtPointF* Pts, int n, qreal Reach) {
  float x0 = Pts[0].X, x1 = x0, y0 = Pts[0].Y, y1 = y0;
  for (int k = 1; k < n; ++k) {
    x0 = std::min(x0, Pts[k].X);
    x1 = std::max(x1, Pts[k].X);
    y0 = std::min(y0, Pts[k].Y);
    y1 = std::max(y1, Pts[k].Y);
  }
  QRectF r = QRectF(x0, y0, qreal(x1) - x0, qreal(y1) - y0).adjusted(-Reach, -Reach, Reach, Reach);
  // A few pixels past the clip: the raster engine fills the pixels next to the layer's edge a
  // little differently, and those must lie outside what is shown.
  if (P.hasClipping()) r &= P.clipBoundingRect().adjusted(-3, -3, 3, 3);
  const QRect dev = P.deviceTransform().mapRect(r).toAlignedRect();
  // An image (and the pixel grid over one) counts in device pixels, other devices in their own
  // units.
  const QPaintDevice* d = P.device();
  const bool pixels = d->devType() == QInternal::Image || RtOnPixelGrid(d);
  const qreal k = pixels ? 1 : d->devicePixelRatio();
  return dev & QRect(0, 0, int(std::ceil(d->width() * k)), int(std::ceil(d->height() * k)));
}

}  // namespace

void RtDrawPolyline(QPainter& P, const QPolygonF& Poly, const QRegion* Cull, qreal Margin) {
  std::vector<TRtPointF> pts;
  pts.reserve(std::size_t(Poly.size()));
  for (const QPointF& q : Poly) pts.push_back({float(q.x()), float(q.y())});
  RtDrawPolyline(P, pts.data(), int(pts.size()), Cull, Margin, false);
}

void RtDrawPolyline(QPainter& P, const TRtPointF* Pts, int N, const QRegion* Cull, qreal Margin,
                    bool Ascending) {
  const QPen& pen = P.pen();
  const int n = N;
  // Wide is wider than a device pixel (a one-pixel line at a pixel ratio of 2 is wide).
  const QTransform dt = P.deviceTransform();
  const qreal scale = RtDeviceScale(dt);
  const bool wide = RtDeviceWidth(pen, scale) > 1;
  if (n <= 2 * RtPolylinePiece || !wide || pen.style() != Qt::SolidLine) {
    P.drawPolyline(ToPolygon(Pts, std::size_t(n)));
    return;
  }
  const QColor c = pen.color();
  // Aliased, a filled rectangle picks other pixels than a stroke does: only smoothed lines fill.
  const bool fill = FillsUpright(pen) && P.testRenderHint(QPainter::Antialiasing);
  if (pen.brush().style() != Qt::SolidPattern || (c.alpha() == 255 && !fill)) {
    DrawPieces(P, Pts, n, Cull, Margin, Ascending);
    return;
  }
  // Into a layer, opaque, then the layer at the pen's alpha: overlaps of the pieces and rectangles
  // cannot darken a translucent line there (one stroked path does not either), and the filled
  // rectangles come out the same whatever the painter's clip (the raster engine fills shapes
  // slightly differently under a clip region than under a clip rectangle, which a repaint of part
  // of a graph would show; strokes and images it draws alike).
  const qreal bar = pen.joinStyle() == Qt::MiterJoin ? pen.miterLimit() : 0;
  const QRect r = LayerRect(P, Pts, n, pen.widthF() * (1 + bar) + 2);
  if (r.isEmpty()) return;
  const qreal dpr = P.device()->devicePixelRatio();
  QImage layer(r.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHints(P.renderHints());
    // Laid on as an image, which the pixel grid does not move: the layer takes the stroke's shift.
    const qreal shift = RtOnPixelGrid(P.device())
                            ? RtStrokeShift(pen, P.testRenderHint(QPainter::Antialiasing), scale)
                            : 0;
    lp.setTransform(dt * QTransform::fromTranslate(shift - r.x(), shift - r.y()));
    QPen opaque = pen;
    QColor solid = c;
    solid.setAlpha(255);
    opaque.setColor(solid);
    lp.setPen(opaque);
    std::vector<QRectF> rects;
    if (fill)
      DrawWide(lp, Pts, n, Cull, Margin, Ascending, rects);
    else
      DrawPieces(lp, Pts, n, Cull, Margin, Ascending);
    // The rectangles straight into the layer (far cheaper than the raster engine's general fill).
    const QTransform t = lp.transform();
    lp.end();
    const QRgb rgb = qPremultiply(solid.rgba());
    for (const QRectF& q : rects) FillRect(layer, t.mapRect(q), rgb);
  }
  layer.setDevicePixelRatio(dpr);
  P.save();
  P.setWorldTransform(QTransform());
  P.setOpacity(P.opacity() * c.alphaF());
  P.drawImage(QPointF(r.x() / dpr, r.y() / dpr), layer);
  P.restore();
}

bool RtPixelGridOf(const QPainter& P, TRtPixelGrid& Grid) {
  const QTransform t = P.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
  Grid = {t.m11(), t.dx(), t.m22(), t.dy()};
  return true;
}

// ---- damage

void TRtSeries::NoteDamageBox(float X0, float Y0, float X1, float Y1) {
  if (!fDamaged) {
    fDamaged = true;
    fDamageX0 = X0;
    fDamageY0 = Y0;
    fDamageX1 = X1;
    fDamageY1 = Y1;
    return;
  }
  fDamageX0 = std::min(fDamageX0, X0);
  fDamageX1 = std::max(fDamageX1, X1);
  fDamageY0 = std::min(fDamageY0, Y0);
  fDamageY1 = std::max(fDamageY1, Y1);
}

void TRtSeries::NoteLineDamage(std::size_t From) {
  const std::vector<TRtPointF>& l = fDraw.Line;
  const int n = int(l.size()), f = int(From);
  // Points from From on move: the segments and joins from From - 1 on, drawn by the piece that
  // holds the segment before that; a line short enough to be drawn in one goes as a whole.
  int from = f > 1 && f <= n ? PieceStart(l.data(), f - 2, FillsUpright(FPen)) : 0;
  if (n <= 2 * RtPolylinePiece + 1) from = 0;
  for (int k = from; k < n; ++k) NoteDamageBox(l[k].X, l[k].Y, l[k].X, l[k].Y);
}

void TRtSeries::NoteStampDamage(std::size_t From) {
  const TRtSeriesDrawing& d = fDraw;
  for (std::size_t k = From; k < d.Stamps.size(); ++k) {
    const float x = float((d.Stamps[k].Px + 0.5 - d.Grid.Dx) / d.Grid.Sx);
    const float y = float((d.Stamps[k].Py + 0.5 - d.Grid.Dy) / d.Grid.Sy);
    NoteDamageBox(x, y, x, y);
  }
  fDraw.StampsAscending = std::min(fDraw.StampsAscending, int(From));
}

bool TRtSeries::LineAscending() {
  const std::vector<TRtPointF>& l = fDraw.Line;
  int& k = fDraw.Ascending;
  const int n = int(l.size());
  if (k == 0 && n > 0 && !std::isnan(l[0].X)) k = 1;
  while (k > 0 && k < n && l[std::size_t(k)].X >= l[std::size_t(k - 1)].X) ++k;
  return k >= n;
}

bool TRtSeries::StampsAscending() {
  const std::vector<TRtStampAt>& s = fDraw.Stamps;
  int& k = fDraw.StampsAscending;
  const int n = int(s.size());
  if (k == 0 && n > 0) k = 1;
  while (k > 0 && k < n && s[std::size_t(k)].Px >= s[std::size_t(k - 1)].Px) ++k;
  return k >= n;
}

qreal TRtSeries::DamageMargin() const {
  qreal reach = std::max<qreal>(FPen.widthF(), 1);
  // A wide line's miter where it turns back reaches its limit times the width beyond the point.
  if (FPen.widthF() > 1 && FPen.joinStyle() == Qt::MiterJoin) reach *= 1 + 2 * FPen.miterLimit();
  if (SymbolsVisible()) {
    const qreal border = std::max<qreal>(FSymbolPen.widthF(), 1);
    reach = std::max<qreal>(reach, FPointSymbolSettings->Size() + 2 * border);
  }
  // Half the reach either side, antialiased edges, the stamps' quarter pixels and rounding.
  return reach / 2 + 3;
}

bool TRtSeries::TranslucentSymbols() const {
  return SymbolsVisible() && RtAlpha(FPointSymbolSettings->FillColor()) != 255 &&
         RtSymbolIsFilled(FPointSymbolSettings->PointSymbol());
}

bool TRtSeries::TakeDamage(QRegion& Region) {
  if (!FXAxis || !FYAxis || !FGraph || !SeriesVisible()) {
    // Shown again, it is drawn whole.
    fDraw.Drawn = false;
    fDamaged = false;
    return true;
  }
  if (FAreaSettings->Visible() || FDrawBandTo || OnGetPen || OnGetBrush || OnGetPointSymbol ||
      TranslucentSymbols())
    return false;
  if (!fDraw.Drawn) return false;
  if (FRecalculatePoints) CalculatePoints();
  UpdateDrawing(fDraw.Grid);
  if (fDamaged) {
    const qreal m = DamageMargin();
    const QRectF box(fDamageX0, fDamageY0, fDamageX1 - fDamageX0, fDamageY1 - fDamageY0);
    // Points pushed far out (clamped) could make the box absurd; the client area bounds it.
    const QRect client(QPoint(-8, -8), FGraph->ClientSize() + QSize(16, 16));
    Region += box.adjusted(-m, -m, m, m).toAlignedRect().intersected(client);
    fDamaged = false;
  }
  return true;
}

// ---- drawing

QPolygonF TRtSeries::DrawnArea() {
  const std::vector<TRtPointF>& l = fDraw.Line;
  QPolygonF poly = ToPolygon(l.data(), l.size());
  TRtSeries* band = FDrawBandTo.data();
  if (band && band->FCount > 0) {
    if (band->FRecalculatePoints) band->CalculatePoints();
    band->UpdateDrawing(fDraw.Grid);
    const std::vector<TRtPointF>& b = band->fDraw.Line;
    for (auto it = b.rbegin(); it != b.rend(); ++it) poly << QPointF(it->X, it->Y);
    return poly;
  }
  if (!l.empty() && FYAxis) {
    const double base = FYAxis->Start() > 0 ? FYAxis->Start() : 0;
    const float yb = FYAxis->NumberToWorld(base) - 0.5f;
    poly << QPointF(l.back().X, yb) << QPointF(l.front().X, yb);
  }
  return poly;
}

void TRtSeries::PaintGr(QPainter& P) {
  if (!FXAxis || !FYAxis || !FGraph || !SeriesVisible()) return;
  if (FRecalculatePoints) CalculatePoints();
  TRtPixelGrid grid;
  const bool reduced = RtPixelGridOf(P, grid);
  if (reduced) {
    UpdateDrawing(grid);
  } else {
    fDraw.Drawn = false;
    EnsurePlotted();
  }
  const TRtPointF* line = reduced ? fDraw.Line.data() : FPoints.data();
  const int n = reduced ? int(fDraw.Line.size()) : FPointCount;
  if (n <= 0) return;
  P.save();
  const TRtPointSymbol sym = FPointSymbolSettings->PointSymbol();
  if (n > 1 && TranslucentSymbols()) {
    // Lines do not show through translucent symbols.
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(P.hasClipping() ? P.clipBoundingRect() : QRectF(-1e5, -1e5, 2e5, 2e5));
    const float size = FPointSymbolSettings->Size();
    if (reduced) {
      for (const TRtStampAt& s : fDraw.Stamps)
        clip.addPath(RtSymbolPath(sym, float((s.Px + (s.Phase & 3) / 4.0 - grid.Dx) / grid.Sx),
                                  float((s.Py + (s.Phase >> 2) / 4.0 - grid.Dy) / grid.Sy), size));
    } else {
      for (int k = 0; k < FPointCount; ++k)
        clip.addPath(RtSymbolPath(sym, FPoints[std::size_t(k)].X, FPoints[std::size_t(k)].Y, size));
    }
    P.setClipPath(clip, P.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  }
  if (n > 1) {
    if (FAreaSettings->Visible()) {
      P.setPen(Qt::NoPen);
      if (OnGetBrush) {
        EnsurePlotted();
        const float yb = FPoints.size() > std::size_t(FPointCount) ? FPoints.back().Y : 0;
        for (int k = 0; k + 1 < FPointCount; ++k) {
          const int idx = FPointIndex[std::size_t(k)];
          TRtBrushEventArgs a{idx, TransformX(idx, FXData->GetValue(idx)),
                              TransformY(idx, FYData->GetValue(idx)), FBrush, true};
          OnGetBrush(this, a);
          if (!a.Visible) continue;
          const TRtPointF p0 = FPoints[std::size_t(k)], p1 = FPoints[std::size_t(k + 1)];
          P.setBrush(a.Brush);
          P.drawPolygon(QPolygonF(
              {QPointF(p0.X, p0.Y), QPointF(p1.X, p1.Y), QPointF(p1.X, yb), QPointF(p0.X, yb)}));
        }
      } else {
        P.setBrush(FBrush);
        P.drawPolygon(reduced ? DrawnArea()
                              : ToPolygon(FPoints.data(), std::size_t(FAreaPointCount)));
      }
    }
    if (FLineSettings->Visible()) {
      P.setBrush(Qt::NoBrush);
      if (OnGetPen) {
        EnsurePlotted();
        for (int k = 0; k + 1 < FPointCount; ++k) {
          const int idx = FPointIndex[std::size_t(k)];
          TRtPenEventArgs a{idx, TransformX(idx, FXData->GetValue(idx)),
                            TransformY(idx, FYData->GetValue(idx)), FPen, true};
          OnGetPen(this, a);
          if (!a.Visible) continue;
          P.setPen(a.Pen);
          const TRtPointF p0 = FPoints[std::size_t(k)], p1 = FPoints[std::size_t(k + 1)];
          P.drawLine(QPointF(p0.X, p0.Y), QPointF(p1.X, p1.Y));
        }
      } else {
        P.setPen(FPen);
        const QRegion* cull = FGraph->RepaintRegion();
        RtDrawPolyline(P, line, n, cull, DamageMargin(), cull && reduced && LineAscending());
      }
    }
  }
  P.restore();
}

// Half the largest symbol, in device pixels, that is stamped from pictures.
constexpr double kMostStampReach = 64;

bool TRtSeries::PrepareStamps(const QPainter& P) {
  TRtPixelGrid grid;
  const qreal dpr = P.device()->devicePixelRatio();
  // Stamps go on whole device pixels: only where the painter adds no scaling of its own.
  if (!RtPixelGridOf(P, grid) || !(fDraw.Valid && fDraw.StampsValid && fDraw.Grid == grid) ||
      grid.Sx != dpr || grid.Sy != dpr)
    return false;
  const QBrush& fill = FSymbolBrush;
  if (FSymbolPen.brush().style() != Qt::SolidPattern ||
      (fill.style() != Qt::SolidPattern && fill.style() != Qt::NoBrush))
    return false;
  const TRtPointSymbolSettings* s = FPointSymbolSettings;
  const bool aa = P.testRenderHint(QPainter::Antialiasing);
  // Drawn on the pixel grid when the graph is, so that stamped outlines match drawn ones.
  const bool onGrid = RtOnPixelGrid(P.device());
  const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                          .arg(int(s->PointSymbol()))
                          .arg(double(s->Size()))
                          .arg(FSymbolPen.color().rgba())
                          .arg(FSymbolPen.widthF())
                          .arg(int(FSymbolPen.style()))
                          .arg(fill.color().rgba())
                          .arg(int(fill.style()))
                          .arg(aa)
                          .arg(dpr)
                          .arg(onGrid);
  if (key == fStamps.Key) return true;
  // Large symbols (and sizes a damaged file gives) are drawn one by one.
  const double reach = (s->Size() + FSymbolPen.widthF()) * dpr / 2;
  if (!(reach >= 0 && reach <= kMostStampReach)) return false;
  // Centre at (Origin + q / 4) device pixels in each direction for quarter q.
  const int origin = int(std::ceil(reach)) + 2;
  const int side = 2 * origin + 2;
  for (int phase = 0; phase < 16; ++phase) {
    QImage& img = fStamps.Img[phase];
    img = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Of the target's ratio, so that the grid moves the outline as on the target.
    img.setDevicePixelRatio(dpr);
    std::optional<TRtPixelGridDevice> gridImg;
    if (onGrid) gridImg.emplace(img);
    QPainter sp(onGrid ? static_cast<QPaintDevice*>(&*gridImg) : &img);
    sp.setRenderHint(QPainter::Antialiasing, aa);
    const double cx = origin + (phase & 3) / 4.0, cy = origin + (phase >> 2) / 4.0;
    RtDrawPointSymbol(sp, s->PointSymbol(), float(cx / dpr), float(cy / dpr), s->Size(), FSymbolPen,
                      FSymbolBrush);
    sp.end();
    // Only the pixels with ink are blended when stamped.
    QRect ink;
    for (int y = 0; y < side; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < side; ++x)
        if (qAlpha(line[x]) != 0) ink |= QRect(x, y, 1, 1);
    }
    if (ink.isEmpty()) ink = QRect(origin, origin, 1, 1);
    img = img.copy(ink);
    img.setDevicePixelRatio(dpr);
    fStamps.At[phase] = QPoint(origin - ink.left(), origin - ink.top());
    StampMasks(img, fStamps.Ink[phase], fStamps.Opaque[phase]);
  }
  fStamps.Key = key;
  return true;
}

void TRtSeries::DrawStamps(QPainter& P) {
  const TRtSeriesDrawing& d = fDraw;
  const qreal dpr = d.Grid.Sx;
  const QRegion* cull = FGraph ? FGraph->RepaintRegion() : nullptr;
  const qreal m = cull ? DamageMargin() : 0;
  // Graph pixels of a stamp's centre.
  const auto gx = [&](const TRtStampAt& s) { return (s.Px + 0.5 - d.Grid.Dx) / d.Grid.Sx; };
  const auto gy = [&](const TRtStampAt& s) { return (s.Py + 0.5 - d.Grid.Dy) / d.Grid.Sy; };
  P.save();
  P.setWorldTransform(QTransform());
  // Whole paints into a premultiplied image (the widget's picture) are blended here, within a
  // clip of whole device pixels.
  QPaintDevice* dev = P.device();
  QImage* target = RtOnPixelGrid(dev) ? &static_cast<TRtPixelGridDevice*>(dev)->Image()
                   : dev->devType() == QInternal::Image ? static_cast<QImage*>(dev)
                                                        : nullptr;
  if (!cull && target && target->format() == QImage::Format_ARGB32_Premultiplied &&
      P.compositionMode() == QPainter::CompositionMode_SourceOver && P.opacity() == 1) {
    QRectF clip(QPointF(0, 0), QSizeF(target->size()));
    bool whole = true;
    if (P.hasClipping()) {
      const QRegion r = P.clipRegion();
      clip = P.deviceTransform().mapRect(P.clipBoundingRect());
      whole = r.rectCount() == 1 && QRectF(r.boundingRect()) == P.clipBoundingRect() &&
              QRectF(clip.toAlignedRect()) == clip;
    }
    if (whole && BlendStamps(*target, clip.toAlignedRect(), fStamps.Img, fStamps.At, fStamps.Ink,
                             fStamps.Opaque, d.Stamps)) {
      P.restore();
      return;
    }
  }
  const auto draw = [&](int From, int To) {
    for (int k = From; k < To; ++k) {
      const TRtStampAt& s = d.Stamps[std::size_t(k)];
      if (cull && !cull->intersects(QRectF(gx(s) - m, gy(s) - m, 2 * m, 2 * m).toAlignedRect()))
        continue;
      const QPoint at = fStamps.At[s.Phase];
      P.drawImage(QPointF((s.Px - at.x()) / dpr, (s.Py - at.y()) / dpr), fStamps.Img[s.Phase]);
    }
  };
  const int n = int(d.Stamps.size());
  if (cull && StampsAscending()) {
    for (const auto& [lo, hi] : NearRegion(d.Stamps.data(), n, *cull, m + kCullSlack, gx))
      draw(lo, hi);
  } else {
    draw(0, n);
  }
  P.restore();
}

void TRtSeries::DrawSymbols(QPainter& P) {
  if (!SeriesVisible() || FRecalculatePoints) return;
  const TRtPointSymbolSettings* s = FPointSymbolSettings;
  if (OnGetPointSymbol) {
    EnsurePlotted();
    PointSymbolEventArgs a;
    a.Size = s->Size();
    a.Symbol = s->PointSymbol();
    a.Visible = s->Visible();
    a.Pen = FSymbolPen;
    a.Brush = FSymbolBrush;
    for (int k = 0; k < FPointCount; ++k) {
      const int idx = FPointIndex[std::size_t(k)];
      a.Index = idx;
      a.X = TransformX(idx, FXData->GetValue(idx));
      a.Y = TransformY(idx, FYData->GetValue(idx));
      OnGetPointSymbol(this, a);
      if (a.Visible)
        RtDrawPointSymbol(P, a.Symbol, FPoints[std::size_t(k)].X, FPoints[std::size_t(k)].Y, a.Size,
                          a.Pen, a.Brush);
    }
    return;
  }
  if (!s->Visible()) return;
  if (PrepareStamps(P)) {
    DrawStamps(P);
    return;
  }
  // Every plotted point, drawn as a path.
  const QRegion* cull = FGraph ? FGraph->RepaintRegion() : nullptr;
  const qreal m = cull ? DamageMargin() : 0;
  for (int k = 0; k < FPointCount; ++k) {
    const TRtPointF p = FPoints[std::size_t(k)];
    if (cull && !cull->intersects(QRectF(p.X - m, p.Y - m, 2 * m, 2 * m).toAlignedRect())) continue;
    RtDrawPointSymbol(P, s->PointSymbol(), p.X, p.Y, s->Size(), FSymbolPen, FSymbolBrush);
  }
}
