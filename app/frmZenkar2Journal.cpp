// The window's side of the crash journal and of the closing save.
#include <cstdlib>

#include "app/MessageBox.h"
#include "app/Termination.h"
#include "app/frmZenkar2.h"
#include "common/_Common2.h"
#include "datafiles/Journal.h"

TDataColumns TFormZenkar2::Columns() const {
  TDataColumns c;
  c.Time = RtDoubleVectorTime;
  c.Seconds = RtDoubleVectorSeconds;
  c.SensorVoltage = RtDoubleVectorSensorVoltage;
  c.Setpoint = RtDoubleVectorSetpoint;
  c.PumpVoltage = RtDoubleVectorPumpVoltage;
  c.PumpCurrent = RtDoubleVectorPumpCurrent;
  c.Temperature = RtDoubleVectorTemperature;
  return c;
}

void TFormZenkar2::StartJournal() {
  const TJournalLog log = [](const std::string& line) { AddToLog(line); };
  // Temporary files of saves that a killed run left behind.
  for (const std::string& folder :
       {UserdataFolder(fBaseDir), AutosaveFolder(fBaseDir), RecoveredFolder(fBaseDir)})
    RemoveStalePartFiles(folder);
  RecoverJournals(fBaseDir, log);
  fJournal = std::make_unique<TRunJournal>(fBaseDir, Now(), log);
}

void TFormZenkar2::ClosingSave() {
  fCloseOutcome = TCloseOutcome::Saved;
  for (;;) {
    const int rows = RtDoubleVectorTime->GetCount();
    if (AutosaveStartRow >= rows) break;
    std::vector<std::string> folderMessages;
    const TSaveResult r = WriteDataFile(true, folderMessages);
    if (r.ok) continue;
    for (const std::string& text : folderMessages) Log(text);
    const TUnsavedRows unsaved{rows, AutosaveStartRow, fJournal->JournaledRows()};
    const std::string failure = ClosingSaveFailure(r.message, r.path);
    // Nobody to ask: headless, or ending on a signal.
    const bool ask = !fOptions.Headless && !TerminationRequested();
    const TCloseChoice choice =
        ask ? CloseChoiceOf(
                  ShowQuestion(CloseQuestionText(unsaved, failure), CloseChoiceButtons(unsaved)))
            : TCloseChoice::NoAnswer;
    if (choice == TCloseChoice::TryAgain) continue;
    if (choice == TCloseChoice::CloseAnyway) {
      Log(ClosedAnywayText(unsaved));
      fCloseOutcome = OutcomeWithoutFile(unsaved);
      break;
    }
    if (choice == TCloseChoice::SaveToFolder) {
      const std::string folder = ChooseFolder("Save the unsaved rows to a folder");
      if (folder.empty()) continue;  // asked again
      const TSaveResult kept = SaveUnsavedRows(folder, Columns(), AutosaveStartRow, Now());
      if (!kept.ok) {
        ShowMessage(SaveFailureText(kept, Now()));
        continue;
      }
      Log(RowsWrittenElsewhereText(unsaved, failure, kept.path));
      fCloseOutcome = TCloseOutcome::RowsElsewhere;
      fJournal->Remove();  // the operator has them in a durable file
      break;
    }
    KeepUnsavedRows(unsaved, failure);
    break;
  }
  // Otherwise the journal stays (a temporary folder may not outlive the computer's next start):
  // the next start in the data folder recovers what it holds.
  if (fCloseOutcome == TCloseOutcome::Saved) fJournal->Remove();
  SetExitCodeAtBound(CloseExitCode());
}

// Without an answer the rows go to the temporary folder, and the operator is told where.
void TFormZenkar2::KeepUnsavedRows(const TUnsavedRows& rows, const std::string& failure) {
  const std::string folder = TemporaryFolder(std::getenv("TMPDIR"));
  const TSaveResult kept = SaveUnsavedRows(folder, Columns(), rows.SavedRows, Now());
  if (kept.ok) {
    fCloseOutcome = TCloseOutcome::RowsElsewhere;
    TellOperator(RowsWrittenElsewhereText(rows, failure, kept.path), fOptions.Headless);
  } else {
    fCloseOutcome = OutcomeWithoutFile(rows);
    TellOperator(RowsNotWrittenText(rows, failure, folder, kept.message), fOptions.Headless);
  }
}
