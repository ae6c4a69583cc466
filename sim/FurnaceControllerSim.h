// Simulated furnace controller, a Modbus RTU slave: the process value and the set-point in
// holding registers as integers (degC times the scale, 16 bits, negative in two's complement),
// read with function 0x03, the set-point written with 0x06, and the diagnostic echo 0x08 / 0.
// Requests are found in the byte stream by their CRC, so stray bytes before a frame are passed
// over; frames for other addresses are ignored, a write to address 0 (broadcast) is carried
// out without a reply. Anything else the controller understands gets a Modbus exception reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/FurnaceModel.h"
#include "sim/SimTypes.h"

namespace sim {

class FurnaceControllerSim {
 public:
  // The furnace starts at startC, holding it.
  FurnaceControllerSim(const FurnaceOptions& options, double startC);

  // Bytes from the host; returns the reply bytes (empty: no reply).
  std::string Receive(std::string_view bytes);
  // Drops a request not yet complete (its client has gone).
  void Reset() { pending_.clear(); }
  // The furnace after `seconds` more.
  void Advance(double seconds);

  const FurnaceState& State() const { return state_; }
  const FurnaceOptions& Options() const { return options_; }

 private:
  std::string Handle(const uint8_t* frame);
  uint16_t RegisterCount(double c) const;

  FurnaceOptions options_;
  FurnaceState state_;
  uint16_t setpointCount_;  // the set-point register as written
  std::string pending_;
};

}  // namespace sim
