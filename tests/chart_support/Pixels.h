// Pixel helpers for the rendering tests.
#pragma once

#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

// Bounding box of the pixels in Region for which Ink is true (empty when none).
inline QRect InkBounds(const QImage& Img, const QRect& Region,
                       const std::function<bool(QRgb)>& Ink) {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
  const QRect r = Region.intersected(Img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (Ink(Img.pixel(x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

inline bool NotWhite(QRgb c);

// Ink boxes of the glyph groups of Img from left to right (columns without ink separate them).
inline std::vector<QRect> InkSegments(const QImage& Img) {
  std::vector<QRect> out;
  int start = -1;
  for (int x = 0; x <= Img.width(); ++x) {
    bool ink = false;
    for (int y = 0; x < Img.width() && y < Img.height() && !ink; ++y)
      ink = NotWhite(Img.pixel(x, y));
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) {
      out.push_back(InkBounds(Img, QRect(start, 0, x - start, Img.height()), NotWhite));
      start = -1;
    }
  }
  return out;
}

inline bool NotWhite(QRgb c) {
  return qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) < 200;
}

// Strongly red, green or blue pixels (anti-aliased edges excluded).
inline bool Reddish(QRgb c) {
  return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}
inline bool Bluish(QRgb c) {
  return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90;
}

inline int CountPixels(const QImage& Img, const QRect& Region, const std::function<bool(QRgb)>& f) {
  int n = 0;
  const QRect r = Region.intersected(Img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += f(Img.pixel(x, y)) ? 1 : 0;
  return n;
}

// Largest difference of two colours in one channel.
inline int ChannelDiff(QRgb A, QRgb B) {
  return std::max({std::abs(qRed(A) - qRed(B)), std::abs(qGreen(A) - qGreen(B)),
                   std::abs(qBlue(A) - qBlue(B)), std::abs(qAlpha(A) - qAlpha(B))});
}

// Largest ChannelDiff of two pictures of one size, pixel by pixel.
inline int MostChannelDiff(const QImage& A, const QImage& B) {
  int most = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x)
      most = std::max(most, ChannelDiff(A.pixel(x, y), B.pixel(x, y)));
  return most;
}

// Two drawings of the same thing compared by their ink (pixels not of the background colour):
// how many each has, the ink Img gains and loses against Ref (apart, so that they cannot cancel),
// Img's ink farther than one pixel from all of Ref's (Far), and Ref's strong ink (a channel at
// least half way from the background) farther than one pixel from all of Img's (FarBack). Per
// column, how far either picture's strong ink reaches above (TopMoved) or below (BottomMoved) all
// of the other's ink in that column and ColumnSlack columns either side; a column with strong ink
// in one picture only counts as the picture's height. Smoothed overdraw saturates faint edges, so
// strong ink is held against any ink.
struct TInkComparison {
  int RefInk = 0, Ink = 0, Gained = 0, Lost = 0, Far = 0, FarBack = 0, TopMoved = 0,
      BottomMoved = 0;
  double InkChange() const { return RefInk ? double(Ink - RefInk) / RefInk : 0; }
  double DifferShare() const { return RefInk ? double(Gained + Lost) / RefInk : 0; }
  double GainedShare() const { return RefInk ? double(Gained) / RefInk : 0; }
  double LostShare() const { return RefInk ? double(Lost) / RefInk : 0; }
};
inline TInkComparison CompareInk(const QImage& Ref, const QImage& Img, QRgb Background,
                                 int ColumnSlack = 0) {
  TInkComparison c;
  const auto ink = [&](const QImage& i, int x, int y) { return i.pixel(x, y) != Background; };
  const auto strong = [&](const QImage& i, int x, int y) {
    const QRgb p = i.pixel(x, y);
    return std::abs(qRed(p) - qRed(Background)) >= 128 ||
           std::abs(qGreen(p) - qGreen(Background)) >= 128 ||
           std::abs(qBlue(p) - qBlue(Background)) >= 128;
  };
  const auto near = [&](const QImage& i, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (i.rect().contains(x + dx, y + dy) && ink(i, x + dx, y + dy)) return true;
    return false;
  };
  const int w = Ref.width(), h = Ref.height();
  // Per picture and column: top and bottom row of any ink and of strong ink (-1: none).
  struct TColumn {
    int Top = -1, Bottom = -1, StrongTop = -1, StrongBottom = -1;
  };
  std::vector<TColumn> col[2] = {std::vector<TColumn>(std::size_t(w)),
                                 std::vector<TColumn>(std::size_t(w))};
  const QImage* pics[2] = {&Ref, &Img};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool a = ink(Ref, x, y), b = ink(Img, x, y);
      c.RefInk += a;
      c.Ink += b;
      c.Gained += b && !a;
      c.Lost += a && !b;
      if (b && !a && !near(Ref, x, y)) ++c.Far;
      if (a && !b && strong(Ref, x, y) && !near(Img, x, y)) ++c.FarBack;
      for (int k = 0; k < 2; ++k) {
        if (!(k == 0 ? a : b)) continue;
        TColumn& t = col[k][std::size_t(x)];
        if (t.Top < 0) t.Top = y;
        t.Bottom = y;
        if (!strong(*pics[k], x, y)) continue;
        if (t.StrongTop < 0) t.StrongTop = y;
        t.StrongBottom = y;
      }
    }
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < 2; ++k) {
      const TColumn& s = col[k][std::size_t(x)];
      if (s.StrongTop < 0) continue;
      int top = h, bottom = -1;
      for (int n = std::max(x - ColumnSlack, 0); n <= std::min(x + ColumnSlack, w - 1); ++n) {
        const TColumn& o = col[1 - k][std::size_t(n)];
        if (o.Top < 0) continue;
        top = std::min(top, o.Top);
        bottom = std::max(bottom, o.Bottom);
      }
      c.TopMoved = std::max(c.TopMoved, bottom < 0 ? h : top - s.StrongTop);
      c.BottomMoved = std::max(c.BottomMoved, bottom < 0 ? h : s.StrongBottom - bottom);
    }
  return c;
}

// Saves Img as <png dir>/<Name>.png for looking at; returns the path.
inline QString SavePng(const QImage& Img, const QString& Name) {
  const QString dir = QStringLiteral(ZK_PNG_DIR);
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + Name + QStringLiteral(".png");
  Img.save(path);
  return path;
}
