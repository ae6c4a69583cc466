#include "sim/SerialLine.h"

#include <unistd.h>

namespace sim {

namespace {
// 10 bits per byte at 9600 baud.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 9600);
}  // namespace

bool SerialLine::Open(std::string* error) {
  if (!pty_.Open(error)) return false;
  clientOpen_ = false;
  return true;
}

void SerialLine::Close() {
  pty_.Close();
  output_.clear();
  dueBytes_ = 0;
}

SerialLine::Input SerialLine::Read() {
  // Bytes first, then the open/close events: every open that wrote these bytes is then among
  // the events, so a reply to them is never taken for a reply a departed client left unread.
  Input in;
  char buf[4096];
  for (;;) {
    ssize_t n = read(pty_.MasterFd(), buf, sizeof buf);
    if (n <= 0) break;
    in.Bytes.append(buf, static_cast<size_t>(n));
  }
  PseudoTerminal::ClientEvents events = pty_.ReadClientEvents();
  if (events.Closed) {
    // A client left. What it did not read goes with it, unless another client still holds
    // the port (a second open that gave up must not take the first client's reply).
    bool reopened = events.Open;
    bool held = reopened;
    if (!reopened) {
      held = pty_.ClientHoldsSlave();
      // A client that opened after the close, and that the look-up may have seen, has its
      // open event queued by now.
      PseudoTerminal::ClientEvents later = pty_.ReadClientEvents();
      if (later.Open)
        reopened = held = true;
      else if (later.Closed)
        held = pty_.ClientHoldsSlave();
    }
    if (reopened || !held) {
      pty_.DiscardUnreadOutput();
      output_.clear();
      dueBytes_ = 0;
      in.ClientLeft = true;
    }
    clientOpen_ = held;
  } else if (events.Open) {
    clientOpen_ = true;
  }
  if (pty_.WatchFd() < 0) clientOpen_ = true;  // no watch: assume a client is there
  received_.append(in.Bytes);
  if (received_.size() > 2 * receivedLimit_) received_.erase(0, received_.size() - receivedLimit_);
  return in;
}

void SerialLine::Emit(std::string_view bytes, TimePoint now) {
  if (!clientOpen_ || !pty_.IsOpen() || bytes.empty()) return;
  if (output_.empty()) nextByteDue_ = now + Scaled(kByteTime);
  output_.append(bytes);
}

void SerialLine::Write(TimePoint now, bool pace) {
  if (output_.empty()) return;
  if (!pace) {
    dueBytes_ = output_.size();
  } else {
    while (dueBytes_ < output_.size() && nextByteDue_ <= now) {
      ++dueBytes_;
      nextByteDue_ += Scaled(kByteTime);
    }
  }
  if (dueBytes_ == 0) return;
  ssize_t n = write(pty_.MasterFd(), output_.data(), dueBytes_);
  if (n > 0) {
    output_.erase(0, static_cast<size_t>(n));
    dueBytes_ -= static_cast<size_t>(n);
  }
}

void SerialLine::AddPollFds(pollfd* fds, nfds_t& count, TimePoint& until) const {
  if (!pty_.IsOpen()) return;
  bool waitWritable = false;
  if (!output_.empty()) {
    if (dueBytes_ > 0)
      waitWritable = true;
    else if (nextByteDue_ < until)
      until = nextByteDue_;
  }
  fds[count++] =
      pollfd{pty_.MasterFd(), static_cast<short>(POLLIN | (waitWritable ? POLLOUT : 0)), 0};
  if (pty_.WatchFd() >= 0) fds[count++] = pollfd{pty_.WatchFd(), POLLIN, 0};
}

}  // namespace sim
