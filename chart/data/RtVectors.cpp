/*
 * Holds the out-of-line parts of the chart's data vectors: the outlier index set, the point and
 * double vectors, their enumerators, the listener bookkeeping and the index pseudo-vector. A write
 * to a double vector follows a fixed order: it grows the storage through EnsureCount, drops stale
 * block bounds, then either adjusts the statistics in place or resets them, and finally notifies
 * listeners through ForEachListener. Statistics are counted lazily: each query first counts
 * elements from the FLastCount watermark up to the count. A vector's FRelatedSeries and each
 * listener's fListenedVectors mirror each other, one entry per attachment, and both destructors
 * unlink the other side. During a notice round, removed listeners become null holes instead of
 * being erased, so that the index loop stays valid.
 */
#include "chart/data/RtVectors.h"

#include <cstring>

namespace rt_detail {

// Indices 0 .. 2^24-1 live in the bit map, where i = 130 is bit 2 of word 2. Every other index,
// negative or huge, lives in the hash set.
void TRtIndexSet::Insert(int i) {
  if (i >= 0 && i < kDenseLimit) {
    const auto w = static_cast<std::size_t>(i) >> 6;
    if (w >= fBits.size()) ResizeAmortised(fBits, w + 1);
    fBits[w] |= std::uint64_t{1} << (i & 63);
  } else {
    fSparse.insert(i);
  }
}

void TRtIndexSet::Erase(int i) {
  if (i >= 0 && i < kDenseLimit) {
    const auto w = static_cast<std::size_t>(i) >> 6;
    // A word past the end of the map holds no members, so there is nothing to clear.
    if (w < fBits.size()) fBits[w] &= ~(std::uint64_t{1} << (i & 63));
  } else {
    fSparse.erase(i);
  }
}

// In the sparse range, indices are tested one at a time. In the dense range, a whole word is
// tested per step.
int TRtIndexSet::NextNotIn(int i, int Last) const {
  while (i <= Last) {
    if (i >= kDenseLimit) {
      if (!fSparse.count(i)) return i;
      ++i;
      continue;
    }
    const auto w = static_cast<std::size_t>(i) >> 6;
    // Past the map, no index is a member, so i itself is the answer.
    if (w >= fBits.size()) return i;
    // The first clear bit from bit i & 63 on is the answer.
    const std::uint64_t free = ~fBits[w] >> (i & 63);
    // Example: i = 5 with bits 5..7 set and bit 8 clear gives ctz = 3, so the answer is 8. The
    // high bits shifted in are zero, so they never report a free slot. The min applies when the
    // clear bit lies past Last.
    if (free != 0) return std::min(i + __builtin_ctzll(free), Last + 1);
    // The rest of this word is all members, so the scan continues at the first bit of the next
    // word.
    i = int((w + 1) << 6);
  }
  return Last + 1;
}

}  // namespace rt_detail

// ---- plain vectors -----------------------------------------------------------------------------

void TRtPointVector::SetX(int i, float X) {
  // A negative index raises. Any other index grows the count to i + 1 and leaves the Y coordinate
  // as it is stored.
  if (i < 0) throw ERtRangeError(RtIndexOutOfRangeText(i));
  EnsureCount(static_cast<long long>(i) + 1);
  FArray[i].X = X;
}

void TRtPointVector::SetY(int i, float Y) {
  if (i < 0) throw ERtRangeError(RtIndexOutOfRangeText(i));
  EnsureCount(static_cast<long long>(i) + 1);
  FArray[i].Y = Y;
}

bool TRtPointVectorEnum::MoveNext() {
  // The count is read on each call, so points appended during the walk are reached.
  if (fIndex < fVector->GetCount() - 1) {
    ++fIndex;
    return true;
  }
  return false;
}

TRtPointF TRtPointVectorEnum::GetCurrent() const {
  return fVector->GetValue(fIndex);
}

// ---- listeners ---------------------------------------------------------------------------------

IRtVectorListener::~IRtVectorListener() {
  // The list is moved into a local first, so the loop walks storage that nothing else edits. Each
  // vector drops every entry it has for this listener.
  std::vector<TRtCustomDoubleVector*> vectors;
  vectors.swap(fListenedVectors);
  for (TRtCustomDoubleVector* v : vectors) v->ForgetListener(this);
}

bool TRtCustomDoubleVectorEnum::MoveNext() {
  if (fIndex < fVector->GetCount() - 1) {
    ++fIndex;
    return true;
  }
  return false;
}

double TRtCustomDoubleVectorEnum::GetCurrent() const {
  return fVector->GetValue(fIndex);
}

namespace {

// Removes only the first match, undoing one attachment.
void EraseOne(std::vector<TRtCustomDoubleVector*>& List, TRtCustomDoubleVector* v) {
  auto it = std::find(List.begin(), List.end(), v);
  if (it != List.end()) List.erase(it);
}

// Keeps the notify depth right when a listener throws.
struct TNotifyScope {
  int& Depth;
  explicit TNotifyScope(int& d) : Depth(d) { ++Depth; }
  // The destructor also runs during unwinding, so a throwing listener cannot leave the depth
  // raised.
  ~TNotifyScope() { --Depth; }
};

}  // namespace

// ---- TRtCustomDoubleVector ---------------------------------------------------------------------

TRtCustomDoubleVector::TRtCustomDoubleVector(QObject* AOwner)
    : QObject(AOwner), FArray(static_cast<std::size_t>(RtDefaultIncrement), 0.0) {}

TRtCustomDoubleVector::~TRtCustomDoubleVector() {
  // Each distinct listener hears once; it is forgotten before it hears, so a listener that
  // detaches itself in its handler finds nothing left to do.
  ++fNotifyDepth;
  // The depth raised above is never lowered. Any RemoveListener or ForgetListener that a handler
  // calls therefore only nulls slots, and k and the list length stay valid.
  for (std::size_t k = 0; k < FRelatedSeries.size(); ++k) {
    IRtVectorListener* l = FRelatedSeries[k];
    if (!l) continue;
    // Later copies of l are nulled too, so a listener bound twice hears VectorDestroyed once.
    for (std::size_t j = k; j < FRelatedSeries.size(); ++j)
      if (FRelatedSeries[j] == l) FRelatedSeries[j] = nullptr;
    auto& listened = l->fListenedVectors;
    listened.erase(std::remove(listened.begin(), listened.end(), this), listened.end());
    l->VectorDestroyed(this);
  }
  FRelatedSeries.clear();
}

int TRtCustomDoubleVector::GetCount() const {
  return FCount;
}

void TRtCustomDoubleVector::AddListener(IRtVectorListener* Listener) {
  // Duplicates are not checked. Both sides gain one entry, which keeps the two lists in step.
  if (!Listener) return;
  FRelatedSeries.push_back(Listener);
  Listener->fListenedVectors.push_back(this);
}

void TRtCustomDoubleVector::RemoveListener(IRtVectorListener* Listener) {
  auto it = std::find(FRelatedSeries.begin(), FRelatedSeries.end(), Listener);
  if (!Listener || it == FRelatedSeries.end()) return;
  // Inside a notice round the slot is only nulled, so ForEachListener's index loop skips no one.
  // The hole is compacted when the outermost round ends.
  if (fNotifyDepth > 0) {
    *it = nullptr;
    fListenerHoles = true;
  } else {
    FRelatedSeries.erase(it);
  }
  EraseOne(Listener->fListenedVectors, this);
}

// Called from a listener's destructor; removes every entry of that listener, not just the first.
void TRtCustomDoubleVector::ForgetListener(IRtVectorListener* Listener) {
  if (fNotifyDepth > 0) {
    for (auto& l : FRelatedSeries)
      if (l == Listener) {
        l = nullptr;
        fListenerHoles = true;
      }
  } else {
    FRelatedSeries.erase(std::remove(FRelatedSeries.begin(), FRelatedSeries.end(), Listener),
                         FRelatedSeries.end());
  }
}

void TRtCustomDoubleVector::CompactListeners() {
  FRelatedSeries.erase(std::remove(FRelatedSeries.begin(), FRelatedSeries.end(), nullptr),
                       FRelatedSeries.end());
  fListenerHoles = false;
}

std::vector<IRtVectorListener*> TRtCustomDoubleVector::RelatedSeries() const {
  std::vector<IRtVectorListener*> result;
  result.reserve(FRelatedSeries.size());
  // Null holes left by a round are skipped.
  for (IRtVectorListener* l : FRelatedSeries)
    if (l) result.push_back(l);
  return result;
}

template <typename F>
void TRtCustomDoubleVector::ForEachListener(F&& Notice) {
  // n is taken before the loop, and rounds may nest through handlers. Only the outermost round, at
  // depth 0, compacts the holes.
  if (FRelatedSeries.empty()) return;
  {
    TNotifyScope scope(fNotifyDepth);
    // Listeners that attach during the round are not told about this change.
    const std::size_t n = FRelatedSeries.size();
    for (std::size_t k = 0; k < n; ++k)
      if (IRtVectorListener* l = FRelatedSeries[k]) Notice(l);
  }
  // When a Notice throws, this line is not reached and the holes stay until a later round. Every
  // reader skips null entries.
  if (fNotifyDepth == 0 && fListenerHoles) CompactListeners();
}

// Function series drop their last count, series hear ValueAppended or PointsModified, and all
// other listeners hear Modified.
void TRtCustomDoubleVector::NotifyValuesChanged(bool Appended) {
  ForEachListener([Appended](IRtVectorListener* l) {
    switch (l->VectorListenerKind()) {
      case TRtListenerKind::FunctionSeries:
        l->SetLastCount(0);
        break;
      case TRtListenerKind::Series:
        if (Appended)
          l->ValueAppended();
        else
          l->PointsModified();
        break;
      case TRtListenerKind::NonSeries:
        l->Modified();
        break;
    }
  });
}

void TRtCustomDoubleVector::NotifyRecount() {
  ForEachListener([](IRtVectorListener* l) {
    if (l->VectorListenerKind() == TRtListenerKind::NonSeries)
      l->Modified();
    else
      l->SetLastCount(0);
  });
}

// Const because the fields are mutable. The empty range makes the first counted value replace both
// extremes: minimum 1.79e308, v = 3 gives 3. Watermark 0 makes the next query count from element
// 0.
void TRtCustomDoubleVector::ResetStatistics() const {
  FLastCount = 0;
  FMinimum = FMinimumIncludingOutliers = RtEmptyRangeStart;
  FMaximum = FMaximumIncludingOutliers = RtEmptyRangeStop;
  FMinimumIdx = FMaximumIdx = FMinimumIncludingOutliersIdx = FMaximumIncludingOutliersIdx = -1;
  FSum = FSumIncludingOutliers = 0;
  fLastCountedIdx = -1;
}

void TRtCustomDoubleVector::InvalidateStatistics() {
  ResetStatistics();
  NotifyRecount();
}

// Counts elements FLastCount .. count-1 into the stored results. Without outliers, it works on
// locals and writes each result to both the plain and the including-outliers fields.
void TRtCustomDoubleVector::UpdateStatistics() const {
  const int n = FCount;
  const double* a = FArray.data();
  int i = std::max(FLastCount, 0);
  if (!FAnyOutliers) {
    double mn = FMinimum, mx = FMaximum, sum = FSum;
    int mnIdx = FMinimumIdx, mxIdx = FMaximumIdx;
    bool ascending = FOnlyAscending;
    const int first = i;
    for (; i < n; ++i) {
      const double v = a[i];
      // Written as !(v >= mn), so a NaN is also taken as the minimum.
      if (!(v >= mn)) {
        mn = v;
        mnIdx = i;
      }
      if (v > mx) {
        mx = v;
        mxIdx = i;
      }
      // Compares with the element just before, which is counted either now or earlier.
      if (i > 0) ascending = ascending && v > a[i - 1];
      sum += v;
    }
    FMinimum = FMinimumIncludingOutliers = mn;
    FMaximum = FMaximumIncludingOutliers = mx;
    FMinimumIdx = FMinimumIncludingOutliersIdx = mnIdx;
    FMaximumIdx = FMaximumIncludingOutliersIdx = mxIdx;
    FSum = FSumIncludingOutliers = sum;
    FOnlyAscending = ascending;
    // Every element counted in this branch is a non-outlier, so the last one becomes the last
    // counted index. This happens only if something was counted.
    if (n > first) fLastCountedIdx = n - 1;
  } else {
    for (; i < n; ++i) {
      const double v = a[i];
      if (!(v >= FMinimumIncludingOutliers)) {
        FMinimumIncludingOutliers = v;
        FMinimumIncludingOutliersIdx = i;
      }
      if (v > FMaximumIncludingOutliers) {
        FMaximumIncludingOutliers = v;
        FMaximumIncludingOutliersIdx = i;
      }
      FSumIncludingOutliers += v;
      // Outliers enter only the including-outliers results.
      if (fOutlierSet.Contains(i)) continue;
      if (!(v >= FMinimum)) {
        FMinimum = v;
        FMinimumIdx = i;
      }
      if (v > FMaximum) {
        FMaximum = v;
        FMaximumIdx = i;
      }
      // Ascending is judged against the last counted non-outlier. Values 1, 9 (outlier), 2 stay
      // ascending because 2 is compared with 1.
      if (fLastCountedIdx >= 0) FOnlyAscending = FOnlyAscending && v > a[fLastCountedIdx];
      fLastCountedIdx = i;
      FSum += v;
    }
  }
  // Uses the virtual count, so a subclass's count sets the watermark.
  FLastCount = GetCount();
}

double TRtCustomDoubleVector::Minimum() const {
  // Each query counts only the elements added since the watermark.
  if (FLastCount < FCount) UpdateStatistics();
  return FMinimum;
}

double TRtCustomDoubleVector::Maximum() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMaximum;
}

double TRtCustomDoubleVector::MinimumIncludingOutliers() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMinimumIncludingOutliers;
}

double TRtCustomDoubleVector::MaximumIncludingOutliers() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMaximumIncludingOutliers;
}

int TRtCustomDoubleVector::MinimumIdx() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMinimumIdx;
}

int TRtCustomDoubleVector::MaximumIdx() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMaximumIdx;
}

int TRtCustomDoubleVector::MinimumIdxIncludingOutliers() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMinimumIncludingOutliersIdx;
}

int TRtCustomDoubleVector::MaximumIdxIncludingOutliers() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FMaximumIncludingOutliersIdx;
}

bool TRtCustomDoubleVector::OnlyAscending() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FOnlyAscending;
}

double TRtCustomDoubleVector::Sum() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FSum;
}

double TRtCustomDoubleVector::SumIncludingOutliers() const {
  if (FLastCount < FCount) UpdateStatistics();
  return FSumIncludingOutliers;
}

bool TRtCustomDoubleVector::IsChanged() const {
  return FLastCount < FCount;
}

double TRtCustomDoubleVector::GetValue(int i) const {
  if (i < 0 || i >= FCount) throw ERtRangeError(RtIndexOutOfRangeText(i));
  return FArray[i];
}

void TRtCustomDoubleVector::EnsureCount(long long n) {
  // n equal to the capacity still grows. With capacity 128, increment 128 and n = 128, the
  // capacity becomes 256. The count is never lowered here.
  if (n >= FCapacity) {
    const int cap = rt_detail::GrownCapacity(FCapacity, FIncrement, n);
    rt_detail::ResizeAmortised(FArray, static_cast<std::size_t>(cap));
    FCapacity = cap;
  }
  if (n >= FCount) FCount = static_cast<int>(n);
}

void TRtCustomDoubleVector::SetCapacity(int Value) {
  // A value at or below the count is ignored, so elements in use are never cut. The allocation
  // shrinks only when it far exceeds the new length.
  if (Value <= FCount || Value == FCapacity) return;
  FArray.resize(static_cast<std::size_t>(Value));
  if (FArray.capacity() > 2 * FArray.size() + 1024) FArray.shrink_to_fit();
  FCapacity = Value;
}

void TRtCustomDoubleVector::SetIncrement(int Value) {
  if (Value >= RtDefaultIncrement) FIncrement = Value;
}

// Previous element below i that is not an outlier, -1 when none.
int TRtCustomDoubleVector::PreviousNonOutlier(int i) const {
  // A linear scan downward through the outlier set.
  for (int k = i - 1; k >= 0; --k)
    if (!IsOutlier(k)) return k;
  return -1;
}

// Clears the only-ascending flag when the counted element i is out of order with its counted
// neighbours (the elements compared while counting).
void TRtCustomDoubleVector::FollowAscending(int i) const {
  // Only ever clears the flag, and compares only with counted neighbours below the watermark.
  // Example: counted 1, 3, 5 with element 1 set to 6 gives next 5 not > 6, so the flag becomes
  // false.
  if (!FOnlyAscending || IsOutlier(i)) return;
  const double* a = FArray.data();
  int prev = i - 1, next = i + 1;
  if (FAnyOutliers) {
    prev = PreviousNonOutlier(i);
    while (next < FLastCount && IsOutlier(next)) ++next;
  }
  if ((prev >= 0 && !(a[i] > a[prev])) || (next < FLastCount && !(a[next] > a[i])))
    FOnlyAscending = false;
}

void TRtCustomDoubleVector::SetValue(int i, double x) {
  if (i < 0) throw ERtRangeError(RtIndexOutOfRangeText(i));
  // Taken before EnsureCount raises the count.
  const bool appended = i >= GetCount();
  EnsureCount(static_cast<long long>(i) + 1);
  const double old = FArray[i];
  if (i <= FLastCount && old == x) return;
  fBlockBounds.InvalidateAt(i);
  bool recount = false;
  // Elements at or above the watermark are counted later, so only counted elements adjust the
  // statistics here.
  if (i < FLastCount) {
    const bool outlier = IsOutlier(i);
    // When i held an extreme, the new extreme is unknown without a scan. When x leaves a range, an
    // index would move. Both cases recount.
    if (i == FMinimumIdx || i == FMaximumIdx || i == FMinimumIncludingOutliersIdx ||
        i == FMaximumIncludingOutliersIdx || x < FMinimumIncludingOutliers ||
        x > FMaximumIncludingOutliers || (!outlier && (x < FMinimum || x > FMaximum))) {
      recount = true;
    } else {
      // Example: sum 10, old 3, x 4 gives 11.
      FSumIncludingOutliers = (FSumIncludingOutliers - old) + x;
      if (!FAnyOutliers)
        FSum = FSumIncludingOutliers;
      else if (!outlier)
        FSum = (FSum - old) + x;
    }
  }
  FArray[i] = x;
  // A recount already tells every listener, so the values-changed notice is not sent as well.
  if (recount) {
    InvalidateStatistics();
  } else {
    if (i < FLastCount) FollowAscending(i);
    NotifyValuesChanged(appended);
  }
}

int TRtCustomDoubleVector::Add(double x) {
  // Routed through SetValue, so an append gets the same statistics handling and notices.
  SetValue(GetCount(), x);
  return GetCount();
}

// Extend runs from a const method on the mutable bounds. A vector without raw storage reports zero
// blocks and null.
const TRtBlockBounds* TRtCustomDoubleVector::BlockBounds(int& Blocks) const {
  const double* raw = RawData();
  Blocks = 0;
  if (!raw) return nullptr;
  Blocks = fBlockBounds.Extend(raw, GetCount());
  return &fBlockBounds;
}

// Rebuilt from FOutliers, the list of marks, so both always hold the same indices.
void TRtCustomDoubleVector::RebuildOutlierSet() {
  fOutlierSet.Clear();
  for (int k = 0; k < FOutliers.Count(); ++k) fOutlierSet.Insert(FOutliers.GetValue(k));
  FAnyOutliers = FOutliers.Count() > 0;
}

int TRtCustomDoubleVector::Insert(int Idx, double x) {
  // Raises before anything changes on read-only vectors.
  CheckWritable();
  const int n = GetCount();
  // Inserting at the count is an append, with Add's handling and notices.
  if (Idx == n) return Add(x);
  if (Idx < 0 || Idx > n) throw ERtRangeError(RtIndexOutOfRangeText(Idx));

  if (FAnyOutliers) {
    for (int k = 0; k < FOutliers.Count(); ++k) {
      const int mark = FOutliers.GetValue(k);
      // Marks at or after Idx move up with their elements.
      if (mark >= Idx) FOutliers.SetValue(k, mark + 1);
    }
    RebuildOutlierSet();
  }
  EnsureCount(static_cast<long long>(n) + 1);
  fBlockBounds.InvalidateFrom(Idx);
  double* a = FArray.data();
  // Moves the n - Idx elements from Idx up one slot. Example: n = 5, Idx = 2 moves elements 2..4
  // to 3..5.
  std::memmove(a + Idx + 1, a + Idx, static_cast<std::size_t>(n - Idx) * sizeof(double));
  for (int* e :
       {&FMinimumIdx, &FMaximumIdx, &FMinimumIncludingOutliersIdx, &FMaximumIncludingOutliersIdx})
    if (*e >= Idx) ++*e;
  FArray[Idx] = x;

  bool recount = false;
  // An insert above the watermark shifts only uncounted elements, so the statistics keep.
  const bool counted = Idx < FLastCount;
  if (counted) {
    // The new element is counted and never an outlier; an equal value counts as a new extreme
    // too, since an earlier index would win the tie in a recount.
    ++FLastCount;
    if (!(x > FMinimumIncludingOutliers) || !(x < FMaximumIncludingOutliers) || !(x > FMinimum) ||
        !(x < FMaximum)) {
      recount = true;
    } else {
      FSumIncludingOutliers += x;
      FSum = FAnyOutliers ? FSum + x : FSumIncludingOutliers;
      // If the last counted non-outlier was at or after Idx, it shifted up. Otherwise the new
      // element, which is counted and never an outlier, is now the last.
      if (fLastCountedIdx >= Idx)
        ++fLastCountedIdx;
      else
        fLastCountedIdx = Idx;
    }
  }
  if (recount)
    InvalidateStatistics();
  else if (counted)
    FollowAscending(Idx);
  // Non-series listeners hear Modified in both this round and the next. Only the Y series of this
  // vector hear the index.
  NotifyValuesChanged();
  ForEachListener([this, Idx](IRtVectorListener* l) {
    if (l->VectorListenerKind() == TRtListenerKind::NonSeries)
      l->Modified();
    else if (l->IsYDataOf(this))
      l->ValueInsertedLinkedMarkers(Idx);
  });
  return GetCount();
}

void TRtCustomDoubleVector::Delete(int Idx, bool WithLinkedMarkers) {
  CheckWritable();
  // Out-of-range indices are ignored silently.
  if (Idx < 0 || Idx >= FCount) return;
  const double v = FArray[Idx];
  const bool outlier = IsOutlier(Idx);
  if (Idx < FLastCount) {
    FSumIncludingOutliers -= v;
    if (!FAnyOutliers)
      FSum = FSumIncludingOutliers;
    else if (!outlier)
      FSum -= v;
    --FLastCount;
    // The marks are still the old ones here. Indices below Idx do not move, so the previous
    // non-outlier is found correctly.
    if (!outlier && Idx == fLastCountedIdx)
      fLastCountedIdx = PreviousNonOutlier(Idx);
    else if (fLastCountedIdx > Idx)
      --fLastCountedIdx;
  }
  if (FAnyOutliers) {
    // Walks backwards, so Delete(k) does not skip the entry after it.
    for (int k = FOutliers.Count() - 1; k >= 0; --k) {
      const int mark = FOutliers.GetValue(k);
      if (mark == Idx)
        FOutliers.Delete(k);
      else if (mark > Idx)
        FOutliers.SetValue(k, mark - 1);
    }
    RebuildOutlierSet();
  }
  fBlockBounds.InvalidateFrom(Idx);
  double* a = FArray.data();
  std::memmove(a + Idx, a + Idx + 1, static_cast<std::size_t>(FCount - Idx - 1) * sizeof(double));
  if (WithLinkedMarkers) {
    // Linked markers are told while the count still includes the deleted element.
    ForEachListener([this, Idx](IRtVectorListener* l) {
      if (l->VectorListenerKind() != TRtListenerKind::NonSeries && l->IsYDataOf(this))
        l->DeleteLinkedMarkers(Idx);
    });
  }
  --FCount;
  // Deleting an extreme needs a scan to find its successor. Otherwise, extreme indices above Idx
  // move down one.
  if (Idx == FMinimumIdx || Idx == FMaximumIdx || Idx == FMinimumIncludingOutliersIdx ||
      Idx == FMaximumIncludingOutliersIdx) {
    InvalidateStatistics();
  } else {
    for (int* e :
         {&FMinimumIdx, &FMaximumIdx, &FMinimumIncludingOutliersIdx, &FMaximumIncludingOutliersIdx})
      if (*e > Idx) --*e;
    NotifyRecount();
  }
}

// The storage is kept, and series hear RangesModified rather than a recount.
void TRtCustomDoubleVector::Clear(bool WithLinkedMarkers) {
  FCount = 0;
  fBlockBounds.InvalidateFrom(0);
  FOutliers.Clear();
  fOutlierSet.Clear();
  FAnyOutliers = false;
  ResetStatistics();
  ForEachListener([this, WithLinkedMarkers](IRtVectorListener* l) {
    if (l->VectorListenerKind() == TRtListenerKind::NonSeries) {
      l->Modified();
    } else {
      if (WithLinkedMarkers && l->IsYDataOf(this)) l->ClearLinkedMarkers();
      l->RangesModified();
    }
  });
}

void TRtCustomDoubleVector::AddOutlier(int Idx) {
  // Duplicates are ignored. Idx is not range-checked.
  if (IsOutlier(Idx)) return;
  FOutliers.Add(Idx);
  fOutlierSet.Insert(Idx);
  FAnyOutliers = true;
  // An element the statistics have not counted yet leaves them valid.
  if (Idx >= FLastCount && Idx < FCount)
    NotifyRecount();
  else
    InvalidateStatistics();
}

void TRtCustomDoubleVector::RemoveOutlier(int Idx) {
  if (!IsOutlier(Idx)) return;
  // Removes every copy of the mark from the list.
  for (int k = FOutliers.Count() - 1; k >= 0; --k)
    if (FOutliers.GetValue(k) == Idx) FOutliers.Delete(k);
  fOutlierSet.Erase(Idx);
  FAnyOutliers = FOutliers.Count() > 0;
  if (Idx >= FLastCount && Idx < FCount)
    NotifyRecount();
  else
    InvalidateStatistics();
}

void TRtCustomDoubleVector::SetOutlier(int Idx, bool Value) {
  if (Value)
    AddOutlier(Idx);
  else
    RemoveOutlier(Idx);
}

void TRtCustomDoubleVector::ClearOutlieres() {
  // With no marks, nothing changes and no one is told.
  if (FOutliers.Count() == 0) return;
  FOutliers.Clear();
  fOutlierSet.Clear();
  FAnyOutliers = false;
  InvalidateStatistics();
}

// ---- TRtDoubleVector ---------------------------------------------------------------------------

TRtDoubleVector::TRtDoubleVector(QObject* AOwner) : TRtCustomDoubleVector(AOwner) {}

template <typename T>
void TRtDoubleVector::AppendRange(std::span<const T> Values) {
  // An empty range still resets and recounts.
  if (!Values.empty()) {
    const int start = FCount;
    fBlockBounds.InvalidateFrom(start);
    EnsureCount(static_cast<long long>(start) + static_cast<long long>(Values.size()));
    double* a = FArray.data() + start;
    // Converts each value to double after a single growth step.
    for (std::size_t k = 0; k < Values.size(); ++k) a[k] = static_cast<double>(Values[k]);
  }
  InvalidateStatistics();
}

void TRtDoubleVector::AddRange(std::initializer_list<long double> Values) {
  AppendRange(std::span<const long double>(Values.begin(), Values.size()));
}
void TRtDoubleVector::AddRange(std::span<const long double> Values) {
  AppendRange(Values);
}
void TRtDoubleVector::AddRange(std::span<const double> Values) {
  AppendRange(Values);
}
void TRtDoubleVector::AddRange(std::span<const float> Values) {
  AppendRange(Values);
}
void TRtDoubleVector::AddRange(std::span<const std::int32_t> Values) {
  AppendRange(Values);
}

void TRtDoubleVector::SetInternalArray(std::vector<double> Values) {
  // The size is checked before the move, so a raise leaves the vector unchanged.
  if (Values.size() > static_cast<std::size_t>(INT_MAX))
    throw ERtRangeError(RtIndexOutOfRangeText(INT_MAX));
  FArray = std::move(Values);
  fBlockBounds.InvalidateFrom(0);
  // Count and capacity are equal, so the next append grows the storage.
  FCount = FCapacity = static_cast<int>(FArray.size());
  InvalidateStatistics();
}

void TRtDoubleVector::AssignInternalArray(std::vector<double> Storage, int Count) {
  if (Storage.size() > static_cast<std::size_t>(INT_MAX))
    throw ERtRangeError(RtIndexOutOfRangeText(INT_MAX));
  FArray = std::move(Storage);
  fBlockBounds.InvalidateFrom(0);
  FCapacity = static_cast<int>(FArray.size());
  // Example: a Count of -5 becomes 0, and a Count above the length becomes the length.
  FCount = std::clamp(Count, 0, FCapacity);
  InvalidateStatistics();
}

std::vector<double> TRtDoubleVector::StoredValues() const {
  if (!ValuesStored()) return {};
  return std::vector<double>(FArray.begin(), FArray.begin() + FCount);
}

void TRtDoubleVector::ReadStoredValues(std::span<const double> Values) {
  // Each value is a separate SetValue, so listeners hear each append.
  for (double x : Values) SetValue(GetCount(), x);
}

// ---- TRtIndexer --------------------------------------------------------------------------------

TRtIndexer::TRtIndexer(QObject* AOwner) : TRtCustomDoubleVector(AOwner) {}

int TRtIndexer::GetCount() const {
  // The pointer is a QPointer, so a destroyed reference vector leaves the count 0.
  return FRefVector ? FRefVector->GetCount() : 0;
}

double TRtIndexer::Minimum() const {
  // Querying moves the watermark to the count.
  FLastCount = GetCount();
  return 0;
}

double TRtIndexer::Maximum() const {
  const int n = GetCount();
  FLastCount = n;
  return n > 0 ? n - 1 : 0;
}

double TRtIndexer::MinimumIncludingOutliers() const {
  return Minimum();
}
double TRtIndexer::MaximumIncludingOutliers() const {
  return Maximum();
}
int TRtIndexer::MinimumIdx() const {
  return GetCount() > 0 ? 0 : -1;
}
int TRtIndexer::MaximumIdx() const {
  return GetCount() - 1;
}
int TRtIndexer::MinimumIdxIncludingOutliers() const {
  return MinimumIdx();
}
int TRtIndexer::MaximumIdxIncludingOutliers() const {
  return MaximumIdx();
}
bool TRtIndexer::OnlyAscending() const {
  return true;
}

double TRtIndexer::Sum() const {
  const double n = GetCount();
  // n(n-1)/2: n = 4 gives 1.5 · 4 = 6 = 0 + 1 + 2 + 3, and n = 0 gives 0.
  return (n - 1) / 2 * n;
}

double TRtIndexer::SumIncludingOutliers() const {
  return Sum();
}

double TRtIndexer::GetValue(int i) const {
  // No range check: any i is returned as itself while a reference is set.
  return FRefVector ? i : 0;
}

void TRtIndexer::SetValue(int, double) {
  throw ERtError(RtIndexerSetValuesText);
}

bool TRtIndexer::IsChanged() const {
  return FRefVector ? FRefVector->IsChanged() : false;
}

void TRtIndexer::CheckWritable() const {
  // Insert and Delete call this first, so they raise before changing anything.
  throw ERtError(RtIndexerSetValuesText);
}
