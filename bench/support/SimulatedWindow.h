// The main window on the offscreen platform, its instruments at fixed addresses on a simulated
// bench, as the long-running benches measure it. Message boxes go to standard error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/MessageBox.h"
#include "app/frmZenkar2.h"
#include "sim/SimBench.h"

namespace benchsupport {

struct TSimulatedWindow {
  std::unique_ptr<sim::Bench> Bench;
  std::unique_ptr<TFormZenkar2> Window;

  // Starts the bench and opens the window with its files in dir; false (with the reason on
  // standard error) when the bench does not start.
  bool Open(const std::string& dir) {
    SetMessageBoxHandler(
        [](const std::string& text) { std::fprintf(stderr, "Message box: %s\n", text.c_str()); });
    sim::BenchOptions bo;
    bo.RegisterInPortList = true;
    Bench = std::make_unique<sim::Bench>(bo);
    std::string error;
    if (!Bench->Start(&error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      return false;
    }
    TStartOptions o;
    o.BaseDir = dir;
    o.ProgramName = "zenkar-pro";
    o.Headless = true;
    o.BypassPort = "COM" + std::to_string(Bench->ComNumber());
    Window = std::make_unique<TFormZenkar2>(o);
    Window->resize(1400, 900);
    Window->show();
    return true;
  }
};

}  // namespace benchsupport
