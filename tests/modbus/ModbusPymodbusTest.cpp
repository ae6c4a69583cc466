// The Modbus port against the pymodbus RTU slave (tests/modbus/pymodbus_server.py): slave 3,
// holding registers n = 0..63 holding 1000 + 7n (40: 0xFFFF, 41: 0x8001), float parameters
// 0 = -2.5, 1 = 1.5, 5 = 10.0 at registers 0x8000 + 2 * parameter; other registers absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "modbus/Modbus.h"
#include "tests/modbus/FrameBytes.h"
#include "tests/modbus/ModbusPeers.h"

using modbustest::Bytes;
using modbustest::WaitUntil;
using Lines = std::vector<std::string>;

namespace {

// The address the pymodbus slave answers at; every test that expects a reply sends here.
constexpr uint32_t kSlave = modbustest::PymodbusPeer::kAddress;
// An address the slave does not answer, used to reach the timeout paths.
constexpr uint32_t kSilent = 4;
// The exact line the port logs when no reply arrives; tests compare whole logs against it.
constexpr const char* kTimeout = "Timeout while waiting for response";

// Each test gets its own pty pair, slave process and port, so a register written in one test is
// back at its starting value in the next.
class PymodbusSlave : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start blocks until the slave answers an echo test or 30 s pass; on failure its text carries
    // the slave's output, and the assert ends the test before the port is set up.
    const std::string error = peer_.Start(ZK_PYMODBUS_SERVER);
    ASSERT_TRUE(error.empty()) << error;
    // The port opens side A of the pty pair; the slave holds side B.
    port_.SetPort(peer_.Port());
    port_.SetWindowsReadLoopTimeoutMS(50);
    // The readiness probe logs into the same sink, so its lines are dropped here and each test
    // sees only its own.
    log_.Clear();
  }
  void TearDown() override { peer_.Stop(); }

  // No answer is expected: no need to wait long for it.
  void ExpectSilence() { port_.SetReadoutTimeoutMS(300); }

  modbustest::PymodbusPeer peer_;
  TModbusPort port_;
  // Declared last, so it is destroyed first and resets the log sink before the port and the peer
  // go away.
  modbustest::LogLines log_;
};

}  // namespace

TEST_F(PymodbusSlave, EchoTestFindsTheSlaveOnlyAtItsAddress) {
  EXPECT_TRUE(port_.Test(kSlave));
  const Lines lines = log_.Lines();
  // Without debug, a successful echo logs exactly two lines: the value sent and the value that
  // came back, which must match.
  ASSERT_EQ(lines.size(), 2u);
  const std::string sentPrefix = "Sent to diagnostic loop  : ";
  ASSERT_EQ(lines[0].rfind(sentPrefix, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Response                 : " + lines[0].substr(sentPrefix.size()));

  EXPECT_TRUE(port_.Test(0x100 + kSlave)) << "only the low 8 bits address the device";

  ExpectSilence();
  log_.Clear();
  // A silent address makes Test return false and log only the timeout line.
  EXPECT_FALSE(port_.Test(kSilent));
  EXPECT_EQ(log_.Lines(), Lines{kTimeout});
}

TEST_F(PymodbusSlave, DebugLogOfAnEchoTestIsExact) {
  port_.SetDebug(true);
  EXPECT_TRUE(port_.Test(kSlave));
  const Lines lines = log_.Lines();
  // With debug on there are ten lines: the frame in hex and in decimal, a separator, the port, the
  // byte count, the raw response, the status and the two value lines.
  ASSERT_EQ(lines.size(), 10u);
  const std::string sentPrefix = "Sent to diagnostic loop  : ";
  ASSERT_EQ(lines[8].rfind(sentPrefix, 0), 0u) << lines[8];
  // The echo value is read back from the log to rebuild the frame: slave 3, function 8,
  // subfunction 0, then v high byte and low byte, plus CRC. For v = 0x1234 that is 03 08 00 00 12
  // 34. The echo reply is byte for byte the request.
  const int v = std::stoi(lines[8].substr(sentPrefix.size()));
  const std::string frame = modbustest::WithCrc(Bytes({0x03, 0x08, 0x00, 0x00, v >> 8, v & 0xFF}));
  EXPECT_EQ(lines, (Lines{"Modbus in Hex            : " + modbustest::HexList(frame),
                          "Modbus in Int            : " + modbustest::IntList(frame),
                          "********************************************",
                          "PortName                 : " + peer_.Port(),
                          "Bytes written            : 8", "Response Str             : " + frame,
                          "Response Int             : " + modbustest::IntList(frame),
                          "Response Status          : ", sentPrefix + std::to_string(v),
                          "Response                 : " + std::to_string(v)}));
}

TEST_F(PymodbusSlave, QueryDReadsFloatParameters) {
  // Parameter 5 sits at register 0x8000 + 2 * 5 = 0x800A, and two registers make up the float
  // 10.0.
  TSerialResponse r = port_.QueryD(kSlave, 5);
  EXPECT_EQ(r.rDouble, 10.0);
  EXPECT_TRUE(r.Status.empty());
  EXPECT_TRUE(r.Response.empty());
  EXPECT_EQ(port_.QueryD(kSlave, 0).rDouble, -2.5);
  EXPECT_EQ(port_.QueryD(kSlave, 1).rDouble, 1.5);
  // Successful reads with debug off log nothing.
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(PymodbusSlave, QueryDOfAbsentParameterGetsShortExceptionReply) {
  // The slave answers with a 5-byte exception reply: too short for a value, not an error.
  port_.SetDebug(true);
  // Parameter 50 maps to register 0x8000 + 100 = 0x8064, where the slave has nothing.
  const TSerialResponse r = port_.QueryD(kSlave, 50);
  EXPECT_EQ(r.rDouble, 0.0);
  EXPECT_TRUE(r.Status.empty());
  const Lines lines = log_.Lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0],
            "Modbus in Hex            : 03 03 80 64 00 02 " +
                modbustest::HexList(
                    modbustest::WithCrc(Bytes({0x03, 0x03, 0x80, 0x64, 0x00, 0x02})).substr(6)));
  // 131 is 0x80 | 3, a Modbus exception to function 3, and 2 is the exception code for an illegal
  // data address.
  EXPECT_EQ(lines[6].rfind("Response Int             : 3 131 2 ", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7], "Response Status          : ");
}

TEST_F(PymodbusSlave, QueryDOfSilentAddressLogsTheTimeout) {
  ExpectSilence();
  const TSerialResponse r = port_.QueryD(kSilent, 5);
  EXPECT_EQ(r.rDouble, 0.0);
  EXPECT_TRUE(r.Status.empty()) << "QueryD hands back only rDouble";
  EXPECT_EQ(log_.Lines(), Lines{kTimeout});
}

TEST_F(PymodbusSlave, QueryWordsReadsUpTo32Registers) {
  // Register j holds 1000 + 7j, so register 31 reads 1217.
  TSerialResponse r = port_.QueryWords(kSlave, 0, 32);
  EXPECT_TRUE(r.Status.empty());
  EXPECT_TRUE(r.Response.empty());
  for (int j = 0; j < 32; ++j) EXPECT_EQ(r.rArray[j], 1000 + 7 * j) << "register " << j;
  EXPECT_EQ(r.ValueOfFirstWord, 1000);

  r = port_.QueryWords(kSlave, 10, 1);
  EXPECT_EQ(r.rArray[0], 1070);
  EXPECT_EQ(r.ValueOfFirstWord, 1070);

  // Register values are unsigned 16-bit.
  r = port_.QueryWords(kSlave, 39, 3);
  EXPECT_EQ(r.rArray[0], 1000 + 7 * 39);
  // Register 40 holds 0xFFFF and comes back as 65535, not -1.
  EXPECT_EQ(r.rArray[1], 65535);
  EXPECT_EQ(r.rArray[2], 0x8001);

  // The second block, 32..63, has the two special registers at positions 8 and 9.
  r = port_.QueryWords(kSlave, 32, 32);
  for (int j = 0; j < 32; ++j) {
    const int n = j + 32;
    const int expected = n == 40 ? 65535 : n == 41 ? 0x8001 : 1000 + 7 * n;
    EXPECT_EQ(r.rArray[j], expected) << "register " << n;
  }
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(PymodbusSlave, QueryWordsRefusesMoreThan32Words) {
  port_.SetDebug(true);
  const TSerialResponse r = port_.QueryWords(kSlave, 0, 33);
  // The request is refused before anything is sent, so even with debug on nothing is logged.
  EXPECT_EQ(r.Status, "Maximum wordcount read is 32");
  EXPECT_TRUE(log_.Lines().empty());
  // The slave has nothing half-read on the line afterwards.
  EXPECT_EQ(port_.QueryWords(kSlave, 0, 1).rArray[0], 1000);
}

TEST_F(PymodbusSlave, QueryWordsOfSilentAddressSetsAndLogsTheTimeout) {
  ExpectSilence();
  const TSerialResponse r = port_.QueryWords(kSilent, 0, 4);
  // Unlike QueryD, QueryWords reports the timeout in Status as well as in the log.
  EXPECT_EQ(r.Status, kTimeout);
  EXPECT_EQ(log_.Lines(), Lines{kTimeout});
}

TEST_F(PymodbusSlave, WriteWordChangesTheRegister) {
  // Each write is read back; 65535 checks the top of the 16-bit range.
  EXPECT_TRUE(port_.WriteWord(kSlave, 12, 4321, true));
  EXPECT_EQ(port_.QueryWords(kSlave, 12, 1).rArray[0], 4321);
  EXPECT_TRUE(port_.WriteWord(kSlave, 12, 300, true));
  EXPECT_EQ(port_.QueryWords(kSlave, 12, 1).rArray[0], 300);
  EXPECT_TRUE(port_.WriteWord(kSlave, 12, 65535, true));
  EXPECT_EQ(port_.QueryWords(kSlave, 12, 1).rArray[0], 65535);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(PymodbusSlave, WriteWordWithoutWaitingStillWrites) {
  port_.SetDebug(true);
  // With false, the port returns once the 8 bytes are written, which leaves the slave's reply
  // unread on the line.
  EXPECT_TRUE(port_.WriteWord(kSlave, 13, 0x1234, false));
  const std::string frame = modbustest::WithCrc(Bytes({0x03, 0x06, 0x00, 0x0D, 0x12, 0x34}));
  EXPECT_EQ(log_.Lines(),
            (Lines{"Modbus in Hex            : " + modbustest::HexList(frame),
                   "Modbus in Int            : " + modbustest::IntList(frame),
                   "********************************************",
                   "PortName                 : " + peer_.Port(), "Bytes written            : 8",
                   "Exit read/write without waiting for reply"}));
  port_.SetDebug(false);
  // The unread echo may still come in during the first read; read until the value shows.
  int last = -1;
  // A step of 0 retries back to back, bounded by 10 s.
  EXPECT_TRUE(WaitUntil(
      [&] { return (last = port_.QueryWords(kSlave, 13, 1).rArray[0]) == 0x1234; }, 10000, 0))
      << "register 13 reads " << last;
}

TEST_F(PymodbusSlave, WriteWordToSilentAddressFailsQuietly) {
  ExpectSilence();
  // A write to a silent address returns false but, unlike the reads, logs nothing.
  EXPECT_FALSE(port_.WriteWord(kSilent, 12, 1, true));
  EXPECT_TRUE(log_.Lines().empty());
  // The slave at its own address was not written.
  port_.SetReadoutTimeoutMS(1000);
  EXPECT_EQ(port_.QueryWords(kSlave, 12, 1).rArray[0], 1000 + 7 * 12);
}
