// What the close does with rows it could not save, and when it stops waiting for a cycle.
#include <gtest/gtest.h>

#include "cell/CloseRules.h"
#include "cell/CycleScheduler.h"

namespace {

// Each case is read as Rows/SavedRows/JournaledRows, as the trace prints them. Unsaved is Rows
// minus SavedRows. Journaled counts only journal rows past the saved ones, up to Rows, so {5, 0,
// 9} gives 5 and {5, 3, 1} gives 0. Lost is the rest: {5, 2, 4} gives 3 - 2 = 1.
TEST(CloseRules, UnsavedJournaledAndLostRows) {
  struct Case {
    TUnsavedRows rows;
    int unsaved, journaled, lost;
    TCloseOutcome withoutFile;
  };
  const Case cases[] = {
      {{5, 2, 2}, 3, 0, 3, TCloseOutcome::RowsLost},       // journal not written
      {{5, 2, 5}, 3, 3, 0, TCloseOutcome::RowsElsewhere},  // the journal holds them all
      {{5, 2, 4}, 3, 2, 1, TCloseOutcome::RowsLost},       // all but the last
      {{5, 3, 1}, 2, 0, 2, TCloseOutcome::RowsLost},       // journal behind the autosave
      {{5, 5, 5}, 0, 0, 0, TCloseOutcome::RowsElsewhere},
      {{5, 0, 9}, 5, 5, 0, TCloseOutcome::RowsElsewhere},  // never more than the run has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.rows.Rows << "/" << c.rows.SavedRows << "/" << c.rows.JournaledRows);
    EXPECT_EQ(UnsavedCount(c.rows), c.unsaved);
    EXPECT_EQ(JournaledUnsavedCount(c.rows), c.journaled);
    EXPECT_EQ(LostOnClose(c.rows), c.lost);
    // Without a file the outcome is RowsLost as soon as one row is lost and RowsElsewhere
    // otherwise, even when nothing is unsaved, as with {5, 5, 5}.
    EXPECT_EQ(OutcomeWithoutFile(c.rows), c.withoutFile);
  }
  EXPECT_EQ(CloseExitCode(TCloseOutcome::Saved), 0);
  EXPECT_EQ(CloseExitCode(TCloseOutcome::RowsElsewhere), 3);
  EXPECT_EQ(CloseExitCode(TCloseOutcome::RowsLost), 4);
}

TEST(CloseRules, TheQuestionItsButtonsAndTheAnswers) {
  const TUnsavedRows rows{5, 2, 4};
  // The failure text keeps the message and names only the folder of the path it failed on.
  const std::string failure = ClosingSaveFailure("Disk full (2024-05-17_14.txt)",
                                                 "/lab/Userdata/Autosave/2024-05-17_14.txt");
  EXPECT_EQ(failure, "Disk full (2024-05-17_14.txt) in /lab/Userdata/Autosave");
  EXPECT_EQ(CloseQuestionText(rows, failure),
            "The closing save failed: Disk full (2024-05-17_14.txt) in /lab/Userdata/Autosave."
            "\n\n3 rows of this run are not in a data file. 2 rows stay in the crash journal; "
            "the next start with this data folder recovers them.\n\nTry again, save them to a "
            "folder of your choice, or close without them.");
  // With {5, 4, 4} one row is unsaved and none is journaled, so the wording is singular and the
  // journal sentence is left out.
  EXPECT_NE(CloseQuestionText({5, 4, 4}, failure)
                .find("\n\n1 row of this run is not in a data "
                      "file.\n\n"),
            std::string::npos);
  // From {5, 2, 4}, one of three unsaved rows would be lost, and the last button says so.
  EXPECT_EQ(CloseChoiceButtons(rows), (std::vector<std::string>{"Try again", "Save to a folder...",
                                                                "Close anyway (1 row lost)"}));
  EXPECT_EQ(CloseChoiceOf(0), TCloseChoice::TryAgain);
  EXPECT_EQ(CloseChoiceOf(1), TCloseChoice::SaveToFolder);
  EXPECT_EQ(CloseChoiceOf(2), TCloseChoice::CloseAnyway);
  // Indexes follow the buttons' order; any other index is NoAnswer.
  EXPECT_EQ(CloseChoiceOf(-1), TCloseChoice::NoAnswer);
  EXPECT_EQ(CloseChoiceOf(3), TCloseChoice::NoAnswer);
}

TEST(CloseRules, WhatTheOperatorIsToldAtTheEnd) {
  const std::string failure = "Path not found (x.txt) in /lab/Userdata/Autosave";
  EXPECT_EQ(RowsWrittenElsewhereText({7, 6, 6}, failure, "/tmp/u.txt"),
            "The closing save failed (Path not found (x.txt) in /lab/Userdata/Autosave); 1 row "
            "written to /tmp/u.txt instead.");
  EXPECT_EQ(RowsNotWrittenText({7, 0, 0}, failure, "/tmp", "Disk full (u.txt)"),
            "The closing save failed (Path not found (x.txt) in /lab/Userdata/Autosave), and 7 "
            "rows could not be written to /tmp either (Disk full (u.txt)): 7 rows lost.");
  // {7, 2, 7}: five rows are unsaved, all of them in the journal, so none is lost.
  EXPECT_EQ(ClosedAnywayText({7, 2, 7}),
            "Closed without saving: 0 rows lost. 5 rows stay in the crash journal; the next "
            "start with this data folder recovers them.");
}

TEST(CloseRules, TheTemporaryFolder) {
  // Null, empty and relative values fall back to /tmp, and a trailing slash is dropped.
  EXPECT_EQ(TemporaryFolder(nullptr), "/tmp");
  EXPECT_EQ(TemporaryFolder(""), "/tmp");
  EXPECT_EQ(TemporaryFolder("scratch"), "/tmp");  // not absolute
  EXPECT_EQ(TemporaryFolder("/scratch/ana/"), "/scratch/ana");
  EXPECT_EQ(TemporaryFolder("/nonexistent"), "/nonexistent");  // writing there fails and is told
}

// Each case is the cycle's elapsed ms, its limit and the ms since the signal. Going past the limit
// gives up the cycle (120001 against 120000); limit 0 means no limit; 10000 ms after a signal
// gives up whatever the limit.
TEST(CloseRules, TheCloseGivesUpACycleAtItsLimitOrTenSecondsAfterASignal) {
  struct Case {
    int64_t elapsed, limit, sinceSignal;
    bool givesUp;
  };
  const Case cases[] = {
      {120000, 120000, -1, false}, {120001, 120000, -1, true},  {999999, 0, -1, false},
      {5000, 120000, 9999, false}, {5000, 120000, 10000, true}, {5000, 0, 10000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.elapsed << " " << c.limit << " " << c.sinceSignal);
    EXPECT_EQ(!GiveUpCycleOnClose(12, c.elapsed, c.limit, c.sinceSignal).empty(), c.givesUp);
  }
  // When both hold, the limit's text is the one given.
  EXPECT_EQ(GiveUpCycleOnClose(12, 120001, 120000, 10000), AbandonedText(12, 120000));
  EXPECT_EQ(GiveUpCycleOnClose(12, 5000, 120000, 10000),
            "Cycle 12 abandoned: the program must end within 15 s of the termination signal.");
  EXPECT_FALSE(CloseWaitOver(-1));
  EXPECT_FALSE(CloseWaitOver(9999));
  EXPECT_TRUE(CloseWaitOver(10000));
}

}  // namespace
