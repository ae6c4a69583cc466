// Turning value pairs into plotted pixel points: the visible range of ascending X data and the
// one-pixel thinning of line-only and symbol series; and the drawing steps after them: a dense
// polyline reduced pixel column by pixel column, and one symbol per distinct pixel. Templates over
// a source that yields the pixel point of pair i (Point) and whether pair i has values (Has), so
// the hot loops inline.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <vector>

#include "chart/data/RtVectors.h"

// Clears the upper halves of the vector registers (x86-64 with AVX; nothing elsewhere). Library
// code that uses wide vector instructions and returns without clearing them (some font and raster
// paths do) leaves a state in which every ordinary scalar floating-point instruction after it
// runs several times slower on recent processors; the long loops call this once before they start.
void RtClearUpperVectorState();

struct TRtPlotPoints {
  std::vector<TRtPointF> Points;
  std::vector<int> Index;
  void Add(TRtPointF p, int i) {
    Points.push_back(p);
    Index.push_back(i);
  }
  void Clear() {
    Points.clear();
    Index.clear();
  }
};

// First index after i (up to Last) whose pair has values; Last + 1 when none.
template <typename Src>
inline int RtNextWithValues(const Src& s, int i, int Last) {
  do ++i;
  while (i <= Last && !s.Has(i));
  return i;
}

// A source that can pass over whole blocks of pairs: SkipInside(i, Last, P, Strict, Q) returns
// the largest k in i .. Last such that every pair with values in i+1 .. k lies within a pixel of P
// in x and in y (closer than one pixel when Strict, at most one pixel otherwise), and sets Q to
// the point of pair k when k > i. Returning i is always allowed.
template <typename Src>
concept RtSkipsBlocks = requires(const Src& s, TRtPointF p, TRtPointF& q) {
  { s.SkipInside(0, 0, p, true, q) } -> std::same_as<int>;
};

// A series' own plotted points as the output of a thinning.
struct TRtPlotRefs {
  std::vector<TRtPointF>& Points;
  std::vector<int>& Index;
};

// Line-only thinning between First and Last (both with values): keeps, per pixel column, the
// entry point, the turning points of the values more than a pixel apart, and the exit point;
// skips points within one pixel of the last kept point; always keeps Last.
template <typename Src>
void RtThinLine(const Src& s, int First, int Last, TRtPlotPoints& Out) {
  TRtPointF P = s.Point(First);
  Out.Add(P, First);
  int i = RtNextWithValues(s, First, Last);
  while (i <= Last) {
    TRtPointF Q = s.Point(i);
    int qi = i;
    while (std::abs(Q.X - P.X) < 1 && std::abs(Q.Y - P.Y) < 1) {
      if constexpr (RtSkipsBlocks<Src>) {
        const int k = s.SkipInside(i, Last, P, true, Q);
        if (k > i) i = qi = k;
      }
      const int j = RtNextWithValues(s, i, Last);
      if (j > Last) break;
      i = qi = j;
      Q = s.Point(i);
    }
    if (i < Last - 1 && std::abs(P.X - Q.X) < 1) {
      int j = RtNextWithValues(s, i, Last);
      const bool down = P.Y < Q.Y;
      while (j <= Last) {
        const TRtPointF R = s.Point(j);
        if (std::abs(P.X - R.X) >= 1 || (down ? !(Q.Y <= R.Y) : !(Q.Y >= R.Y))) break;
        Q = R;
        i = qi = j;
        j = RtNextWithValues(s, j, Last);
      }
    }
    Out.Add(Q, qi);
    P = Q;
    i = RtNextWithValues(s, i, Last);
  }
}

// Symbol thinning: a pair is plotted when it lies more than one pixel (in x or in y) from the
// last plotted point. With points already in Out (an incremental update) First is tested too.
// Out has vectors Points and Index (TRtPlotPoints, or references to a series' own).
template <typename Src, typename OutT>
void RtThinSymbols(const Src& s, int First, int Last, OutT& Out) {
  int i = First;
  if (Out.Points.empty()) {
    Out.Points.push_back(s.Point(First));
    Out.Index.push_back(First);
    i = RtNextWithValues(s, First, Last);
  }
  TRtPointF P = Out.Points.back();
  // Kept points gather in a small buffer: every pair is written, the count moves on when kept.
  constexpr int kChunk = 256;
  TRtPointF bp[kChunk];
  int bi[kChunk];
  int n = 0;
  const auto flush = [&] {
    Out.Points.insert(Out.Points.end(), bp, bp + n);
    Out.Index.insert(Out.Index.end(), bi, bi + n);
    n = 0;
  };
  for (; i <= Last; ++i) {
    if (!s.Has(i)) {
      // Runs of pairs without values passed over a word of the outlier sets at a time.
      if constexpr (requires { s.NextHas(i, Last); }) i = s.NextHas(i, Last) - 1;
      continue;
    }
    const TRtPointF Q = s.Point(i);
    const bool keep = (std::abs(Q.X - P.X) > 1) | (std::abs(Q.Y - P.Y) > 1);
    bp[n] = Q;
    bi[n] = i;
    n += keep;
    P.X = keep ? Q.X : P.X;
    P.Y = keep ? Q.Y : P.Y;
    if (n == kChunk) flush();
    if constexpr (RtSkipsBlocks<Src>) {
      if (((i + 1) & (TRtBlockBounds::kSize - 1)) == 0) {
        TRtPointF skipped;
        i = s.SkipInside(i, Last, P, false, skipped);
      }
    }
  }
  flush();
}

// Visible range of ascending X: First moves up while X(First + 1) < AxisStart and First + 1 <
// Last; Last moves down while X(Last - 1) > AxisStop and Last - 1 > First (one pair outside each
// end remains). X must be strictly ascending over First .. Last.
template <typename XAt>
void RtAscendingVisibleRangeBy(XAt&& X, double AxisStart, double AxisStop, int& First, int& Last) {
  if (Last - First < 2) return;
  // Smallest k in First+1 .. Last with X(k) >= AxisStart (Last + 1 when none).
  int lo = First + 1, hi = Last + 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (X(mid) < AxisStart)
      lo = mid + 1;
    else
      hi = mid;
  }
  First = std::min(lo - 1, Last - 1);
  if (Last - First < 2) return;
  // Largest j in First+1 .. Last-1 with X(j) <= AxisStop.
  lo = First + 1;
  hi = Last;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (X(mid) <= AxisStop)
      lo = mid + 1;
    else
      hi = mid;
  }
  Last = lo - 1 >= First + 1 ? lo : First + 1;
}
inline void RtAscendingVisibleRange(const double* X, double AxisStart, double AxisStop, int& First,
                                    int& Last) {
  RtAscendingVisibleRangeBy([X](int i) { return X[i]; }, AxisStart, AxisStop, First, Last);
}

// ---- drawing by device pixel

// How the painter maps graph pixels to device pixels (device = graph * S + D); only scaling and
// translation. Column of x: floor(x * Sx + Dx).
struct TRtPixelGrid {
  double Sx = 1, Dx = 0, Sy = 1, Dy = 0;
  friend bool operator==(const TRtPixelGrid&, const TRtPixelGrid&) = default;
};

// Reduces a dense polyline column by column: a run of consecutive points in one column that
// holds more than four points is drawn through its first, lowest, highest and last point in index
// order (a line cannot show more there); shorter runs stay as they are. The columns are half a
// device pixel wide: an anti-aliased line shows where in its pixel it runs, and at this width the
// edges of the reduced line fall where those of all the points do. Points go to Out as their runs
// end.
class TRtColumnReducer {
 public:
  static constexpr int kKeep = 4;
  static constexpr float kColumnsPerPixel = 2;

  TRtColumnReducer(const TRtPixelGrid& Grid, std::vector<TRtPointF>& Out)
      : fSx(float(Grid.Sx) * kColumnsPerPixel), fDx(float(Grid.Dx) * kColumnsPerPixel), fOut(Out) {}
  // Adds the point P of source index I (indices ascend).
  void Add(TRtPointF P, int I) {
    if (fN > 0 && InColumn(P.X)) {
      if (fN < kKeep) fRun[fN] = {P, I};
      ++fN;
      if (P.Y < fMin.P.Y) fMin = {P, I};
      if (P.Y > fMax.P.Y) fMax = {P, I};
      fLast = {P, I};
      return;
    }
    Begin(P, I);
  }
  // Whether a point at X falls into the column of the run in progress.
  bool InColumn(float X) const {
    const float d = X * fSx + fDx;
    return d >= fCol && d < fCol + 1;
  }
  // Points in the run in progress so far.
  int Count() const { return fN; }
  // Counts Count more points into the run in progress (which already holds four or more), of
  // which A and B (indices IA < IB or IA > IB) hold their extremes and L (index IL) is the last.
  void Extend(TRtPointF A, int IA, TRtPointF B, int IB, TRtPointF L, int IL, int Count) {
    const TItem a{A, IA}, b{B, IB};
    const TItem& first = IA < IB ? a : b;
    const TItem& second = IA < IB ? b : a;
    for (const TItem* t : {&first, &second}) {
      if (t->P.Y < fMin.P.Y) fMin = *t;
      if (t->P.Y > fMax.P.Y) fMax = *t;
    }
    fLast = {L, IL};
    fN += Count;
  }
  // Writes out the run in progress.
  void Flush() {
    if (fN == 0) return;
    if (fN <= kKeep) {
      for (int k = 0; k < fN; ++k) fOut.push_back(fRun[k].P);
    } else {
      TItem m[4] = {fRun[0], fMin, fMax, fLast};
      if (m[2].I < m[1].I) std::swap(m[1], m[2]);
      int prev = -1;
      for (const TItem& t : m)
        if (t.I != prev) {
          fOut.push_back(t.P);
          prev = t.I;
        }
    }
    fN = 0;
  }
  // Source index of the first point of the run in progress (-1: none) and the length Out had when
  // it began: a drawing that gets more points resumes there.
  int RunStart() const { return fN > 0 ? fRunStart : -1; }
  std::size_t RunOut() const { return fRunOut; }

 private:
  struct TItem {
    TRtPointF P;
    int I;
  };
  // Ends the run in progress and starts one with P.
  void Begin(TRtPointF P, int I) {
    Flush();
    fCol = std::floor(P.X * fSx + fDx);
    fN = 1;
    fRun[0] = fMin = fMax = fLast = {P, I};
    fRunStart = I;
    fRunOut = fOut.size();
  }
  float fSx, fDx;
  std::vector<TRtPointF>& fOut;
  float fCol = 0;
  int fN = 0;
  TItem fRun[kKeep] = {};
  TItem fMin{}, fMax{}, fLast{};
  int fRunStart = -1;
  std::size_t fRunOut = 0;
};

// The last index k in I .. Last for which In(k) holds, where In holds on I and on a leading
// stretch only (the points of one column, X ascending). The search starts at I + Guess - 1 (the
// length of the column before: evenly spaced X gives columns of about the same length) and widens
// in steps that double.
template <typename F>
int RtLastInColumn(int I, int Last, int Guess, F&& In) {
  int lo = I, hi = Last + 1;
  const int g = std::min(I + std::max(Guess, 1) - 1, Last);
  if (g == I || In(g)) {
    lo = g;
    for (int step = 1; lo + step <= Last; step *= 2) {
      if (!In(lo + step)) {
        hi = lo + step;
        break;
      }
      lo += step;
    }
  } else {
    hi = g;
    for (int step = 1; hi - step > I; step *= 2) {
      if (In(hi - step)) {
        lo = hi - step;
        break;
      }
      hi -= step;
    }
  }
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (In(mid) ? lo : hi) = mid;
  }
  return lo;
}

// A source that reduces its pairs into a reducer itself (faster than point by point).
template <typename Src>
concept RtReducesColumns = requires(const Src& s, TRtColumnReducer& r) {
  s.ReduceInto(0, 0, r);
};

// Feeds the pairs First .. Last that have values to R.
template <typename Src>
void RtReduceColumns(const Src& s, int First, int Last, TRtColumnReducer& R) {
  if constexpr (RtReducesColumns<Src>) {
    s.ReduceInto(First, Last, R);
  } else {
    for (int i = First; i <= Last; ++i)
      if (s.Has(i)) R.Add(s.Point(i), i);
  }
}

// Symbol positions: a point's centre goes to the nearest quarter of a device pixel (so that whole
// and half pixels stay exact), and one symbol is drawn per distinct pixel that holds such a
// centre, the first point's. Kept as the pixel (Px, Py) and the quarters inside it (Phase: x in
// bits 0-1, y in bits 2-3).
struct TRtStampAt {
  int Px, Py;
  int Phase;
};

class TRtPixelSet {
 public:
  // Pixels of the device rectangle (X0, Y0) .. (X0 + W, Y0 + H); others are never kept.
  void Reset(int X0, int Y0, int W, int H) {
    fX0 = X0;
    fY0 = Y0;
    fW = std::max(W, 0);
    fH = std::max(H, 0);
    fBits.assign((std::size_t(fW) * std::size_t(fH) + 63) / 64, 0);
  }
  // True the first time the pixel is seen (and inside the rectangle).
  bool Insert(int Px, int Py) {
    const unsigned x = unsigned(Px - fX0), y = unsigned(Py - fY0);
    if (x >= unsigned(fW) || y >= unsigned(fH)) return false;
    const std::size_t k = std::size_t(y) * std::size_t(fW) + x;
    const std::uint64_t bit = std::uint64_t(1) << (k & 63);
    if (fBits[k >> 6] & bit) return false;
    fBits[k >> 6] |= bit;
    return true;
  }

 private:
  int fX0 = 0, fY0 = 0, fW = 0, fH = 0;
  std::vector<std::uint64_t> fBits;
};

// Appends to Out the stamps of Pts[From .. N) whose pixel Seen has not had yet.
inline void RtDistinctPixels(const TRtPointF* Pts, int From, int N, const TRtPixelGrid& G,
                             TRtPixelSet& Seen, std::vector<TRtStampAt>& Out) {
  // Quarters rounded by truncation of values made positive (cheaper than floor, and the same in
  // every paint).
  constexpr double kBias = 1 << 20;
  for (int k = From; k < N; ++k) {
    const double dx = Pts[k].X * G.Sx + G.Dx + kBias, dy = Pts[k].Y * G.Sy + G.Dy + kBias;
    if (!(dx > 0 && dx < 2 * kBias && dy > 0 && dy < 2 * kBias)) continue;
    const int qx = int(dx * 4 + 0.5), qy = int(dy * 4 + 0.5);
    const int px = (qx >> 2) - (1 << 20), py = (qy >> 2) - (1 << 20);
    if (!Seen.Insert(px, py)) continue;
    Out.push_back({px, py, (qx & 3) | (qy & 3) << 2});
  }
}
