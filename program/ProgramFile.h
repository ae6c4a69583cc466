// Program files: text, one header line, one step a line, six ";"-separated fields with a
// decimal point or comma; blank lines and lines starting with "#" are passed over. A file with
// any fault is refused whole, with a message naming the line and the field.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "program/SetpointProgram.h"

inline constexpr const char* kProgramFileHeader =
    "Setpoint(V);MinMinutes;MaxMinutes;RateLimit(mA/min);HoldMinutes;RateWindowMinutes";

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
// The header and one line a step, decimal points, CR LF line ends.
std::string FormatProgram(const std::vector<TProgramStep>& steps);
// One step's line without its line end ("0.002;10;120;0.01;5;2").
std::string FormatStep(const TProgramStep& step);

// Reads and parses the file; the message names the file when it cannot be read.
TProgramFileResult LoadProgramFile(const std::string& path);
// Writes the file whole or not at all; false with the message, which for steps that loading
// would refuse is loading's message.
bool SaveProgramFile(const std::string& path, const std::vector<TProgramStep>& steps,
                     std::string& message);
