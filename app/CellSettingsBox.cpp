#include "app/CellSettingsBox.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "chart/edits/RtFloatEdit.h"
#include "common/_Common2.h"
#include "program/CellSettings.h"

TCellSettingsBox::TCellSettingsBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Cell and sample"), parent) {
  setObjectName(QStringLiteral("GroupBoxCellSettings"));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(6, 2, 6, 2);
  form->setVerticalSpacing(2);
  const auto edit = [&](const char* name, const QString& caption, double min, double max) {
    auto* e = new TRtDoubleEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->SetMinValue(min);
    e->SetMaxValue(max);
    form->addRow(caption, e);
    connect(e, &TRtDoubleEdit::OnValueChanged, this, [this] { Edited(); });
    return e;
  };
  RtDoubleEditReferencePO2 =
      edit("RtDoubleEditReferencePO2", QStringLiteral("Reference pO2 (bar)"), 1e-30, 100);
  RtDoubleEditGasVolume =
      edit("RtDoubleEditGasVolume", QStringLiteral("Cell gas volume (mL)"), 0, 1e6);
  RtDoubleEditLeak = edit("RtDoubleEditLeak", QStringLiteral("Cell leak (mol/s/bar)"), 0, 1);
  EditSampleName = new QLineEdit;
  EditSampleName->setObjectName(QStringLiteral("EditSampleName"));
  EditSampleName->setMaxLength(200);
  form->addRow(QStringLiteral("Sample name"), EditSampleName);
  connect(EditSampleName, &QLineEdit::editingFinished, this, [this] { Edited(); });
  RtDoubleEditSampleMass =
      edit("RtDoubleEditSampleMass", QStringLiteral("Sample mass (g)"), 0, 1e6);
  RtDoubleEditMolarMass =
      edit("RtDoubleEditMolarMass", QStringLiteral("Molar mass (g/mol)"), 0, 1e6);
  RtDoubleEditDeltaStart =
      edit("RtDoubleEditDeltaStart", QString::fromUtf8("\u03B4 at the start"), -100, 100);
  ButtonCalibrateCell = new QPushButton(QStringLiteral("Calibrate the cell from this program"));
  ButtonCalibrateCell->setObjectName(QStringLiteral("ButtonCalibrateCell"));
  form->addRow(ButtonCalibrateCell);
  SetSettings(TCellSettings());
}

TCellSettings TCellSettingsBox::Settings() const {
  TCellSettings c;
  c.ReferencePO2Bar = RtDoubleEditReferencePO2->Value();
  c.GasVolumeML = RtDoubleEditGasVolume->Value();
  c.LeakMolPerSecBar = RtDoubleEditLeak->Value();
  c.SampleName = EditSampleName->text().toStdString();
  c.SampleMassG = RtDoubleEditSampleMass->Value();
  c.SampleMolarMass = RtDoubleEditMolarMass->Value();
  c.DeltaStart = RtDoubleEditDeltaStart->Value();
  return c;
}

void TCellSettingsBox::SetSettings(const TCellSettings& c) {
  fShowing = true;
  RtDoubleEditReferencePO2->SetValue(c.ReferencePO2Bar);
  RtDoubleEditGasVolume->SetValue(c.GasVolumeML);
  RtDoubleEditLeak->SetValue(c.LeakMolPerSecBar);
  EditSampleName->setText(QString::fromStdString(c.SampleName));
  RtDoubleEditSampleMass->SetValue(c.SampleMassG);
  RtDoubleEditMolarMass->SetValue(c.SampleMolarMass);
  RtDoubleEditDeltaStart->SetValue(c.DeltaStart);
  fShowing = false;
}

void TCellSettingsBox::Edited() {
  if (fShowing || fPath.empty()) return;
  std::string message;
  if (!WriteCellSettings(fPath, Settings(), message))
    AddToLog("The cell and sample settings are not kept: " + message + ".");
}
