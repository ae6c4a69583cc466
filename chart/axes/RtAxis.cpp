/*
 * A chart axis that keeps its range, tick partition, labels and caption, and paints them. Setters
 * push undo entries to the shared undo stack and call Modified, which flags a recalculation and
 * invalidates the graph. Range setters go through RangeModified instead; the next GetNewRanges
 * then collects the visible series' extent and picks ends from the start and stop modes or the
 * moving slit. RoundEnds chooses the partition and rounds the ends to it, CalculateTicks turns the
 * ends into pixel tick and label lists through the mapping, and PaintGr draws them. A zoom history
 * of start/stop pairs, with stage 0 as the unzoomed view, serves zooming back, redo and the scroll
 * bars.
 */
#include "chart/axes/RtAxis.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/FormatSettings.h"

namespace {

// One flag for all axes, not per axis. CheckResize reads it to ignore resizes while a standalone
// Calculate runs.
bool gCalculationRunning = false;

TRtFont* MakeFont(QObject* Owner, const char* Name, float Size, TRtColor Color) {
  auto* f = new TRtFont(Owner);
  // Blocks the new font's signals while its properties are set, so the setup emits no change
  // notifications.
  const QSignalBlocker block(f);
  f->SetName(QString::fromLatin1(Name));
  f->SetSize(Size);
  f->SetStyle(TRtFontStyle::Bold);
  f->SetFillColor(Color);
  return f;
}

}  // namespace

bool TRtAxis::CalculationRunning() {
  return gCalculationRunning;
}

void TRtAxis::SetCalculationRunning(bool Running) {
  gCalculationRunning = Running;
}

// The arrow point, fonts and zoom vectors take this axis as their QObject parent.
TRtAxis::TRtAxis(QObject* AOwner)
    : QObject(AOwner),
      FArrowPoint(new TRtAxisArrowPoint(this)),
      FFormats(TRtDtFormats::FromLocale()),
      FFont(MakeFont(this, "Arial", 12, RtColors::DarkBlue)),
      FCaptionFont(MakeFont(this, "Times New Roman", 14, RtColors::DarkRed)),
      FExtraExponentFont(MakeFont(this, "Arial", 12, RtColors::DarkBlue)),
      FLastZoomStart(new TRtDoubleVector(this)),
      FLastZoomStop(new TRtDoubleVector(this)) {
  // Millisecond format is the date-time default until a partition is calculated.
  FDtParameters.Format = FFormats.MilliSecond;
  FCaptionRec.Font = FCaptionFont;
  FExtraExponentRec.Font = FExtraExponentFont;
  for (TRtFont* f : {FFont, FCaptionFont, FExtraExponentFont}) {
    // A font change that alters size remeasures the caption and relayouts; one that only needs
    // invalidating just repaints.
    connect(f, &TRtFont::NeedsResize, this, [this] {
      RtMeasureRichCaption(FCaptionRec);
      Modified();
    });
    connect(f, &TRtFont::NeedsInvalidate, this, [this] { Repaint(); });
  }
  connect(FArrowPoint, &TRtStyleObject::Changed, this, [this] { Modified(); });
  // Measured at construction, so CaptionSpace has a size before any font change.
  RtMeasureRichCaption(FCaptionRec);
}

TRtAxis::~TRtAxis() {
  // Set first, so a RangeModified triggered during teardown returns at once.
  fDestroying = true;
  if (fGraph) {
    disconnect(fGraphConnection);
    fGraph->RemoveAxis(this);
  }
}

// ---- graph, series, undo

void TRtAxis::SetGraph(TRtGraphBase* Graph) {
  // Setting the same graph again does nothing. Switching graphs disconnects the old graph's
  // destroyed signal first, so the old graph's later destruction cannot clear fGraph.
  if (Graph == fGraph) return;
  if (fGraph) {
    disconnect(fGraphConnection);
    fGraph->RemoveAxis(this);
  }
  fGraph = Graph;
  if (fGraph) {
    fGraph->AddAxis(this);
    // When the graph object is destroyed, fGraph is cleared and the axis stops calling it.
    fGraphConnection =
        connect(fGraph->GraphObject(), &QObject::destroyed, this, [this] { GraphGone(); });
    // Takes the graph's undo stack only when none was set before.
    if (!FUndoStack) SetUndoStack(fGraph->UndoStack());
  }
  Modified();
}

void TRtAxis::GraphGone() {
  fGraph = nullptr;
}

void TRtAxis::SetUndoStack(TRtUndoStack* Stack) {
  FUndoStack = Stack;
  // The fonts and the arrow point share the axis's stack, so their own changes are recorded on it
  // too.
  for (TRtFont* f : {FFont, FCaptionFont, FExtraExponentFont}) f->SetUndoStack(Stack);
  FArrowPoint->SetUndoStack(Stack);
}

void TRtAxis::AddSeries(IRtAxisSeries* s) {
  // Null and already-present series are ignored, so each series appears once in the ranging loops.
  if (s && std::find(FRelatedSeries.begin(), FRelatedSeries.end(), s) == FRelatedSeries.end())
    FRelatedSeries.push_back(s);
}

void TRtAxis::RemoveSeries(IRtAxisSeries* s) {
  // Erase-remove drops every occurrence; an unknown series leaves the list unchanged.
  FRelatedSeries.erase(std::remove(FRelatedSeries.begin(), FRelatedSeries.end(), s),
                       FRelatedSeries.end());
}

void TRtAxis::Record(const char* Comment, const char* PropName) {
  // Each setter here calls this before assigning the field.
  if (Recording()) FUndoStack->PushProperty(this, QString::fromUtf8(Comment), PropName);
}

void TRtAxis::StartGroup(const char* Comment) {
  if (Recording()) FUndoStack->StartGroup(QString::fromUtf8(Comment));
}

void TRtAxis::StopGroup() {
  if (Recording()) FUndoStack->StopGroup();
}

void TRtAxis::Modified() {
  // Clearing FValuesRounded makes RoundCurrentRange round the ends again on the next standalone
  // Calculate.
  FRecalculate = true;
  FValuesRounded = false;
  Repaint();
}

void TRtAxis::Repaint() {
  if (fGraph) fGraph->Invalidate();
}

// ---- element

void TRtAxis::SetVisible(bool v) {
  if (v == FVisible) return;
  Record("Axis visibility", "Visible");
  FVisible = v;
  Modified();
  // Visibility, auto size and position also mark the graph itself modified; the other layout
  // setters only mark the axis.
  if (fGraph) fGraph->Modified();
}

void TRtAxis::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Stores the pixel box only; nothing is recalculated here.
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
}

void TRtAxis::SetAutoSize(bool v) {
  if (ChangeLayout(FAutoSize, v, "Axis auto size", "AutoSize") && fGraph) fGraph->Modified();
}

void TRtAxis::SetPosition(TRtAxisPosition v) {
  if (ChangeLayout(FPosition, v, "Axis position in graph", "Position") && fGraph)
    fGraph->Modified();
}

void TRtAxis::SetTwisted(bool v) {
  ChangeLayout(FTwisted, v, "Axis twist order of numbers", "Twisted");
}

void TRtAxis::SetAxisLine(float AxLeft, float AxTop, float AxLength) {
  FAxLeft = AxLeft;
  FAxTop = AxTop;
  FAxLength = AxLength;
}

// ---- range

double TRtAxis::ClampDateTime(double v) const {
  // Only date-time axes are clamped to the representable date range; other values pass unchanged.
  return FScaling == TRtAxisScaling::DateTime ? std::clamp(v, RtMinDateTime, RtMaxDateTime) : v;
}

void TRtAxis::SetStart(double v) {
  v = ClampDateTime(v);
  if (v == FStart) return;
  Record("Axis range start", "Start");
  // A set start also becomes the initial start, used when no series has data, and the last start,
  // which CheckResize restores on auto-range.
  FStart = FInitialStart = FLastStart = v;
  Modified();
}

void TRtAxis::SetStop(double v) {
  v = ClampDateTime(v);
  if (v == FStop) return;
  Record("Axis range stop", "Stop");
  FStop = FInitialStop = FLastStop = v;
  Modified();
}

void TRtAxis::SetStartEnd(TRtAxisEnd v) {
  // MovingSlit is a stop mode only; asked for the start, it is stored as Fixed.
  if (v == TRtAxisEnd::MovingSlit) v = TRtAxisEnd::Fixed;
  if (v == FStartEnd) return;
  if (Recording()) {
    const QString c = QStringLiteral("Auto ranging mode of axis start");
    FUndoStack->StartGroup(c);
    // Start and Stop are pushed with the mode because switching the mode changes them at the next
    // ranging.
    for (const char* p : {"Start", "Stop", "StartEnd"}) FUndoStack->PushProperty(this, c, p);
    FUndoStack->StopGroup();
  }
  FStartEnd = v;
  if (v == TRtAxisEnd::AutoRange)
    RangeModified();
  else
    Modified();
}

void TRtAxis::SetStopEnd(TRtAxisEnd v) {
  if (v == FStopEnd) return;
  if (Recording()) {
    const QString c = QStringLiteral("Auto ranging mode of axis stop");
    FUndoStack->StartGroup(c);
    // The zoom settings are recorded too, because a moving slit below turns zoom auto and the
    // scroll bar off.
    if (fGraph && fGraph->ZoomSettings()) {
      FUndoStack->PushProperty(fGraph->ZoomSettings(), c, "Auto");
      FUndoStack->PushProperty(fGraph->ZoomSettings(), c,
                               IsHorizontal() ? "HScrollbarVisible" : "VScrollbarVisible");
    }
    for (const char* p : {"Start", "Stop", "StartEnd", "StopEnd"})
      FUndoStack->PushProperty(this, c, p);
    FUndoStack->StopGroup();
  }
  FStopEnd = v;
  if (v == TRtAxisEnd::MovingSlit) {
    // A moving slit fixes the start mode; the window's width and increment, not the data start,
    // set the lower end.
    FStartEnd = TRtAxisEnd::Fixed;
    if (fGraph) {
      fGraph->SetZoomAuto(false);
      fGraph->SetScrollbarVisible(IsHorizontal(), false);
    }
  }
  if (v == TRtAxisEnd::AutoRange || v == TRtAxisEnd::MovingSlit)
    RangeModified();
  else
    Modified();
}

void TRtAxis::SetEndRounding(TRtAxisEndRounding v) {
  if (v == FEndRounding) return;
  if (Recording()) {
    const QString c = QStringLiteral("Axis ends rounding mode");
    FUndoStack->StartGroup(c);
    for (const char* p : {"Start", "Stop", "EndRounding"}) FUndoStack->PushProperty(this, c, p);
    FUndoStack->StopGroup();
  }
  FEndRounding = v;
  RangeModified();
}

void TRtAxis::SetMovingSlitWidth(double v) {
  if (v == FMovingSlitWidth) return;
  if (Recording()) {
    const QString c = QStringLiteral("Width of moving range scaling");
    FUndoStack->StartGroup(c);
    for (const char* p : {"Start", "Stop", "MovingSlitWidth"}) FUndoStack->PushProperty(this, c, p);
    FUndoStack->StopGroup();
  }
  // Like the other range modes, a new slit width is recorded with Start and Stop, which the next
  // ranging moves.
  FMovingSlitWidth = v;
  RangeModified();
}

void TRtAxis::SetMovingSlitIncrement(double v) {
  if (v == FMovingSlitIncrement) return;
  if (Recording()) {
    const QString c = QStringLiteral("Incement to move axis range");
    FUndoStack->StartGroup(c);
    for (const char* p : {"Start", "Stop", "MovingSlitIncrement"})
      FUndoStack->PushProperty(this, c, p);
    FUndoStack->StopGroup();
  }
  FMovingSlitIncrement = v;
  RangeModified();
}

void TRtAxis::SetStartStop(double AStart, double AStop) {
  // Sets the shown range without an undo entry and without touching the initial ends.
  FStart = FLastStart = AStart;
  FStop = FLastStop = AStop;
  Modified();
}

void TRtAxis::RangeModified() {
  // No ranging while the axis is being destroyed or while the graph is loading.
  if (fDestroying || (fGraph && fGraph->Loading())) return;
  // Without related series there is no data extent to follow, only a relayout.
  if (FRelatedSeries.empty()) {
    Modified();
    return;
  }
  // Reset to an empty extent, so GetNewRanges cannot find the old extent unchanged and always lays
  // out again.
  FValuesStart = RtMaxDouble;
  FValuesStop = -RtMaxDouble;
  // The zoom history is kept only while the graph holds the zoom; otherwise it is cleared and
  // zooming back starts afresh.
  if (!(fGraph && fGraph->HoldsZoom())) ZoomClearBuffer();
  FRedoRange = true;
  // The loop stops at the first visible series whose CheckClippedFunction returns true.
  for (IRtAxisSeries* s : FRelatedSeries)
    if (s->SeriesVisible() && s->CheckClippedFunction()) break;
  // The next paint ranges again; it lays out and paints everything only when the ends change.
  if (fGraph) fGraph->SeriesPointsChanged();
}

void TRtAxis::GetNewRanges() {
  // Does nothing unless RangeModified has asked for a new ranging.
  if (!FRedoRange) return;
  double lo = RtMaxDouble, hi = -RtMaxDouble;
  for (IRtAxisSeries* s : FRelatedSeries) {
    if (!s->SeriesVisible()) continue;
    double a, b;
    s->DataExtent(IsHorizontal(), a, b);
    // A series that returns a greater than b has no data and is skipped.
    if (a <= b) {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  // Still -max above +max: no visible series had data.
  const bool noData = hi < lo;
  // An unchanged data extent keeps the ends and the layout as they are.
  if (!noData && lo == FValuesStart && hi == FValuesStop) {
    FRedoRange = false;
    return;
  }
  if (noData) {
    // Without data, the initial ends take the extent's place.
    lo = FInitialStart;
    hi = FInitialStop;
  }
  FValuesStart = lo;
  FValuesStop = hi;
  if (FStopEnd == TRtAxisEnd::MovingSlit) {
    double w = FMovingSlitWidth;
    // A width of 0 or less takes the initial span: initial ends 0 and 60 give 60.
    if (w <= 0) w = FMovingSlitWidth = FInitialStop - FInitialStart;
    double inc = FMovingSlitIncrement;
    // An increment outside (0, width] becomes a third of the width, for example 20 for a width of
    // 60.
    if (inc > w || inc <= 0) inc = FMovingSlitIncrement = w / 3;
    if (w > 0 && std::isfinite(w)) {
      // lo and hi are computed from the initial start, the width, the increment and the data
      // extent.
      RtMovingWindow(FInitialStart, w, inc, FValuesStart, FValuesStop, lo, hi);
    } else {
      // An infinite or non-positive width keeps the current ends.
      lo = FStart;
      hi = FStop;
    }
  } else {
    switch (FStartEnd) {
      case TRtAxisEnd::AutoRange:
        lo = FValuesStart;
        break;
      case TRtAxisEnd::FirstSet:
        // FirstSet only widens: with the start set at 0, data from -3 gives -3, and data from 2
        // keeps 0.
        lo = FValuesStart >= FStart ? FStart : FValuesStart;
        break;
      default:
        lo = FStart;
        break;
    }
    switch (FStopEnd) {
      case TRtAxisEnd::AutoRange:
        hi = FValuesStop;
        break;
      case TRtAxisEnd::FirstSet:
        // Likewise the stop only grows, to data above the set stop.
        hi = FValuesStop > FStop ? FValuesStop : FStop;
        break;
      default:
        hi = FStop;
        break;
    }
  }
  // While zoomed and the graph holds the zoom, the new extent goes to stage 0 only, and the zoomed
  // view stays.
  if (CanZoomBack() && fGraph && fGraph->HoldsZoom()) {
    HoldZoom(lo, hi);
    FRedoRange = false;
    return;
  }
  // RoundEnds chooses the partition for the raw extent; ends that stay keep the one they were
  // laid out with.
  const auto laidOut = SavedPartition();
  // The partition laid out with the current ends was saved just before this call, which replaces
  // it.
  RoundEnds(lo, hi);
  // The last ends are what CheckResize restores on an auto-ranged end.
  if (lo != FLastStart || hi != FLastStop) {
    FLastStart = lo;
    FLastStop = hi;
  }
  // The same ends with all values inside, before and after: the layout stands (a tick that adds
  // a row inside the rounded range then repaints only its new points).
  const bool inside = FValuesStart >= lo && FValuesStop <= hi;
  // For example, ends 0..10 with data 1..9 before and after: a new row at 9.5 leaves the rounded
  // ends at 0..10, Modified is skipped and only the new points are drawn.
  bool same = inside && fValuesWereInside && lo == FStart && hi == FStop;
  // The second rounding pass applies only when the shown ends were already rounded by
  // RoundCurrentRange.
  if (inside && fValuesWereInside && !same && FValuesRounded) {
    // The layout rounds these ends once more, with the partition they give: when that lands on
    // the ends shown, nothing changes either.
    const auto rounded = SavedPartition();
    double a = lo, b = hi;
    RoundEnds(a, b);
    // Compares the twice-rounded ends with those shown; when they match, the ends take the shown
    // values.
    same = a == FStart && b == FStop;
    if (same) {
      lo = a;
      hi = b;
    } else {
      // On a mismatch the first pass's partition is put back, and the relayout below starts from
      // it.
      Partition() = rounded;
    }
  }
  fValuesWereInside = inside;
  FStart = lo;
  FStop = hi;
  // Unchanged ends restore the partition the current ticks were laid out with; changed ends
  // relayout.
  if (same)
    Partition() = laidOut;
  else
    Modified();
  FRedoRange = false;
}

double TRtAxis::SmallestPositiveOfSeries() const {
  // Smallest over all related series, hidden ones included; RtMaxDouble when none has a positive
  // value.
  double best = RtMaxDouble;
  for (IRtAxisSeries* s : FRelatedSeries)
    best = std::min(best, s->SmallestPositive(IsHorizontal()));
  return best;
}

void TRtAxis::RoundEnds(double& AStart, double& AStop) {
  // Reset here; only the display-digit calculation, direct or inside the tick-part search, sets it
  // again.
  FNumberFormat.AdditionalExponent = false;
  const bool dt = FScaling == TRtAxisScaling::DateTime;
  const bool log = FScaling == TRtAxisScaling::Log || FScaling == TRtAxisScaling::LogEE;
  if (dt) {
    AStart = std::max(AStart, RtMinDateTime);
    AStop = std::min(AStop, RtMaxDateTime);
    // Reversed ends would give a negative scale.
    if (AStart > AStop) std::swap(AStart, AStop);
  }
  if (FScaling == TRtAxisScaling::Seconds || FScaling == TRtAxisScaling::Rubrics) {
    // Seconds and rubrics have no negative values; a negative stop becomes 1.
    if (AStart < 0) AStart = 0;
    if (AStop < 0) AStop = 1;
  }
  // Reversed ends on the remaining scales fall back to a default range: 1..10 on log axes, 0..100
  // otherwise.
  if (!dt && AStart > AStop) {
    AStart = log ? 1 : 0;
    AStop = log ? 10 : 100;
  }
  if (AStop == AStart) {
    if (dt) {
      // A single instant gets one minute of width, 1/1440 day.
      AStop = AStart + 1.0 / 1440;
    } else {
      // A zero-width range is widened by p on the auto-ranged side. With p = 1 and both ends
      // auto-ranged, 3.2..3.2 becomes 2.2..4.2. With only the start auto-ranged, only the start
      // moves. A value of 0 uses p = 1.
      const double p = AStop != 0 ? RtPow10(RtDecimalExponent(AStart)) : 1;
      if (FStartEnd == TRtAxisEnd::AutoRange) AStart -= p;
      if (FStopEnd == TRtAxisEnd::AutoRange || FStartEnd != TRtAxisEnd::AutoRange) AStop += p;
    }
  }
  FHasLogScaling = false;
  if (log) {
    if (AStart <= 0) {
      const double sp = SmallestPositiveOfSeries();
      // A non-positive log start takes the smallest positive data value, then the smallest
      // positive series value, and otherwise 0.01.
      AStart = FValuesStart > 0 ? FValuesStart : sp < RtMaxDouble ? sp : 0.01;
    }
    if (AStop <= 0) AStop = 1;
    FLogStart = std::log10(AStart);
    FLogStop = std::log10(AStop);
    // Log layout is used at level 0, or when the range spans more decades than the level. At level
    // 2, 1..1000 (3 decades) is log; 1..50 (1.7 decades) is not.
    FHasLogScaling =
        FLogToNormalScalingLevel == 0 || FLogStop - FLogStart > FLogToNormalScalingLevel;
  }
  const bool panning = fGraph && fGraph->Panning();
  // With manual parts or while panning, only the range exponent follows the ends, and the parts
  // stay as set.
  if (!FAutoTickParts || panning) {
    if (FScaling == TRtAxisScaling::Normal) FRangeExponent = RtDecimalExponent(AStop - AStart);
    if (FHasLogScaling) FRangeExponent = int(std::lround(FLogStop - FLogStart));
  } else if (FHasLogScaling) {
    FRangeExponent = int(std::lround(FLogStop - FLogStart));
    // Fixed log partition: labels and major ticks at each decade, minor ticks at a tenth.
    FLabelPart = 1;
    FMajorTickPart = 1;
    FTickPart = 0.1;
  } else if (FScaling == TRtAxisScaling::DateTime) {
    const float L = float(IsHorizontal() ? FWidth : FHeight);
    FDtParameters =
        RtCalculateDtParameters(AStart, AStop, L, FLabelDistanceFactor, FFormats,
                                [this](const std::string& text, double v) {
                                  return EstimateLabelExtent(QString::fromStdString(text), v);
                                });
  } else if (FScaling == TRtAxisScaling::Rubrics) {
    FLabelPart = FMajorTickPart = FTickPart = 1;
    FRangeExponent = 0;
  } else {
    CalculateTickParts(AStart, AStop);
  }
  if (!panning) {
    // Rounding stage 0 for HoldZoom counts as unzoomed, so stage 0 is rounded like an unzoomed
    // view.
    const bool zoomed = CanZoomBack() && !fRoundingStageZero;
    int mode = 0;  // 0 none, 1 minor, 2 major
    switch (FEndRounding) {
      case TRtAxisEndRounding::RndToMajorZoomToMinor:
        mode = zoomed ? 1 : 2;
        break;
      case TRtAxisEndRounding::RndToMajorZoomToNothing:
        mode = zoomed ? 0 : 2;
        break;
      case TRtAxisEndRounding::RndToMajor:
        mode = 2;
        break;
      case TRtAxisEndRounding::RndToMinorZoomToNothing:
        mode = zoomed ? 0 : 1;
        break;
      case TRtAxisEndRounding::RndToMinor:
        mode = 1;
        break;
      case TRtAxisEndRounding::RndNothing:
        break;
    }
    if (mode != 0) {
      // Mode 2 rounds to major ticks and 1 to minor ticks. The start rounds down and the stop up,
      // so the rounded range contains the raw one.
      AStart = RoundEnd(false, mode == 2, AStart);
      AStop = RoundEnd(true, mode == 2, AStop);
    }
  }
  // Rounding can push a date past the representable range, so the ends are clamped again.
  if (dt) {
    AStart = std::max(AStart, RtMinDateTime);
    AStop = std::min(AStop, RtMaxDateTime);
  }
  if (FHasLogScaling) {
    FLogStart = std::log10(AStart);
    FLogStop = std::log10(AStop);
    FRangeExponent = int(std::lround(FLogStop - FLogStart));
    // Lower limits keep manual parts usable on a log axis: minor ticks at least 0.1, major ticks
    // at least 1, labels no finer than minor ticks.
    FTickPart = std::max(FTickPart, 0.1);
    FMajorTickPart = std::max(FMajorTickPart, 1.0);
    FLabelPart = std::max(FLabelPart, FTickPart);
  } else {
    CalculateDisplayDigits(AStart, AStop);
  }
}

double TRtAxis::RoundEnd(bool Up, bool Major, double Value) {
  const double part = Major ? FMajorTickPart : FTickPart;
  // Date-time axes round with their own calendar parameters; the part computed above is not used
  // for them.
  if (FScaling == TRtAxisScaling::DateTime) return RtRoundDateTime(Up, Major, Value, FDtParameters);
  if (FScaling == TRtAxisScaling::Rubrics) return Value;
  if (FHasLogScaling) {
    // Non-positive values have no logarithm and are returned as they are.
    if (Value <= 0) return Value;
    const double e = std::floor(std::log10(Value));
    // Major rounding goes to powers of ten, and the 1e-9 keeps an exact decade in place: upward,
    // 1000 stays 1000 and 1200 becomes 10000; downward, 1200 becomes 1000.
    if (Major) return std::pow(10.0, Up ? std::ceil(std::log10(Value) - 1e-9) : e);
    const double p = std::pow(10.0, e);
    // Minor rounding goes to multiples of the value's decade: 3400 rounds up to 4000 and down to
    // 3000.
    return p * (Up ? std::ceil(Value / p - 1e-9) : std::floor(Value / p + 1e-9));
  }
  return Up ? RtRoundUpToGrid(FRangeExponent, part, Value)
            : RtRoundDownToGrid(FRangeExponent, part, Value);
}

void TRtAxis::RoundCurrentRange() {
  // Rounds the current ends only once after each Modified.
  if (FValuesRounded) return;
  double a = FStart, b = FStop;
  RoundEnds(a, b);
  FStart = a;
  FStop = b;
  FValuesRounded = true;
}

void TRtAxis::FollowMaster() {
  if (!FIsSlaveAxis || !FMasterAxis) return;
  FScaling = FMasterAxis->Scaling();
  // Master 0..10 with slope -2 and offset 5 gives 5..-15, swapped below to -15..5.
  FStart = FMasterAxis->Start() * FSlaveSlope + FSlaveOffset;
  FStop = FMasterAxis->Stop() * FSlaveSlope + FSlaveOffset;
  if (FStart > FStop) std::swap(FStart, FStop);
}

QString TRtAxis::ScaleLabel(const QString& Text, double Value) const {
  // Without a handler the text stays as it is.
  if (!OnGetScaleLabel) return Text;
  TRtScaleLabelEventArgs a{Value, Text};
  // The handler takes a non-const axis and may replace the caption in a.
  OnGetScaleLabel(const_cast<TRtAxis*>(this), a);
  return a.Caption;
}

float TRtAxis::EstimateLabelExtent(const QString& Text, double Value) const {
  const QString t = ScaleLabel(Text, Value);
  // A rough size from the font size, without font metrics: size 10 and "1.5" give w = 48 and h =
  // 25, so an unturned horizontal label takes 48.
  const double h = FFontSize * 2.5;
  const double w = double(t.size()) * FFontSize * 1.6;
  return float(IsHorizontal() ? w * FRubricsCos + h * FRubricsSin
                              : w * FRubricsSin + h * FRubricsCos);
}

void TRtAxis::CalculateTickParts(double AStart, double AStop) {
  const float L = float(IsHorizontal() ? FWidth : FHeight);
  // The search calls back for each candidate's label extent. The callback sets the exponent, the
  // label part and the number format as side effects, so the end labels are measured as they would
  // be formatted.
  const TRtTickParts t = RtCalculateTickParts(
      AStart, AStop, L, FLabelDistanceFactor, FLabelParts, FMajorParts, FMinorParts,
      [&](int re, double lp) {
        FRangeExponent = re;
        FLabelPart = lp;
        FNumberFormat = RtCalculateDisplayDigits(AStart, AStop, re, lp, FExtraDigits,
                                                 FMaxForExtraExponent, FMinForExtraExponent);
        const QString a = QString::fromStdString(FormatNumberLabel(AStart));
        const QString b = QString::fromStdString(FormatNumberLabel(AStop));
        return std::max(EstimateLabelExtent(a, AStart), EstimateLabelExtent(b, AStop));
      });
  // The chosen parts overwrite what the last callback left.
  FRangeExponent = t.RangeExponent;
  FLabelPart = t.LabelPart;
  FMajorTickPart = t.MajorTickPart;
  FTickPart = t.TickPart;
}

void TRtAxis::CalculateDisplayDigits(double AStart, double AStop) {
  FNumberFormat = RtCalculateDisplayDigits(AStart, AStop, FRangeExponent, FLabelPart, FExtraDigits,
                                           FMaxForExtraExponent, FMinForExtraExponent);
  if (FScaling == TRtAxisScaling::DateTime) return;
  // A minor part below 1e-5 counts as unset and becomes 0.1; major and label parts are never finer
  // than minor ones.
  if (FTickPart < 1e-5) FTickPart = 0.1;
  FMajorTickPart = std::max(FMajorTickPart, FTickPart);
  FLabelPart = std::max(FLabelPart, FTickPart);
}

// ---- scaling and tick settings

void TRtAxis::SetScaling(TRtAxisScaling v) {
  if (v == FScaling) return;
  Record("Axis scaling", "Scaling");
  FScaling = v;
  // These scales have no manual partitions, so automatic parts are switched on.
  if (v == TRtAxisScaling::Seconds || v == TRtAxisScaling::DateTime || v == TRtAxisScaling::Rubrics)
    FAutoTickParts = true;
  FHasLogScaling = v == TRtAxisScaling::Log || v == TRtAxisScaling::LogEE;
  // A new scaling invalidates the zoom stages, so the graph resets its zoom.
  if (fGraph) fGraph->ZoomReset();
  Modified();
}

void TRtAxis::SetLogToNormalScalingLevel(double v) {
  ChangeLayout(FLogToNormalScalingLevel, v, "Axis log to normal scaling level",
               "LogToNormalScalingLevel");
}

void TRtAxis::SetAutoTickParts(bool v) {
  if (v == FAutoTickParts) return;
  // Manual partitions exist only for normal and log scales; on the others the call is ignored.
  if (FScaling != TRtAxisScaling::Normal && FScaling != TRtAxisScaling::Log &&
      FScaling != TRtAxisScaling::LogEE)
    return;
  if (Recording()) {
    const QString c = QStringLiteral("Automatic tick partitions");
    // Switching automatic parts on also records the three parts it will overwrite, so undo brings
    // them back.
    if (v) {
      FUndoStack->StartGroup(c);
      for (const char* p : {"LabelPart", "MajorTickPart", "TickPart", "AutoTickParts"})
        FUndoStack->PushProperty(this, c, p);
      FUndoStack->StopGroup();
    } else {
      FUndoStack->PushProperty(this, c, "AutoTickParts");
    }
  }
  FAutoTickParts = v;
  Modified();
}

void TRtAxis::SetTickPart(double v) {
  if (FAutoTickParts) return;
  // 0 becomes 0.001 and a negative value its magnitude; ignored while parts are automatic.
  ChangeLayout(FTickPart, v == 0 ? 0.001 : std::abs(v), "Axis partitions for minor ticks",
               "TickPart");
}

void TRtAxis::SetMajorTickPart(double v) {
  if (FAutoTickParts) return;
  ChangeLayout(FMajorTickPart, v == 0 ? 0.001 : std::abs(v), "Axis partitions for major ticks",
               "MajorTickPart");
}

void TRtAxis::SetLabelPart(double v) {
  if (FAutoTickParts) return;
  ChangeLayout(FLabelPart, v == 0 ? 0.001 : std::abs(v), "Axis partitions for labels", "LabelPart");
}

void TRtAxis::SetLabelDistanceFactor(float v) {
  // Clamped to 0.1 .. 10 before the comparison with the old value.
  ChangeLayout(FLabelDistanceFactor, std::clamp(v, 0.1f, 10.0f),
               "Factor for distance of axis labels", "LabelDistanceFactor");
}

void TRtAxis::SetMajorGridMode(TRtMajorGridMode v) {
  ChangeLayout(FMajorGridMode, v, "Axis major grid mode", "MajorGridMode");
}

void TRtAxis::SetTicksPointToData(bool v) {
  ChangeLayout(FTicksPointToData, v, "Axis ticks point to data", "TicksPointToData");
}

void TRtAxis::SetTickLength(float v) {
  ChangeLayout(FTickLength, v, "Axis minor tick length", "TickLength");
}

void TRtAxis::SetMajorTickLength(float v) {
  ChangeLayout(FMajorTickLength, v, "Axis major tick length", "MajorTickLength");
}

void TRtAxis::SetAxisThicknes(float v) {
  ChangeLayout(FAxisThick, v, "Axis line width", "AxisThicknes");
}

void TRtAxis::SetTickThicknes(float v) {
  ChangePaint(FTickThick, v, "Axis minor tick width", "TickThicknes");
}

void TRtAxis::SetMajorTickThicknes(float v) {
  ChangePaint(FMajorThick, v, "Axis major tick width", "MajorTickThicknes");
}

void TRtAxis::SetForeColor(TRtColor v) {
  if (v == FForeColor) return;
  Record("Axis color", "ForeColor");
  FForeColor = v;
  // Tick colours that were equal to the axis colour follow the change.
  if (fTickColorFollows) FTickColor = v;
  if (fMajorTickColorFollows) FMajorTickColor = v;
  Repaint();
}

void TRtAxis::SetTickColor(TRtColor v) {
  // Decided before the change: a tick colour set equal to the fore colour follows it from now on.
  fTickColorFollows = v == FForeColor;
  ChangePaint(FTickColor, v, "Axis minor tick color", "TickColor");
}

void TRtAxis::SetMajorTickColor(TRtColor v) {
  fMajorTickColorFollows = v == FForeColor;
  ChangePaint(FMajorTickColor, v, "Axis major tick color", "MajorTickColor");
}

// ---- labels and caption

void TRtAxis::SetNumbersVisible(bool v) {
  ChangeLayout(FNumbersVisible, v, "Axis numbers visible", "NumbersVisible");
}

void TRtAxis::SetNumbersColor(TRtColor v) {
  if (v == FFont->FillColor()) return;
  Record("Axis numbers color", "NumbersColor");
  // The font's signals are blocked, so the colour change causes no layout pass. Clearing each
  // label's override makes the labels use the new colour.
  const QSignalBlocker block(FFont);
  FFont->SetFillColor(v);
  // Every label's override is cleared, so all shown labels take the new colour at once.
  for (TRtRichCaptionRec& r : FAxLabels) r.FColorOverride = 0;
  Repaint();
}

void TRtAxis::SetExtraDigits(int v) {
  ChangeLayout(FExtraDigits, v, "Axis extra digits", "ExtraDigits");
}

void TRtAxis::SetMaxForExtraExponent(double v) {
  ChangeLayout(FMaxForExtraExponent, v, "Axis maximum without exponent", "MaxForExtraExponent");
}

void TRtAxis::SetMinForExtraExponent(double v) {
  ChangeLayout(FMinForExtraExponent, v, "Axis minimum without exponent", "MinForExtraExponent");
}

void TRtAxis::SetDistanceAxisExtraExponent(float v) {
  ChangeLayout(FDistanceAxisExtraExponent, v, "Distance of axis exponent",
               "DistanceAxisExtraExponent");
}

void TRtAxis::SetDistanceValuesAxis(float v) {
  ChangeLayout(FDistanceValuesAxis, v, "Distance of data to axis", "DistanceValuesAxis");
}

void TRtAxis::SetDistanceAxisLabels(float v) {
  ChangeLayout(FDistanceAxisLabels, v, "Distance of axis labels", "DistanceAxisLabels");
}

void TRtAxis::SetRubricsAngle(float v) {
  if (!ChangeLayout(FRubricsAngle, v, "Axis label angle", "RubricsAngle")) return;
  // Sine and cosine are cached for label extents and updated only when the angle really changed.
  FRubricsSin = float(std::sin(v * M_PI / 180.0));
  FRubricsCos = float(std::cos(v * M_PI / 180.0));
}

void TRtAxis::SetRubrics(const QStringList& v) {
  ChangeLayout(FRubrics, v, "Axis rubrics", "Rubrics");
}

void TRtAxis::SetCaption(const QString& v) {
  // Trailing blanks are trimmed first, so "Time " and "Time" count as the same caption.
  const QString t = RtRightTrimmed(v);
  if (t == FCaptionRec.Caption) return;
  Record("Axis caption", "Caption");
  FCaptionRec.Caption = t;
  RtMeasureRichCaption(FCaptionRec);
  Modified();
}

void TRtAxis::SetCaptionVisible(bool v) {
  ChangeLayout(FCaptionVisible, v, "Axis caption visible", "CaptionVisible");
}

void TRtAxis::SetCaptionAlignment(TAlignment v) {
  ChangeLayout(FCaptionAlignment, v, "Axis caption alignment", "CaptionAlignment");
}

void TRtAxis::SetCaptionHorizontalOnVerticalAxis(bool v) {
  ChangeLayout(FHorizontalCaptionOnVerticalAxis, v, "Axis caption horizontal",
               "CaptionHorizontalOnVerticalAxis");
}

float TRtAxis::DistanceNumbersCaption() const {
  // For bottom and right axes, the distance to the numbers is stored in FCaptionDistanceBefore and
  // the one to the border in FCaptionDistanceAfter; top and left axes swap them.
  const bool before = FPosition == TRtAxisPosition::Bottom || FPosition == TRtAxisPosition::Right;
  return before ? FCaptionDistanceBefore : FCaptionDistanceAfter;
}

void TRtAxis::SetDistanceNumbersCaption(float v) {
  const bool before = FPosition == TRtAxisPosition::Bottom || FPosition == TRtAxisPosition::Right;
  ChangeLayout(before ? FCaptionDistanceBefore : FCaptionDistanceAfter, v,
               "Distance of axis caption to numbers", "DistanceNumbersCaption");
}

float TRtAxis::DistanceToBorder() const {
  const bool before = FPosition == TRtAxisPosition::Bottom || FPosition == TRtAxisPosition::Right;
  return before ? FCaptionDistanceAfter : FCaptionDistanceBefore;
}

void TRtAxis::SetDistanceToBorder(float v) {
  const bool before = FPosition == TRtAxisPosition::Bottom || FPosition == TRtAxisPosition::Right;
  ChangeLayout(before ? FCaptionDistanceAfter : FCaptionDistanceBefore, v,
               "Distance of axis caption to border", "DistanceToBorder");
}

float TRtAxis::CaptionSpace() const {
  if (!FCaptionVisible || FCaptionRec.Caption.isEmpty()) return 0;
  // The record holds the unturned text's size; turned by 90 degrees on a vertical axis the
  // caption's height still lies across the axis.
  return FCaptionRec.FHeight;
}

void TRtAxis::SetFormat(std::string& Field, const QString& v) {
  const std::string s = v.toStdString();
  // Only a real change relayouts; format changes push no undo entry.
  if (s == Field) return;
  Field = s;
  Modified();
}

void TRtAxis::SetIsSlaveAxis(bool v) {
  ChangeLayout(FIsSlaveAxis, v, "Axis is slave", "IsSlaveAxis");
}

void TRtAxis::SetMasterAxis(TRtAxis* v) {
  // An axis cannot be its own master.
  if (v == this || v == FMasterAxis) return;
  Record("Axis master", "MasterAxis");
  FMasterAxis = v;
  Modified();
}

void TRtAxis::SetSlaveSlope(double v) {
  ChangeLayout(FSlaveSlope, v, "Axis slave slope", "SlaveSlope");
}

void TRtAxis::SetSlaveOffset(double v) {
  ChangeLayout(FSlaveOffset, v, "Axis slave offset", "SlaveOffset");
}

// ---- ticks

void TRtAxis::UpdateMapping() {
  // Follows FHasLogScaling, so a log axis whose range stays below the level maps linearly.
  fMapping.kind = FHasLogScaling                         ? TRtAxisMapping::Log
                  : FScaling == TRtAxisScaling::DateTime ? TRtAxisMapping::DateTime
                                                         : TRtAxisMapping::Linear;
  fMapping.Start = FStart;
  fMapping.LogStart = FLogStart;
  fMapping.NormalizeConst = FNormalizeConst;
  fMapping.Base = IsHorizontal() ? FAxLeft : FAxTop;
  fMapping.Length = FAxLength;
  // Untwisted, horizontal axes run left to right and vertical ones bottom to top; twisting
  // reverses both.
  fMapping.Forward = IsHorizontal() != FTwisted;
}

double TRtAxis::WorldToNumber(float Pixel) const {
  const double d = double(Pixel) - fMapping.Base;
  // u counts pixels from the axis start in the value direction, which inverts the mapping.
  const double u = fMapping.Forward ? d : fMapping.Length - d;
  if (FHasLogScaling) return std::pow(10.0, FLogStart + u * FNormalizeConst);
  if (FScaling == TRtAxisScaling::DateTime)
    return RtLinearToDateTime(RtDateTimeToLinear(FStart) + u * FNormalizeConst);
  return FStart + u * FNormalizeConst;
}

float TRtAxis::LabelBaseLine() const {
  // With ticks pointing outward, the labels sit beyond the major ticks.
  const float away = FDistanceAxisLabels + (FTicksPointToData ? 0 : FMajorTickLength);
  switch (FPosition) {
    case TRtAxisPosition::Bottom:
      return FAxTop + away;
    case TRtAxisPosition::Left:
      return FAxLeft - away;
    case TRtAxisPosition::Top:
      return FAxTop - away;
    case TRtAxisPosition::Right:
      return FAxLeft + away;
  }
  return 0;
}

void TRtAxis::CalculateTicks() {
  Q_EMIT OnGetTicks();
  // An unset axis length gets 100 pixels, so the scale stays finite.
  if (FAxLength <= 0) FAxLength = 100;
  FTicks.Clear();
  FMajorTick.Clear();
  FMajorGridTick.Clear();
  FAxLabels.Clear();
  FMaxNumberLabelHeight = FMaxNumberLabelWidth = 0;
  fExtraExponentShown = false;
  if (FHasLogScaling)
    FNormalizeConst = (FLogStop - FLogStart) / FAxLength;
  else if (FScaling == TRtAxisScaling::DateTime)
    FNormalizeConst = RtDaySpan(FStop, FStart) / FAxLength;
  else
    FNormalizeConst = (FStop - FStart) / FAxLength;
  // A zero, NaN or infinite scale becomes 1 unit per pixel.
  if (!(FNormalizeConst != 0) || !std::isfinite(FNormalizeConst)) FNormalizeConst = 1;
  // Manual partitions take the exponent from the shown span.
  if (!FAutoTickParts) FRangeExponent = RtDecimalExponent(FStop - FStart);
  // Updated after FNormalizeConst, which the mapping copies.
  UpdateMapping();
  if (FHasLogScaling)
    GenerateLogTicks();
  else if (FScaling == TRtAxisScaling::DateTime)
    GenerateDateTimeTicks();
  else if (FScaling == TRtAxisScaling::Rubrics)
    GenerateRubricsTicks();
  else {
    const bool panning = fGraph && fGraph->Panning();
    const bool zoomed = CanZoomBack();
    // When the ends were rounded onto the grid, the ticks start at the ends; otherwise the first
    // and last ticks are rounded inward.
    const bool rounded = !panning && FEndRounding != TRtAxisEndRounding::RndNothing &&
                         !(zoomed && (FEndRounding == TRtAxisEndRounding::RndToMajorZoomToNothing ||
                                      FEndRounding == TRtAxisEndRounding::RndToMinorZoomToNothing));
    GenerateNormalTicks(rounded);
  }
  PlaceCaption();
}

void TRtAxis::RemoveTickAt(double Value) {
  const float p = NumberToWorld(Value);
  // Positions within 0.01 pixel count as the same tick.
  const auto at = [p](float q) { return std::abs(q - p) < 0.01f; };
  // Walks backwards so deleting does not skip entries; the three tick lists stay parallel.
  for (int i = FTicks.Count() - 1; i >= 0; --i)
    if (at(FTicks.GetValue(i))) {
      FTicks.Delete(i);
      FMajorTick.Delete(i);
      FMajorGridTick.Delete(i);
    }
  for (int i = FAxLabels.Count() - 1; i >= 0; --i) {
    const TRtRichCaptionRec& r = FAxLabels.GetValue(i);
    if (at(IsHorizontal() ? r.X : r.Y)) FAxLabels.Delete(i);
  }
}

void TRtAxis::AddTick(float Pixel, bool Major, bool Grid) {
  FTicks.Add(Pixel);
  FMajorTick.Add(Major);
  FMajorGridTick.Add(Grid);
}

void TRtAxis::GenerateNormalTicks(bool Rounded) {
  const double first = Rounded ? FStart : RtRoundUpToGrid(FRangeExponent, FTickPart, FStart);
  const double last = Rounded ? FStop : RtRoundDownToGrid(FRangeExponent, FTickPart, FStop);
  const std::vector<TRtTick> ticks = RtNormalTicks(first, last, FStart, FRangeExponent, FTickPart,
                                                   FMajorTickPart, FLabelPart, FNumbersVisible);
  for (const TRtTick& t : ticks) {
    const float p = NumberToWorld(t.Value);
    bool grid = false;
    if (t.Label) {
      AddLabel(QString::fromStdString(FormatNumberLabel(t.Value)), p, t.Value);
      grid = FMajorGridMode == TRtMajorGridMode::AtLabel;
    }
    // A grid at major ticks does not depend on labels.
    if (t.Major && FMajorGridMode == TRtMajorGridMode::AtMajorTick) grid = true;
    AddTick(p, t.Major, grid);
  }
  // Placed after the labels, because its position uses the last two labels.
  if (FNumbersVisible && FNumberFormat.AdditionalExponent) PlaceExtraExponent();
}

void TRtAxis::GenerateDateTimeTicks() {
  for (const TRtTick& t : RtDateTimeTicks(FStart, FStop, FNormalizeConst, FDtParameters)) {
    const float p = NumberToWorld(t.Value);
    bool grid = FMajorGridMode == TRtMajorGridMode::AtMajorTick && t.Major;
    // A date-time tick gets a label only when it is major and flagged, and numbers are visible.
    if (t.Major && FNumbersVisible && t.Label) {
      AddLabel(QString::fromStdString(RtDateTimeTickText(FDtParameters, t.Value)), p, t.Value);
      if (FMajorGridMode == TRtMajorGridMode::AtLabel) grid = true;
    }
    AddTick(p, t.Major, grid);
  }
}

void TRtAxis::GenerateLogTicks() {
  // Decades are major and labelled; 2 .. 9 times the decade are minor ticks.
  const int d0 = int(std::floor(FLogStart)) - 1, d1 = int(std::ceil(FLogStop)) + 1;
  // Covers one decade beyond each end, so partial decades get their minor ticks; the loop is
  // capped at 400 decades.
  for (int d = d0; d <= d1 && d - d0 < 400; ++d) {
    for (int m = 1; m <= 9; ++m) {
      const double v = m * std::pow(10.0, d);
      // The small relative tolerance keeps ticks that differ from an end only by rounding error.
      if (v < FStart * (1 - 1e-9) || v > FStop * (1 + 1e-9)) continue;
      const float p = NumberToWorld(v);
      const bool major = m == 1;
      bool grid = major && FMajorGridMode == TRtMajorGridMode::AtMajorTick;
      if (major && FNumbersVisible) {
        AddLabel(QString::fromStdString(FloatToStr(v)), p, v);
        if (FMajorGridMode == TRtMajorGridMode::AtLabel) grid = true;
      }
      AddTick(p, major, grid);
    }
  }
}

void TRtAxis::GenerateRubricsTicks() {
  // Rubric i has its tick at i and its label centred at i + 0.5; only indices within the list and
  // the range are drawn.
  for (int i = 0; i < FRubrics.size() && i < FStop; ++i) {
    if (i < FStart) continue;
    AddTick(NumberToWorld(i), true, FMajorGridMode == TRtMajorGridMode::AtMajorTick);
    if (FNumbersVisible) AddLabel(FRubrics[i], NumberToWorld(i + 0.5), i);
  }
}

void TRtAxis::AddLabel(const QString& Text, float Pixel, double Value) {
  TRtRichCaptionRec r;
  r.Caption = ScaleLabel(Text, Value);
  r.Font = FFont;
  r.Angle = FRubricsAngle;
  r.Align = TRtContentAlignment::MiddleCenter;
  RtMeasureRichCaption(r);
  // hh and ww are the height and width of the turned label's bounding box.
  const float hh = r.FWidth * FRubricsSin + r.FHeight * FRubricsCos;
  const float ww = r.FWidth * FRubricsCos + r.FHeight * FRubricsSin;
  const float base = LabelBaseLine();
  if (IsHorizontal()) {
    r.X = Pixel;
    r.Y = base;
  } else {
    r.X = base;
    r.Y = Pixel;
  }
  // Moves the centred label half its extent away from the axis, so it lies beside the base line.
  switch (FPosition) {
    case TRtAxisPosition::Bottom:
      r.Y += hh / 2;
      break;
    case TRtAxisPosition::Top:
      r.Y -= hh / 2;
      break;
    case TRtAxisPosition::Left:
      r.X -= ww / 2;
      break;
    case TRtAxisPosition::Right:
      r.X += ww / 2;
      break;
  }
  FMaxNumberLabelHeight = std::max(FMaxNumberLabelHeight, hh);
  FMaxNumberLabelWidth = std::max(FMaxNumberLabelWidth, ww);
  FAxLabels.Add(r);
}

void TRtAxis::PlaceExtraExponent() {
  TRtRichCaptionRec& e = FExtraExponentRec;
  // The exponent shown is the number format's MaxExponent.
  e.Caption = QStringLiteral("\u00B710\\+") + QString::number(FNumberFormat.MaxExponent);
  RtMeasureRichCaption(e);
  const int n = FAxLabels.Count();
  float along = IsHorizontal() ? FAxLeft + FAxLength : FAxTop;
  // Placed between the last two labels; on the single label if there is one; otherwise at the far
  // end of the line, right on horizontal axes and top on vertical ones.
  if (n >= 2) {
    const TRtRichCaptionRec& a = FAxLabels.GetValue(n - 2);
    const TRtRichCaptionRec& b = FAxLabels.GetValue(n - 1);
    along = IsHorizontal() ? (a.X + b.X) / 2 : (a.Y + b.Y) / 2;
  } else if (n == 1) {
    along = IsHorizontal() ? FAxLabels.GetValue(0).X : FAxLabels.GetValue(0).Y;
  }
  const float base = LabelBaseLine();
  const float d = FDistanceAxisExtraExponent;
  switch (FPosition) {
    case TRtAxisPosition::Bottom:
      e.X = along;
      e.Y = base + d;
      e.Align = TRtContentAlignment::TopCenter;
      break;
    case TRtAxisPosition::Left:
      e.X = base - d;
      e.Y = along;
      e.Align = TRtContentAlignment::MiddleRight;
      break;
    case TRtAxisPosition::Top:
      e.X = along;
      e.Y = base - d;
      e.Align = TRtContentAlignment::BottomCenter;
      break;
    case TRtAxisPosition::Right:
      e.X = base + d;
      e.Y = along;
      e.Align = TRtContentAlignment::MiddleLeft;
      break;
  }
  fExtraExponentShown = true;
}

void TRtAxis::PlaceCaption() {
  using A = TRtContentAlignment;
  TRtRichCaptionRec& c = FCaptionRec;
  const bool horizontalCaption = IsHorizontal() || FHorizontalCaptionOnVerticalAxis;
  c.Angle = horizontalCaption ? 0 : 90;
  const bool labels = FNumbersVisible && FAxLabels.Count() > 0;
  const float extent = IsHorizontal() ? FMaxNumberLabelHeight : FMaxNumberLabelWidth;
  // With labels, the caption sits beyond the tallest label (horizontal axis) or the widest one
  // (vertical axis), plus the set distance.
  const float dist = labels ? DistanceNumbersCaption() + extent : 0;
  const float base = LabelBaseLine();
  // 0 for left justify, 1 for right, 2 for centre; on vertical axes, left means the bottom end.
  const int k = FCaptionAlignment == TAlignment::taLeftJustify    ? 0
                : FCaptionAlignment == TAlignment::taRightJustify ? 1
                                                                  : 2;
  const float hStart = FAxLeft, hEnd = FAxLeft + FAxLength, hMid = FAxLeft + FAxLength / 2;
  const float vBottom = FAxTop + FAxLength, vTop = FAxTop, vMid = FAxTop + FAxLength / 2;
  const bool hc = FHorizontalCaptionOnVerticalAxis;
  switch (FPosition) {
    case TRtAxisPosition::Bottom:
      c.Y = base + dist;
      c.X = k == 0 ? hStart : k == 1 ? hEnd : hMid;
      c.Align = k == 0 ? A::TopLeft : k == 1 ? A::TopRight : A::TopCenter;
      break;
    case TRtAxisPosition::Top:
      c.Y = base - dist;
      c.X = k == 0 ? hStart : k == 1 ? hEnd : hMid;
      c.Align = k == 0 ? A::BottomLeft : k == 1 ? A::BottomRight : A::BottomCenter;
      break;
    case TRtAxisPosition::Left:
      c.X = base - dist;
      c.Y = k == 0 ? vBottom : k == 1 ? vTop : vMid;
      if (k == 0) c.Align = hc ? A::BottomRight : A::BottomLeft;
      if (k == 1) c.Align = hc ? A::TopRight : A::BottomRight;
      if (k == 2) c.Align = hc ? A::MiddleRight : A::BottomCenter;
      break;
    case TRtAxisPosition::Right:
      c.X = base + dist;
      c.Y = k == 0 ? vBottom : k == 1 ? vTop : vMid;
      if (k == 0) c.Align = hc ? A::BottomLeft : A::TopLeft;
      if (k == 1) c.Align = hc ? A::TopLeft : A::TopRight;
      if (k == 2) c.Align = hc ? A::MiddleLeft : A::TopCenter;
      break;
  }
}

double TRtAxis::MajorIncrement() const {
  // Approximate day lengths per date-time region; a month counts as 28 days and a day as 0.99.
  auto unit = [](TRtDtRegion r) {
    switch (r) {
      case TRtDtRegion::Year:
        return 365.0;
      case TRtDtRegion::Month:
        return 28.0;
      case TRtDtRegion::Day:
        return 0.99;
      case TRtDtRegion::Hour:
        return 1 / 24.0;
      case TRtDtRegion::Minute:
        return 1 / 1440.0;
      case TRtDtRegion::Second:
        return 1 / 86400.0;
      case TRtDtRegion::MilliSecond:
        return 1 / 86400000.0;
    }
    return 0.0;
  };
  if (FScaling == TRtAxisScaling::Rubrics) return 0;
  // On a log axis the major increment is the decade part itself.
  if (FHasLogScaling) return FMajorTickPart;
  if (FScaling == TRtAxisScaling::DateTime)
    return FDtParameters.MajorMod * FDtParameters.Increment * unit(FDtParameters.MajorRgn);
  // A major part of 2 with range exponent -1 gives 0.2.
  return FMajorTickPart * RtPow10(FRangeExponent);
}

double TRtAxis::MinorIncrement() const {
  if (FScaling == TRtAxisScaling::Rubrics) return 0;
  // A fixed minor increment on log axes.
  if (FHasLogScaling) return 0.04;
  if (FScaling == TRtAxisScaling::DateTime) {
    static constexpr double kUnit[7] = {365.0,      28.0,        0.99,          1 / 24.0,
                                        1 / 1440.0, 1 / 86400.0, 1 / 86400000.0};
    const int r = int(FDtParameters.MinorRgn);
    // A region index outside the table gives 0.
    return FDtParameters.Increment * (r >= 0 && r < 7 ? kUnit[r] : 0.0);
  }
  return FTickPart * RtPow10(FRangeExponent);
}

// ---- layout on its own

void TRtAxis::Calculate() {
  // With a graph, the graph lays out all its axes; the steps below are for an axis on its own.
  if (fGraph) {
    fGraph->CalculateAxes();
    return;
  }
  // Flagged while laying out, so CheckResize calls from within are ignored.
  SetCalculationRunning(true);
  RefreshFontSize();
  FollowMaster();
  RoundCurrentRange();
  CalculateTicks();
  FRecalculate = false;
  SetCalculationRunning(false);
  Q_EMIT OnCalculated();
}

void TRtAxis::CheckResize() {
  if (CalculationRunning()) return;
  // On a resize, auto-ranged ends go back to the last ranged values before relayout.
  if (FStartEnd == TRtAxisEnd::AutoRange) FStart = FLastStart;
  if (FStopEnd == TRtAxisEnd::AutoRange) FStop = FLastStop;
  Modified();
}

// ---- zoom history

void TRtAxis::ApplyZoomStage() {
  FStart = FLastStart = FLastZoomStart->GetValue(FZoomIdx);
  FStop = FLastStop = FLastZoomStop->GetValue(FZoomIdx);
  Modified();
}

void TRtAxis::ZoomIn(double NewStart, double NewStop) {
  // The first zoom stores the current ends as stage 0.
  if (FLastZoomStart->Count() == 0) {
    FLastZoomStart->Add(FStart);
    FLastZoomStop->Add(FStop);
    FZoomIdx = 0;
  }
  FStart = FLastStart = NewStart;
  FStop = FLastStop = NewStop;
  ++FZoomIdx;
  // Zooming in after going back drops the stages beyond the current one.
  while (FLastZoomStart->Count() > FZoomIdx) {
    FLastZoomStart->Delete(FLastZoomStart->Count() - 1, false);
    FLastZoomStop->Delete(FLastZoomStop->Count() - 1, false);
  }
  FLastZoomStart->Add(NewStart);
  FLastZoomStop->Add(NewStop);
  Modified();
}

void TRtAxis::ZoomBack() {
  const int n = FLastZoomStart->Count();
  if (n == 0) return;
  // Wraps around: back from stage 0 goes to the last stage.
  FZoomIdx = FZoomIdx - 1 < 0 ? n - 1 : FZoomIdx - 1;
  ApplyZoomStage();
}

void TRtAxis::RedoZoom() {
  const int n = FLastZoomStart->Count();
  if (n == 0) return;
  // Wraps around: forward from the last stage goes to stage 0.
  FZoomIdx = FZoomIdx + 1 >= n ? 0 : FZoomIdx + 1;
  ApplyZoomStage();
}

void TRtAxis::ZoomToStage(int Stage) {
  if (Stage < 0 || Stage >= FLastZoomStart->Count()) return;
  FZoomIdx = Stage;
  ApplyZoomStage();
}

void TRtAxis::HoldZoom(double Lo, double Hi) {
  // Stage 0 is rounded as without a zoom. RoundEnds partitions the ticks for the range it
  // rounds: the view's partition and label digits are put back.
  const auto view = std::make_tuple(FNumberFormat, FDtParameters, FRangeExponent, FLabelPart,
                                    FMajorTickPart, FTickPart, FHasLogScaling, FLogStart, FLogStop);
  // The flag makes RoundEnds round stage 0 as if unzoomed; the view's partition is saved just
  // before this.
  fRoundingStageZero = true;
  RoundEnds(Lo, Hi);
  fRoundingStageZero = false;
  std::tie(FNumberFormat, FDtParameters, FRangeExponent, FLabelPart, FMajorTickPart, FTickPart,
           FHasLogScaling, FLogStart, FLogStop) = view;
  // Compared before stage 0 is overwritten, to see whether it moved.
  const bool moved = Lo != FLastZoomStart->GetValue(0) || Hi != FLastZoomStop->GetValue(0);
  FLastZoomStart->SetValue(0, Lo);
  FLastZoomStop->SetValue(0, Hi);
  // Back at stage 0 the view is the whole data again and follows it.
  if (FZoomIdx == 0) {
    FStart = FLastStart = Lo;
    FStop = FLastStop = Hi;
  }
  // The scroll bars follow stage 0; clipping decides whether they show.
  const bool inside = FValuesStart >= FStart && FValuesStop <= FStop;
  // Relayout only when stage 0 moved or clipping changed.
  if (moved || inside != fValuesWereInside) Modified();
  fValuesWereInside = inside;
}

void TRtAxis::ZoomClearBuffer() {
  FLastZoomStart->Clear(false);
  FLastZoomStop->Clear(false);
  FZoomIdx = 0;
}

double TRtAxis::ScrollStart() const {
  // The scroll range is stage 0 while a zoom history exists, and the shown range otherwise.
  return FLastZoomStart->Count() > 0 ? FLastZoomStart->GetValue(0) : FStart;
}

double TRtAxis::ScrollStop() const {
  return FLastZoomStop->Count() > 0 ? FLastZoomStop->GetValue(0) : FStop;
}

bool TRtAxis::IsClipped() const {
  // Not clipped while a ranging is pending, without a graph or series, or with an empty extent.
  if (FRedoRange || !fGraph || fGraph->RelatedSeries().empty() || FValuesStart >= FValuesStop)
    return false;
  // Relative to the shown span, not to the ends: an end rounded to 0 from a value a hair below
  // it (a pump voltage of -5e-12 V) leaves nothing outside, while on a date-time axis (values
  // near 46000 days) a zoom that leaves a few seconds of data outside is clipped. A millionth of
  // the span is what the end rounding lets pass onto the grid (a millionth of a tick), and far
  // less than a pixel.
  const double tolerance = std::abs(FStop - FStart) * 1e-6;
  return FStart - tolerance > FValuesStart || FValuesStop > FStop + tolerance;
}

// ---- painting

void TRtAxis::PaintGr(QPainter& P) {
  P.save();
  const bool h = IsHorizontal();
  // Ticks point outward: down on a bottom axis and right on a right axis; pointing to the data
  // reverses them.
  float out =
      (FPosition == TRtAxisPosition::Bottom || FPosition == TRtAxisPosition::Right) ? 1 : -1;
  if (FTicksPointToData) out = -out;
  auto tick = [&](float at, float len) {
    if (h)
      P.drawLine(QPointF(at, FAxTop), QPointF(at, FAxTop + out * len));
    else
      P.drawLine(QPointF(FAxLeft, at), QPointF(FAxLeft + out * len, at));
  };
  // Flat caps end the ticks exactly at their length.
  QPen pen(RtQColor(FMajorTickColor), FMajorThick);
  pen.setCapStyle(Qt::FlatCap);
  P.setPen(pen);
  // Major ticks are drawn first, then minor ones with their own colour and width.
  for (int i = 0; i < FTicks.Count(); ++i)
    if (FMajorTick.GetValue(i)) tick(FTicks.GetValue(i), FMajorTickLength);
  pen.setColor(RtQColor(FTickColor));
  pen.setWidthF(FTickThick);
  P.setPen(pen);
  for (int i = 0; i < FTicks.Count(); ++i)
    if (!FMajorTick.GetValue(i)) tick(FTicks.GetValue(i), FTickLength);
  // Axis line, extended for the arrow head at the far end of the values.
  QPointF a = h ? QPointF(FAxLeft, FAxTop) : QPointF(FAxLeft, FAxTop + FAxLength);
  QPointF b = h ? QPointF(FAxLeft + FAxLength, FAxTop) : QPointF(FAxLeft, FAxTop);
  if (FTwisted) std::swap(a, b);
  pen.setColor(RtQColor(FForeColor));
  pen.setWidthF(FAxisThick);
  P.setPen(pen);
  if (FArrowPoint->Visible()) {
    // The direction is normalised, with the divisor at least 1 for a zero-length line. A point
    // length of 4 extends the line by 12 px.
    const QPointF dir = (b - a) / std::max(1.0, std::hypot(b.x() - a.x(), b.y() - a.y()));
    b += dir * (3 * FArrowPoint->PointLength());
    P.drawLine(a, b);
    QTransform t;
    t.translate(b.x(), b.y());
    // The head is rotated to the line's direction and scaled by the line width.
    t.rotate(std::atan2(dir.y(), dir.x()) * 180 / M_PI - 90);
    t.scale(FAxisThick, FAxisThick);
    P.setBrush(RtQColor(FForeColor));
    P.drawPolygon(t.map(FArrowPoint->HeadPolygon()));
  } else {
    P.drawLine(a, b);
  }
  if (FNumbersVisible)
    for (TRtRichCaptionRec& r : FAxLabels) RtDrawRichCaption(r, P);
  if (FCaptionVisible && !FCaptionRec.Caption.isEmpty()) RtDrawRichCaption(FCaptionRec, P);
  if (fExtraExponentShown) RtDrawRichCaption(FExtraExponentRec, P);
  P.restore();
}

// With SSE2, linear and non-negative date-time mappings handle two values per step; everything
// else goes through Map.
void TRtAxisMapping::MapMany(const double* X, int N, float* Out) const {
  int k = 0;
#if defined(__SSE2__)
  // The same operations as Map (IEEE division and conversion are exact per lane); date-time
  // values below zero take Map itself.
  if (kind == Linear || (kind == DateTime && Start >= 0)) {
    const __m128d start = _mm_set1_pd(Start), norm = _mm_set1_pd(NormalizeConst);
    // Relative positions are clamped to ±100000 pixels; NaN fails both comparisons and becomes
    // -100000.
    const __m128d lo = _mm_set1_pd(-100000), hi = _mm_set1_pd(100000), zero = _mm_setzero_pd();
    const __m128d base = _mm_set1_pd(Forward ? double(Base) : double(Base + Length));
    for (; k + 2 <= N; k += 2) {
      const __m128d x = _mm_loadu_pd(X + k);
      // A pair with a negative date-time value goes through Map.
      if (kind == DateTime && _mm_movemask_pd(_mm_cmplt_pd(x, zero)) != 0) {
        Out[k] = Map(X[k]);
        Out[k + 1] = Map(X[k + 1]);
        continue;
      }
      __m128d rel = _mm_div_pd(_mm_sub_pd(x, start), norm);
      const __m128d in = _mm_and_pd(_mm_cmpgt_pd(rel, lo), _mm_cmplt_pd(rel, hi));
      const __m128d out = _mm_or_pd(_mm_and_pd(_mm_cmpge_pd(rel, hi), hi),
                                    _mm_andnot_pd(_mm_cmpge_pd(rel, hi), lo));
      rel = _mm_or_pd(_mm_and_pd(in, rel), _mm_andnot_pd(in, out));
      const __m128d v = Forward ? _mm_add_pd(base, rel) : _mm_sub_pd(base, rel);
      const __m128 f = _mm_cvtpd_ps(v);
      // Stores the two converted floats at Out[k] and Out[k + 1].
      _mm_storel_pi(reinterpret_cast<__m64*>(Out + k), f);
    }
  }
#endif
  // Handles the odd last value, or all values without SSE2 or for other mappings.
  for (; k < N; ++k) Out[k] = Map(X[k]);
}
