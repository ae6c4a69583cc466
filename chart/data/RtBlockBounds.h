// Smallest and largest value of each whole block of 64 consecutive elements of a vector, for
// the thinning to pass over a block whose every pair maps within a pixel of the last point, and
// levels above them (16 blocks, 256 blocks, ...) with the first index of each extreme, so that
// the extremes of any run of whole blocks come from a few nodes.
// Brought up to date lazily: appends add blocks and the levels above them, a changed value
// repairs its block and the nodes above it, an insert or delete drops the blocks from the one
// it touched.
#pragma once

#include <vector>

// The smallest and the largest value taken and the first index of each.
template <typename T>
struct TRtExtremes {
  T Lo{}, Hi{};
  int ILo = 0, IHi = 0;
  TRtExtremes() = default;
  TRtExtremes(T V, int I) : Lo(V), Hi(V), ILo(I), IHi(I) {}
  TRtExtremes(T L, T H, int IL, int IH) : Lo(L), Hi(H), ILo(IL), IHi(IH) {}
  void Take(T V, int I) {
    if (V < Lo) {
      Lo = V;
      ILo = I;
    }
    if (V > Hi) {
      Hi = V;
      IHi = I;
    }
  }
  // Those of a stretch after the ones taken (equal extremes keep their first index: Lo == Hi
  // comes with ILo == IHi).
  void Take(const TRtExtremes& O) {
    Take(O.Lo, O.ILo);
    Take(O.Hi, O.IHi);
  }
};

class TRtBlockBounds {
 public:
  static constexpr int kShift = 6;
  static constexpr int kSize = 1 << kShift;
  static constexpr int kFanShift = 4;
  static constexpr int kFan = 1 << kFanShift;

  // Blocks from the one holding element i on are no longer valid.
  void InvalidateFrom(int i) {
    const int b = i > 0 ? i >> kShift : 0;
    if (b < fValid) fValid = b;
  }
  // The value of element i changed in place: its block is repaired on the next Extend (past 64
  // such blocks, the blocks from the first of them on are computed afresh).
  void InvalidateAt(int i);
  // Computes the blocks of Data[0 .. Count-1] not yet valid; returns how many whole blocks there
  // are. A block holding a NaN gets bounds -inf .. +inf, so no range test ever passes it.
  int Extend(const double* Data, int Count);
  // Bounds of block b (b below what Extend returned).
  double Min(int b) const { return fMin[static_cast<unsigned>(b)]; }
  double Max(int b) const { return fMax[static_cast<unsigned>(b)]; }

  // Extremes of a stretch, each with the first index holding it.
  using TNode = TRtExtremes<double>;
  // The nodes that cover blocks B0 .. B1-1 exactly, in index order (B1 at most what Extend
  // returned), handed to F(const TNode&, first block, block count).
  template <typename F>
  void Cover(int B0, int B1, F&& Visit) const;
  // Extremes of blocks B0 .. B1-1 (B0 < B1).
  TNode Bounds(int B0, int B1) const;
  // The first block from B0 up to B1-1 whose bounds may hold a value v with Keep(v) for a Keep
  // that holds for a value only if Fits(Min, Max) holds for every min and max around it; B1 if
  // there is none.
  template <typename Fits>
  int FirstFitting(int B0, int B1, Fits&& Fit) const;

 private:
  TNode Leaf(int b) const {
    const unsigned u = static_cast<unsigned>(b);
    return {fMin[u], fMax[u], fIMin[u], fIMax[u]};
  }
  const TNode& Node(int Level, int j) const {
    return fLevels[static_cast<unsigned>(Level - 1)][static_cast<unsigned>(j)];
  }
  TNode Group(int Level, int j) const;
  void ComputeLeaf(const double* Data, int b);

  std::vector<double> fMin, fMax;
  std::vector<int> fIMin, fIMax;
  // fLevels[k - 1][j] covers blocks j << (k * kFanShift) and the kFan^k - 1 after it (whole
  // groups only).
  std::vector<std::vector<TNode>> fLevels;
  std::vector<int> fDirty;
  int fValid = 0;
};

template <typename F>
void TRtBlockBounds::Cover(int B0, int B1, F&& Visit) const {
  // Whole aligned groups are taken from the level above; the right edge is handed out last.
  struct TPart {
    int Level, j;
  };
  TPart right[(kFan - 1) * 8];
  int nr = 0;
  int lo = B0, hi = B1, level = 0;
  const int levels = static_cast<int>(fLevels.size());
  const auto nodeAt = [&](int l, int j) { return l == 0 ? Leaf(j) : Node(l, j); };
  while (lo < hi) {
    if (level < levels && (hi >> kFanShift) > ((lo + kFan - 1) >> kFanShift)) {
      for (; (lo & (kFan - 1)) != 0; ++lo)
        Visit(nodeAt(level, lo), lo << (level * kFanShift), 1 << (level * kFanShift));
      for (; (hi & (kFan - 1)) != 0; --hi) right[nr++] = {level, hi - 1};
      lo >>= kFanShift;
      hi >>= kFanShift;
      ++level;
    } else {
      for (; lo < hi; ++lo)
        Visit(nodeAt(level, lo), lo << (level * kFanShift), 1 << (level * kFanShift));
    }
  }
  while (nr > 0) {
    const TPart& p = right[--nr];
    Visit(nodeAt(p.Level, p.j), p.j << (p.Level * kFanShift), 1 << (p.Level * kFanShift));
  }
}

template <typename Fits>
int TRtBlockBounds::FirstFitting(int B0, int B1, Fits&& Fit) const {
  // The first block under node j of Level that fits, or -1.
  const auto first = [&](const auto& self, int Level, int j) -> int {
    const TNode n = Level == 0 ? Leaf(j) : Node(Level, j);
    if (!Fit(n.Lo, n.Hi)) return -1;
    if (Level == 0) return j;
    for (int c = j << kFanShift; c < (j + 1) << kFanShift; ++c)
      if (const int r = self(self, Level - 1, c); r >= 0) return r;
    return -1;
  };
  int found = B1;
  Cover(B0, B1, [&](const TNode&, int b, int count) {
    if (found < B1) return;
    int level = 0;
    while ((1 << (level * kFanShift)) < count) ++level;
    if (const int r = first(first, level, b >> (level * kFanShift)); r >= 0) found = r;
  });
  return found;
}
