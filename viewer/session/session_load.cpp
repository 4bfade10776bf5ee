// "Load Session"'s step, on the command runner's thread: the earlier session's objects from
// the cache, in the list's order, each only while the cache still holds that very object.
//
// The list names each photo whole (name, capture date, size), and the cache keeps every
// photo apart, so each comes back as itself, whatever a restarted device or a second
// camera has shot under the same names and handles since. An element of an earlier build
// names only a handle or a name; see below. Elements that come back as one cache entry, a
// photo pushed again with its capture date or size left out among them, bring it back once,
// at the last place of any of them.
#include <QString>
#include <QStringList>
#include <QtDebug>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <span>
#include <tuple>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/object_info_wrapper.h"
#include "model/utilities.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/worker_threads.h"
#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "viewer/session/session_list.h"
#include "viewer/strip/thumbnail_matching.h"
#include "viewer/strip/whole_image_thumbnail.h"

namespace {

QString nameOf(const PtpObjectInfoStruct& record) { return QString::fromUtf8(objectInfoFileName(record).c_str()); }


std::span<const uint8_t> bytesOf(const QByteArray& data) {
  return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

QByteArray toByteArray(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The stored file of the object, for a thumbnail made from it: the download, else the JPEG
// cut from a raw.
QByteArray storedFile(const PtpObjectInfoStruct& record) {
  std::vector<uint8_t> bytes;
  if (cacheReadObject(record, bytes) == 1 || cacheReadExtractedJpeg(record, bytes) == 1) return toByteArray(bytes);
  return {};
}

// The thumbnail of an earlier object (record as the cache holds it, its orientation updated
// to the one the picture is shown with), or empty when it cannot be had; lost is set when
// the object has no picture left at all. Every read is followed by a look at the record: a
// replacement of the object meanwhile drops what was read.
QByteArray earlierThumbnail(PtpObjectInfoStruct& record, bool& lost) {
  lost = false;
  std::vector<uint8_t> thumb;
  PtpObjectInfoStruct read = record;
  if (cacheReadThumb(read, thumb) == 1) {
    if (!cachedRecordIsStill(record)) return {};
    record.orientation = read.orientation;
    return toByteArray(thumb);
  }
  // A whole image gets its thumbnail from its stored file, as the strip makes it, and the
  // cache keeps it for the next load.
  const QByteArray file = storedFile(record);
  if (file.isEmpty() || !cachedRecordIsStill(record)) {
    if (file.isEmpty()) {
      qWarning().noquote() << QStringLiteral("session: \"%1\" has neither a thumbnail nor a stored file; left out")
                                  .arg(nameOf(record));
      lost = true;
    }
    return {};
  }
  const WholeImageThumbnail made = makeWholeImageThumbnail(file, record);
  if (made.bytes.isEmpty()) {
    qWarning().noquote() << QStringLiteral("session: no thumbnail could be made of \"%1\"; left out").arg(nameOf(record));
    lost = true;
    return {};
  }
  PtpObjectInfoStruct stored = record;
  stored.orientation = made.orientation;
  // Stores held off while it is looked at and stored: the thumbnail goes to this object only.
  cacheLock();
  const bool still = cachedRecordIsStill(record);
  if (still) cacheStoreThumb(stored, bytesOf(made.bytes));
  cacheUnlock();
  if (!still) return {};
  record.orientation = made.orientation;
  return made.bytes;
}

// What became of an earlier element's photo: shown from its cache entry; gone, when the
// cache no longer holds any entry it names (its record was let go or replaced since), which
// the user is told; or left out for another reason, with a line in the log.
enum class Earlier { Shown, Gone, LeftOut };

// The cache entry an earlier element names, into record (Shown), or why there is none.
// An element that names the photo whole finds that photo or nothing. When this session
// itself stored a photo alike to it in every field and the cache keeps several such, one
// stored since the session began is this session's: the element names the newest the
// cache held before. (A photo an earlier session's queue saves late stays the newest: it
// is that session's.) One of an earlier build names a handle or a name, which another
// object may have taken since: it is taken when it was stored by an earlier session's
// queue while this one ran, that very object, or when the cache held it as it is before
// this session began.
Earlier cachedEarlierObject(const SessionPhotos& photos, const QVariant& element, qsizetype i,
                            const CacheFolderSnapshot& cachedBefore,
                            const std::unordered_map<QString, PtpObjectInfoStruct>& lateEarlier,
                            const std::unordered_set<QString>& ownStored, PtpObjectInfoStruct& record) {
  const std::optional<PtpObjectInfoStruct> wanted = photos.recordAt(i);
  if (!wanted) return Earlier::LeftOut;
  // Marked as that very entry's: a click on it opens this photo, not another of its name
  // that the records cannot tell apart.
  const std::vector<CachePhotoEntry> entries = cachePhotoEntries(*wanted);
  if (entries.empty()) return Earlier::Gone;
  record = entries.front().record;
  if (sessionElementIsPhoto(element)) {
    if (entries.size() == 1 || cachedBefore.held(entries.front().recordFile) ||
        !ownStored.count(sessionElementKey(element)))
      return Earlier::Shown;
    for (const CachePhotoEntry& entry : entries)
      if (cachedBefore.held(entry.recordFile)) {
        record = entry.record;
        break;
      }
    return Earlier::Shown;
  }
  const auto late = lateEarlier.find(sessionElementKey(element));
  const bool storedLate = late != lateEarlier.end() && late->second.objectId == record.objectId &&
                          late->second.captureDate == record.captureDate &&
                          objectInfoFileName(late->second) == objectInfoFileName(record);
  if (storedLate || cachedBefore.holdsUnchanged(localName(objectInfoFileName(record)) + ".obj")) return Earlier::Shown;
  qWarning().noquote() << QStringLiteral(
                              "session: \"%1\" was stored again during this session, maybe as another object "
                              "under its name; the earlier one is left out")
                              .arg(nameOf(record));
  return Earlier::LeftOut;
}

// One cache entry, whichever elements name it: its photo's identity, its handle and the
// cache's mark among photos its record cannot tell apart.
std::string entryKey(const PtpObjectInfoStruct& record) {
  return objectInfoFileName(record) + '\0' + std::to_string(record.captureDate) + ':' +
         std::to_string(record.objectCompressedSize) + ':' + std::to_string(record.objectId) + ':' +
         std::to_string(objectInfoPhotoMark(record).value_or(0));
}

}  // namespace

int32_t SessionList::loadThumbnails(const std::weak_ptr<SessionList>& list, const QVariantList& previous, bool damaged,
                                    const std::shared_ptr<std::atomic<bool>>& tornDown,
                                    const CacheFolderSnapshot& cachedBefore, const LateRecords& lateEarlier,
                                    const std::unordered_set<QString>& ownStored, std::atomic<int>& leftOut,
                                    LetGo& letGo) {
  const SessionPhotos photos(previous);
  // The cache entry each element comes back as (-1: none), and the last place of each.
  std::vector<int> entryOf(size_t(previous.size()), -1);
  std::vector<qsizetype> lastPlace;
  std::unordered_map<std::string, int> entries;
  std::unordered_map<std::string, PtpObjectInfoStruct> gone;  // the photos whose entry is gone, once each
  for (qsizetype i = 0; i < previous.size(); ++i) {
    if (*tornDown) break;
    PtpObjectInfoStruct record{};
    const Earlier earlier = cachedEarlierObject(photos, previous.at(i), i, cachedBefore, lateEarlier, ownStored, record);
    if (earlier == Earlier::Gone) {
      const PtpObjectInfoStruct wanted = photos.recordAt(i).value_or(PtpObjectInfoStruct{});
      gone.try_emplace(entryKey(wanted), wanted);
    }
    if (earlier != Earlier::Shown) continue;
    const auto [entry, added] = entries.try_emplace(entryKey(record), int(lastPlace.size()));
    if (added) {
      lastPlace.push_back(i);
    } else {
      qWarning().noquote() << QStringLiteral("session: \"%1\" is listed again later; shown there only").arg(nameOf(record));
      lastPlace[size_t(entry->second)] = i;
    }
    entryOf[size_t(i)] = entry->second;
  }
  // Each element shown, as it names its entry now: marked, when the cache keeps photos
  // its record cannot tell apart, so that the next load finds this very one again.
  std::vector<std::tuple<qsizetype, QVariant, QVariant>> named;
  for (qsizetype i = 0; i < previous.size(); ++i) {
    if (*tornDown) break;
    if (entryOf[size_t(i)] < 0 || lastPlace[size_t(entryOf[size_t(i)])] != i) continue;
    PtpObjectInfoStruct record{};
    if (cachedEarlierObject(photos, previous.at(i), i, cachedBefore, lateEarlier, ownStored, record) != Earlier::Shown)
      continue;
    const std::optional<PtpObjectInfoStruct> own = sessionRecordForElement(previous.at(i));
    // An unmarked element alike to a photo whose save still waits stays unmarked: that save
    // may yet prove another photo, the one the element names.
    if (sessionElementIsPhoto(previous.at(i)) && !(!objectInfoPhotoMark(*own) && cachePhotoSavePending(*own))) {
      PtpObjectInfoStruct listed = record;
      listed.captureDate = own->captureDate;  // the element keeps what it knew
      listed.objectCompressedSize = own->objectCompressedSize;
      listed.objectId = own->objectId;
      if (QVariant element = sessionElementFor(listed); element != previous.at(i))
        named.emplace_back(i, previous.at(i), std::move(element));
    }
    bool lost = false;
    QByteArray bytes = earlierThumbnail(record, lost);
    if (lost) ++leftOut;  // once per photo: each is shown at one place only
    if (bytes.isEmpty()) continue;
    std::shared_ptr<PtpObjectInfoClass> info = PtpObjectInfoClass::init(&record);
    // The sink lives with the window: it is called on the GUI thread, where teardown runs.
    Dispatch::main([list, tornDown, bytes = std::move(bytes), info = std::move(info)] {
      if (*tornDown) return;
      if (auto self = list.lock(); self && self->sink_) self->sink_(bytes, info);
    });
  }
  if (!named.empty())
    Dispatch::main([list, tornDown, named = std::move(named)] {
      if (*tornDown) return;
      if (auto self = list.lock()) self->nameEarlier(named);
    });
  // A photo whose record the cache let go is lost only when it was not saved: its saved
  // files are looked for once the step is over (loadFinished).
  for (const auto& [key, wanted] : gone) letGo.push_back(cacheSavedFilesLetGo(wanted));
  return damaged ? ERROR_DATASET : PTP_RC_OK;
}

void SessionList::loadFinished(const std::weak_ptr<SessionList>& list,
                               const std::shared_ptr<std::atomic<bool>>& tornDown, int32_t result, int leftOut,
                               std::shared_ptr<const LetGo> letGo) {
  if (!*tornDown && result != PTP_RC_OK)
    Utilities::showErrorMessage(Bundle::localizedString(QStringLiteral("LoadSessionFailure")));
  auto tell = [list, tornDown](int lost, int onlySaved) {
    if (auto self = list.lock()) self->runFinished();
    if (!*tornDown) tellLeftOut(lost, onlySaved);
  };
  if (letGo->empty() || *tornDown) return tell(leftOut, 0);
  const bool started = WorkerThreads::start([tell, tornDown, leftOut, letGo] {
    int lost = 0, saved = 0;
    for (const std::vector<std::string>& paths : *letGo) {
      if (*tornDown || Dispatch::ending()) return Dispatch::main([tell] { tell(0, 0); });  // no one to tell
      bool there = false;
      for (const std::string& path : paths) {
        struct stat st;
        there = there || (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
      }
      ++(there ? saved : lost);
    }
    qWarning().noquote() << QStringLiteral(
                                "session: the cache no longer holds %1 of the listed photos (%2 of them are in the "
                                "save folder); left out")
                                .arg(letGo->size())
                                .arg(saved);
    Dispatch::main([tell, leftOut, lost, saved] { tell(leftOut + lost, saved); });
  });
  // The end has begun: no one is left to tell.
  if (!started) tell(0, 0);
}

void SessionList::tellLeftOut(int photos, int onlySaved) {
  QStringList said;
  if (onlySaved > 0)
    said << (onlySaved == 1 ? QStringLiteral("1 photo of the previous session is only in the save folder: the cache "
                                             "no longer holds it, so it is not shown here.")
                            : QStringLiteral("%1 photos of the previous session are only in the save folder: the "
                                             "cache no longer holds them, so they are not shown here.")
                                  .arg(onlySaved));
  if (photos > 0)
    said << (photos == 1 ? QStringLiteral("1 photo of the previous session could not be brought back: the cache "
                                          "holds neither its thumbnail nor its saved file.")
                         : QStringLiteral("%1 photos of the previous session could not be brought back: the cache "
                                          "holds neither their thumbnails nor their saved files.")
                               .arg(photos));
  if (!said.isEmpty()) Utilities::showWarningMessage(said.join(QLatin1Char(' ')));
}
