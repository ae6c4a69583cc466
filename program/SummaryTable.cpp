/*
 * Reads a program summary file back into a table and builds isotherms from it. ReadSummaryFile
 * loads the file up to kMaxSummaryBytes, and ParseSummary splits it into lines and fields, taking
 * its columns from the first header and counting each header as a run; each row is cut or padded
 * to the header's width and tagged with its run. IsothermRuns groups each run's usable rows by
 * furnace set-point while adding up the sample oxygen along the run, and FitIsotherms keeps only
 * the groups in which every step has δ. Rows and runs that are left out produce notes, not errors.
 */
#include "program/SummaryTable.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <map>

#include "common/_Common2.h"
#include "platform/CodePage1252.h"
#include "platform/FormatSettings.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every byte up to space is trimmed, tabs and a CR at the end of a CR LF line included.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Splits at every ';' with no quoting and keeps empty fields: "a;;b" gives "a", "", "b", and a
// trailing ';' adds one empty field.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> out;
  for (;;) {
    const size_t semicolon = line.find(';');
    out.emplace_back(Trim(line.substr(0, semicolon)));
    if (semicolon == std::string_view::npos) break;
    line.remove_prefix(semicolon + 1);
  }
  return out;
}

bool IsHeader(const std::vector<std::string>& fields) {
  return !fields.empty() && fields[0] == kSummaryStep;
}

// A number of the locale's form (decimal point or comma); NaN when empty or no number.
double Number(const std::string& field) {
  double v = kNaN;
  return TryParseNumber(field, v) ? v : kNaN;
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Quotes only fields that contain a comma, a quote, CR or LF, and doubles inner quotes: a"b
// becomes "a""b".
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace

int TSummaryTable::Column(std::string_view name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (Columns[i] == name) return int(i);
  return -1;
}

// A missing column or a short row returns a shared empty string, which Number reads as NaN.
const std::string& TSummaryTable::Field(size_t row, std::string_view name) const {
  static const std::string kEmpty;
  const int c = Column(name);
  if (c < 0 || row >= Rows.size() || size_t(c) >= Rows[row].size()) return kEmpty;
  return Rows[row][size_t(c)];
}

TSummaryRead ParseSummary(std::string_view bytes, const std::string& file) {
  TSummaryRead r;
  std::string text;
  // A leading UTF-8 byte-order mark is dropped; text that is not valid UTF-8 is taken as
  // Windows-1252.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
    text = bytes.substr(3);
  else if (IsValidUtf8(bytes))
    text = bytes;
  else
    text = Cp1252ToUtf8(bytes);
  const std::string name = FileName(file);
  std::string_view rest = text;
  int lineNumber = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view raw = rest.substr(0, end);
    // The last line may lack '\n'; then the rest is consumed whole.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++lineNumber;
    // Blank lines are skipped but still counted, so the line numbers in messages match the file.
    if (Trim(raw).empty()) continue;
    std::vector<std::string> fields = Fields(raw);
    if (IsHeader(fields)) {
      // Every header, the first included, starts a run, and later rows get the index of the header
      // before them; a header with other columns stops the parse with an error.
      if (r.Table.Columns.empty()) {
        r.Table.Columns = std::move(fields);
      } else if (fields != r.Table.Columns) {
        r.Error = name + ": line " + std::to_string(lineNumber) +
                  " is a header with other columns than the first";
        return r;
      }
      ++r.Table.Runs;
      continue;
    }
    if (r.Table.Columns.empty()) {
      r.Error = name + ": not a program summary (its first line is no header beginning \"Step;\")";
      return r;
    }
    double step = 0;
    // The step must be a whole number of at least 1, so "0", "2.5" or text make the line a note
    // and drop it.
    if (!TryParseNumber(fields[0], step) || step < 1 || step != std::floor(step)) {
      r.Notes.push_back(name + ": line " + std::to_string(lineNumber) +
                        " has no step number; it is left out.");
      continue;
    }
    // Padding or cutting to the header's width keeps Field's column index valid on every row.
    fields.resize(r.Table.Columns.size());
    r.Table.Rows.push_back(std::move(fields));
    r.Table.Run.push_back(r.Table.Runs - 1);
  }
  if (r.Table.Columns.empty()) {
    r.Error = name + ": empty, not a program summary";
    return r;
  }
  r.Ok = true;
  return r;
}

TSummaryRead ReadSummaryFile(const std::string& path) {
  TSummaryRead r;
  const QString qpath = QString::fromStdString(path);
  const QFileInfo info(qpath);
  QFile f(qpath);
  if (!info.exists() || !info.isFile()) {
    r.Error = "Cannot read " + path + ": not a file";
    return r;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    r.Error = "Cannot read " + path + ": " + f.errorString().toStdString();
    return r;
  }
  // One byte more than the limit is read, to tell a file exactly at the limit from a longer one.
  const QByteArray bytes = f.read(qint64(kMaxSummaryBytes) + 1);
  if (size_t(bytes.size()) > kMaxSummaryBytes) {
    r.Error = "Cannot read " + path + ": larger than " + std::to_string(kMaxSummaryBytes >> 20) +
              " MB, not a program summary";
    return r;
  }
  return ParseSummary(std::string_view(bytes.constData(), size_t(bytes.size())), path);
}

std::vector<TIsothermRun> IsothermRuns(const TSummaryTable& t, const std::string& name,
                                       std::vector<std::string>& notes) {
  std::vector<TIsothermRun> runs;
  // Either pO2 column is enough, because each row derives the other.
  if (t.Column(kSummaryLog10PO2) < 0 && t.Column(kSummaryPO2) < 0) {
    notes.push_back(name +
                    " has no pO2 column (written before the program measured it); it "
                    "carries no isotherm.");
    return runs;
  }
  const bool setpoints = t.Column(kSummaryFurnaceSetpoint) >= 0;
  for (int run = 0; run < t.Runs; ++run) {
    // Runs get "#<n>" only when the file has more than one.
    const std::string runName = t.Runs > 1 ? name + "#" + std::to_string(run + 1) : name;
    // The run's isotherms by set-point (NaN: none), in the order they first come.
    std::vector<TIsothermRun> found;
    std::map<double, size_t> bySetpoint;
    double oxygen = 0;
    for (size_t row = 0; row < t.Rows.size(); ++row) {
      if (t.Run[row] != run) continue;
      TIsothermStep s;
      s.Step = int(Number(t.Field(row, kSummaryStep)));
      const double sample = Number(t.Field(row, kSummarySampleOxygen));
      // Sample oxygen adds up over every row of the run, skipped and stopped ones included, so
      // each step carries the running total; 1.5, 2.0 and -0.5 give 1.5, 3.5 and 3.0.
      if (std::isfinite(sample)) oxygen += sample;
      s.SampleOxygenUmol = oxygen;
      s.PO2Bar = Number(t.Field(row, kSummaryPO2));
      s.Log10PO2 = Number(t.Field(row, kSummaryLog10PO2));
      if (!std::isfinite(s.Log10PO2) && s.PO2Bar > 0) s.Log10PO2 = std::log10(s.PO2Bar);
      if (!std::isfinite(s.PO2Bar) && std::isfinite(s.Log10PO2))
        s.PO2Bar = std::pow(10.0, s.Log10PO2);
      s.Delta = Number(t.Field(row, kSummaryDelta));
      s.TemperatureC = Number(t.Field(row, kSummaryTemperature));
      const double setpoint = setpoints ? Number(t.Field(row, kSummaryFurnaceSetpoint)) : kNaN;
      const std::string& reason = t.Field(row, kSummaryEndReason);
      // Time-limit steps stay; only steps ended before equilibrium by the operator or by an
      // interruption are left out.
      if (reason == "stopped" || reason == "skipped" || reason == "interrupted") {
        notes.push_back(runName + ", step " + std::to_string(s.Step) + ": " + reason +
                        " before equilibrium; it is left out of the isotherm.");
        continue;
      }
      if (!std::isfinite(s.Log10PO2) || !std::isfinite(sample)) {
        notes.push_back(runName + ", step " + std::to_string(s.Step) + ": no " +
                        (std::isfinite(sample) ? "pO2" : "sample oxygen") +
                        "; it is left out of the isotherm.");
        continue;
      }
      // The steps without a set-point make one isotherm (a NaN key would never match).
      const double key = std::isfinite(setpoint) ? setpoint : -1e300;
      // For a set-point already seen, emplace returns its isotherm's index; otherwise it registers
      // found.size(), which the isotherm pushed next then takes.
      auto [at, fresh] = bySetpoint.emplace(key, found.size());
      if (fresh) {
        TIsothermRun iso;
        iso.Name = runName;
        iso.TemperatureC = std::isfinite(setpoint) ? setpoint : kNaN;
        found.push_back(std::move(iso));
      }
      found[at->second].Steps.push_back(s);
    }
    for (TIsothermRun& iso : found) {
      iso.HasDelta = true;
      double sum = 0;
      int count = 0;
      for (const TIsothermStep& s : iso.Steps) {
        // HasDelta stays true only if every step of the isotherm has a finite δ.
        iso.HasDelta = iso.HasDelta && std::isfinite(s.Delta);
        if (std::isfinite(s.TemperatureC)) {
          sum += s.TemperatureC;
          ++count;
        }
      }
      // An isotherm without a set-point takes the mean of its steps' measured temperatures; 800.2
      // and 799.8 give 800.
      if (!std::isfinite(iso.TemperatureC)) iso.TemperatureC = count > 0 ? sum / count : kNaN;
      if (!std::isfinite(iso.TemperatureC))
        notes.push_back(runName + ": no temperature was measured; its isotherm has none.");
      runs.push_back(std::move(iso));
    }
  }
  return runs;
}

std::string TemperatureText(double c) {
  return std::isfinite(c) ? FormatFloat("0.#", c) + " ºC" : std::string("no temperature");
}

std::string IsothermCaption(const TIsothermRun& run) {
  return run.Name + ", " + TemperatureText(run.TemperatureC);
}

std::vector<TIsotherm> FitIsotherms(const std::vector<TIsothermRun>& runs,
                                    std::vector<std::string>& notes) {
  std::vector<TIsotherm> out;
  for (const TIsothermRun& run : runs) {
    if (!run.HasDelta) {
      notes.push_back(IsothermCaption(run) + ": no δ (the sample has no mass); it is left out.");
      continue;
    }
    TIsotherm iso;
    iso.TemperatureC = run.TemperatureC;
    for (const TIsothermStep& s : run.Steps) iso.Points.push_back({s.Delta, s.Log10PO2});
    out.push_back(std::move(iso));
  }
  return out;
}

// Tokens are separated by spaces, tabs or ';', and empty tokens from repeated separators are
// skipped; one bad token clears the list and returns false.
bool ParseDeltas(const std::string& text, std::vector<double>& deltas, std::string& error) {
  deltas.clear();
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of(" \t;");
    const std::string token(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (token.empty()) continue;
    double v = 0;
    if (!TryParseNumber(token, v)) {
      error = "Not a δ value: " + token;
      deltas.clear();
      return false;
    }
    deltas.push_back(v);
  }
  return true;
}

// One CR LF row per step, with the run's name and temperature repeated on each row.
std::string IsothermCsv(const std::vector<TIsothermRun>& runs) {
  std::string out = "run,step,temperature_C,pO2_bar,log10_pO2,sample_oxygen_umol,delta\r\n";
  for (const TIsothermRun& run : runs)
    for (const TIsothermStep& s : run.Steps)
      out += CsvField(run.Name) + "," + std::to_string(s.Step) + "," + CsvNumber(run.TemperatureC) +
             "," + CsvNumber(s.PO2Bar) + "," + CsvNumber(s.Log10PO2) + "," +
             CsvNumber(s.SampleOxygenUmol) + "," + CsvNumber(s.Delta) + "\r\n";
  return out;
}

TSaveResult WriteTextFile(const std::string& path, const std::string& text) {
  return WriteReplacing(path, [&](std::string& buffer) {
    buffer += text;
    return false;  // the one piece
  });
}
