// The main window against the simulated bench, offscreen, in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/frmZenkar2.h"
#include "sim/SimBench.h"
#include "tests/support/WaitUntil.h"

namespace wintest {

// One QApplication serves the whole test binary, made on the first call and never deleted. argc
// and argv are static because QApplication keeps references to them.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_window";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

using testsupport::WaitUntil;

// Bench options for the window tests: measurements four times faster, no sensor noise.
inline sim::BenchOptions QuickBench() {
  sim::BenchOptions o;
  o.SpeedFactor = 4;
  o.Cell.NoiseMicroVolt = 0;
  o.RegisterInPortList = true;
  return o;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    ResetUnitState();
    // Message boxes are recorded instead of shown, so tests can compare their exact text.
    SetMessageBoxHandler([this](const std::string& t) { messages_.push_back(t); });
    // A closing save that fails is answered from answers_, then with "close anyway".
    SetQuestionHandler([this](const std::string& t, const std::vector<std::string>&) {
      questions_.push_back(t);
      if (answers_.empty()) return 2;
      const int a = answers_.front();
      // Answers are used up in the order they were queued.
      answers_.erase(answers_.begin());
      return a;
    });
  }
  // The window is closed before the handlers are cleared, so any message raised while closing
  // still reaches this test, and the bench is stopped last.
  void TearDown() override {
    if (form_) {
      form_->close();
      form_.reset();
    }
    SetMessageBoxHandler({});
    SetQuestionHandler({});
    if (bench_) bench_->Stop();
  }

  void StartBench(const sim::BenchOptions& o = QuickBench()) {
    bench_ = std::make_unique<sim::Bench>(o);
    std::string error;
    ASSERT_TRUE(bench_->Start(&error)) << error;
    ASSERT_GT(bench_->ComNumber(), 0);
  }
  // For example, ComNumber 7 gives "COM7".
  std::string BenchPort() const { return "COM" + std::to_string(bench_->ComNumber()); }
  std::string Base() const { return dir_.path().toStdString(); }

  void WriteSettings(const std::string& text) {
    // Written in binary mode so each \r\n reaches the file exactly as given.
    std::ofstream(Base() + "/zenkar-pro.ini", std::ios::binary) << text;
  }
  void WriteBypassSettings(bool allowDebug = false) {
    WriteSettings("[Zenkar settings]\r\nBypass autoscan=yes\r\nComPort=" + BenchPort() +
                  "\r\nAllow debug=" + (allowDebug ? "yes" : "no") + "\r\n");
  }

  void OpenWindow(TStartOptions o = {}) {
    o.BaseDir = Base();
    // With this default the window reads zenkar-pro.ini, the file WriteSettings writes.
    if (o.ProgramName.empty()) o.ProgramName = "zenkar-pro";
    form_ = std::make_unique<TFormZenkar2>(o);
    form_->resize(1400, 900);
    form_->show();
  }
  // Presses Run and waits until n more cycles are presented.
  bool RunCycles(int n, int timeoutMs = 30000) {
    // The target counts from cycles already presented, so calls add up. Run is pressed only when
    // the timer is idle, because a second press while running would not be a no-op.
    const int target = form_->PresentedCycles() + n;
    if (!form_->Timer1->isActive()) form_->ButtonRunClick();
    return WaitUntil([&] { return form_->PresentedCycles() >= target; }, timeoutMs);
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> v;
    // The count and the lines are read on every call; nothing is cached here.
    for (int64_t i = 0; i < form_->MemoLog->Count(); ++i) v.push_back(form_->MemoLog->Line(i));
    return v;
  }
  int CountLines(const std::string& text) const {
    int n = 0;
    // Only exact matches count; each bool adds 0 or 1.
    for (const auto& l : LogLines()) n += l == text;
    return n;
  }
  bool HasLineStartingWith(const std::string& text) const {
    // rfind with position 0 checks only whether the line starts with the text.
    for (const auto& l : LogLines())
      if (l.rfind(text, 0) == 0) return true;
    return false;
  }

  QTemporaryDir dir_;
  std::unique_ptr<sim::Bench> bench_;
  std::unique_ptr<TFormZenkar2> form_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  std::vector<int> answers_;
};

// Characters (code points) of UTF-8 text.
inline size_t CodePoints(const std::string& s) {
  size_t n = 0;
  // Every byte that is not a continuation byte (10xxxxxx) starts a code point. For example, "█" is
  // three bytes and counts as 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace wintest
