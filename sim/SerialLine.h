// One serial line of the bench: a pseudo-terminal whose slave side clients open like a serial
// device, the clients that come and go, what they write, and what the bench sends back, paced
// at 9600 baud when asked. Used on the bench's thread only.
#pragma once

#include <poll.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "sim/GpibInstrument.h"
#include "sim/PseudoTerminal.h"

namespace sim {

class SerialLine {
 public:
  // receivedLimit: bytes of client traffic Received() keeps at least.
  explicit SerialLine(size_t receivedLimit) : receivedLimit_(receivedLimit) {}

  // A new pseudo-terminal (a new device path); no client on it yet.
  bool Open(std::string* error);
  // Closes the pseudo-terminal; output not yet written is dropped.
  void Close();
  bool IsOpen() const { return pty_.IsOpen(); }
  const std::string& Path() const { return pty_.SlavePath(); }

  struct Input {
    std::string Bytes;  // what clients wrote since the last Read
    // A client left, and what it had not read went with it.
    bool ClientLeft = false;
  };
  Input Read();
  // Bytes for the client; lost while no client has the line open, as on a closed serial port.
  void Emit(std::string_view bytes, TimePoint now);
  // Writes the output whose line time has passed (all of it without pacing).
  void Write(TimePoint now, bool pace);
  // Adds the line's descriptors to fds (two at most) and brings until forward to the next
  // paced byte.
  void AddPollFds(pollfd* fds, nfds_t& count, TimePoint& until) const;

  // What clients wrote: all of it up to the limit, then at least the newest limit bytes.
  const std::string& Received() const { return received_; }
  void ClearReceived() { received_.clear(); }

 private:
  size_t receivedLimit_;
  PseudoTerminal pty_;
  std::string received_;
  bool clientOpen_ = false;
  std::string output_;   // bytes for the client not yet written
  size_t dueBytes_ = 0;  // leading bytes of output whose line time has passed
  TimePoint nextByteDue_;
};

}  // namespace sim
