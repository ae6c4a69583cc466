/*
 * Reads and writes program files and checks their steps. ParseProgram drops a leading byte order
 * mark and splits the text into lines. It then requires the header, with or without the furnace
 * column, before any step. Each step line is checked field by field against the limits of
 * StepFields and then by CheckStep, and the first fault clears all steps. FormatProgram writes
 * numbers through SettingNumber. SaveProgramFile parses its own text before writing it through
 * QSaveFile, so a file that is written always loads again. LoadProgramFile refuses files over 1 MB
 * before reading them.
 */
#include "program/ProgramFile.h"

#include <QFile>
#include <QSaveFile>

#include <string_view>

#include "chart/io/RtIOErrors.h"
#include "common/_Common2.h"
#include "platform/CodePage1252.h"
#include "program/CellSettings.h"

namespace {

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  // " 1.5\r" gives "1.5"; only spaces, tabs and CRs are trimmed.
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  // Empty pieces are kept: "1;;2" gives three items, and a trailing ";" gives an empty last item.
  for (size_t pos; (pos = s.find(sep, start)) != std::string::npos; start = pos + 1)
    out.push_back(s.substr(start, pos - start));
  out.push_back(s.substr(start));
  return out;
}

std::string Number(double v) {
  return FloatToStr(v);
}

// The furnace's field as the parser and the edits see it; no member of its own, since the value
// is optional.
const TStepField kFurnaceField{kFurnaceFieldName, kFurnaceFieldMin, kFurnaceFieldMax, nullptr};

// A header line as UTF-8 with the ordinal sign for the degree ("ºC"): Windows-1252 text and a
// degree sign are taken as well.
std::string NormalizedHeader(const std::string& line) {
  std::string s = IsValidUtf8(line) ? line : Cp1252ToUtf8(line);
  // The degree sign and the ordinal sign are each two bytes in UTF-8, so replacing two bytes swaps
  // one for the other.
  for (size_t pos; (pos = s.find("\u00B0")) != std::string::npos;) s.replace(pos, 2, "\u00BA");
  return s;
}

}  // namespace

std::string ProgramFileHeader(bool furnaceColumn) {
  return std::string(kProgramFileHeader) +
         (furnaceColumn ? std::string(";") + kFurnaceFieldName : "");
}

bool HasFurnaceColumn(const std::vector<TProgramStep>& steps) {
  for (const TProgramStep& s : steps)
    if (s.FurnaceC) return true;
  return false;
}

const std::array<TStepField, 6>& StepFields() {
  // The set-point has the limits of the "Sensor setpoint (V)" edit; times up to 100,000 minutes
  // (ten weeks).
  static const std::array<TStepField, 6> fields = {{
      {"Setpoint(V)", 0, 2.0, &TProgramStep::Setpoint},
      {"MinMinutes", 0, 100000, &TProgramStep::MinMinutes},
      {"MaxMinutes", 0, 100000, &TProgramStep::MaxMinutes},
      {"RateLimit(mA/min)", 0, 1000, &TProgramStep::RateLimit},
      {"HoldMinutes", 0, 100000, &TProgramStep::HoldMinutes},
      {"RateWindowMinutes", 0, 100000, &TProgramStep::RateWindowMinutes},
  }};
  return fields;
}

TStepFault CheckStep(const TProgramStep& s) {
  if (s.MaxMinutes < s.MinMinutes)
    return {2,
            "MaxMinutes " + Number(s.MaxMinutes) + " is below MinMinutes " + Number(s.MinMinutes)};
  // Field indexes follow StepFields: 2 is MaxMinutes and 5 is RateWindowMinutes. The negated test
  // also refuses NaN.
  if (!(s.RateWindowMinutes > 0)) return {5, "the rate window must be longer than 0 minutes"};
  return {};
}

bool ParseStepField(const TStepField& field, const std::string& text, double& value,
                    std::string& message) {
  double v = 0;
  if (!TryParseNumber(text, v)) {
    message = RtNotValidText(Trimmed(text), "floating point value");
    return false;
  }
  // The limits are inclusive: a set-point of 2.0 passes, but 2.5 is refused with the limits in the
  // message.
  if (v < field.MinValue || v > field.MaxValue) {
    message = "'" + Trimmed(text) + "' is outside " + Number(field.MinValue) + " .. " +
              Number(field.MaxValue);
    return false;
  }
  value = v;
  return true;
}

TProgramFileResult ParseProgram(const std::string& text) {
  TProgramFileResult r;
  // Every refusal clears the steps, so a faulty file gives no steps at all.
  const auto fail = [&r](int line, const std::string& field, const std::string& message) {
    r.Steps.clear();
    r.Message =
        "Line " + std::to_string(line) + (field.empty() ? "" : ", field " + field) + ": " + message;
    return r;
  };
  // A spreadsheet's export may begin with the UTF-8 byte order mark.
  const std::string_view bom = "\xEF\xBB\xBF";
  // rfind at position 0 only tests whether the text starts with the mark.
  std::vector<std::string> lines = Split(text.rfind(bom, 0) == 0 ? text.substr(3) : text, '\n');
  // A final line end would leave an empty last piece. Dropping it makes the "no step" message name
  // the last real line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // after the last line end
  bool header = false, furnace = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const int number = int(n) + 1;
    const std::string line = Trimmed(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      // The furnace header is compared after normalizing, so a degree sign or Windows-1252 text is
      // accepted. The six-field header must match exactly.
      furnace = NormalizedHeader(line) == ProgramFileHeader(true);
      if (line != kProgramFileHeader && !furnace)
        return fail(number, "",
                    std::string("the header line ") + kProgramFileHeader + " is expected");
      header = true;
      continue;
    }
    const std::vector<std::string> items = Split(line, ';');
    const auto& fields = StepFields();
    // With the furnace's column a line may leave it out.
    if (items.size() != fields.size() && !(furnace && items.size() == fields.size() + 1))
      return fail(number, "",
                  std::to_string(items.size()) + " fields where " +
                      std::to_string(fields.size() + (furnace ? 1 : 0)) + " are expected");
    TProgramStep step;
    for (size_t f = 0; f < fields.size(); ++f) {
      std::string message;
      if (!ParseStepField(fields[f], items[f], step.*fields[f].Member, message))
        return fail(number, fields[f].Name, message);
    }
    // An empty seventh field leaves FurnaceC unset, and the step then takes the temperature of an
    // earlier step.
    if (items.size() > fields.size() && !Trimmed(items.back()).empty()) {
      double c = 0;
      std::string message;
      if (!ParseStepField(kFurnaceField, items.back(), c, message))
        return fail(number, kFurnaceField.Name, message);
      step.FurnaceC = c;
    }
    const TStepFault fault = CheckStep(step);
    if (fault.Field >= 0) return fail(number, fields[size_t(fault.Field)].Name, fault.Message);
    r.Steps.push_back(step);
  }
  // Reached when the text is empty or holds only blank and comment lines.
  if (!header)
    return fail(1, "", std::string("the header line ") + kProgramFileHeader + " is expected");
  if (r.Steps.empty()) return fail(int(lines.size()), "", "the program has no step");
  r.Ok = true;
  return r;
}

std::string FormatStep(const TProgramStep& step, bool furnaceColumn) {
  std::string line;
  for (const TStepField& f : StepFields()) {
    if (!line.empty()) line += ';';
    line += SettingNumber(step.*f.Member);
  }
  // With the column, every line gets a seventh field, even an empty one, so all lines have the
  // same count.
  if (furnaceColumn || step.FurnaceC)
    line += ";" + (step.FurnaceC ? SettingNumber(*step.FurnaceC) : "");
  return line;
}

std::string FormatProgram(const std::vector<TProgramStep>& steps) {
  const bool furnace = HasFurnaceColumn(steps);
  std::string out = ProgramFileHeader(furnace) + "\r\n";
  for (const TProgramStep& s : steps) out += FormatStep(s, furnace) + "\r\n";
  return out;
}

TProgramFileResult LoadProgramFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) {
    TProgramFileResult r;
    r.Message = "Cannot read the program file " + path + ": " + f.errorString().toStdString();
    return r;
  }
  // A program of a few hundred steps is some kilobytes; anything near this is not one.
  constexpr qint64 kMaxBytes = 1 << 20;
  // The size is checked before readAll, so a large file is never loaded into memory.
  if (f.size() > kMaxBytes) {
    TProgramFileResult r;
    r.Message = "Program file " + path + ": larger than 1 MB, not a program";
    return r;
  }
  const QByteArray bytes = f.readAll();
  TProgramFileResult r = ParseProgram(bytes.toStdString());
  if (!r.Ok) r.Message = "Program file " + path + ": " + r.Message;
  return r;
}

bool SaveProgramFile(const std::string& path, const std::vector<TProgramStep>& steps,
                     std::string& message) {
  const std::string text = FormatProgram(steps);
  // Nothing is written that loading would refuse, and the refusal reads the same.
  const TProgramFileResult check = ParseProgram(text);
  if (!check.Ok) {
    message = "Program file " + path + ": " + check.Message;
    return false;
  }
  QSaveFile f(QString::fromStdString(path));
  // QSaveFile writes to a temporary file and replaces the target only on commit. cancelWriting
  // then discards a partial write and leaves the old file as it was.
  if (f.open(QIODevice::WriteOnly) &&
      f.write(text.data(), qint64(text.size())) == qint64(text.size()) && f.commit())
    return true;
  message = "Cannot write the program file " + path + ": " + f.errorString().toStdString();
  f.cancelWriting();
  return false;
}
