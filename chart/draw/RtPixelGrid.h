// The chart's pixel grid on Qt's raster painting. The chart's geometry puts pixel centres at
// whole coordinates: an axis line at y = 10 is the pixel row 10. Qt puts them at half
// coordinates, so an antialiased one-pixel line at y = 10 becomes two rows of half strength,
// while an aliased one already lands on row 10.
//
// A painter on TRtPixelGridDevice draws into an image as a painter on the image itself would,
// except that while antialiasing is on, strokes whose width in device pixels rounds to an odd
// number (1, 3, ...; a cosmetic pen is one device pixel) are moved half a device pixel right and
// down. Such a line at a whole device coordinate then covers its device row or column at full
// strength, on the same pixels as without antialiasing, at any pixel ratio. Fills, text, images
// and clips are not moved, so a rectangle filled at whole coordinates keeps exact edges and text
// stays where it was measured; a shape both filled and stroked moves whole, so that fill and
// outline stay concentric, and gets its outline on the pixels an aliased outline takes.
#pragma once

#include <QImage>
#include <QPaintDevice>

#include <memory>

class TRtPixelGridEngine;

class TRtPixelGridDevice : public QPaintDevice {
 public:
  // Target must outlive the device; paint it through one painter at a time.
  explicit TRtPixelGridDevice(QImage& Target);
  ~TRtPixelGridDevice() override;
  TRtPixelGridDevice(const TRtPixelGridDevice&) = delete;
  TRtPixelGridDevice& operator=(const TRtPixelGridDevice&) = delete;

  QPaintEngine* paintEngine() const override;
  QImage& Image() const { return fImage; }

 protected:
  int metric(PaintDeviceMetric Metric) const override;

 private:
  QImage& fImage;
  std::unique_ptr<TRtPixelGridEngine> fEngine;
};

// Device pixels per unit under the transform T (to a painter's device).
qreal RtDeviceScale(const QTransform& T);
// Width of a stroke of Pen in device pixels at DeviceScale device pixels per unit (one for a
// cosmetic pen).
qreal RtDeviceWidth(const QPen& Pen, qreal DeviceScale);
// Half a device pixel for a stroke of Pen drawn with antialiasing whose device width rounds to an
// odd number (one at least), else 0.
qreal RtStrokeShift(const QPen& Pen, bool Antialiased, qreal DeviceScale);

// True when D is a pixel grid (which counts in device pixels, as an image does).
bool RtOnPixelGrid(const QPaintDevice* D);
