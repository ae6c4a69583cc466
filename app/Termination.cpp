/*
 * Turns SIGINT, SIGTERM and SIGHUP into a wake-up for the Qt event loop and a hard deadline. The
 * signals stay blocked in every thread, and a detached thread takes them with sigwaitinfo. It
 * records the monotonic time of the first signal and writes one byte per signal into its end of a
 * socket pair, whose other end the caller watches. From the first signal on, it waits with
 * sigtimedwait only until kCloseBoundSeconds have passed. Then it writes a fixed line to standard
 * error and calls _exit with the code last given to SetExitCodeAtBound.
 */
#include "app/Termination.h"

#include <QApplication>
#include <QDialog>

#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <system_error>
#include <thread>

#include "app/LogView.h"
#include "app/MessageBox.h"
#include "cell/CloseRules.h"
#include "common/_Common2.h"

namespace {

int gSignalFd[2] = {-1, -1};
std::atomic<int64_t> gSignalAtMs{-1};
std::atomic<int> gBoundExitCode{kExitRowsLost};
bool gMessagesRedirected = false;

static_assert(kCloseBoundSeconds == 15, "the text below names the bound");
constexpr char kBoundText[] =
    "zenkar-pro: the close did not end within 15 s of the termination signal; the program ends "
    "now.\n";

int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

// The signals' own thread: each signal wakes the event loop; once the bound of the first has
// passed the process ends, whatever its other threads are doing.
void TakeSignals() {
  const sigset_t set = TerminationSet();
  for (;;) {
    const int64_t at = gSignalAtMs.load();
    int sig = -1;
    if (at < 0) {
      sig = ::sigwaitinfo(&set, nullptr);
    } else {
      // Example: a first signal at 10 000 ms and a current time of 22 500 ms leave 2 500 ms,
      // waited as 2 s and 500 000 000 ns. A timeout returns -1, and the next pass finds no time
      // left.
      const int64_t left = at + int64_t(kCloseBoundSeconds) * 1000 - MonotonicMs();
      if (left <= 0) {
        (void)!::write(STDERR_FILENO, kBoundText, sizeof kBoundText - 1);
        ::_exit(gBoundExitCode.load());
      }
      const timespec wait{time_t(left / 1000), long(left % 1000) * 1000000};
      sig = ::sigtimedwait(&set, nullptr, &wait);
    }
    if (sig < 0) continue;  // the bound's time, or an interruption
    int64_t none = -1;
    // Only the first signal's time is kept, so later signals do not push the deadline back.
    gSignalAtMs.compare_exchange_strong(none, MonotonicMs());
    const char c = 1;
    (void)!::write(gSignalFd[0], &c, 1);
  }
}

// A message box's text as one line of standard error and as lines of the log.
void ReportMessage(const std::string& text) {
  std::string joined;
  for (const std::string& line : TextLines(text)) {
    if (line.empty()) continue;
    AddToLog(line);
    joined += (joined.empty() ? "" : " ") + line;
  }
  std::cerr << "zenkar-pro: " << joined << std::endl;
}

}  // namespace

void BlockTerminationSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = TerminationSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockTerminationSignals() {
  const sigset_t set = TerminationSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int InstallTerminationSignals() {
  // The socket is non-blocking, so a full buffer fails the signal thread's write instead of
  // stalling it, and the reader drains every pending byte in one go.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gSignalFd) != 0) {
    UnblockTerminationSignals();
    return -1;
  }
  try {
    std::thread(TakeSignals).detach();
  } catch (const std::system_error&) {
    UnblockTerminationSignals();
    return -1;
  }
  return gSignalFd[1];
}

bool TerminationRequested() {
  if (gSignalAtMs.load() < 0) return false;
  // The message-box handler is swapped only once, on the first call that sees a signal.
  if (!gMessagesRedirected) {
    gMessagesRedirected = true;
    SetMessageBoxHandler(ReportMessage);
  }
  return true;
}

void OnTerminationSignal(int fd) {
  char bytes[64];
  // Reads until the non-blocking socket has nothing left, so one wake-up consumes any number of
  // signals.
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
  if (!TerminationRequested()) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(w);
        dialog && dialog->isVisible() && dialog->isModal())
      dialog->done(QDialog::Rejected);
  QCoreApplication::exit(0);
}

int64_t MsSinceTermination() {
  const int64_t at = gSignalAtMs.load();
  return at < 0 ? -1 : MonotonicMs() - at;
}

void SetExitCodeAtBound(int code) {
  gBoundExitCode = code;
}

void TellOperator(const std::string& text, bool headless) {
  if (TerminationRequested()) {
    ShowMessage(text);  // to the log and standard error
    return;
  }
  AddToLog(text);
  if (headless)
    std::cerr << "zenkar-pro: " << text << std::endl;
  else
    ShowMessage(text);
}
