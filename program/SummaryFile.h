// The summary file of a program run, a line per finished step. Each program gets a new file
// named after its start ("2024-05-17_14_35.txt", "..._2.txt" when a program of the same minute
// has one); a resumed program goes on in its own. A line that cannot be written is logged and
// waits for the next step; when the program ends the waiting lines are tried once more, then
// written to a new private file in the fallback folder.
#pragma once

#include <string>
#include <vector>

#include "platform/FormatSettings.h"

// Where the summary's lines ended up, the worst of the programs run.
enum class TSummaryOutcome { Written, Elsewhere, Lost };

// "2024-05-17_14_35.txt"; n > 1 adds "_<n>" before ".txt".
std::string SummaryFileName(TDateTime start, int n = 1);

class TSummaryFile {
 public:
  // A new file in folder (created when missing) for a program started at start, made now with
  // the header; when it cannot be made, the first name, on which the first line fails.
  void BeginNew(const std::string& folder, TDateTime start);
  void Resume(const std::string& path);
  const std::string& Path() const { return fPath; }
  // Appends a line (without line end) and any that wait; more: a step follows that will try it
  // again.
  void Append(const std::string& line, bool more);
  // The program has ended: the waiting lines once more, then a private file in fallbackFolder.
  void Finish(const std::string& fallbackFolder);
  TSummaryOutcome Outcome() const { return fOutcome; }

 private:
  bool Write();
  // The waiting lines as the file takes them.
  std::string UnwrittenText() const;

  std::string fPath;
  std::string fMessage;  // why the last write failed
  std::vector<std::string> fUnwritten;
  TSummaryOutcome fOutcome = TSummaryOutcome::Written;
};
