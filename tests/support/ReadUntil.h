// Reads what a running program writes until it says what the test waits for.
#pragma once

#include <QProcess>

#include <functional>
#include <string>

#include "tests/support/WaitUntil.h"

namespace testsupport {

// Appends the channel's output to text until pred(text) holds (true) or the program ends or
// timeoutMs passes (false).
inline bool ReadUntil(QProcess& p, QProcess::ProcessChannel channel, std::string& text,
                      const std::function<bool(const std::string&)>& pred, int timeoutMs) {
  bool met = false;
  WaitUntil(
      [&] {
        p.setReadChannel(channel);
        p.waitForReadyRead(200);
        text += p.readAll().toStdString();
        met = pred(text);
        return met || p.state() == QProcess::NotRunning;
      },
      timeoutMs);
  return met;
}

}  // namespace testsupport
