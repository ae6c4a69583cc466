// Termination signals. SIGTERM, SIGINT and SIGHUP close the window the orderly way without asking
// anyone: message boxes go to the log and standard error instead, and the program has ended
// within kCloseBoundSeconds of the first signal whatever happens (a stuck close is cut short).
// The signals are taken by a thread of their own, so that neither the bound nor the wake-up
// depends on the main thread, which may sit in a wait no signal interrupts (a file on a network
// file system whose server is gone).
#pragma once

#include <cstdint>
#include <string>

// First thing in main, before any thread starts (threads inherit it): blocks the termination
// signals in every thread, and ignores SIGPIPE (a closed pipe on standard output fails the
// write instead of ending the program).
void BlockTerminationSignals();
// Gives the termination signals their default action back, for the modes that need no orderly
// close (help, version, the export).
void UnblockTerminationSignals();

// Starts the thread that takes the signals. Returns a descriptor that becomes readable at each
// signal, or -1 when none could be made (the signals then keep their default action).
int InstallTerminationSignals();

// For the event loop when the descriptor is readable: from now on message boxes go to the log
// and standard error, open dialogs are closed, and every running event loop ends, so that the
// code after the main loop closes the window.
void OnTerminationSignal(int fd);

// Whether a termination signal has come (message boxes then go to the log and standard error).
bool TerminationRequested();
// Milliseconds since the first signal; -1 without one.
int64_t MsSinceTermination();

// The exit code when the bound passes: the close's outcome once it is known, before that the
// code for lost rows.
void SetExitCodeAtBound(int code);

// Tells the operator text and writes it to the log: in a message box in the window, on standard
// error when headless or ending on a signal.
void TellOperator(const std::string& text, bool headless);
