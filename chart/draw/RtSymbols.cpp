/*
 * Builds and draws the point symbols of series. RtSymbolPath turns a symbol kind, a centre and a
 * size into a painter path, and RtSymbolIsFilled marks the closed shapes. RtDrawPointSymbol uses
 * both to choose how to draw: a Dot is filled, a filled kind is filled and outlined (or only
 * filled when the pen has no width), and every other kind is stroked.
 */
#include "chart/draw/RtSymbols.h"

#include <cmath>

bool RtSymbolIsFilled(TRtPointSymbol s) {
  switch (s) {
    case TRtPointSymbol::FiveStar:
    case TRtPointSymbol::Circle:
    case TRtPointSymbol::Square:
    case TRtPointSymbol::Diamond:
    case TRtPointSymbol::Delta:
    case TRtPointSymbol::Nabla:
      return true;
    default:
      return false;
  }
}

QPainterPath RtSymbolPath(TRtPointSymbol s, float X, float Y, float Size) {
  const double r = Size / 2.0;
  QPainterPath p;
  switch (s) {
    case TRtPointSymbol::Dot:
    case TRtPointSymbol::Circle:
      p.addEllipse(QPointF(X, Y), r, r);
      break;
    case TRtPointSymbol::Square:
      p.addRect(QRectF(X - r, Y - r, Size, Size));
      break;
    case TRtPointSymbol::Diamond:
      p.moveTo(X, Y - r);
      p.lineTo(X + r, Y);
      p.lineTo(X, Y + r);
      p.lineTo(X - r, Y);
      p.closeSubpath();
      break;
    case TRtPointSymbol::Delta:
      p.moveTo(X, Y - r);
      p.lineTo(X + r, Y + r);
      p.lineTo(X - r, Y + r);
      p.closeSubpath();
      break;
    case TRtPointSymbol::Nabla:
      p.moveTo(X - r, Y - r);
      p.lineTo(X + r, Y - r);
      p.lineTo(X, Y + r);
      p.closeSubpath();
      break;
    case TRtPointSymbol::FiveStar:
      // Ten points 36 degrees apart, starting straight up (y grows downward), alternating between
      // radius r on even k and 0.382 r on odd k; e.g. Size 10 gives tips at 5 and inner corners at
      // 1.91 from the centre.
      for (int k = 0; k < 10; ++k) {
        const double a = -M_PI / 2 + k * M_PI / 5;
        const double rr = (k % 2 == 0) ? r : r * 0.382;
        const QPointF q(X + rr * std::cos(a), Y + rr * std::sin(a));
        if (k == 0)
          p.moveTo(q);
        else
          p.lineTo(q);
      }
      p.closeSubpath();
      break;
    case TRtPointSymbol::Cross:
    case TRtPointSymbol::Star:
      p.moveTo(X - r, Y);
      p.lineTo(X + r, Y);
      p.moveTo(X, Y - r);
      p.lineTo(X, Y + r);
      // Star adds the diagonals of Ex, shortened by 0.7071 so their ends lie on the circle of
      // radius r; Ex alone uses the full r and reaches the corners of the square.
      if (s == TRtPointSymbol::Cross) break;
      [[fallthrough]];
    case TRtPointSymbol::Ex: {
      const double d = s == TRtPointSymbol::Star ? r * 0.7071 : r;
      p.moveTo(X - d, Y - d);
      p.lineTo(X + d, Y + d);
      p.moveTo(X - d, Y + d);
      p.lineTo(X + d, Y - d);
      break;
    }
  }
  return p;
}

void RtDrawPointSymbol(QPainter& P, TRtPointSymbol s, float X, float Y, float Size, const QPen& Pen,
                       const QBrush& Brush) {
  const QPainterPath path = RtSymbolPath(s, X, Y, Size);
  // A dot has no outline; it is filled with the pen's brush, so it takes the line colour whatever
  // Brush is.
  if (s == TRtPointSymbol::Dot) {
    P.fillPath(path, Pen.brush());
    return;
  }
  if (RtSymbolIsFilled(s)) {
    // A zero-width pen would still draw a one-pixel cosmetic line in Qt, so a width of zero or
    // less fills only.
    if (Pen.widthF() <= 0) {
      P.fillPath(path, Brush);
      return;
    }
    // One path with pen and brush: fill and outline are placed together.
    const QPen pen = P.pen();
    const QBrush brush = P.brush();
    P.setPen(Pen);
    P.setBrush(Brush);
    P.drawPath(path);
    P.setPen(pen);
    P.setBrush(brush);
    return;
  }
  P.strokePath(path, Pen);
}
