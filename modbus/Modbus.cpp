/*
 * Builds fixed eight-byte Modbus RTU request frames and runs four exchanges over the inherited
 * serial transport: a diagnostics echo of a random value, a two-register float read, a block read
 * of holding registers and a single-register write. Each exchange builds its frame with
 * ModbusFrame, which appends the table-driven CRC. It hands the frame to SendData and then decodes
 * fixed byte offsets of the raw reply. A non-empty Status from SendData marks a failed exchange;
 * Test and the two reads log it.
 */
#include "modbus/Modbus.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "common/_Common2.h"

namespace {

using ModbusFunction::Diagnostics;
using ModbusFunction::ReadHoldingRegisters;
using ModbusFunction::WriteSingleRegister;
constexpr uint16_t kReturnQueryData = 0x0000;
constexpr uint16_t kFloatRegisterBase = 0x8000;
constexpr uint32_t kTestValueRange = 65000;

// Each entry is the CRC state after shifting byte value i through eight rounds of the reflected
// polynomial, so ModbusCRC16 handles a whole byte with one lookup instead of eight bit steps.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

// Filled at compile time, since MakeCrcTable is constexpr.
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// One generator for the whole program, seeded from the clock at start-up.
std::mutex gRandomMutex;
std::mt19937 gRandom(static_cast<std::mt19937::result_type>(
    std::chrono::system_clock::now().time_since_epoch().count()));

uint16_t RandomTestValue() {
  // Test on any port draws from this one engine, so each draw happens under the mutex.
  std::lock_guard lock(gRandomMutex);
  // Values 0 to 64999 fit the 16-bit data field of the diagnostics request.
  return static_cast<uint16_t>(
      std::uniform_int_distribution<uint32_t>(0, kTestValueRange - 1)(gRandom));
}

uint32_t ByteAt(const std::string& bytes, size_t i) {
  // Bytes past the end read as 0, so a short reply decodes to zeros instead of reading beyond the
  // string.
  return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
}

void DumpFrame(bool debug, const TModbusFrame& frame) {
  // Nothing is logged unless the port's debug flag is set; then each byte appears in both forms,
  // for example 0x0A as "0A " and "10 ".
  if (!debug) return;
  std::string hex;
  std::string dec;
  for (uint8_t b : frame) {
    char h[4];
    std::snprintf(h, sizeof h, "%02X ", b);
    hex += h;
    dec += std::to_string(b) + " ";
  }
  AddToLog("Modbus in Hex            : " + hex);
  AddToLog("Modbus in Int            : " + dec);
}

}  // namespace

uint16_t ModbusCRC16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    // The low byte of the state xor the data byte picks the table entry, and the state shifts
    // right by eight because the polynomial is reflected.
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
  }
  return crc;
}

TModbusFrame ModbusFrame(uint32_t DeviceAddress, uint8_t FunctionCode, uint16_t Field1,
                         uint16_t Field2) {
  TModbusFrame f{};
  // Only the low 8 bits of the address are sent, so 0x101 goes out as 0x01.
  f[0] = static_cast<uint8_t>(DeviceAddress & 0xFF);
  f[1] = FunctionCode;
  f[2] = static_cast<uint8_t>(Field1 >> 8);
  f[3] = static_cast<uint8_t>(Field1 & 0xFF);
  f[4] = static_cast<uint8_t>(Field2 >> 8);
  f[5] = static_cast<uint8_t>(Field2 & 0xFF);
  // The CRC covers the first six bytes; address 1, function 3, Field1 0 and Field2 1 give 01 03 00
  // 00 00 01 followed by the two CRC bytes.
  const uint16_t crc = ModbusCRC16(f.data(), 6);
  f[6] = static_cast<uint8_t>(crc & 0xFF);
  f[7] = static_cast<uint8_t>(crc >> 8);
  return f;
}

bool TModbusPort::Test(uint32_t DeviceAddress) {
  const uint16_t v = RandomTestValue();
  // Sub-function kReturnQueryData asks the device to send the request back, with the random value
  // in the data field.
  const TModbusFrame frame = ModbusFrame(DeviceAddress, Diagnostics, kReturnQueryData, v);
  DumpFrame(fDebug, frame);
  TSerialResponse r;
  SendData(frame.data(), frame.size(), true, r);
  if (!r.Status.empty()) {
    AddToLog(r.Status);
    return false;
  }
  // The echoed data field sits at bytes 4 and 5 of the reply, high byte first; a reply shorter
  // than 7 bytes reads as echo 0.
  const uint32_t echo =
      r.Response.size() >= 7 ? 256 * ByteAt(r.Response, 4) + ByteAt(r.Response, 5) : 0;
  AddToLog("Sent to diagnostic loop  : " + std::to_string(v));
  AddToLog("Response                 : " + std::to_string(echo));
  return echo == v;
}

TSerialResponse TModbusPort::QueryD(uint32_t DeviceAddress, uint32_t MemoryAddress) {
  TSerialResponse result;
  result.rDouble = 0;
  // Each parameter spans two registers, so MemoryAddress 5 reads 0x800A and 0x800B; the cast keeps
  // the low 16 bits.
  const auto reg = static_cast<uint16_t>(kFloatRegisterBase + 2 * MemoryAddress);
  const TModbusFrame frame = ModbusFrame(DeviceAddress, ReadHoldingRegisters, reg, 2);
  DumpFrame(fDebug, frame);
  TSerialResponse r;
  SendData(frame.data(), frame.size(), true, r);
  if (!r.Status.empty()) {
    AddToLog(r.Status);
    return result;
  }
  // A full reply is address, function, byte count, four data bytes and two CRC bytes, nine in all;
  // a shorter one leaves rDouble at 0.
  if (r.Response.size() >= 9) {
    // Bytes 3 to 6 hold the float's bits, most significant first: 41 20 00 00 gives 10.0.
    const uint32_t bits = ByteAt(r.Response, 3) << 24 | ByteAt(r.Response, 4) << 16 |
                          ByteAt(r.Response, 5) << 8 | ByteAt(r.Response, 6);
    float value;
    static_assert(sizeof value == sizeof bits);
    // memcpy reinterprets the bits as a float without aliasing the integer.
    std::memcpy(&value, &bits, sizeof value);
    result.rDouble = value;
  }
  return result;
}

TSerialResponse TModbusPort::QueryWords(uint32_t DeviceAddress, uint32_t MemoryAddress,
                                        uint32_t WordCount) {
  TSerialResponse result;
  // Checked before anything is sent, so an oversized request never reaches the device.
  if (WordCount > kMaxWordCount) {
    result.Status = ModbusStatus::TooManyWords;
    return result;
  }
  const TModbusFrame frame =
      ModbusFrame(DeviceAddress, ReadHoldingRegisters, static_cast<uint16_t>(MemoryAddress),
                  static_cast<uint16_t>(WordCount));
  TSerialResponse r;
  SendData(frame.data(), frame.size(), true, r);
  if (!r.Status.empty()) {
    AddToLog(r.Status);
    result.Status = r.Status;
    return result;
  }
  const std::string& reply = r.Response;
  if (!reply.empty()) {
    // Register j sits at bytes 3 + 2j and 4 + 2j, before the two CRC bytes.
    for (size_t j = 0; j < result.rArray.size() && 4 + 2 * j + 2 < reply.size(); ++j) {
      result.rArray[j] =
          static_cast<int32_t>(256 * ByteAt(reply, 3 + 2 * j) + ByteAt(reply, 4 + 2 * j));
    }
    // Read through ByteAt, so a reply shorter than five bytes yields 0.
    result.ValueOfFirstWord = static_cast<int32_t>(256 * ByteAt(reply, 3) + ByteAt(reply, 4));
  }
  return result;
}

bool TModbusPort::WriteWord(uint32_t DeviceAddress, uint32_t MemoryAddress, int32_t Value,
                            bool WaitForResponse) {
  // For a non-negative Value the low 16 bits go out high byte first: 1000 becomes 0x03 and 0xE8.
  const auto high = static_cast<uint8_t>((Value / 256) & 0xFF);
  const auto low = static_cast<uint8_t>(Value & 0xFF);
  const TModbusFrame frame =
      ModbusFrame(DeviceAddress, WriteSingleRegister, static_cast<uint16_t>(MemoryAddress),
                  static_cast<uint16_t>(high << 8 | low));
  DumpFrame(fDebug, frame);
  TSerialResponse r;
  SendData(frame.data(), frame.size(), WaitForResponse, r);
  // Only Status from SendData decides the result; the reply content is not examined.
  return r.Status.empty();
}
