#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "chart/draw/RtPixelGrid.h"

namespace {

QImage White(int w = 60, int h = 60) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  return img;
}

// The colours of Count pixels from (X, Y) along a row (Dx = 1) or a column (Dy = 1).
std::vector<QRgb> PixelRun(const QImage& Img, int X, int Y, int Dx, int Dy, int Count) {
  std::vector<QRgb> out;
  for (int i = 0; i < Count; ++i) out.push_back(Img.pixel(X + i * Dx, Y + i * Dy));
  return out;
}

class RtPixelGridTest : public ::testing::TestWithParam<bool> {};

// With and without antialiasing, a 1-px line at a whole coordinate is that one row (column) in
// full colour, a 3-px one the row and one either side; a 2-px line keeps its two rows.
TEST_P(RtPixelGridTest, StrokesAtWholeCoordinatesCoverWholeRowsAtFullStrength) {
  QImage img = White();
  {
    TRtPixelGridDevice grid(img);
    QPainter p(&grid);
    p.setRenderHint(QPainter::Antialiasing, GetParam());
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(QPointF(5, 10), QPointF(45, 10));
    p.setPen(QPen(Qt::blue, 0));  // cosmetic: one pixel
    p.drawLine(QPointF(50, 5), QPointF(50, 45));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(5, 30), QPointF(45, 30));
    p.setPen(QPen(Qt::green, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(5, 45), QPointF(45, 45));
  }
  const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255),
             black = qRgb(0, 0, 0), green = qRgb(0, 255, 0);
  EXPECT_EQ(PixelRun(img, 20, 9, 0, 1, 3), (std::vector<QRgb>{white, red, white}));
  EXPECT_EQ(PixelRun(img, 10, 10, 1, 0, 30), std::vector<QRgb>(30, red));
  EXPECT_EQ(PixelRun(img, 49, 20, 1, 0, 3), (std::vector<QRgb>{white, blue, white}));
  EXPECT_EQ(PixelRun(img, 20, 28, 0, 1, 4), (std::vector<QRgb>{white, black, black, white}));
  EXPECT_EQ(PixelRun(img, 20, 43, 0, 1, 5), (std::vector<QRgb>{white, green, green, green, white}));
}

// Fills, text, images and clips come out exactly as on the image itself; the outline of a filled
// rectangle lands on the pixels right of and below its edges, as an aliased one does.
TEST_P(RtPixelGridTest, FillsTextImagesAndClipsAreDrawnAsOnTheImage) {
  const auto scene = [](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, GetParam());
    p.fillRect(QRectF(4, 4, 10, 6), Qt::blue);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::darkGreen);
    p.drawRoundedRect(QRectF(20, 4, 12, 8), 3, 3);
    QImage dot(3, 3, QImage::Format_ARGB32);
    dot.fill(Qt::magenta);
    p.drawImage(QPointF(40, 4), dot);
    p.save();
    p.setClipRect(QRect(4, 14, 20, 10));
    p.translate(2, 1);
    p.fillRect(QRect(0, 0, 60, 60), QColor(255, 160, 0, 128));
    p.restore();
    p.setPen(Qt::darkBlue);
    p.setFont(QFont(QStringLiteral("Arial"), 11, QFont::Bold));
    p.drawText(QPointF(4.3, 44.6), QStringLiteral("0,25 \u00baC"));
    QFont u = p.font();
    u.setUnderline(true);
    p.setFont(u);
    p.drawText(QPointF(30.6, 56.2), QStringLiteral("mA"));
  };
  QImage plain = White(), grid = White();
  {
    QPainter p(&plain);
    scene(p);
  }
  {
    TRtPixelGridDevice d(grid);
    QPainter p(&d);
    scene(p);
  }
  EXPECT_EQ(grid, plain);

  QImage img = White();
  {
    TRtPixelGridDevice d(img);
    QPainter p(&d);
    p.setRenderHint(QPainter::Antialiasing, GetParam());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::yellow);
    p.drawRect(QRectF(10, 10, 20, 12));
  }
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), yellow = qRgb(255, 255, 0);
  EXPECT_EQ(PixelRun(img, 20, 9, 0, 1, 3), (std::vector<QRgb>{white, black, yellow}));
  EXPECT_EQ(PixelRun(img, 20, 21, 0, 1, 3), (std::vector<QRgb>{yellow, black, white}));
  EXPECT_EQ(PixelRun(img, 9, 16, 1, 0, 3), (std::vector<QRgb>{white, black, yellow}));
  EXPECT_EQ(PixelRun(img, 29, 16, 1, 0, 3), (std::vector<QRgb>{yellow, black, white}));
}

// At pixel ratios 1 and 2, lines at whole coordinates of every width whose device width is whole
// (a cosmetic pen is one device pixel) cover whole device rows and columns at full strength: an odd
// device width the row of the line and (width - 1) / 2 either side, an even one width / 2 above.
TEST_P(RtPixelGridTest, LinesCoverWholeDevicePixelsAtEveryRatio) {
  for (const qreal dpr : {1.0, 2.0})
    for (const qreal w : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0}) {
      const qreal wd = w == 0 ? 1 : w * dpr;
      if (wd != std::floor(wd)) continue;
      SCOPED_TRACE(QStringLiteral("ratio %1, width %2").arg(dpr).arg(w).toStdString());
      QImage img(int(60 * dpr), int(60 * dpr), QImage::Format_ARGB32_Premultiplied);
      img.setDevicePixelRatio(dpr);
      img.fill(Qt::white);
      {
        TRtPixelGridDevice grid(img);
        QPainter p(&grid);
        p.setRenderHint(QPainter::Antialiasing, GetParam());
        p.setPen(QPen(Qt::red, w, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(5, 10), QPointF(45, 10));
        p.drawLine(QPointF(50, 5), QPointF(50, 45));
      }
      const int n = int(wd), first = int(10 * dpr) - n / 2, firstCol = int(50 * dpr) - n / 2;
      std::vector<QRgb> want(std::size_t(n + 2), qRgb(255, 0, 0));
      want.front() = want.back() = qRgb(255, 255, 255);
      for (const int x : {int(6 * dpr), int(20 * dpr), int(44 * dpr)})
        EXPECT_EQ(PixelRun(img, x, first - 1, 0, 1, n + 2), want) << "column " << x;
      EXPECT_EQ(PixelRun(img, firstCol - 1, int(30 * dpr), 1, 0, n + 2), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Antialiasing, RtPixelGridTest, ::testing::Bool());

}  // namespace
