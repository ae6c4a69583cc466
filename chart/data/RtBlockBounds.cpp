/*
 * Keeps the minimum and maximum, with their indices, for fixed-size blocks of a data array and for
 * a tree of kFan-block groups above them, so a range query combines a few precomputed nodes.
 * Changes to the data are reported through InvalidateAt, and Extend brings the leaves and nodes up
 * to date for the current count before Bounds is used.
 */
#include "chart/data/RtBlockBounds.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int kMaxDirty = 64;
}  // namespace

void TRtBlockBounds::InvalidateAt(int i) {
  const int b = i >> kShift;
  // Blocks at or past fValid are recomputed by Extend anyway, and a block already listed is not
  // listed twice.
  if (b >= fValid || std::find(fDirty.begin(), fDirty.end(), b) != fDirty.end()) return;
  // Many blocks to repair: they and the ones after them are computed afresh.
  if (fDirty.size() >= kMaxDirty) {
    InvalidateFrom(std::min(b, *std::min_element(fDirty.begin(), fDirty.end())) << kShift);
    fDirty.clear();
    return;
  }
  fDirty.push_back(b);
}

void TRtBlockBounds::ComputeLeaf(const double* Data, int b) {
  const double* p = Data + (static_cast<long long>(b) << kShift);
  const int first = b << kShift;
  TNode e(p[0], first);
  // x != x holds only for NaN; a block holding one gets infinite bounds.
  bool nan = p[0] != p[0];
  for (int k = 1; k < kSize; ++k) {
    nan |= p[k] != p[k];
    e.Take(p[k], first + k);
  }
  if (nan) {
    e.Lo = -std::numeric_limits<double>::infinity();
    e.Hi = std::numeric_limits<double>::infinity();
  }
  const unsigned u = static_cast<unsigned>(b);
  fMin[u] = e.Lo;
  fMax[u] = e.Hi;
  fIMin[u] = e.ILo;
  fIMax[u] = e.IHi;
}

TRtBlockBounds::TNode TRtBlockBounds::Group(int Level, int j) const {
  const int first = j << kFanShift;
  const auto child = [&](int c) { return Level == 1 ? Leaf(c) : Node(Level - 1, c); };
  TNode n = child(first);
  for (int c = first + 1; c < first + kFan; ++c) n.Take(child(c));
  return n;
}

int TRtBlockBounds::Extend(const double* Data, int Count) {
  // Only whole blocks are kept. A shorter array lowers fValid, so its tail is recomputed.
  const int whole = Data && Count > 0 ? Count >> kShift : 0;
  if (whole < fValid) fValid = whole;
  const int from = fValid;
  if (from == whole && fDirty.empty()) return whole;
  const unsigned n = static_cast<unsigned>(whole);
  fMin.resize(n);
  fMax.resize(n);
  fIMin.resize(n);
  fIMax.resize(n);
  for (int b = from; b < whole; ++b) ComputeLeaf(Data, b);
  // Repaired blocks below the new ones, and the nodes above them.
  std::sort(fDirty.begin(), fDirty.end());
  // Dirty blocks at or past from are dropped, since the loop above has already computed them.
  fDirty.erase(std::lower_bound(fDirty.begin(), fDirty.end(), from), fDirty.end());
  for (int b : fDirty) ComputeLeaf(Data, b);
  int start = from, size = whole, level = 1;
  // Each level shifts the block range and the sorted dirty indices by kFanShift. Only whole groups
  // get a node, and nodes below start are rebuilt only when one of their children changed.
  for (; (size >> kFanShift) > 0; ++level) {
    start >>= kFanShift;
    size >>= kFanShift;
    if (static_cast<int>(fLevels.size()) < level) fLevels.emplace_back();
    auto& nodes = fLevels[static_cast<unsigned>(level - 1)];
    nodes.resize(static_cast<unsigned>(size));
    for (int& b : fDirty) b >>= kFanShift;
    fDirty.erase(std::unique(fDirty.begin(), fDirty.end()), fDirty.end());
    for (int j : fDirty)
      if (j < start) nodes[static_cast<unsigned>(j)] = Group(level, j);
    for (int j = start; j < size; ++j) nodes[static_cast<unsigned>(j)] = Group(level, j);
  }
  fLevels.resize(static_cast<unsigned>(level - 1));
  fDirty.clear();
  fValid = whole;
  return whole;
}

TRtBlockBounds::TNode TRtBlockBounds::Bounds(int B0, int B1) const {
  TNode n = Leaf(B0);
  Cover(B0, B1, [&](const TNode& c, int, int) { n.Take(c); });
  return n;
}
