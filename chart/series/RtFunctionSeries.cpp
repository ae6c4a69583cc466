/*
 * Computes a function curve from a series' X and Y data and draws it as a line series. Calculation
 * objects read each pair through Xi, Yi and Wi, applying the value hooks, and
 * TRtLinearRegressionCalculation makes several passes over the valid pairs to build weighted
 * least-squares sums. TFpStep records the first floating-point failure instead of trapping, and
 * that failure decides whether a step throws, degrades or keeps its results.
 * TRtFunctionSeries::Calculate first stores the X range, then runs CalculateFunction (SetLimits,
 * PrepareCalculation, the calculation, then sampling the Y range), and CalculatePoints turns
 * PlotXs into world points. Each setter records undo and clears FLastCount, which forces the next
 * Calculate to start from scratch.
 */
#include "chart/series/RtFunctionSeries.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "chart/data/RtExceptions.h"

namespace {

// Fixed texts carried by the ERtMathError exceptions thrown below.
constexpr const char* kNotEnough = "Not enough data points to calculate function";
constexpr const char* kInvalidOp = "Invalid floating point operation";
constexpr const char* kOverflow = "Floating point overflow";

// The two arithmetic failures of a trapping floating-point unit, tested explicitly.
enum class TFpFailure { None, DivisionByZero, Invalid };

// Guards each division and square root, records only the first failure, and returns 0 for a failed
// step so the arithmetic can go on. For example, Div(0, 0) gives Invalid, Div(3, 0) gives
// DivisionByZero, and a NaN operand gives Invalid; a later failure never overwrites the first.
struct TFpStep {
  TFpFailure failure = TFpFailure::None;
  double Div(double a, double b) {
    // A zero divisor or a NaN operand is never divided.
    if (b == 0 || std::isnan(a) || std::isnan(b)) {
      if (failure == TFpFailure::None)
        failure = (a == 0 || std::isnan(a) || std::isnan(b)) ? TFpFailure::Invalid
                                                             : TFpFailure::DivisionByZero;
      return 0;
    }
    const double r = a / b;
    // Dividing by a tiny nonzero value can overflow to infinity; that counts as Invalid, not as
    // division by zero.
    if (!std::isfinite(r) && failure == TFpFailure::None) failure = TFpFailure::Invalid;
    return r;
  }
  double Sqrt(double a) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(a >= 0)) {
      if (failure == TFpFailure::None) failure = TFpFailure::Invalid;
      return 0;
    }
    return std::sqrt(a);
  }
  // Passes the value through unchanged and only flags it when it is infinite or NaN.
  double Finite(double a) {
    if (!std::isfinite(a) && failure == TFpFailure::None) failure = TFpFailure::Invalid;
    return a;
  }
  bool Failed() const { return failure != TFpFailure::None; }
};

}  // namespace

// ---- calculation objects

double TRtCalculation::Xi(int Idx) const {
  const double v = XData->GetValue(Idx);
  // The hook receives the raw value together with its index.
  return mXValueTransformation ? mXValueTransformation(Sender, {v, Idx}) : v;
}

double TRtCalculation::Yi(int Idx) const {
  const double v = YData->GetValue(Idx);
  return mYValueTransformation ? mYValueTransformation(Sender, {v, Idx}) : v;
}

double TRtCalculation::Wi(int Idx) const {
  // Without a weight vector every pair weighs 1.
  if (!Weight) return 1;
  const double v = Weight->GetValue(Idx);
  // The absolute value means a negative weight counts the same as a positive one.
  return std::abs(mWeightValueTransformation ? mWeightValueTransformation(Sender, {v, Idx}) : v);
}

bool TRtCalculation::IsValid(int Idx) const {
  // With outliers visible every pair is used, including pairs whose X lies outside Start .. Stop.
  if (OutliersVisible) return true;
  if (XData->IsOutlier(Idx) || YData->IsOutlier(Idx)) return false;
  const double x = XData->GetValue(Idx);
  // The range is tested on the raw X, not on the transformed value. The negated form also excludes
  // NaN.
  if (!(Start <= x && x <= Stop)) return false;
  return !(Weight && Weight->IsOutlier(Idx));
}

int TRtCalculation::PairCount() const {
  // Pairs beyond the shortest vector are never read.
  int n = std::min(XData->Count(), YData->Count());
  if (Weight) n = std::min(n, Weight->Count());
  return n;
}

double TRtLinearRegressionCalculation::Xi(int Idx) const {
  const double x = TRtCalculation::Xi(Idx);
  // A non-positive value gives -inf or NaN here, and the later sums then fail through TFpStep or
  // Finite.
  return XLog ? std::log10(x) : x;
}

double TRtLinearRegressionCalculation::Yi(int Idx) const {
  const double y = TRtCalculation::Yi(Idx);
  return YLog ? std::log10(y) : y;
}

template <typename F>
void TRtLinearRegressionCalculation::ForEachValid(F&& f) const {
  const int n = PairCount();
  const double* rx = XData->RawData();
  const double* ry = YData->RawData();
  // A whole block whose X bounds lie outside Start .. Stop adds nothing to any sum, so it is
  // passed over; the pairs taken and their order stay the same.
  int blocks = 0;
  // Block bounds are used only when outliers are hidden (a visible outlier would bypass the range
  // test) and raw X storage exists.
  const TRtBlockBounds* bounds = OutliersVisible || !rx ? nullptr : XData->BlockBounds(blocks);
  const auto outside = [&](int lo) {
    const int b = lo >> TRtBlockBounds::kShift;
    // Blocks at or past the count the bounds cover are never passed over.
    return bounds && b < blocks && (bounds->Max(b) < Start || bounds->Min(b) > Stop);
  };
  // The fast path reads raw arrays with unit weights, and it applies only when no weight,
  // logarithm or hook could change a value.
  const bool plain =
      rx && ry && !Weight && !XLog && !YLog && !mXValueTransformation && !mYValueTransformation;
  // The common case: raw arrays, unit weights; the same tests as IsValid.
  const bool marks = !OutliersVisible && (XData->AnyOutliers() || YData->AnyOutliers());
  for (int lo = 0; lo < n; lo += TRtBlockBounds::kSize) {
    if (outside(lo)) continue;
    const int hi = std::min(n, lo + TRtBlockBounds::kSize);
    for (int i = lo; i < hi; ++i) {
      if (!plain) {
        // The general path uses the virtual accessors, so the logarithms and hooks are applied.
        if (IsValid(i)) f(Wi(i), Xi(i), Yi(i));
        continue;
      }
      const double x = rx[i];
      // With outliers visible, every pair in the block is passed on.
      if (!OutliersVisible) {
        if (!(Start <= x && x <= Stop)) continue;
        if (marks && (XData->IsOutlier(i) || YData->IsOutlier(i))) continue;
      }
      f(1.0, x, ry[i]);
    }
  }
}

void TRtLinearRegressionCalculation::Calculate() {
  if (!XData) throw ERtMathError("No X vector defined for calculation");
  if (!YData) throw ERtMathError("No Y vector defined for calculation");
  // Clears the upper AVX register state before the floating-point passes; on other builds this
  // call does nothing.
  RtClearUpperVectorState();
  // Results are zeroed first, so a thrown error leaves zeros behind rather than stale values.
  // Offset is left alone because CalculateFixed reads it as its input.
  Slope = AverageX = AverageY = VarianceX = VarianceY = Probability = Correlation = SumOfResiduals =
      0;
  DeltaSlope = -RtMaxDouble;
  DeltaOffset = RtMaxDouble;
  if (FixedOffset)
    CalculateFixed();
  else
    CalculateFree();
}

// Makes three passes over the valid pairs: one for the weighted means, one for the centred sums,
// and one for the residuals about the fitted line.
void TRtLinearRegressionCalculation::CalculateFree() {
  Offset = 0;
  double sw = 0, sx = 0, sy = 0;
  int m = 0;
  ForEachValid([&](double w, double x, double y) {
    sw += w;
    sx += w * x;
    sy += w * y;
    ++m;
  });
  TFpStep avg;
  AverageX = avg.Div(sx, sw);
  AverageY = avg.Div(sy, sw);
  // Throws when the weights sum to zero (no valid pairs, or all weights zero) or when fewer than
  // two pairs were taken. For example, a single pair gives m = 1 and throws.
  if (avg.Failed() || m < 2) throw ERtMathError(kNotEnough);
  double sxx = 0, syy = 0, sxy = 0;
  const double ax = AverageX, ay = AverageY;
  ForEachValid([&](double w, double x, double y) {
    sxx += w * (x - ax) * (x - ax);
    syy += w * (y - ay) * (y - ay);
    // Using y rather than y - ay gives the same sum, because the weighted deviations of x add up
    // to zero.
    sxy += w * (x - ax) * y;
  });
  // Variances use sw - 1 and stay 0 when the weights sum to 1 or less.
  if (sw > 1) {
    VarianceX = sxx / (sw - 1);
    VarianceY = syy / (sw - 1);
  }
  // sxx > 0 means the X values are not all equal.
  if (sxx > 0) {
    Slope = sxy / sxx;
    Offset = AverageY - Slope * AverageX;
    double sor = 0;
    const double b = Slope, a = Offset;
    ForEachValid([&](double w, double x, double y) {
      const double r = (y - x * b) - a;
      sor += w * r * r;
    });
    SumOfResiduals = sor;
    TFpStep st;
    // Correlation is sqrt(VarianceX) * Slope / sqrt(VarianceY). When sw <= 1 both variances are 0,
    // so this becomes Div(0, 0), which is Invalid and makes the line below throw.
    Correlation = st.Div(std::sqrt(VarianceX) * Slope, st.Sqrt(VarianceY));
    // Probability is 1 minus the residual share of the Y scatter. Div with syy = 0 and a nonzero
    // residual sum reports DivisionByZero.
    if (!st.Failed()) Probability = 1 - st.Div(SumOfResiduals, syy);
    if (st.failure == TFpFailure::Invalid) throw ERtMathError(kInvalidOp);
    // A nonzero value divided by zero falls back to a flat line at the mean Y.
    if (st.failure == TFpFailure::DivisionByZero) {
      Slope = 0;
      Offset = AverageY;
      Correlation = 1;
      Probability = 1;
      SumOfResiduals = 0;
    }
  } else {
    // All X are equal, so no line exists; this is signalled by the largest double in both slope
    // and offset.
    Slope = Offset = RtMaxDouble;
    Correlation = 1;
    Probability = 1;
    SumOfResiduals = 0;
  }
  TFpStep d;
  // Needs sw > 2 and sxx > 0. For example, two unit-weight pairs make sw - 2 = 0; both deltas then
  // fail, and the error branch zeroes them along with SumOfResiduals.
  const double ds = d.Sqrt(d.Div(SumOfResiduals, (sw - 2) * sxx));
  const double dof =
      d.Sqrt(d.Div((d.Div(AverageX * AverageX, sxx) + d.Div(1, sw)) * SumOfResiduals, sw - 2));
  if (d.Failed()) {
    DeltaSlope = DeltaOffset = SumOfResiduals = 0;
  } else {
    DeltaSlope = ds;
    DeltaOffset = dof;
  }
}

// Fits Y = Offset + Slope * X with the offset held fixed, so the slope is sum w·x·(y - b) / sum
// w·x². There is no minimum pair count: one pair with nonzero X is enough.
void TRtLinearRegressionCalculation::CalculateFixed() {
  const double b = Offset;
  double sw = 0, sx = 0, sy = 0, sxx0 = 0, sxb = 0;
  ForEachValid([&](double w, double x, double y) {
    sw += w;
    sx += w * x;
    sy += w * y;
    sxx0 += w * x * x;
    sxb += w * x * (y - b);
  });
  TFpStep avg;
  AverageX = avg.Div(sx, sw);
  AverageY = avg.Div(sy, sw);
  // Throws only when the weights sum to zero.
  if (avg.Failed()) throw ERtMathError(kNotEnough);
  double sxx = 0, syy = 0;
  const double ax = AverageX, ay = AverageY;
  ForEachValid([&](double w, double x, double y) {
    sxx += w * (x - ax) * (x - ax);
    syy += w * (y - ay) * (y - ay);
  });
  TFpStep sl;
  Slope = sl.Div(sxb, sxx0);
  // When every X is zero, sxx0 is 0 and the slope is marked with the largest double.
  if (sl.Failed()) Slope = RtMaxDouble;
  TFpStep st;
  double sor = 0;
  const double k = Slope;
  ForEachValid([&](double w, double x, double y) {
    const double r = (y - x * k) - b;
    sor += w * r * r;
  });
  // An overflowing residual sum marks st as failed, and the block below is skipped.
  SumOfResiduals = st.Finite(sor);
  if (!st.Failed()) {
    // The offset is given rather than estimated, so it has no uncertainty.
    DeltaOffset = 0;
    const double ds = st.Sqrt(st.Div(SumOfResiduals, (sw - 1) * sxx0));
    const double p = 1 - st.Div(SumOfResiduals, syy);
    const double vx = st.Div(sxx, sw - 1);
    const double vy = st.Div(syy, sw - 1);
    // The four results are stored only when every step succeeded; otherwise the variances keep the
    // zeros set in Calculate.
    if (!st.Failed()) {
      DeltaSlope = ds;
      Probability = p;
      VarianceX = vx;
      VarianceY = vy;
    }
  }
  if (st.Failed()) {
    SumOfResiduals = 0;
    DeltaSlope = 0;
    Probability = 1;
  }
}

// ---- function series

TRtFunctionSeries::TRtFunctionSeries(QObject* AOwner) : TRtLineSeries(AOwner) {
  // A function needs at least two pairs before NeedsCalculation lets it run.
  FMinCount = 2;
  InitDefaultCaption();
}

TRtFunctionSeries::~TRtFunctionSeries() = default;

QString TRtFunctionSeries::Formula() const {
  // Only derived classes give a formula; calling this one always throws.
  throw ERtError("Formula function of function series must be overridden in derived classes");
}

// Pushes every listed property into one undo group under one comment, so a single undo restores
// them together. Does nothing without a stack that is recording.
void TRtFunctionSeries::RecordGroup(const char* Comment, std::initializer_list<const char*> Props) {
  if (!FUndoStack || !FUndoStack->Recording()) return;
  const QString c = QString::fromUtf8(Comment);
  FUndoStack->StartGroup(c);
  for (const char* p : Props) FUndoStack->PushProperty(this, c, p);
  FUndoStack->StopGroup();
}

void TRtFunctionSeries::SetWeight(TRtCustomDoubleVector* v) {
  if (v == FWeight) return;
  Record("Function series weight", "Weight");
  FWeight = v;
  // Resetting FLastCount makes NeedsCalculation treat every pair as new, so the whole function is
  // recalculated.
  FLastCount = 0;
}

void TRtFunctionSeries::SetAutoStart(bool v) {
  if (v == FAutoStart) return;
  // Turning auto on also records CalculationStart, because SetLimits overwrites the manual value
  // at the next calculation.
  if (v)
    RecordGroup("Function series calculation start auto", {"CalculationStart", "AutoStart"});
  else
    Record("Function series calculation start auto", "AutoStart");
  FAutoStart = v;
  // Turning auto off keeps the current value, so nothing needs recalculating.
  if (v) FLastCount = 0;
}

void TRtFunctionSeries::SetAutoStop(bool v) {
  if (v == FAutoStop) return;
  if (v)
    RecordGroup("Function series calculation stop auto", {"CalculationStop", "AutoStop"});
  else
    Record("Function series calculation stop auto", "AutoStop");
  FAutoStop = v;
  if (v) FLastCount = 0;
}

void TRtFunctionSeries::SetDisplayAutoStart(bool v) {
  if (v == FDisplayAutoStart) return;
  if (v)
    RecordGroup("Function series display start auto", {"DisplayStart", "DisplayAutoStart"});
  else
    Record("Function series display start auto", "DisplayAutoStart");
  FDisplayAutoStart = v;
  if (v) FLastCount = 0;
}

void TRtFunctionSeries::SetDisplayAutoStop(bool v) {
  if (v == FDisplayAutoStop) return;
  if (v)
    RecordGroup("Function series display stop auto", {"DisplayStop", "DisplayAutoStop"});
  else
    Record("Function series display stop auto", "DisplayAutoStop");
  FDisplayAutoStop = v;
  if (v) FLastCount = 0;
}

void TRtFunctionSeries::SetCoupleCalculationAndDisplay(bool v) {
  if (v == FCoupleCalculationAndDisplay) return;
  if (v)
    RecordGroup("Function series couple calculation and display",
                {"DisplayStop", "DisplayStart", "CoupleCalculationAndDisplay"});
  else
    Record("Function series couple calculation and display", "CoupleCalculationAndDisplay");
  FCoupleCalculationAndDisplay = v;
  // Either way, the display range may change, so the function is always recalculated.
  FLastCount = 0;
}

void TRtFunctionSeries::SetClipYValues(bool v) {
  if (v == FClipYValues) return;
  Record("Function series clip Y-values", "ClipYValues");
  FClipYValues = v;
  FLastCount = 0;
}

void TRtFunctionSeries::SetCalculationStart(double x) {
  if (x == FCalcStart) return;
  Record("Function series calculation start", "CalculationStart");
  FCalcStart = x;
  FLastCount = 0;
}

void TRtFunctionSeries::SetCalculationStop(double x) {
  if (x == FCalcStop) return;
  Record("Function series calculation stop", "CalculationStop");
  FCalcStop = x;
  FLastCount = 0;
}

void TRtFunctionSeries::SetDisplayStart(double x) {
  if (x == FDisplayStart) return;
  Record("Function series display start", "DisplayStart");
  FDisplayStart = x;
  // A display start at or above the data's X start leaves the stored X range as it is, so only the
  // points are redone. A start below it widens that range in Calculate, which needs a full
  // recalculation.
  if (x >= FXStart)
    PointsModified();
  else
    FLastCount = 0;
}

void TRtFunctionSeries::SetDisplayStop(double x) {
  if (x == FDisplayStop) return;
  Record("Function series display stop", "DisplayStop");
  FDisplayStop = x;
  // Mirrors SetDisplayStart: only a stop beyond the data's X stop widens the stored range.
  if (x > FXStop)
    FLastCount = 0;
  else
    PointsModified();
}

void TRtFunctionSeries::SetLimits() {
  // The automatic ends take the stored X range of the data, so this must run after Calculate has
  // stored it.
  if (FAutoStart) FCalcStart = FXStart;
  if (FAutoStop) FCalcStop = FXStop;
  // When coupled, the display range copies the calculation range and the display auto flags are
  // ignored.
  if (FCoupleCalculationAndDisplay) {
    FDisplayStart = FCalcStart;
    FDisplayStop = FCalcStop;
  } else {
    if (FDisplayAutoStart) FDisplayStart = FXStart;
    if (FDisplayAutoStop) FDisplayStop = FXStop;
  }
}

void TRtFunctionSeries::PrepareCalculation() {
  TRtCalculation* c = FCalculation;
  c->OutliersVisible = FOutliersVisible;
  c->XData = FXData;
  c->YData = FYData;
  // The weight comes from a guarded pointer, so a deleted weight vector arrives here as null,
  // which means unit weights.
  c->Weight = FWeight.data();
  c->Start = FCalcStart;
  c->Stop = FCalcStop;
  c->mXValueTransformation = mXValueTransformation;
  c->mYValueTransformation = mYValueTransformation;
  c->Sender = this;
}

bool TRtFunctionSeries::SharesYAxis() const {
  if (!FGraph) return false;
  // Other function series are skipped, so two clipped functions on one axis do not count as
  // sharing it.
  for (TRtSeries* s : FGraph->RelatedSeries())
    if (s != this && s->YAxis() == FYAxis && s->SeriesVisible() &&
        !qobject_cast<const TRtFunctionSeries*>(s))
      return true;
  return false;
}

void TRtFunctionSeries::Calculate() {
  if (!NeedsCalculation()) return;
  double lo, hi;
  // Only the X range is stored through StoreRange; CalculateFunction sets the Y range directly.
  CollectRange(true, lo, hi);
  if (!FCoupleCalculationAndDisplay) {
    // A fixed display end outside the data widens the stored X range, so the axis shows the whole
    // display range.
    if (!FDisplayAutoStart) lo = std::min(lo, FDisplayStart);
    if (!FDisplayAutoStop) hi = std::max(hi, FDisplayStop);
  }
  StoreRange(true, lo, hi);
  try {
    CalculateFunction();
    FYAxis->RangeModified();
    FRecalculatePoints = true;
  } catch (const std::exception& e) {
    // On failure no point is drawn, and FLastPointsCount is set so the points are not recomputed.
    // Without a handler the exception is rethrown, and FLastCount stays unchanged.
    FLastPointsCount = FCount;
    NoteDamage(0);
    FPoints.clear();
    FPointIndex.clear();
    FPointCount = 0;
    FAreaPointCount = 0;
    FRecalculatePoints = false;
    if (!OnCalculationError) throw;
    OnCalculationError(this, e);
  }
  // Also reached after a handled error, so the same data is not retried until it grows or a
  // setting clears FLastCount.
  FLastCount = FCount;
  if (FGraph) FGraph->SeriesPointsChanged();
}

void TRtFunctionSeries::CalculateFunction() {
  SetLimits();
  if (FCalculation) {
    PrepareCalculation();
    FCalculation->Calculate();
  }
  // Samples once per pixel of the X axis length, or 400 samples without an axis. For example, a
  // display of 0 .. 100 on a 200-pixel axis gives a step of 0.5 and 201 samples.
  const float px = FXAxis ? std::max(1.0f, FXAxis->AxLength()) : 400.0f;
  const double step = (FDisplayStop - FDisplayStart) / px;
  FYStart = RtMaxDouble;
  FYStop = -RtMaxDouble;
  // A negative step (display stop below start) takes no sample, which leaves an empty Y range with
  // FYStart above FYStop.
  for (int k = 0; k <= int(px) && step >= 0; ++k) {
    const double y = GetY(FDisplayStart + k * step);
    FYStart = std::min(FYStart, y);
    FYStop = std::max(FYStop, y);
    if (step == 0) break;
  }
  // When clipped on an axis another series uses, the function reports an empty Y range and leaves
  // the axis range to the data.
  if (FClipYValues && SharesYAxis()) {
    FYStart = RtMaxDouble;
    FYStop = -RtMaxDouble;
  }
  if (OnCalculated) OnCalculated(this);
}

std::vector<double> TRtFunctionSeries::PlotXs() const {
  std::vector<double> xs;
  // The plotted span is the display range cut to the visible axis range; it stays empty when the
  // two do not overlap. FXAxis must be set.
  const double a = std::max(FDisplayStart, FXAxis->Start());
  const double b = std::min(FDisplayStop, FXAxis->Stop());
  const float px = std::max(1.0f, FXAxis->AxLength());
  const double step = (b - a) / px;
  for (int k = 0; k <= int(px) && b >= a; ++k) {
    xs.push_back(a + k * step);
    if (step == 0) break;
  }
  return xs;
}

void TRtFunctionSeries::CalculatePoints() {
  NoteDamage(0);
  FPoints.clear();
  FPointIndex.clear();
  FPointCount = 0;
  // Nothing is plotted with fewer than two pairs or without both axes.
  if (FCount > 1 && FXAxis && FYAxis) {
    for (double x : PlotXs()) {
      FPoints.push_back({FXAxis->NumberToWorld(x), FYAxis->NumberToWorld(GetY(x))});
      // Plotted points do not belong to pairs, so every point reports pair index 0.
      FPointIndex.push_back(0);
    }
    FPointCount = int(FPoints.size());
  }
  FLastPointsCount = FCount;
  FRecalculatePoints = false;
  NoteDamage(0);
  CloseAreaPolygon();
}

int TRtFunctionSeries::FindPoint(float X, float Y, float Delta) const {
  // Any hit reports pair 0, matching the index stored for every plotted point.
  return TRtSeries::FindPoint(X, Y, Delta) >= 0 ? 0 : -1;
}

void TRtFunctionSeries::PaintGr(QPainter& P) {
  if (!FVisible) return;
  // Clipping is limited to the drawing area, intersected with the repaint region when there is
  // one. save and restore keep that clip from affecting later painting.
  if (FClipYValues && FGraph) {
    P.save();
    P.setClipRect(FGraph->DrawingArea());
    if (const QRegion* part = FGraph->RepaintRegion()) P.setClipRegion(*part, Qt::IntersectClip);
    TRtSeries::PaintGr(P);
    P.restore();
    return;
  }
  TRtSeries::PaintGr(P);
}

bool TRtFunctionSeries::CheckClippedFunction() {
  // A clipped function with an empty Y range clears FLastCount, so it is calculated again.
  if (FClipYValues && FYStart > FYStop && !DependsOnOtherSeries()) FLastCount = 0;
  return true;
}

// ---- linear regression

TRtLinearRegression::TRtLinearRegression(QObject* AOwner)
    : TRtFunctionSeries(AOwner), FRegr(std::make_unique<TRtLinearRegressionCalculation>()) {
  // The base holds a borrowed pointer to the owned calculation.
  FCalculation = FRegr.get();
  InitDefaultCaption();
}

TRtLinearRegression::~TRtLinearRegression() {
  // FRegr is freed after this body runs, so the borrowed pointer is cleared first.
  FCalculation = nullptr;
}

void TRtLinearRegression::SetFixedOffset(bool v) {
  if (v == FRegr->FixedOffset) return;
  Record("Linear regression fixed offset", "FixedOffset");
  FRegr->FixedOffset = v;
  FLastCount = 0;
}

void TRtLinearRegression::SetOffset(double x) {
  if (x == FRegr->Offset) return;
  // The offset is recorded for undo only when it is an input; a free offset is a computed result.
  // Either way the function is recalculated.
  if (FRegr->FixedOffset) Record("Linear regression offset", "Offset");
  FRegr->Offset = x;
  FLastCount = 0;
}

QString TRtLinearRegression::Formula() const {
  const bool xl = FXAxis && FXAxis->HasLogScaling();
  const bool yl = FYAxis && FYAxis->HasLogScaling();
  return QString::fromLatin1(yl ? "lg(Y)=a+b(" : "Y=a+b(") +
         QString::fromLatin1(xl ? "lg(X))" : "X)");
}

double TRtLinearRegression::GetY(double AtX) const {
  // A non-positive AtX on a log X axis gives -inf or NaN.
  if (FXAxis && FXAxis->HasLogScaling()) AtX = std::log10(AtX);
  const double y = FRegr->Slope * AtX + FRegr->Offset;
  return FYAxis && FYAxis->HasLogScaling() ? std::pow(10.0, y) : y;
}

void TRtLinearRegression::CalculateFunction() {
  // With one pair or none, the previous results and Y range stay as they were.
  if (FCount <= 1) return;
  if (FXAxis->HasLogScaling() && FXAxis->LogToNormalScalingLevel() > 0)
    FXAxis->SetLogToNormalScalingLevel(0);
  if (FYAxis->HasLogScaling() && FYAxis->LogToNormalScalingLevel() > 0) {
    qWarning("Log Y-Axis with regression and LogToNormalScalingLevel>0 not possible\rSetting to 0");
    FYAxis->SetLogToNormalScalingLevel(0);
  }
  SetLimits();
  PrepareCalculation();
  // Set after PrepareCalculation so the fit runs in log10 space, which is the space GetY maps back
  // from.
  FRegr->XLog = FXAxis->HasLogScaling();
  FRegr->YLog = FYAxis->HasLogScaling();
  FRegr->Calculate();
  // A straight line has its extremes at the two display ends, so these two values bound the Y
  // range.
  const double y1 = GetY(FDisplayStart), y2 = GetY(FDisplayStop);
  // The largest double as slope and offset (all X equal) overflows here: no line to range or
  // draw, a calculation error like the others.
  if (!std::isfinite(y1) || !std::isfinite(y2)) throw ERtMathError(kOverflow);
  if (FClipYValues && SharesYAxis()) {
    FYStart = RtMaxDouble;
    FYStop = -RtMaxDouble;
  } else {
    FYStart = std::min(y1, y2);
    FYStop = std::max(y1, y2);
  }
  if (OnCalculated) OnCalculated(this);
}

std::vector<double> TRtLinearRegression::PlotXs() const {
  // CalculatePoints turns each end into one point, so the line runs between the display ends
  // without being cut to the visible axis range.
  return {FDisplayStart, FDisplayStop};
}
