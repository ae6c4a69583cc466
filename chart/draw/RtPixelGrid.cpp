#include "chart/draw/RtPixelGrid.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

qreal RtDeviceScale(const QTransform& T) {
  return std::sqrt(std::abs(T.determinant()));
}

qreal RtDeviceWidth(const QPen& Pen, qreal DeviceScale) {
  return Pen.isCosmetic() ? 1 : Pen.widthF() * DeviceScale;
}

qreal RtStrokeShift(const QPen& Pen, bool Antialiased, qreal DeviceScale) {
  if (!Antialiased || Pen.style() == Qt::NoPen) return 0;
  const qreal w = RtDeviceWidth(Pen, DeviceScale);
  return std::fmod(std::floor(std::max<qreal>(w, 1) + 0.5), 2.0) == 1 ? 0.5 : 0;
}

bool RtOnPixelGrid(const QPaintDevice* D) {
  return dynamic_cast<const TRtPixelGridDevice*>(D) != nullptr;
}

// Hands every call on to a painter of the image; strokes that RtStrokeShift moves are drawn with
// the shift added to the transform in device pixels.
class TRtPixelGridEngine : public QPaintEngine {
 public:
  explicit TRtPixelGridEngine(QImage& Target) : QPaintEngine(AllFeatures), fTarget(Target) {}

  bool begin(QPaintDevice*) override {
    // The painter of this device already scales for the pixel ratio; the image's painter would
    // do so once more.
    fDpr = fTarget.devicePixelRatio();
    fUnscale = QTransform::fromScale(1 / fDpr, 1 / fDpr);
    return fInner.begin(&fTarget);
  }
  bool end() override { return fInner.end(); }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState& S) override {
    const DirtyFlags f = S.state();
    if (f & DirtyTransform) {
      fScale = RtDeviceScale(S.transform());
      fTransform = S.transform() * fUnscale;
      fInner.setWorldTransform(fTransform);
      fApplied = 0;
    }
    if (f & DirtyPen) {
      fInner.setPen(S.pen());
    }
    if (f & DirtyBrush) {
      fInner.setBrush(S.brush());
    }
    if (f & DirtyBrushOrigin) fInner.setBrushOrigin(S.brushOrigin());
    if (f & DirtyFont) fInner.setFont(S.font());
    if (f & DirtyBackground) fInner.setBackground(S.backgroundBrush());
    if (f & DirtyBackgroundMode) fInner.setBackgroundMode(S.backgroundMode());
    if (f & DirtyHints) {
      fInner.setRenderHints(~QPainter::RenderHints(), false);
      fInner.setRenderHints(S.renderHints(), true);
    }
    if (f & DirtyCompositionMode) fInner.setCompositionMode(S.compositionMode());
    if (f & DirtyOpacity) fInner.setOpacity(S.opacity());
    // A clip comes with the transform it was given in (a restore replays the saved ones).
    if (f & (DirtyClipRegion | DirtyClipPath)) Place(0);
    if (f & DirtyClipRegion) fInner.setClipRegion(S.clipRegion(), S.clipOperation());
    if (f & DirtyClipPath) fInner.setClipPath(S.clipPath(), S.clipOperation());
    if (f & DirtyClipEnabled) fInner.setClipping(S.isClipEnabled());
  }

  void drawRects(const QRect* R, int N) override {
    Shifted([&] { fInner.drawRects(R, N); });
  }
  void drawRects(const QRectF* R, int N) override {
    Shifted([&] { fInner.drawRects(R, N); });
  }
  void drawLines(const QLine* L, int N) override {
    Shifted([&] { fInner.drawLines(L, N); });
  }
  void drawLines(const QLineF* L, int N) override {
    Shifted([&] { fInner.drawLines(L, N); });
  }
  void drawEllipse(const QRectF& R) override {
    Shifted([&] { fInner.drawEllipse(R); });
  }
  void drawEllipse(const QRect& R) override {
    Shifted([&] { fInner.drawEllipse(R); });
  }
  void drawPath(const QPainterPath& Path) override {
    Shifted([&] { fInner.drawPath(Path); });
  }
  void drawPoints(const QPointF* P, int N) override {
    Shifted([&] { fInner.drawPoints(P, N); });
  }
  void drawPoints(const QPoint* P, int N) override {
    Shifted([&] { fInner.drawPoints(P, N); });
  }
  void drawPolygon(const QPointF* P, int N, PolygonDrawMode Mode) override { Polygon(P, N, Mode); }
  void drawPolygon(const QPoint* P, int N, PolygonDrawMode Mode) override { Polygon(P, N, Mode); }
  void drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF& Sr) override {
    Place(0);
    fInner.drawPixmap(R, Pm, Sr);
  }
  void drawTiledPixmap(const QRectF& R, const QPixmap& Pm, const QPointF& S) override {
    Place(0);
    fInner.drawTiledPixmap(R, Pm, S);
  }
  void drawImage(const QRectF& R, const QImage& Img, const QRectF& Sr,
                 Qt::ImageConversionFlags Flags) override {
    Place(0);
    fInner.drawImage(R, Img, Sr, Flags);
  }
  void drawTextItem(const QPointF& P, const QTextItem& Item) override {
    Place(0);
    // Under- and overlines and strike-outs come as lines of their own: an item with them is
    // drawn again without; any other as shaped.
    constexpr QTextItem::RenderFlags lines =
        QTextItem::Underline | QTextItem::Overline | QTextItem::StrikeOut;
    if (!(Item.renderFlags() & lines)) {
      fInner.drawTextItem(P, Item);
      return;
    }
    QFont f = Item.font();
    f.setUnderline(false);
    f.setOverline(false);
    f.setStrikeOut(false);
    const QFont was = fInner.font();
    fInner.setFont(f);
    fInner.drawText(P, Item.text());
    fInner.setFont(was);
  }

 private:
  qreal Shift() const {
    return RtStrokeShift(fInner.pen(), fInner.testRenderHint(QPainter::Antialiasing), fScale);
  }
  // Moves what follows by Shift device pixels (kept until something needs another shift); the
  // inner painter counts in the image's logical units.
  void Place(qreal Shift) {
    if (Shift == fApplied) return;
    const qreal s = Shift / fDpr;
    fInner.setWorldTransform(Shift == 0 ? fTransform
                                        : fTransform * QTransform::fromTranslate(s, s));
    fApplied = Shift;
  }
  // A primitive moved by its pen's shift: a fill without outline stays in place, one with an
  // outline moves with it (they stay concentric; the outline covers the fill's half-pixel edges).
  template <typename F>
  void Shifted(F&& Draw) {
    Place(Shift());
    Draw();
  }
  template <typename Point>
  void Polygon(const Point* P, int N, PolygonDrawMode Mode) {
    switch (Mode) {
      case PolylineMode:
        Shifted([&] { fInner.drawPolyline(P, N); });
        break;
      case ConvexMode:
        Shifted([&] { fInner.drawConvexPolygon(P, N); });
        break;
      default:
        Shifted([&] {
          fInner.drawPolygon(P, N, Mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        });
        break;
    }
  }

  QImage& fTarget;
  QPainter fInner;
  QTransform fTransform, fUnscale;
  qreal fApplied = 0, fDpr = 1, fScale = 1;
};

TRtPixelGridDevice::TRtPixelGridDevice(QImage& Target)
    : fImage(Target), fEngine(std::make_unique<TRtPixelGridEngine>(Target)) {}

TRtPixelGridDevice::~TRtPixelGridDevice() = default;

QPaintEngine* TRtPixelGridDevice::paintEngine() const {
  return fEngine.get();
}

int TRtPixelGridDevice::metric(PaintDeviceMetric Metric) const {
  switch (Metric) {
    case PdmWidth:
      return fImage.width();
    case PdmHeight:
      return fImage.height();
    case PdmWidthMM:
      return fImage.widthMM();
    case PdmHeightMM:
      return fImage.heightMM();
    case PdmNumColors:
      return fImage.colorCount();
    case PdmDepth:
      return fImage.depth();
    case PdmDpiX:
      return fImage.logicalDpiX();
    case PdmDpiY:
      return fImage.logicalDpiY();
    case PdmPhysicalDpiX:
      return fImage.physicalDpiX();
    case PdmPhysicalDpiY:
      return fImage.physicalDpiY();
    case PdmDevicePixelRatio:
      return int(fImage.devicePixelRatio());
    case PdmDevicePixelRatioScaled:
      return int(fImage.devicePixelRatio() * devicePixelRatioFScale());
  }
  return QPaintDevice::metric(Metric);
}
