// What the close does with rows the closing save could not write, and how long a close after a
// termination signal may take. Decisions and texts only; the window and the signal handling act
// on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// After SIGTERM, SIGINT or SIGHUP the program has ended within this many seconds.
inline constexpr int kCloseBoundSeconds = 15;
// Of that, the close waits this long for a running cycle (and for abandoned ones); the rest is
// left for the closing save and its fallback.
inline constexpr int64_t kCloseCycleWaitMs = 10000;

// Exit codes of a run that got as far as its window (1 and 2 end it before).
inline constexpr int kExitSaved = 0;          // every row is in the data folder
inline constexpr int kExitRowsElsewhere = 3;  // rows the data folder did not take are elsewhere
inline constexpr int kExitRowsLost = 4;       // rows are lost, or the close was cut short

enum class TCloseOutcome { Saved, RowsElsewhere, RowsLost };
int CloseExitCode(TCloseOutcome outcome);

// The rows of the run at the close.
struct TUnsavedRows {
  int Rows = 0;           // rows of the run
  int SavedRows = 0;      // rows 0 .. SavedRows-1 are in the autosave files
  int JournaledRows = 0;  // rows 0 .. JournaledRows-1 are in the crash journal or autosave files
};
// Rows not in the autosave files.
int UnsavedCount(const TUnsavedRows& rows);
// Of those, the rows the crash journal holds (the next start in the data folder recovers them).
int JournaledUnsavedCount(const TUnsavedRows& rows);
// Rows lost when the program ends without writing them anywhere.
int LostOnClose(const TUnsavedRows& rows);
// The outcome when no file took the unsaved rows.
TCloseOutcome OutcomeWithoutFile(const TUnsavedRows& rows);

// The system's temporary folder from the value of $TMPDIR (null: unset): the variable when it
// names an absolute path (whether or not that exists), otherwise "/tmp".
std::string TemporaryFolder(const char* tmpdir);

// "1 row", "5 rows".
std::string RowsText(int n);

// What failed, for the texts below: "<message> in <folder of path>".
std::string ClosingSaveFailure(const std::string& message, const std::string& path);

// The operator's choices when the closing save fails, in the order of the buttons.
enum class TCloseChoice { TryAgain, SaveToFolder, CloseAnyway, NoAnswer };
// The captions: "Try again", "Save to a folder...", "Close anyway (<n> rows lost)".
std::vector<std::string> CloseChoiceButtons(const TUnsavedRows& rows);
// The answer to the question by the index of the button pressed; anything else is NoAnswer.
TCloseChoice CloseChoiceOf(int button);
std::string CloseQuestionText(const TUnsavedRows& rows, const std::string& failure);

// The log and operator texts of each way the close ends with unsaved rows.
std::string RowsWrittenElsewhereText(const TUnsavedRows& rows, const std::string& failure,
                                     const std::string& path);
std::string RowsNotWrittenText(const TUnsavedRows& rows, const std::string& failure,
                               const std::string& folder, const std::string& message);
std::string ClosedAnywayText(const TUnsavedRows& rows);

// The wait for a running cycle during the close: the log line when the close gives it up,
// empty while it keeps waiting. cycleLimitMs <= 0: no limit of its own; sinceSignalMs < 0: no
// termination signal.
std::string GiveUpCycleOnClose(int32_t cycle, int64_t cycleElapsedMs, int64_t cycleLimitMs,
                               int64_t sinceSignalMs);
// Whether the close stops waiting for abandoned cycles.
bool CloseWaitOver(int64_t sinceSignalMs);
