/*
 * Tests the chart data vectors. TRtDoubleVector grows its storage in whole increments and keeps
 * statistics (extremes with their first index, sums, and an ascending flag), both with and without
 * the elements marked as outliers; the statistics are brought up to date on the next query from a
 * watermark, or adjusted in place for edits that touch no extreme. It also keeps bounds per
 * 64-element block, and it notifies each attached listener according to that listener's kind.
 * TProbe records those notices, and TModel recounts the statistics from scratch so they can be
 * compared under random edits. TRtIndexer reads as the indexes of a reference vector and refuses
 * every write, and the plain integer, boolean, single and point vectors share the growth and
 * range-error rules.
 */
#include "chart/data/RtVectors.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QVariant>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// kBig is the value that RtEmptyRangeStart is expected to equal: a vector with no counted element
// reports it as its minimum and its negation as its maximum.
constexpr double kBig = 1.7976931348623157e308;

// Records every notice a vector gives.
class TProbe : public QObject, public IRtVectorListener {
 public:
  // The kind chooses which notice a vector sends for the same change: PointsModified for Series,
  // LastCount:=0 for FunctionSeries, and Modified for NonSeries, as EachKindHearsItsNotice shows.
  explicit TProbe(TRtListenerKind Kind = TRtListenerKind::Series, QObject* Parent = nullptr)
      : QObject(Parent), fKind(Kind) {}

  TRtListenerKind VectorListenerKind() const override { return fKind; }
  // A vector asks this before telling a series about linked markers, so only a probe whose YData
  // points at the vector hears ValueInsertedLinkedMarkers.
  bool IsYDataOf(const TRtCustomDoubleVector* v) const override { return v == YData; }
  // OnNotice runs after the notice is logged, which lets a test detach, destroy or write to a
  // vector from inside a notice.
  void SetLastCount(int Value) override {
    Log.push_back("LastCount:=" + std::to_string(Value));
    if (OnNotice) OnNotice();
  }
  void PointsModified() override {
    Log.push_back("PointsModified");
    if (OnNotice) OnNotice();
  }
  void RangesModified() override { Log.push_back("RangesModified"); }
  void ClearLinkedMarkers() override { Log.push_back("ClearLinkedMarkers"); }
  void DeleteLinkedMarkers(int Idx) override {
    Log.push_back("DeleteLinkedMarkers(" + std::to_string(Idx) + ")");
  }
  void ValueInsertedLinkedMarkers(int Idx) override {
    Log.push_back("ValueInsertedLinkedMarkers(" + std::to_string(Idx) + ")");
  }
  void Modified() override {
    Log.push_back("Modified");
    if (OnNotice) OnNotice();
  }
  // Destroyed collects every vector that announced its end, so a test can check that each listener
  // heard it exactly once.
  void VectorDestroyed(TRtCustomDoubleVector* v) override {
    Log.push_back("VectorDestroyed");
    Destroyed.push_back(v);
  }

  // Swaps the log out, so each check sees only the notices given since the previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> result;
    result.swap(Log);
    return result;
  }

  const TRtCustomDoubleVector* YData = nullptr;
  std::vector<std::string> Log;
  std::vector<TRtCustomDoubleVector*> Destroyed;
  std::function<void()> OnNotice;

 private:
  TRtListenerKind fKind;
};

using Notices = std::vector<std::string>;

// Expected results for a vector with no counted element: extremes at the empty range, indexes -1
// and a sum of 0.
void ExpectEmptyStatistics(const TRtCustomDoubleVector& v) {
  EXPECT_EQ(v.Minimum(), kBig);
  EXPECT_EQ(v.Maximum(), -kBig);
  EXPECT_EQ(v.MinimumIdx(), -1);
  EXPECT_EQ(v.MaximumIdx(), -1);
  EXPECT_EQ(v.Sum(), 0);
}

void AppendAll(TRtCustomDoubleVector& v, std::initializer_list<double> values) {
  for (double x : values) v.Add(x);
}

// Reads through GetValue up to Count, so only the stored elements are seen, not the spare
// capacity.
std::vector<double> Contents(const TRtCustomDoubleVector& v) {
  std::vector<double> result;
  for (int i = 0; i < v.Count(); ++i) result.push_back(v.GetValue(i));
  return result;
}

// Collects the outlier indexes into a set, dropping the order in which they were marked.
std::set<int> Marks(const TRtCustomDoubleVector& v) {
  std::set<int> result;
  for (int k = 0; k < v.Outliers().Count(); ++k) result.insert(v.Outliers().GetValue(k));
  return result;
}

// Returns the ERtError message, or "no exception" so that a missing throw shows up as a text
// mismatch.
std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const ERtError& e) {
    return e.what();
  }
  return "no exception";
}

// After every kind of write the block bounds must be those of the values now stored: a stale
// block would let the thinning pass over pairs that no longer lie where it thinks.
TEST(RtDoubleVector, BlockBoundsFollowEveryWrite) {
  TRtDoubleVector v;
  // Recomputes each whole 64-element block's minimum and maximum from the stored values; a block
  // holding NaN must report -inf and +inf. Only whole blocks count: 1000 values give 15 blocks,
  // and the last 40 values lie in none.
  auto expectCurrent = [&v](const char* step) {
    int blocks = -1;
    const TRtBlockBounds* b = v.BlockBounds(blocks);
    ASSERT_NE(b, nullptr) << step;
    ASSERT_EQ(blocks, v.Count() / TRtBlockBounds::kSize) << step;
    for (int k = 0; k < blocks; ++k) {
      double lo = v.GetValue(k * 64), hi = lo;
      bool nan = false;
      for (int j = k * 64; j < k * 64 + 64; ++j) {
        const double d = v.GetValue(j);
        nan |= std::isnan(d);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
      if (nan) {
        EXPECT_EQ(b->Min(k), -std::numeric_limits<double>::infinity()) << step << k;
        EXPECT_EQ(b->Max(k), std::numeric_limits<double>::infinity()) << step << k;
      } else {
        EXPECT_EQ(b->Min(k), lo) << step << k;
        EXPECT_EQ(b->Max(k), hi) << step << k;
      }
    }
  };
  for (int i = 0; i < 1000; ++i) v.Add(std::sin(i * 0.1) * i);
  expectCurrent("add");
  // Index 130 lies in block 2 (128 to 191), so that block's maximum must rise to 1e6.
  v.SetValue(130, 1e6);
  expectCurrent("set inside");
  // Inserting at 5 moves every later value by one, so values cross block edges in every block
  // after the first.
  v.Insert(5, -1e6);
  expectCurrent("insert");
  v.Delete(5, false);
  v.Delete(130, false);
  expectCurrent("delete");
  v.SetValue(700, std::numeric_limits<double>::quiet_NaN());
  expectCurrent("nan");
  v.Clear(false);
  for (int i = 0; i < 300; ++i) v.Add(i);
  expectCurrent("clear and refill");
  const double more[] = {1e9, -1e9, 3};
  v.AddRange(std::span<const double>(more));
  v.SetValue(1000, 5);  // beyond the end: the gap reads as stored
  expectCurrent("range and gap");
  v.SetInternalArray(std::vector<double>(640, 2.5));
  expectCurrent("internal array");
  std::vector<double> storage(1000, -7.0);
  storage[3] = 8;
  // Only the first 200 of the 1000 slots are counted, giving 3 blocks; the 8 at index 3 must be
  // block 0's maximum.
  v.AssignInternalArray(std::move(storage), 200);
  expectCurrent("assigned storage");
  TRtIndexer ix;
  int blocks = -1;
  // An indexer has no stored values to bound, so it hands back no bounds and 0 blocks.
  EXPECT_EQ(ix.BlockBounds(blocks), nullptr);
  EXPECT_EQ(blocks, 0);
}

}  // namespace

// ---- statistics --------------------------------------------------------------------------------

// The levels above the blocks give, for any stretch of whole blocks, the extremes with the first
// index of each (ties included), and the first block that may hold a value, after appends, changed
// values (few, many, and many in one block), inserts and deletes.
TEST(RtDoubleVector, BlockLevelsAnswerEveryStretch) {
  TRtDoubleVector v;
  std::mt19937 r(5);
  std::uniform_int_distribution<int> level(-40, 40);
  // For 300 random stretches of whole blocks (the first query covers all of them), Bounds is
  // compared with a scan whose strict comparisons keep the first index of a tie, and FirstFitting
  // is compared with a walk to the first block whose minimum and maximum enclose a random level.
  auto check = [&](const char* step) {
    int blocks = -1;
    const TRtBlockBounds* b = v.BlockBounds(blocks);
    ASSERT_EQ(blocks, v.Count() / TRtBlockBounds::kSize) << step;
    std::uniform_int_distribution<int> pick(0, blocks - 1);
    for (int q = 0; q < 300; ++q) {
      int b0 = pick(r), b1 = pick(r) + 1;
      if (q == 0) b0 = 0, b1 = blocks;
      // Turns an empty or reversed pair into a valid stretch. For b0 = 5 and b1 = 3, b1 drops to
      // 2, the swap gives b0 = 2 and b1 = 5, and the increment makes blocks 2 to 5 (b1 = 6).
      if (b0 >= b1) std::swap(b0, --b1), ++b1;
      double lo = v.GetValue(b0 * 64), hi = lo;
      int ilo = b0 * 64, ihi = ilo;
      for (int j = b0 * 64; j < b1 * 64; ++j) {
        const double d = v.GetValue(j);
        if (d < lo) lo = d, ilo = j;
        if (d > hi) hi = d, ihi = j;
      }
      const TRtBlockBounds::TNode n = b->Bounds(b0, b1);
      ASSERT_EQ(n.Lo, lo) << step << " " << b0 << ".." << b1;
      ASSERT_EQ(n.Hi, hi) << step << " " << b0 << ".." << b1;
      ASSERT_EQ(n.ILo, ilo) << step << " " << b0 << ".." << b1;
      ASSERT_EQ(n.IHi, ihi) << step << " " << b0 << ".." << b1;
      const double at = level(r);
      int first = b0;
      while (first < b1 && !(b->Min(first) <= at && at <= b->Max(first))) ++first;
      ASSERT_EQ(b->FirstFitting(b0, b1, [&](double a, double z) { return a <= at && at <= z; }),
                first)
          << step << " " << b0 << ".." << b1 << " " << at;
    }
  };
  // Whole numbers, so that equal extremes are common.
  for (int i = 0; i < 70000; ++i) v.Add(level(r) + (i % 9000 == 0 ? 500 : 0));
  // The 70000 values above lie in -40 to 40, with 500 added at every 9000th index, so the high
  // extremes are rare and ties are common.
  check("append");
  // 64 * 17 + 5 more values add 17 whole blocks and leave 5 values in no block, appended after a
  // query has already built the levels.
  for (int i = 70000; i < 70000 + 64 * 17 + 5; ++i) v.Add(level(r));
  check("append after a query");
  // Indexes 0, 6001, up to 54009 get alternately -900 and +900, new extremes scattered over
  // distant blocks.
  for (int k = 0; k < 10; ++k) v.SetValue(k * 6001, k % 2 ? 900 : -900);
  check("a few values changed");
  for (int k = 0; k < 500; ++k) v.SetValue(k * 131, level(r));
  check("many values changed");
  for (int k = 0; k < 300; ++k) v.SetValue(30000 + k % 64, level(r));
  check("one block changed many times");
  // The insert and the delete each shift every later value, so all blocks after index 777 hold
  // different values.
  v.Insert(777, 1000);
  v.Delete(40000, false);
  check("insert and delete");
}

TEST(RtVectorStatistics, EmptyVectorHasTheEmptyRange) {
  TRtDoubleVector v;
  ExpectEmptyStatistics(v);
  EXPECT_EQ(v.MinimumIncludingOutliers(), kBig);
  EXPECT_EQ(v.MaximumIncludingOutliers(), -kBig);
  EXPECT_EQ(v.MinimumIdxIncludingOutliers(), -1);
  EXPECT_EQ(v.MaximumIdxIncludingOutliers(), -1);
  EXPECT_EQ(v.SumIncludingOutliers(), 0);
  // A vector with nothing in it counts as ascending.
  EXPECT_TRUE(v.OnlyAscending());
  EXPECT_EQ(RtEmptyRangeStart, kBig);
  EXPECT_EQ(RtEmptyRangeStop, -kBig);
}

TEST(RtVectorStatistics, AppendsAreCountedOnTheNextQuery) {
  TRtDoubleVector v;
  AppendAll(v, {1, 3, 2});
  // Appends only mark the vector as changed; the first query counts the three values, clears the
  // mark and sets LastCount to 3.
  EXPECT_TRUE(v.IsChanged());
  EXPECT_EQ(v.Minimum(), 1);
  EXPECT_EQ(v.MinimumIdx(), 0);
  EXPECT_EQ(v.Maximum(), 3);
  EXPECT_EQ(v.MaximumIdx(), 1);
  EXPECT_EQ(v.Sum(), 6);
  EXPECT_EQ(v.SumIncludingOutliers(), 6);
  EXPECT_FALSE(v.OnlyAscending());
  EXPECT_FALSE(v.IsChanged());
  EXPECT_EQ(v.LastCount(), 3);

  // Further appends continue from the watermark.
  v.Add(-4);
  v.Add(10);
  EXPECT_EQ(v.Minimum(), -4);
  EXPECT_EQ(v.MinimumIdx(), 3);
  EXPECT_EQ(v.MaximumIdx(), 4);
  EXPECT_EQ(v.MaximumIdxIncludingOutliers(), 4);
  EXPECT_EQ(v.Sum(), 12);
}

TEST(RtVectorStatistics, TiesKeepTheEarlierIndexAndBreakAscending) {
  TRtDoubleVector v;
  AppendAll(v, {5, 5});
  // 5 after 5 is not ascending, because each counted value must be strictly greater than the one
  // before it.
  EXPECT_FALSE(v.OnlyAscending());
  EXPECT_EQ(v.MaximumIdx(), 0);
  EXPECT_EQ(v.MinimumIdx(), 0);

  TRtDoubleVector up;
  AppendAll(up, {1, 2, 3});
  EXPECT_TRUE(up.OnlyAscending());
  up.Add(3.5);
  EXPECT_TRUE(up.OnlyAscending());
  up.Add(3.5);
  EXPECT_FALSE(up.OnlyAscending());
  up.Add(100);  // nothing sets it back
  EXPECT_FALSE(up.OnlyAscending());
}

TEST(RtVectorStatistics, TiesKeepTheEarlierIndexWhileOutliersExist) {
  // The counting that skips outliers has its own comparisons for both kinds of extremes.
  TRtDoubleVector v;
  // The mark for index 1 is set before any value exists and applies once index 1 is appended.
  v.AddOutlier(1);
  AppendAll(v, {5, 9, 1, 5, 9, 1, 7});  // 9 at index 1 is the outlier
  EXPECT_TRUE(v.AnyOutliers());
  EXPECT_EQ(v.Maximum(), 9);
  // With the 9 at index 1 left out, the maximum is the 9 at index 4, while the 1 at index 2 beats
  // the later 1 at index 5. The sum is 5 + 1 + 5 + 9 + 1 + 7 = 28 without the outlier, and 37 with
  // it.
  EXPECT_EQ(v.MaximumIdx(), 4);
  EXPECT_EQ(v.Minimum(), 1);
  EXPECT_EQ(v.MinimumIdx(), 2);
  EXPECT_EQ(v.MaximumIdxIncludingOutliers(), 1);
  EXPECT_EQ(v.MinimumIdxIncludingOutliers(), 2);
  EXPECT_EQ(v.Sum(), 28);
  EXPECT_EQ(v.SumIncludingOutliers(), 37);

  TRtDoubleVector w;  // ties among non-outliers only, and a tie with an outlier
  w.AddOutlier(0);
  AppendAll(w, {3, 3, 3, 2, 2});
  // Index 0 is an outlier, so the first counted 3 is at index 1; counting outliers too, index 0
  // wins the tie.
  EXPECT_EQ(w.MaximumIdx(), 1);
  EXPECT_EQ(w.MaximumIdxIncludingOutliers(), 0);
  EXPECT_EQ(w.MinimumIdx(), 3);
  EXPECT_EQ(w.MinimumIdxIncludingOutliers(), 3);
  // The two counted 3s at indexes 1 and 2 already break the ascending flag.
  EXPECT_FALSE(w.OnlyAscending());
}

TEST(RtVectorStatistics, NanBecomesTheMinimum) {
  TRtDoubleVector v;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AppendAll(v, {2, nan});
  // NaN is not >= the minimum, so it becomes it; any later value is then not >= NaN either.
  EXPECT_TRUE(std::isnan(v.Minimum()));
  EXPECT_EQ(v.MinimumIdx(), 1);
  v.Add(3);
  // 3 is not >= NaN either, so it takes the minimum at index 2, and being above the earlier
  // maximum 2, it also takes the maximum.
  EXPECT_EQ(v.MinimumIdx(), 2);
  EXPECT_EQ(v.MaximumIdx(), 2);

  TRtDoubleVector w;  // the same while outliers exist
  w.AddOutlier(10);
  AppendAll(w, {2, nan});
  EXPECT_EQ(w.MinimumIdx(), 1);
  EXPECT_EQ(w.MinimumIdxIncludingOutliers(), 1);
  // NaN is added into both sums, so both become NaN.
  EXPECT_TRUE(std::isnan(w.Sum()));
  EXPECT_TRUE(std::isnan(w.SumIncludingOutliers()));
}

TEST(RtVectorStatistics, MiddleChangeAdjustsSumsExtremeChangeRecounts) {
  TRtDoubleVector v;
  TProbe probe;
  v.AddListener(&probe);
  AppendAll(v, {1, 5, 3, 9, 2});
  EXPECT_EQ(v.Sum(), 20);
  probe.Take();

  v.SetValue(2, 4);  // neither extreme
  // A value that is neither extreme is adjusted in place (20 - 3 + 4 = 21), and a series hears
  // only PointsModified.
  EXPECT_EQ(probe.Take(), Notices{"PointsModified"});
  EXPECT_FALSE(v.IsChanged());  // no recount needed
  EXPECT_EQ(v.Sum(), 21);
  EXPECT_EQ(v.SumIncludingOutliers(), 21);
  EXPECT_EQ(v.Minimum(), 1);
  EXPECT_EQ(v.Maximum(), 9);

  v.SetValue(3, 0);  // the maximum
  // Overwriting the maximum forces a recount, announced as LastCount:=0; the next query gives 5 at
  // index 1, 0 at index 3 and a sum of 1 + 5 + 4 + 0 + 2 = 12.
  EXPECT_EQ(probe.Take(), Notices{"LastCount:=0"});
  EXPECT_TRUE(v.IsChanged());
  EXPECT_EQ(v.Maximum(), 5);
  EXPECT_EQ(v.MaximumIdx(), 1);
  EXPECT_EQ(v.Minimum(), 0);
  EXPECT_EQ(v.MinimumIdx(), 3);
  EXPECT_EQ(v.Sum(), 12);

  v.SetValue(1, -7);  // beyond the minimum
  EXPECT_EQ(probe.Take(), Notices{"LastCount:=0"});
  EXPECT_EQ(v.Minimum(), -7);

  // Writing the stored value again tells nobody.
  v.SetValue(1, -7);
  EXPECT_TRUE(probe.Take().empty());
}

TEST(RtVectorStatistics, InPlaceChangeOutOfOrderClearsAscending) {
  TRtDoubleVector v;
  AppendAll(v, {1, 2, 3, 4});
  ASSERT_TRUE(v.OnlyAscending());
  v.SetValue(2, 2.5);  // still ascending
  EXPECT_TRUE(v.OnlyAscending());
  // 2.7 at index 1 is above its right neighbour 2.5.
  v.SetValue(1, 2.7);  // 1, 2.7, 2.5, 4
  EXPECT_FALSE(v.OnlyAscending());

  TRtDoubleVector w;
  AppendAll(w, {1, 2, 3, 4});
  ASSERT_TRUE(w.OnlyAscending());
  w.Insert(2, 2.5);
  EXPECT_TRUE(w.OnlyAscending());
  // 3.5 at index 1 is above its new right neighbour 2.
  w.Insert(1, 3.5);  // 1, 3.5, 2, 2.5, 3, 4
  EXPECT_FALSE(w.OnlyAscending());
}

TEST(RtVectorStatistics, AscendingComparesNeighbouringNonOutliersAcrossEdits) {
  // Each case: counted data with an outlier, an edit that touches no extreme (so nothing is
  // recounted), then an append that must be compared with the last counted non-outlier.
  {
    // Deleting the 2 touches no extreme and is not recounted; the appended 6 must be compared with
    // 5, the last counted value that is not an outlier, so the flag stays set.
    TRtDoubleVector v;  // 1, 2, (2.5), 3, 5 -> delete 2 -> append 6 (above 5)
    AppendAll(v, {1, 2, 2.5, 3, 5});
    v.AddOutlier(2);
    ASSERT_TRUE(v.OnlyAscending());
    v.Delete(1, false);
    EXPECT_FALSE(v.IsChanged());
    v.Add(6);
    EXPECT_TRUE(v.OnlyAscending());
  }
  {
    // The 1.5 fits between 1 and 2 and is counted in place; the appended 3 is compared with 4, not
    // with the outlier 9, and clears the flag.
    TRtDoubleVector v;  // 1, 2, 4, (9) -> insert 1.5 at 1 -> append 3 (below 4)
    AppendAll(v, {1, 2, 4, 9});
    v.AddOutlier(3);
    ASSERT_TRUE(v.OnlyAscending());
    v.Insert(1, 1.5);
    EXPECT_FALSE(v.IsChanged());
    ASSERT_TRUE(v.OnlyAscending());
    v.Add(3);
    EXPECT_FALSE(v.OnlyAscending());
  }
  {
    // The 0 is marked before it is counted and is therefore skipped, so the 2.5 is compared with 3
    // and clears the flag.
    TRtDoubleVector v;  // 1, 2, 3 counted, then (0) marked before it is counted, then 2.5
    AppendAll(v, {1, 2, 3});
    ASSERT_TRUE(v.OnlyAscending());
    v.Add(0);
    v.AddOutlier(3);
    v.Add(2.5);
    EXPECT_FALSE(v.OnlyAscending());
  }
}

// Statistics computed from scratch, for comparison with the incremental ones.
struct TModel {
  std::vector<double> Values;
  std::set<int> Marks;

  // One pass gives all the expected values: the figures that include outliers cover every element,
  // the others skip marked indexes, strict comparisons keep the first index of a tie, and
  // ascending demands that each unmarked value exceed the previous unmarked one.
  void Check(const TRtCustomDoubleVector& v, const std::string& step) const {
    SCOPED_TRACE(step);
    double mn = kBig, mx = -kBig, mnInc = kBig, mxInc = -kBig, sum = 0, sumInc = 0;
    int mnIdx = -1, mxIdx = -1, mnIncIdx = -1, mxIncIdx = -1;
    bool ascending = true;
    int prev = -1;
    for (int i = 0; i < static_cast<int>(Values.size()); ++i) {
      const double x = Values[i];
      if (x < mnInc) mnInc = x, mnIncIdx = i;
      if (x > mxInc) mxInc = x, mxIncIdx = i;
      sumInc += x;
      if (Marks.count(i)) continue;
      if (x < mn) mn = x, mnIdx = i;
      if (x > mx) mx = x, mxIdx = i;
      if (prev >= 0 && !(x > Values[prev])) ascending = false;
      prev = i;
      sum += x;
    }
    ASSERT_EQ(Contents(v), Values);
    ASSERT_EQ(::Marks(v), Marks);
    EXPECT_EQ(v.Minimum(), mn);
    EXPECT_EQ(v.Maximum(), mx);
    EXPECT_EQ(v.MinimumIdx(), mnIdx);
    EXPECT_EQ(v.MaximumIdx(), mxIdx);
    EXPECT_EQ(v.MinimumIncludingOutliers(), mnInc);
    EXPECT_EQ(v.MaximumIncludingOutliers(), mxInc);
    EXPECT_EQ(v.MinimumIdxIncludingOutliers(), mnIncIdx);
    EXPECT_EQ(v.MaximumIdxIncludingOutliers(), mxIncIdx);
    EXPECT_EQ(v.Sum(), sum);
    EXPECT_EQ(v.SumIncludingOutliers(), sumInc);
    // The flag never comes back once cleared, so only "not ascending" is certain.
    if (!ascending) {
      EXPECT_FALSE(v.OnlyAscending());
    }
  }
};

TEST(RtVectorStatistics, IncrementalStatisticsMatchARecountUnderRandomEdits) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    TRtDoubleVector v;
    TModel m;
    std::set<double> used;
    // Distinct integer values: sums are exact and ties cannot occur.
    auto fresh = [&] {
      for (;;) {
        // Draws until it finds a value not drawn before in this round.
        const double x = std::uniform_int_distribution<int>(-1000000, 1000000)(rng);
        if (used.insert(x).second) return x;
      }
    };
    const int steps = 300;
    for (int s = 0; s < steps; ++s) {
      const int n = static_cast<int>(m.Values.size());
      // Ops 0 to 3 append, 4 overwrites, 5 inserts, 6 deletes, 7 marks, 8 unmarks and 9 queries;
      // an empty vector always gets an append, since the other ops need an existing index.
      const int op = std::uniform_int_distribution<int>(0, 9)(rng);
      auto anyIdx = [&] { return std::uniform_int_distribution<int>(0, std::max(n - 1, 0))(rng); };
      std::string step = "round " + std::to_string(round) + " step " + std::to_string(s) + " op " +
                         std::to_string(op);
      if (op <= 3 || n == 0) {
        const double x = fresh();
        v.Add(x);
        m.Values.push_back(x);
      } else if (op == 4) {
        const int i = anyIdx();
        const double x = fresh();
        v.SetValue(i, x);
        m.Values[i] = x;
      } else if (op == 5) {
        // The insert index may equal n, which inserts at the end.
        const int i = std::uniform_int_distribution<int>(0, n)(rng);
        const double x = fresh();
        v.Insert(i, x);
        m.Values.insert(m.Values.begin() + i, x);
        std::set<int> marks;
        // Marks at or after the insertion point move up by one, as the vector's own marks do.
        for (int k : m.Marks) marks.insert(k >= i ? k + 1 : k);
        m.Marks = marks;
      } else if (op == 6) {
        const int i = anyIdx();
        v.Delete(i, true);
        m.Values.erase(m.Values.begin() + i);
        std::set<int> marks;
        // The deleted index loses its mark, and the marks above it move down by one.
        for (int k : m.Marks)
          if (k != i) marks.insert(k > i ? k - 1 : k);
        m.Marks = marks;
      } else if (op == 7) {
        // Mark the newest element (as the loop does) or any element.
        const int i = (s % 2) ? n - 1 : anyIdx();
        v.AddOutlier(i);
        m.Marks.insert(i);
      } else if (op == 8) {
        const int i = anyIdx();
        v.RemoveOutlier(i);
        m.Marks.erase(i);
      } else {
        m.Check(v, step);  // a query in between moves the watermark
        continue;
      }
      // Every seventh step is also checked, in addition to the queries that op 9 makes.
      if (s % 7 == 0) m.Check(v, step);
    }
    m.Check(v, "end of round " + std::to_string(round));
  }
}

// ---- outliers ----------------------------------------------------------------------------------

TEST(RtVectorOutliers, AnOutlierIsKeptButNotCounted) {
  TRtDoubleVector v;
  v.Add(0);
  v.AddOutlier(0);
  // The only element is marked, so nothing is counted, yet the figures that include outliers still
  // see it.
  ExpectEmptyStatistics(v);
  EXPECT_EQ(v.MinimumIncludingOutliers(), 0);
  EXPECT_EQ(v.MaximumIncludingOutliers(), 0);
  EXPECT_EQ(v.MinimumIdxIncludingOutliers(), 0);
  EXPECT_EQ(v.MaximumIdxIncludingOutliers(), 0);
  EXPECT_EQ(v.GetValue(0), 0);
  EXPECT_TRUE(v.IsOutlier(0));
  EXPECT_FALSE(v.IsOutlier(1));
}

TEST(RtVectorOutliers, MarkingACountedElementRecounts) {
  TRtDoubleVector v;
  AppendAll(v, {4, 9, 1});
  EXPECT_EQ(v.Maximum(), 9);
  v.AddOutlier(1);
  // Marking the counted maximum forces a recount: 4 at index 0, with a sum of 4 + 1 = 5.
  EXPECT_EQ(v.Maximum(), 4);
  EXPECT_EQ(v.MaximumIdx(), 0);
  EXPECT_EQ(v.MaximumIncludingOutliers(), 9);
  EXPECT_EQ(v.Sum(), 5);
  EXPECT_EQ(v.SumIncludingOutliers(), 14);
  v.RemoveOutlier(1);
  EXPECT_EQ(v.Maximum(), 9);
  EXPECT_EQ(v.Sum(), 14);
  EXPECT_FALSE(v.AnyOutliers());
}

TEST(RtVectorOutliers, AllElementsOutliersGiveTheEmptyRange) {
  TRtDoubleVector v;
  for (int i = 0; i < 300; ++i) {
    v.Add(i * 0.5);
    v.AddOutlier(i);
    if (i % 50 == 0) ExpectEmptyStatistics(v);  // queried while growing
  }
  ExpectEmptyStatistics(v);
  EXPECT_EQ(v.MinimumIncludingOutliers(), 0);
  // The last value, 299 * 0.5 = 149.5, is the largest.
  EXPECT_EQ(v.MaximumIncludingOutliers(), 149.5);
  EXPECT_EQ(v.MaximumIdxIncludingOutliers(), 299);
  EXPECT_EQ(v.Outliers().Count(), 300);
}

TEST(RtVectorOutliers, TemperaturePatternCountsOnlyMeasuredSlots) {
  // One measured value every third cycle, the others 0 marked as outliers.
  TRtDoubleVector v;
  double sum = 0;
  for (int i = 0; i < 1000; ++i) {
    if (i % 3 == 0) {
      v.Add(700 + i);
      sum += 700 + i;
    } else {
      v.Add(0);
      // Count() - 1 is the index of the value just appended.
      v.AddOutlier(v.Count() - 1);
    }
    if (i % 10 == 0) {
      EXPECT_EQ(v.Minimum(), 700);
    }
  }
  EXPECT_EQ(v.Minimum(), 700);
  EXPECT_EQ(v.Maximum(), 700 + 999);
  EXPECT_EQ(v.Sum(), sum);
  EXPECT_EQ(v.MinimumIncludingOutliers(), 0);
  // The first 0 is at index 1, since index 0 holds 700.
  EXPECT_EQ(v.MinimumIdxIncludingOutliers(), 1);
  EXPECT_TRUE(v.OnlyAscending());  // the measured values ascend; outliers are skipped
}

TEST(RtVectorOutliers, MarksBeyondTheEndApplyOnceTheVectorGrowsThere) {
  TRtDoubleVector v;
  // The mark lies beyond the end and has nothing to apply to yet, so the statistics stay empty.
  v.AddOutlier(200);
  ExpectEmptyStatistics(v);
  for (int i = 0; i < 300; ++i) v.Add(i == 200 ? 1e6 : i);
  EXPECT_TRUE(v.IsOutlier(200));
  EXPECT_EQ(v.Maximum(), 299);
  EXPECT_EQ(v.MaximumIncludingOutliers(), 1e6);
  EXPECT_EQ(v.MaximumIdxIncludingOutliers(), 200);
}

TEST(RtVectorOutliers, MarkingTwiceTellsNobody) {
  TRtDoubleVector v;
  TProbe probe;
  v.AddListener(&probe);
  AppendAll(v, {1, 2});
  probe.Take();
  v.AddOutlier(1);
  // The first mark forces a recount, announced as LastCount:=0; marking again changes nothing, and
  // the mark is stored once.
  EXPECT_EQ(probe.Take(), Notices{"LastCount:=0"});
  v.AddOutlier(1);
  EXPECT_TRUE(probe.Take().empty());
  EXPECT_EQ(v.Outliers().Count(), 1);
  v.RemoveOutlier(0);  // not marked
  EXPECT_TRUE(probe.Take().empty());
  v.SetOutlier(1, true);
  EXPECT_TRUE(probe.Take().empty());
  v.SetOutlier(1, false);
  EXPECT_EQ(probe.Take(), Notices{"LastCount:=0"});
  v.ClearOutlieres();  // no marks
  EXPECT_TRUE(probe.Take().empty());
  v.AddOutlier(0);
  v.AddOutlier(1);
  probe.Take();
  v.ClearOutlieres();
  EXPECT_EQ(probe.Take(), Notices{"LastCount:=0"});
  EXPECT_FALSE(v.IsOutlier(0));
  // With the marks cleared, both values count again: 1 + 2 = 3.
  EXPECT_EQ(v.Sum(), 3);
}

TEST(RtVectorOutliers, MarksKeepTheirOrderAndFollowInsertAndDelete) {
  TRtDoubleVector v;
  AppendAll(v, {1, 2});
  v.AddOutlier(1);
  // Inserting at 0 moves the mark from index 1 to index 2, so it stays with the value 2.
  v.Insert(0, 7);
  EXPECT_EQ(Contents(v), (std::vector<double>{7, 1, 2}));
  EXPECT_TRUE(v.IsOutlier(2));
  EXPECT_FALSE(v.IsOutlier(1));

  TRtDoubleVector w;
  AppendAll(w, {10, 11, 12, 13, 14});
  w.AddOutlier(4);
  w.AddOutlier(1);
  w.AddOutlier(3);
  // Outliers keeps the order of marking (4, 1, 3), not index order.
  EXPECT_EQ(w.Outliers().GetValue(0), 4);
  EXPECT_EQ(w.Outliers().GetValue(1), 1);
  w.Delete(1, false);  // drops mark 1, lowers 4 and 3
  ASSERT_EQ(w.Outliers().Count(), 2);
  EXPECT_EQ(w.Outliers().GetValue(0), 3);
  EXPECT_EQ(w.Outliers().GetValue(1), 2);
  EXPECT_EQ(Contents(w), (std::vector<double>{10, 12, 13, 14}));
  // The marks now sit at 3 and 2, on 14 and 13, so only 10 + 12 = 22 is counted.
  EXPECT_EQ(w.Sum(), 22);
  w.Delete(3, false);
  w.Delete(2, false);
  EXPECT_FALSE(w.AnyOutliers());
  // Deleting the two marked elements removes their marks as well, leaving 10 and 12 with nothing
  // marked.
  EXPECT_EQ(w.Sum(), 22);
  EXPECT_EQ(w.SumIncludingOutliers(), 22);
}

// ---- growth ------------------------------------------------------------------------------------

TEST(RtVectorGrowth, CapacityGrowsInWholeIncrements) {
  TRtDoubleVector v;
  EXPECT_EQ(v.Capacity(), 128);
  EXPECT_EQ(v.Increment(), 128);
  for (int i = 0; i < 127; ++i) v.Add(i);
  EXPECT_EQ(v.Capacity(), 128);
  // The 128th append brings the count up to the capacity, which grows by one increment.
  v.Add(127);  // reaching the capacity grows it
  EXPECT_EQ(v.Capacity(), 256);
  v.SetValue(1000, 1);
  EXPECT_EQ(v.Count(), 1001);
  // SetValue(1000, ...) makes the count 1001; the capacity grows from 256 in steps of 128 until it
  // exceeds the count, reaching 1024, and the untouched slots read 0.
  EXPECT_EQ(v.Capacity(), 1024);
  EXPECT_EQ(v.GetValue(999), 0);  // never-used storage reads 0

  v.SetIncrement(100);
  // An increment below 128 is ignored.
  EXPECT_EQ(v.Increment(), 128);
  v.SetIncrement(1000);
  EXPECT_EQ(v.Increment(), 1000);
  v.SetValue(1151, 2);
  // The count becomes 1152, so one increment of 1000 is added to 1024, giving 2024; growth adds
  // increments to the current capacity and does not round to multiples.
  EXPECT_EQ(v.Capacity(), 2024);
}

TEST(RtVectorGrowth, CapacitySetterRules) {
  TRtDoubleVector v;
  AppendAll(v, {1, 2, 3});
  v.SetCapacity(3);  // not above the count
  EXPECT_EQ(v.Capacity(), 128);
  v.SetCapacity(2);
  EXPECT_EQ(v.Capacity(), 128);
  v.SetCapacity(4);  // shrinks to count + 1
  EXPECT_EQ(v.Capacity(), 4);
  EXPECT_EQ(v.InternalArray().size(), 4u);
  v.Add(4);  // reaches the capacity
  // The append brings the count up to the capacity of 4, which grows to 4 + 128 = 132 while
  // keeping the values.
  EXPECT_EQ(v.Capacity(), 132);
  EXPECT_EQ(Contents(v), (std::vector<double>{1, 2, 3, 4}));
  v.SetCapacity(1000);
  EXPECT_EQ(v.Capacity(), 1000);
}

TEST(RtVectorGrowth, ClearKeepsTheStorage) {
  TRtDoubleVector v;
  TProbe probe;
  v.AddListener(&probe);
  AppendAll(v, {5, 6});
  v.AddOutlier(0);
  v.Clear(false);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.Capacity(), 128);
  EXPECT_FALSE(v.AnyOutliers());
  ExpectEmptyStatistics(v);
  // Clear(false) resets the count and marks but leaves the old values in the storage.
  EXPECT_EQ(v.InternalArray()[1], 6);
  probe.Take();
  // Appending the value left in the slot stores nothing and tells nobody, like a fresh 0.
  v.Add(5);
  EXPECT_EQ(v.Count(), 1);
  // The 5 equals what slot 0 already holds, so no listener is told.
  EXPECT_TRUE(probe.Take().empty());
  TRtDoubleVector fresh;
  TProbe freshProbe;
  fresh.AddListener(&freshProbe);
  fresh.Add(0);
  EXPECT_EQ(fresh.Count(), 1);
  EXPECT_TRUE(freshProbe.Take().empty());
  fresh.Add(0);  // above the watermark now
  EXPECT_EQ(freshProbe.Take(), Notices{"PointsModified"});
}

TEST(RtVectorGrowth, StatisticsStayRightAcrossManyGrowthSteps) {
  TRtDoubleVector v;
  double sum = 0;
  for (int i = 0; i < 400000; ++i) {
    v.Add(i);
    sum += i;
    if (i % 997 == 0) {
      ASSERT_EQ(v.Maximum(), i);
    }
  }
  // Across all the growth steps, the capacity stays a multiple of 128 and lies between count + 1
  // and count + 128.
  EXPECT_EQ(v.Capacity() % 128, 0);
  EXPECT_GT(v.Capacity(), v.Count());
  EXPECT_LE(v.Capacity(), v.Count() + 128);
  EXPECT_EQ(v.Sum(), sum);
  EXPECT_TRUE(v.OnlyAscending());
  EXPECT_EQ(v.GetValue(399999), 399999);
}

// ---- insert and delete -------------------------------------------------------------------------

TEST(RtVectorEdit, InsertCountsTheNewElementAndMovesExtremes) {
  TRtDoubleVector v;
  AppendAll(v, {3, 8, 1});
  EXPECT_EQ(v.Sum(), 12);
  v.Insert(1, 5);  // not an extreme: added to the sums
  // A new value that is neither extreme is counted in place without a recount; the extremes'
  // indexes shift up, 8 from 1 to 2 and 1 from 2 to 3.
  EXPECT_FALSE(v.IsChanged());
  EXPECT_EQ(v.Sum(), 17);
  EXPECT_EQ(v.MaximumIdx(), 2);
  EXPECT_EQ(v.MinimumIdx(), 3);
  v.Insert(0, 20);  // a new maximum
  EXPECT_EQ(v.Maximum(), 20);
  EXPECT_EQ(v.MaximumIdx(), 0);
  EXPECT_EQ(v.Sum(), 37);
  // Inserting at index Count appends, and the new count, 6, is returned.
  EXPECT_EQ(v.Insert(5, 0), 6);  // at the end: an append
  EXPECT_EQ(Contents(v), (std::vector<double>{20, 3, 5, 8, 1, 0}));
  EXPECT_EQ(ErrorText([&] { v.Insert(7, 1); }), "i=7 index out of range");
  EXPECT_EQ(ErrorText([&] { v.Insert(-1, 1); }), "i=-1 index out of range");
}

TEST(RtVectorEdit, DeleteAdjustsSumsOrRecounts) {
  TRtDoubleVector v;
  AppendAll(v, {3, 8, 1, 4});
  EXPECT_EQ(v.Sum(), 16);
  // 3 is neither extreme, so it is subtracted (16 - 3 = 13) and the extremes' indexes shift down.
  v.Delete(0, true);  // not an extreme
  EXPECT_EQ(v.Sum(), 13);
  EXPECT_EQ(v.MaximumIdx(), 0);
  EXPECT_EQ(v.MinimumIdx(), 1);
  // Deleting the maximum 8 recounts over 1 and 4: the maximum is 4 at index 1, with a sum of 5.
  v.Delete(0, true);  // the maximum
  EXPECT_EQ(v.Maximum(), 4);
  EXPECT_EQ(v.MaximumIdx(), 1);
  EXPECT_EQ(v.Sum(), 5);
  // Delete indexes outside the range are ignored without an error.
  v.Delete(2, true);  // beyond the end
  v.Delete(-1, true);
  EXPECT_EQ(Contents(v), (std::vector<double>{1, 4}));
}

// ---- listeners ---------------------------------------------------------------------------------

TEST(RtVectorListeners, EachKindHearsItsNotice) {
  TRtDoubleVector v;
  TProbe series(TRtListenerKind::Series), function(TRtListenerKind::FunctionSeries),
      graph(TRtListenerKind::NonSeries);
  series.YData = &v;
  v.AddListener(&series);
  v.AddListener(&function);
  v.AddListener(&graph);
  EXPECT_EQ(v.RelatedSeries(), (std::vector<IRtVectorListener*>{&series, &function, &graph}));

  v.Add(1);  // values changed (1 differs from the never-used 0)
  EXPECT_EQ(series.Take(), Notices{"PointsModified"});
  // For the same change, the function series hears LastCount:=0 and the non-series listener hears
  // Modified.
  EXPECT_EQ(function.Take(), Notices{"LastCount:=0"});
  EXPECT_EQ(graph.Take(), Notices{"Modified"});

  v.AddOutlier(0);  // recount
  EXPECT_EQ(series.Take(), Notices{"LastCount:=0"});
  EXPECT_EQ(function.Take(), Notices{"LastCount:=0"});
  EXPECT_EQ(graph.Take(), Notices{"Modified"});

  v.Add(2);
  v.Add(3);
  series.Take(), function.Take(), graph.Take();
  v.Insert(1, 9);
  // Only the series whose YData is v hears about its linked markers; the non-series listener hears
  // Modified once for the values and once more.
  EXPECT_EQ(series.Take(), (Notices{"PointsModified", "ValueInsertedLinkedMarkers(1)"}));
  EXPECT_EQ(function.Take(), Notices{"LastCount:=0"});  // not its Y data
  EXPECT_EQ(graph.Take(), (Notices{"Modified", "Modified"}));

  v.Delete(1, true);
  // Delete with true first has the series delete its linked markers; with false (below) it only
  // hears the recount.
  EXPECT_EQ(series.Take(), (Notices{"DeleteLinkedMarkers(1)", "LastCount:=0"}));
  EXPECT_EQ(function.Take(), Notices{"LastCount:=0"});
  EXPECT_EQ(graph.Take(), Notices{"Modified"});
  v.Delete(1, false);
  EXPECT_EQ(series.Take(), Notices{"LastCount:=0"});
  graph.Take(), function.Take();

  v.Clear(true);
  // Clear(true) also clears the series' linked markers; the series kinds hear RangesModified, the
  // other kind Modified.
  EXPECT_EQ(series.Take(), (Notices{"ClearLinkedMarkers", "RangesModified"}));
  EXPECT_EQ(function.Take(), Notices{"RangesModified"});
  EXPECT_EQ(graph.Take(), Notices{"Modified"});
  v.Clear(false);
  EXPECT_EQ(series.Take(), Notices{"RangesModified"});

  TRtDoubleVector other;
  other.AddListener(&series);
  other.AddRange({1.0, 2.0, 3.0});  // one recount for the whole range
  EXPECT_EQ(series.Take(), Notices{"LastCount:=0"});
  EXPECT_EQ(other.Sum(), 6);
}

TEST(RtVectorListeners, AppendingTellsEveryListenerOncePerAppend) {
  TRtDoubleVector v;
  TProbe a, b;
  v.AddListener(&a);
  v.AddListener(&b);
  for (int i = 1; i <= 1000; ++i) v.Add(i);
  // Each of the 1000 values differs from the untouched 0 in its slot, so each append gives each
  // listener one notice.
  EXPECT_EQ(a.Take().size(), 1000u);
  EXPECT_EQ(b.Take().size(), 1000u);
  v.RemoveListener(&a);
  v.Add(5000);
  EXPECT_TRUE(a.Take().empty());
  EXPECT_EQ(b.Take().size(), 1u);
  // Listeners also keep the vectors they are attached to, and RemoveListener clears the link on
  // both sides.
  EXPECT_TRUE(a.ListenedVectors().empty());
  EXPECT_EQ(b.ListenedVectors(), std::vector<TRtCustomDoubleVector*>{&v});
}

TEST(RtVectorListeners, ListenersMayDetachOrDieDuringANotice) {
  TRtDoubleVector v;
  TProbe first, third;
  auto second = std::make_unique<TProbe>();
  v.AddListener(&first);
  v.AddListener(second.get());
  v.AddListener(&third);
  // During the same notice the first probe detaches itself and the second is destroyed; the third
  // must still be told, and only it stays attached.
  first.OnNotice = [&] { v.RemoveListener(&first); };
  second->OnNotice = [&] { second.reset(); };
  v.Add(1);
  EXPECT_EQ(first.Take(), Notices{"PointsModified"});
  EXPECT_EQ(third.Take(), Notices{"PointsModified"});
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(v.RelatedSeries(), std::vector<IRtVectorListener*>{&third});

  // A listener that attaches another during a notice; the newcomer hears the next change.
  TProbe late;
  third.OnNotice = [&] {
    if (late.ListenedVectors().empty()) v.AddListener(&late);
  };
  // A listener attached during a notice is not told of the change already being reported.
  v.Add(2);
  EXPECT_TRUE(late.Take().empty());
  v.Add(3);
  EXPECT_EQ(late.Take(), Notices{"PointsModified"});
  third.OnNotice = nullptr;

  // A listener that writes to the vector from its notice (nested notices).
  TProbe writer;
  v.AddListener(&writer);
  int depth = 0;
  // On its first notice the writer detaches the third probe and appends 100, nesting a second
  // round of notices; depth stops a further append. The count becomes 1, 2, 3, 4, 100 = 5.
  writer.OnNotice = [&] {
    if (depth++ == 0) {
      v.RemoveListener(&third);
      v.Add(100);
    }
  };
  third.Take();
  v.Add(4);
  EXPECT_EQ(v.Count(), 5);
  EXPECT_EQ(v.RelatedSeries(), (std::vector<IRtVectorListener*>{&late, &writer}));
}

TEST(RtVectorLifetime, ListenerDestroyedFirstIsForgotten) {
  TRtDoubleVector v;
  {
    TProbe probe;
    v.AddListener(&probe);
    v.AddListener(&probe);  // bound as X and as Y
    EXPECT_EQ(v.RelatedSeries().size(), 2u);
  }
  // Destroying the probe removed both of its registrations, so the Add and Clear below reach no
  // listener.
  EXPECT_TRUE(v.RelatedSeries().empty());
  v.Add(1);  // must not touch the destroyed listener
  v.Clear(true);
}

TEST(RtVectorLifetime, VectorDestroyedFirstTellsEachListenerOnce) {
  TProbe probe, graph(TRtListenerKind::NonSeries);
  auto v = std::make_unique<TRtDoubleVector>();
  TRtCustomDoubleVector* raw = v.get();
  v->AddListener(&probe);
  v->AddListener(&graph);
  // The probe is registered twice, yet it hears VectorDestroyed once, and both listeners drop the
  // vector from ListenedVectors.
  v->AddListener(&probe);
  probe.OnNotice = [&] { v->RemoveListener(&probe); };
  v.reset();
  EXPECT_EQ(probe.Destroyed, std::vector<TRtCustomDoubleVector*>{raw});
  EXPECT_EQ(graph.Destroyed, std::vector<TRtCustomDoubleVector*>{raw});
  EXPECT_TRUE(probe.ListenedVectors().empty());
  EXPECT_TRUE(graph.ListenedVectors().empty());
}

TEST(RtVectorLifetime, OwnerFreesVectorsAndListenersInEitherOrder) {
  for (bool vectorsFirst : {true, false}) {
    auto owner = std::make_unique<QObject>();
    TProbe* probe = nullptr;
    TRtDoubleVector* x = nullptr;
    TRtDoubleVector* y = nullptr;
    // The creation order decides which dies first when the owner frees its children: the vectors
    // before the probe, or the probe before the vectors.
    if (!vectorsFirst) probe = new TProbe(TRtListenerKind::Series, owner.get());
    x = new TRtDoubleVector(owner.get());
    y = new TRtDoubleVector(owner.get());
    // The name lets findChild find x among the owner's children.
    x->setObjectName("RtDoubleVectorTime");
    if (vectorsFirst) probe = new TProbe(TRtListenerKind::Series, owner.get());
    x->AddListener(probe);
    y->AddListener(probe);
    x->Add(1);
    y->Add(2);
    EXPECT_EQ(owner->findChild<TRtDoubleVector*>("RtDoubleVectorTime"), x);
    owner.reset();  // children go in creation order; ASan checks nothing dangles
  }
}

TEST(RtVectorLifetime, ListenerFreedByAnotherDuringVectorDestruction) {
  // TKiller destroys another listener from inside its own VectorDestroyed notice.
  struct TKiller : TProbe {
    std::unique_ptr<TProbe>* Target = nullptr;
    void VectorDestroyed(TRtCustomDoubleVector* v) override {
      TProbe::VectorDestroyed(v);
      Target->reset();
    }
  };
  auto victim = std::make_unique<TProbe>();
  TKiller killer;
  killer.Target = &victim;
  TProbe survivor;
  TRtDoubleVector other;
  // The victim also listens to another vector, which must forget it when the victim dies; the Add
  // below must not reach it.
  other.AddListener(victim.get());
  {
    TRtDoubleVector v;
    v.AddListener(&killer);
    v.AddListener(victim.get());
    v.AddListener(&survivor);
  }
  EXPECT_EQ(victim, nullptr);
  EXPECT_EQ(survivor.Destroyed.size(), 1u);
  EXPECT_TRUE(other.RelatedSeries().empty());
  other.Add(1);
}

// ---- indexer -----------------------------------------------------------------------------------

TEST(RtIndexer, MirrorsTheReferenceVector) {
  TRtIndexer ix;
  EXPECT_EQ(ix.Count(), 0);
  // Without a reference vector the indexer has count 0, and GetValue(5) reads 0 instead of raising
  // a range error.
  EXPECT_EQ(ix.GetValue(5), 0);
  EXPECT_EQ(ix.Minimum(), 0);
  EXPECT_EQ(ix.Maximum(), 0);
  EXPECT_EQ(ix.MinimumIdx(), -1);
  EXPECT_EQ(ix.MaximumIdx(), -1);
  EXPECT_EQ(ix.MaximumIdxIncludingOutliers(), -1);
  EXPECT_FALSE(ix.IsChanged());

  auto ref = std::make_unique<TRtDoubleVector>();
  ix.SetRefVector(ref.get());
  AppendAll(*ref, {9, 3, 7, 1, 5});
  EXPECT_EQ(ix.Count(), 5);
  EXPECT_TRUE(ix.IsChanged());  // the reference vector's
  EXPECT_EQ(ix.GetValue(3), 3);
  // The indexer's values are the indexes 0 to 4, whatever the reference holds, so the minimum is
  // 0, the maximum 4 and the sum 10.
  EXPECT_EQ(ix.Minimum(), 0);
  EXPECT_EQ(ix.Maximum(), 4);
  EXPECT_EQ(ix.LastCount(), 5);
  EXPECT_EQ(ix.MinimumIdx(), 0);
  EXPECT_EQ(ix.MaximumIdx(), 4);
  EXPECT_EQ(ix.MinimumIdxIncludingOutliers(), 0);
  EXPECT_EQ(ix.MaximumIncludingOutliers(), 4);
  EXPECT_TRUE(ix.OnlyAscending());
  EXPECT_EQ(ix.Sum(), 10);
  EXPECT_EQ(ix.SumIncludingOutliers(), 10);
  // A query on the reference vector clears the changed state that the indexer reports.
  ref->Minimum();
  EXPECT_FALSE(ix.IsChanged());

  // Reads through the base class reach the indexer's values.
  TRtCustomDoubleVector& asVector = ix;
  std::vector<double> seen;
  auto e = asVector.GetEnumerator();
  while (e.MoveNext()) seen.push_back(e.GetCurrent());
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2, 3, 4}));

  // Destroying the reference vector unlinks it from the indexer, which then has count 0.
  ref.reset();
  EXPECT_EQ(ix.RefVector(), nullptr);
  EXPECT_EQ(ix.Count(), 0);
}

TEST(RtIndexer, RefusesEveryWrite) {
  TRtDoubleVector ref;
  ref.Add(1);
  TRtIndexer ix;
  ix.SetRefVector(&ref);
  const std::string text = "TRtIndexer is not supposed to set values!";
  EXPECT_EQ(ErrorText([&] { ix.SetValue(0, 1); }), text);
  EXPECT_EQ(ErrorText([&] { ix.Add(1); }), text);
  EXPECT_EQ(ErrorText([&] { ix.Insert(0, 1); }), text);
  EXPECT_EQ(ErrorText([&] { ix.Delete(0, true); }), text);
  // Each refused write leaves the reference vector's count at 1.
  EXPECT_EQ(ix.Count(), 1);
}

// ---- errors ------------------------------------------------------------------------------------

TEST(RtVectorErrors, ReadingOutsideTheCountRaisesTheRangeError) {
  TRtDoubleVector v;
  AppendAll(v, {1, 2, 3});
  EXPECT_EQ(ErrorText([&] { v.GetValue(3); }), "i=3 index out of range");
  EXPECT_EQ(ErrorText([&] { v.GetValue(-1); }), "i=-1 index out of range");
  EXPECT_EQ(ErrorText([&] { v.SetValue(-2, 0); }), "i=-2 index out of range");
  EXPECT_THROW(v.GetValue(3), ERtRangeError);

  // The plain vector types raise the same range error text.
  TRtIntegerVector iv;
  TRtBooleanVector bv;
  TRtSingleVector sv;
  TRtPointVector pv;
  iv.Add(1);
  EXPECT_EQ(ErrorText([&] { iv.GetValue(1); }), "i=1 index out of range");
  EXPECT_EQ(ErrorText([&] { bv.GetValue(0); }), "i=0 index out of range");
  EXPECT_EQ(ErrorText([&] { sv.GetValue(-1); }), "i=-1 index out of range");
  pv.Add(1, 2);
  EXPECT_EQ(ErrorText([&] { pv.GetX(1); }), "i=1 index out of range");
  EXPECT_EQ(ErrorText([&] { pv.GetY(2); }), "i=2 index out of range");
}

// ---- TRtDoubleVector ---------------------------------------------------------------------------

TEST(RtDoubleVector, PublishedPropertiesGoThroughTheSetters) {
  TRtDoubleVector v;
  EXPECT_FALSE(v.property("PersistentValues").toBool());
  // The property write goes through SetIncrement, so 50, being below 128, is ignored while the
  // write itself succeeds.
  EXPECT_TRUE(v.setProperty("Increment", 50));
  EXPECT_EQ(v.Increment(), 128);
  EXPECT_TRUE(v.setProperty("Increment", 256));
  EXPECT_EQ(v.property("Increment").toInt(), 256);
  EXPECT_TRUE(v.setProperty("Capacity", 10));
  EXPECT_EQ(v.property("Capacity").toInt(), 10);
  v.Add(1);
  EXPECT_TRUE(v.setProperty("Capacity", 1));  // not above the count
  EXPECT_EQ(v.Capacity(), 10);
  EXPECT_FALSE(v.DBData());
}

TEST(RtDoubleVector, AddRangeConvertsEveryForm) {
  TRtDoubleVector v;
  v.SetCapacity(2);
  v.AddRange({1.5L, 2.5L});
  const std::vector<double> doubles{3, -4};
  v.AddRange(doubles);
  const std::vector<float> floats{0.25f};
  v.AddRange(floats);
  const std::vector<std::int32_t> ints{7, -8};
  v.AddRange(ints);
  EXPECT_EQ(Contents(v), (std::vector<double>{1.5, 2.5, 3, -4, 0.25, 7, -8}));
  // Starting from a capacity of 2, one increment is added when the count reaches 2, giving 130,
  // which the seven values never reach.
  EXPECT_EQ(v.Capacity(), 130);
  EXPECT_EQ(v.Minimum(), -8);
  EXPECT_EQ(v.MinimumIdx(), 6);
  // 1.5 + 2.5 + 3 - 4 + 0.25 + 7 - 8 = 2.25.
  EXPECT_EQ(v.Sum(), 2.25);
}

TEST(RtDoubleVector, InternalArrayBecomesTheStorage) {
  TRtDoubleVector v;
  v.Add(100);
  // The array replaces the old value, and its size sets both the count and the capacity, 3.
  v.SetInternalArray({4, 2, 6});
  EXPECT_EQ(v.Count(), 3);
  EXPECT_EQ(v.Capacity(), 3);
  EXPECT_EQ(v.Maximum(), 6);
  EXPECT_EQ(v.Sum(), 12);
  v.Add(1);
  // The append goes beyond the capacity of 3, which grows to 3 + 128 = 131.
  EXPECT_EQ(v.Capacity(), 131);
  v.Delete(3, true);  // the minimum, at the last slot
  EXPECT_EQ(v.Minimum(), 2);
}

TEST(RtDoubleVector, ValuesAreStreamedOnlyWhenPersistent) {
  TRtDoubleVector v;
  AppendAll(v, {1, 2});
  // Values are handed out for streaming only once PersistentValues is set, and ReadStoredValues
  // appends to what is already there.
  EXPECT_FALSE(v.ValuesStored());
  EXPECT_TRUE(v.StoredValues().empty());
  v.SetPersistentValues(true);
  EXPECT_TRUE(v.ValuesStored());
  EXPECT_EQ(v.StoredValues(), (std::vector<double>{1, 2}));
  TRtDoubleVector r;
  r.SetPersistentValues(true);
  EXPECT_FALSE(r.ValuesStored());
  r.ReadStoredValues(v.StoredValues());
  r.ReadStoredValues(std::vector<double>{3});
  EXPECT_EQ(Contents(r), (std::vector<double>{1, 2, 3}));
}

TEST(RtDoubleVector, EnumeratorVisitsEveryElement) {
  TRtDoubleVector v;
  auto empty = v.GetEnumerator();
  EXPECT_FALSE(empty.MoveNext());
  AppendAll(v, {4, 5, 6});
  std::vector<double> seen;
  auto e = v.GetEnumerator();
  while (e.MoveNext()) seen.push_back(e.GetCurrent());
  EXPECT_EQ(seen, (std::vector<double>{4, 5, 6}));
  EXPECT_FALSE(e.MoveNext());
}

// ---- plain vectors -----------------------------------------------------------------------------

TEST(RtPlainVectors, CreateSetsIncrementAndCapacity) {
  // The constructor argument sets both the capacity and the increment; 0 and no argument give 128.
  TRtIntegerVector a(10), b(0), c;
  EXPECT_EQ(a.Capacity(), 10);
  EXPECT_EQ(a.Increment(), 10);
  EXPECT_EQ(b.Capacity(), 128);
  EXPECT_EQ(c.Increment(), 128);
  EXPECT_EQ(a.Count(), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Add(i), i + 1);
  // The tenth append brings the count up to the capacity of 10, which grows by the increment to
  // 20.
  EXPECT_EQ(a.Capacity(), 20);
  a.SetValue(35, 1);
  EXPECT_EQ(a.Count(), 36);
  // The count becomes 36, so the capacity grows from 20 by two increments of 10 to 40.
  EXPECT_EQ(a.Capacity(), 40);
  EXPECT_EQ(a.GetValue(30), 0);
}

TEST(RtPlainVectors, CountAndCapacitySetters) {
  TRtBooleanVector bv(4);
  bv.SetValue(2, true);
  // On the boolean vector, SetCount sets the capacity equal to the new count in both directions;
  // the added slots read false.
  bv.SetCount(10);
  EXPECT_EQ(bv.Count(), 10);
  EXPECT_EQ(bv.Capacity(), 10);
  EXPECT_TRUE(bv.GetValue(2));
  EXPECT_FALSE(bv.GetValue(9));
  bv.SetCount(1);
  EXPECT_EQ(bv.Capacity(), 1);

  TRtIntegerVector iv(4);
  // Asking for 3 leaves the capacity at 4, while asking for 9 raises it.
  iv.SetCapacity(3);
  EXPECT_EQ(iv.Capacity(), 4);
  iv.SetCapacity(4);
  EXPECT_EQ(iv.Capacity(), 4);
  iv.SetCapacity(9);
  EXPECT_EQ(iv.Capacity(), 9);

  TRtSingleVector sv(4);
  sv.SetCapacity(4);
  EXPECT_EQ(sv.Capacity(), 4);
  sv.SetCapacity(5);
  EXPECT_EQ(sv.Capacity(), 5);

  TRtPointVector pv(4);
  // On the point vector, SetCount(6) grows the capacity in increments of 4, to 8.
  pv.SetCount(6);
  EXPECT_EQ(pv.Count(), 6);
  EXPECT_EQ(pv.Capacity(), 8);
  pv.SetCount(2);  // never lowers
  EXPECT_EQ(pv.Count(), 6);
}

TEST(RtPlainVectors, DeleteClearAndPoints) {
  TRtSingleVector sv;
  for (float x : {1.f, 2.f, 3.f}) sv.Add(x);
  sv.Delete(0);
  // Deleting index 5, beyond the end, is ignored.
  sv.Delete(5);
  EXPECT_EQ(sv.Count(), 2);
  EXPECT_EQ(sv.GetValue(0), 2.f);
  sv.Clear();
  EXPECT_EQ(sv.Count(), 0);
  EXPECT_EQ(sv.Capacity(), 128);

  TRtPointVector pv;
  pv.Add(1, 2);
  // SetX beyond the end extends the count to 4; the points in between read 0.
  pv.SetX(3, 7);
  EXPECT_EQ(pv.Count(), 4);
  pv.SetY(3, 8);
  EXPECT_EQ(pv.GetValue(3), (TRtPointF{7, 8}));
  EXPECT_EQ(pv.GetX(1), 0);
  std::vector<TRtPointF> seen;
  auto e = pv.GetEnumerator();
  while (e.MoveNext()) seen.push_back(e.GetCurrent());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (TRtPointF{1, 2}));
}

// The next index without an outlier, against a look at every index: runs within a word, across
// word edges, a whole word, and the end of the set and of the range.
TEST(RtVectorOutliers, NextNonOutlierPassesOverRuns) {
  TRtDoubleVector v;
  std::set<int> out;
  // The marked runs are placed against 64-bit words: 3 to 8 inside the first word, 60 to 199
  // across the edges at 64, 128 and 192, 255 to 256 across the edge at 256, and 320 on its own.
  for (int i = 3; i < 9; ++i) out.insert(i);
  for (int i = 60; i < 200; ++i) out.insert(i);  // across three word edges
  for (int i = 255; i < 257; ++i) out.insert(i);
  out.insert(320);
  for (int i : out) v.AddOutlier(i);
  EXPECT_EQ(v.NextNonOutlier(0, 400), 0);
  // Compared with a walk that gives the first unmarked index from i up to last, or last + 1 when
  // every index there is marked.
  for (int last : {7, 63, 150, 199, 256, 400})
    for (int i = 0; i <= last + 1; ++i) {
      int want = i;
      while (want <= last && out.count(want)) ++want;
      ASSERT_EQ(v.NextNonOutlier(i, last), want) << i << " .. " << last;
    }
  TRtDoubleVector none;
  EXPECT_EQ(none.NextNonOutlier(5, 10), 5);
  // A start beyond last gives last + 1.
  EXPECT_EQ(none.NextNonOutlier(12, 10), 11);
}
