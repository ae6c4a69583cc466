/*
 * Keeps the summary lines of one program run and writes them to its file. Append queues a line and
 * calls Write, which hands every waiting line to AppendLine and empties the queue only on success,
 * so a failed line is tried again with the next one. Finish makes one last attempt and then writes
 * the queue to a new file in the fallback folder. fOutcome only ever rises, so it keeps the worst
 * result across runs.
 */
#include "program/SummaryFile.h"

#include <algorithm>

#include "common/_Common2.h"
#include "datafiles/DataFiles.h"
#include "platform/CodePage1252.h"
#include "platform/FileSystem.h"
#include "program/ProgramSummary.h"

namespace {

// Each line is converted to Windows-1252 and ended with CR LF.
std::string FileText(const std::string& line) {
  return Utf8ToCp1252(line) + "\r\n";
}

}  // namespace

std::string SummaryFileName(TDateTime start, int n) {
  const std::string name = SaveAllFileName(start);
  // For n > 1, the last four characters (".txt") are cut and "_<n>.txt" is added:
  // "2024-05-17_14_35.txt" with n 2 gives "2024-05-17_14_35_2.txt".
  return n > 1 ? name.substr(0, name.size() - 4) + "_" + std::to_string(n) + ".txt" : name;
}

void TSummaryFile::BeginNew(const std::string& folder, TDateTime start) {
  fUnwritten.clear();
  MakeFolder(folder.substr(0, folder.rfind('/')));
  MakeFolder(folder);
  const TSaveResult r = WriteNewFile(
      folder, [start](int n) { return SummaryFileName(start, n); }, FileText(SummaryHeader()),
      false);
  // When no new file could be made, fPath still names the first candidate, so the first Append
  // fails there and logs its line.
  fPath = r.ok ? r.path : folder + "/" + SummaryFileName(start);
}

void TSummaryFile::Resume(const std::string& path) {
  fUnwritten.clear();
  fPath = path;
}

std::string TSummaryFile::UnwrittenText() const {
  std::string lines;
  for (const std::string& l : fUnwritten) lines += FileText(l);
  return lines;
}

// The header goes with each attempt; fMessage is overwritten by every attempt, successful or not.
bool TSummaryFile::Write() {
  const TSaveResult r = AppendLine(fPath, FileText(SummaryHeader()), UnwrittenText());
  if (r.ok) fUnwritten.clear();
  fMessage = r.message;
  return r.ok;
}

void TSummaryFile::Append(const std::string& line, bool more) {
  fUnwritten.push_back(line);
  if (Write()) return;
  AddToLog("Program summary not written: " + fMessage +
           (more ? "; its line waits for the next step." : "."));
  AddToLog("Program summary line: " + line);
}

void TSummaryFile::Finish(const std::string& fallbackFolder) {
  // Returns at once when nothing waits or the retry succeeds.
  if (fUnwritten.empty() || Write()) return;
  const TDateTime now = Now();
  // The fallback name is dated now, not at the program's start.
  const TSaveResult r = WriteNewFile(
      fallbackFolder, [now](int n) { return "zenkar-pro_summary_" + SummaryFileName(now, n); },
      FileText(SummaryHeader()) + UnwrittenText(), true);
  const TSummaryOutcome outcome = r.ok ? TSummaryOutcome::Elsewhere : TSummaryOutcome::Lost;
  fOutcome = std::max(fOutcome, outcome);
  AddToLog(r.ok ? "Program summary lines written to " + r.path + " instead of " + fPath + "."
                : "Program summary lines lost: " + fMessage + "; the fallback file in " +
                      fallbackFolder + " failed too: " + r.message + ".");
  // Cleared even when the fallback fails: each waiting line was already logged in full when its
  // own Append failed.
  fUnwritten.clear();
}
