// A step's oxygen balance from the data vectors, and its columns of the summary file:
// pO2(bar);log10pO2;GasOxygen(umol);LeakOxygen(umol);SampleOxygen(umol);Delta
#pragma once

#include <string>

#include "program/OxygenBalance.h"
#include "program/ProgramSummary.h"

// The balance over the step's rows; a row without a temperature takes the last one measured,
// also from before the step.
TOxygenBalance StepBalanceOfRows(const TStepRows& rows, const TCellSettings& cell);

// pO2 over the hold time: from MeanSensor at MeanTemperature (the last temperature measured
// when the hold had none). delta NaN: the field stays empty.
std::string BalanceFields(const TStepFigures& f, const TOxygenBalance& b, const TCellSettings& cell,
                          double delta);
