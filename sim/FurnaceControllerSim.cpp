/*
 * Simulates a furnace controller that talks Modbus RTU. Receive buffers host bytes in pending_ and
 * finds 8-byte requests by their CRC. Handle answers each one: reads of the process value, taken
 * from the furnace state, and of the set-point register, a set-point write, and the diagnostic
 * echo. A written set-point also goes to state_.SetpointC, which Advance drives towards through
 * FurnaceStep.
 */
#include "sim/FurnaceControllerSim.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Every request handled has this length: address, function, two 16-bit big-endian fields, and the
// CRC.
constexpr size_t kRequestBytes = 8;
constexpr uint8_t kReadHoldingRegisters = 0x03;
constexpr uint8_t kWriteSingleRegister = 0x06;
constexpr uint8_t kDiagnostics = 0x08;
constexpr uint8_t kIllegalFunction = 0x01;
constexpr uint8_t kIllegalDataAddress = 0x02;
constexpr uint8_t kIllegalDataValue = 0x03;
// Keeps the byte count, 2 * 125 = 250, within the reply's single count byte.
constexpr uint16_t kMaxReadCount = 125;

// CRC-16/MODBUS, bit by bit: the bench checks the program's table-driven one, not itself.
uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Start value 0xFFFF and the reflected polynomial 0xA001; WithCrc appends the result low byte
    // first.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

std::string WithCrc(std::string frame) {
  const uint16_t crc = Crc16(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
  return frame;
}

std::string Exception(uint8_t address, uint8_t function, uint8_t code) {
  return WithCrc(
      {static_cast<char>(address), static_cast<char>(function | 0x80), static_cast<char>(code)});
}

}  // namespace

FurnaceControllerSim::FurnaceControllerSim(const FurnaceOptions& options, double startC)
    : options_(options), state_{startC, startC, startC}, setpointCount_(RegisterCount(startC)) {}

uint16_t FurnaceControllerSim::RegisterCount(double c) const {
  // Example: with Scale 10, 700.04 ºC gives 7000; -5 ºC gives -50, sent as 65486. The clamp keeps
  // the int16 conversion defined.
  const double count = std::clamp(std::round(c * options_.Scale), -32768.0, 32767.0);
  return static_cast<uint16_t>(static_cast<int16_t>(count));
}

void FurnaceControllerSim::Advance(double seconds) {
  state_ = FurnaceStep(state_, options_.RampCPerMin, options_.TimeConstantS, seconds);
}

std::string FurnaceControllerSim::Receive(std::string_view bytes) {
  pending_.append(bytes);
  std::string reply;
  size_t at = 0;
  // A CRC mismatch moves on by one byte, so one stray byte before a request fails at 0 and matches
  // at 1. Fewer than 8 bytes left wait for the next call.
  while (pending_.size() - at >= kRequestBytes) {
    const auto* f = reinterpret_cast<const uint8_t*>(pending_.data() + at);
    if (Crc16(f, 6) == (f[6] | f[7] << 8)) {
      reply += Handle(f);
      at += kRequestBytes;
    } else {
      ++at;  // not the start of a request
    }
  }
  pending_.erase(0, at);
  return reply;
}

std::string FurnaceControllerSim::Handle(const uint8_t* f) {
  const uint8_t address = f[0];
  const bool broadcast = address == 0;
  // Frames for another address are consumed without a reply.
  if (!broadcast && address != options_.Address) return {};
  const uint8_t function = f[1];
  const uint16_t first = static_cast<uint16_t>(f[2] << 8 | f[3]);
  const uint16_t second = static_cast<uint16_t>(f[4] << 8 | f[5]);
  const std::string echo(reinterpret_cast<const char*>(f), kRequestBytes);
  std::string reply;
  switch (function) {
    case kReadHoldingRegisters: {
      if (second < 1 || second > kMaxReadCount) {
        reply = Exception(address, function, kIllegalDataValue);
        break;
      }
      std::string frame{static_cast<char>(address), static_cast<char>(function),
                        static_cast<char>(2 * second)};
      // The counter is 32-bit so first + second cannot wrap past 0xFFFF. Any register in the range
      // other than the two known ones turns the whole read into an illegal-address exception.
      for (uint32_t r = first; r < uint32_t{first} + second; ++r) {
        uint16_t value;
        if (r == static_cast<uint32_t>(options_.ProcessValueRegister)) {
          value = RegisterCount(state_.TemperatureC);
        } else if (r == static_cast<uint32_t>(options_.SetpointRegister)) {
          value = setpointCount_;
        } else {
          frame.clear();
          break;
        }
        frame += static_cast<char>(value >> 8);
        frame += static_cast<char>(value & 0xFF);
      }
      reply = frame.empty() ? Exception(address, function, kIllegalDataAddress) : WithCrc(frame);
      break;
    }
    case kWriteSingleRegister:
      if (first != options_.SetpointRegister) {
        reply = Exception(address, function, kIllegalDataAddress);
        break;
      }
      setpointCount_ = second;
      // The int16 cast gives back a negative set-point, so 65486 at Scale 10 becomes -5 ºC. The
      // register keeps the bits as written.
      state_.SetpointC = static_cast<int16_t>(second) / options_.Scale;
      reply = echo;
      break;
    case kDiagnostics:
      // Only sub-function 0 echoes the request; any other sub-function gets exception code 1.
      reply = first == 0 ? echo : Exception(address, function, kIllegalFunction);
      break;
    default:
      reply = Exception(address, function, kIllegalFunction);
  }
  // A broadcast is carried out, so a write takes effect, but nothing is sent back.
  return broadcast ? std::string() : reply;
}

}  // namespace sim
