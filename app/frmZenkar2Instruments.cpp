// The instruments of the window: the search at start-up, the bypass, the compliance check of
// each cycle start, and the commands of the "Debug" page.
#include "app/frmZenkar2.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <stdexcept>

#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/WindowPlacement.h"
#include "common/_Common2.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage1252.h"
#include "transport/TypesGPIB.h"

#ifdef ZK_HAVE_DISCOVERY
#include "discovery/Autoscan.h"
#include "discovery/AutoscanDialog.h"
#endif

namespace {

// AdoptSearchResults upper-cases each found instrument's identification reply and looks for these
// texts inside it, so a reply with more text after the model still matches.
constexpr const char* kIdn2401 = "KEITHLEY INSTRUMENTS INC.,MODEL 2401";
constexpr const char* kIdn2000 = "KEITHLEY INSTRUMENTS INC.,MODEL 2000";

constexpr const char* kNotFoundText =
    "Keithley 2000 DMM and/or Keithley 2400 was not found. This program relies explicitly on "
    "these and will not work without both.";
constexpr const char* kNoScanCardText =
    "Keithley 2000 DMM was found, but no SCAN 2000 card was identified. This program relies "
    "explicitly on this card and will not work without it.";

}  // namespace

// Deletes all three objects and nulls their pointers. The bypass, the search and the adoption of
// its results call this first, so running any of them again replaces the old objects instead of
// keeping them. The Debug page handlers test these pointers for null before using them.
void TFormZenkar2::FreeInstruments() {
  delete K2000;
  K2000 = nullptr;
  delete K2401;
  K2401 = nullptr;
  delete PrologixController;
  PrologixController = nullptr;
}

// The bypass queries nothing. The controller is built before the two instruments because each
// instrument gets it as its communicator. All three share ComPort, with the SourceMeter at address
// 1 and the DMM at address 2, and DevicesConfigured becomes true whatever the hardware is.
void TFormZenkar2::ConfigureWithoutScan(const std::string& ComPort) {
  FreeInstruments();
  PrologixController = new TPrologix;
  PrologixController->SetPort(ComPort);
  // Unlike the search, which forces debug on, the bypass follows the Debug page's check box.
  PrologixController->SetDebug(CheckBox1->isChecked());
  PrologixController->SetEOIonSend(true);
  PrologixController->SetEOTEnabled(false);
  PrologixController->SetAutoRead(false);
  PrologixController->SetWindowsReadLoopTimeoutMS(123);
  K2000 = new TKeithley2000_Scan_Zenkar;
  K2000->SetPort(ComPort);
  K2000->SetAddr(2);
  K2000->SetTerminator(TGPIBTerminator::ct1310);
  K2000->SetIDN("");
  K2000->SetReadTimeout(5000);
  K2000->SetCommunicator(PrologixController);
  K2000->Initialize_For_Zenkar();
  K2401 = new TKeithley2401_Zenkar;
  K2401->SetPort(ComPort);
  K2401->SetAddr(1);
  K2401->SetTerminator(TGPIBTerminator::ct1310);
  K2401->SetIDN("");
  K2401->SetReadTimeout(5000);
  K2401->SetCommunicator(PrologixController);
  K2401->Initialize_For_Zenkar();
  ShowMessage(
      "As result of bypass, all devices are assumed to be working, but no testing was done. "
      "Assumed: K2401 at Addr:1, K2000 with scanner card at Addr:2, Com port used: " +
      ComPort);
  DevicesConfigured = true;
}

// The search covers GPIB addresses 0 to 4. It looks for furnace controllers, at Modbus addresses
// up to 10, only when the furnace settings ask for it. Headless runs search with no view; builds
// without discovery refuse at once.
void TFormZenkar2::ScanDevices() {
  FreeInstruments();
#ifdef ZK_HAVE_DISCOVERY
  std::unique_ptr<TAutoScanView> view;
  if (!fOptions.Headless) {
    // Centred on this window once it is shown; before that, on the screen.
    auto dialog = std::make_unique<TAutoScanDialog>(isVisible() ? this : nullptr);
    PlaceCentred(dialog.get(), this);
    view = std::move(dialog);
  }
  TAutoScan scan(std::move(view));
  scan.GPIBLowAddr = 0;
  scan.GPIBHighAddr = 4;
  scan.SetSearchForGPIB(true);
  scan.SetSearchForFurnaces(fFurnaceSettings.Settings.Search);
  scan.SetModbusScanAddressLimit(10);
  // AdoptSearchResults reads the search's results once this call returns.
  scan.ShowForm();
  AdoptSearchResults(scan);
#else
  ShowMessage(kNotFoundText);
  DevicesConfigured = false;
  MemoLog->Add("");
#endif
}

void TFormZenkar2::AdoptSearchResults(TAutoScan& scan) {
#ifdef ZK_HAVE_DISCOVERY
  FreeInstruments();
  // Objects are created only when exactly two GPIB instruments were found, and the controller
  // takes the second one's port. With any other count both pointers stay null, and the check below
  // refuses with kNotFoundText.
  if (scan.GPIBInfo.size() == 2) {
    PrologixController = new TPrologix;
    PrologixController->SetPort(scan.GPIBInfo[1].ComPort);
    PrologixController->SetDebug(true);
    PrologixController->SetEOIonSend(true);
    PrologixController->SetEOTEnabled(false);
    PrologixController->SetAutoRead(false);
    auto setUp = [](TGPIBDevice& d, const TGPIBInfo& info) {
      d.SetPort(info.ComPort);
      d.SetAddr(info.Address);
      d.SetTerminator(static_cast<TGPIBTerminator>(info.Terminator));
      d.SetIDN(info.IDN);
      // Search results get a 1000 ms read timeout, against 5000 ms in the bypass.
      d.SetReadTimeout(1000);
      d.SetCommunicator(PrologixController);
    };
    for (const TGPIBInfo& info : scan.GPIBInfo) {
      const std::string idn = AsciiUpperCase(info.IDN);
      if (idn.find(kIdn2401) != std::string::npos) {
        // If two entries match the same model, the later one replaces the earlier object, which is
        // deleted first.
        delete K2401;
        K2401 = new TKeithley2401_Zenkar;
        setUp(*K2401, info);
      }
      if (idn.find(kIdn2000) != std::string::npos) {
        delete K2000;
        K2000 = new TKeithley2000_Scan_Zenkar;
        setUp(*K2000, info);
      }
    }
    // This can still be reset to false by the checks below.
    DevicesConfigured = true;
  }
  auto refuse = [&](const char* text) {
    scan.memo.Add("");
    scan.memo.Add(text);
    ShowMessage(text);
    DevicesConfigured = false;
  };
  // The furnace controller is taken from the search results even when the instruments are refused.
  if (!K2401 || !K2000)
    refuse(kNotFoundText);
  else if (!K2000->Scan2000CardPresent())
    refuse(kNoScanCardText);
  // The first controller found is the furnace's.
  if (!scan.FurnaceInfo.empty())
    fFurnaceSettings.Settings = WithFoundController(
        fFurnaceSettings.Settings, scan.FurnaceInfo[0].ComPort, scan.FurnaceInfo[0].Address);
  FlushLog();
  // The log's text is replaced by the search's findings.
  MemoLog->SetText(scan.Findings());
  MemoLog->Add("");
#else
  (void)scan;
#endif
}

// Returns true when either compliance on the instrument differs from its edit, meaning the limits
// must be sent again. The comparison is exact, so any difference counts. A null device throws.
bool TFormZenkar2::SMUApplyLimits(TKeithley2401_Zenkar* SMUDevice) {
  if (!SMUDevice) throw std::runtime_error("no SourceMeter");
  return SMUDevice->CurrentCompliance() != RtDoubleEditCurrentCompliance->Value() ||
         SMUDevice->VoltageCompliance() != RtDoubleEditVoltageCompliance->Value();
}

// The checked radio button's index picks a channel from the table: the third button reads channel
// 4. With no button checked, channel is 0; with no method checked, method is -1 and nothing is
// read.
void TFormZenkar2::Button3Click() {
  if (!K2000) return;
  static const int channels[] = {1, 2, 4, 5};
  int channel = 0;
  for (size_t i = 0; i < RadioGroup1Items.size(); ++i)
    if (RadioGroup1Items[i]->isChecked()) channel = channels[i];
  int method = -1;
  for (size_t i = 0; i < RadioGroup2Items.size(); ++i)
    if (RadioGroup2Items[i]->isChecked()) method = static_cast<int>(i);
  K2000->UseSingleChanel(static_cast<uint8_t>(channel));
  double v = 0;
  // A value is logged only when its read succeeds.
  if (method == 0 && K2000->ReadDCVoltage(v))
    Log("Voltage on channel " + std::to_string(channel) + " = " + FloatToStr(v));
  else if (method == 1 && K2000->Read2WireResistance(v))
    Log("Resistance on channel " + std::to_string(channel) + " = " + FloatToStr(v));
}

void TFormZenkar2::ButtonTerminalsClick() {
  if (!K2000) return;
  bool front = false;
  if (!K2000->GetInputSwitchFront(front))
    Log("Terminal state unknown");
  else
    Log(front ? "Terminal Front" : "Terminal Back");
}

// The controller is pointed at the DMM's address, terminator, port and timeout. Then the edit's
// text is sent to it, converted from UTF-8 to code page 1252.
void TFormZenkar2::SentToPrologixClick() {
  if (!PrologixController || !K2000) return;
  PrologixController->SetAddress(K2000->Addr());
  PrologixController->SetTerminator(K2000->Terminator());
  PrologixController->SetPort(K2000->Port());
  PrologixController->SetReadoutTimeoutMS(static_cast<uint32_t>(K2000->ReadTimeout()));
  PrologixController->GPIBSend2(Utf8ToCp1252(Edit1->text().toStdString()), false, 0);
}

void TFormZenkar2::Button4Click() {
  if (!PrologixController) return;
  const TSerialResponse r = PrologixController->Send2(PrologixCommand::ReadEoi, true);
  Log("Response :" + Trim(r.Response));
}

void TFormZenkar2::ButtonSerialPollClick() {
  if (!PrologixController) return;
  const TSerialResponse r = PrologixController->Send2(PrologixCommand::Spoll, true);
  Log("Response :" + Trim(r.Response));
}

void TFormZenkar2::CheckBox1Click() {
  if (PrologixController) PrologixController->SetDebug(CheckBox1->isChecked());
}

// Starting or stopping Timer1 is mirrored into the metrics' Running flag, which is published at
// once.
void TFormZenkar2::CheckBox2Click() {
  if (CheckBox2->isChecked())
    Timer1->start();
  else
    Timer1->stop();
  fMetrics.Running = CheckBox2->isChecked();
  PublishMetrics();
}
