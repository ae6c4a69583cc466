/*
 * Turns a run's row counts at its close into exit codes, counts of unsaved, journaled and lost
 * rows, and the operator's question, button captions and log texts. The texts call the same
 * counting helpers, so they agree on the numbers they quote. GiveUpCycleOnClose and CloseWaitOver
 * decide when the close stops waiting for a cycle.
 */
#include "cell/CloseRules.h"

#include <algorithm>

#include "cell/CycleScheduler.h"

int CloseExitCode(TCloseOutcome outcome) {
  switch (outcome) {
    case TCloseOutcome::Saved:
      return kExitSaved;
    case TCloseOutcome::RowsElsewhere:
      return kExitRowsElsewhere;
    case TCloseOutcome::RowsLost:
      break;
  }
  // RowsLost breaks out of the switch to this return, so a value outside the three enumerators
  // also yields kExitRowsLost.
  return kExitRowsLost;
}

int UnsavedCount(const TUnsavedRows& rows) {
  return std::max(0, rows.Rows - rows.SavedRows);
}

int JournaledUnsavedCount(const TUnsavedRows& rows) {
  // Journaled rows beyond Rows are clipped before subtracting: Rows 10, SavedRows 4, JournaledRows
  // 12 gives min(10, 12) - 4 = 6.
  return std::max(0, std::min(rows.Rows, rows.JournaledRows) - rows.SavedRows);
}

int LostOnClose(const TUnsavedRows& rows) {
  // A row survives when either the autosave files or the journal hold it, so the larger prefix
  // counts: Rows 10, SavedRows 4, JournaledRows 7 loses 3.
  return std::max(0, rows.Rows - std::max(rows.SavedRows, rows.JournaledRows));
}

TCloseOutcome OutcomeWithoutFile(const TUnsavedRows& rows) {
  return LostOnClose(rows) > 0 ? TCloseOutcome::RowsLost : TCloseOutcome::RowsElsewhere;
}

std::string TemporaryFolder(const char* tmpdir) {
  // A null, empty or relative value falls back to /tmp; trailing slashes are then dropped, but the
  // root itself is kept, so "/tmp/" becomes "/tmp" and "/" stays "/".
  std::string dir = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string RowsText(int n) {
  return std::to_string(n) + (n == 1 ? " row" : " rows");
}

std::string ClosingSaveFailure(const std::string& message, const std::string& path) {
  // A path with no slash names a file in the working folder, reported as "."; "/data/run.csv"
  // gives "<message> in /data".
  const size_t slash = path.rfind('/');
  return message + " in " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash));
}

std::vector<std::string> CloseChoiceButtons(const TUnsavedRows& rows) {
  return {"Try again", "Save to a folder...",
          "Close anyway (" + RowsText(LostOnClose(rows)) + " lost)"};
}

TCloseChoice CloseChoiceOf(int button) {
  switch (button) {
    case 0:
      return TCloseChoice::TryAgain;
    case 1:
      return TCloseChoice::SaveToFolder;
    case 2:
      return TCloseChoice::CloseAnyway;
    default:
      return TCloseChoice::NoAnswer;
  }
}

namespace {

// " 3 rows stay in the crash journal; ..." when the journal holds unsaved rows.
std::string JournalNote(const TUnsavedRows& rows) {
  const int held = JournaledUnsavedCount(rows);
  if (held == 0) return std::string();
  return " " + RowsText(held) +
         " stay in the crash journal; the next start with this data folder recovers them.";
}

}  // namespace

std::string CloseQuestionText(const TUnsavedRows& rows, const std::string& failure) {
  const int unsaved = UnsavedCount(rows);
  return "The closing save failed: " + failure + ".\n\n" + RowsText(unsaved) + " of this run " +
         (unsaved == 1 ? "is" : "are") + " not in a data file." + JournalNote(rows) +
         "\n\nTry again, save them to a folder of your choice, or close without them.";
}

std::string RowsWrittenElsewhereText(const TUnsavedRows& rows, const std::string& failure,
                                     const std::string& path) {
  return "The closing save failed (" + failure + "); " + RowsText(UnsavedCount(rows)) +
         " written to " + path + " instead.";
}

std::string RowsNotWrittenText(const TUnsavedRows& rows, const std::string& failure,
                               const std::string& folder, const std::string& message) {
  return "The closing save failed (" + failure + "), and " + RowsText(UnsavedCount(rows)) +
         " could not be written to " + folder + " either (" + message +
         "): " + RowsText(LostOnClose(rows)) + " lost." + JournalNote(rows);
}

std::string ClosedAnywayText(const TUnsavedRows& rows) {
  return "Closed without saving: " + RowsText(LostOnClose(rows)) + " lost." + JournalNote(rows);
}

std::string GiveUpCycleOnClose(int32_t cycle, int64_t cycleElapsedMs, int64_t cycleLimitMs,
                               int64_t sinceSignalMs) {
  // The cycle's own limit is checked first, so when both apply the log line names that limit; a
  // negative sinceSignalMs never reaches kCloseCycleWaitMs.
  if (cycleLimitMs > 0 && cycleElapsedMs > cycleLimitMs) return AbandonedText(cycle, cycleLimitMs);
  if (CloseWaitOver(sinceSignalMs))
    return "Cycle " + std::to_string(cycle) + " abandoned: the program must end within " +
           std::to_string(kCloseBoundSeconds) + " s of the termination signal.";
  return std::string();
}

bool CloseWaitOver(int64_t sinceSignalMs) {
  return sinceSignalMs >= kCloseCycleWaitMs;
}
