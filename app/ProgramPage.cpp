/*
 * Edits a setpoint program as a table of steps, and starts, skips and stops it through the runner.
 * The table is the editing copy: each edit is read back into steps and handed to the runner. The
 * runner's Changed signal refreshes the page, which reloads the table when the runner's steps
 * differ and marks the running step in bold. fShowing covers every change the page makes to the
 * table itself, so itemChanged does not echo those changes to the runner. While a program runs,
 * editing and the step buttons are disabled.
 */
#include "app/ProgramPage.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CellSettingsBox.h"
#include "app/MessageBox.h"
#include "chart/edits/RtFloatEdit.h"
#include "chart/edits/RtIntegerEdit.h"
#include "chart/io/RtIOErrors.h"
#include "common/_Common2.h"
#include "platform/FileSystem.h"
#include "program/CellSettings.h"
#include "program/ProgramFile.h"
#include "program/ProgramRunner.h"

namespace {

// A new program's first step.
constexpr TProgramStep kFirstStep{0.002, 10, 120, 0.01, 5, 2};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The furnace's column: after the six fields of StepFields.
const int kFurnaceColumn = int(StepFields().size());

// A cell of the furnace's column: empty (the step before's temperature) or a number.
std::optional<double> FurnaceCell(const QVariant& v) {
  // An invalid variant or empty text means the furnace keeps the previous step's temperature.
  if (!v.isValid() || v.toString().isEmpty()) return std::nullopt;
  return v.toDouble();
}

// Each value is typed into a numeric edit with the limits of its field: text that is no
// number is refused with the edits' message, a number beyond a limit is brought to it.
class TStepDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Used for every column: numbers are shown through FloatToStr, and an empty furnace cell is
  // shown blank.
  QString displayText(const QVariant& value, const QLocale&) const override {
    const std::optional<double> v = FurnaceCell(value);
    return v ? Q(FloatToStr(*v)) : QString();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    // The furnace's temperature may be left empty.
    if (index.column() == kFurnaceColumn) return new QLineEdit(parent);
    // Other columns get a numeric edit bounded by the limits of the StepFields entry that the
    // column index picks.
    auto* e = new TRtDoubleEdit(parent);
    const TStepField& f = StepFields()[size_t(index.column())];
    e->SetMinValue(f.MinValue);
    e->SetMaxValue(f.MaxValue);
    return e;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (index.column() == kFurnaceColumn) {
      // The free-text editor starts from the same text the cell displays.
      static_cast<QLineEdit*>(editor)->setText(displayText(index.data(Qt::EditRole), {}));
      return;
    }
    static_cast<TRtDoubleEdit*>(editor)->SetValue(index.data(Qt::EditRole).toDouble());
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (index.column() == kFurnaceColumn) {
      const std::string text = static_cast<QLineEdit*>(editor)->text().trimmed().toStdString();
      double v = 0;
      // Empty text stores an empty string, which FurnaceCell reads as no value. Text rejected by
      // ParseStepField leaves the cell unchanged, and its message is shown through a zero-delay
      // timer, so the modal box opens after setModelData has returned.
      std::string message;
      const TStepField field{kFurnaceFieldName, kFurnaceFieldMin, kFurnaceFieldMax, nullptr};
      if (text.empty())
        model->setData(index, QString(), Qt::EditRole);
      else if (ParseStepField(field, text, v, message))
        model->setData(index, v, Qt::EditRole);
      else
        QTimer::singleShot(0, [message] { ShowMessage(message); });
      return;
    }
    auto* e = static_cast<TRtDoubleEdit*>(editor);
    double v = 0;
    // Text that is not a number is refused with the same message the numeric edits give, and the
    // model is left unchanged.
    if (!TRtCustomDoubleEdit::TextToFloat(e->text(), v)) {
      const std::string message = RtNotValidText(e->text().toStdString(), "floating point value");
      QTimer::singleShot(0, [message] { ShowMessage(message); });
      return;
    }
    // ValidateText runs before Value is read, so the limits set in createEditor govern the stored
    // number.
    e->ValidateText();
    model->setData(index, e->Value(), Qt::EditRole);
  }
};

}  // namespace

TProgramPage::TProgramPage(TProgramRunner* runner, std::string programsFolder, QWidget* parent)
    : QWidget(parent), fRunner(runner), fFolder(std::move(programsFolder)) {
  setObjectName(QStringLiteral("TabSheetProgram"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(3);

  // The six field columns plus the furnace column.
  TableProgram = new QTableWidget(0, kFurnaceColumn + 1);
  TableProgram->setObjectName(QStringLiteral("TableProgram"));
  // Short captions for the narrow page; the field's full name shows as the tip.
  TableProgram->setHorizontalHeaderLabels(
      {QStringLiteral("Setpoint\n(V)"), QStringLiteral("Min\n(min)"), QStringLiteral("Max\n(min)"),
       QStringLiteral("Limit\n(mA/min)"), QStringLiteral("Hold\n(min)"),
       QStringLiteral("Window\n(min)"), QStringLiteral("Furn.\n(\u00BAC)")});
  for (int c = 0; c < kFurnaceColumn; ++c)
    TableProgram->horizontalHeaderItem(c)->setToolTip(
        QString::fromLatin1(StepFields()[size_t(c)].Name));
  TableProgram->horizontalHeaderItem(kFurnaceColumn)
      ->setToolTip(QString::fromUtf8(kFurnaceFieldName) +
                   QStringLiteral(": empty keeps the step before's"));
  // The table owns the delegate.
  TableProgram->setItemDelegate(new TStepDelegate(TableProgram));
  TableProgram->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableProgram->setSelectionMode(QAbstractItemView::SingleSelection);
  TableProgram->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  TableProgram->horizontalHeader()->setMinimumSectionSize(20);
  TableProgram->verticalHeader()->setDefaultSectionSize(20);
  TableProgram->verticalHeader()->setMinimumWidth(18);
  v->addWidget(TableProgram, 1);

  auto button = [](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  auto* edit = new QGridLayout;
  edit->setSpacing(2);
  ButtonAddStep = button("Add step", "ButtonAddStep");
  ButtonRemoveStep = button("Remove step", "ButtonRemoveStep");
  ButtonStepUp = button("Move up", "ButtonStepUp");
  ButtonStepDown = button("Move down", "ButtonStepDown");
  ButtonLoadProgram = button("Load...", "ButtonLoadProgram");
  ButtonSaveProgram = button("Save...", "ButtonSaveProgram");
  edit->addWidget(ButtonAddStep, 0, 0);
  edit->addWidget(ButtonRemoveStep, 0, 1);
  edit->addWidget(ButtonLoadProgram, 0, 2);
  edit->addWidget(ButtonStepUp, 1, 0);
  edit->addWidget(ButtonStepDown, 1, 1);
  edit->addWidget(ButtonSaveProgram, 1, 2);
  v->addLayout(edit);

  auto* run = new QGridLayout;
  run->setSpacing(2);
  ButtonStartProgram = button("Start program", "ButtonStartProgram");
  RtIntegerEditFromStep = new TRtIntegerEdit;
  RtIntegerEditFromStep->setObjectName(QStringLiteral("RtIntegerEditFromStep"));
  // The range is 1..1 until ShowSteps sets the maximum to the step count.
  RtIntegerEditFromStep->SetMinValue(1);
  RtIntegerEditFromStep->SetMaxValue(1);
  RtIntegerEditFromStep->SetValue(1);
  RtIntegerEditFromStep->setMaximumWidth(40);
  auto* from = new QHBoxLayout;
  from->setSpacing(3);
  from->addWidget(new QLabel(QStringLiteral("from step")));
  from->addWidget(RtIntegerEditFromStep);
  from->addStretch(1);
  ButtonSkipStep = button("Skip step", "ButtonSkipStep");
  ButtonStopProgram = button("Stop program", "ButtonStopProgram");
  run->addWidget(ButtonStartProgram, 0, 0);
  run->addLayout(from, 0, 1);
  run->addWidget(ButtonSkipStep, 1, 0);
  run->addWidget(ButtonStopProgram, 1, 1);
  ButtonIsotherms = button("Isotherms...", "ButtonIsotherms");
  run->addWidget(ButtonIsotherms, 2, 0);
  v->addLayout(run);

  LabelProgramStatus = new QLabel;
  LabelProgramStatus->setObjectName(QStringLiteral("LabelProgramStatus"));
  LabelProgramStatus->setWordWrap(true);
  LabelProgramStatus->setMinimumHeight(LabelProgramStatus->fontMetrics().height() * 2);
  v->addWidget(LabelProgramStatus);
  CellBox = new TCellSettingsBox;
  v->addWidget(CellBox);
  connect(CellBox->ButtonCalibrateCell, &QPushButton::clicked, this,
          &TProgramPage::ButtonCalibrateCellClick);

  connect(ButtonAddStep, &QPushButton::clicked, this, &TProgramPage::ButtonAddStepClick);
  connect(ButtonRemoveStep, &QPushButton::clicked, this, &TProgramPage::ButtonRemoveStepClick);
  connect(ButtonStepUp, &QPushButton::clicked, this, [this] { MoveStep(-1); });
  connect(ButtonStepDown, &QPushButton::clicked, this, [this] { MoveStep(1); });
  connect(ButtonLoadProgram, &QPushButton::clicked, this, &TProgramPage::ButtonLoadProgramClick);
  connect(ButtonSaveProgram, &QPushButton::clicked, this, &TProgramPage::ButtonSaveProgramClick);
  connect(ButtonStartProgram, &QPushButton::clicked, this, &TProgramPage::ButtonStartProgramClick);
  connect(ButtonSkipStep, &QPushButton::clicked, this, &TProgramPage::ButtonSkipStepClick);
  connect(ButtonStopProgram, &QPushButton::clicked, this, &TProgramPage::ButtonStopProgramClick);
  // Every item change, including a font change made by Refresh, reaches TableEdited. fShowing
  // filters out the changes the page makes itself.
  connect(TableProgram, &QTableWidget::itemChanged, this, [this] { TableEdited(); });
  connect(ButtonIsotherms, &QPushButton::clicked, this, &TProgramPage::IsothermsRequested);
  connect(fRunner, &TProgramRunner::Changed, this, [this] { Refresh(); });
  // The table is filled from the runner's program before the first Refresh sets the button states.
  ShowSteps(fRunner->Program().Steps());
  Refresh();
}

std::vector<TProgramStep> TProgramPage::Steps() const {
  std::vector<TProgramStep> steps(size_t(TableProgram->rowCount()));
  for (int r = 0; r < TableProgram->rowCount(); ++r)
    for (size_t c = 0; c < StepFields().size(); ++c) {
      const QTableWidgetItem* item = TableProgram->item(r, int(c));
      // Member pointers from StepFields map each column to its TProgramStep field. A missing item
      // reads as 0.
      steps[size_t(r)].*StepFields()[c].Member = item ? item->data(Qt::EditRole).toDouble() : 0;
    }
  for (int r = 0; r < TableProgram->rowCount(); ++r)
    if (const QTableWidgetItem* item = TableProgram->item(r, kFurnaceColumn))
      steps[size_t(r)].FurnaceC = FurnaceCell(item->data(Qt::EditRole));
  return steps;
}

void TProgramPage::ShowSteps(const std::vector<TProgramStep>& steps) {
  // Without this guard, each setItem would push a half-built program to the runner through
  // itemChanged.
  fShowing = true;
  TableProgram->setRowCount(int(steps.size()));
  for (size_t r = 0; r < steps.size(); ++r)
    for (size_t c = 0; c < StepFields().size(); ++c) {
      auto* item = new QTableWidgetItem;
      item->setData(Qt::EditRole, steps[r].*StepFields()[c].Member);
      TableProgram->setItem(int(r), int(c), item);
    }
  for (size_t r = 0; r < steps.size(); ++r) {
    auto* item = new QTableWidgetItem;
    item->setData(Qt::EditRole, steps[r].FurnaceC ? QVariant(*steps[r].FurnaceC) : QString());
    TableProgram->setItem(int(r), kFurnaceColumn, item);
  }
  // The maximum is never below the minimum of 1, even with no steps.
  RtIntegerEditFromStep->SetMaxValue(std::max(1, int(steps.size())));
  fShowing = false;
}

void TProgramPage::SetSteps(const std::vector<TProgramStep>& steps) {
  // Ignored while running. Otherwise the table is rebuilt and the runner gets the whole program in
  // one TableEdited call.
  if (fRunner->Program().Running()) return;
  ShowSteps(steps);
  TableEdited();
}

void TProgramPage::TableEdited() {
  if (fShowing || fRunner->Program().Running()) return;
  fRunner->SetSteps(Steps());
}

void TProgramPage::SetFromStep(int step) {
  RtIntegerEditFromStep->SetValue(step);
}

void TProgramPage::Refresh() {
  const TSetpointProgram& p = fRunner->Program();
  const bool running = p.Running();
  // The table is reloaded only when stopped and different, so steps that TableEdited just pushed
  // do not rebuild the table.
  if (!running && p.Steps() != Steps()) ShowSteps(p.Steps());
  // The running step in bold.
  fShowing = true;
  for (int r = 0; r < TableProgram->rowCount(); ++r)
    for (int c = 0; c < TableProgram->columnCount(); ++c)
      if (QTableWidgetItem* item = TableProgram->item(r, c)) {
        QFont f = item->font();
        // A font is set only where the boldness differs, so itemChanged fires only for rows whose
        // state switches.
        if (f.bold() != (r == p.StepIndex())) {
          f.setBold(r == p.StepIndex());
          item->setFont(f);
        }
      }
  fShowing = false;
  // No editing while running, because TableEdited would drop the edit anyway.
  TableProgram->setEditTriggers(running ? QAbstractItemView::NoEditTriggers
                                        : QAbstractItemView::DoubleClicked |
                                              QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed);
  for (QWidget* w :
       {static_cast<QWidget*>(ButtonAddStep), static_cast<QWidget*>(ButtonRemoveStep),
        static_cast<QWidget*>(ButtonStepUp), static_cast<QWidget*>(ButtonStepDown),
        static_cast<QWidget*>(ButtonLoadProgram), static_cast<QWidget*>(ButtonStartProgram),
        static_cast<QWidget*>(RtIntegerEditFromStep)})
    w->setEnabled(!running);
  ButtonSkipStep->setEnabled(running);
  ButtonStopProgram->setEnabled(running);
  // Calibration needs a stopped program and at least two step balances from the runner.
  CellBox->ButtonCalibrateCell->setEnabled(!running && fRunner->StepBalances().size() >= 2);
  LabelProgramStatus->setText(Q(fRunner->StatusText()));
}

void TProgramPage::ButtonAddStepClick() {
  std::vector<TProgramStep> steps = Steps();
  const int row = TableProgram->currentRow();
  // Example: with three steps and row 1 selected, at is 2 and a copy of row 1 becomes the new row
  // 2. Without a selection, the last step is copied to the end.
  const size_t at = row >= 0 ? size_t(row) + 1 : steps.size();
  // A copy of the selected step, or of the last one, after it.
  const TProgramStep step = steps.empty() ? kFirstStep : steps[at - 1];
  // steps[at - 1] is read only when steps is non-empty. An empty table gets kFirstStep at index 0.
  steps.insert(steps.begin() + long(at), step);
  SetSteps(steps);
  // Selecting the new row means the next click copies it again.
  TableProgram->setCurrentCell(int(at), 0);
}

void TProgramPage::ButtonRemoveStepClick() {
  std::vector<TProgramStep> steps = Steps();
  const int row = TableProgram->currentRow();
  if (row < 0 || size_t(row) >= steps.size()) return;
  steps.erase(steps.begin() + row);
  SetSteps(steps);
  // The selection stays at the same index, or moves to the new last row. Example: removing row 2
  // of 3 selects row 1.
  if (!steps.empty()) TableProgram->setCurrentCell(std::min(row, int(steps.size()) - 1), 0);
}

void TProgramPage::MoveStep(int delta) {
  std::vector<TProgramStep> steps = Steps();
  const int row = TableProgram->currentRow();
  const int to = row + delta;
  // A delta of -1 moves the step up and 1 moves it down. A move past either end, or with no row
  // selected, is ignored.
  if (row < 0 || to < 0 || to >= int(steps.size())) return;
  std::swap(steps[size_t(row)], steps[size_t(to)]);
  SetSteps(steps);
  // The selection follows the moved step, so it can be moved again.
  TableProgram->setCurrentCell(to, 0);
}

bool TProgramPage::LoadFrom(const std::string& path) {
  const TProgramFileResult r = LoadProgramFile(path);
  if (!r.Ok) {
    ShowMessage(r.Message);
    return false;
  }
  // A temperature above the maximum is refused here already; a missing furnace at the start.
  const std::string furnace = fRunner->FurnaceProblem(r.Steps, false);
  if (!furnace.empty()) {
    ShowMessage("Program file " + path + ": " + furnace);
    return false;
  }
  SetSteps(r.Steps);
  // A newly loaded program starts from its first step by default.
  SetFromStep(1);
  return true;
}

bool TProgramPage::SaveTo(const std::string& path) {
  std::string message;
  if (SaveProgramFile(path, Steps(), message)) return true;
  ShowMessage(message);
  return false;
}

void TProgramPage::ButtonLoadProgramClick() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Load program"), Q(fFolder),
                                   QStringLiteral("Programs (*.txt);;All files (*)"));
  if (!path.isEmpty()) LoadFrom(path.toStdString());
}

void TProgramPage::ButtonSaveProgramClick() {
  // The parent is created before the folder itself, so the dialog can open in it. A folder path
  // without a slash makes both calls use the whole path.
  MakeFolder(fFolder.substr(0, fFolder.rfind('/')));
  MakeFolder(fFolder);
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save program"), Q(fFolder),
                                   QStringLiteral("Programs (*.txt);;All files (*)"));
  if (!path.isEmpty()) SaveTo(path.toStdString());
}

void TProgramPage::ButtonStartProgramClick() {
  std::string message;
  // The edit is 1-based and the runner is 0-based: "from step 3" starts at index 2.
  if (!fRunner->Start(RtIntegerEditFromStep->Value() - 1, message)) ShowMessage(message);
}

void TProgramPage::ButtonSkipStepClick() {
  fRunner->Skip();
}

void TProgramPage::ButtonStopProgramClick() {
  fRunner->Stop();
}

void TProgramPage::ButtonCalibrateCellClick() {
  std::string message;
  const TCellFit fit = CalibrateCell(fRunner->StepBalances(), CellBox->SettingsPath(), message);
  if (!fit.Ok) {
    ShowMessage(message);
    return;
  }
  // Only the gas volume and the leak come from the fit. The box's other settings are kept.
  TCellSettings cell = CellBox->Settings();
  cell.GasVolumeML = fit.GasVolumeML;
  cell.LeakMolPerSecBar = fit.LeakMolPerSecBar;
  CellBox->SetSettings(cell);
  // The fit's message goes to the log after an empty line.
  AddToLog("");
  AddToLog(message);
}
