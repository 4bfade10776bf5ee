#include "viewer/session/session_list.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSaveFile>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "model/command_runner.h"
#include "model/object_info_wrapper.h"
#include "model/utilities.h"
#include "platform/bundle.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/gui_thread.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "share/share_events.h"
#include "ui/widgets/alert/kl_alert.h"

namespace {

// Off the GUI thread, queues fn on the list there and answers true; on it, false (the
// caller goes on itself).
template <typename Fn>
bool queuedToGuiThread(SessionList* list, Fn fn) {
  if (Dispatch::isMainThread()) return false;
  Dispatch::main([weak = list->weak_from_this(), fn] {
    if (auto self = weak.lock()) fn(*self);
  });
  return true;
}

// The file is written off the GUI thread, one write at a time and the newest list only:
// a rewrite of the whole list, synced to disk, per shot would stall the window, more so as
// the session grows. What the file is about to hold is kept here until it is written, so
// that a reader need not wait for the disk.
struct FileWrites {
  std::mutex mutex;
  std::condition_variable idle;
  std::optional<std::pair<QString, QVariantList>> next;  // path and list; an empty list removes
  std::optional<std::pair<QString, QVariantList>> latest;  // the newest not yet on disk
  uint64_t queued = 0, written = 0;
  bool running = false;
};
FileWrites& fileWrites() {
  static FileWrites writes;
  return writes;
}

void writeSessionFile(const QString& path, const QVariantList& objects) {
  if (objects.isEmpty()) {
    QFile::remove(path);
    return;
  }
  const QByteArray xml = propertyListToXml(objects);
  if (xml.isEmpty()) return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(xml);
  file.commit();
}

void drainFileWrites() {
  FileWrites& writes = fileWrites();
  for (;;) {
    std::pair<QString, QVariantList> write;
    uint64_t generation = 0;
    {
      std::lock_guard lock(writes.mutex);
      if (!writes.next) {
        writes.running = false;
        writes.idle.notify_all();
        return;
      }
      write = std::move(*writes.next);
      writes.next.reset();
      generation = writes.queued;
    }
    writeSessionFile(write.first, write.second);
    std::lock_guard lock(writes.mutex);
    writes.written = generation;
    if (writes.written == writes.queued) writes.latest.reset();
  }
}

// The list the file at path is about to hold, when a write of it is still on its way.
std::optional<QVariantList> pendingFileContents(const QString& path) {
  FileWrites& writes = fileWrites();
  std::lock_guard lock(writes.mutex);
  if (!writes.latest || writes.latest->first != path) return std::nullopt;
  return writes.latest->second;
}

// The list that records what the share sessions store and writes the file: the newest.
// Lock order: this mutex, then a list's, then the file writes'.
struct Recording {
  std::mutex mutex;
  // Held by its window until its teardown, then kept here: a list dropped without one is
  // gone, like its question.
  std::weak_ptr<SessionList> newest;
  std::shared_ptr<SessionList> kept;
  bool observing = false;
};
Recording& recording() {
  // Never destroyed: a session's queue may still post while the process exits.
  static Recording* r = new Recording;
  return *r;
}

}  // namespace

std::shared_ptr<SessionList> SessionList::create() { return std::shared_ptr<SessionList>(new SessionList); }

QString SessionList::sessionFilePath() {
  return QStringLiteral("%1/%2").arg(Paths::documentsDirectory(), QString::fromLatin1(kSessionFileName));
}

bool SessionList::isRecent(const QDateTime& last, const QDateTime& now) {
  const qint64 seconds = last.isValid() ? std::llabs(now.secsTo(last)) : 0;
  return seconds < kSessionReloadSeconds;
}

void SessionList::checkSession() {
  if (queuedToGuiThread(this, [](SessionList& list) { list.checkSession(); })) return;
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Unchecked || *tornDown_) return;
    takeOverLocked();
    found = previousFound_;
    // What this session may discard: the cache as it was before the session began (the
    // connect run's note), else as it is before anything is shown.
    if (std::optional<CacheFolderSnapshot> noted = takeCacheBeforeSession())
      cachedBefore_ = std::move(*noted);
    else
      cachedBefore_ = CacheFolderSnapshot::take(Utilities::cacheFolderPath());
    phase_ = Phase::Pending;
  }
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const bool offer = found && isRecent(defaults.dateForKey(QString::fromLatin1(kDefaultsLastSessionTime)), now);
  defaults.setObject(now, QString::fromLatin1(kDefaultsLastSessionTime));
  defaults.synchronize();

  // Asked from the event loop, once the window that is loading now has shown. The list is
  // held weakly meanwhile: a window gone without its teardown gets no answer.
  questionQueued_ = true;
  Dispatch::main([weak = weak_from_this(), offer] {
    std::shared_ptr<KL_Alert> alert;
    if (auto self = weak.lock()) alert = self->prepareQuestion(offer);
    if (!alert) return;
    alert->show();  // modal: returns once answered, or closed by teardown
    if (auto self = weak.lock())
      if (self->alert_ == alert) self->alert_.reset();
  });
}

std::shared_ptr<KL_Alert> SessionList::prepareQuestion(bool offer) {
  questionQueued_ = false;
  if (*tornDown_) return nullptr;
  {
    std::lock_guard lock(mutex_);
    if (phase_ != Phase::Pending) return nullptr;  // answered directly meanwhile
  }
  if (!offer) {
    clearSession();
    return nullptr;
  }
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  alert->setTitleText(QStringLiteral("Load Session"));
  alert->setInformationText(QStringLiteral("Would you like to load the previous session?"));
  const std::weak_ptr<SessionList> weak = weak_from_this();
  alert->setOkButtonText(QStringLiteral("Load Session"), [weak] {
    if (auto self = weak.lock()) self->loadPreviousSession();
  });
  alert->setCancelButtonText(QStringLiteral("Cancel"), [weak] {
    if (auto self = weak.lock()) self->clearSession();
  });
  alert_ = alert;
  return alert;
}

void SessionList::loadPreviousSession() {
  if (queuedToGuiThread(this, [](SessionList& list) { list.loadPreviousSession(); })) return;
  if (*tornDown_) return;
  QVariantList previous;
  bool damaged = false;
  CacheFolderSnapshot cachedBefore;
  LateRecords lateEarlier;
  std::unordered_set<QString> ownStored;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Answered) return;
    if (phase_ == Phase::Unchecked) {  // asked for without a check
      readPreviousListLocked();
      cachedBefore_ = CacheFolderSnapshot::take(Utilities::cacheFolderPath());
    }
    previous.swap(mPreviousObjects);
    damaged = previousDamaged_;
    mSessionObjects = previous + mSessionObjects;
    // What the cache held as the session began tells the earlier objects from this one's,
    // and the records of earlier sessions' objects stored since tell those.
    std::swap(cachedBefore, cachedBefore_);
    lateEarlier = lateEarlier_;
    for (const auto& [key, stored] : recorded_)
      if (stored.first == ownSession_) ownStored.insert(key);
    answeredLocked(int(previous.size()));
  }
  ++runsGoing_;
  const std::weak_ptr<SessionList> weak = weak_from_this();
  const std::shared_ptr<std::atomic<bool>> tornDown = tornDown_;
  auto leftOut = std::make_shared<std::atomic<int>>(0);
  auto letGo = std::make_shared<LetGo>();
  Command::runCommands({CommandBlock([weak, previous, damaged, tornDown, cachedBefore = std::move(cachedBefore),
                                      lateEarlier = std::move(lateEarlier), ownStored = std::move(ownStored), leftOut,
                                      letGo] {
                         return loadThumbnails(weak, previous, damaged, tornDown, cachedBefore, lateEarlier, ownStored,
                                               *leftOut, *letGo);
                       }, Bundle::localizedString(QStringLiteral("LoadingSession")))},
                       [weak, tornDown, leftOut, letGo](int32_t result) {
                         loadFinished(weak, tornDown, result, *leftOut, letGo);
                       });
}

void SessionList::clearSession() {
  if (queuedToGuiThread(this, [](SessionList& list) { list.clearSession(); })) return;
  if (*tornDown_) return;
  CacheFolderSnapshot cachedBefore;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Answered) return;
    mPreviousObjects.clear();
    std::swap(cachedBefore, cachedBefore_);
    earlierGivenUp_ = true;
    answeredLocked(0);
  }
  if (cachedBefore.size() == 0) return;
  ++runsGoing_;
  const std::weak_ptr<SessionList> weak = weak_from_this();
  // Only what was cached before this session goes, file by file: the share queue goes on
  // storing meanwhile, and what it stores stays.
  Command::runCommands({CommandBlock([cachedBefore = std::move(cachedBefore)] {
                         cachedBefore.removeUnchanged();
                         return int32_t(PTP_RC_OK);
                       }, Bundle::localizedString(QStringLiteral("CacheClear")))},
                       [weak](int32_t) {
                         if (auto self = weak.lock()) self->runFinished();
                       });
}

void SessionList::addObjectToSession(const PtpObjectInfoStruct* record) {
  if (!record) return;
  std::lock_guard lock(mutex_);
  appendLocked(*record, false);
}

void SessionList::addWholeObjectToSession(const PtpObjectInfoStruct* record) {
  if (!record) return;
  std::lock_guard lock(mutex_);
  appendLocked(*record, true);
}

void SessionList::appendLocked(const PtpObjectInfoStruct& record, bool unlessListed, Part part, uint64_t session) {
  const QVariant element = sessionElementFor(record);
  if (!element.isValid()) return;
  if (session != 0) recorded_[sessionElementKey(element)] = {session, record};
  if (part == Part::Later) {
    if (unlessListed)
      for (const auto& [serial, listed] : later_)
        if (serial == session && listed == element) return;
    later_.emplace_back(session, element);
  } else if (phase_ != Phase::Answered) {
    // The file keeps the previous list until the answer.
    QVariantList& list = part == Part::Earlier ? mPreviousObjects : mSessionObjects;
    if (unlessListed && list.contains(element)) return;
    list.append(element);
    if (part == Part::Earlier) lateEarlier_[sessionElementKey(element)] = record;
    return;
  } else if (part == Part::Earlier) {
    if (earlierGivenUp_) return;
    if (unlessListed && std::find(mSessionObjects.cbegin(), mSessionObjects.cbegin() + earlierEnd_, element) !=
                            mSessionObjects.cbegin() + earlierEnd_)
      return;
    mSessionObjects.insert(earlierEnd_++, element);
    lateEarlier_[sessionElementKey(element)] = record;
  } else {
    if (unlessListed && std::find(mSessionObjects.cbegin() + earlierEnd_, mSessionObjects.cend(), element) !=
                            mSessionObjects.cend())
      return;
    mSessionObjects.append(element);
  }
  if (phase_ == Phase::Answered) writeLocked();
}

void SessionList::nameEarlier(const std::vector<std::tuple<qsizetype, QVariant, QVariant>>& named) {
  std::lock_guard lock(mutex_);
  bool changed = false;
  for (const auto& [at, was, now] : named) {
    if (at >= earlierEnd_ || at >= mSessionObjects.size() || mSessionObjects.at(at) != was) continue;
    mSessionObjects[at] = now;
    changed = true;
  }
  if (changed && phase_ == Phase::Answered) writeLocked();
}

void SessionList::answeredLocked(int earlier) {
  earlierEnd_ = earlier;
  phase_ = Phase::Answered;
  writeLocked();
}

void SessionList::recordEverySession() {
  Recording& r = recording();
  std::lock_guard lock(r.mutex);
  if (r.observing) return;
  r.observing = true;
  // On the posting thread (a session's queue), whether or not its shots are held for a
  // window that is still being made or that never comes.
  observeShareObjectStored(nullptr, [](const ShareObjectStoredEvent& e) { recordStored(e.session, e.record, e.whole); });
}

void SessionList::recordShareObjects() {
  KV_ASSERT_GUI_THREAD();
  recordEverySession();
}

void SessionList::recordStored(uint64_t session, const PtpObjectInfoStruct& record, bool whole) {
  if (session == 0) return;
  Recording& r = recording();
  std::lock_guard rec(r.mutex);
  std::shared_ptr<SessionList> newest = r.newest.lock();
  if (!newest) {
    // A session stores before any window had a list: one that only records.
    newest = r.kept = create();
    r.newest = newest;
    std::lock_guard lock(newest->mutex_);
    newest->adoptFileLocked();
  }
  SessionList& list = *newest;
  std::lock_guard lock(list.mutex_);
  const Part part = session == list.ownSession_ ? Part::Own
                    : session < list.ownSession_ ? Part::Earlier
                                                 : Part::Later;
  list.appendLocked(record, whole, part, session);
}

void SessionList::takeOverLocked() {
  Recording& r = recording();
  std::lock_guard rec(r.mutex);
  ownSession_ = currentShareSession();
  std::shared_ptr<SessionList> old = r.newest.lock();
  if (old.get() == this) old.reset();
  std::unique_lock<std::mutex> oldLock;
  if (old) {
    // From now on the old list neither records nor writes: what it wrote last, or queued
    // to write, is what the file holds.
    oldLock = std::unique_lock(old->mutex_);
    old->superseded_ = true;
    // What the old list recorded of sessions before this list's own.
    for (const auto& [key, stored] : old->recorded_)
      if (stored.first < ownSession_) lateEarlier_[key] = stored.second;
    old->recorded_.clear();
  }
  readPreviousListLocked();
  r.newest = weak_from_this();
  r.kept.reset();
  if (!old || old->later_.empty()) return;
  // What this list's own session stored before its window: listed last by the old list,
  // among other later sessions'; it is this list's own part.
  QVariantList mine, others;
  for (const auto& [serial, element] : old->later_) (serial == ownSession_ ? mine : others).append(element);
  if (mine.isEmpty()) return;
  const qsizetype tail = qsizetype(old->later_.size());
  if (mPreviousObjects.size() >= tail) {
    bool same = true;
    for (qsizetype i = 0; i < tail && same; ++i)
      same = mPreviousObjects.at(mPreviousObjects.size() - tail + i) == old->later_[size_t(i)].second;
    if (same) mPreviousObjects = mPreviousObjects.mid(0, mPreviousObjects.size() - tail) + others;
  }
  previousFound_ = previousFound_ && !mPreviousObjects.isEmpty();
  mSessionObjects = mine + mSessionObjects;
}

void SessionList::adoptFileLocked() {
  readPreviousListLocked();
  // A session was opened now: what it stores is kept with a recent previous list, and an
  // old one is not offered again.
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (!isRecent(defaults.dateForKey(QString::fromLatin1(kDefaultsLastSessionTime)), now)) mPreviousObjects.clear();
  defaults.setObject(now, QString::fromLatin1(kDefaultsLastSessionTime));
  mSessionObjects = mPreviousObjects;
  mPreviousObjects.clear();
  *tornDown_ = true;  // no window: nothing to ask, load or discard
  answeredLocked(int(mSessionObjects.size()));
}

bool SessionList::isRecording() const {
  std::lock_guard rec(recording().mutex);
  return recording().newest.lock().get() == this;
}

void SessionList::teardown() {
  KV_ASSERT_GUI_THREAD();
  if (tornDown_->exchange(true)) return;
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::Pending) {
      // Unanswered: neither list is given up. The next window offers both.
      const int earlier = int(mPreviousObjects.size());
      mSessionObjects = mPreviousObjects + mSessionObjects;
      mPreviousObjects.clear();
      cachedBefore_ = CacheFolderSnapshot();
      answeredLocked(earlier);
    }
  }
  if (std::shared_ptr<KL_Alert> alert = std::move(alert_)) alert->abandon();
  sink_ = nullptr;
  // The list goes on recording, kept by the recorder, until a newer list takes over: an
  // ended session's queue may store for a long while yet.
  Recording& r = recording();
  std::lock_guard rec(r.mutex);
  if (r.newest.lock().get() == this) r.kept = shared_from_this();
}

QVariantList SessionList::objects() const {
  std::lock_guard lock(mutex_);
  QVariantList all = mSessionObjects;
  for (const auto& later : later_) all.append(later.second);
  return all;
}

bool SessionList::isIdle() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::Answered && !questionQueued_ && !alert_ && runsGoing_ == 0;
}

void SessionList::readPreviousListLocked() {
  const QString path = sessionFilePath();
  previousDamaged_ = false;
  mPreviousObjects.clear();
  // The last window's final write may still be on its way (the pool may be busy): what it
  // writes is taken as it stands, without waiting for the disk.
  if (std::optional<QVariantList> pending = pendingFileContents(path)) {
    previousFound_ = !pending->isEmpty();
    mPreviousObjects = std::move(*pending);
    if (mPreviousObjects.size() > kSessionMaxEntries) mPreviousObjects = mPreviousObjects.mid(0, kSessionMaxEntries);
    return;
  }
  previousFound_ = QFileInfo::exists(path);
  if (!previousFound_) return;
  QString error;
  const QVariant root = propertyListFromFile(path, &error);
  if (root.typeId() == QMetaType::QVariantList) {
    mPreviousObjects = root.toList();
    if (mPreviousObjects.size() > kSessionMaxEntries) mPreviousObjects = mPreviousObjects.mid(0, kSessionMaxEntries);
    return;
  }
  // Kept aside rather than overwritten by the answer, and reported if loading is asked
  // for; the session goes on with an empty previous list.
  // An earlier damaged file is never overwritten: this one takes the next free name.
  const QString aside = path + QString::fromLatin1(kSessionDamagedSuffix);
  for (int n = 1; n <= kSessionDamagedKept; ++n)
    if (QFile::rename(path, n == 1 ? aside : QStringLiteral("%1.%2").arg(aside).arg(n))) break;
  previousDamaged_ = true;
}

void SessionList::writeLocked() {
  if (superseded_) return;  // only the newest list writes the file
  QVariantList all = mSessionObjects;
  for (const auto& later : later_) all.append(later.second);
  FileWrites& writes = fileWrites();
  std::lock_guard lock(writes.mutex);
  writes.next.emplace(sessionFilePath(), std::move(all));
  writes.latest = writes.next;
  ++writes.queued;
  if (writes.running) return;
  writes.running = true;
  Dispatch::global(&drainFileWrites);
}

bool SessionList::waitForFileWrites(std::chrono::milliseconds bound) {
  FileWrites& writes = fileWrites();
  std::unique_lock lock(writes.mutex);
  return writes.idle.wait_for(lock, bound, [&] { return !writes.running; });
}
