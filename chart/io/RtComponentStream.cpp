/*
 * Writes a QObject and its named children to a binary stream as nested images, and reads such an
 * image back into existing or newly created objects. Each value goes out as a one-byte tag
 * followed by its data, so a reader can decode it without knowing the property's type. Writing
 * walks properties, owned settings objects and children depth first. Reading follows the same
 * order, but it only collects object references and the objects that frame loading. The caller
 * then resolves those references and ends loading once the whole image has been read. Property
 * access by name joins Q_PROPERTYs and IRtStreamedProperties into one namespace, and both
 * directions go through it.
 */
#include "chart/io/RtComponentStream.h"

#include <QBuffer>
#include <QDataStream>
#include <QMetaProperty>
#include <QPointer>
#include <QSequentialIterable>

#include <exception>
#include <vector>

#include "chart/io/RtClassRegistry.h"
#include "chart/io/RtIOErrors.h"
#include "chart/io/RtPaths.h"
#include "chart/io/RtStream.h"

namespace {

// The numeric values are stored as single bytes, so reordering or inserting members would change
// the meaning of streams already written.
enum class TTag : std::uint8_t {
  Invalid = 0,
  Bool,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Double,
  String,
  StringList,
  Bytes,
  Reference,
  DoubleList,
  List,
  Streamed,
  Image,  // an owned settings object, whole
};

// Declared ahead because ReadComponentInto needs them, and their definitions come later in a
// second anonymous namespace.
TTag ReadTag(TRtStreamReader& Reader);
QVariant ReadTaggedValue(TRtStreamReader& Reader, TTag Tag);

// Images nest no deeper than this; a deeper one is garbled.
constexpr int kMaxDepth = 64;

// Every kind of malformed input ends in this one error, whether it is a bad tag, a forbidden
// nesting or too much depth.
[[noreturn]] void ThrowGarbled() {
  throw ERtStreamError(RtStreamReadErrorText);
}

// Qt's own classes ("QObject", "QWidget", "QLineEdit"): their properties are not the chart's.
bool IsQtClass(const QMetaObject* m) {
  // A one-letter name "Q" has '\0' as its second character, so it does not count as Qt's.
  const char* n = m->className();
  return n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z';
}

// Walks up from the most derived class while the classes are not Qt's and keeps each one's
// property offset. The result is the first property of the topmost chart class. For a Qt class
// itself the result is propertyCount, so it has no own properties.
int FirstOwnPropertyIndex(const QMetaObject* m) {
  int first = m->propertyCount();
  for (; m && !IsQtClass(m); m = m->superClass()) first = m->propertyOffset();
  return first;
}

// The interfaces are not QObjects, so a cast is needed, and the result is null when the class does
// not implement them.
IRtStreamedProperties* Streamed(const QObject* Object) {
  return dynamic_cast<IRtStreamedProperties*>(const_cast<QObject*>(Object));
}

IRtLoading* Loading(const QObject* Object) {
  return dynamic_cast<IRtLoading*>(const_cast<QObject*>(Object));
}

// The settings object a property value holds when Owner owns it and its class asks to be
// written whole (a series' line, area and symbol settings, an axis' fonts); null otherwise.
QObject* OwnedSettings(const QObject* Owner, const QVariant& Value) {
  if (!(Value.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
  QObject* o = Value.value<QObject*>();
  // The owner must be the parent, so a settings object owned elsewhere is written as a reference
  // instead of whole.
  if (!o || o->parent() != Owner) return nullptr;
  const QMetaObject* m = o->metaObject();
  const int i = m->indexOfClassInfo(RtWholeImageClassInfo);
  return i >= 0 && qstrcmp(m->classInfo(i).value(), "true") == 0 ? o : nullptr;
}

bool HasStreamed(const QObject* Object, const QString& Name) {
  const IRtStreamedProperties* s = Streamed(Object);
  return s && s->StreamedPropertyNames().contains(Name);
}

QMetaProperty FindProperty(const QObject* Object, const char* Name) {
  const QMetaObject* m = Object->metaObject();
  const int i = m->indexOfProperty(Name);
  return i >= 0 ? m->property(i) : QMetaProperty();
}

bool IsText(QMetaType t) {
  return t == QMetaType::fromType<QString>() || t == QMetaType::fromType<QByteArray>();
}

bool IsList(const QVariant& v) {
  // QString and QByteArray are excluded so that text never takes the list path.
  return !IsText(v.metaType()) && v.canConvert<QSequentialIterable>();
}

bool IsListType(QMetaType t) {
  // Asks the same question of a default-constructed value of the type.
  return IsList(QVariant(t));
}

bool IsObjectType(QMetaType t) {
  return (t.flags() & QMetaType::PointerToQObject) != 0;
}

void WriteTag(TRtStreamWriter& w, TTag Tag) {
  w.WriteByte(static_cast<std::uint8_t>(Tag));
}

void WriteStreamedValue(TRtStreamWriter& w, const QVariant& v) {
  // The payload is filled inside a scope so the QDataStream is gone before the bytes are written.
  // The type name goes out first so the reader can look the type up with QMetaType::fromName.
  QByteArray payload;
  {
    QDataStream ds(&payload, QIODevice::WriteOnly);
    v.metaType().save(ds, v.constData());
  }
  WriteTag(w, TTag::Streamed);
  w.WriteString(QString::fromLatin1(v.metaType().name()));
  w.WriteBytes(payload);
}

// Other types Qt streams: only plain values of bounded size; a variant, container, image or
// picture could nest or allocate without bound on reading.
bool StreamableType(QMetaType t) {
  switch (t.id()) {
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QColor:
    case QMetaType::QUuid:
      return true;
    default:
      return false;
  }
}

QVariant ReadStreamedValue(TRtStreamReader& r) {
  // The name and payload are both consumed before any check, so a rejected type still leaves the
  // stream positioned at the next item and yields an invalid variant rather than an error.
  const QByteArray name = r.ReadString().toLatin1();
  const QByteArray payload = r.ReadBytes();
  const QMetaType t = QMetaType::fromName(name);
  // The name comes from the stream, so the same bounded list of types is applied on reading as on
  // writing.
  if (!StreamableType(t) || !t.hasRegisteredDataStreamOperators()) return {};
  QDataStream ds(payload);
  QVariant v(t);
  if (!t.load(ds, v.data()) || ds.status() != QDataStream::Ok) return {};
  return v;
}

void WriteList(TRtStreamWriter& w, const QVariant& Value, IRtReferenceCodec& Codec) {
  const QSequentialIterable list = Value.value<QSequentialIterable>();
  const QMetaType element = list.metaContainer().valueMetaType();
  // A typed container of containers is refused by its element type. A QVariantList's items are
  // checked one by one in the loop below.
  if (element != QMetaType::fromType<QVariant>() && IsListType(element))
    throw ERtError(RtOneDimensionalArraysText);
  // The items are collected before the tag is written, so a nested list found partway through
  // throws before any part of the list is written.
  std::vector<QVariant> items;
  for (const QVariant& item : list) {
    if (IsList(item)) throw ERtError(RtOneDimensionalArraysText);
    items.push_back(item);
  }
  WriteTag(w, TTag::List);
  w.WriteInt32(static_cast<std::int32_t>(items.size()));
  for (const QVariant& item : items) RtWriteValue(w, item, Codec);
}

// Builds a value of the property's container type from a list.
QVariant ToContainer(const QVariantList& Items, QMetaType Type) {
  // Other container types are default-constructed and filled. For example, a QList<int> property
  // given {qlonglong 2} converts each item to int, and any item that fails to convert makes the
  // whole result invalid.
  if (Type == QMetaType::fromType<QVariantList>()) return Items;
  QVariant target(Type);
  if (!target.canView<QSequentialIterable>()) return {};
  QSequentialIterable view = target.view<QSequentialIterable>();
  const QMetaType element = view.metaContainer().valueMetaType();
  for (QVariant item : Items) {
    if (element != QMetaType::fromType<QVariant>() && !item.convert(element)) return {};
    view.addValue(item);
  }
  return target;
}

struct TFixup {
  // A QPointer, so a fixup for an object deleted later in the read, for instance by
  // DropChildrenNotIn, is skipped.
  QPointer<QObject> Object;
  QByteArray Property;
  TRtReference Reference;
};

// What reading an image leaves to do once everything is read.
struct TReading {
  std::vector<TFixup> Fixups;
  // Every object that got BeginLoading, in the order it got it, so each one later gets EndLoading.
  std::vector<QPointer<QObject>> Loading;
};

QObject* FindChildComponent(QObject* Owner, const QString& Name, const QString& ClassName) {
  for (QObject* c : Owner->children()) {
    // The first case-insensitive name match decides. A match of another class yields null and the
    // image is read past, so no second child with that name is created.
    if (c->objectName().compare(Name, Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(c->metaObject()->className()) == ClassName ? c : nullptr;
  }
  // The child is created through the class registry only when no child has the name.
  return RtCreateComponent(ClassName, Owner, Name);
}

// The image holds the whole state: named children that it does not hold and that it could
// create again go.
void DropChildrenNotIn(QObject* Object, const std::vector<QPointer<QObject>>& Kept) {
  std::vector<QObject*> gone;
  // Unnamed children, Qt's own children and unregistered classes are never dropped, because an
  // image could not create them again.
  for (QObject* c : Object->children()) {
    if (c->objectName().isEmpty() || IsQtClass(c->metaObject()) ||
        !RtClassRegistered(QString::fromLatin1(c->metaObject()->className())))
      continue;
    if (std::find(Kept.begin(), Kept.end(), c) == Kept.end()) gone.push_back(c);
  }
  // Deletion waits until after the scan because deleting a child changes the children() list being
  // walked.
  for (QObject* c : gone) delete c;
}

// Reads an image into Target, or into Owner's child of its name and class. With Whole, Target is
// an owned settings object and is read into only when the image is of its class.
QObject* ReadComponentInto(TRtStreamReader& r, QObject* Target, QObject* Owner, TReading& Reading,
                           int Depth, bool Whole = false) {
  // Each nested image or child adds one level, so the recursion is bounded by kMaxDepth.
  if (Depth > kMaxDepth) ThrowGarbled();
  const QString className = r.ReadString();
  const QString name = r.ReadString();
  QObject* o = Target;
  // Whole calls pass no Owner, so a class mismatch leaves o null and the settings image is only
  // read past.
  if (Whole && o && QString::fromLatin1(o->metaObject()->className()) != className) o = nullptr;
  if (!o && Owner && !name.isEmpty()) o = FindChildComponent(Owner, name, className);
  // Loading begins before the first property is set, so setters can hold back until EndLoading.
  if (IRtLoading* l = o ? Loading(o) : nullptr) {
    l->BeginLoading();
    Reading.Loading.emplace_back(o);
  }
  const std::int32_t properties = r.ReadInt32();
  r.RequireItems(properties, 5);
  std::vector<QPointer<QObject>> read;
  for (std::int32_t k = 0; k < properties; ++k) {
    const QByteArray property = r.ReadString().toLatin1();
    const TTag tag = ReadTag(r);
    if (tag == TTag::Image) {
      // The settings image is read into whatever settings object the property holds now.
      QObject* settings = o ? OwnedSettings(o, RtPropertyValue(o, property.constData())) : nullptr;
      read.emplace_back(ReadComponentInto(r, settings, nullptr, Reading, Depth + 1, true));
      continue;
    }
    // Values are still decoded when there is no object, so the stream stays aligned with the next
    // property.
    const QVariant value = ReadTaggedValue(r, tag);
    if (!o) continue;
    // References are only recorded here, because the object they name may appear later in the
    // image.
    if (value.metaType() == QMetaType::fromType<TRtReference>())
      Reading.Fixups.push_back({o, property, value.value<TRtReference>()});
    else
      RtSetPropertyValue(o, property.constData(), value);
  }
  const std::int32_t children = r.ReadInt32();
  r.RequireItems(children, 13);
  for (std::int32_t k = 0; k < children; ++k)
    read.emplace_back(ReadComponentInto(r, nullptr, o, Reading, Depth + 1));
  r.ReadContinuation();
  // The read list includes the settings objects read whole, so they are kept together with the
  // children read.
  if (o) DropChildrenNotIn(o, read);
  return o;
}

}  // namespace

// ---- references --------------------------------------------------------------------------------

TRtReference TRtPathReferences::Reference(const QObject* Object) {
  // Id stays 0, so an object without a path is stored as no object.
  return {ComponentPath(Object), 0};
}

QObject* TRtPathReferences::Resolve(const TRtReference& Reference) {
  return FindComponentByPath(Reference.Path);
}

void RtWriteReference(TRtStreamWriter& Writer, const TRtReference& Reference) {
  Writer.WriteString(Reference.Path);
  // The Id follows only an empty path, and RtReadReference mirrors that rule. "Chart1.Series1" is
  // stored as one string, while an empty path is stored as a string and a uint32.
  if (Reference.Path.isEmpty()) Writer.WriteUInt32(Reference.Id);
}

TRtReference RtReadReference(TRtStreamReader& Reader) {
  TRtReference ref;
  ref.Path = Reader.ReadString();
  if (ref.Path.isEmpty()) ref.Id = Reader.ReadUInt32();
  return ref;
}

// ---- properties --------------------------------------------------------------------------------

bool RtHasProperty(const QObject* Object, const char* Name) {
  if (!Object || !Name) return false;
  const QMetaProperty p = FindProperty(Object, Name);
  // A Q_PROPERTY hides a streamed property of the same name, even when it is read-only.
  if (p.isValid()) return p.isReadable() && p.isWritable();
  return HasStreamed(Object, QString::fromLatin1(Name));
}

QVariant RtPropertyValue(const QObject* Object, const char* Name) {
  const QMetaProperty p = FindProperty(Object, Name);
  if (p.isValid()) return p.read(Object);
  const QString name = QString::fromLatin1(Name);
  if (HasStreamed(Object, name)) return Streamed(Object)->StreamedProperty(name);
  return {};
}

bool RtSetPropertyValue(QObject* Object, const char* Name, const QVariant& Value) {
  const QMetaProperty p = FindProperty(Object, Name);
  if (!p.isValid()) {
    const QString name = QString::fromLatin1(Name);
    return HasStreamed(Object, name) && Streamed(Object)->SetStreamedProperty(name, Value);
  }
  if (!p.isWritable()) return false;
  const QMetaType type = p.metaType();
  // Enums, exact type matches and invalid values go to the setter unconverted. For an enum, the
  // Int32 read from the stream is passed as it is.
  if (p.isEnumType() || Value.metaType() == type || !Value.isValid()) return p.write(Object, Value);
  if (IsObjectType(type)) {
    QObject* target = Value.value<QObject*>();
    // The target must be of the property's pointee class or derived from it, while null is
    // allowed. The variant is then built with the exact pointer type the property declares.
    if (target && !target->metaObject()->inherits(type.metaObject())) return false;
    QVariant v(type);
    *static_cast<QObject**>(v.data()) = target;
    return p.write(Object, v);
  }
  if (Value.metaType() == QMetaType::fromType<QVariantList>() && IsListType(type)) {
    const QVariant v = ToContainer(Value.toList(), type);
    return v.isValid() && p.write(Object, v);
  }
  // Covers widened stored values, for example an Int32 read back into a short property, or a
  // Double into a float.
  QVariant v = Value;
  return v.convert(type) && p.write(Object, v);
}

QStringList RtStoredPropertyNames(const QObject* Object) {
  QStringList names;
  const QMetaObject* m = Object->metaObject();
  // Properties come in declaration order from the topmost chart class down, with Qt's own
  // properties skipped.
  for (int i = FirstOwnPropertyIndex(m); i < m->propertyCount(); ++i) {
    const QMetaProperty p = m->property(i);
    if (p.isReadable() && p.isWritable() && p.isStored() && RtValueTypeStorable(p.metaType()))
      names << QString::fromLatin1(p.name());
  }
  if (const IRtStreamedProperties* s = Streamed(Object)) {
    for (const QString& n : s->StreamedPropertyNames())
      if (s->StreamedPropertyStored(n)) names << n;
  }
  return names;
}

// ---- values ------------------------------------------------------------------------------------

bool RtValueTypeStorable(QMetaType Type) {
  // Mirrors the cases RtWriteValue handles, so a property listed by RtStoredPropertyNames can
  // always be written unless it is a QVariantList that holds lists.
  switch (Type.id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
      return true;
    default:
      break;
  }
  if ((Type.flags() & QMetaType::IsEnumeration) || IsObjectType(Type)) return true;
  if (IsListType(Type)) {
    QVariant empty(Type);
    const QMetaType element = empty.value<QSequentialIterable>().metaContainer().valueMetaType();
    // Element type QVariant passes here because its items can only be checked when the value is
    // written.
    return element == QMetaType::fromType<QVariant>() || !IsListType(element);
  }
  return StreamableType(Type) && Type.hasRegisteredDataStreamOperators();
}

void RtWriteValue(TRtStreamWriter& Writer, const QVariant& Value, IRtReferenceCodec& Codec) {
  const QMetaType type = Value.metaType();
  switch (type.id()) {
    case QMetaType::UnknownType:
      WriteTag(Writer, TTag::Invalid);
      return;
    case QMetaType::Bool:
      WriteTag(Writer, TTag::Bool);
      Writer.WriteBool(Value.toBool());
      return;
    case QMetaType::Int:
    // Narrow integer types and char are widened to Int32 and narrowed again by
    // RtSetPropertyValue's conversion on reading.
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
      WriteTag(Writer, TTag::Int32);
      Writer.WriteInt32(Value.toInt());
      return;
    case QMetaType::UInt:
      WriteTag(Writer, TTag::UInt32);
      Writer.WriteUInt32(Value.toUInt());
      return;
    case QMetaType::LongLong:
      WriteTag(Writer, TTag::Int64);
      Writer.WriteInt64(Value.toLongLong());
      return;
    case QMetaType::ULongLong:
      WriteTag(Writer, TTag::UInt64);
      // The bit pattern goes into Int64 and is cast back when read. For example,
      // 18446744073709551615 is stored as -1 and read as the same qulonglong.
      Writer.WriteInt64(static_cast<std::int64_t>(Value.toULongLong()));
      return;
    case QMetaType::Double:
    case QMetaType::Float:
      // A float is stored as a double and converted back by the setter path.
      WriteTag(Writer, TTag::Double);
      Writer.WriteDouble(Value.toDouble());
      return;
    case QMetaType::QString:
      WriteTag(Writer, TTag::String);
      Writer.WriteString(Value.toString());
      return;
    case QMetaType::QByteArray:
      WriteTag(Writer, TTag::Bytes);
      Writer.WriteBytes(Value.toByteArray());
      return;
    case QMetaType::QStringList: {
      const QStringList lines = Value.toStringList();
      WriteTag(Writer, TTag::StringList);
      Writer.WriteInt32(static_cast<std::int32_t>(lines.size()));
      for (const QString& line : lines) Writer.WriteString(line);
      return;
    }
    default:
      break;
  }
  if (type.flags() & QMetaType::IsEnumeration) {
    WriteTag(Writer, TTag::Int32);
    Writer.WriteInt32(Value.toInt());
  } else if (IsObjectType(type)) {
    WriteTag(Writer, TTag::Reference);
    RtWriteReference(Writer, Codec.Reference(Value.value<QObject*>()));
  } else if (type == QMetaType::fromType<QList<double>>()) {
    const QList<double> values = Value.value<QList<double>>();
    WriteTag(Writer, TTag::DoubleList);
    Writer.WriteInt32(static_cast<std::int32_t>(values.size()));
    Writer.WriteDoubles(values.constData(), static_cast<std::size_t>(values.size()));
  } else if (type == QMetaType::fromType<TRtReference>()) {
    // Lets an unresolved reference that was read earlier be written again unchanged.
    WriteTag(Writer, TTag::Reference);
    RtWriteReference(Writer, Value.value<TRtReference>());
  } else if (IsList(Value)) {
    WriteList(Writer, Value, Codec);
  } else if (StreamableType(type) && type.hasRegisteredDataStreamOperators()) {
    WriteStreamedValue(Writer, Value);
  } else {
    throw ERtError(std::string("Values of type ") + type.name() + " cannot be stored");
  }
}

QVariant RtReadValue(TRtStreamReader& Reader) {
  return ReadTaggedValue(Reader, ReadTag(Reader));
}

namespace {

TTag ReadTag(TRtStreamReader& Reader) {
  return static_cast<TTag>(Reader.ReadByte());
}

QVariant ReadTaggedValue(TRtStreamReader& Reader, TTag Tag) {
  switch (Tag) {
    case TTag::Invalid:
      return {};
    case TTag::Bool:
      return Reader.ReadBool();
    case TTag::Int32:
      return Reader.ReadInt32();
    case TTag::UInt32:
      return Reader.ReadUInt32();
    case TTag::Int64:
      return qlonglong(Reader.ReadInt64());
    case TTag::UInt64:
      // The inverse of the cast used when writing, so the value makes the round trip bit for bit.
      return qulonglong(Reader.ReadInt64());
    case TTag::Double:
      return Reader.ReadDouble();
    case TTag::String:
      return Reader.ReadString();
    case TTag::Bytes:
      return Reader.ReadBytes();
    case TTag::StringList: {
      const std::int32_t n = Reader.ReadInt32();
      Reader.RequireItems(n, 4);
      QStringList lines;
      for (std::int32_t k = 0; k < n; ++k) lines << Reader.ReadString();
      return lines;
    }
    case TTag::Reference:
      return QVariant::fromValue(RtReadReference(Reader));
    case TTag::DoubleList: {
      const std::int32_t n = Reader.ReadInt32();
      // The count goes to ReadDoubles unchecked here, and that reader handles the bound.
      const std::vector<double> v = Reader.ReadDoubles(n);
      return QVariant::fromValue(QList<double>(v.begin(), v.end()));
    }
    case TTag::List: {
      const std::int32_t n = Reader.ReadInt32();
      Reader.RequireItems(n, 1);
      QVariantList items;
      for (std::int32_t k = 0; k < n; ++k) {
        // Lists hold no lists: refused before reading deeper.
        const TTag item = ReadTag(Reader);
        // Refusing the tag before recursing keeps a crafted stream from nesting lists without
        // limit.
        if (item == TTag::List || item == TTag::Image) ThrowGarbled();
        items << ReadTaggedValue(Reader, item);
      }
      return items;
    }
    case TTag::Streamed:
      return ReadStreamedValue(Reader);
    case TTag::Image:
      // An Image tag is valid only as a property value, which ReadComponentInto handles. Here it
      // falls through to the error, as does any tag byte outside the enum.
      break;
  }
  ThrowGarbled();
}

}  // namespace

// ---- component images --------------------------------------------------------------------------

void RtWriteComponent(TRtStreamWriter& Writer, const QObject* Object, IRtReferenceCodec& Codec) {
  // Image layout is class name, object name, property count, name-and-value pairs, child count,
  // child images, then the continuation marker that ReadComponentInto consumes.
  Writer.WriteString(QString::fromLatin1(Object->metaObject()->className()));
  Writer.WriteString(Object->objectName());
  const QStringList names = RtStoredPropertyNames(Object);
  Writer.WriteInt32(static_cast<std::int32_t>(names.size()));
  // Settings objects written whole are collected so that they are not written a second time as
  // children.
  std::vector<const QObject*> whole;
  for (const QString& n : names) {
    Writer.WriteString(n);
    const QVariant v = RtPropertyValue(Object, n.toLatin1().constData());
    if (const QObject* settings = OwnedSettings(Object, v)) {
      WriteTag(Writer, TTag::Image);
      RtWriteComponent(Writer, settings, Codec);
      whole.push_back(settings);
    } else {
      RtWriteValue(Writer, v, Codec);
    }
  }
  std::vector<const QObject*> children;
  // Children are not filtered by the class registry here, so on reading an unregistered child is
  // looked up by name and read past when it cannot be created.
  for (const QObject* c : Object->children())
    if (!c->objectName().isEmpty() && !IsQtClass(c->metaObject()) &&
        std::find(whole.begin(), whole.end(), c) == whole.end())
      children.push_back(c);
  Writer.WriteInt32(static_cast<std::int32_t>(children.size()));
  for (const QObject* c : children) RtWriteComponent(Writer, c, Codec);
  Writer.WriteContinuation(false);
}

QObject* RtReadComponent(TRtStreamReader& Reader, QObject* Target, QObject* Owner,
                         IRtReferenceCodec& Codec) {
  TReading reading;
  // References are set once everything is read, also when reading stops early; then every
  // object read hears that loading has ended.
  // Values that do not go together are refused by EndLoading after every object has heard it.
  const auto fixUp = [&reading, &Codec] {
    // Fixups run after the whole tree is read, so a reference can name an object the image itself
    // created.
    for (const TFixup& f : reading.Fixups)
      if (f.Object)
        RtSetPropertyValue(f.Object, f.Property.constData(),
                           QVariant::fromValue(Codec.Resolve(f.Reference)));
    // Every loading object gets EndLoading even after one refuses. Only the first refusal is kept,
    // and it is raised once all of them have ended.
    std::exception_ptr refused;
    for (const QPointer<QObject>& o : reading.Loading) {
      try {
        if (o) Loading(o)->EndLoading();
      } catch (const ERtError&) {
        if (!refused) refused = std::current_exception();
      }
    }
    return refused;
  };
  // Held through a QPointer, so the result reads as null if fixups or EndLoading delete the
  // object.
  QPointer<QObject> result;
  try {
    result = ReadComponentInto(Reader, Target, Owner, reading, 0);
  } catch (...) {
    // On a read error the values read so far are still completed and ended. Any refusal from fixUp
    // is dropped, and the original error propagates.
    fixUp();
    throw;
  }
  if (const std::exception_ptr refused = fixUp()) std::rethrow_exception(refused);
  return result.data();
}
