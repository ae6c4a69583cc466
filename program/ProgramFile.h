// Program files: text, one header line, one step a line, six ";"-separated fields with a
// decimal point or comma, and a seventh, the furnace's temperature, when the header names it
// (empty: the step before's); blank lines and lines starting with "#" are passed over. A file
// with any fault is refused whole, with a message naming the line and the field.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "program/SetpointProgram.h"

inline constexpr const char* kProgramFileHeader =
    "Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;RateWindowMinutes";

// The seventh column's name, and the limits of its values (ºC).
inline constexpr const char* kFurnaceFieldName = "Furnace(\u00BAC)";
inline constexpr double kFurnaceFieldMin = 0, kFurnaceFieldMax = 2000;

// The header of a program with or without the furnace's column.
std::string ProgramFileHeader(bool furnaceColumn);
// Whether any step has a furnace temperature.
bool HasFurnaceColumn(const std::vector<TProgramStep>& steps);

// A field of a step: its name (the header's), the limits of its edit, and where it lives.
struct TStepField {
  const char* Name;
  double MinValue, MaxValue;
  double TProgramStep::*Member;
};
// The six fields in file order.
const std::array<TStepField, 6>& StepFields();

// What is wrong with a step whose fields are each within their limits: the index of the field
// at fault and the message, or Field -1 when the step can run.
struct TStepFault {
  int Field = -1;
  std::string Message;
};
TStepFault CheckStep(const TProgramStep& step);

// A field's text as the file gives it: the number (a comma read as a point), else the edits'
// message ("'x' is not a valid floating point value") or the limits it breaks.
bool ParseStepField(const TStepField& field, const std::string& text, double& value,
                    std::string& message);

struct TProgramFileResult {
  bool Ok = false;
  std::vector<TProgramStep> Steps;
  std::string Message;  // "Line 4, field MaxMinutes: ..." when not Ok
};

TProgramFileResult ParseProgram(const std::string& text);
// The header and one line a step, decimal points, CR LF line ends; the furnace's column when
// any step has a temperature.
std::string FormatProgram(const std::vector<TProgramStep>& steps);
// One step's line without its line end ("0.002;10;120;0.01;5;2", "0.002;10;120;0.01;5;2;750");
// the seventh field, empty or not, with the furnace's column or when the step has one.
std::string FormatStep(const TProgramStep& step, bool furnaceColumn = false);

// Reads and parses the file; the message names the file when it cannot be read.
TProgramFileResult LoadProgramFile(const std::string& path);
// Writes the file whole or not at all; false with the message, which for steps that loading
// would refuse is loading's message.
bool SaveProgramFile(const std::string& path, const std::vector<TProgramStep>& steps,
                     std::string& message);
