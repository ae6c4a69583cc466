#include "app/Termination.h"

#include <QApplication>
#include <QDialog>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>

#include "app/LogView.h"
#include "app/MessageBox.h"
#include "cell/CloseRules.h"
#include "common/_Common2.h"

namespace {

int gSignalFd[2] = {-1, -1};
std::atomic<int64_t> gSignalAtMs{-1};
volatile sig_atomic_t gBoundExitCode = kExitRowsLost;
bool gMessagesRedirected = false;

static_assert(std::atomic<int64_t>::is_always_lock_free, "used in a signal handler");
static_assert(kCloseBoundSeconds == 15, "the text below names the bound");
constexpr char kBoundText[] =
    "zenkar-pro: the close did not end within 15 s of the termination signal; the program ends "
    "now.\n";

int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Only what is safe in a signal handler: the time and the bound of the first signal, and the
// byte that wakes the event loop.
void OnSignal(int) {
  const int saved = errno;
  int64_t none = -1;
  if (gSignalAtMs.compare_exchange_strong(none, MonotonicMs())) ::alarm(kCloseBoundSeconds);
  const char c = 1;
  if (gSignalFd[0] >= 0) (void)!::write(gSignalFd[0], &c, 1);
  errno = saved;
}

void OnBound(int) {
  (void)!::write(STDERR_FILENO, kBoundText, sizeof kBoundText - 1);
  ::_exit(gBoundExitCode);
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

int InstallTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gSignalFd) != 0)
    return -1;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = OnBound;
  sigaction(SIGALRM, &sa, nullptr);
  sa.sa_handler = OnSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  return gSignalFd[1];
}

bool TerminationRequested() {
  if (gSignalAtMs.load() < 0) return false;
  if (!gMessagesRedirected) {
    gMessagesRedirected = true;
    SetMessageBoxHandler(ReportMessage);
  }
  return true;
}

void OnTerminationSignal(int fd) {
  char bytes[64];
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
