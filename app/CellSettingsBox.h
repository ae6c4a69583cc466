// The Program page's group of the cell's constants and the sample: reference pO2, gas volume,
// leak, the sample's name, mass, molar mass and δ at the start. Each edit goes into the settings
// file at once; "Calibrate the cell from this program" fits the volume and the leak to the
// steps of the blank program just run.
#pragma once

#include <QGroupBox>

#include <string>

#include "program/OxygenBalance.h"

class QLineEdit;
class QPushButton;
class TRtDoubleEdit;

class TCellSettingsBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TCellSettingsBox(QWidget* parent = nullptr);

  TCellSettings Settings() const;
  // Shows the values without writing them.
  void SetSettings(const TCellSettings& cell);
  // The settings file edits are written to; empty: none.
  void SetSettingsPath(std::string path) { fPath = std::move(path); }
  const std::string& SettingsPath() const { return fPath; }

  TRtDoubleEdit* RtDoubleEditReferencePO2 = nullptr;
  TRtDoubleEdit* RtDoubleEditGasVolume = nullptr;
  TRtDoubleEdit* RtDoubleEditLeak = nullptr;
  QLineEdit* EditSampleName = nullptr;
  TRtDoubleEdit* RtDoubleEditSampleMass = nullptr;
  TRtDoubleEdit* RtDoubleEditMolarMass = nullptr;
  TRtDoubleEdit* RtDoubleEditDeltaStart = nullptr;
  QPushButton* ButtonCalibrateCell = nullptr;

 private:
  void Edited();

  std::string fPath;
  bool fShowing = false;
};
