// The endpoint in this process with small limits: it serves the published snapshot and the
// process's figures, and each connection limit closes what it should and nothing more.
#include "metrics/MetricsEndpoint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/metrics/HttpClient.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace metricstest;

class Endpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_metrics_endpoint";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    limits_.MaxConnections = 2;
    limits_.IdleTimeMs = 300;
    limits_.MaxUnsentBytes = 64 * 1024;
    snapshot_.Cycles = 42;
    snapshot_.SensorVoltage = 0.0021;
    snapshot_.Version = "0.1";
    Restart(":0");
  }
  void Restart(const char* address) {
    endpoint_ = std::make_unique<TMetricsEndpoint>(limits_);
    std::string error;
    ASSERT_TRUE(endpoint_->Start(*ParseMetricsAddress(address, error), error)) << error;
    port_ = endpoint_->Bound().Port;
    endpoint_->Publish(snapshot_);
  }
  std::string Get() { return Exchange(port_, "GET /metrics HTTP/1.1\r\nHost: t\r\n\r\n"); }

  TMetricsLimits limits_;
  std::unique_ptr<TMetricsEndpoint> endpoint_;
  uint16_t port_ = 0;
  TMetricsSnapshot snapshot_;
};

TEST_F(Endpoint, ServesTheSnapshotAndTheProcessOnBothFamilies) {
  Restart("[::]:0");             // reached over IPv4 as well
  for (int i = 0; i < 5; ++i) {  // one after another: each closed one makes room
    const std::string reply = Get();
    ASSERT_EQ(StatusOf(reply), 200) << i << "\n" << reply;
    const std::string body = BodyOf(reply);
    EXPECT_EQ(body.substr(0, body.find("# HELP process_")), MetricsExposition(snapshot_));
    EXPECT_NE(body.find("\nprocess_open_fds "), std::string::npos) << body;
    EXPECT_NE(reply.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"),
              std::string::npos);
  }
}

TEST_F(Endpoint, ConnectionsThatSayNothingOrIdleDoNotLockOthersOut) {
  limits_.IdleTimeMs = 600000;
  limits_.RequestTimeMs = 1000;
  Restart(":0");
  // Every place taken: one connection silent from the start, one idle after its answer.
  TConnection silent(port_);
  TConnection idle(port_);
  ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(StatusOf(idle.ReadReply(10000)), 200);
  TConnection next(port_);
  ASSERT_TRUE(next.Send("GET /metrics HTTP/1.1\r\n\r\n"));
  const std::string reply = next.ReadReply(static_cast<int>(limits_.RequestTimeMs) + 1000);
  EXPECT_EQ(StatusOf(reply), 200) << reply;
  EXPECT_TRUE(silent.EndsWithin(10000));
  EXPECT_EQ(endpoint_->Refused(), 0u);
}

TEST_F(Endpoint, ARequestOverTheLimitGetsItsAnswerAndNothingElse) {
  TConnection c(port_);
  ASSERT_TRUE(c.Send("GET /metrics HTTP/1.1\r\nX-Filler: " + std::string(40000, 'x') +
                     "\r\n\r\nGET /metrics HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(StatusOf(c.ReadReply(10000)), 413);
  EXPECT_EQ(c.ReadReply(10000), "");  // the end of the stream, no answer of the server's own
  EXPECT_TRUE(c.Closed());
  EXPECT_EQ(endpoint_->Answered(), 0u);
}

TEST_F(Endpoint, AConnectionThatIdlesOrStopsReadingIsClosed) {
  TConnection idle(port_);
  ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(StatusOf(idle.ReadReply(10000)), 200);
  EXPECT_TRUE(idle.EndsWithin(30000));
  EXPECT_EQ(endpoint_->Refused(), 0u);

  // Pipelined requests whose answers are never read (no request limit or pace in the way).
  limits_.MaxRequestBytes = 1 << 30;
  limits_.MinAnswerIntervalMs = 0;
  Restart(":0");
  TConnection greedy(port_);
  std::string batch;
  while (batch.size() < 4000) batch += "GET /metrics HTTP/1.1\r\n\r\n";
  for (int i = 0; i < 100 && endpoint_->Refused() == 0; ++i) {
    if (!greedy.Send(batch)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(endpoint_->Refused(), 1u);
  EXPECT_TRUE(greedy.EndsWithin(30000));
  EXPECT_EQ(StatusOf(Get()), 200);
}

}  // namespace
