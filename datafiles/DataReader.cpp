/*
 * Reads the semicolon-separated data files back into columns and exports them as CSV.
 * ListDataFiles turns the given paths into files, taking each folder's *.txt regular files in name
 * order. ReadDataFiles streams each file in 1 MiB chunks through a TDataFileParser, which splits
 * lines, passes over header lines and records only the first bad line with a count of the rest.
 * JoinRows then orders the rows by run, row number and time and drops exact duplicates. A missing
 * temperature is NaN in TDataRows; MoveRowsInto makes it an outlier of the graph vectors, and
 * RowsOf turns outliers back into NaN.
 */
#include "datafiles/DataReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include "chart/data/RtVectors.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage1252.h"

namespace {

// Stands for an empty temperature field, so the row is kept; MoveRowsInto stores it as 0 marked as
// an outlier.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number with "." or "," as the separator (the file's own locale wrote it).
bool ParseNumber(std::string_view f, double& out) {
  // The copy into a 64-byte buffer bounds the field, so a longer field is refused rather than cut.
  // The comma becomes a point because std::from_chars accepts only '.'.
  char buf[64];
  if (f.empty() || f.size() > sizeof buf) return false;
  // std::from_chars takes no leading '+', so one is dropped here; "++1" and "+-1" stay refused.
  // Example: "+3,5" becomes "3.5", read as 3.5.
  if (f.front() == '+') {
    f.remove_prefix(1);
    if (f.empty() || f.front() == '+' || f.front() == '-') return false;
  }
  size_t n = 0;
  for (const char c : f) buf[n++] = c == ',' ? '.' : c;
  const auto [end, ec] = std::from_chars(buf, buf + n, out);
  // The whole field must be used: "1.5x" or "1.5 V" fails.
  return ec == std::errc() && end == buf + n;
}

bool ParseRowNumber(std::string_view f, int64_t& out) {
  // A leading '-' is refused so that row numbers are never negative; a value past int64 gives an
  // error code and fails too.
  if (f.empty() || f.front() == '-') return false;
  const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), out);
  return ec == std::errc() && end == f.data() + f.size();
}

// Between min and max digits from the front of s.
bool TakeDigits(std::string_view& s, size_t min, size_t max, int& out) {
  // Up to max + 1 digits are read, so a run longer than max fails instead of being split. Example:
  // min 1, max 2 on "123" reads three digits and returns false.
  size_t n = 0;
  out = 0;
  while (n < s.size() && n < max + 1 && s[n] >= '0' && s[n] <= '9') out = out * 10 + (s[n++] - '0');
  if (n < min || n > max) return false;
  s.remove_prefix(n);
  return true;
}

bool Take(std::string_view& s, std::string_view any) {
  if (s.empty() || any.find(s.front()) == std::string_view::npos) return false;
  s.remove_prefix(1);
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2000 is a leap year, 2100 is not. month must be 1..12, which ParseDateTime
  // checks before it calls.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "yy-mm-dd hh:nn:ss:zzz" (kDataFileDateTimePattern), ":" or "." between the time fields, a
// four-digit year or no milliseconds accepted too. Two-digit years are 2000 to 2099.
bool ParseDateTime(std::string_view s, double& out) {
  // ms stays 0 when the milliseconds are left out.
  int year, month, day, hour, minute, second, ms = 0;
  const size_t yearStart = s.size();
  // The count of digits taken tells the year's form: two give 2000 + yy (e.g. "24" is 2024), four
  // stand as they are, three are refused.
  if (!TakeDigits(s, 2, 4, year) || yearStart - s.size() == 3) return false;
  if (yearStart - s.size() == 2) year += 2000;
  if (!Take(s, "-") || !TakeDigits(s, 1, 2, month) || !Take(s, "-") || !TakeDigits(s, 1, 2, day) ||
      !Take(s, " "))
    return false;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!TakeDigits(s, 1, 2, hour) || !Take(s, ":.") || !TakeDigits(s, 1, 2, minute) ||
      !Take(s, ":.") || !TakeDigits(s, 1, 2, second))
    return false;
  // After the seconds there is either nothing, or one separator and 1 to 3 digits that end the
  // field.
  if (!s.empty() && (!Take(s, ":.") || !TakeDigits(s, 1, 3, ms) || !s.empty())) return false;
  // month is checked before DaysInMonth by short-circuit, so its table index stays in range;
  // negative values cannot occur since only digits are taken.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  out = EncodeDateTime(year, month, day, hour, minute, second, ms);
  return true;
}

// A field as the reason shows it: at most 40 characters, control characters as "?".
std::string Shown(std::string_view f) {
  // Control characters become "?" so the reason stays on one line. Bytes that are not valid UTF-8
  // are taken as Windows-1252 and converted.
  const bool clipped = f.size() > 40;
  std::string s(f.substr(0, 40));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (!IsValidUtf8(s)) s = Cp1252ToUtf8(s);
  return "\"" + s + (clipped ? "...\"" : "\"");
}

// Indexed like v in EndLine; slot 1 is the date-time, which is parsed apart and so needs no name.
constexpr const char* kValueNames[] = {"elapsed seconds", nullptr,        "sensor voltage",
                                       "set-point",       "pump voltage", "pump current"};

template <typename T>
void Permute(std::vector<T>& column, const std::vector<uint32_t>& order) {
  // order[k] is the old index of the row that goes to position k. This builds a new vector and
  // swaps it in, so only one extra column is held at a time.
  std::vector<T> out(order.size());
  for (size_t k = 0; k < order.size(); ++k) out[k] = column[order[k]];
  column.swap(out);
}

template <typename F>
void ForEachColumn(TDataRows& r, F&& f) {
  // Row holds int64 while the others hold double, so f must accept both vector types.
  f(r.Row);
  for (std::vector<double>* c : {&r.Time, &r.Seconds, &r.SensorVoltage, &r.Setpoint, &r.PumpVoltage,
                                 &r.PumpCurrent, &r.Temperature})
    f(*c);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasTxtExtension(const std::string& name) {
  // Needs more than the four characters, so ".txt" alone is no data file; ".TXT" counts because
  // the comparison ignores ASCII case.
  return name.size() > 4 && AsciiSameText(std::string_view(name).substr(name.size() - 4), ".txt");
}

std::string CannotRead(const std::string& path, const std::string& reason) {
  return "Cannot read " + path + ": " + reason;
}

constexpr const char* kNotRegular = "not a regular file";

// The export's fixed separators: decimal point, ":" in the time.
TFormatSettings CsvFormatSettings() {
  // These do not depend on the process-wide settings, so an export reads the same whatever the
  // locale.
  TFormatSettings fs;
  fs.DecimalSeparator = ".";
  fs.TimeSeparator = ":";
  return fs;
}

// The runs' starts as the export writes them.
std::vector<std::string> RunTexts(const TRunSpans& runs, const TFormatSettings& fs) {
  std::vector<std::string> texts;
  // One text per run, made once, so an export does not format a start for each row.
  for (const double start : runs.Start)
    texts.push_back(FormatDateTime("yyyy-mm-dd'T'hh:nn:ss", start, fs));
  return texts;
}

// One CSV record. No field can hold a comma, quote or line end, so none is quoted.
void AppendCsvLine(std::string& out, const TDataRows& r, size_t i, const std::string& run,
                   const TFormatSettings& fs) {
  // Nine fields: row, time with milliseconds, five values, temperature, run start.
  out += std::to_string(r.Row[i]);
  out += ',';
  out += FormatDateTime("yyyy-mm-dd'T'hh:nn:ss.zzz", r.Time[i], fs);
  for (const std::vector<double>* c :
       {&r.Seconds, &r.SensorVoltage, &r.Setpoint, &r.PumpVoltage, &r.PumpCurrent}) {
    out += ',';
    AppendFloatToStr(out, (*c)[i], fs);
  }
  out += ',';
  // A NaN temperature leaves the field empty, but both commas are still written, so every record
  // has nine fields.
  if (!std::isnan(r.Temperature[i])) AppendFloatToStr(out, r.Temperature[i], fs);
  out += ',';
  out += run;
  out += "\r\n";
}

// The inputs' file that path names (the same file by device and inode), or none.
std::string InputAt(const std::string& path, const std::vector<std::string>& inputs) {
  // Device and inode find the same file reached by another name or link. A path that does not
  // exist yet matches nothing.
  struct stat out {};
  if (::stat(path.c_str(), &out) != 0) return {};
  for (const std::string& input : inputs) {
    struct stat in {};
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return input;
  }
  return {};
}

}  // namespace

// ---- Rows

void TDataRows::Reserve(size_t n) {
  ForEachColumn(*this, [n](auto& c) { c.reserve(n); });
}

void TDataRows::Trim() {
  ForEachColumn(*this, [](auto& c) {
    // Shrinks only when the slack passes about 3% plus 64 elements. Example: size 3200 keeps a
    // capacity up to 3364, which saves moving a whole column for a little spare room.
    if (c.capacity() > c.size() + c.size() / 32 + 64) c.shrink_to_fit();
  });
}

std::string SkippedLinesText(const TSkippedLines& s) {
  // Empty when nothing was skipped. Only the first skipped line's place and reason are kept, with
  // the total count.
  if (s.Count == 0) return {};
  return "Left out " + std::to_string(s.Count) +
         (s.Count == 1 ? " line that could not be read" : " lines that could not be read") +
         "; the first is line " + std::to_string(s.Line) + " of " + s.File + ": " + s.Reason + ".";
}

// ---- Parser

TDataFileParser::TDataFileParser(TDataRows& rows, TSkippedLines& skipped, std::string file)
    : fRows(rows), fSkipped(skipped), fFile(std::move(file)) {}

void TDataFileParser::Skip(int64_t line, std::string reason) {
  // Every skip is counted, but only the first sets file, line and reason. Parsers of later files
  // share the same TSkippedLines, so it names the first bad line across all files.
  if (fSkipped.Count++ > 0) return;
  fSkipped.File = fFile;
  fSkipped.Line = line;
  fSkipped.Reason = std::move(reason);
}

void TDataFileParser::Feed(std::string_view bytes) {
  if (fStart && !bytes.empty()) {
    fStart = false;
    // A byte-order mark left by an editor.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  }
  // Built once per call for any overlong line found in this chunk.
  const std::string tooLong = "the line is longer than " + std::to_string(kMaxLine) + " characters";
  while (!bytes.empty()) {
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    if (lf == nullptr) {
      // An unfinished line: kept while it may still be a data line, dropped once it cannot.
      if (!fOverlong && fPartial.size() + bytes.size() > kMaxLine) {
        fOverlong = true;
        fPartial.clear();
      }
      if (!fOverlong) fPartial.append(bytes);
      return;
    }
    const std::string_view piece = bytes.substr(0, size_t(lf - bytes.data()));
    bytes.remove_prefix(piece.size() + 1);
    // Counts every line, including blank, header and overlong ones, so the reported line number is
    // the line's place in the file, from 1.
    ++fLine;
    // The line is skipped whole with one reason, and the state is reset for the next line.
    if (fOverlong || fPartial.size() + piece.size() > kMaxLine) {
      fOverlong = false;
      fPartial.clear();
      Skip(fLine, tooLong);
    } else if (!fPartial.empty()) {
      fPartial.append(piece);
      EndLine(fPartial, true);
      fPartial.clear();
    } else {
      EndLine(piece, true);
    }
  }
}

// A skipped hole counts as part of an overlong line, so the line it falls in is skipped. fStart is
// cleared so no byte-order mark is looked for after it.
void TDataFileParser::SkipHole() {
  fStart = false;
  fOverlong = true;
  fPartial.clear();
}

// Handles a last line without "\n": it is skipped when overlong, else parsed with ended false so
// the cut-off test applies. Call it once after the last Feed.
void TDataFileParser::Finish() {
  if (fOverlong) {
    Skip(++fLine, "the line is longer than " + std::to_string(kMaxLine) + " characters");
  } else if (!fPartial.empty()) {
    ++fLine;
    EndLine(fPartial, false);
  }
  fOverlong = false;
  fPartial.clear();
}

void TDataFileParser::EndLine(std::string_view line, bool ended) {
  // CR LF ends leave a CR, removed here. Blank lines are passed over without being counted as
  // skipped.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (Trim(line).empty()) return;
  // Fields at the ";" (a ninth, empty one after a trailing ";").
  std::string_view f[10];
  // Only ten fields are kept, but n counts them all, so a line of 12 fields still reports "12
  // found". lastWidth is the last field's width before trimming.
  size_t n = 0;
  size_t lastWidth = 0;
  for (size_t pos = 0;;) {
    const size_t semi = line.find(';', pos);
    const std::string_view raw =
        line.substr(pos, semi == std::string_view::npos ? semi : semi - pos);
    if (n < 10) f[n] = Trim(raw);
    lastWidth = raw.size();
    ++n;
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  // A line whose first field is the label, in any case, is passed over wherever it stands, so the
  // headers of appended or joined files add no rows.
  if (AsciiSameText(f[0], kDataFileFirstLabel)) return;  // a header line
  if (n != 8 && !(n == 9 && f[8].empty())) {
    Skip(fLine, "8 fields expected, " + std::to_string(n) + " found");
    return;
  }
  // The program ends every line it writes; its last field is 20 wide or empty. A last line
  // without an end whose field is narrower was cut while it was written.
  if (!ended && line.find(';') == 20 && n == 8 && lastWidth > 0 && lastWidth < 20) {
    Skip(fLine, "the line is cut off");
    return;
  }
  int64_t row = 0;
  // Example: "12.0" or "-3" fails here.
  if (!ParseRowNumber(f[0], row)) {
    Skip(fLine, "the row number " + Shown(f[0]) + " is not a whole number");
    return;
  }
  // In the file, the field after the row number is the seconds and the next the date-time; both
  // are stored apart in Seconds and Time.
  double v[6];  // seconds, date-time, four values
  for (int k = 0; k < 6; ++k) {
    const std::string_view field = f[k + 1];
    if (k == 1) {
      if (!ParseDateTime(field, v[k])) {
        Skip(fLine, "the date-time " + Shown(field) + " is not of the form yy-mm-dd hh:nn:ss:zzz");
        return;
      }
    } else if (!ParseNumber(field, v[k])) {
      Skip(fLine, std::string("the ") + kValueNames[k] + " " + Shown(field) + " is not a number");
      return;
    }
  }
  double temperature = kMissing;
  if (!f[7].empty() && !ParseNumber(f[7], temperature)) {
    Skip(fLine, "the temperature " + Shown(f[7]) + " is not a number");
    return;
  }
  // Pushed only after every field has parsed, so all eight columns keep the same length and a bad
  // line adds nothing.
  fRows.Row.push_back(row);
  fRows.Seconds.push_back(v[0]);
  fRows.Time.push_back(v[1]);
  fRows.SensorVoltage.push_back(v[2]);
  fRows.Setpoint.push_back(v[3]);
  fRows.PumpVoltage.push_back(v[4]);
  fRows.PumpCurrent.push_back(v[5]);
  fRows.Temperature.push_back(temperature);
}

void ParseDataFile(std::string_view bytes, TDataRows& rows, TSkippedLines& skipped,
                   const std::string& file) {
  TDataFileParser parser(rows, skipped, file);
  parser.Feed(bytes);
  parser.Finish();
}

// ---- Joining

size_t TRunSpans::RunOf(size_t row) const {
  // The last run whose First is at or below row. Example: First {0, 500} gives run 0 for row 499
  // and run 1 for row 500. runs must not be empty.
  return size_t(std::upper_bound(First.begin(), First.end(), row) - First.begin()) - 1;
}

size_t JoinRows(TDataRows& r, TRunSpans* runs) {
  // TDateTime counts days, so one second is 1/86400.
  constexpr double kSecond = 1.0 / 86400;
  const size_t n = r.Count();
  const auto startOf = [&r](size_t i) {
    // The run's start is the row's time minus its elapsed seconds. When that is not finite, e.g.
    // from infinite seconds, the row's own time is used.
    const double start = r.Time[i] - r.Seconds[i] * kSecond;
    return std::isfinite(start) ? start : r.Time[i];
  };
  // Each row's run as an ordinal of the runs' starts; none kept for a single run, the common
  // case, which then costs no memory beyond the rows.
  std::vector<uint32_t> run;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t i = 0; i < n; ++i) {
    lo = std::min(lo, startOf(i));
    hi = std::max(hi, startOf(i));
  }
  // When all starts lie within one second there is a single run and no run vector.
  if (n > 0 && hi - lo > kSecond) {
    std::vector<double> start(n);
    for (size_t i = 0; i < n; ++i) start[i] = startOf(i);
    std::vector<uint32_t> byStart(n);
    std::iota(byStart.begin(), byStart.end(), 0u);
    std::stable_sort(byStart.begin(), byStart.end(),
                     [&start](uint32_t a, uint32_t b) { return start[a] < start[b]; });
    run.resize(n);
    uint32_t k = 0;
    for (size_t i = 0, first = 0; i < n; ++i) {
      // A run breaks when a start is more than a second after the run's first start. Example:
      // starts at 10.0, 10.4, 10.9 and 11.2 s give run 0 for the first three and run 1 for 11.2.
      if (start[byStart[i]] - start[byStart[first]] > kSecond) {
        ++k;
        first = i;
      }
      run[byStart[i]] = k;
    }
  }
  const auto runOf = [&run](size_t i) { return run.empty() ? 0u : run[i]; };
  const auto less = [&r, &runOf](size_t a, size_t b) {
    if (runOf(a) != runOf(b)) return runOf(a) < runOf(b);
    if (r.Row[a] != r.Row[b]) return r.Row[a] < r.Row[b];
    return r.Time[a] < r.Time[b];
  };
  bool sorted = true;
  // A file already in order costs no permutation. The stable sort keeps equal keys in read order,
  // so the first copy read is the one kept.
  for (size_t i = 1; i < n && sorted; ++i) sorted = !less(i, i - 1);
  if (!sorted) {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), less);
    ForEachColumn(r, [&order](auto& c) { Permute(c, order); });
    if (!run.empty()) Permute(run, order);
  }
  // Equal keys are neighbours now.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    // A duplicate has the same run, row number and time; the first is kept, even when its other
    // values differ.
    if (kept > 0 && runOf(i) == runOf(kept - 1) && r.Row[i] == r.Row[kept - 1] &&
        r.Time[i] == r.Time[kept - 1])
      continue;
    if (kept != i) {
      ForEachColumn(r, [i, kept](auto& c) { c[kept] = c[i]; });
      if (!run.empty()) run[kept] = run[i];
    }
    ++kept;
  }
  ForEachColumn(r, [kept](auto& c) { c.resize(kept); });
  if (runs) {
    *runs = {};
    for (size_t i = 0; i < kept; ++i) {
      if (i > 0 && runOf(i) == runOf(i - 1)) continue;
      // Its lowest row: row 1 of a whole run, whose elapsed seconds are 0.
      runs->First.push_back(i);
      // Floored to the whole second, with 1 ms of tolerance so a float just below a second, e.g.
      // 52506.9996 s, counts as 52507.
      runs->Start.push_back(std::floor(startOf(i) * 86400 + 1e-3) / 86400);
    }
  }
  // The number of duplicate rows dropped.
  return n - kept;
}

void TRowNumbers::Assign(const std::vector<int64_t>& rows) {
  fStarts.clear();
  fFirsts.clear();
  fCount = rows.size();
  // Stores only where consecutive numbering breaks. Example: rows 1,2,3,7,8 give starts {0,3} and
  // firsts {1,7}, so At(4) is 7 + 1 = 8.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rows[i] == rows[i - 1] + 1) continue;
    fStarts.push_back(i);
    fFirsts.push_back(rows[i]);
  }
  fStarts.shrink_to_fit();
  fFirsts.shrink_to_fit();
}

int64_t TRowNumbers::At(size_t i) const {
  const size_t run =
      size_t(std::upper_bound(fStarts.begin(), fStarts.end(), i) - fStarts.begin()) - 1;
  // i must be below the count given to Assign.
  return fFirsts[run] + int64_t(i - fStarts[run]);
}

// ---- Files

bool ListDataFiles(const std::vector<std::string>& paths, std::vector<std::string>& files,
                   std::string& error) {
  namespace fs = std::filesystem;
  // The first failure returns false with error set, leaving files partly filled.
  files.clear();
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      error = CannotRead(path, std::strerror(errno));
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      files.push_back(path);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = CannotRead(path, kNotRegular);
      return false;
    }
    std::vector<std::string> found;
    std::error_code ec;
    // An error while listing the folder fails the call; an entry whose type cannot be read is just
    // left out.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeError;
      if (HasTxtExtension(name) && it->is_regular_file(typeError)) found.push_back(name);
    }
    if (ec) {
      error = CannotRead(path, ec.message());
      return false;
    }
    if (found.empty()) {
      error = CannotRead(path, "no data files (*.txt) in this folder");
      return false;
    }
    std::sort(found.begin(), found.end());
    const std::string folder = path.back() == '/' ? path : path + "/";
    for (const std::string& name : found) files.push_back(folder + name);
  }
  // Each file is opened once now, so an unreadable one fails before any reading starts.
  for (const std::string& file : files) {
    // Without waiting: opening a pipe would wait for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = CannotRead(file, std::strerror(errno));
      return false;
    }
    ::close(fd);
  }
  return true;
}

namespace {

// Reads one file into parser; the error, empty on success (or when cancelled).
std::string ReadFile(const std::string& file, TDataFileParser& parser, char* buffer, size_t size,
                     TReadProgress* progress, bool& cancelled) {
  if (DataFileHooks().BeforeRead) DataFileHooks().BeforeRead(file);
  // Never waiting in open: whatever stands at the name now is refused unless a regular file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return CannotRead(file, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return CannotRead(file, kNotRegular);
  }
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::string error;
  for (off_t pos = 0;;) {
    if (progress && progress->Cancel) {
      cancelled = true;
      break;
    }
    // A hole of a sparse file reads as NUL bytes, a line too long to be a row: passed over.
    const off_t data = ::lseek(fd, pos, SEEK_DATA);
    off_t holeEnd = pos;
    if (data > pos) {
      holeEnd = data;
    } else if (data < 0 && errno == ENXIO && ::fstat(fd, &st) == 0) {
      holeEnd = std::max(pos, st.st_size);
    }
    // Only holes longer than kMaxLine are passed over; a line through one is too long anyway.
    // Shorter holes are read as NUL bytes. Done counts the skipped bytes too, so progress can
    // reach Total.
    if (holeEnd - pos > off_t(TDataFileParser::kMaxLine)) {
      parser.SkipHole();
      if (progress) progress->Done += holeEnd - pos;
      pos = holeEnd;
    }
    const ssize_t got = ::pread(fd, buffer, size, pos);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = CannotRead(file, std::strerror(errno));
      break;
    }
    // Zero bytes means end of file; a short read just moves pos and reads again.
    if (got == 0) break;
    parser.Feed(std::string_view(buffer, size_t(got)));
    pos += got;
    if (progress) progress->Done += got;
  }
  ::close(fd);
  return error;
}

}  // namespace

TDataRead ReadDataFiles(const std::vector<std::string>& paths, TReadProgress* progress) {
  TDataRead out;
  if (!ListDataFiles(paths, out.Files, out.Error)) return out;
  std::string label;
  // Joins the given paths for messages about the whole read.
  for (const std::string& p : paths) label += (label.empty() ? "" : ", ") + p;
  const std::string* reading = &label;
  try {
    int64_t total = 0;
    for (const std::string& file : out.Files) {
      struct stat st {};
      // Sizes feed progress and the reserve; a file that fails stat is left out of the total only.
      if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += st.st_size;
    }
    if (progress) progress->Total = total;
    // A written line is 172 bytes: room for the rows of files as written, up to a bound (a
    // sparse or huge file claims more than any memory holds); beyond it the columns grow.
    out.Rows.Reserve(std::min(size_t(total / 150) + 16, kMostRowsReserved));
    constexpr size_t kChunk = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (const std::string& file : out.Files) {
      reading = &file;
      TDataFileParser parser(out.Rows, out.Skipped, file);
      out.Error = ReadFile(file, parser, buffer.get(), kChunk, progress, out.Cancelled);
      // Returns the rows read so far with Ok false; Finish is not called, so that file's unended
      // last line is not added.
      if (!out.Error.empty() || out.Cancelled) return out;
      parser.Finish();
      // Graph vectors index rows by int.
      if (out.Rows.Count() > size_t(INT_MAX)) {
        out.Error = CannotRead(file, "more rows than a graph can hold");
        return out;
      }
    }
    reading = &label;
    out.Duplicates = JoinRows(out.Rows, &out.Runs);
    out.Rows.Trim();
  } catch (const std::bad_alloc&) {
    out.Rows = TDataRows();
    out.Runs = TRunSpans();
    out.Error = CannotRead(*reading, "not enough memory");
    return out;
  }
  // Lines that are all left out are no run: nothing is shown or exported as if it were one.
  if (out.Rows.Count() == 0 && out.Skipped.Count > 0) {
    out.Error = CannotRead(label, "no data row in it") + ". " + SkippedLinesText(out.Skipped);
    return out;
  }
  out.Ok = true;
  return out;
}

void MoveRowsInto(TDataRows& rows, const TGraphVectors& v) {
  // Flags are taken before Temperature is moved away.
  std::vector<bool> missing(rows.Count());
  for (size_t i = 0; i < rows.Temperature.size(); ++i) {
    if (std::isnan(rows.Temperature[i])) {
      rows.Temperature[i] = 0;
      missing[i] = true;
    }
  }
  v.Time->SetInternalArray(std::move(rows.Time));
  v.Seconds->SetInternalArray(std::move(rows.Seconds));
  v.SensorVoltage->SetInternalArray(std::move(rows.SensorVoltage));
  v.Setpoint->SetInternalArray(std::move(rows.Setpoint));
  v.PumpVoltage->SetInternalArray(std::move(rows.PumpVoltage));
  v.PumpCurrent->SetInternalArray(std::move(rows.PumpCurrent));
  v.Temperature->SetInternalArray(std::move(rows.Temperature));
  for (size_t i = 0; i < missing.size(); ++i)
    if (missing[i]) v.Temperature->AddOutlier(int(i));
  // Cleared and shrunk so the seven columns hold nothing afterwards; Row is left as it stands.
  for (std::vector<double>* c : {&rows.Time, &rows.Seconds, &rows.SensorVoltage, &rows.Setpoint,
                                 &rows.PumpVoltage, &rows.PumpCurrent, &rows.Temperature}) {
    c->clear();
    c->shrink_to_fit();
  }
}

TDataColumns ColumnsOf(const TGraphVectors& v) {
  // In TDataColumns' field order.
  return {v.Time,        v.Seconds,     v.SensorVoltage, v.Setpoint,
          v.PumpVoltage, v.PumpCurrent, v.Temperature};
}

TDataRows RowsOf(const TGraphVectors& v, const TRowNumbers& numbers) {
  TDataRows r;
  // Rows are counted by Time; RowsOf reads the same number from each vector.
  const size_t n = size_t(v.Time->GetCount());
  r.Reserve(n);
  for (size_t i = 0; i < n; ++i) r.Row.push_back(numbers.At(i));
  const auto copy = [n](const TRtDoubleVector* from, std::vector<double>& to) {
    for (size_t i = 0; i < n; ++i) to.push_back(from->GetValue(int(i)));
  };
  copy(v.Time, r.Time);
  copy(v.Seconds, r.Seconds);
  copy(v.SensorVoltage, r.SensorVoltage);
  copy(v.Setpoint, r.Setpoint);
  copy(v.PumpVoltage, r.PumpVoltage);
  copy(v.PumpCurrent, r.PumpCurrent);
  copy(v.Temperature, r.Temperature);
  for (size_t i = 0; i < n; ++i)
    if (v.Temperature->IsOutlier(int(i))) r.Temperature[i] = kMissing;
  return r;
}

// ---- Export

std::string CsvHeader() {
  return "row,time,seconds,sensor_voltage_V,setpoint_V,pump_voltage_V,pump_current_A,"
         "temperature_C,run\r\n";
}

std::string CsvLine(const TDataRows& rows, const TRunSpans& runs, size_t i) {
  const TFormatSettings fs = CsvFormatSettings();
  std::string out;
  // All run texts are formatted for each call, and the row's run picks one.
  AppendCsvLine(out, rows, i, runs.Count() > 0 ? RunTexts(runs, fs)[runs.RunOf(i)] : "", fs);
  return out;
}

TSaveResult ExportCsv(const std::string& path, const TDataRows& rows, const TRunSpans& runs,
                      const std::vector<std::string>& inputs) {
  // An export over one of the files read is refused, since WriteReplacing would replace it.
  if (const std::string input = InputAt(path, inputs); !input.empty()) {
    TSaveResult refused;
    refused.path = path;
    refused.errorClass = "EInOutError";
    refused.message = "One of the data files read (" + NameOf(input) + ")";
    return refused;
  }
  const TFormatSettings fs = CsvFormatSettings();
  const std::vector<std::string> texts = RunTexts(runs, fs);
  const std::string none;
  size_t i = 0, run = 0;
  bool header = true;
  TSaveResult r = WriteReplacing(path, [&](std::string& buffer) {
    // The header goes only into the first piece. Pieces stop near 512 KiB, and true asks for
    // another while rows remain.
    if (std::exchange(header, false)) buffer += CsvHeader();
    for (; i < rows.Count() && buffer.size() < (1u << 19); ++i) {
      while (run + 1 < runs.Count() && runs.First[run + 1] <= i) ++run;
      AppendCsvLine(buffer, rows, i, texts.empty() ? none : texts[run], fs);
    }
    return i < rows.Count();
  });
  // Capped at INT_MAX to fit the int field.
  if (r.ok) r.rowsWritten = int(std::min(rows.Count(), size_t(INT_MAX)));
  return r;
}
