/*
 * Finds the USB-GPIB controllers among the listed serial devices and opens each once to learn
 * whether the user may use it. It then builds at most one advice line naming the refused ports and
 * how to grant access. CheckControllerAccess gathers the probes, the login name, the installed
 * udev rule and the rule copy under dataDir, and passes them to ControllerAccessAdvice, which only
 * does the wording.
 */
#include "startup/ControllerAccess.h"

#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "startup/StartupFolders.h"
#include "transport/CommPortList.h"

std::string ControllerAccessAdvice(const std::vector<TControllerProbe>& probes,
                                   const TAccessFix& fix) {
  std::string ports;
  int denied = 0;
  for (const TControllerProbe& p : probes) {
    // Only a permission refusal counts; busy or vanished ports are skipped here.
    if (p.Error.Kind != platform::TPortFailure::NoAccess) continue;
    // A separator goes before every port but the first; two refusals read "COM3 (/dev/ttyUSB0),
    // COM4 (/dev/ttyUSB1)" with the plural wording.
    if (denied++ > 0) ports += ", ";
    ports += "COM" + std::to_string(p.ComNumber) + " (" + p.DevicePath + ")";
  }
  if (denied == 0) return {};
  // With no login name known, the literal "$USER" keeps the suggested commands usable in a shell.
  const std::string user = fix.User.empty() ? std::string("$USER") : fix.User;
  std::string line =
      (denied == 1 ? "The USB-GPIB controller on " : "The USB-GPIB controllers on ") + ports +
      " may not be opened by the user " + user +
      " (permission denied), so the instrument search cannot use " + (denied == 1 ? "it" : "them") +
      ". To mend it, ";
  // An installed rule only needs udev to re-run it; otherwise the advice installs the copy kept
  // under dataDir.
  if (!fix.InstalledRule.empty())
    line += "the udev rule " + fix.InstalledRule +
            " is installed: unplug and replug the controller (or run: sudo udevadm trigger "
            "--subsystem-match=tty)";
  else
    line += "install the udev rule: sudo install -m 0644 '" + fix.DllRule +
            "' /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm "
            "trigger --subsystem-match=tty";
  line += "; or add " + user + " to the dialout group: sudo usermod -aG dialout " + user +
          ", then log out and in again.";
  return line;
}

std::vector<TControllerProbe> ProbeControllers() {
  std::vector<TControllerProbe> probes;
  for (const TCommPortList::Entry& e : TCommPortList::ListDevices()) {
    // Devices are matched by USB vendor:product, not by name.
    if (TCommPortList::UsbIdOf(e.DevicePath) != kControllerUsbId) continue;
    probes.push_back({e.DevicePath, e.Number, platform::ProbePort(e.DevicePath)});
  }
  return probes;
}

std::string InstalledControllerRule() {
  // The first folder holding the rule wins, in this order.
  for (const char* dir :
       {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
    const std::string path = std::string(dir) + "/" + kDriverFileName;
    if (FileExists(path)) return path;
  }
  return {};
}

std::string CheckControllerAccess(const std::string& dataDir) {
  const std::vector<TControllerProbe> probes = ProbeControllers();
  // With no controller plugged in, neither the user entry nor the udev folders are looked up.
  if (probes.empty()) return {};
  TAccessFix fix;
  fix.User = CurrentUserEntry().Name;
  fix.InstalledRule = InstalledControllerRule();
  fix.DllRule = dataDir + "/" + kDllFolderName + "/" + kDriverFileName;
  return ControllerAccessAdvice(probes, fix);
}
