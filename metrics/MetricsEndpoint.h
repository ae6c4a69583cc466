// The metrics endpoint: Qt's HTTP server on a thread of its own, serving the last published
// snapshot at /metrics. The main thread only publishes (a copy under a lock), so no request,
// however slow or frequent, reaches the instruments or the scheduler's thread. Each connection
// is held to the limits of TMetricsLimits before the HTTP server reads its bytes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "metrics/Metrics.h"

class QObject;
class QThread;

class TMetricsEndpoint {
 public:
  explicit TMetricsEndpoint(const TMetricsLimits& limits = {});
  ~TMetricsEndpoint();  // closes every connection and ends the thread
  TMetricsEndpoint(const TMetricsEndpoint&) = delete;
  TMetricsEndpoint& operator=(const TMetricsEndpoint&) = delete;

  // Listens at address (port 0: one the system picks). On failure the log text of why.
  bool Start(const TMetricsAddress& address, std::string& failure);
  // Where it listens, the port as bound.
  const TMetricsAddress& Bound() const { return fBound; }
  // Any thread.
  void Publish(const TMetricsSnapshot& snapshot);
  TMetricsSnapshot Snapshot() const;
  // Requests answered by the HTTP server, and connections closed by the limits.
  uint64_t Answered() const { return fAnswered.load(); }
  uint64_t Refused() const { return fRefused.load(); }

 private:
  class TServer;
  TMetricsLimits fLimits;
  TMetricsAddress fBound;
  mutable std::mutex fMutex;
  TMetricsSnapshot fSnapshot;
  std::atomic<uint64_t> fAnswered{0};
  std::atomic<uint64_t> fRefused{0};
  std::unique_ptr<QThread> fThread;
  QObject* fContext = nullptr;  // lives in fThread; owns the servers
};
