/*
 * Implements the zoom settings. Setters log an undo entry through Change before assigning, and a
 * guard keeps the zoom and panning start sets apart except while loading or while the undo stack
 * restores. The file also forwards zoom operations to the owning graph and holds pure helpers for
 * mouse releases, scroll bar mapping and pan limits. The forwards do nothing without a parent
 * graph, and the queries then answer false or 0.
 */
#include "chart/graph/RtZoomSettings.h"

#include <algorithm>
#include <cmath>

#include "chart/data/RtExceptions.h"
#include "chart/graph/RtGraph2D.h"

namespace {
constexpr const char* kSameShiftText =
    "Zooming and panning not allowed to start with same parameters";
}

// Builds an exact set, so Shift plus the left button gives ssShift|ssLeft, the default panning
// set, which differs from the plain ssLeft zoom default; ssTouch and ssPen are never set here.
TShiftState RtShiftState(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, bool Double) {
  TShiftState s = 0;
  if (Modifiers & Qt::ShiftModifier) s |= ssShift;
  if (Modifiers & Qt::AltModifier) s |= ssAlt;
  if (Modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (Modifiers & Qt::MetaModifier) s |= ssCommand;
  if (Buttons & Qt::LeftButton) s |= ssLeft;
  if (Buttons & Qt::RightButton) s |= ssRight;
  if (Buttons & Qt::MiddleButton) s |= ssMiddle;
  if (Double) s |= ssDouble;
  return s;
}

TRtZoomSettings::TRtZoomSettings(TRtGraph2D* ParentGraph)
    : QObject(ParentGraph), FParentGraph(ParentGraph) {
  setObjectName("Zoom");
}

bool TRtZoomSettings::KeysHeldBack() const {
  return FLoading > 0 || (FUndoStack && FUndoStack->Restoring());
}

void TRtZoomSettings::SetStartZoom(TShiftState v) {
  // Compared with the current other set, so swapping the two sets outside loading fails on the
  // first assignment, while held back the pair may be equal for a moment.
  if (v == FPanningShift && !KeysHeldBack()) throw ERtError(kSameShiftText);
  Change(FZoomShift, v, "Graph zoom start keys", "StartZoom");
}

void TRtZoomSettings::SetStartPanning(TShiftState v) {
  if (v == FZoomShift && !KeysHeldBack()) throw ERtError(kSameShiftText);
  Change(FPanningShift, v, "Graph panning start keys", "StartPanning");
}

void TRtZoomSettings::BeginLoading() {
  // FLoading counts nested calls, and only the outermost one saves the pair that EndLoading falls
  // back to.
  if (FLoading++ > 0) return;
  FKeysBeforeLoading[0] = FZoomShift;
  FKeysBeforeLoading[1] = FPanningShift;
}

void TRtZoomSettings::EndLoading() {
  // An unmatched EndLoading is ignored, and only the outermost one checks the pair.
  if (FLoading == 0 || --FLoading > 0) return;
  if (FZoomShift != FPanningShift) return;
  // The pair from before loading is put back first, so the object does not keep equal sets after
  // the throw.
  FZoomShift = FKeysBeforeLoading[0];
  FPanningShift = FKeysBeforeLoading[1];
  throw ERtError(kSameShiftText);
}

void TRtZoomSettings::SetHScrollbarVisible(bool v) {
  // The early return keeps Modified from firing when nothing changes.
  if (v == FHScrollbarVisible) return;
  Change(FHScrollbarVisible, v, "Graph zoomed show horizontal scrollbar", "HScrollbarVisible");
  if (FParentGraph) FParentGraph->Modified();
}

void TRtZoomSettings::SetVScrollbarVisible(bool v) {
  if (v == FVScrollbarVisible) return;
  Change(FVScrollbarVisible, v, "Graph zoomed show vertical scrollbar", "VScrollbarVisible");
  if (FParentGraph) FParentGraph->Modified();
}

void TRtZoomSettings::ZoomTo(QPoint Corner1, QPoint Corner2) {
  if (FParentGraph) FParentGraph->ZoomTo(Corner1, Corner2);
}
void TRtZoomSettings::ZoomBack() {
  if (FParentGraph) FParentGraph->ZoomBack();
}
void TRtZoomSettings::RedoZoom() {
  if (FParentGraph) FParentGraph->RedoZoom();
}
void TRtZoomSettings::ZoomToStage(int Stage) {
  if (FParentGraph) FParentGraph->ZoomToStage(Stage);
}
void TRtZoomSettings::ZoomReset() {
  if (FParentGraph) FParentGraph->ZoomReset();
}
bool TRtZoomSettings::CanZoomBack() const {
  return FParentGraph && FParentGraph->CanZoomBack();
}
bool TRtZoomSettings::CanRedoZoom() const {
  return FParentGraph && FParentGraph->CanRedoZoom();
}
int TRtZoomSettings::ZoomStage() const {
  return FParentGraph ? FParentGraph->ZoomStage() : 0;
}
int TRtZoomSettings::ZoomBufferSize() const {
  return FParentGraph ? FParentGraph->ZoomBufferSize() : 0;
}

// ---- decisions

bool RtInDataArea(QPoint Pos, const QRectF& d) {
  return Pos.x() >= d.left() && Pos.x() <= d.right() && Pos.y() >= d.top() && Pos.y() <= d.bottom();
}

TRtZoomRelease RtZoomReleaseAction(QPoint Start, QPoint End, const QRectF& d, bool ResetOnFrame,
                                   bool BackOnFrame) {
  // Checked in order: reset frame, then a drag too small either way, then back frame. With d at
  // (50,20), a drag from (300,200) to (40,100) runs up-left and ends left of the area, so it
  // resets when ResetOnFrame is set; (100,100) to (300,103) is 3 pixels high and only repaints.
  const bool upLeft = Start.x() >= End.x() && Start.y() >= End.y();
  if (ResetOnFrame && upLeft && Start.x() > d.x() && Start.y() > d.y() &&
      (End.x() <= d.x() || End.y() <= d.y()))
    return TRtZoomRelease::Reset;
  if (std::abs(End.x() - Start.x()) <= 4 || std::abs(End.y() - Start.y()) <= 4)
    return TRtZoomRelease::RepaintOnly;
  if (BackOnFrame && upLeft) return TRtZoomRelease::Back;
  return TRtZoomRelease::ZoomTo;
}

bool RtIsClickBeside(QPoint Press, QPoint Release, const QRectF& d) {
  // Strictly under 4 pixels here, while a drag of exactly 4 still counts as too small in
  // RtZoomReleaseAction.
  return std::abs(Release.x() - Press.x()) < 4 && std::abs(Release.y() - Press.y()) < 4 &&
         !RtInDataArea(Release, d);
}

TRtScrollBarState RtScrollBarState(double Start, double Stop, double ScrollStart, double ScrollStop,
                                   bool Horizontal, bool Twisted) {
  // An empty or NaN stage-0 range falls back to the current range, and if that is empty too the
  // default full page at 0 is returned.
  double span = ScrollStop - ScrollStart;
  if (!(span > 0)) span = Stop - Start;
  TRtScrollBarState s;
  if (!(span > 0)) return s;
  auto clamp = [](double v) { return int(std::clamp(std::round(v), 0.0, 10000.0)); };
  s.PageSize = clamp(10000 * (Stop - Start) / span);
  const int ofStart = clamp(10000 * (Start - ScrollStart) / span);
  const int ofStop = clamp(10000 * (Stop - ScrollStart) / span);
  // Start 20 and Stop 40 over 0..100 give PageSize 2000, ofStart 2000 and ofStop 4000: a plain
  // horizontal bar sits at 2000, a plain vertical one at 6000 because its top is the axis's high
  // end, and Twisted swaps the two rules.
  if (Horizontal)
    s.Position = Twisted ? 10000 - ofStop : ofStart;
  else
    s.Position = Twisted ? ofStart : 10000 - ofStop;
  s.Position = std::clamp(s.Position, 0, 10000);
  return s;
}

bool RtPanRange(double InitialStart, double InitialStop, double Shift, bool Log, double ScrollStart,
                double ScrollStop, double& Start, double& Stop) {
  // Log axes shift in log10 units and come back linear, so 0..1 shifted by 1 gives 10..100. Start
  // and Stop are written even when false is returned.
  Start = InitialStart + Shift;
  Stop = InitialStop + Shift;
  if (Log) {
    Start = std::pow(10.0, Start);
    Stop = std::pow(10.0, Stop);
  }
  // A tolerance of a billionth of the stage-0 span lets a pan ending exactly at an end pass
  // despite rounding.
  const double tol = (ScrollStop - ScrollStart) * 1e-9;
  return ScrollStart - tol <= Start && Stop <= ScrollStop + tol;
}
