/*
 * Tests the rich label control under a parent widget. A trailing blank is trimmed from the
 * caption, the markup is dropped from the plain text, and angles are brought into range. With
 * AutoSize the control takes the caption's rounded size, swapped when turned. The font follows the
 * parent until it is changed, and painting is checked on a grabbed image, with Ink locating the
 * drawn text.
 */
#include <gtest/gtest.h>

#include <QFont>

#include <cmath>

#include "chart/labels/RtRichLabel.h"

namespace {

// Box of the pixels of Img that differ from Back.
QRect Ink(const QImage& Img, QRgb Back) {
  // A union of one-pixel rectangles: when no pixel differs from Back, the result stays an empty
  // QRect.
  QRect r;
  for (int y = 0; y < Img.height(); ++y)
    for (int x = 0; x < Img.width(); ++x)
      if (Img.pixel(x, y) != Back) r |= QRect(x, y, 1, 1);
  return r;
}

TEST(RtRichLabelTest, CaptionAngleAndAutoSize) {
  QWidget parent;
  TRtRichLabel l(QStringLiteral("H\\-2\\-O flow  "), &parent);
  // The caption keeps its markup but loses the trailing blanks; PlainText also drops the markup.
  EXPECT_EQ(l.Caption(), "H\\-2\\-O flow");
  EXPECT_EQ(l.PlainText(), "H2O flow");
  EXPECT_EQ(l.ForeColor(), RtControlTextColor());
  EXPECT_EQ(l.BackColor(), RtColors::Transparent);
  const float w = l.CaptionRec().FWidth, h = l.CaptionRec().FHeight;
  ASSERT_GT(w, 2 * h);
  // round(W + 0.5) by round(H + 0.5); turned by 90 degrees the two swap.
  EXPECT_EQ(l.size(), QSize(int(std::lround(w + 0.5)), int(std::lround(h + 0.5))));
  // -270 and 450 both come to 90 degrees, so the size swaps width and height; for example, w =
  // 40.3 gives lround(40.8) = 41.
  l.SetAngle(-270);
  EXPECT_FLOAT_EQ(l.Angle(), 90);
  EXPECT_EQ(l.size(), QSize(int(std::lround(h + 0.5)), int(std::lround(w + 0.5))));
  l.SetAngle(450);
  EXPECT_FLOAT_EQ(l.Angle(), 90);
  // Without AutoSize the control keeps its size.
  l.SetAutoSize(false);
  // With AutoSize off, a later angle change keeps the 300 by 300 size.
  l.resize(300, 300);
  l.SetAngle(0);
  EXPECT_EQ(l.size(), QSize(300, 300));
}

TEST(RtRichLabelTest, FontFollowsTheParentUntilItIsChanged) {
  QWidget parent;
  QFont f(QStringLiteral("Arial"), 14);
  f.setBold(true);
  parent.setFont(f);
  TRtRichLabel l(QStringLiteral("Pump"), &parent);
  EXPECT_FLOAT_EQ(l.Font()->GetSize(), 14);
  EXPECT_TRUE(l.Font()->Style().testFlag(TRtFontStyle::Bold));
  const QSize big = l.size();
  f.setPointSize(8);
  parent.setFont(f);
  EXPECT_FLOAT_EQ(l.Font()->GetSize(), 8);
  // The auto-sized label shrinks as the parent's font goes from 14 to 8 points.
  EXPECT_LT(l.width(), big.width());
  // Setting the size on the label's own font clears ParentFont, so later parent changes are
  // ignored until SetParentFont(true) takes the parent's 10 points again.
  l.Font()->SetSize(20);
  EXPECT_FALSE(l.ParentFont());
  f.setPointSize(10);
  parent.setFont(f);
  EXPECT_FLOAT_EQ(l.Font()->GetSize(), 20);
  l.SetParentFont(true);
  EXPECT_FLOAT_EQ(l.Font()->GetSize(), 10);
}

// The control is filled with BackColor and the text drawn in ForeColor; a control larger than
// its text places it by TextAlign.
TEST(RtRichLabelTest, PaintsOnItsBackColorAtItsAlignment) {
  QWidget parent;
  parent.setFont(QFont(QStringLiteral("Arial"), 12));
  TRtRichLabel l(QStringLiteral("Sensor"), &parent);
  l.SetBackColor(0xFF00FF00);
  l.SetForeColor(0xFF0000FF);
  l.SetAutoSize(false);
  l.resize(200, 60);
  // The grabbed image is opaque, so pixels compare directly with qRgb values.
  const QRgb lime = qRgb(0, 255, 0);
  for (const auto& [align, right, bottom] :
       {std::tuple(TRtContentAlignment::TopLeft, false, false),
        std::tuple(TRtContentAlignment::BottomRight, true, true)}) {
    l.SetTextAlign(align);
    const QImage img = l.grab().toImage();
    EXPECT_EQ(img.pixel(0, 0), lime);
    EXPECT_EQ(img.pixel(199, 59), lime);
    const QRect ink = Ink(img, lime);
    ASSERT_FALSE(ink.isEmpty());
    // For each alignment, the ink must lie within 10 px of the aligned sides and away from the
    // opposite ones in the 200 by 60 control.
    EXPECT_EQ(ink.left() < 10, !right) << int(align);
    EXPECT_EQ(ink.right() > 189, right) << int(align);
    EXPECT_EQ(ink.top() < 15, !bottom) << int(align);
    EXPECT_EQ(ink.bottom() > 49, bottom) << int(align);
    // More than 10 pure blue pixels show that ForeColor was used for the text.
    int blue = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
      for (int x = ink.left(); x <= ink.right(); ++x)
        blue += img.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
    EXPECT_GT(blue, 10) << int(align);
  }
}

}  // namespace
