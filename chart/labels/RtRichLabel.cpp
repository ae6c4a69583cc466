/*
 * Implements a widget that shows one rich caption. Each setter that can change the caption's box
 * stores the value in FCaptionRec and calls AdjustBounds, which measures the caption, takes the
 * rotated box and anchor offsets, then either resizes the widget to the box or places the box by
 * alignment within the current size, and schedules a repaint. paintEvent copies the offsets into
 * the record and draws it. The owned font's signals lead back into AdjustBounds or update, and
 * FFollowing separates copies of the parent's font from changes made to the font itself.
 */
#include "chart/labels/RtRichLabel.h"

#include <QEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <cmath>

TRtRichLabel::TRtRichLabel(QWidget* Parent) : QWidget(Parent), FFont(new TRtFont(this)) {
  FFont->setObjectName(QStringLiteral("Font"));
  {
    const QSignalBlocker block(FFont);
    FFont->SetFillColor(RtControlTextColor());
  }
  FCaptionRec.Font = FFont;
  FCaptionRec.Align = TRtContentAlignment::TopLeft;
  // The copy is made before the connections below exist, so it never reaches the NeedsResize
  // handler.
  FollowParentFont();
  // A change of the font itself ends following the parent's.
  connect(FFont, &TRtFont::NeedsResize, this, [this] {
    // FFollowing is true only while FollowParentFont copies the parent's font, so a NeedsResize
    // raised by that copy keeps ParentFont on.
    if (!FFollowing) FParentFont = false;
    AdjustBounds();
  });
  connect(FFont, &TRtFont::NeedsInvalidate, this, [this] { update(); });
  AdjustBounds();
}

TRtRichLabel::TRtRichLabel(const QString& Caption, QWidget* Parent) : TRtRichLabel(Parent) {
  SetCaption(Caption);
}

void TRtRichLabel::SetCaption(const QString& v) {
  const QString t = RtRightTrimmed(v);
  if (t == FCaptionRec.Caption) return;
  FCaptionRec.Caption = t;
  AdjustBounds();
}

void TRtRichLabel::SetTextAlign(TRtContentAlignment v) {
  if (v == FCaptionRec.Align) return;
  FCaptionRec.Align = v;
  AdjustBounds();
}

void TRtRichLabel::SetAngle(float v) {
  // fmod keeps the sign of v, hence the correction: -90 becomes 270, 450 becomes 90, 360 becomes
  // 0.
  float a = std::fmod(v, 360.0f);
  if (a < 0) a += 360;
  if (a == FCaptionRec.Angle) return;
  FCaptionRec.Angle = a;
  AdjustBounds();
}

void TRtRichLabel::SetAutoSize(bool v) {
  if (v == FAutoSize) return;
  FAutoSize = v;
  AdjustBounds();
}

void TRtRichLabel::SetBackColor(TRtColor v) {
  if (v == FBackColor) return;
  FBackColor = v;
  // The back colour does not change the box; AdjustBounds is still needed for its final update.
  AdjustBounds();
}

void TRtRichLabel::SetForeColor(TRtColor v) {
  FFont->SetFillColor(v);
}

void TRtRichLabel::SetParentFont(bool v) {
  // Turning it off keeps the current font; turning it on copies the parent's at once.
  FParentFont = v;
  if (v) FollowParentFont();
}

void TRtRichLabel::SetLoading(bool v) {
  FLoading = v;
  if (!v) AdjustBounds();
}

void TRtRichLabel::FollowParentFont() {
  if (!FParentFont) return;
  FFollowing = true;
  // font() is the widget's own font, which Qt passes down from the parent; the fill colour is
  // handed back unchanged.
  FFont->AssignFont(font(), FFont->FillColor());
  FFollowing = false;
}

void TRtRichLabel::AdjustBounds() {
  RtMeasureRichCaption(FCaptionRec);
  const TRtLabelBounds b = RtRichLabelBounds(FCaptionRec.FWidth, FCaptionRec.FHeight,
                                             FCaptionRec.Angle, FCaptionRec.Align);
  FXOffs = b.XOffs;
  FYOffs = b.YOffs;
  if (FAutoSize && !FLoading) {
    resize(b.Width, b.Height);
  } else {
    // A control of its own size places the box by the alignment: left, centre or right, top,
    // middle or bottom.
    const int a = int(FCaptionRec.Align);
    // a % 3 gives the column and a / 3 the row, each weighted 0, 0.5 or 1: with a value of 4, a
    // 100 wide widget and a 60 wide box, XOffs grows by 20.
    FXOffs += float(width() - b.Width) * float(a % 3) / 2;
    FYOffs += float(height() - b.Height) * float(a / 3) / 2;
  }
  // Lets layouts read the new sizeHint.
  updateGeometry();
  update();
}

QSize TRtRichLabel::sizeHint() const {
  // Uses the last measured caption size and does not measure again.
  const TRtLabelBounds b = RtRichLabelBounds(FCaptionRec.FWidth, FCaptionRec.FHeight,
                                             FCaptionRec.Angle, FCaptionRec.Align);
  return {b.Width, b.Height};
}

void TRtRichLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (RtAlpha(FBackColor) > 0) p.fillRect(rect(), RtQColor(FBackColor));
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  FCaptionRec.X = FXOffs;
  FCaptionRec.Y = FYOffs;
  RtDrawRichCaption(FCaptionRec, p);
}

void TRtRichLabel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Only a label that keeps its own size, or one still loading, realigns its caption here.
  if (!FAutoSize || FLoading) AdjustBounds();
}

void TRtRichLabel::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // A new parent or a font passed down from it is copied again while ParentFont is on.
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::ParentChange)
    FollowParentFont();
}
