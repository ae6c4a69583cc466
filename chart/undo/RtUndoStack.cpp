/*
 * Records chart changes as byte entries in an undo store and plays them back. Each Push builds an
 * entry with Encode, and AppendUndo writes it at the end of the undo history, grouping top-level
 * entries. Undo runs UndoGroup inside Restore, and RestoreEntry writes each target's current state
 * into the redo history before applying the stored one. Redo replays those redo entries and drops
 * them again. Objects are named by TRtUndoReferences, which shares the stack's identity tables.
 * The stores are created lazily by EnsureStreams, which AppendUndo calls before anything is
 * written.
 */
#include "chart/undo/RtUndoStack.h"

#include <QBuffer>

#include "chart/data/RtVectors.h"
#include "chart/io/RtComponentStream.h"
#include "chart/io/RtIOErrors.h"
#include "chart/io/RtPaths.h"
#include "chart/io/RtStream.h"
#include "chart/undo/RtEditState.h"
#include "chart/undo/RtUndoStore.h"

// Entry record: comment (string), kind (32 bits, kind AND 127), then by kind:
//   property           reference, property name, value
//   component          reference, component image
//   created component  path
//   edit state         reference, text, selection start, selection length
//   vector state       reference, the vector's binary image
//   group start / end  nothing
// A reference is a path, or an empty path and the identity of an object without one.
enum class TRtUndoStack::TKind : std::int32_t {
  Property = 0,
  Component = 1,
  CreatedComponent = 2,
  EditState = 3,
  VectorState = 4,
  GroupStart = 5,
  GroupEnd = 6,
};

// Paths where they can find the object again (its root is known), identities of the stack
// otherwise.
class TRtUndoReferences : public IRtReferenceCodec {
 public:
  explicit TRtUndoReferences(TRtUndoStack& Stack) : fStack(Stack) {}
  // A path is used only when FindComponentByPath can reach the object again; otherwise the path is
  // left empty and a stack identity is used instead. A null object gives a default reference.
  TRtReference Reference(const QObject* Object) override {
    if (!Object) return {};
    const QString path = ComponentPath(Object);
    if (!path.isEmpty() && HasFindableRoot(Object)) return {path, 0};
    return {QString(), fStack.IdentityOf(Object)};
  }
  QObject* Resolve(const TRtReference& Reference) override {
    // A non-empty path always wins, so the Id of a path reference is ignored.
    if (!Reference.Path.isEmpty()) return FindComponentByPath(Reference.Path);
    return fStack.ObjectOfIdentity(Reference.Id);
  }

 private:
  TRtUndoStack& fStack;
};

namespace {

// Keeps Restoring set while an undo or redo runs, however it ends.
struct TRestoringScope {
  // The destructor clears the flag during unwinding, so Restore's catch block already sees
  // FRestoring false when it clears and emits.
  bool& Flag;
  explicit TRestoringScope(bool& f) : Flag(f) { Flag = true; }
  ~TRestoringScope() { Flag = false; }
};

[[noreturn]] void ThrowGarbled() {
  throw ERtStreamError(RtStreamReadErrorText);
}

QObject* Required(QObject* Object) {
  if (!Object) throw ERtError("The object of an undo entry no longer exists");
  return Object;
}

// A missing object raises "no longer exists"; an object that is there but not IRtPersistent is
// reported as a garbled stream.
IRtPersistent& PersistentOf(QObject* Object) {
  auto* p = dynamic_cast<IRtPersistent*>(Required(Object));
  if (!p) ThrowGarbled();
  return *p;
}

}  // namespace

TRtUndoStack::TRtUndoStack(QObject* AOwner)
    : QObject(AOwner), FReferences(std::make_unique<TRtUndoReferences>(*this)) {}

TRtUndoStack::~TRtUndoStack() {
  DropStreams();
}

// ---- streams -----------------------------------------------------------------------------------

void TRtUndoStack::EnsureStreams() {
  // Stores exist from the first recorded entry until DropStreams; a later call recreates them with
  // the current ToMemoryStream choice.
  if (FUndoStream) return;
  if (FToMemoryStream) {
    FUndoStream = std::make_unique<TRtMemoryUndoStore>();
    FRedoStream = std::make_unique<TRtMemoryUndoStore>();
  } else {
    // Numbered in this order; a file already made is deleted again when a later one fails.
    int n = 0;
    // Each file is numbered after the number n left by the previous call. If a later creation
    // throws, the unique_ptrs already made are destroyed, which deletes their files. Both stores
    // share FScratch.
    auto undo = std::make_unique<TRtFileUndoStore>(RtCreateUndoFile(0, n), nullptr);
    auto redo = std::make_unique<TRtFileUndoStore>(RtCreateUndoFile(n + 1, n), nullptr);
    FScratch = std::make_unique<TRtFileUndoStore>(RtCreateUndoFile(n + 1, n), nullptr);
    undo->SetScratch(FScratch.get());
    redo->SetScratch(FScratch.get());
    FUndoStream = std::move(undo);
    FRedoStream = std::move(redo);
  }
  // The history pointers do not own anything; the unique_ptr members own the stores.
  FUndo.Stream = FUndoStream.get();
  FRedo.Stream = FRedoStream.get();
}

void TRtUndoStack::DropStreams() {
  // Histories are reset while the stores still exist, because ResetHistory truncates through
  // H.Stream.
  ResetHistory(FUndo);
  ResetHistory(FRedo);
  FUndo.Stream = FRedo.Stream = nullptr;
  FUndoStream.reset();
  FRedoStream.reset();
  FScratch.reset();
}

void TRtUndoStack::SetToMemoryStream(bool Value) {
  // Returning early on an unchanged value keeps both histories.
  if (Value == FToMemoryStream) return;
  DropStreams();
  FToMemoryStream = Value;
}

void TRtUndoStack::ResetHistory(THistory& H) {
  H.Positions.clear();
  H.GroupPositions.clear();
  H.GroupIdx = -1;
  H.GroupLevel = 0;
  H.LastEndPosition = 0;
  // Before EnsureStreams, Stream is null and only the indexes are cleared.
  if (H.Stream) H.Stream->Truncate(0);
}

// ---- identities --------------------------------------------------------------------------------

std::uint32_t TRtUndoStack::IdentityOf(const QObject* Object) {
  const auto it = FIdentityOf.find(Object);
  // A cached identity is reused only while its QPointer still points at this object. A new object
  // at the address of a freed one therefore gets a fresh identity.
  if (it != FIdentityOf.end() && ObjectOfIdentity(it->second) == Object) return it->second;
  // Objects that are gone are forgotten before the table grows beyond twice its live size.
  if (FObjectOf.size() >= FPruneIdentitiesAt) {
    std::erase_if(FObjectOf, [](const auto& e) { return e.second.isNull(); });
    // Address entries whose identity was pruned above are dropped, so the two maps stay in step.
    std::erase_if(FIdentityOf, [this](const auto& e) { return !FObjectOf.count(e.second); });
    FPruneIdentitiesAt = std::max<std::size_t>(64, 2 * FObjectOf.size());
  }
  // Identities start at 1 and are not reused while the program runs, so an old entry can never
  // resolve to a newer object.
  const std::uint32_t id = FNextIdentity++;
  FIdentityOf[Object] = id;
  FObjectOf[id] = const_cast<QObject*>(Object);
  return id;
}

QObject* TRtUndoStack::ObjectOfIdentity(std::uint32_t Id) const {
  const auto it = FObjectOf.find(Id);
  // data() is null for an object that has been destroyed, so a dead identity resolves like an
  // unknown one.
  return it != FObjectOf.end() ? it->second.data() : nullptr;
}

// ---- recording ---------------------------------------------------------------------------------

QByteArray TRtUndoStack::Encode(const QString& Comment, TKind Kind, const auto& Body) {
  QByteArray entry;
  QBuffer b(&entry);
  b.open(QIODevice::WriteOnly);
  TRtStreamWriter w(b);
  w.WriteString(Comment);
  w.WriteInt32(static_cast<std::int32_t>(Kind) & 127);
  // Body writes the kind-specific fields listed above, after the comment and kind.
  Body(w);
  return entry;
}

// The entry is written at LastEndPosition, overwriting any stale bytes beyond it. Only an entry
// appended at group level 0 starts a new group; deeper entries join the open one. Example: a
// GroupStart at level 0 at index 5 opens group 5; the entries after it, and its GroupEnd (written
// before the level drops), stay in that group.
void TRtUndoStack::Append(THistory& H, const QByteArray& Entry) {
  const int index = static_cast<int>(H.Positions.size());
  H.Stream->WriteAt(H.LastEndPosition, Entry);
  H.Positions.push_back(H.LastEndPosition);
  H.LastEndPosition += Entry.size();
  if (H.GroupLevel == 0) {
    H.GroupPositions.push_back(index);
    H.GroupIdx = static_cast<int>(H.GroupPositions.size()) - 1;
  }
}

void TRtUndoStack::AppendUndo(const QByteArray& Entry) {
  EnsureStreams();
  try {
    AppendUndoEntry(Entry);
  } catch (const ERtStreamError&) {
    // A temporary file that cannot be written: no half-written history is kept.
    Clear();
    throw;
  }
}

void TRtUndoStack::AppendUndoEntry(const QByteArray& Entry) {
  THistory& H = FUndo;
  // Groups that were undone are discarded, and the redo history with them.
  const int groups = static_cast<int>(H.GroupPositions.size());
  // Undone groups are cut off before appending. Example: 4 groups with GroupIdx 1 keep groups 0
  // and 1; the entries from GroupPositions[2] on are dropped and the store is truncated at their
  // offset.
  if (H.GroupIdx < groups - 1) {
    const int keep = H.GroupPositions[H.GroupIdx + 1];
    H.GroupPositions.resize(H.GroupIdx + 1);
    H.LastEndPosition = H.Positions[keep];
    H.Positions.resize(keep);
    H.Stream->Truncate(H.LastEndPosition);
  }
  // Any new record makes the redo history invalid.
  ResetHistory(FRedo);
  Append(H, Entry);
  while (FLimit > 0 && static_cast<int>(H.GroupPositions.size()) > FLimit) CutOldestGroup();
}

void TRtUndoStack::CutOldestGroup() {
  THistory& H = FUndo;
  // The only group is never cut.
  if (H.GroupPositions.size() < 2) return;
  // Example: groups starting at entries [0, 3, 7]: first is 3, entries 0 to 2 are cut from the
  // store, groups become [0, 4], and every offset is shifted down by the old offset of entry 3.
  const int first = H.GroupPositions[1];
  const std::int64_t offset = H.Positions[first];
  H.Stream->CutFront(offset, H.LastEndPosition);
  H.GroupPositions.erase(H.GroupPositions.begin());
  for (int& g : H.GroupPositions) g -= first;
  H.Positions.erase(H.Positions.begin(), H.Positions.begin() + first);
  for (std::int64_t& p : H.Positions) p -= offset;
  H.LastEndPosition -= offset;
  // Undone groups were already removed in AppendUndoEntry, so GroupIdx was the last group and
  // moves down with the shift.
  --H.GroupIdx;
}

void TRtUndoStack::PushProperty(QObject* Instance, const QString& Comment, const char* PropName) {
  if (!Recording()) return;
  // The check runs before anything is appended, so a missing property records nothing.
  if (!RtHasProperty(Instance, PropName))
    throw ERtError(RtPropertyNotFoundText(PropName ? PropName : ""));
  // The value is read now, before the caller's setter changes it.
  const QVariant value = RtPropertyValue(Instance, PropName);
  AppendUndo(Encode(Comment, TKind::Property, [&](TRtStreamWriter& w) {
    RtWriteReference(w, FReferences->Reference(Instance));
    w.WriteString(QString::fromLatin1(PropName));
    RtWriteValue(w, value, *FReferences);
  }));
}

void TRtUndoStack::PushComponent(QObject* AComponent, const QString& Comment) {
  if (!Recording() || !AComponent) return;
  AppendUndo(Encode(Comment, TKind::Component, [&](TRtStreamWriter& w) {
    RtWriteReference(w, FReferences->Reference(AComponent));
    RtWriteComponent(w, AComponent, *FReferences);
  }));
}

void TRtUndoStack::PushFreeComponent(QObject* AComponent, const QString& Comment) {
  if (!Recording()) return;
  const QString path = ComponentPath(AComponent);
  // A path is required because undoing this entry finds the object by its path in order to free
  // it.
  if (path.isEmpty()) throw ERtError(RtComponentHasNoNameText);
  AppendUndo(
      Encode(Comment, TKind::CreatedComponent, [&](TRtStreamWriter& w) { w.WriteString(path); }));
}

void TRtUndoStack::PushEditState(QObject* AEdit, const QString& ACaption, const QString& Comment,
                                 int ASelLength, int ASelStart) {
  if (!Recording() || !AEdit) return;
  AppendUndo(Encode(Comment, TKind::EditState, [&](TRtStreamWriter& w) {
    RtWriteReference(w, FReferences->Reference(AEdit));
    w.WriteString(ACaption);
    // SelStart is written before SelLength, unlike the parameter order; RestoreEntry reads them in
    // this same order.
    w.WriteInt32(ASelStart);
    w.WriteInt32(ASelLength);
  }));
}

void TRtUndoStack::PushVectorState(TRtDoubleVector* AVector, const QString& Comment) {
  if (!Recording() || !AVector) return;
  AppendUndo(Encode(Comment, TKind::VectorState, [&](TRtStreamWriter& w) {
    RtWriteReference(w, FReferences->Reference(AVector));
    AVector->WriteTo(w);
  }));
}

void TRtUndoStack::StartGroup(const QString& Comment) {
  if (!Recording()) return;
  // Only the outermost group's comment is kept; it labels the GroupEnd entries.
  if (FUndo.GroupLevel == 0) FCurrentUndoComment = Comment;
  AppendUndo(Encode(Comment, TKind::GroupStart, [](TRtStreamWriter&) {}));
  ++FUndo.GroupLevel;
}

void TRtUndoStack::StopGroup() {
  if (!Recording()) return;
  // The GroupEnd entry is appended before the level drops, so it belongs to the open group. With
  // no group open, it forms a group of its own before the error is raised.
  AppendUndo(Encode(FCurrentUndoComment, TKind::GroupEnd, [](TRtStreamWriter&) {}));
  if (--FUndo.GroupLevel < 0) {
    FUndo.GroupLevel = 0;
    throw ERtOverflowError(RtTooManyStopGroupText);
  }
}

// ---- taking back and putting forward -----------------------------------------------------------

void TRtUndoStack::RestoreEntry(std::int64_t Pos, TRtUndoStore& Stream, bool Mirror) {
  QIODevice& d = Stream.Device();
  // An offset that cannot be reached is treated as a garbled stream.
  if (!d.seek(Pos)) ThrowGarbled();
  TRtStreamReader r(d);
  const QString comment = r.ReadString();
  const auto kind = static_cast<TKind>(r.ReadInt32());
  // The redo entry is written before the stored state is applied, so it captures the state from
  // just before the restore.
  const auto mirror = [&](TKind Kind, const auto& Body) {
    if (Mirror) Append(FRedo, Encode(comment, Kind, Body));
  };
  IRtReferenceCodec& refs = *FReferences;
  switch (kind) {
    case TKind::Property: {
      QObject* o = Required(refs.Resolve(RtReadReference(r)));
      const QByteArray name = r.ReadString().toLatin1();
      QVariant value = RtReadValue(r);
      if (!RtHasProperty(o, name.constData()))
        throw ERtError(RtPropertyNotFoundText(name.toStdString()));
      mirror(TKind::Property, [&](TRtStreamWriter& w) {
        RtWriteReference(w, refs.Reference(o));
        w.WriteString(QString::fromLatin1(name));
        RtWriteValue(w, RtPropertyValue(o, name.constData()), refs);
      });
      // A reference stored in the value is turned back into the object it names before the
      // property is set.
      if (value.metaType() == QMetaType::fromType<TRtReference>())
        value = QVariant::fromValue(refs.Resolve(value.value<TRtReference>()));
      RtSetPropertyValue(o, name.constData(), value);
      break;
    }
    case TKind::Component: {
      const TRtReference ref = RtReadReference(r);
      QObject* o = refs.Resolve(ref);
      // An object that still exists receives the stored state. Otherwise it is rebuilt under the
      // owner named by its path, and the redo entry is a CreatedComponent so that redoing frees it
      // again.
      if (o) {
        mirror(TKind::Component, [&](TRtStreamWriter& w) {
          RtWriteReference(w, ref);
          RtWriteComponent(w, o, refs);
        });
        RtReadComponent(r, o, nullptr, refs);
      } else {
        // Gone since: created again in its owner; redoing frees it again.
        QObject* owner = Required(FindComponentByPath(PathOwnerPart(ref.Path)));
        mirror(TKind::CreatedComponent, [&](TRtStreamWriter& w) { w.WriteString(ref.Path); });
        RtReadComponent(r, nullptr, owner, refs);
      }
      break;
    }
    case TKind::CreatedComponent: {
      const QString path = r.ReadString();
      QObject* o = FindComponentByPath(path);
      // A root (a form) is never freed here.
      if (o && ComponentOwner(o)) {
        // The full state is mirrored before deletion, so a redo finds no object and rebuilds it
        // through the Component branch.
        mirror(TKind::Component, [&](TRtStreamWriter& w) {
          RtWriteReference(w, {path, 0});
          RtWriteComponent(w, o, refs);
        });
        delete o;
      }
      break;
    }
    case TKind::EditState: {
      QObject* o = Required(refs.Resolve(RtReadReference(r)));
      TRtEditState state;
      state.Text = r.ReadString();
      state.SelStart = r.ReadInt32();
      state.SelLength = r.ReadInt32();
      TRtEditState now;
      // The edit state is mirrored only when the control's current state can be read.
      if (Mirror && RtGetEditState(o, now)) {
        mirror(TKind::EditState, [&](TRtStreamWriter& w) {
          RtWriteReference(w, refs.Reference(o));
          w.WriteString(now.Text);
          w.WriteInt32(now.SelStart);
          w.WriteInt32(now.SelLength);
        });
      }
      RtSetEditState(o, state);
      break;
    }
    case TKind::VectorState: {
      QObject* o = refs.Resolve(RtReadReference(r));
      IRtPersistent& vector = PersistentOf(o);
      mirror(TKind::VectorState, [&](TRtStreamWriter& w) {
        RtWriteReference(w, refs.Reference(o));
        vector.WriteTo(w);
      });
      vector.ReadFrom(r);
      break;
    }
    case TKind::GroupStart:
    case TKind::GroupEnd:
      break;
    // Any kind value not listed above means the stream is garbled.
    default:
      ThrowGarbled();
  }
}

QString TRtUndoStack::GroupComment(const THistory& H, int Group) const {
  QIODevice& d = H.Stream->Device();
  // The comment of a group's first entry: the GroupStart's comment for a group, or the entry's own
  // comment for a single entry.
  d.seek(H.Positions[H.GroupPositions[Group]]);
  TRtStreamReader r(d);
  return r.ReadString();
}

void TRtUndoStack::UndoGroup() {
  THistory& H = FUndo;
  const int g = H.GroupIdx;
  const int first = H.GroupPositions[g];
  // Example: groups starting at [0, 3] with 6 entries and g = 1 give first 3 and last 5.
  const int last =
      (g + 1 < static_cast<int>(H.GroupPositions.size()) ? H.GroupPositions[g + 1]
                                                         : static_cast<int>(H.Positions.size())) -
      1;
  FCurrentUndoComment = GroupComment(H, g);
  // The redo history gets the states from just before the undo, as one group.
  Append(FRedo, Encode(FCurrentUndoComment, TKind::GroupStart, [](TRtStreamWriter&) {}));
  ++FRedo.GroupLevel;
  // Entries are restored newest first. The mirrored entries land in the redo group in that
  // reversed order, between the GroupStart and GroupEnd above, and the raised GroupLevel keeps
  // them in one group.
  for (int e = last; e >= first; --e) RestoreEntry(H.Positions[e], *H.Stream, true);
  Append(FRedo, Encode(FCurrentUndoComment, TKind::GroupEnd, [](TRtStreamWriter&) {}));
  --FRedo.GroupLevel;
  // The undone entries stay in the undo store; only the index moves, so redo can expose them
  // again.
  --H.GroupIdx;
}

void TRtUndoStack::RedoGroup() {
  THistory& R = FRedo;
  const int first = R.GroupPositions[R.GroupIdx];
  // The group at GroupIdx is always the last one in the redo history, and it is walked from the
  // end. This applies the mirrored entries in the order they were first recorded.
  for (int e = static_cast<int>(R.Positions.size()) - 1; e >= first; --e)
    RestoreEntry(R.Positions[e], *R.Stream, false);
  // Redone: the group is dropped from the redo history and can be undone anew.
  R.LastEndPosition = R.Positions[first];
  R.Positions.resize(first);
  R.GroupPositions.pop_back();
  --R.GroupIdx;
  R.Stream->Truncate(R.LastEndPosition);
  // The undo entries were never removed, so moving the index makes this group undoable again.
  ++FUndo.GroupIdx;
}

void TRtUndoStack::Restore(int Groups, void (TRtUndoStack::*Step)(),
                           void (TRtUndoStack::*Signal)()) {
  // A group left open is closed, so the undo or redo entries are not nested inside it.
  FUndo.GroupLevel = 0;
  try {
    TRestoringScope scope(FRestoring);
    for (int k = 0; k < Groups; ++k) (this->*Step)();
  } catch (...) {
    Clear();
    Q_EMIT(this->*Signal)();
    throw;
  }
  Q_EMIT(this->*Signal)();
}

void TRtUndoStack::Undo(int ToIndex) {
  // Called again from a setter that an undo or redo runs: refused, the running one goes on.
  if (FRestoring || !CanUndo() || ToIndex < 0) return;
  // ToIndex 0 undoes one group, and the count is capped at what exists. Example: GroupIdx 2 and
  // ToIndex 5 give min(6, 3) = 3 groups.
  Restore(std::min(ToIndex + 1, FUndo.GroupIdx + 1), &TRtUndoStack::UndoGroup,
          &TRtUndoStack::OnUndo);
}

void TRtUndoStack::Redo(int ToIndex) {
  if (FRestoring || !CanRedo() || ToIndex < 0) return;
  Restore(std::min(ToIndex + 1, FRedo.GroupIdx + 1), &TRtUndoStack::RedoGroup,
          &TRtUndoStack::OnRedo);
}

bool TRtUndoStack::CanUndo() const {
  // A disabled stack reports nothing to undo, even when it holds history.
  return FEnabled && FUndo.GroupIdx >= 0;
}

bool TRtUndoStack::CanRedo() const {
  return FEnabled && FRedo.GroupIdx >= 0;
}

int TRtUndoStack::UndoCount() const {
  return FUndo.GroupIdx + 1;
}

int TRtUndoStack::RedoCount() const {
  return FRedo.GroupIdx + 1;
}

void TRtUndoStack::Clear() {
  ResetHistory(FUndo);
  ResetHistory(FRedo);
}

QStringList TRtUndoStack::GroupComments(const THistory& H) const {
  QStringList list;
  // Groups are listed from GroupIdx down, so undone groups that are still stored do not appear in
  // the undo list.
  for (int g = H.GroupIdx; g >= 0; --g) list << GroupComment(H, g);
  return list;
}

QStringList TRtUndoStack::UndoList() const {
  return GroupComments(FUndo);
}

QStringList TRtUndoStack::RedoList() const {
  return GroupComments(FRedo);
}
