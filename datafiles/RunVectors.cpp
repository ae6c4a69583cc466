/*
 * Builds the seven run vectors with Owner as their parent, each named after its field, with
 * capacity and increment set to 128; the braced list fills TGraphVectors in field order.
 */
#include "datafiles/RunVectors.h"

#include "chart/data/RtVectors.h"

TGraphVectors MakeGraphVectors(QObject* Owner) {
  auto vec = [Owner](const char* name) {
    auto* v = new TRtDoubleVector(Owner);
    v->setObjectName(QString::fromLatin1(name));
    v->SetCapacity(128);
    v->SetIncrement(128);
    return v;
  };
  return {vec("RtDoubleVectorTime"),          vec("RtDoubleVectorSeconds"),
          vec("RtDoubleVectorSensorVoltage"), vec("RtDoubleVectorPumpVoltage"),
          vec("RtDoubleVectorPumpCurrent"),   vec("RtDoubleVectorTemperature"),
          vec("RtDoubleVectorSetpoint")};
}
