// What one element of "handles.dat" names, and the element for a record.
#include <QVariantMap>

#include <cstring>
#include <string>
#include <unordered_map>

#include "viewer/session/session_list.h"

namespace {

// Marks a record with no object handle; it is also the top of the range a stored handle may take.
constexpr uint32_t kNoHandle = 0xFFFFFFFF;
const QString kName = QStringLiteral("name");
const QString kHandle = QStringLiteral("handle");
const QString kCaptureDate = QStringLiteral("captureDate");
const QString kSize = QStringLiteral("size");
// Which of the cache's photos that its record cannot tell apart (objectInfoPhotoMark).
const QString kCopy = QStringLiteral("copy");
// Stored copy numbers run from 1 to this; a larger one is left out on writing and refused on
// reading.
constexpr uint64_t kCopyMax = 100000;

// Only integer-typed values count: a number held as a string or a double is refused, with no
// conversion tried.
bool isInteger(const QVariant& v) {
  const int type = v.typeId();
  return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong ||
         type == QMetaType::UInt;
}

// The value as an unsigned number in 0..max, else nullopt; a missing key gives an invalid QVariant
// and so nullopt. With max 100000, -1 and 100001 both fail, and 100000 passes.
std::optional<uint64_t> integerIn(const QVariant& v, uint64_t max) {
  if (!isInteger(v)) return std::nullopt;
  bool ok = false;
  const qlonglong value = v.toLongLong(&ok);
  if (!ok || value < 0 || static_cast<uint64_t>(value) > max) return std::nullopt;
  return static_cast<uint64_t>(value);
}

// A name fits the record whole: a cut name would name another object, an empty one none.
bool setName(PtpObjectInfoStruct& record, const QVariant& v) {
  if (v.typeId() != QMetaType::QString) return false;
  const QByteArray name = v.toString().toUtf8();
  // The byte count must stay below kObjectNameBytes so the zeroed record keeps a terminator after
  // the copy; an embedded NUL is refused because nameOf would stop there.
  if (name.isEmpty() || name.size() >= static_cast<qsizetype>(kObjectNameBytes) || name.contains('\0')) return false;
  std::memcpy(record.fileName, name.constData(), static_cast<size_t>(name.size()));
  // The length counts the string's UTF-16 units, not its bytes: "é.jpg" copies 6 bytes and stores
  // 5.
  record.fileNameLength = static_cast<uint16_t>(v.toString().size());
  return true;
}

QString nameOf(const PtpObjectInfoStruct& record) {
  // strnlen stops at the buffer's end when no terminator is found.
  return QString::fromUtf8(record.fileName, static_cast<qsizetype>(strnlen(record.fileName, kObjectNameBytes)));
}

}  // namespace

// Three forms are read: a bare string is a name without a handle, a map is a photo whose name,
// capture date and size are all required, and a bare integer is a handle only.
std::optional<PtpObjectInfoStruct> sessionRecordForElement(const QVariant& element) {
  PtpObjectInfoStruct record{};
  if (element.typeId() == QMetaType::QString) {
    if (!setName(record, element)) return std::nullopt;
    record.objectId = kNoHandle;
    return record;
  }
  if (element.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = element.toMap();
    if (!setName(record, map.value(kName))) return std::nullopt;
    // A date must fit a signed 64-bit value, since writing stores it as qlonglong.
    const auto date = integerIn(map.value(kCaptureDate), uint64_t(INT64_MAX));
    const auto size = integerIn(map.value(kSize), UINT32_MAX);
    if (!date || !size) return std::nullopt;
    record.captureDate = *date;
    record.objectCompressedSize = static_cast<uint32_t>(*size);
    record.objectId = kNoHandle;
    if (map.contains(kHandle)) {
      const auto handle = integerIn(map.value(kHandle), kNoHandle);
      if (!handle) return std::nullopt;
      record.objectId = static_cast<uint32_t>(*handle);
    }
    if (map.contains(kCopy)) {
      const auto copy = integerIn(map.value(kCopy), kCopyMax);
      // A copy of 0 is refused, so only marks 1..kCopyMax reach the record.
      if (!copy || *copy == 0) return std::nullopt;
      objectInfoSetPhotoMark(record, static_cast<uint32_t>(*copy));
    }
    return record;
  }
  if (const auto handle = integerIn(element, kNoHandle)) {
    record.objectId = static_cast<uint32_t>(*handle);
    return record;
  }
  return std::nullopt;
}

QVariant sessionElementFor(const PtpObjectInfoStruct& record) {
  const QString name = nameOf(record);
  // A map is written only for a named record with a date or a size. Otherwise the element is the
  // handle alone, else the name alone, else an invalid QVariant. Example: a name with date 0, size
  // 0 and handle 5 gives the element 5.
  if (!name.isEmpty() && (record.captureDate != 0 || record.objectCompressedSize != 0) &&
      record.captureDate <= uint64_t(INT64_MAX)) {
    QVariantMap map{{kName, name},
                    {kCaptureDate, static_cast<qlonglong>(record.captureDate)},
                    {kSize, static_cast<qlonglong>(record.objectCompressedSize)}};
    if (record.objectId != kNoHandle) map.insert(kHandle, static_cast<qlonglong>(record.objectId));
    // A copy above kCopyMax is left out, because reading would refuse the whole element.
    if (const auto copy = objectInfoPhotoMark(record); copy && *copy <= kCopyMax)
      map.insert(kCopy, static_cast<qlonglong>(*copy));
    return map;
  }
  if (record.objectId != kNoHandle) return static_cast<qlonglong>(record.objectId);
  if (name.isEmpty()) return {};
  return name;
}

bool sessionElementIsPhoto(const QVariant& element) { return element.typeId() == QMetaType::QVariantMap; }

QString sessionElementKey(const QVariant& element) {
  if (element.typeId() == QMetaType::QVariantMap) {
    // The photo, whatever handle it had: one pushed again is one object.
    const QVariantMap map = element.toMap();
    // The handle is left out and a missing copy reads as 0, so the same photo under a new handle
    // keys alike, e.g. "p:date:size:0:name". The p:, n: and h: prefixes keep a name from colliding
    // with a handle.
    return QStringLiteral("p:%1:%2:%3:%4")
        .arg(map.value(kCaptureDate).toLongLong())
        .arg(map.value(kSize).toLongLong())
        .arg(map.value(kCopy).toLongLong())
        .arg(map.value(kName).toString());
  }
  return element.typeId() == QMetaType::QString ? QStringLiteral("n:") + element.toString()
                                                : QStringLiteral("h:%1").arg(element.toLongLong());
}

SessionPhotos::SessionPhotos(const QVariantList& elements)
    : elements_(elements), photoOf_(size_t(elements.size()), -1) {
  // In list order, as the cache took them in: each joins a photo as a store joins its entry.
  std::unordered_map<std::string, std::vector<int>> byName;
  std::vector<qsizetype> latest;  // per photo, its latest element so far
  for (qsizetype i = 0; i < elements.size(); ++i) {
    // Names, handles and unreadable maps belong to no photo and keep -1 in photoOf_.
    if (!sessionElementIsPhoto(elements.at(i))) continue;
    const std::optional<PtpObjectInfoStruct> r = sessionRecordForElement(elements.at(i));
    if (!r) continue;
    // The only candidates are photos with the same file name.
    std::vector<int>& ofName = byName[objectInfoFileName(*r)];
    int best = -1;
    bool bestHandle = false;
    for (int p : ofName) {
      const Known& known = photos_[size_t(p)];
      // The element is compared against the photo's pooled date and size, not against those of the
      // element that made the photo.
      PtpObjectInfoStruct photo = *r;
      photo.captureDate = known.captureDate;
      photo.objectCompressedSize = known.size;
      if (!objectInfoSamePhoto(photo, *r)) continue;
      const bool handle = objectInfoHasHandle(*r) && known.handle == r->objectId;
      // A candidate whose handle equals the element's wins; among equals, the one touched last
      // wins. E.g. p0 was last at element 2 and p1 at element 7, and neither matches the handle:
      // p1 is chosen. If p0 matches the handle, p0 is chosen.
      if (best < 0 || (handle && !bestHandle) || (handle == bestHandle && latest[size_t(p)] > latest[size_t(best)])) {
        best = p;
        bestHandle = handle;
      }
    }
    if (best < 0) {
      best = int(photos_.size());
      photos_.push_back({r->captureDate, r->objectCompressedSize, r->objectId});
      latest.push_back(i);
      ofName.push_back(best);
    } else {
      // Only what agrees is pooled, so every element of the photo still fits it.
      Known& known = photos_[size_t(best)];
      // Zero fields are filled from the element, and the photo takes the newest element's handle,
      // kNoHandle included.
      if (known.captureDate == 0) known.captureDate = r->captureDate;
      if (known.size == 0) known.size = r->objectCompressedSize;
      known.handle = r->objectId;
      latest[size_t(best)] = i;
    }
    photoOf_[size_t(i)] = best;
  }
}

std::optional<PtpObjectInfoStruct> SessionPhotos::recordAt(qsizetype i) const {
  // The element's own record with its photo's pooled date and size: an element stored with date 0
  // gets the date that another element of the same photo gave. Elements that belong to no photo
  // come back as parsed.
  std::optional<PtpObjectInfoStruct> r = sessionRecordForElement(elements_.at(i));
  if (r && photoOf_[size_t(i)] >= 0) {
    const Known& known = photos_[size_t(photoOf_[size_t(i)])];
    r->captureDate = known.captureDate;
    r->objectCompressedSize = known.size;
  }
  return r;
}
