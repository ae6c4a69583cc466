/*
 * Puts the main window, or any other widget tree, into a named state for pictures. A setting
 * string such as "Name" or "Name=value" is split into a name and a value. The name is looked up
 * first in a fixed table of TFormZenkar2 members, then through WindowPart, which finds the window
 * itself, Image1, or a child with that object name. ApplyTo then acts by the control's kind, tried
 * in a fixed order: checkable button, push button, a "Value" property, line edit. ShowPage selects
 * a tab by its caption.
 */
#include "app/ControlPresets.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVariant>

#include <utility>
#include <vector>

#include "app/Schematic.h"
#include "app/frmZenkar2.h"

namespace {

// The operator's controls by their names; not all of them carry an object name.
std::vector<std::pair<const char*, QWidget*>> Controls(TFormZenkar2& w) {
  // The table is rebuilt on each call from the window's current members. Names must match exactly,
  // including case.
  return {
      {"RtDoubleEditTargetSetpoint", w.RtDoubleEditTargetSetpoint},
      {"RtDoubleEditCurrentCompliance", w.RtDoubleEditCurrentCompliance},
      {"RtDoubleEditProportionalBand", w.RtDoubleEditProportionalBand},
      {"RtDoubleEditIntegral", w.RtDoubleEditIntegral},
      {"RtDoubleEditVoltageCompliance", w.RtDoubleEditVoltageCompliance},
      {"CheckBoxPumpIsOn", w.CheckBoxPumpIsOn},
      {"RtDoubleEditSamplingSpeed", w.RtDoubleEditSamplingSpeed},
      {"RtIntegerEditTemperatureFrequency", w.RtIntegerEditTemperatureFrequency},
      {"RadioButtonPumpTimeAxisTime", w.RadioButtonPumpTimeAxisTime},
      {"RadioButtonPumpTimeAxisSeconds", w.RadioButtonPumpTimeAxisSeconds},
      {"CheckBoxPumpTimeAxisSlit", w.CheckBoxPumpTimeAxisSlit},
      {"RtDoubleEditPumpAxisSlit", w.RtDoubleEditPumpAxisSlit},
      {"CheckBoxRateOfChange", w.CheckBoxRateOfChange},
      {"RtIntegerEditRateOfChangeObserveTime", w.RtIntegerEditRateOfChangeObserveTime},
      {"RadioButtonSensorTimeAxisTime", w.RadioButtonSensorTimeAxisTime},
      {"RadioButtonSensorTimeAxisSeconds", w.RadioButtonSensorTimeAxisSeconds},
      {"CheckBoxSensorTimeAxisSlit", w.CheckBoxSensorTimeAxisSlit},
      {"RtDoubleEditSensorAxisSlit", w.RtDoubleEditSensorAxisSlit},
      {"CheckBoxPumpVoltageShow", w.CheckBoxPumpVoltageShow},
      {"CheckBoxCellTemperatureShow", w.CheckBoxCellTemperatureShow},
      {"CheckBoxTargetSetpoint", w.CheckBoxTargetSetpoint},
      {"CheckBoxHoldZoom", w.CheckBoxHoldZoom},
      {"CheckBox1", w.CheckBox1},
      {"CheckBox2", w.CheckBox2},
      {"Edit1", w.Edit1},
  };
}

QWidget* Control(TFormZenkar2& w, const std::string& name) {
  // The first matching entry wins. The table is searched before object names, so these members are
  // found even when they carry no object name.
  for (const auto& [n, widget] : Controls(w))
    if (name == n) return widget;
  return WindowPart(w, name);
}

}  // namespace

QWidget* WindowPart(TFormZenkar2& window, const std::string& name) {
  if (name.empty()) return nullptr;
  // The window's own object name gives the window itself, so a screenshot can take the whole
  // window.
  if (QString::fromStdString(name) == window.objectName()) return &window;
  if (name == "Image1") return window.Image1;
  // findChild searches the whole widget tree and returns the first child of that name, or nullptr.
  return window.findChild<QWidget*>(QString::fromStdString(name));
}

namespace {

// The setting applied to the control c found for it.
bool ApplyTo(QWidget* c, const std::string& setting, std::string& error) {
  // For "Edit1=abc" the name is "Edit1" and the value "abc". "Edit1=" has an empty value, while
  // "Edit1" has none, and substr with npos keeps the whole string as the name.
  const size_t eq = setting.find('=');
  const std::string name = setting.substr(0, eq);
  const bool hasValue = eq != std::string::npos;
  const QString value = hasValue ? QString::fromStdString(setting.substr(eq + 1)) : QString();
  // The name is parsed before this check so that the error can quote it.
  if (!c) {
    error = "no control named '" + name + "'";
    return false;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(c); b && b->isCheckable()) {
    // A checkable button is checked by a bare name or by "on". "off" clears only a check box; a
    // radio button, or any other value, gets an error.
    const bool on = !hasValue || value == QLatin1String("on");
    if (!on && (value != QLatin1String("off") || !qobject_cast<QCheckBox*>(b))) {
      error = "'" + name + "' takes no value but 'off'";
      return false;
    }
    b->setChecked(on);
    return true;
  }
  // A push button by its name is pressed ("ButtonRun" starts the measurement).
  if (auto* b = qobject_cast<QAbstractButton*>(c); b && !hasValue) {
    b->click();
    return true;
  }
  // Numeric edits are recognised by a valid "Value" property, and its current type decides how the
  // text is converted.
  const QVariant old = c->property("Value");
  if (old.isValid()) {
    bool ok = false;
    const double v = value.toDouble(&ok);
    const bool integer = old.typeId() == QMetaType::Int;
    // An int property takes "5" or "5.0" as 5 but rejects "5.5". A double property takes any
    // number. Text that does not parse, or a setProperty the control refuses, ends in the error
    // below.
    if (ok && integer && v == static_cast<int>(v))
      ok = c->setProperty("Value", static_cast<int>(v));
    else if (ok && !integer)
      ok = c->setProperty("Value", v);
    else
      ok = false;
    if (ok) return true;
    error = "'" + name + "' needs " + (integer ? "a whole number" : "a number") + ", as in " +
            name + "=5";
    return false;
  }
  // A line edit takes the value as text. A bare name empties it.
  if (auto* e = qobject_cast<QLineEdit*>(c)) {
    e->setText(value);
    return true;
  }
  error = "'" + name + "' cannot be set";
  return false;
}

std::string NameOf(const std::string& setting) {
  return setting.substr(0, setting.find('='));
}

}  // namespace

bool ApplyControlSetting(TFormZenkar2& window, const std::string& setting, std::string& error) {
  return ApplyTo(Control(window, NameOf(setting)), setting, error);
}

bool ApplyControlSetting(QWidget& window, const std::string& setting, std::string& error) {
  const QString name = QString::fromStdString(NameOf(setting));
  // An empty name gives a null control without a search, so ApplyTo reports it.
  return ApplyTo(name.isEmpty() ? nullptr : window.findChild<QWidget*>(name), setting, error);
}

bool ShowPage(TFormZenkar2& window, const std::string& caption, std::string& error) {
  // The first tab whose caption matches exactly, including case, becomes current.
  for (int i = 0; i < window.PageControl1->count(); ++i) {
    if (window.PageControl1->tabText(i).toStdString() == caption) {
      window.PageControl1->setCurrentIndex(i);
      return true;
    }
  }
  error = "no page '" + caption + "'";
  return false;
}
