// Reading the data files back: "Save all" files, autosave hour files and recovered files, as
// the program writes them (header, fixed-width ";" fields, Windows-1252, CR LF) and as people
// edit them (LF line ends, extra blanks, a trailing ";", no header, a decimal comma, "." between
// the time fields). The parser is a pure function from bytes to rows that holds at most one
// line of bounded length; the joiner tells the runs apart and puts each run's rows in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/DataFiles.h"
#include "datafiles/RunVectors.h"

// Rows in columns, in the order of the file's fields after the row number.
struct TDataRows {
  std::vector<int64_t> Row;  // the row number the file gives (1 = first row of its run)
  std::vector<double> Time;  // date-time, days
  std::vector<double> Seconds;
  std::vector<double> SensorVoltage;
  std::vector<double> Setpoint;
  std::vector<double> PumpVoltage;
  std::vector<double> PumpCurrent;
  std::vector<double> Temperature;  // NaN: missing (an empty field)

  size_t Count() const { return Row.size(); }
  void Reserve(size_t n);
  // Gives back spare capacity beyond a few percent.
  void Trim();
};

// The lines that could not be read: how many, and where the first one is and why.
struct TSkippedLines {
  int64_t Count = 0;
  std::string File;  // as the caller named it
  int64_t Line = 0;  // 1-based
  std::string Reason;
};

// "Left out 3 lines that could not be read; the first is line 12 of <file>: <reason>.";
// empty when none.
std::string SkippedLinesText(const TSkippedLines& skipped);

// Parses one file's bytes fed in pieces of any size. Blank lines and header lines (first
// field "Line") are passed over; every other line that is not a data line is counted in
// skipped. A line longer than kMaxLine is dropped as it streams by.
class TDataFileParser {
 public:
  static constexpr size_t kMaxLine = 1 << 16;

  TDataFileParser(TDataRows& rows, TSkippedLines& skipped, std::string file);
  void Feed(std::string_view bytes);
  // As Feed of more than kMaxLine NUL bytes (a hole of a sparse file), without them.
  void SkipHole();
  // The last line when it has no line end: read, unless it is one of the program's lines cut
  // in its last field.
  void Finish();
  // Bytes of an unfinished line kept between pieces; never above kMaxLine.
  size_t HeldBytes() const { return fPartial.size(); }

 private:
  // One line without its LF; ended: it had one.
  void EndLine(std::string_view line, bool ended);
  void Skip(int64_t line, std::string reason);

  TDataRows& fRows;
  TSkippedLines& fSkipped;
  std::string fFile;
  std::string fPartial;
  int64_t fLine = 0;  // lines ended so far
  bool fOverlong = false;
  bool fStart = true;  // nothing fed yet (a byte-order mark may come)
};

// The bytes of one file as rows (appended to rows).
void ParseDataFile(std::string_view bytes, TDataRows& rows, TSkippedLines& skipped,
                   const std::string& file = {});

// The runs of joined rows, in order: run k holds the rows from First[k] up to First[k + 1].
struct TRunSpans {
  std::vector<size_t> First;  // ascending, from 0
  std::vector<double> Start;  // the run's start: the date-time of its row 1, to the second

  size_t Count() const { return First.size(); }
  size_t RunOf(size_t row) const;  // row below the row count
};

// Tells the runs apart and orders the rows: a row's run starts at its date-time less its
// elapsed seconds (both from the same clock, so this holds across a clock set back, as at the
// end of summer time); rows whose starts lie within a second are one run. Runs go in the order
// of their starts, the rows of a run by row number (rows of equal keys keep their order). Of
// rows of one run with the same row number and date-time only the first is kept. Returns how
// many were left out.
size_t JoinRows(TDataRows& rows, TRunSpans* runs = nullptr);

// Row numbers of joined rows as runs that count up by one: a whole run of a program costs a
// few bytes instead of eight a row.
class TRowNumbers {
 public:
  void Assign(const std::vector<int64_t>& rows);
  int64_t At(size_t i) const;  // i below Count()
  size_t Count() const { return fCount; }
  size_t Runs() const { return fStarts.size(); }

 private:
  std::vector<size_t> fStarts;   // index of each run's first row, ascending
  std::vector<int64_t> fFirsts;  // its number
  size_t fCount = 0;
};

// ---- Files

// The data files the paths name: a file as it stands, a folder by its files whose names end
// in ".txt" (not its sub-folders), in name order. False with "Cannot read <path>: <reason>" in
// error when a path or file cannot be opened for reading, is not a regular file (a pipe or a
// device, which could keep a reading waiting for ever) or a folder has no data file.
bool ListDataFiles(const std::vector<std::string>& paths, std::vector<std::string>& files,
                   std::string& error);

// Shared with a reading thread: bytes read so far of the total, and a request to stop.
struct TReadProgress {
  std::atomic<int64_t> Done{0};
  std::atomic<int64_t> Total{0};
  std::atomic<bool> Cancel{false};
};

struct TDataRead {
  bool Ok = false;
  bool Cancelled = false;
  std::string Error;               // "Cannot read <path>: <reason>"
  std::vector<std::string> Files;  // the files read, in name order of each folder
  TDataRows Rows;                  // joined
  TRunSpans Runs;
  TSkippedLines Skipped;
  size_t Duplicates = 0;
};

// Rows held at most before the first row is read, whatever size the files claim.
inline constexpr size_t kMostRowsReserved = size_t(1) << 20;

// Reads the files and folders read-only and joins their rows. progress may be null. Not Ok, with
// the reason, also when memory runs out ("Cannot read <file>: not enough memory") and when not
// one line was a data row but some were left out (an empty file or only headers is Ok). The holes
// of a sparse file are passed over, not read.
TDataRead ReadDataFiles(const std::vector<std::string>& paths, TReadProgress* progress = nullptr);

// Moves the rows into the seven vectors, which must be empty: a missing temperature becomes a
// 0 marked as outlier, as in the live vectors. rows keeps its row numbers only.
void MoveRowsInto(TDataRows& rows, const TGraphVectors& vectors);

// The vectors as the data files take them.
TDataColumns ColumnsOf(const TGraphVectors& vectors);
// A copy of the rows of the vectors, numbered by numbers (a missing temperature NaN).
TDataRows RowsOf(const TGraphVectors& vectors, const TRowNumbers& numbers);

// ---- Export for analysis: RFC 4180 CSV, comma-separated, decimal point, CR LF, one header line;
// the time in ISO 8601 local time with milliseconds, a missing temperature empty, and the start
// of the row's run in ISO 8601 to the second.

// "row,time,seconds,sensor_voltage_V,setpoint_V,pump_voltage_V,pump_current_A,temperature_C,run"
std::string CsvHeader();
// Row i.
std::string CsvLine(const TDataRows& rows, const TRunSpans& runs, size_t i);
// Every row into a new file at path (an earlier one is replaced only when the export is
// complete). Refused when path is one of inputs, the files the rows were read from: "One of the
// data files read (<name>)".
TSaveResult ExportCsv(const std::string& path, const TDataRows& rows, const TRunSpans& runs,
                      const std::vector<std::string>& inputs = {});
