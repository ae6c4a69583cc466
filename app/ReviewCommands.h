// The command-line modes for finished runs: no instruments, no search, no Run. Messages go to
// standard error; the result is the program's exit code (1 when a path cannot be read or the
// output cannot be written).
#pragma once

#include <string>
#include <vector>

// --open PATH... --export-csv OUT.csv: the rows as CSV; needs no window system.
int ExportCsvCommand(const std::vector<std::string>& paths, const std::string& out);

// --open PATH... --screenshot OUT.png: the review window with both graphs as a picture, once
// the files are read, its controls set as settings say ("CheckBoxRateOfChange", see
// ApplyControlSetting). Runs the application's event loop.
int ReviewScreenshotCommand(const std::vector<std::string>& paths, const std::string& out,
                            const std::vector<std::string>& settings = {});

// True when every path is a program summary that can be read.
bool AreProgramSummaries(const std::vector<std::string>& paths);

// --open SUMMARY... --screenshot OUT.png [--page NAME]: the isotherm window of program summaries
// as a picture, on its page of that caption ("Isotherms", the first, when empty).
int IsothermScreenshotCommand(const std::vector<std::string>& paths, const std::string& out,
                              const std::string& page);
