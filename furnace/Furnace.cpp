/*
 * Talks Modbus RTU to the furnace controller through fPort. Each public method takes fMutex, then
 * ReadRegister or WriteRegister builds the request frame, sends it and checks the reply; a
 * transport failure from SendData is kept as it is, and only a reply that arrived is checked.
 * Every failure is a Status text. WriteSetpoint checks the value first, then loops through write,
 * read back and compare, logging and pausing between tries while the lock is held. Other callers
 * therefore wait for the whole sequence.
 */
#include "furnace/Furnace.h"

#include <algorithm>
#include <cmath>

#include "common/_Common2.h"
#include "platform/FormatSettings.h"
#include "platform/TermiosPort.h"

namespace {

using ModbusFunction::ExceptionBit;
using ModbusFunction::ReadHoldingRegisters;
using ModbusFunction::WriteSingleRegister;
// An exception reply is the address, the function with ExceptionBit set, the exception code and
// two CRC bytes.
constexpr size_t kExceptionBytes = 5;

uint8_t ByteAt(const std::string& s, size_t i) {
  return static_cast<uint8_t>(s[i]);
}

// The CRC covers every byte but the last two, which hold it low byte first; size must be at least
// 2 and within frame.
bool CrcHolds(const std::string& frame, size_t size) {
  const uint16_t crc = ModbusCRC16(reinterpret_cast<const uint8_t*>(frame.data()), size - 2);
  return ByteAt(frame, size - 2) == (crc & 0xFF) && ByteAt(frame, size - 1) == (crc >> 8);
}

// What every reply shares: length, CRC, address, function; an exception reply is reported.
std::string CheckFrame(const std::string& reply, uint8_t address, uint8_t function, size_t size) {
  // This is tested before the length check, because an exception reply is shorter than the replies
  // to the requests made here; its address is not compared.
  if (reply.size() == kExceptionBytes && ByteAt(reply, 1) == (function | ExceptionBit) &&
      CrcHolds(reply, kExceptionBytes))
    return FurnaceStatus::Refused(ByteAt(reply, 2));
  if (reply.size() != size) return FurnaceStatus::WrongLength;
  // The order decides the status: a damaged frame reports BadCrc before any address or function
  // mismatch.
  if (!CrcHolds(reply, size)) return FurnaceStatus::BadCrc;
  if (ByteAt(reply, 0) != address) return FurnaceStatus::OtherAddress;
  if (ByteAt(reply, 1) != function) return FurnaceStatus::OtherFunction;
  return {};
}

// A register's count in ºC; temperatures below 0 ºC come as two's complement.
double CountToCelsius(uint16_t count, double scale) {
  // E.g. count 0xFFF6 is -10 as int16; at scale 10 that is -1 ºC.
  return static_cast<int16_t>(count) / scale;
}

std::string Celsius(double c) {
  return FloatToStr(c) + " ºC";
}

}  // namespace

namespace FurnaceStatus {
std::string Refused(int code) {
  return "Furnace controller refused the request (Modbus exception " + std::to_string(code) + ")";
}
std::string AboveMaximum(double setpointC, double maximumC) {
  return "Furnace set-point " + Celsius(setpointC) + " is above the maximum of " +
         Celsius(maximumC) + "; not written";
}
std::string BelowRange(double setpointC) {
  return "Furnace set-point " + Celsius(setpointC) + " is below what its register holds; " +
         "not written";
}
std::string ReadsBackAs(double setpointC) {
  return "Furnace set-point reads back as " + Celsius(setpointC);
}
std::string NotWritten(double setpointC, int attempts, const std::string& status) {
  return "Furnace set-point " + Celsius(setpointC) + " not written after " +
         std::to_string(attempts) + (attempts == 1 ? " attempt: " : " attempts: ") + status;
}
}  // namespace FurnaceStatus

std::string CheckReadReply(const std::string& reply, uint32_t address, uint32_t count,
                           std::vector<uint16_t>& values) {
  values.clear();
  // A read reply is the address, function, byte count, 2 bytes per register and 2 CRC bytes: 7
  // bytes for one register.
  const std::string failure =
      CheckFrame(reply, static_cast<uint8_t>(address), ReadHoldingRegisters, 5 + 2 * count);
  if (!failure.empty()) return failure;
  if (ByteAt(reply, 2) != 2 * count) return FurnaceStatus::WrongLength;
  // Each register is big-endian, high byte first.
  for (uint32_t j = 0; j < count; ++j)
    values.push_back(
        static_cast<uint16_t>(ByteAt(reply, 3 + 2 * j) << 8 | ByteAt(reply, 4 + 2 * j)));
  return {};
}

std::string CheckWriteReply(const std::string& reply, const TModbusFrame& request) {
  const std::string failure = CheckFrame(reply, request[0], request[1], request.size());
  if (!failure.empty()) return failure;
  // A single-register write is answered by an echo of the request, so every byte, the CRC
  // included, must match.
  for (size_t i = 0; i < request.size(); ++i)
    if (ByteAt(reply, i) != request[i]) return FurnaceStatus::NotConfirmed;
  return {};
}

TFurnace::TFurnace(const TFurnaceSettings& settings) : fSettings(settings) {
  fPort.SetPort(settings.Port);
}

TFurnaceSettings TFurnace::Settings() const {
  std::lock_guard lock(fMutex);
  return fSettings;
}

void TFurnace::SetSettings(const TFurnaceSettings& v) {
  std::lock_guard lock(fMutex);
  fSettings = v;
  fPort.SetPort(v.Port);
}

void TFurnace::SetReadoutTimeoutMS(uint32_t v) {
  std::lock_guard lock(fMutex);
  fPort.SetReadoutTimeoutMS(v);
}

void TFurnace::SetWindowsReadLoopTimeoutMS(uint32_t v) {
  std::lock_guard lock(fMutex);
  fPort.SetWindowsReadLoopTimeoutMS(v);
}

void TFurnace::SetWriteAttempts(int v) {
  std::lock_guard lock(fMutex);
  // Kept at 1 or more so the loop in WriteSetpoint runs and has a failure to report.
  fWriteAttempts = std::max(v, 1);
}

void TFurnace::SetRetryPauseMS(uint32_t v) {
  std::lock_guard lock(fMutex);
  fRetryPauseMS = v;
}

TFurnaceResult TFurnace::ReadRegister(uint32_t reg) {
  TFurnaceResult result;
  if (!fSettings.Configured()) {
    result.Status = FurnaceStatus::NotConfigured;
    return result;
  }
  const TModbusFrame request =
      ModbusFrame(fSettings.Address, ReadHoldingRegisters, static_cast<uint16_t>(reg), 1);
  TSerialResponse r;
  fPort.SendData(request.data(), request.size(), true, r);
  std::vector<uint16_t> values;
  // A non-empty Status from SendData is a transport failure and stands. values is filled only when
  // the reply checks out, so values[0] is read only then.
  if (r.Status.empty()) r.Status = CheckReadReply(r.Response, fSettings.Address, 1, values);
  result.Status = r.Status;
  if (result.Ok()) result.TemperatureC = CountToCelsius(values[0], fSettings.Scale);
  return result;
}

std::string TFurnace::WriteRegister(uint32_t reg, uint16_t value) {
  const TModbusFrame request =
      ModbusFrame(fSettings.Address, WriteSingleRegister, static_cast<uint16_t>(reg), value);
  TSerialResponse r;
  fPort.SendData(request.data(), request.size(), true, r);
  return r.Status.empty() ? CheckWriteReply(r.Response, request) : r.Status;
}

TFurnaceResult TFurnace::ReadProcessValue() {
  std::lock_guard lock(fMutex);
  return ReadRegister(fSettings.ProcessValueRegister);
}

TFurnaceResult TFurnace::ReadSetpoint() {
  std::lock_guard lock(fMutex);
  return ReadRegister(fSettings.SetpointRegister);
}

TFurnaceResult TFurnace::WriteSetpoint(double setpointC) {
  std::lock_guard lock(fMutex);
  TFurnaceResult result;
  // The count is computed before the checks, but a NaN or infinite count is never used because the
  // first check stops those inputs. E.g. 750.04 ºC at scale 10 rounds to count 7500.
  const double count = std::round(setpointC * fSettings.Scale);
  if (!std::isfinite(setpointC)) {
    result.Status = FurnaceStatus::NotANumber;
  } else if (setpointC > fSettings.MaximumC) {
    result.Status = FurnaceStatus::AboveMaximum(setpointC, fSettings.MaximumC);
  } else if (count < -32768) {
    result.Status = FurnaceStatus::BelowRange(setpointC);
  } else if (!fSettings.Configured()) {
    result.Status = FurnaceStatus::NotConfigured;
  }
  if (!result.Ok()) return result;
  // Negative counts go out as two's complement: -100 becomes 0xFF9C.
  const auto value = static_cast<uint16_t>(static_cast<int16_t>(count));
  std::string failure;
  for (int attempt = 1; attempt <= fWriteAttempts; ++attempt) {
    if (attempt > 1) {
      // Logs the failure of the previous try before pausing; the last try's failure is not logged
      // here but goes into the NotWritten status.
      AddToLog("Furnace set-point " + Celsius(setpointC) + ", attempt " +
               std::to_string(attempt - 1) + " of " + std::to_string(fWriteAttempts) +
               " failed: " + failure);
      platform::SleepMs(fRetryPauseMS);
    }
    failure = WriteRegister(fSettings.SetpointRegister, value);
    if (!failure.empty()) continue;
    const TFurnaceResult back = ReadRegister(fSettings.SetpointRegister);
    failure = back.Status;
    // Both sides come from CountToCelsius of a count at the same scale, so the exact comparison
    // holds whenever the controller holds the written count.
    if (failure.empty() && back.TemperatureC != CountToCelsius(value, fSettings.Scale))
      failure = FurnaceStatus::ReadsBackAs(back.TemperatureC);
    // The read-back result is returned, so TemperatureC is the set-point as the controller holds
    // it.
    if (failure.empty()) return back;
  }
  result.Status = FurnaceStatus::NotWritten(setpointC, fWriteAttempts, failure);
  return result;
}
