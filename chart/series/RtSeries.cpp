/*
 * Binds a series to its X and Y vectors and its axes, joins the Y axis's graph once both axes and
 * at least one vector are set, and fills a missing vector with the indexer. Calculate stores the
 * data ranges. CalculatePoints maps the pairs to world points, thinned through the source that
 * WithSource picks (raw arrays, block bounds, hooks, or plotted points). UpdateDrawing then
 * reduces those points per device pixel column and stamps symbols, resuming where the previous
 * call stopped. FLastCount, FLastPointsCount and the damage watermarks drive this incremental
 * work, and RangesModified clears them all. Legend items and hit tests close the file.
 */
#include "chart/series/RtSeries.h"

#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "chart/draw/RtSymbols.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace {
// Compiled for AVX only; it is reached only after the CPU check below.
__attribute__((target("avx"))) void ZeroUpper() {
  _mm256_zeroupper();
}
}  // namespace

void RtClearUpperVectorState() {
  // The CPU is queried once, on the first call.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) ZeroUpper();
}
#else
// A no-op where the intrinsic is unavailable.
void RtClearUpperVectorState() {}
#endif

namespace {

// Pixel points straight from the raw arrays (null: the index), with or without outlier tests.
template <bool CheckOutliers>
struct TRawSource {
  // A null array means the pair index itself is the value, as with the indexer.
  const double* x;
  const double* y;
  const TRtCustomDoubleVector* xv;
  const TRtCustomDoubleVector* yv;
  TRtAxisMapping mx, my;
  TRtPointF Point(int i) const {
    return {mx.Map(x ? x[i] : double(i)), my.Map(y ? y[i] : double(i))};
  }
  bool Has(int i) const {
    if constexpr (CheckOutliers)
      return !xv->IsOutlier(i) && !yv->IsOutlier(i);
    else
      return true;
  }
  // The first index from i up to Last with values, else Last + 1.
  int NextHas(int i, int Last) const {
    if constexpr (CheckOutliers) {
      for (;;) {
        // The X and Y searches alternate until neither moves the index, giving the first pair that
        // is an outlier in neither vector.
        const int j = yv->NextNonOutlier(xv->NextNonOutlier(i, Last), Last);
        if (j == i) return i;
        i = j;
      }
    } else {
      return i;
    }
  }
};

// Whether Map is monotone over values from Lo up, so that the pixels of a block's bounds bound
// the pixels of its every value.
bool MonotoneFrom(const TRtAxisMapping& m, double Lo) {
  // A non-finite or zero normalization, or a non-finite start, rules out any monotone guarantee.
  // Any other mapping kind, such as a logarithmic one, is treated as not monotone.
  if (!std::isfinite(m.NormalizeConst) || m.NormalizeConst == 0 || !std::isfinite(m.Start))
    return false;
  if (m.kind == TRtAxisMapping::Linear) return true;
  // Date-time spans are plain differences only while both ends are not negative.
  return m.kind == TRtAxisMapping::DateTime && m.Start >= 0 && Lo >= 0;
}

// The same points from both raw arrays, mapped a window at a time ahead of the thinning, and
// whole blocks of pairs passed over by their bounds where both mappings allow it.
template <bool CheckOutliers>
struct TBlockSource : TRawSource<CheckOutliers> {
  // One window is one block, so a window always starts on a block boundary.
  static constexpr int kWindow = TRtBlockBounds::kSize;
  int count = 0;
  const TRtBlockBounds* xb = nullptr;
  const TRtBlockBounds* yb = nullptr;
  int blocks = 0;
  // X ascends over all pairs (no outlier marks in it).
  bool ascending = false;
  // The cache of mapped pixels for the current window; it is mutable because Point is const.
  mutable int from = 0, n = 0;
  mutable float bx[kWindow] = {}, by[kWindow] = {};

  TBlockSource(const TRawSource<CheckOutliers>& Raw, int Count) : TRawSource<CheckOutliers>(Raw) {
    count = Count;
    int nx = 0, ny = 0;
    xb = this->xv->BlockBounds(nx);
    yb = this->yv->BlockBounds(ny);
    // Only whole blocks count, so a partial last block is never skipped by its bounds.
    blocks = xb && yb ? std::min({nx, ny, Count >> TRtBlockBounds::kShift}) : 0;
    // Column searches need X sorted, and outlier gaps would break the search, so ascending also
    // requires no outlier marks.
    ascending = this->xv->OnlyAscending() && !this->xv->AnyOutliers();
  }
  TRtPointF Point(int i) const {
    if (i < from || i >= from + n) {
      // The window starts at the block holding i and is cut short at the pair count.
      from = i & ~(TRtBlockBounds::kSize - 1);
      n = std::min(kWindow, count - from);
      this->mx.MapMany(this->x + from, n, bx);
      this->my.MapMany(this->y + from, n, by);
    }
    return {bx[i - from], by[i - from]};
  }
  // A block is inside when both corners of its bounding box lie within one pixel of P; with
  // monotone mappings every pair in the block lies between those corners. Strict makes the test
  // use < 1 instead of <= 1.
  bool Inside(int b, TRtPointF P, bool Strict) const {
    const double x0 = xb->Min(b), x1 = xb->Max(b), y0 = yb->Min(b), y1 = yb->Max(b);
    if (!MonotoneFrom(this->mx, x0) || !MonotoneFrom(this->my, y0)) return false;
    const float px[2] = {this->mx.Map(x0) - P.X, this->mx.Map(x1) - P.X};
    const float py[2] = {this->my.Map(y0) - P.Y, this->my.Map(y1) - P.Y};
    for (int k = 0; k < 2; ++k) {
      const float dx = std::abs(px[k]), dy = std::abs(py[k]);
      if (Strict ? !(dx < 1 && dy < 1) : !(dx <= 1 && dy <= 1)) return false;
    }
    return true;
  }
  int SkipInside(int i, int Last, TRtPointF P, bool Strict, TRtPointF& Q) const {
    constexpr int kMask = TRtBlockBounds::kSize - 1;
    // Skipping is tried only when i is the last pair of a block.
    if (((i + 1) & kMask) != 0) return i;
    int b = (i + 1) >> TRtBlockBounds::kShift;
    while (b < blocks && (b << TRtBlockBounds::kShift) + kMask <= Last && Inside(b, P, Strict)) ++b;
    // When no block was skipped, k works out to i.
    int k = (b << TRtBlockBounds::kShift) - 1;
    if constexpr (CheckOutliers)
      while (k > i && !this->Has(k)) --k;
    if (k > i) Q = {this->mx.Map(this->x[k]), this->my.Map(this->y[k])};
    return k;
  }
  // Maps directly, bypassing the window cache.
  TRtPointF At(int i) const { return {this->mx.Map(this->x[i]), this->my.Map(this->y[i])}; }
  // Whether whole blocks cover pairs A .. B and their Y values are all finite and mapped in
  // their order (so that they can be compared unmapped).
  bool FiniteY(int A, int B) const {
    const int b1 = B >> TRtBlockBounds::kShift;
    if (b1 >= blocks) return false;
    const TRtBlockBounds::TNode n = yb->Bounds(A >> TRtBlockBounds::kShift, b1 + 1);
    // The Y mapping must be monotone from the lowest Y, so that raw comparisons give the same
    // order as mapped ones.
    return std::isfinite(n.Lo) && std::isfinite(n.Hi) && MonotoneFrom(this->my, n.Lo);
  }
  // With X ascending: a column at a time, its last pair found by a search on X, its extremes by a
  // scan of the raw Y values (mapped only for the points that are drawn).
  void ReduceInto(int First, int Last, TRtColumnReducer& R) const {
    // Without ascending X, or with a non-monotone X mapping, every pair is mapped and added.
    if (!ascending || First > Last || !MonotoneFrom(this->mx, this->x[First])) {
      for (int i = First; i <= Last; ++i)
        if (this->Has(i)) R.Add(Point(i), i);
      return;
    }
    const auto inColumn = [&](int k) { return R.InColumn(this->mx.Map(this->x[k])); };
    // The length of the last column run is the search hint for the next column.
    int guess = 1;
    for (int i = First; i <= Last;) {
      if (!this->Has(i)) {
        ++i;
        continue;
      }
      R.Add(At(i), i);
      // The last pair that still falls in the column of pair i.
      const int lo = RtLastInColumn(i, Last, guess, inColumn);
      guess = lo - i + 1;
      int j = i + 1;
      // The first pairs of a column are added one by one until the reducer holds kKeep points.
      for (; j <= lo && R.Count() < TRtColumnReducer::kKeep; ++j)
        if (this->Has(j)) R.Add(At(j), j);
      // The rest of the column is scanned on raw Y when that is order-preserving; otherwise each
      // pair is mapped.
      if (j <= lo && FiniteY(j, lo)) {
        Scan(j, lo, R);
      } else {
        for (; j <= lo; ++j)
          if (this->Has(j)) R.Add(At(j), j);
      }
      i = lo + 1;
    }
  }
  // Pairs J .. K of the run in progress, compared by their Y values; a whole block is compared by
  // its bounds and searched only for the index of a bound that is a new extreme.
  void Scan(int J, int K, TRtColumnReducer& R) const {
    const double* y = this->y;
    int t = J;
    while (t <= K && !this->Has(t)) ++t;
    if (t > K) return;
    TRtExtremes<double> e(y[t], t);
    int last = t, n = 1;
    const auto take = [&](int u) {
      if (!this->Has(u)) return;
      e.Take(y[u], u);
      last = u;
      ++n;
    };
    ++t;
    // Without outlier marks every pair has values, so ranges and whole blocks can be taken by
    // their extremes.
    if constexpr (!CheckOutliers) {
      // Pairs A .. B-1: their extremes first, then the first index of a new one.
      const auto takeRange = [&](int A, int B) {
        if (A >= B) return;
        double lo = y[A], hi = y[A];
        for (int u = A + 1; u < B; ++u) {
          lo = y[u] < lo ? y[u] : lo;
          hi = y[u] > hi ? y[u] : hi;
        }
        // Only a value beyond the current extremes needs an index, and the first pair holding it
        // is the one taken.
        for (const double v : {lo, hi})
          if (v < e.Lo || v > e.Hi) {
            int u = A;
            while (y[u] != v) ++u;
            e.Take(v, u);
          }
        last = B - 1;
        n += B - A;
      };
      constexpr int kMask = TRtBlockBounds::kSize - 1;
      // The first block boundary after t, at most K + 1, so the head of the run is scanned pair by
      // pair.
      const int aligned = std::min(K + 1, (t + kMask) & ~kMask);
      takeRange(t, aligned);
      t = std::max(t, aligned);
      // Counts only the whole blocks that end at or before K.
      const int b0 = t >> TRtBlockBounds::kShift, b1 = (K + 1) >> TRtBlockBounds::kShift;
      if (b0 < b1) {
        // Each covering node gives its extremes; their indexes are resolved below by
        // FirstOnPixelOf.
        yb->Cover(b0, b1, [&](const TRtBlockBounds::TNode& c, int, int) { e.Take(c); });
        t = b1 << TRtBlockBounds::kShift;
        last = t - 1;
        n += (b1 - b0) << TRtBlockBounds::kShift;
      }
      takeRange(t, K + 1);
      t = K + 1;
    }
    // With outlier marks every pair is taken singly; without them t is already past K.
    for (; t <= K; ++t) take(t);
    // A raw extreme may sit at a later index than the first pair on the same pixel, so the index
    // is replaced by the one a comparison of mapped values would keep.
    const int lo = FirstOnPixelOf(J, e.ILo, e.Lo), hi = FirstOnPixelOf(J, e.IHi, e.Hi);
    R.Extend(At(lo), lo, At(hi), hi, At(last), last, n);
  }
  // The first pair of J .. I (I holds the value V) whose Y maps to the same pixel as V: the one a
  // comparison of mapped values keeps. Only values within a few float steps of the pixel can, and
  // whole blocks without such values are passed over.
  int FirstOnPixelOf(int J, int I, double V) const {
    const TRtAxisMapping& m = this->my;
    const float p = m.Map(V);
    // The value's distance from the start, in axis lengths.
    const double rel = m.kind == TRtAxisMapping::Linear ? (V - m.Start) / m.NormalizeConst
                                                        : RtDaySpan(V, m.Start) / m.NormalizeConst;
    // Beyond the clamp every further value maps to it too.
    const double tol = std::abs(rel) < 99999 ? std::abs(m.NormalizeConst) * 4 * (std::abs(p) + 1) *
                                                   std::numeric_limits<float>::epsilon()
                                             : std::numeric_limits<double>::infinity();
    const double* y = this->y;
    constexpr int kMask = TRtBlockBounds::kSize - 1;
    // A block fits when V lies within tol of its value range.
    const auto fits = [&](double Lo, double Hi) { return !(Lo - V > tol || V - Hi > tol); };
    // Whole blocks J .. I-1 hold no such value where their bounds say so.
    const int b1 = I >> TRtBlockBounds::kShift;
    for (int t = J; t < I; ++t) {
      // At a block start, with the whole block before I, the search jumps to the first block that
      // can hold a fitting value.
      if ((t & kMask) == 0 && t + kMask < I) {
        t = yb->FirstFitting(t >> TRtBlockBounds::kShift, b1, fits) << TRtBlockBounds::kShift;
        if (t >= I) break;
      }
      // The cheap distance test comes first; only close values are mapped and compared.
      if (std::abs(y[t] - V) <= tol && this->Has(t) && m.Map(y[t]) == p) return t;
    }
    return I;
  }
};

// Through the series (value hooks, vectors without raw storage).
struct TSeriesSource {
  const TRtSeries* s;
  TRtAxisMapping mx, my;
  TRtPointF Point(int i) const {
    return {mx.Map(s->TransformX(i, s->XVector()->GetValue(i))),
            my.Map(s->TransformY(i, s->YVector()->GetValue(i)))};
  }
  // Outlier tests go through the series, which honours OutliersVisible.
  bool Has(int i) const { return s->HasValuesAt(i); }
};

// Plotted points as a source; with X ascending a column's points are found by a search and
// their extremes by a scan.
struct TPointsSource {
  const TRtPointF* p;
  bool ascending = false;
  TRtPointF Point(int i) const { return p[i]; }
  bool Has(int) const { return true; }
  void ReduceInto(int First, int Last, TRtColumnReducer& R) const {
    // Without ascending X, every plotted point is added.
    if (!ascending) {
      for (int i = First; i <= Last; ++i) R.Add(p[i], i);
      return;
    }
    int guess = 1;
    for (int i = First; i <= Last;) {
      R.Add(p[i], i);
      const int lo = RtLastInColumn(i, Last, guess, [&](int k) { return R.InColumn(p[k].X); });
      guess = lo - i + 1;
      int j = i + 1;
      for (; j <= lo && R.Count() < TRtColumnReducer::kKeep; ++j) R.Add(p[j], j);
      if (j <= lo) {
        // The column's remaining points are summed up by their lowest and highest Y and by the
        // last point, lo.
        TRtExtremes<float> e(p[j].Y, j);
        for (int t = j + 1; t <= lo; ++t) e.Take(p[t].Y, t);
        R.Extend(p[e.ILo], e.ILo, p[e.IHi], e.IHi, p[lo], lo, lo - j + 1);
      }
      i = lo + 1;
    }
  }
};

}  // namespace

template <typename F>
void TRtSeries::WithSource(const TRtAxisMapping& Mx, const TRtAxisMapping& My, F&& Body) const {
  const double* rx = FXData->RawData();
  const double* ry = FYData->RawData();
  // The indexer counts as raw even without storage, because TRawSource maps the index itself.
  const bool rawX = rx || FXData == FIndexer;
  const bool rawY = ry || FYData == FIndexer;
  // Any hook, or a vector without raw storage, sends every pair through the series accessors.
  if (mXValueTransformation || mYValueTransformation || !rawX || !rawY) {
    Body(TSeriesSource{this, Mx, My});
    return;
  }
  const bool outliers = !FOutliersVisible && (FXData->AnyOutliers() || FYData->AnyOutliers());
  const int count = std::min(FXData->Count(), FYData->Count());
  // Block bounds are used only when both vectors have raw arrays.
  if (rx && ry && outliers)
    Body(TBlockSource<true>{{rx, ry, FXData, FYData, Mx, My}, count});
  else if (rx && ry)
    Body(TBlockSource<false>{{rx, ry, FXData, FYData, Mx, My}, count});
  else if (outliers)
    Body(TRawSource<true>{rx, ry, FXData, FYData, Mx, My});
  else
    Body(TRawSource<false>{rx, ry, FXData, FYData, Mx, My});
}

TRtSeries::TRtSeries(QObject* AOwner)
    : QObject(AOwner),
      FAreaSettings(new TRtAreaSettings(this)),
      FPointSymbolSettings(new TRtPointSymbolSettings(this)),
      FIndexer(new TRtIndexer(this)),
      FLineSettings(new TRtLineSettings(this)) {
  {
    // Blocks the Changed signal, so hiding symbols does not run SettingsChanged on a half-built
    // series.
    const QSignalBlocker b(FPointSymbolSettings);
    FPointSymbolSettings->SetVisible(false);
  }
  FSymbolPen = QPen(RtQColor(RtColors::Blue), 1);
  FSymbolBrush = QBrush(RtQColor(RtColors::Blue));
  FLastSymbolSize = FPointSymbolSettings->Size();
  fLastSymbolsVisible = false;
  // A single pair is enough for a base series; GetPairCount raises this to 2 while symbols are
  // hidden.
  FMinCount = 1;
  for (TRtStyleObject* o :
       std::initializer_list<TRtStyleObject*>{FLineSettings, FAreaSettings, FPointSymbolSettings})
    connect(o, &TRtStyleObject::Changed, this, [this] { SettingsChanged(); });
  InitDefaultCaption();
}

TRtSeries::~TRtSeries() {
  // Set first, so the vector-destroyed and axis-destroyed handlers do nothing during teardown.
  fDestroying = true;
  for (TRtAxis* a : {FXAxis.data(), FYAxis.data()})
    if (a) a->RemoveSeries(this);
  if (FXData && FXData != FIndexer) FXData->RemoveListener(this);
  // When X and Y are the same vector, the listener is removed only once.
  if (FYData && FYData != FIndexer && FYData != FXData) FYData->RemoveListener(this);
  if (FGraph) {
    // g is kept because LeaveGraph clears FGraph.
    TRtGraphBase* g = FGraph;
    LeaveGraph();
    g->SeriesModified();
    g->LegendsModified();
  }
}

void TRtSeries::InitDefaultCaption() {
  if (FCaptionSet) return;
  // The class name without its first letter, plus the lowest k with no direct sibling of that
  // object name. For example, TRtLinearRegression gives RtLinearRegression1, or
  // RtLinearRegression2 when that name is taken. Each constructor level calls this with its own
  // class, so the most derived class sets the final name. SetCaption stops it.
  QString base = QString::fromLatin1(metaObject()->className()).mid(1);
  QString name;
  for (int k = 1;; ++k) {
    name = base + QString::number(k);
    if (!parent() || !parent()->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) break;
  }
  FCaption = name;
}

void TRtSeries::Record(const char* Comment, const char* PropName) {
  // Nothing is recorded without a stack that is recording.
  if (FUndoStack && FUndoStack->Recording())
    FUndoStack->PushProperty(this, QString::fromUtf8(Comment), PropName);
}

void TRtSeries::SetUndoStack(TRtUndoStack* Stack) {
  FUndoStack = Stack;
  // Passes the stack on, so style changes are recorded on the same stack.
  FLineSettings->SetUndoStack(Stack);
  FAreaSettings->SetUndoStack(Stack);
  FPointSymbolSettings->SetUndoStack(Stack);
}

// ---- binding

void TRtSeries::SetData(bool X, TRtCustomDoubleVector* v) {
  TRtCustomDoubleVector*& field = X ? FXData : FYData;
  TRtCustomDoubleVector*& other = X ? FYData : FXData;
  // Clearing a slot that already holds the indexer changes nothing.
  if (v == field || (v == nullptr && field == FIndexer)) return;
  Record(X ? "Series X-data reference" : "Series Y-data reference", X ? "XData" : "YData");
  // The indexer is never listened to.
  if (field && field != FIndexer) field->RemoveListener(this);
  field = v;
  if (v) v->AddListener(this);
  if (!v && other == FIndexer) other = nullptr;
  // An indexer in the other slot is dropped, so TestAllAssigned rebuilds it against the new
  // vector. For example, with X as the indexer and Y real, setting Y to v2 clears X, and X then
  // becomes the indexer referring to v2.
  if (field != FIndexer && other == FIndexer) other = nullptr;
  TestAllAssigned();
}

void TRtSeries::VectorDestroyed(TRtCustomDoubleVector* Vector) {
  if (fDestroying) return;
  if (FXData == Vector) FXData = nullptr;
  if (FYData == Vector) FYData = nullptr;
  // The indexer is never left on its own; with both slots empty, TestAllAssigned detaches the
  // series.
  if (FXData == FIndexer && !FYData) FXData = nullptr;
  if (FYData == FIndexer && !FXData) FYData = nullptr;
  TestAllAssigned();
}

void TRtSeries::SetAxis(bool X, TRtAxis* a) {
  QPointer<TRtAxis>& field = X ? FXAxis : FYAxis;
  if (a == field) return;
  Record(X ? "Series X-axis reference" : "Series Y-axis reference", X ? "XAxis" : "YAxis");
  // The series stays registered when the other slot holds the same axis.
  if (field && field != (X ? FYAxis : FXAxis)) field->RemoveSeries(this);
  if (field) disconnect(field, &QObject::destroyed, this, nullptr);
  field = a;
  if (a)
    connect(a, &QObject::destroyed, this, [this] {
      if (!fDestroying) TestAllAssigned();
    });
  TestAllAssigned();
}

void TRtSeries::SetDefaultAxis(TRtGraphBase* G) {
  // Without a graph, the axes stay as they are.
  if (!G) return;
  SetXAxis(G->PrimaryXAxis());
  SetYAxis(G->PrimaryYAxis());
}

void TRtSeries::LeaveGraph() {
  if (!FGraph) return;
  // The handler for the graph's destruction is dropped first, so it cannot clear the axes later.
  disconnect(fGraphConnection);
  FGraph->RemoveSeries(this);
  FGraph = nullptr;
}

void TRtSeries::TestAllAssigned() {
  // The series is bound once both axes and at least one vector are set; its graph is the graph of
  // the Y axis.
  if (FXAxis && FYAxis && (FXData || FYData)) {
    TRtGraphBase* g = FYAxis->Graph();
    if (g != FGraph) {
      LeaveGraph();
      FGraph = g;
      if (g)
        fGraphConnection = connect(g->GraphObject(), &QObject::destroyed, this, [this] {
          FGraph = nullptr;
          FXAxis = nullptr;
          FYAxis = nullptr;
        });
    }
    // The graph's undo stack is adopted when AddSeries returns true and the series has no stack
    // yet.
    if (g && g->AddSeries(this) && !FUndoStack) SetUndoStack(g->UndoStack());
    // A missing vector is filled by the indexer, which takes its count from the vector that is
    // present.
    if (!FXData) {
      FXData = FIndexer;
      FIndexer->SetRefVector(FYData);
    } else if (!FYData) {
      FYData = FIndexer;
      FIndexer->SetRefVector(FXData);
    }
    FXAxis->AddSeries(this);
    FYAxis->AddSeries(this);
    // Binding always clears the ranges and counts, so everything is calculated again.
    RangesModified();
    if (g) {
      g->LegendsModified();
      g->Modified();
    }
    return;
  }
  // Unbound: the series leaves both axes and its graph, and the graph's primary Y axis recomputes
  // its range.
  for (TRtAxis* a : {FXAxis.data(), FYAxis.data()})
    if (a) a->RemoveSeries(this);
  if (FGraph) {
    TRtGraphBase* g = FGraph;
    LeaveGraph();
    if (TRtAxis* y = g->PrimaryYAxis()) y->RangeModified();
    g->SeriesModified();
    g->LegendsModified();
  }
}

// ---- published state

void TRtSeries::SetVisible(bool v) {
  if (v == FVisible) return;
  Record("Series visibility", "Visible");
  FVisible = v;
  // Visibility changes the axis ranges through TestVisbleChanged.
  TestVisbleChanged();
  if (FGraph) {
    FGraph->Invalidate();
    FGraph->LegendsModified();
  }
}

void TRtSeries::SetCaption(const QString& v) {
  // Trailing whitespace is dropped before comparing.
  const QString t = RtRightTrimmed(v);
  if (t == FCaption) {
    // Even an unchanged caption marks it as set, so InitDefaultCaption no longer replaces it.
    FCaptionSet = true;
    return;
  }
  Record("Series caption", "Caption");
  FCaption = t;
  FCaptionSet = true;
  if (FGraph) FGraph->LegendsModified();
}

void TRtSeries::SetIncludeInLegend(bool v) {
  if (v == FIncludeInLegend) return;
  Record("Series visibility in legends", "IncludeInLegend");
  FIncludeInLegend = v;
  if (FGraph) {
    FGraph->Invalidate();
    FGraph->LegendsModified();
  }
}

void TRtSeries::SetMergeLegendItemWith(TRtSeries* s) {
  // A series cannot merge its legend item with itself.
  FMergeLegendItemWith = s == this ? nullptr : s;
  if (FGraph) FGraph->LegendsModified();
}

void TRtSeries::SetLayer(int v) {
  if (v == FLayer) return;
  Record("Series drawing order", "Layer");
  FLayer = v;
  if (FGraph) FGraph->Modified();
}

void TRtSeries::SetOutliersVisible(bool v) {
  if (v == FOutliersVisible) return;
  Record("Series visibility of outliers", "OutliersVisible");
  FOutliersVisible = v;
  // Outlier visibility changes which pairs count, so the ranges are recomputed.
  RangesModified();
}

TRtLineSeries* TRtSeries::DrawBandTo() const {
  return qobject_cast<TRtLineSeries*>(FDrawBandTo.data());
}

void TRtSeries::SetDrawBandTo(TRtLineSeries* s) {
  // A band to the series itself becomes no band.
  FDrawBandTo = static_cast<TRtSeries*>(s) == this ? nullptr : s;
  PointsModified();
}

void TRtSeries::SetXValueTransformation(TRtValueTransformation f) {
  mXValueTransformation = std::move(f);
  // A hook changes every value, so all ranges and counts are cleared.
  RangesModified();
}

void TRtSeries::SetYValueTransformation(TRtValueTransformation f) {
  mYValueTransformation = std::move(f);
  RangesModified();
}

void TRtSeries::SetLinePen(const QPen& p) {
  FPen = p;
  // An explicit pen is no longer rebuilt from the line settings by TestVisbleChanged; the three
  // setters below do the same for their own objects.
  FOwnsPen = false;
  Invalidate();
}

void TRtSeries::SetAreaBrush(const QBrush& b) {
  FBrush = b;
  FOwnsBrush = false;
  Invalidate();
}

void TRtSeries::SetSymbolBorderPen(const QPen& p) {
  FSymbolPen = p;
  FOwnsSymbolPen = false;
  Invalidate();
}

void TRtSeries::SetSymbolFillBrush(const QBrush& b) {
  FSymbolBrush = b;
  FOwnsSymbolBrush = false;
  Invalidate();
}

void TRtSeries::SettingsChanged() {
  const bool symbols = SymbolsVisible();
  TestVisbleChanged();
  // Symbol visibility changes FMinCount and the kind of points computed, so everything is redone.
  if (symbols != fLastSymbolsVisible) {
    fLastSymbolsVisible = symbols;
    RangesModified();
  }
  if (FGraph) FGraph->LegendsModified();
}

// ---- notices

void TRtSeries::SetLastCount(int Value) {
  // Only lowers the counters, never raises them. For example, FLastCount 100 and Value 40 give 40,
  // and an FLastPointsCount of 80 is then capped at 40.
  if (FLastCount > Value) FLastCount = Value;
  if (FLastPointsCount > FLastCount) FLastPointsCount = FLastCount;
}

void TRtSeries::PointsModified() {
  FLastPointsCount = 0;
  FRecalculatePoints = true;
  Invalidate();
}

void TRtSeries::RangesModified() {
  // Nothing happens until both axes are set.
  if (!FXAxis || !FYAxis) return;
  // Empty ranges with Start above Stop, and zero counts, so the next Calculate stores fresh ranges
  // from every pair.
  FXStart = FYStart = RtMaxDouble;
  FXStop = FYStop = -RtMaxDouble;
  FLastCount = 0;
  FCount = 0;
  PointsModified();
  FXAxis->RangeModified();
  FYAxis->RangeModified();
}

void TRtSeries::Invalidate() {
  if (FGraph) FGraph->Invalidate();
}

void TRtSeries::ValueAppended() {
  if (FGraph) FGraph->SeriesPointsChanged();
}

// ---- queries

bool TRtSeries::SeriesVisible() const {
  return FVisible && (FLineSettings->Visible() || FAreaSettings->Visible() || SymbolsVisible());
}

void TRtSeries::DataExtent(bool Horizontal, double& Start, double& Stop) const {
  Start = Horizontal ? FXStart : FYStart;
  Stop = Horizontal ? FXStop : FYStop;
}

bool TRtSeries::HasValuesAt(int i) const {
  if (FOutliersVisible) return true;
  // Without a vector nothing is treated as an outlier.
  return !(FXData && FXData->IsOutlier(i)) && !(FYData && FYData->IsOutlier(i));
}

double TRtSeries::TransformX(int i, double v) const {
  return mXValueTransformation ? mXValueTransformation(const_cast<TRtSeries*>(this), {v, i}) : v;
}

double TRtSeries::TransformY(int i, double v) const {
  return mYValueTransformation ? mYValueTransformation(const_cast<TRtSeries*>(this), {v, i}) : v;
}

// Gives a log axis a positive low end; RtMaxDouble when no valid positive value exists.
double TRtSeries::SmallestPositive(bool Horizontal) const {
  const TRtCustomDoubleVector* v = Horizontal ? FXData : FYData;
  if (!v || !FXData || !FYData) return RtMaxDouble;
  double best = RtMaxDouble;
  const int n = std::min(FXData->Count(), FYData->Count());
  for (int i = 0; i < n; ++i) {
    if (!HasValuesAt(i)) continue;
    const double x = Horizontal ? TransformX(i, v->GetValue(i)) : TransformY(i, v->GetValue(i));
    if (x > 0 && x < best) best = x;
  }
  return best;
}

float TRtSeries::ExtraSpaceAt(int) const {
  if (FVisible && SymbolsVisible() && FXData && FXData->Count() > 1)
    return (FPointSymbolSettings->Size() + FPointSymbolSettings->BorderLineWidth()) / 2 + 1;
  return 0;
}

int TRtSeries::GetItemHeight() const {
  // The line width, plus 6 when the area is shown, raised to the symbol size plus 2 when that is
  // taller.
  int h = (FLineSettings->Visible() ? int(std::lround(FLineSettings->Width())) : 0) +
          (FAreaSettings->Visible() ? 6 : 0);
  if (SymbolsVisible()) h = std::max(h, int(std::lround(FPointSymbolSettings->Size() + 2)));
  return h;
}

QString TRtSeries::ToString() const {
  return FCaption.isEmpty() ? objectName() : FCaption;
}

TRtPointF TRtSeries::DataToPixel(int i) const {
  return {FXAxis->NumberToWorld(TransformX(i, FXData->GetValue(i))),
          FYAxis->NumberToWorld(TransformY(i, FYData->GetValue(i)))};
}

double TRtSeries::GetY(double AtX) const {
  // Linear interpolation between the first two consecutive valid pairs, in data order, that
  // bracket AtX. Otherwise the Y of the pair nearest in X, and 0 with no valid pair. For example,
  // pairs (0, 0) and (2, 4) give 0 + 4 * (1 - 0) / 2 = 2 at AtX = 1; equal X give y0.
  if (!FXData || !FYData) return 0;
  const int n = std::min(FXData->Count(), FYData->Count());
  int prev = -1, nearest = -1;
  double nearestDist = RtMaxDouble;
  for (int i = 0; i < n; ++i) {
    if (!HasValuesAt(i)) continue;
    const double x = TransformX(i, FXData->GetValue(i));
    if (std::abs(x - AtX) < nearestDist) {
      nearestDist = std::abs(x - AtX);
      nearest = i;
    }
    if (prev >= 0) {
      const double x0 = TransformX(prev, FXData->GetValue(prev));
      if ((x0 <= AtX && AtX <= x) || (x <= AtX && AtX <= x0)) {
        const double y0 = TransformY(prev, FYData->GetValue(prev));
        const double y1 = TransformY(i, FYData->GetValue(i));
        return x == x0 ? y0 : y0 + (y1 - y0) * (AtX - x0) / (x - x0);
      }
    }
    prev = i;
  }
  return nearest >= 0 ? TransformY(nearest, FYData->GetValue(nearest)) : 0;
}

// ---- update

int TRtSeries::GetPairCount() {
  // Also sets FMinCount as a side effect: one pair is enough for symbols, two for a line.
  FMinCount = SymbolsVisible() ? 1 : 2;
  if (!FXData || !FYData) return 0;
  return std::min(FXData->Count(), FYData->Count());
}

void TRtSeries::CollectRange(bool X, double& Lo, double& Hi) const {
  const TRtCustomDoubleVector* v = X ? FXData : FYData;
  const TRtCustomDoubleVector* partner = X ? FYData : FXData;
  const TRtValueTransformation& hook = X ? mXValueTransformation : mYValueTransformation;
  Lo = RtMaxDouble;
  Hi = -RtMaxDouble;
  // Both vectors must exist. When the partner is shorter, only the first FCount pairs are scanned,
  // so FCount must already be current.
  if (partner->Count() < v->Count()) {
    for (int i = 0; i < FCount; ++i) {
      if (!HasValuesAt(i)) continue;
      const double t = X ? TransformX(i, v->GetValue(i)) : TransformY(i, v->GetValue(i));
      Lo = std::min(Lo, t);
      Hi = std::max(Hi, t);
    }
  } else {
    Lo = FOutliersVisible ? v->MinimumIncludingOutliers() : v->Minimum();
    Hi = FOutliersVisible ? v->MaximumIncludingOutliers() : v->Maximum();
    // The hook is applied only to the two extreme values, and the ends are swapped if it reversed
    // them.
    if (hook && Lo <= Hi) {
      const int loIdx = FOutliersVisible ? v->MinimumIdxIncludingOutliers() : v->MinimumIdx();
      const int hiIdx = FOutliersVisible ? v->MaximumIdxIncludingOutliers() : v->MaximumIdx();
      Lo = X ? TransformX(loIdx, Lo) : TransformY(loIdx, Lo);
      Hi = X ? TransformX(hiIdx, Hi) : TransformY(hiIdx, Hi);
      if (Lo > Hi) std::swap(Lo, Hi);
    }
  }
  const TRtAxis* axis = X ? FXAxis.data() : FYAxis.data();
  // On a log axis a non-positive low end becomes the smallest positive value.
  if (axis && axis->HasLogScaling() && !(Lo > 0) && Lo <= Hi) Lo = SmallestPositive(X);
}

bool TRtSeries::NeedsCalculation() {
  if (!FXData || !FYData || !FXAxis || !FYAxis) return false;
  // When neither vector grew past FLastCount, this returns before GetPairCount runs.
  if (FLastCount >= FXData->Count() && FLastCount >= FYData->Count()) return false;
  FCount = GetPairCount();
  // A series with too few pairs is never calculated.
  return FLastCount < FCount && FCount >= FMinCount;
}

void TRtSeries::StoreRange(bool X, double Lo, double Hi) {
  double& start = X ? FXStart : FYStart;
  double& stop = X ? FXStop : FYStop;
  // The axis is told only about an actual change.
  if (Lo == start && Hi == stop) return;
  start = Lo;
  stop = Hi;
  (X ? FXAxis : FYAxis)->RangeModified();
}

void TRtSeries::Calculate() {
  if (!NeedsCalculation()) return;
  double lo, hi;
  CollectRange(true, lo, hi);
  StoreRange(true, lo, hi);
  CollectRange(false, lo, hi);
  StoreRange(false, lo, hi);
  FRecalculatePoints = true;
  // New pairs: their points; a change of range lays out and repaints everything at the paint.
  if (FGraph) FGraph->SeriesPointsChanged();
  // Set last, so the range pass above sees the counts from before the new pairs.
  FLastCount = FCount;
}

bool TRtSeries::GetVisibleRange(int FirstFrom, int& First, int& Last) const {
  if (FCount == 0) {
    First = Last = 0;
    return false;
  }
  First = FirstFrom;
  // FirstFrom lets symbols resume after the points already made.
  Last = FCount - 1;
  if (First > Last) First = Last;
  // The range is narrowed to the visible X span only for more than 20 pairs with ascending X.
  if (FXAxis && Last - First > 20 && FXData->OnlyAscending()) {
    const double start = FXAxis->Start(), stop = FXAxis->Stop();
    const double* raw = FXData->RawData();
    if (!mXValueTransformation && raw && !FXData->AnyOutliers()) {
      RtAscendingVisibleRange(raw, start, stop, First, Last);
    } else if (!mXValueTransformation && FXData == FIndexer) {
      RtAscendingVisibleRangeBy([](int i) { return double(i); }, start, stop, First, Last);
    } else {
      auto x = [this](int i) { return TransformX(i, FXData->GetValue(i)); };
      while (First + 1 < Last && x(First + 1) < start) ++First;
      while (Last - 1 > First && x(Last - 1) > stop) --Last;
    }
  }
  if (First > Last) First = Last;
  while (First <= Last && !HasValuesAt(First)) ++First;
  while (Last >= First && !HasValuesAt(Last)) --Last;
  return First <= Last;
}

void TRtSeries::StorePoints(const TRtPlotPoints& Pts, std::size_t Skip) {
  // Everything from FPointCount on, including any closing points of the area polygon, is dropped
  // before appending.
  FPoints.resize(std::size_t(FPointCount));
  FPointIndex.resize(std::size_t(FPointCount));
  for (std::size_t k = Skip; k < Pts.Points.size(); ++k) {
    FPoints.push_back(Pts.Points[k]);
    FPointIndex.push_back(Pts.Index[k]);
  }
  FPointCount = int(FPointIndex.size());
}

bool TRtSeries::DrawsFromPairs() const {
  // Only a plain line can be reduced straight from the pairs; symbols, pen or brush callbacks, and
  // bands need plotted points.
  return !SymbolsVisible() && !OnGetPen && !OnGetBrush && !FDrawBandTo;
}

void TRtSeries::ThinLinePoints(int First, int Last, const TRtAxisMapping& Mx,
                               const TRtAxisMapping& My) {
  // Appended pairs: the points found before the old end stay; thinning resumes at the last of
  // them (it depends only on that point and the pairs after it).
  int from = First, keep = 0;
  if (First == fLineFirst && Last >= fLineLast) {
    // Walks back from the second-to-last point while the next point comes from at or after the old
    // last pair minus one.
    int k = FPointCount - 2;
    while (k >= 1 && FPointIndex[std::size_t(k + 1)] >= fLineLast - 1) --k;
    // Points 0 .. k-1 stay, and thinning restarts at the pair of point k. With k below 1, the line
    // is thinned from First again.
    if (k >= 1) {
      keep = k;
      from = FPointIndex[std::size_t(k)];
    }
  }
  // Tells the drawing caches that points from keep on have changed.
  NoteDamage(keep);
  FPointCount = keep;
  TRtPlotPoints pts;
  WithSource(Mx, My, [&](const auto& src) { RtThinLine(src, from, Last, pts); });
  StorePoints(pts, 0);
  fLineFirst = First;
  fLineLast = Last;
}

void TRtSeries::CalculatePoints() {
  // Blocks re-entry while the points are being made.
  if (fCalculatingPoints) return;
  fCalculatingPoints = true;
  const bool line = !SymbolsVisible();
  // Starts over when the points were cleared, or when switching between line and symbols.
  if (FLastPointsCount == 0 || line != fLinePoints) {
    NoteDamage(0);
    fDraw.Valid = false;
    FPoints.clear();
    FPointIndex.clear();
    FPointCount = 0;
    fLineFirst = -1;
  }
  fLinePoints = line;
  fPlottedOwed = false;
  fPairsLast = -1;
  if (FCount > 0 && FXData && FYData && FXAxis && FYAxis) {
    RtClearUpperVectorState();
    int first, last;
    if (SymbolsVisible()) {
      // Symbols are appended from FLastPointsCount, so only new pairs are mapped.
      if (GetVisibleRange(FLastPointsCount, first, last)) {
        NoteDamage(FPointCount);
        FPoints.resize(std::size_t(FPointCount));
        FPointIndex.resize(std::size_t(FPointCount));
        TRtPlotRefs out{FPoints, FPointIndex};
        WithSource(FXAxis->Mapping(), FYAxis->Mapping(),
                   [&](const auto& src) { RtThinSymbols(src, first, last, out); });
        FPointCount = int(FPointIndex.size());
      }
    } else if (GetVisibleRange(0, first, last)) {
      fPairsFirst = first;
      fPairsLast = last;
      fPairsX = FXAxis->Mapping();
      fPairsY = FYAxis->Mapping();
      // A line drawn from pairs leaves its points owed until EnsurePlotted needs them.
      if (DrawsFromPairs())
        fPlottedOwed = true;
      else
        ThinLinePoints(first, last, fPairsX, fPairsY);
    }
  }
  FLastPointsCount = FCount;
  FRecalculatePoints = false;
  // An owed line closes its area polygon in EnsurePlotted instead.
  if (!fPlottedOwed) CloseAreaPolygon();
  fCalculatingPoints = false;
}

void TRtSeries::EnsurePlotted() const {
  // Builds the owed line points for hit tests and bands; it is const, but it fills the point
  // cache.
  if (!fPlottedOwed) return;
  auto* self = const_cast<TRtSeries*>(this);
  self->fPlottedOwed = false;
  self->ThinLinePoints(fPairsFirst, fPairsLast, fPairsX, fPairsY);
  self->CloseAreaPolygon();
}

void TRtSeries::NoteDamage(int From) {
  // Both watermarks only go down; UpdateDrawing raises SrcValid again.
  fDraw.SrcValid = std::min(fDraw.SrcValid, std::max(From, 0));
  fPlottedAscending = std::min(fPlottedAscending, std::max(From, 0));
}

bool TRtSeries::PlottedXAscends() {
  int& k = fPlottedAscending;
  // A NaN first X keeps k at 0, so the points count as not ascending; with no points at all, the
  // result is true.
  if (k == 0 && FPointCount > 0 && !std::isnan(FPoints[0].X)) k = 1;
  // Resumes from the last watermark, so each call checks only the new points.
  while (k > 0 && k < FPointCount && FPoints[std::size_t(k)].X >= FPoints[std::size_t(k - 1)].X)
    ++k;
  return k >= FPointCount;
}

void TRtSeries::UpdateDrawing(const TRtPixelGrid& G) {
  TRtSeriesDrawing& d = fDraw;
  const bool pairs = DrawsFromPairs();
  const int srcFirst = pairs ? fPairsFirst : 0;
  const int srcLast = pairs ? fPairsLast : FPointCount - 1;
  const bool same = d.Valid && d.Grid == G && d.FromPairs == pairs;
  // The line: the last column run is made again with the points after it.
  const bool resume = same && d.SrcFirst == srcFirst && srcLast >= d.SrcLast && d.RunSrc >= 0 &&
                      (pairs || d.SrcValid >= d.RunSrc);
  const std::size_t out = resume ? d.RunOut : 0;
  const int from = resume ? d.RunSrc : srcFirst;
  // Nothing new, and no damage since the last call: the line stays as it is.
  const bool unchanged = resume && srcLast == d.SrcLast && (pairs || d.SrcValid > srcLast);
  if (!unchanged) {
    if (!d.Line.empty()) NoteLineDamage(out);
    d.Line.resize(out);
    d.Ascending = std::min(d.Ascending, int(out));
    d.RunSrc = -1;
    d.RunOut = out;
    // Reduces only a non-empty range with a non-negative start.
    if (srcLast >= from && from >= 0) {
      TRtColumnReducer r(G, d.Line);
      if (pairs)
        WithSource(fPairsX, fPairsY,
                   [&](const auto& src) { RtReduceColumns(src, from, srcLast, r); });
      else
        RtReduceColumns(TPointsSource{FPoints.data(), PlottedXAscends()}, from, srcLast, r);
      // The last run is saved before Flush, so the next call can resume in it.
      d.RunSrc = r.RunStart();
      d.RunOut = r.RunOut();
      r.Flush();
    }
    NoteLineDamage(out);
  }
  // The symbols: one per distinct device pixel, the first plotted point on it.
  const QSize client = FGraph ? FGraph->ClientSize() : QSize();
  // Symbols reaching farther past the client than this are cut there (a damaged file can give
  // any size).
  const double reach =
      (FPointSymbolSettings->Size() + FPointSymbolSettings->BorderLineWidth()) * G.Sx / 2 + 3;
  // The margin is between 3 and 4096 pixels.
  const int margin = reach >= 3 ? int(std::ceil(std::min(reach, 4096.0))) : 3;
  if (SymbolsVisible()) {
    // The stamps are kept only when the grid and the source kind are the same, no point before the
    // stamped ones changed, and the client size matches with a margin at least as wide.
    const bool keep = same && d.StampsValid && d.SrcValid >= d.StampSrc &&
                      d.StampClient == client && d.StampMargin >= margin;
    if (!keep) {
      NoteStampDamage(0);
      d.Stamps.clear();
      d.StampsAscending = 0;
      d.StampSrc = 0;
      d.StampClient = client;
      d.StampMargin = margin;
      // The seen-pixel grid covers the client in device pixels, with the margin on every side.
      const int x0 = int(std::floor(G.Dx)) - margin, y0 = int(std::floor(G.Dy)) - margin;
      d.Seen.Reset(x0, y0, int(std::ceil(client.width() * G.Sx)) + 2 * margin + 1,
                   int(std::ceil(client.height() * G.Sy)) + 2 * margin + 1);
    }
    const std::size_t before = d.Stamps.size();
    // Only points after those already stamped are checked.
    RtDistinctPixels(FPoints.data(), d.StampSrc, FPointCount, G, d.Seen, d.Stamps);
    d.StampSrc = FPointCount;
    d.StampsValid = true;
    NoteStampDamage(before);
  } else if (d.StampsValid) {
    NoteStampDamage(0);
    d.Stamps.clear();
    d.StampsValid = false;
  }
  d.Grid = G;
  d.Drawn = true;
  d.Valid = true;
  d.FromPairs = pairs;
  d.SrcFirst = srcFirst;
  d.SrcLast = srcLast;
  // Everything is reflected now; NoteDamage lowers this again.
  d.SrcValid = INT_MAX;
}

void TRtSeries::CloseAreaPolygon() {
  // Closing points go after the first FPointCount entries, and FAreaPointCount counts them.
  FPoints.resize(std::size_t(FPointCount));
  TRtSeries* band = FDrawBandTo.data();
  // With a band, the area is switched on silently and closed along the band's points in reverse
  // order.
  if (band && band->FCount > 0) {
    if (!FAreaSettings->Visible()) {
      const QSignalBlocker b(FAreaSettings);
      FAreaSettings->SetVisible(true);
    }
    // The band's points are brought up to date before they are copied.
    if (band->FRecalculatePoints) band->CalculatePoints();
    band->EnsurePlotted();
    for (int k = band->FPointCount - 1; k >= 0; --k)
      FPoints.push_back(band->FPoints[std::size_t(k)]);
    FAreaPointCount = FPointCount + band->FPointCount;
    return;
  }
  if (FPointCount > 0 && FYAxis) {
    // The area closes down to the axis start when that start is positive, else to zero, half a
    // pixel lower.
    const double base = FYAxis->Start() > 0 ? FYAxis->Start() : 0;
    const float yb = FYAxis->NumberToWorld(base) - 0.5f;
    FPoints.push_back({FPoints[std::size_t(FPointCount - 1)].X, yb});
    FPoints.push_back({FPoints[0].X, yb});
  }
  FAreaPointCount = FPointCount + (FPointCount > 0 ? 2 : 0);
}

void TRtSeries::TestVisbleChanged() {
  if (SymbolsVisible()) {
    // An owned pen or brush is rebuilt from the settings; one set explicitly is left alone.
    if (FOwnsSymbolPen)
      FSymbolPen = QPen(RtQColor(FPointSymbolSettings->BorderColor()),
                        FPointSymbolSettings->BorderLineWidth());
    if (FOwnsSymbolBrush) FSymbolBrush = QBrush(RtQColor(FPointSymbolSettings->FillColor()));
    if (FPointSymbolSettings->Size() != FLastSymbolSize) {
      FLastSymbolSize = FPointSymbolSettings->Size();
      Invalidate();
      if (FGraph) FGraph->LegendsModified();
    }
  }
  const QRectF area = FGraph ? FGraph->DrawingArea() : QRectF();
  if (FOwnsPen) FPen = FLineSettings->GetPen(area);
  if (FOwnsBrush) FBrush = FAreaSettings->GetBrush(area);
  Invalidate();
  // A change in overall visibility makes both axes recompute their ranges.
  if (SeriesVisible() != FLastVisible) {
    FLastVisible = SeriesVisible();
    for (TRtAxis* a : {FXAxis.data(), FYAxis.data()})
      if (a) a->RangeModified();
  }
}

// ---- legend

void TRtSeries::DrawListItem(QPainter& P, const QRectF& R, int Style) {
  P.save();
  P.setClipRect(R, Qt::IntersectClip);
  const QPointF c = R.center();
  if (FAreaSettings->Visible()) {
    P.setPen(Qt::NoPen);
    P.setBrush(FBrush);
    // Style 0 fills the whole box, 1 the lower half, 2 the lower-left triangle and 3 the
    // upper-right triangle; styles 2 and 3 split the box along the diagonal drawn below.
    if (Style == 0)
      P.drawRect(R);
    else if (Style == 1)
      P.drawRect(QRectF(R.left(), c.y(), R.width(), R.height() / 2));
    else if (Style == 2)
      P.drawPolygon(QPolygonF({R.topLeft(), R.bottomLeft(), R.bottomRight()}));
    else
      P.drawPolygon(QPolygonF({R.topLeft(), R.topRight(), R.bottomRight()}));
  }
  if (FLineSettings->Visible() && Style >= 1) {
    P.setPen(FPen);
    if (Style == 1)
      P.drawLine(QPointF(R.left(), c.y()), QPointF(R.right(), c.y()));
    else
      P.drawLine(R.bottomLeft(), R.topRight());
  }
  if (SymbolsVisible())
    RtDrawPointSymbol(P, FPointSymbolSettings->PointSymbol(), float(c.x()), float(c.y()),
                      FPointSymbolSettings->Size(), FSymbolPen, FSymbolBrush);
  P.restore();
}

void TRtSeries::DrawListItem(QPainter& P, const QRectF& R) {
  // Style 1 when a line or symbols show, else a filled box.
  DrawListItem(P, R, FLineSettings->Visible() || SymbolsVisible() ? 1 : 0);
}

void TRtSeries::DrawMergedItems(QPainter& P, const QRectF& R) {
  TRtSeries* partner = nullptr;
  // Of the visible series merging into this one, the last found is used.
  if (FGraph)
    for (TRtSeries* s : FGraph->RelatedSeries())
      if (s != this && s->MergeLegendItemWith() == this && s->SeriesVisible()) partner = s;
  if (!partner) {
    DrawListItem(P, R);
    return;
  }
  DrawListItem(P, R, 2);
  partner->DrawListItem(P, R, 3);
}

// ---- hit tests

template <typename Inside, typename Distance>
bool TRtSeries::NearestBy(Inside&& In, Distance&& Dist, TRtNearestPointResult& R) const {
  R = TRtNearestPointResult();
  // Stale points, or no graph, find nothing.
  if (FRecalculatePoints || !FGraph) return false;
  EnsurePlotted();
  const QRectF a = FGraph->DrawingArea();
  for (int k = 0; k < FPointCount; ++k) {
    const TRtPointF p = FPoints[std::size_t(k)];
    // Only points inside the drawing area in the tested direction count.
    if (!In(a, p)) continue;
    const float d = Dist(p);
    // Strict less-than keeps the first of equally near points.
    if (d < R.Distance) {
      R.Found = true;
      R.Distance = d;
      R.Index = FPointIndex[std::size_t(k)];
      R.ThePoint = p;
    }
  }
  if (R.Found) {
    // The reported values are the pair's data with the hooks applied.
    R.X = TransformX(R.Index, FXData->GetValue(R.Index));
    R.Y = TransformY(R.Index, FYData->GetValue(R.Index));
  }
  return R.Found;
}

namespace {

bool InsideX(const QRectF& a, TRtPointF p) {
  return p.X >= a.left() && p.X <= a.right();
}
bool InsideY(const QRectF& a, TRtPointF p) {
  return p.Y >= a.top() && p.Y <= a.bottom();
}

}  // namespace

bool TRtSeries::NearestPoint(QPointF Pos, TRtNearestPointResult& R) const {
  return NearestBy([](const QRectF& a, TRtPointF p) { return InsideX(a, p) && InsideY(a, p); },
                   [&](TRtPointF p) { return float(std::hypot(p.X - Pos.x(), p.Y - Pos.y())); }, R);
}

bool TRtSeries::NearestX(float X, TRtNearestPointResult& R) const {
  return NearestBy(
      InsideX, [&](TRtPointF p) { return std::abs(p.X - X); }, R);
}

bool TRtSeries::NearestY(float Y, TRtNearestPointResult& R) const {
  return NearestBy(
      InsideY, [&](TRtPointF p) { return std::abs(p.Y - Y); }, R);
}

int TRtSeries::FindPoint(float X, float Y, float Delta) const {
  if (FRecalculatePoints) return -1;
  EnsurePlotted();
  for (int k = 0; k < FPointCount; ++k) {
    const TRtPointF p = FPoints[std::size_t(k)];
    // Returns the first point inside a square of half-width Delta.
    if (std::abs(p.X - X) <= Delta && std::abs(p.Y - Y) <= Delta)
      return FPointIndex[std::size_t(k)];
  }
  return -1;
}

int TRtSeries::FindPoint(float X, float Y) const {
  // The default tolerance is the symbol size, or one pixel without symbols.
  return FindPoint(X, Y, SymbolsVisible() ? FPointSymbolSettings->Size() : 1.0f);
}

// ---- classes

TRtLineSeries::TRtLineSeries(QObject* AOwner) : TRtSeries(AOwner) {
  InitDefaultCaption();
}

TRtPointSeries::TRtPointSeries(QObject* AOwner) : TRtLineSeries(AOwner) {
  // Point series also store their symbol settings.
  FDoPointSettingsStorage = true;
  {
    const QSignalBlocker b(FPointSymbolSettings);
    // Signals are blocked while symbols are switched on during construction.
    FPointSymbolSettings->SetVisible(true);
  }
  // Matches the symbols now shown, so the next SettingsChanged does not count this as a change.
  fLastSymbolsVisible = true;
  InitDefaultCaption();
}
