// Starting and stopping the bench, what it records of the client, how it treats clients that
// come and go, and the zenkar-sim executable.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <csignal>
#include <thread>

#include "tests/modbus/FrameBytes.h"
#include "tests/sim/BenchFixture.h"

#ifdef ZK_SIM_PORT_LIST
#include "transport/CommPortList.h"
#endif

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace {

using modbustest::Bytes;
using modbustest::WithCrc;
using simtest::BenchTest;
using simtest::FastOptions;
using simtest::PtyClient;

// True for any kind of file system entry, including device nodes.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

using Lifecycle = BenchTest;

TEST_F(Lifecycle, DeviceNodeLivesFromStartToStop) {
  sim::Bench bench(FastOptions());
  ASSERT_TRUE(bench.Start());
  const std::string path = bench.DevicePath();
  // rfind(…, 0) == 0 is a prefix test: the bench's device is a pseudo-terminal.
  EXPECT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(bench.Running());
  bench.Stop();
  EXPECT_FALSE(bench.Running());
  // Stop closes the pseudo-terminal, so its node disappears.
  EXPECT_FALSE(Exists(path));
  bench.Stop();  // again: nothing happens
  // Without registration in the port list, there is no COM number.
  EXPECT_EQ(bench.ComNumber(), 0);
}

TEST_F(Lifecycle, StopDoesNotWaitForPendingOperations) {
  StartBench();
  Client().Send("++read_tmo_ms 3000");
  Client().Send("++spoll 9");  // nobody there: the controller waits 3 s
  // Waiting until the bench has recorded the command, up to its CR, makes sure the poll is under
  // way before Stop.
  ASSERT_TRUE(Bench().WaitReceived("++spoll 9\r", 2000));
  ASSERT_TRUE(Bench().OperationPending());
  Bench().Stop();
  // The poll was cut off, not waited out. (How quickly Stop returns is a benchmark figure.)
  EXPECT_FALSE(Bench().Running());
  // Stop neither finishes nor clears the pending operation.
  EXPECT_TRUE(Bench().OperationPending());
}

TEST_F(Lifecycle, RecordsEveryByteTheClientWrote) {
  StartBench();
  // sizeof raw - 1 drops only the final terminator and keeps the embedded NUL; building the string
  // from a plain char pointer would stop at that NUL.
  const char raw[] = "++ver\r\x1b\x00\xff:X\n";
  const std::string bytes(raw, sizeof raw - 1);
  Client().Write(bytes);
  // Waiting for the last bytes ensures the whole write has been recorded.
  EXPECT_TRUE(Bench().WaitReceived(":X\n", 2000));
  EXPECT_EQ(Bench().Received(), bytes);
  Bench().ClearReceived();
  EXPECT_EQ(Bench().Received(), "");
  EXPECT_FALSE(Bench().WaitReceived("never sent", 100));
}

TEST_F(Lifecycle, KeepsTheNewestTrafficOnceOverItsLimit) {
  sim::BenchOptions o = FastOptions();
  o.ReceivedLimit = 100;
  StartBench(o);
  std::string sent;
  for (int i = 0; i < 40; ++i) sent += ":LINE" + std::to_string(i) + "\n";  // 7 or 8 bytes each
  Client().Write(sent);
  ASSERT_TRUE(Bench().WaitReceived(":LINE39\n", 2000));
  const std::string kept = Bench().Received();
  // The bounds allow the bench to keep somewhat more than the limit before it trims.
  EXPECT_GE(kept.size(), 100u);
  EXPECT_LE(kept.size(), 200u);
  // What is kept is a suffix of what was sent: only the oldest bytes are dropped.
  EXPECT_EQ(sent.substr(sent.size() - kept.size()), kept);
}

TEST_F(Lifecycle, UnreadReplyLeavesWithItsClient) {
  StartBench();
  Client().Send("++ver");
  ASSERT_TRUE(Client().WaitReadable(2000));
  Client().Close();  // without reading, as after a read time-out

  PtyClient next(Bench().DevicePath());
  ASSERT_TRUE(next.IsOpen());
  // The bench drops the old reply when it sees the close (a real exchange pauses far longer
  // than this before it reads).
  for (int i = 0; i < 100 && next.Pending() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(next.Pending(), 0);
  // The new client gets only its own answer, not the earlier version line.
  EXPECT_EQ(next.Controller("++addr"), "0\r\n");
}

TEST_F(Lifecycle, AnotherOpenAndCloseDoesNotCutOffTheClient) {
  StartBench();
  Client().Send("++ver");
  {
    // The pseudo-terminal is opened and closed at the end of the scope without any reading or
    // writing.
    PtyClient intruder(Bench().DevicePath());  // e.g. a second exchange that gave up
    ASSERT_TRUE(intruder.IsOpen());
  }
  // The first client still receives its reply after the other close.
  EXPECT_EQ(Client().ReadUntil("\r\n", 2000), "Prologix GPIB-USB Controller version 6.107\r\n");
  EXPECT_EQ(Client().Controller("++addr"), "0\r\n");
}

TEST_F(Lifecycle, SettersAndModelSnapshots) {
  sim::BenchOptions o = FastOptions();
  o.Cell.InitialPressureBar = 0.02;
  StartBench(o);
  // 0.02 bar reads above 0.04 V at the sensor; after SetCell, 0.2095 bar reads about 0 V.
  EXPECT_NEAR(Bench().CellPressureBar(), 0.02, 1e-4);
  EXPECT_GT(Bench().SensorVoltageV(), 0.04);
  EXPECT_EQ(Bench().PumpCurrentA(), 0);  // output off after power on
  sim::CellParameters c = Bench().Cell();
  c.InitialPressureBar = 0.2095;
  Bench().SetCell(c);
  EXPECT_NEAR(Bench().SensorVoltageV(), 0, 1e-6);
}

#ifdef ZK_SIM_PORT_LIST
TEST_F(Lifecycle, RegistersInThePortList) {
  sim::BenchOptions o = FastOptions();
  o.RegisterInPortList = true;
  StartBench(o);
  int n = Bench().ComNumber();
  ASSERT_GT(n, 0);
  // The port list maps "COMn" back to the bench's device path.
  EXPECT_EQ(TCommPortList::ResolvePortName("COM" + std::to_string(n)), Bench().DevicePath());
}
#endif

// The executable, as a separate process.
class Executable : public ::testing::Test {
 protected:
  // The child's standard output goes to a pipe whose read end becomes out_; a pipe left from an
  // earlier launch is closed first. Returns false if the pipe or the spawn fails.
  bool Launch(std::vector<std::string> args) {
    if (out_ >= 0) close(out_);
    out_ = -1;
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write end becomes descriptor 1 and the read end is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // argv[0] is the executable path, as the program expects.
    args.insert(args.begin(), ZK_SIM_EXECUTABLE);
    std::vector<char*> argv;
    // data() gives non-const char* (C++17), which argv needs; args outlives the spawn call.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int r = posix_spawn(&pid_, ZK_SIM_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end so that read sees end of file once the child's
    // output closes.
    close(out[1]);
    if (r != 0) {
      close(out[0]);
      return false;
    }
    out_ = out[0];
    return true;
  }
  // The first `lines` lines of standard output, each with its line end.
  std::string Output(size_t lines) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each poll waits at most 100 ms, up to 5 s in all; reads come in chunks, so more than `lines`
    // lines may be returned.
    while (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) < lines &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c[256];
      ssize_t n = read(out_, c, sizeof c);
      // A read of 0 means the child closed its output, and an error also ends the loop.
      if (n <= 0) break;
      out.append(c, static_cast<size_t>(n));
    }
    return out;
  }
  std::string FirstLine() {
    const std::string out = Output(1);
    return out.substr(0, out.find('\n'));
  }
  // Exit status, or -1 if the process did not end within the bound.
  int WaitExit(int ms) {
    // ms / 10 checks, 10 ms apart: 5000 ms gives 500 checks.
    for (int i = 0; i < ms / 10; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is reported as 128 plus the signal number, as shells do.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  // A child still running is killed and reaped so that it neither outlives the test nor stays a
  // zombie.
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_F(Executable, RunsWithItsOptionsUntilTerminated) {
  ASSERT_TRUE(Launch({"--smu-addr", "4", "--no-scanner", "--no-pace", "--speed", "50", "--fault",
                      "non-numeric-poll"}));
  std::string path = FirstLine();
  // The first line of output is the device path.
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  {
    PtyClient client(path);
    ASSERT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Controller("++ver"), "Prologix GPIB-USB Controller version 6.107\r\n");
    // With this fault option, a serial poll at address 4 is answered "ERR".
    EXPECT_EQ(client.Controller("++spoll 4"), "ERR\r\n");
    client.Send("++addr 2");
    EXPECT_EQ(client.Query("*OPT?"), "0,0\n");
  }
  kill(pid_, SIGTERM);
  // SIGTERM must lead to a normal exit with status 0.
  EXPECT_EQ(WaitExit(5000), 0);
}

TEST_F(Executable, ClientHoldingTheLockKeepsItsReplyWhenAnotherOpenGivesUp) {
  ASSERT_TRUE(Launch({"--no-pace"}));
  std::string path = FirstLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  PtyClient holder(path);
  ASSERT_TRUE(holder.IsOpen());
  // LOCK_NB makes flock fail at once instead of waiting; the holder takes the exclusive lock.
  ASSERT_EQ(flock(holder.Fd(), LOCK_EX | LOCK_NB), 0);
  holder.Send("++ver");
  ASSERT_TRUE(holder.WaitReadable(2000));
  {
    PtyClient intruder(path);  // opens, cannot lock, closes
    ASSERT_TRUE(intruder.IsOpen());
    // Each open has its own file description, so the second open's flock fails while the holder
    // keeps the lock.
    EXPECT_NE(flock(intruder.Fd(), LOCK_EX | LOCK_NB), 0);
  }
  // The bench handles the close before this command; the unread reply is still there.
  holder.Send("++addr");
  // Both replies arrive in order, the unread version line first and then the address.
  EXPECT_EQ(holder.ReadUntil("0\r\n", 2000), "Prologix GPIB-USB Controller version 6.107\r\n0\r\n");
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(5000), 0);
}

TEST_F(Executable, FurnaceControllerOnAPortOfItsOwn) {
  ASSERT_TRUE(Launch({"--no-pace", "--furnace-addr", "3", "--furnace", "640"}));
  const std::string out = Output(2);
  const std::string prefix = "Furnace controller on ";
  // The furnace line is the second line of output.
  const size_t at = out.find('\n') + 1;
  ASSERT_EQ(out.compare(at, prefix.size(), prefix), 0) << out;
  const size_t comma = out.find(',', at);
  // The Modbus address follows the device path after the comma.
  EXPECT_EQ(out.substr(comma), ", Modbus address 3\n");
  // The path is the text between the prefix and the comma.
  PtyClient furnace(out.substr(at + prefix.size(), comma - at - prefix.size()));
  ASSERT_TRUE(furnace.IsOpen());
  // 640.0 ºC in the process value register.
  furnace.Write(WithCrc(Bytes({3, 3, 0, 1, 0, 1})));
  EXPECT_EQ(furnace.ReadUntil(WithCrc(Bytes({3, 3, 2, 0x19, 0})), 2000),
            WithCrc(Bytes({3, 3, 2, 0x19, 0})));
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitExit(5000), 0);
}

TEST_F(Executable, RefusesUnknownOptions) {
  ASSERT_TRUE(Launch({"--no-such-option"}));
  // A bad option, an unknown fault name and a furnace scale of 0 all end with status 2.
  EXPECT_EQ(WaitExit(5000), 2);
  ASSERT_TRUE(Launch({"--fault", "NoSuchFault"}));
  EXPECT_EQ(WaitExit(5000), 2);
  ASSERT_TRUE(Launch({"--furnace-scale", "0"}));
  EXPECT_EQ(WaitExit(5000), 2);
}

}  // namespace
