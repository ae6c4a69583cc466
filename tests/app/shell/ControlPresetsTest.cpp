// The window put into a prepared state by control names, as the picture script does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/ControlPresets.h"
#include "app/LogView.h"
#include "app/MessageBox.h"
#include "app/Schematic.h"
#include "app/frmZenkar2.h"

namespace {

// Each test gets a fresh headless window over an empty temporary base folder; the application
// object is made once and kept for the whole run, since only one may exist.
class Presets : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_presets";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    ASSERT_TRUE(dir_.isValid());
    // Message boxes go to a handler that drops their text, so nothing waits for a click; TearDown
    // clears the handler again.
    SetMessageBoxHandler([](const std::string&) {});
    TStartOptions o;
    o.BaseDir = dir_.path().toStdString();
    o.Headless = true;
    o.BypassPort = "/nonexistent/port";
    window_ = std::make_unique<TFormZenkar2>(o);
  }
  void TearDown() override {
    window_->close();
    window_.reset();
    SetMessageBoxHandler({});
  }
  // Returns whether the setting was applied; on failure error_ holds the reason that the tests
  // compare.
  bool Set(const std::string& setting) { return ApplyControlSetting(*window_, setting, error_); }
  QTemporaryDir dir_;
  std::unique_ptr<TFormZenkar2> window_;
  std::string error_;
};

// A bare name checks a box or selects a radio button, '=off' unchecks a box, and '=value' fills a
// number or text field; selecting one radio button clears its partner.
TEST_F(Presets, BoxesButtonsAndNumbersBySetting) {
  TFormZenkar2& w = *window_;
  ASSERT_FALSE(w.CheckBoxRateOfChange->isChecked());
  EXPECT_TRUE(Set("CheckBoxRateOfChange"));
  EXPECT_TRUE(w.CheckBoxRateOfChange->isChecked());
  EXPECT_TRUE(Set("CheckBoxTargetSetpoint=off"));
  EXPECT_FALSE(w.CheckBoxTargetSetpoint->isChecked());
  EXPECT_TRUE(Set("RadioButtonPumpTimeAxisSeconds"));
  EXPECT_TRUE(w.RadioButtonPumpTimeAxisSeconds->isChecked());
  EXPECT_FALSE(w.RadioButtonPumpTimeAxisTime->isChecked());
  EXPECT_TRUE(Set("RtDoubleEditPumpAxisSlit=5"));
  EXPECT_EQ(w.RtDoubleEditPumpAxisSlit->Value(), 5);
  EXPECT_TRUE(Set("RtDoubleEditTargetSetpoint=0.0035"));
  EXPECT_EQ(w.RtDoubleEditTargetSetpoint->Value(), 0.0035);
  EXPECT_TRUE(Set("Edit1=*IDN?"));
  EXPECT_EQ(w.Edit1->text(), QStringLiteral("*IDN?"));

  // Refused settings leave the control as it was: the slit stays 5 after 5.5 is rejected, and
  // Seconds stays selected after the refused 'off'.
  EXPECT_FALSE(Set("RtDoubleEditPumpAxisSlit=5.5"));
  EXPECT_EQ(error_,
            "'RtDoubleEditPumpAxisSlit' needs a whole number, as in RtDoubleEditPumpAxisSlit=5");
  EXPECT_EQ(w.RtDoubleEditPumpAxisSlit->Value(), 5);
  EXPECT_FALSE(Set("RtDoubleEditIntegral"));
  EXPECT_EQ(error_, "'RtDoubleEditIntegral' needs a number, as in RtDoubleEditIntegral=5");
  EXPECT_FALSE(Set("RadioButtonPumpTimeAxisTime=off"));
  EXPECT_EQ(error_, "'RadioButtonPumpTimeAxisTime' takes no value but 'off'");
  EXPECT_TRUE(w.RadioButtonPumpTimeAxisSeconds->isChecked());
  EXPECT_FALSE(Set("CheckBoxNone"));
  EXPECT_EQ(error_, "no control named 'CheckBoxNone'");
}

// ShowPage finds a tab by its caption, case sensitive, and keeps the current tab on failure;
// WindowPart finds a widget by object name, the window itself included, and gives null for an
// unknown or empty name.
TEST_F(Presets, PagesByCaptionAndPartsByName) {
  TFormZenkar2& w = *window_;
  std::string error;
  EXPECT_TRUE(ShowPage(w, "Debug", error));
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheetDebug);
  EXPECT_TRUE(ShowPage(w, "Graph setting", error));
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheetGraph);
  EXPECT_FALSE(ShowPage(w, "graph setting", error));
  EXPECT_EQ(error, "no page 'graph setting'");
  EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheetGraph);

  EXPECT_EQ(WindowPart(w, "PageControl1"), w.PageControl1);
  EXPECT_EQ(WindowPart(w, "MemoLog"), static_cast<QWidget*>(w.MemoLog));
  ASSERT_NE(WindowPart(w, "RtGraph2DPumpCurrent"), nullptr);
  EXPECT_EQ(WindowPart(w, "RtGraph2DPumpCurrent")->objectName(),
            QStringLiteral("RtGraph2DPumpCurrent"));
  EXPECT_EQ(WindowPart(w, "FormZenkar2"), &w);
  EXPECT_EQ(WindowPart(w, "Image1"), static_cast<QWidget*>(w.Image1));
  EXPECT_EQ(WindowPart(w, "Nothing"), nullptr);
  EXPECT_EQ(WindowPart(w, ""), nullptr);
}

}  // namespace
