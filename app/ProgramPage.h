// The "Program" page: the table of steps (each value typed into a numeric edit with its
// limits), the buttons that add, remove, move, load, save, start, skip and stop, and the line
// that shows the running step, its time and its rate against the limit.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "program/SetpointProgram.h"

class QLabel;
class QPushButton;
class QTableWidget;
class TCellSettingsBox;
class TProgramRunner;
class TRtIntegerEdit;

class TProgramPage : public QWidget {
  Q_OBJECT

 public:
  TProgramPage(TProgramRunner* runner, std::string programsFolder, QWidget* parent = nullptr);

  // The steps the table shows.
  std::vector<TProgramStep> Steps() const;
  void SetSteps(const std::vector<TProgramStep>& steps);
  // Loads a program file into the table; a bad file changes nothing and is reported.
  bool LoadFrom(const std::string& path);
  bool SaveTo(const std::string& path);
  // The step "Start program" begins with (1-based).
  void SetFromStep(int step);

  void ButtonAddStepClick();
  void ButtonRemoveStepClick();
  void MoveStep(int delta);
  void ButtonLoadProgramClick();
  void ButtonSaveProgramClick();
  void ButtonStartProgramClick();
  void ButtonSkipStepClick();
  void ButtonStopProgramClick();
  // Fits the cell's gas volume and leak to the steps just run (a blank program).
  void ButtonCalibrateCellClick();

  QTableWidget* TableProgram = nullptr;
  QPushButton* ButtonAddStep = nullptr;
  QPushButton* ButtonRemoveStep = nullptr;
  QPushButton* ButtonStepUp = nullptr;
  QPushButton* ButtonStepDown = nullptr;
  QPushButton* ButtonLoadProgram = nullptr;
  QPushButton* ButtonSaveProgram = nullptr;
  QPushButton* ButtonStartProgram = nullptr;
  TRtIntegerEdit* RtIntegerEditFromStep = nullptr;
  QPushButton* ButtonSkipStep = nullptr;
  QPushButton* ButtonStopProgram = nullptr;
  QLabel* LabelProgramStatus = nullptr;
  TCellSettingsBox* CellBox = nullptr;
  QPushButton* ButtonIsotherms = nullptr;

 Q_SIGNALS:
  // "Isotherms..." was pressed.
  void IsothermsRequested();

 private:
  // The table's steps to the runner (while it does not run).
  void TableEdited();
  // Status line, running row and button states from the runner.
  void Refresh();
  void ShowSteps(const std::vector<TProgramStep>& steps);

  TProgramRunner* fRunner;
  std::string fFolder;
  bool fShowing = false;
};
