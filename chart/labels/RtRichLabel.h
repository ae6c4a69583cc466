// A label control that shows one rich caption (chart/draw/RtRichText.h): rotated by Angle
// about its alignment point, on BackColor, in Font. With AutoSize the control takes the size of
// the rotated text box and the anchor is placed so that the box touches its edges.
#pragma once

#include <QWidget>

#include "chart/draw/RtDrawTypes.h"
#include "chart/draw/RtRichText.h"
#include "chart/draw/RtStyles.h"

class TRtRichLabel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(RtDraw::TRtContentAlignment TextAlign READ TextAlign WRITE SetTextAlign)
  Q_PROPERTY(float Angle READ Angle WRITE SetAngle)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
  Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE SetForeColor)
  Q_PROPERTY(TRtFont* Font READ Font)
  Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)

 public:
  explicit TRtRichLabel(QWidget* Parent = nullptr);
  TRtRichLabel(const QString& Caption, QWidget* Parent);

  // Trailing blanks are removed.
  QString Caption() const { return FCaptionRec.Caption; }
  void SetCaption(const QString& v);
  TRtContentAlignment TextAlign() const { return FCaptionRec.Align; }
  void SetTextAlign(TRtContentAlignment v);
  // Degrees counter-clockwise, kept in 0 .. 360.
  float Angle() const { return FCaptionRec.Angle; }
  void SetAngle(float v);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  TRtColor BackColor() const { return FBackColor; }
  void SetBackColor(TRtColor v);
  // The font's fill colour.
  TRtColor ForeColor() const { return FFont->FillColor(); }
  void SetForeColor(TRtColor v);
  // Follows the parent widget's font (name, size, style) until it is changed itself.
  TRtFont* Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);
  // While loading, AutoSize leaves the size alone; ending it adjusts the bounds.
  void SetLoading(bool v);
  // The caption without markup.
  QString PlainText() const { return FCaptionRec.FText; }

  // Measures the caption; with AutoSize sizes the control to the rotated box; places the anchor.
  void AdjustBounds();
  float XOffs() const { return FXOffs; }
  float YOffs() const { return FYOffs; }
  const TRtRichCaptionRec& CaptionRec() const { return FCaptionRec; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void FollowParentFont();

  TRtRichCaptionRec FCaptionRec;
  TRtFont* FFont;
  TRtColor FBackColor = RtColors::Transparent;
  bool FAutoSize = true;
  bool FParentFont = true;
  bool FLoading = false;
  bool FFollowing = false;
  float FXOffs = 0, FYOffs = 0;
};
