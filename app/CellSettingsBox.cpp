/*
 * Builds a group box with seven edits for the cell's constants and the sample. They sit three to a
 * row with each caption above its edit, and a calibrate button spans the row below them. Settings
 * reads every edit into a TCellSettings, and SetSettings fills the edits from one. While
 * SetSettings runs, fShowing is true, so the change signals it sets off do not write anything
 * back. Each edit the operator makes runs Edited, which writes the whole current set to the file
 * at fPath when a path is set and logs a failure. No click handler for the button is connected
 * here.
 */
#include "app/CellSettingsBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chart/edits/RtFloatEdit.h"
#include "common/_Common2.h"
#include "program/CellSettings.h"

TCellSettingsBox::TCellSettingsBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Cell and sample"), parent) {
  setObjectName(QStringLiteral("GroupBoxCellSettings"));
  // Three fields a row, each caption above its edit: the page is narrow and the table above
  // needs the height.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(0);
  int field = 0;
  const auto place = [&](const QString& caption, QWidget* w) {
    // Each field takes two grid rows: its caption, then its edit. For example, field 4 (the sample
    // mass) gets row 4 / 3 * 2 = 2 and column 4 % 3 = 1, so its caption is in row 2 and its edit
    // in row 3. The seventh field (index 6) ends in rows 4 and 5.
    const int row = field / 3 * 2, column = field % 3;
    auto* label = new QLabel(caption);
    // The caption copies the widget's tip, so the tip must be set before place is called, as edit
    // does. The sample name edit has no tip, so its caption gets an empty one.
    label->setToolTip(w->toolTip());
    grid->addWidget(label, row, column);
    grid->addWidget(w, row + 1, column);
    ++field;
  };
  // The caption is short; the tip names the settings file's key.
  const auto edit = [&](const char* name, const char* key, const QString& caption, double min,
                        double max) {
    auto* e = new TRtDoubleEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->SetMinValue(min);
    e->SetMaxValue(max);
    e->setToolTip(QString::fromLatin1(key));
    place(caption, e);
    // Every value change reaches Edited. Changes made from SetSettings are dropped there because
    // fShowing is set.
    connect(e, &TRtDoubleEdit::OnValueChanged, this, [this] { Edited(); });
    return e;
  };
  // The lower bound of 1e-30 keeps the reference pO2 above zero, while the other edits allow 0.
  RtDoubleEditReferencePO2 = edit("RtDoubleEditReferencePO2", "Reference pO2 (bar)",
                                  QStringLiteral("Ref. pO2 (bar)"), 1e-30, 100);
  RtDoubleEditGasVolume = edit("RtDoubleEditGasVolume", "Cell gas volume (mL)",
                               QStringLiteral("Gas volume (mL)"), 0, 1e6);
  RtDoubleEditLeak =
      edit("RtDoubleEditLeak", "Cell leak (mol/s/bar)", QStringLiteral("Leak (mol/s/bar)"), 0, 1);
  EditSampleName = new QLineEdit;
  EditSampleName->setObjectName(QStringLiteral("EditSampleName"));
  EditSampleName->setMaxLength(200);
  place(QStringLiteral("Sample name"), EditSampleName);
  // editingFinished fires when the edit loses focus or Return is pressed, so the file is written
  // once per finished name rather than on every keystroke.
  connect(EditSampleName, &QLineEdit::editingFinished, this, [this] { Edited(); });
  RtDoubleEditSampleMass =
      edit("RtDoubleEditSampleMass", "Sample mass (g)", QStringLiteral("Mass (g)"), 0, 1e6);
  RtDoubleEditMolarMass = edit("RtDoubleEditMolarMass", "Sample molar mass (g/mol)",
                               QStringLiteral("M (g/mol)"), 0, 1e6);
  RtDoubleEditDeltaStart = edit("RtDoubleEditDeltaStart", "Sample delta at start",
                                QString::fromUtf8("\u03B4 at the start"), -100, 100);
  ButtonCalibrateCell = new QPushButton(QStringLiteral("Calibrate the cell from this program"));
  ButtonCalibrateCell->setObjectName(QStringLiteral("ButtonCalibrateCell"));
  // Row 6 is the first row below the six rows that the seven fields fill, and the button spans all
  // three columns.
  grid->addWidget(ButtonCalibrateCell, 6, 0, 1, 3);
  // Equal stretch keeps the three columns the same width whatever their captions are.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  // Shows the default settings at start. fPath is still empty, so Edited would write nothing even
  // without fShowing.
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
  // fShowing stays true until every edit has been set, so a partly shown set is never written. The
  // flag is not restored if a setter throws.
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
  // Nothing is written while values are being shown, or when no settings file has been given.
  if (fShowing || fPath.empty()) return;
  std::string message;
  // The whole set is read back from the edits as they now stand, not only the field that changed.
  // The reason WriteCellSettings puts into message is logged.
  if (!WriteCellSettings(fPath, Settings(), message))
    AddToLog("The cell and sample settings are not kept: " + message + ".");
}
