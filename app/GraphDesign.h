// The pieces the window's design builds its graphs from: named components, axes, series bound
// with their line, symbols, the graph's zoom options and the floating legend. The two live
// graphs, the review window and the isotherm window all use them.
#pragma once

#include <QObject>
#include <QString>

#include "chart/axes/RtAxis.h"
#include "chart/graph/RtGraph2D.h"
#include "chart/legend/RtLegend.h"
#include "chart/series/RtSeries.h"

class TRtUndoStack;

template <typename T>
T* Make(QObject* Owner, const char* Name) {
  auto* o = new T(Owner);
  o->setObjectName(QString::fromLatin1(Name));
  return o;
}

TRtAxis* MakeAxis(QObject* Owner, const char* Name, TRtGraph2D* Graph, TRtAxisPosition Position,
                  const char* Caption);
// Caption, axes, data, layer, line colour and width; outliers hidden; in the legend.
void Bind(TRtSeries* S, const char* Caption, TRtDoubleVector* X, TRtDoubleVector* Y, TRtAxis* XAxis,
          TRtAxis* YAxis, int Layer, TRtColor Color, float Width);
// Symbols keep their default colours (blue border and fill) unless the caller sets them.
TRtPointSymbolSettings* Symbols(TRtSeries* S, TRtPointSymbol Symbol, float Size);
// Name, smoothing, automatic zoom with series optimisation, zoom by left drag, panning by shift
// + left drag, both scroll bars, and the undo stack (may be null).
void SetUpGraph(TRtGraph2D* G, const char* Name, TRtSmoothingMode Smoothing, TRtUndoStack* Undo);
// A floating legend near the data area's upper left corner, framed in grey on transparent white.
TRtLegend* MakeLegend(QObject* Owner, const char* Name, TRtGraph2D* Graph, int Left);
