/*
 * Checks how instrument faults are reported across control cycles and when a cycle counts as
 * failed. TCycleFaults::Cycle takes the cycle number, the SourceMeter's problem text and the
 * multimeter's. An empty text means fine and no value means the instrument was not asked. It
 * returns lines only when a problem begins, changes or ends. ExchangeFailed judges one cycle from
 * the same two inputs.
 */
#include "cell/CycleFaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(CycleFaults, AProblemIsToldWhenItBeginsChangesAndEnds) {
  TCycleFaults f;
  const std::string fine;
  EXPECT_EQ(f.Cycle(3, fine, fine), Lines{});
  EXPECT_EQ(f.Cycle(4, fine, std::string(kNoAnswer)),
            Lines{"Multimeter: no answer since cycle 4; its readings are recorded as 0."});
  EXPECT_EQ(f.Cycle(5, fine, std::string(kNoAnswer)), Lines{});  // goes on: nothing new
  // Not asked (the cycle ended at the SourceMeter): the multimeter's state stays.
  EXPECT_EQ(f.Cycle(6, StatusByteProblem(""), std::nullopt),
            Lines{"SourceMeter: status byte not a number since cycle 6; its readings are "
                  "recorded as 0."});
  // A different problem text counts as a change and is reported again; the SourceMeter's line
  // comes before the multimeter's recovery.
  EXPECT_EQ(f.Cycle(7, StatusByteProblem("Failed to setup Com port, port in use"), fine),
            (Lines{"SourceMeter: no status byte (Failed to setup Com port, port in use) since "
                   "cycle 7; its readings are recorded as 0.",
                   "Multimeter: readings again from cycle 7."}));
  EXPECT_EQ(f.Cycle(8, fine, fine), Lines{"SourceMeter: readings again from cycle 8."});
  EXPECT_EQ(f.Cycle(9, fine, std::nullopt), Lines{});
}

TEST(CycleFaults, ACycleFailsWhenAnInstrumentGaveNoReadingOrWasNotAsked) {
  const std::optional<std::string> fine = "", none, bad = std::string(kNoAnswer);
  const struct {
    std::optional<std::string> smu, dmm;
    bool failed;
  } cases[] = {{fine, fine, false}, {bad, fine, true},  {fine, bad, true},
               {none, fine, true},  {fine, none, true}, {none, none, true}};
  for (const auto& c : cases) EXPECT_EQ(ExchangeFailed(c.smu, c.dmm), c.failed);
}

}  // namespace
