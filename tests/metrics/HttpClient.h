// A small HTTP client for the tests and the bench: a TCP connection to a loopback port with
// blocking reads bounded in time. Enough HTTP to find where a reply ends (its Content-Length, or
// the end of the stream).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"

namespace metricstest {

class TConnection {
 public:
  explicit TConnection(uint16_t port) {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fFd >= 0 && ::connect(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fFd);
      fFd = -1;
    }
  }
  ~TConnection() {
    if (fFd >= 0) ::close(fFd);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  bool Ok() const { return fFd >= 0; }
  bool Closed() const { return fClosed; }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // One reply: up to the end of its body by Content-Length, or what came until the peer closed
  // (or reset) or timeoutMs passed. Bytes after the reply stay for the next call.
  std::string ReadReply(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const size_t n = CompleteLength(); n > 0) {
        std::string reply = fBuffer.substr(0, n);
        fBuffer.erase(0, n);
        return reply;
      }
      if (fClosed || !Fill(end)) {
        std::string rest;
        rest.swap(fBuffer);
        return rest;
      }
    }
  }

  // Whether the peer ends the connection within timeoutMs, reading (and dropping) what comes.
  bool EndsWithin(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!fClosed && Fill(end)) fBuffer.clear();
    return fClosed;
  }

 private:
  // Reads what is there before end; false when nothing came in time.
  bool Fill(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{fFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fFd, buf, sizeof buf, 0);
    if (n <= 0) {
      fClosed = true;
      return true;
    }
    fBuffer.append(buf, static_cast<size_t>(n));
    return true;
  }
  // The length of a complete reply at the buffer's start, 0 when it is not all in.
  size_t CompleteLength() const {
    const size_t head = fBuffer.find("\r\n\r\n");
    if (head == std::string::npos) return 0;
    const std::string lower = AsciiLowerCase(std::string_view(fBuffer).substr(0, head));
    const size_t field = lower.find("\r\ncontent-length:");
    if (field == std::string::npos) return 0;
    const size_t length = std::strtoul(lower.c_str() + field + 17, nullptr, 10);
    return fBuffer.size() >= head + 4 + length ? head + 4 + length : 0;
  }

  int fFd = -1;
  bool fClosed = false;
  std::string fBuffer;
};

// One request on a connection of its own.
inline std::string Exchange(uint16_t port, std::string_view request, int timeoutMs = 10000) {
  TConnection c(port);
  if (!c.Ok() || !c.Send(request)) return {};
  return c.ReadReply(timeoutMs);
}

// "HTTP/1.1 200 OK..." -> 200; 0 when there is no status line.
inline int StatusOf(std::string_view reply) {
  if (reply.size() < 12 || reply.substr(0, 5) != "HTTP/") return 0;
  return std::atoi(std::string(reply.substr(9, 3)).c_str());
}

inline std::string BodyOf(std::string_view reply) {
  const size_t head = reply.find("\r\n\r\n");
  return head == std::string_view::npos ? std::string() : std::string(reply.substr(head + 4));
}

// A loopback port that nothing listens on at the moment of asking.
inline uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace metricstest
