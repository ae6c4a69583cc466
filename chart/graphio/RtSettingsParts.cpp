/*
 * Reads and writes a list of settings parts of a QObject to a binary stream, an XML element and an
 * INI section. Each part has a kind and names the sub-object it applies to, which RtSubObject
 * finds. When that object is missing, TStyleOf and TFieldsOf put in a scratch object, so style
 * readers and writers always get one. The binary form writes every part in order, puts a true
 * continuation flag before each extension part and ends with a false one. The XML and INI forms
 * skip parts whose object is missing, and every form reads fields through ReadFieldsLoading.
 */
#include "chart/graphio/RtSettingsParts.h"

#include <QStringList>

#include <memory>
#include <vector>

#include "chart/draw/RtStyles.h"
#include "chart/draw/RtStylesIO.h"
#include "chart/io/RtComponentStream.h"
#include "chart/io/RtIni.h"
#include "chart/io/RtStream.h"
#include "chart/io/RtXml.h"

namespace {

const QString kCount = QStringLiteral("Count");
const QString kItem = QStringLiteral("Item");

// A part's style object, or a default one standing in for a missing one.
template <typename T>
class TStyleOf {
 public:
  TStyleOf(const QObject& Object, const char* Name)
      : fObject(qobject_cast<T*>(RtSubObject(Object, Name))) {
    if (!fObject) {
      fScratch = std::make_unique<T>();
      fObject = fScratch.get();
    }
  }
  bool Present() const { return !fScratch; }
  T& operator*() const { return *fObject; }

 private:
  T* fObject;
  std::unique_ptr<T> fScratch;
};

// The object the part's fields belong to, or an empty stand-in.
class TFieldsOf {
 public:
  TFieldsOf(const QObject& Object, const char* Name)
      : fObject(Name ? RtSubObject(Object, Name) : const_cast<QObject*>(&Object)) {
    if (!fObject) fObject = &fScratch;
  }
  bool Present() const { return fObject != &fScratch; }
  QObject& operator*() const { return *fObject; }

 private:
  QObject* fObject;
  QObject fScratch;
};

QVariant FieldValue(const QObject& o, const TRtField& f) {
  // A field's Get accessor, when set, wins over its property.
  return f.Get ? f.Get(o) : RtPropertyValue(&o, f.Property);
}

// The fields the object has (the text forms leave the others out).
std::vector<TRtField> PresentFields(const QObject& o, TRtFields Fields) {
  std::vector<TRtField> present;
  for (const TRtField& f : Fields)
    if (FieldValue(o, f).isValid()) present.push_back(f);
  return present;
}

// Reads a part's fields with the object's setters holding back, until the part is read, what
// only goes together (the zoom settings' start keys); what was read stays applied when reading
// stops early.
template <typename Read>
void ReadFieldsLoading(QObject& Object, Read&& ReadFields) {
  // Objects without IRtLoading are read directly. For the others, a throw while reading still ends
  // loading, and any ERtError from that EndLoading is dropped so the first exception goes on.
  // After a clean read EndLoading may throw itself, as the zoom settings do on equal start keys.
  IRtLoading* loading = dynamic_cast<IRtLoading*>(&Object);
  if (!loading) {
    ReadFields();
    return;
  }
  loading->BeginLoading();
  try {
    ReadFields();
  } catch (...) {
    try {
      loading->EndLoading();
    } catch (const ERtError&) {
    }
    throw;
  }
  loading->EndLoading();
}

QStringList ListOf(const QObject& o, const char* Name) {
  return RtPropertyValue(&o, Name).toStringList();
}

void SetList(QObject& o, const char* Name, const QStringList& List) {
  // A list for a property the object lacks is dropped silently, after it was read, so the binary
  // stream position stays right.
  if (RtHasProperty(&o, Name)) RtSetPropertyValue(&o, Name, List);
}

QString Latin(const char* Text) {
  return QString::fromLatin1(Text ? Text : "");
}

// ---- XML paths ---------------------------------------------------------------------------------

// The element of the path below Element, created when missing.
QDomElement MakePath(QDomElement Element, const char* Path) {
  // Empty segments are skipped, so a null or empty path returns Element itself and "A//B" acts as
  // "A/B"; missing steps are added and existing ones reused.
  for (const QString& name : Latin(Path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    QDomElement child = Element.firstChildElement(name);
    Element = child.isNull() ? RtXml::AddChild(Element, name) : child;
  }
  return Element;
}

QDomElement FindPath(QDomElement Element, const char* Path) {
  // Nothing is created: once a step is missing the element turns null and stays null.
  for (const QString& name : Latin(Path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
    Element = Element.firstChildElement(name);
  return Element;
}

// The path's last element as the name a style block's writer gives its element, and the
// element of everything before it.
QString LastSegment(const char* Path) {
  // For "Axis/Line" this gives "Line" and ParentPath gives "Axis"; a single-segment path has an
  // empty parent, which MakePath turns into Element itself.
  return Latin(Path).section(QLatin1Char('/'), -1);
}
QString ParentPath(const char* Path) {
  return Latin(Path).section(QLatin1Char('/'), 0, -2);
}

bool PartPresent(const QObject& o, const TRtSettingsPart& p) {
  // Each resolver is built only to ask it, so a missing style object costs a scratch default that
  // is discarded; a string list is present when its property value is valid.
  switch (p.Kind) {
    case TRtPartKind::Fields:
      return TFieldsOf(o, p.Object).Present();
    case TRtPartKind::Line:
      return TStyleOf<TRtLineSettings>(o, p.Object).Present();
    case TRtPartKind::Gradient:
      return TStyleOf<TRtGradientSettings>(o, p.Object).Present();
    case TRtPartKind::Font:
      return TStyleOf<TRtFont>(o, p.Object).Present();
    case TRtPartKind::StringList:
      return RtPropertyValue(&o, p.Object).isValid();
  }
  return false;
}

}  // namespace

QObject* RtSubObject(const QObject& Object, const char* Name) {
  // A property holding a QObject pointer is taken as it is, even when null; otherwise a direct
  // child with that objectName is searched for.
  if (!Name) return nullptr;
  const QVariant v = RtPropertyValue(&Object, Name);
  if (v.metaType().flags() & QMetaType::PointerToQObject) return v.value<QObject*>();
  const QString name = QString::fromLatin1(Name);
  for (QObject* c : Object.children())
    if (c->objectName() == name) return c;
  return nullptr;
}

// ---- binary ------------------------------------------------------------------------------------

void RtWriteParts(TRtStreamWriter& Writer, const QObject& Object, TRtSettingsParts Parts) {
  for (const TRtSettingsPart& p : Parts) {
    // Absent parts are written too, with default values, so the binary layout depends only on
    // Parts.
    if (p.Extension) Writer.WriteContinuation(true);
    switch (p.Kind) {
      case TRtPartKind::Fields:
        RtWriteFields(Writer, *TFieldsOf(Object, p.Object), p.Fields);
        break;
      case TRtPartKind::Line:
        RtWriteLine(Writer, *TStyleOf<TRtLineSettings>(Object, p.Object));
        break;
      case TRtPartKind::Gradient:
        RtWriteGradient(Writer, *TStyleOf<TRtGradientSettings>(Object, p.Object));
        break;
      case TRtPartKind::Font:
        RtWriteFont(Writer, *TStyleOf<TRtFont>(Object, p.Object));
        break;
      case TRtPartKind::StringList: {
        const QStringList list = ListOf(Object, p.Object);
        Writer.WriteInt32(static_cast<std::int32_t>(list.size()));
        for (const QString& s : list) Writer.WriteString(s);
        break;
      }
    }
  }
  Writer.WriteContinuation(false);
}

void RtReadParts(TRtStreamReader& Reader, QObject& Object, TRtSettingsParts Parts) {
  for (const TRtSettingsPart& p : Parts) {
    // A false flag is the terminator the writer puts after its last part, so reading stops here
    // without taking another flag.
    if (p.Extension && !Reader.ReadContinuation()) return;
    switch (p.Kind) {
      case TRtPartKind::Fields: {
        const TFieldsOf fields(Object, p.Object);
        QObject& o = *fields;
        ReadFieldsLoading(o, [&] { RtReadFields(Reader, o, p.Fields); });
        break;
      }
      case TRtPartKind::Line:
        RtReadLine(Reader, *TStyleOf<TRtLineSettings>(Object, p.Object));
        break;
      case TRtPartKind::Gradient:
        RtReadGradient(Reader, *TStyleOf<TRtGradientSettings>(Object, p.Object));
        break;
      case TRtPartKind::Font:
        RtReadFont(Reader, *TStyleOf<TRtFont>(Object, p.Object));
        break;
      case TRtPartKind::StringList: {
        const std::int32_t n = Reader.ReadInt32();
        Reader.RequireItems(n, 4);
        QStringList list;
        for (std::int32_t k = 0; k < n; ++k) list << Reader.ReadString();
        SetList(Object, p.Object, list);
        break;
      }
    }
  }
  // An extension this reader does not know ends here.
  Reader.ReadContinuation();
}

// ---- XML ---------------------------------------------------------------------------------------

void RtWriteParts(QDomElement& Element, const QObject& Object, TRtSettingsParts Parts) {
  for (const TRtSettingsPart& p : Parts) {
    if (!PartPresent(Object, p)) continue;
    switch (p.Kind) {
      case TRtPartKind::Fields: {
        const TFieldsOf o(Object, p.Object);
        const std::vector<TRtField> fields = PresentFields(*o, p.Fields);
        // A fields part whose fields all read invalid writes no element.
        if (fields.empty()) break;
        QDomElement e = MakePath(Element, p.Element);
        RtWriteFields(e, *o, fields);
        break;
      }
      case TRtPartKind::Line:
        // A style writer gets the element of the path's parent and names its own element with the
        // last segment.
        RtWriteLine(MakePath(Element, ParentPath(p.Element).toLatin1().constData()),
                    LastSegment(p.Element), *TStyleOf<TRtLineSettings>(Object, p.Object));
        break;
      case TRtPartKind::Gradient:
        RtWriteGradient(MakePath(Element, ParentPath(p.Element).toLatin1().constData()),
                        LastSegment(p.Element), *TStyleOf<TRtGradientSettings>(Object, p.Object));
        break;
      case TRtPartKind::Font:
        RtWriteFont(MakePath(Element, ParentPath(p.Element).toLatin1().constData()),
                    *TStyleOf<TRtFont>(Object, p.Object), LastSegment(p.Element));
        break;
      case TRtPartKind::StringList: {
        const QStringList list = ListOf(Object, p.Object);
        QDomElement e = MakePath(Element, p.Element);
        // Count is written, but the XML reader ignores it and collects the Item children.
        RtXml::SetInteger(e, kCount, static_cast<int>(list.size()));
        for (const QString& s : list) RtXml::AddTextChild(e, kItem, s);
        break;
      }
    }
  }
}

void RtReadParts(const QDomElement& Element, QObject& Object, TRtSettingsParts Parts) {
  for (const TRtSettingsPart& p : Parts) {
    const QDomElement e = FindPath(Element, p.Element);
    // A part missing from the XML or from the object is skipped, leaving the object's current
    // values.
    if (e.isNull() || !PartPresent(Object, p)) continue;
    switch (p.Kind) {
      case TRtPartKind::Fields: {
        const TFieldsOf fields(Object, p.Object);
        QObject& o = *fields;
        ReadFieldsLoading(o, [&] { RtReadFields(e, o, p.Fields); });
        break;
      }
      case TRtPartKind::Line:
        RtReadLine(e, *TStyleOf<TRtLineSettings>(Object, p.Object));
        break;
      case TRtPartKind::Gradient:
        RtReadGradient(e, *TStyleOf<TRtGradientSettings>(Object, p.Object));
        break;
      case TRtPartKind::Font:
        RtReadFont(e, *TStyleOf<TRtFont>(Object, p.Object));
        break;
      case TRtPartKind::StringList: {
        QStringList list;
        for (QDomElement it = e.firstChildElement(kItem); !it.isNull();
             it = it.nextSiblingElement(kItem))
          list << it.text();
        SetList(Object, p.Object, list);
        break;
      }
    }
  }
}

// ---- INI ---------------------------------------------------------------------------------------

void RtWriteParts(TIniFile& Ini, const QString& Section, const QObject& Object,
                  TRtSettingsParts Parts) {
  for (const TRtSettingsPart& p : Parts) {
    if (!PartPresent(Object, p)) continue;
    // Each part writes its keys through a writer bound to Section and the part's IniPrefix.
    const TRtIniWriter w(Ini, Section, Latin(p.IniPrefix));
    switch (p.Kind) {
      case TRtPartKind::Fields: {
        const TFieldsOf o(Object, p.Object);
        RtWriteFields(w, *o, PresentFields(*o, p.Fields));
        break;
      }
      case TRtPartKind::Line:
        RtWriteLine(w, *TStyleOf<TRtLineSettings>(Object, p.Object));
        break;
      case TRtPartKind::Gradient:
        RtWriteGradient(w, *TStyleOf<TRtGradientSettings>(Object, p.Object));
        break;
      case TRtPartKind::Font:
        RtWriteFont(w, *TStyleOf<TRtFont>(Object, p.Object));
        break;
      case TRtPartKind::StringList: {
        const QStringList list = ListOf(Object, p.Object);
        w.WriteInteger(kCount, static_cast<int>(list.size()));
        for (qsizetype k = 0; k < list.size(); ++k)
          w.WriteString(QStringLiteral("Item(%1)").arg(k), RtIniEscapeLineBreaks(list[k]));
        break;
      }
    }
  }
}

void RtReadParts(const TIniFile& Ini, const QString& Section, QObject& Object,
                 TRtSettingsParts Parts) {
  for (const TRtSettingsPart& p : Parts) {
    if (!PartPresent(Object, p)) continue;
    const TRtIniReader r(Ini, Section, Latin(p.IniPrefix));
    switch (p.Kind) {
      case TRtPartKind::Fields: {
        const TFieldsOf fields(Object, p.Object);
        QObject& o = *fields;
        ReadFieldsLoading(o, [&] { RtReadFields(r, o, p.Fields); });
        break;
      }
      case TRtPartKind::Line:
        RtReadLine(r, *TStyleOf<TRtLineSettings>(Object, p.Object));
        break;
      case TRtPartKind::Gradient:
        RtReadGradient(r, *TStyleOf<TRtGradientSettings>(Object, p.Object));
        break;
      case TRtPartKind::Font:
        RtReadFont(r, *TStyleOf<TRtFont>(Object, p.Object));
        break;
      case TRtPartKind::StringList: {
        // Without a Count key the list property is left as it is.
        if (!r.Exists(kCount)) break;
        QStringList list;
        // Only the items that are there: a count of junk reads no further.
        for (int k = 0, n = r.ReadInteger(kCount, 0); k < n; ++k) {
          const QString key = QStringLiteral("Item(%1)").arg(k);
          // Count=3 with Item(1) missing sets a list holding Item(0) alone.
          if (!r.Exists(key)) break;
          list << RtIniUnescapeLineBreaks(r.ReadString(key, {}));
        }
        SetList(Object, p.Object, list);
        break;
      }
    }
  }
}
