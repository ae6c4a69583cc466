// Program summary files read back by column name, and the isotherms they hold: each step's
// log10 pO2 against δ (or, without a sample mass, the sample's oxygen summed over the run), at
// the temperature of its furnace set-point or, in files without one, of the run's steps. Older
// files, with fewer columns, are read as well. Pure: bytes in, rows and points out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/DataFiles.h"
#include "program/Thermodynamics.h"

// A summary of a few thousand steps is some hundred kilobytes; anything near this is not one.
inline constexpr size_t kMaxSummaryBytes = size_t(4) << 20;

// Column names as the header gives them ("MeanTemperature(ºC)", UTF-8).
inline constexpr const char* kSummaryStep = "Step";
inline constexpr const char* kSummaryEndReason = "EndReason";
inline constexpr const char* kSummaryTemperature = "MeanTemperature(ºC)";
inline constexpr const char* kSummaryPO2 = "pO2(bar)";
inline constexpr const char* kSummaryLog10PO2 = "log10pO2";
inline constexpr const char* kSummarySampleOxygen = "SampleOxygen(umol)";
inline constexpr const char* kSummaryDelta = "Delta";
inline constexpr const char* kSummaryFurnaceSetpoint = "FurnaceSetpoint(ºC)";

struct TSummaryTable {
  std::vector<std::string> Columns;  // of the first header
  // The fields of each line under its header's names (trimmed, UTF-8); a field the line lacks
  // is empty.
  std::vector<std::vector<std::string>> Rows;
  // The run of each row, from 0: a header line inside the file starts the next run.
  std::vector<int> Run;
  int Runs = 0;

  // Index of the named column; -1 when the file has none.
  int Column(std::string_view name) const;
  // The field of row under the named column; empty when there is none.
  const std::string& Field(size_t row, std::string_view name) const;
};

struct TSummaryRead {
  bool Ok = false;
  std::string Error;  // "<file>: <reason>" when not Ok
  TSummaryTable Table;
  std::vector<std::string> Notes;  // lines left out
};

// Windows-1252 as written, or UTF-8 (a byte-order mark, or text that is valid UTF-8); LF or
// CR LF; blank lines passed over. Not Ok when the first line that is not blank is no summary
// header (its first field "Step"), or a later header names other columns.
TSummaryRead ParseSummary(std::string_view bytes, const std::string& file);
// The file read (refused above kMaxSummaryBytes, or when it is no regular file) and parsed.
TSummaryRead ReadSummaryFile(const std::string& path);

// One isotherm of a run: the steps at one furnace set-point (a file without set-points: the
// whole run), in the order of the file.
struct TIsothermStep {
  int Step = 0;
  double TemperatureC = 0;  // of the step; NaN when unknown
  double PO2Bar = 0;
  double Log10PO2 = 0;
  double SampleOxygenUmol = 0;  // summed over the run up to and with this step
  double Delta = 0;             // NaN when the summary has none
};

struct TIsothermRun {
  std::string Name;         // the file's name, "#2" ... after it for a second run in it
  double TemperatureC = 0;  // the set-point, or the mean of the steps; NaN when none
  bool HasDelta = false;    // every step has δ (else the cumulative sample oxygen is shown)
  std::vector<TIsothermStep> Steps;
};

// The isotherms of a table. A file without pO2 carries none (a note says so); a step without
// pO2 or sample oxygen, or one stopped, skipped or interrupted (not at equilibrium), is left out
// of its isotherm with a note, its oxygen still counting in the sum.
std::vector<TIsothermRun> IsothermRuns(const TSummaryTable& table, const std::string& name,
                                       std::vector<std::string>& notes);

// "700 ºC" (one decimal when needed), "no temperature" when unknown.
std::string TemperatureText(double c);
// The legend's caption of a run: "<name>, 700 ºC".
std::string IsothermCaption(const TIsothermRun& run);

// The isotherms for the fit: δ against log10 pO2 of the runs that have δ; with notes for
// those that do not.
std::vector<TIsotherm> FitIsotherms(const std::vector<TIsothermRun>& runs,
                                    std::vector<std::string>& notes);

// δ values typed by the user, separated by blanks or ";" (a decimal comma is taken as a point);
// false with "Not a δ value: <text>" when one is no number. Empty text: none.
bool ParseDeltas(const std::string& text, std::vector<double>& deltas, std::string& error);

// "run,step,temperature_C,pO2_bar,log10_pO2,sample_oxygen_umol,delta" and a line per step
// (RFC 4180: comma-separated, decimal point, CR LF; an unknown value empty).
std::string IsothermCsv(const std::vector<TIsothermRun>& runs);
// Text written to a new file at path through the data files' safe writer.
TSaveResult WriteTextFile(const std::string& path, const std::string& text);
