// The data files: every row of the seven data vectors as one fixed-width, semicolon-separated
// line in Windows-1252 with CR LF line ends, written by "Save all" into "Userdata" and appended
// by the hourly autosave into "Userdata/Autosave". No window: the caller shows the message boxes
// and owns the log, the timer and the cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "chart/data/RtVectors.h"
#include "platform/CodePage1252.h"
#include "platform/FormatSettings.h"

// The seven vectors of a row, in file column order after the row number. Row count = count of
// Time; a shorter vector fails the save with its index error.
struct TDataColumns {
  const TRtCustomDoubleVector* Time = nullptr;
  const TRtCustomDoubleVector* Seconds = nullptr;
  const TRtCustomDoubleVector* SensorVoltage = nullptr;
  const TRtCustomDoubleVector* Setpoint = nullptr;
  const TRtCustomDoubleVector* PumpVoltage = nullptr;
  const TRtCustomDoubleVector* PumpCurrent = nullptr;
  const TRtCustomDoubleVector* Temperature = nullptr;  // outliers give an empty field
};

struct TSaveResult {
  bool ok = false;
  std::string errorClass;  // e.g. "EInOutError"; empty on success
  std::string message;
  std::string path;  // the data file, also on failure
  int rowsWritten = 0;
};

// Receives one line (UTF-8) at a time.
using TSaveLine = std::function<void(const std::string& line)>;

// Log and message texts.
inline constexpr const char* kAutosavingText = "Autosaving...";
inline constexpr const char* kSavingAllText = "Saving all data, this may take a while.";
inline constexpr const char* kSaveDoneText = "All done, resuming operation.";
inline constexpr const char* kNoUserdataFolderText = "Could not create 'Userdata' folder";
inline constexpr const char* kNoAutosaveFolderText = "Could not create 'Userdata\\Autosave' folder";

// ---- Lines (bytes in Windows-1252, each ending in CR LF)

// The label of the first column, and the pattern of the date-time column.
inline constexpr std::string_view kDataFileFirstLabel = "Line";
inline constexpr std::string_view kDataFileDateTimePattern = "yy-mm-dd hh:nn:ss:zzz";

// The 171 characters of labels and the CR LF.
std::string DataFileHeader();
// Row i (0-based) of the columns, numbered i + 1. Raises ERtRangeError when a vector is shorter.
std::string DataFileLine(const TDataColumns& columns, int i);
std::string DataFileLine(const TDataColumns& columns, int i, const TFormatSettings& fs);

// ---- Names ("/" separated)

std::string UserdataFolder(const std::string& baseDir);  // baseDir + "/Userdata"
std::string AutosaveFolder(const std::string& baseDir);  // baseDir + "/Userdata/Autosave"
std::string LogsFolder(const std::string& baseDir);      // baseDir + "/Userdata/Logs"
std::string SaveAllFileName(TDateTime now);              // "2024-05-17_14_35.txt"
std::string AutosaveFileName(TDateTime now);             // "2024-05-17_14.txt"
// "zenkar-pro_unsaved_2024-05-17_14_35_07.txt"; n > 1 adds "_<n>" before ".txt".
std::string UnsavedRowsFileName(TDateTime now, int n = 1);
std::string SaveAllPath(const std::string& baseDir, TDateTime now);
std::string AutosavePath(const std::string& baseDir, TDateTime now);

// ---- Saving. Both run on the caller's thread with the process-wide format settings.
//
// log gets the progress lines ("", the opening line, "<n>%" after every row index that is a
// multiple of 500, the closing line); folderMessage the text of a folder that could not be
// created (the caller shows it as a message box; the save goes on and then fails on the file).
// Either may be empty. A failed save leaves no partial data behind: an append is cut back to the
// file's earlier length, a new autosave file is removed, and Save all writes to a temporary file
// that replaces the target only when complete.

// Every row from row 0 into a new file named after now (an earlier file of the same minute is
// replaced).
TSaveResult SaveAll(const std::string& baseDir, const TDataColumns& columns, TDateTime now,
                    const TSaveLine& log, const TSaveLine& folderMessage = {});

// Rows AutosaveStartRow .. count-1 appended to the file of now's hour (created with its header
// when missing). AutosaveStartRow becomes the row count only when the save succeeds.
TSaveResult Autosave(const std::string& baseDir, const TDataColumns& columns, int& AutosaveStartRow,
                     TDateTime now, const TSaveLine& log, const TSaveLine& folderMessage = {});

// Rows firstRow .. count-1 after the header, for rows the data folder could not take: a new file
// in folder (which must exist), readable by the owner alone, named UnsavedRowsFileName(now, n)
// with the first n that names nothing there yet (a random name after 100 of them). Made with
// O_EXCL, so a link or a file planted at such a name in a shared folder is never written. No
// progress lines.
TSaveResult SaveUnsavedRows(const std::string& folder, const TDataColumns& columns, int firstRow,
                            TDateTime now);
// One line (bytes as they stand, line end included) appended to path, the file created with
// header first when it does not exist; durable once it returns ok. A failure leaves the file as
// it was.
TSaveResult AppendLine(const std::string& path, const std::string& header, const std::string& line);
// ---- Writing whole files

// bytes in a new file in folder (which must exist), named name(1), name(2) ... up to name(100),
// the first that names nothing yet, then a name with random letters before its extension; made
// with O_EXCL, so nothing planted at such a name is followed or written. Readable by the owner
// alone when ownerOnly. Durable once it returns ok; path is the file's.
TSaveResult WriteNewFile(const std::string& folder, const std::function<std::string(int n)>& name,
                         const std::string& bytes, bool ownerOnly);

// Appends the next piece of the file's bytes to the buffer, which is written after each piece
// (a few hundred kB make a good piece); false once there are no more (what it appended then
// still counts).
using TNextBytes = std::function<bool(std::string& buffer)>;
// A new file at path, written through a temporary file "<path>.part-<pid>" readable by the owner
// alone, that replaces path (keeping its mode) only when it is complete and durable. A failure
// leaves path as it was.
TSaveResult WriteReplacing(const std::string& path, const TNextBytes& next);

// At the start, before this process writes any: removes the temporary files "<name>.part-<pid>"
// in folder that a process left behind when it was killed while writing, those whose process
// has ended or is another program (this process's own number counts as ended). Returns how
// many went.
int RemoveStalePartFiles(const std::string& folder);

// "Disk full (name)", "File access denied (name)" ... for a failed file operation.
std::string IoErrorText(int err, const std::string& file);

// Test hooks of the data files and the journal; none by default. Set before the files are used.
struct TDataFileHooks {
  // Asked before each write to path: an errno value fails the write with it, 0 lets it go.
  std::function<int(const std::string& path)> WriteError;
  // A save has written row (firstRow <= row < rows) to its file, the buffer already flushed.
  std::function<void(int row, int firstRow, int rows)> AfterRow;
  // An autosave is durable and the journal not yet emptied.
  std::function<void()> AfterAutosave;
  // A data file is about to be read for a review (on the reading thread).
  std::function<void(const std::string& file)> BeforeRead;
};
void SetDataFileHooks(TDataFileHooks hooks);
const TDataFileHooks& DataFileHooks();

// The text of the failure message box: "Manual or automatic save failed.", the time now in the
// short date and long time form, the error class and the message, separated by blank lines.
std::string SaveFailureText(const TSaveResult& result, TDateTime now);
