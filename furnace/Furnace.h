// The furnace controller: its process value read and its set-point written over Modbus RTU,
// each exchange a full open/exchange/close of the port with the port held exclusively, one
// exchange at a time whatever thread asks. Replies are checked whole (length, CRC, address,
// function, exception replies); a set-point above the settings' maximum is refused before
// anything is sent; a write is confirmed by reading the set-point back and tried again when it
// fails. Failures come back as Status texts, never as exceptions.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "furnace/FurnaceSettings.h"
#include "modbus/Modbus.h"

namespace FurnaceStatus {
inline constexpr const char* NotConfigured = "No furnace port in the settings file";
inline constexpr const char* WrongLength = "Furnace controller reply of the wrong length";
inline constexpr const char* BadCrc = "Furnace controller reply damaged (CRC)";
inline constexpr const char* OtherAddress = "Furnace controller reply from another address";
inline constexpr const char* OtherFunction = "Furnace controller reply to another request";
inline constexpr const char* NotConfirmed = "Furnace controller did not confirm the write";
inline constexpr const char* NotANumber = "Furnace set-point is not a number; not written";
// "Furnace controller refused the request (Modbus exception 2)"
std::string Refused(int code);
// "Furnace set-point 1300 ºC is above the maximum of 1000 ºC; not written"
std::string AboveMaximum(double setpointC, double maximumC);
// "Furnace set-point -4000 ºC is below what its register holds; not written"
std::string BelowRange(double setpointC);
// "Furnace set-point reads back as 650 ºC"
std::string ReadsBackAs(double setpointC);
// "Furnace set-point 750 ºC not written after 3 attempts: <status>"
std::string NotWritten(double setpointC, int attempts, const std::string& status);
}  // namespace FurnaceStatus

// Checks the reply to a read of `count` registers from the device `address`; on success the
// registers are in values and the result is empty, otherwise it is the failure.
std::string CheckReadReply(const std::string& reply, uint32_t address, uint32_t count,
                           std::vector<uint16_t>& values);
// Checks the reply to a write of one register: the request echoed.
std::string CheckWriteReply(const std::string& reply, const TModbusFrame& request);

struct TFurnaceResult {
  double TemperatureC = 0;  // what was read, or the set-point as the controller now holds it
  std::string Status;       // empty on success
  bool Ok() const { return Status.empty(); }
};

class TFurnace {
 public:
  explicit TFurnace(const TFurnaceSettings& settings = {});

  TFurnaceSettings Settings() const;
  void SetSettings(const TFurnaceSettings& v);
  // How long a reply is waited for, and the pause between looks at the port (TSerialPort).
  void SetReadoutTimeoutMS(uint32_t v);
  void SetWindowsReadLoopTimeoutMS(uint32_t v);
  // How often a set-point write is tried (at least once), and the pause between the tries.
  void SetWriteAttempts(int v);
  void SetRetryPauseMS(uint32_t v);

  TFurnaceResult ReadProcessValue();
  TFurnaceResult ReadSetpoint();
  // Writes the set-point and reads it back; each failed try is logged, the last failure is the
  // result's Status.
  TFurnaceResult WriteSetpoint(double setpointC);

 private:
  // The lock is held by the caller.
  TFurnaceResult ReadRegister(uint32_t reg);
  std::string WriteRegister(uint32_t reg, uint16_t value);

  mutable std::mutex fMutex;
  TModbusPort fPort;
  TFurnaceSettings fSettings;
  int fWriteAttempts = 3;
  uint32_t fRetryPauseMS = 1000;
};
