/*
 * Turns each presented cycle's per-instrument problem into log lines only when that problem
 * changes. TCycleFaults keeps the last reported problem of each instrument between calls, so a
 * lasting fault, or lasting success, writes nothing.
 */
#include "cell/CycleFaults.h"

namespace {

void Track(std::vector<std::string>& out, const char* instrument, int32_t cycle,
           const std::optional<std::string>& asked, std::string& last) {
  // No value means the instrument was not asked, and the stored state is kept. A value equal to
  // the stored one repeats it and stays silent. Both fields start empty, so a first cycle that
  // answers writes nothing.
  if (!asked || *asked == last) return;
  const std::string& problem = *asked;
  const std::string n = std::to_string(cycle);
  if (problem.empty())
    out.push_back(std::string(instrument) + ": readings again from cycle " + n + ".");
  else
    out.push_back(std::string(instrument) + ": " + problem + " since cycle " + n +
                  "; its readings are recorded as 0.");
  // Stored after the line is written; the next cycle compares with it. An empty string stores
  // "answering".
  last = problem;
}

}  // namespace

std::string ReplyNotReadText(const std::string& status) {
  return "reply not read (" + status + ")";
}

std::string StatusByteProblem(const std::string& status) {
  return status.empty() ? "status byte not a number" : "no status byte (" + status + ")";
}

bool ExchangeFailed(const std::optional<std::string>& smuProblem,
                    const std::optional<std::string>& dmmProblem) {
  return !ReadingMeasured(smuProblem) || !ReadingMeasured(dmmProblem);
}

std::vector<std::string> TCycleFaults::Cycle(int32_t cycle,
                                             const std::optional<std::string>& smuProblem,
                                             const std::optional<std::string>& dmmProblem) {
  std::vector<std::string> out;
  Track(out, "SourceMeter", cycle, smuProblem, fSmu);
  Track(out, "Multimeter", cycle, dmmProblem, fDmm);
  return out;
}
