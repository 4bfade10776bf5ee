// Downloads into memory, thumbnails, and the two folders of the cache: the cache folder in
// Documents and the save folder the user picks.
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "model/cache_folder.h"
#include "model/command_runner.h"
#include "model/photo_check.h"
#include "model/utilities.h"
#include "platform/bundle.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "platform/window_registry.h"
#include "platform/worker_threads.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"
#include "ptp/cache/fetch.h"
#include "ui/widgets/alert/kl_alert.h"

namespace {

QByteArray toByteArray(std::vector<uint8_t>&& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QMutex gChooserMutex;
Utilities::FolderChooser gChooser;

// The window the prompt belongs to: the active one, else the front one.
QWidget* promptOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows())
    if (e.kind != WindowRegistry::Kind::Popover && e.kind != WindowRegistry::Kind::Alert) return e.window;
  return nullptr;
}

// A look at the kept save folder off the GUI thread: a share out of reach holds whoever asks
// it until its server answers (minutes), and the dialog asks the folder it starts in on the
// GUI thread. One at a time: while one is still held, none other is started.
struct FolderLook {
  QString folder;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false, isDir = false;
};
std::atomic<bool> gFolderLookHeld{false};
// How long the dialog waits, from the look's start, for a folder to answer.
constexpr std::chrono::milliseconds kFolderLookWait{500};

std::shared_ptr<FolderLook> lookAtFolder(const QString& folder) {
  auto look = std::make_shared<FolderLook>();
  look->folder = folder;
  if (folder.isEmpty() || gFolderLookHeld.exchange(true)) return look;
  if (!WorkerThreads::start([look] {
        const bool isDir = QFileInfo(look->folder).isDir();
        gFolderLookHeld = false;
        {
          std::lock_guard<std::mutex> lock(look->mutex);
          look->answered = true;
          look->isDir = isDir;
        }
        look->done.notify_all();
      }))
    gFolderLookHeld = false;
  return look;
}

// The folder dialog, at the save folder kept when it answered the look in time, else at
// Documents. Its own nested loop: the window it belongs to may go meanwhile, and the
// dialog with it.
QString folderFromDialog(QWidget* owner, FolderLook& kept) {
  bool answered = false;
  {
    std::unique_lock<std::mutex> lock(kept.mutex);
    answered = kept.done.wait_until(lock, kept.started + kFolderLookWait, [&kept] { return kept.answered; }) &&
               kept.isDir;
  }
  const QString start = answered ? kept.folder : Paths::documentsDirectory();
  QPointer<QFileDialog> dialog = new QFileDialog(owner, QStringLiteral("Select Directory"), start);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  const int result = dialog->exec();
  if (!dialog) return {};
  const QString chosen = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
  dialog->deleteLater();
  return chosen;
}

// The folder a user picks: the alert that explains, over its window, then the folder dialog.
// Unlike the other alerts, whose handler runs before they close, the dialog opens once the
// alert has closed and its session ended: it would otherwise open over the alert, which
// stays on screen behind it.
QString askForFolder() {
  {
    QMutexLocker lock(&gChooserMutex);
    if (gChooser) return gChooser();
  }
  // Looked at while the user reads the note.
  const std::shared_ptr<FolderLook> kept =
      lookAtFolder(UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath));
  QPointer<QWidget> owner = promptOwner();
  bool ok = false;
  // A request, not an error: the informational style.
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
  alert->setTitleText(QStringLiteral("Select Directory"));
  alert->setInformationText(QStringLiteral("Please select a directory to save downloaded images"));
  alert->setOkButtonText(QStringLiteral("OK"), [&ok] { ok = true; });
  alert->setCancelHidden(true);
  alert->setParentWindow(owner);
  alert->show();
  if (!ok) return {};  // abandoned: the application is ending
  return folderFromDialog(owner, *kept);
}

// The cache folder, by whatever name it is reached: a saved photo there would share the
// folder with the cache's records and thumbnails, which replace and remove files by name.
bool isCacheFolder(const QString& folder) {
  const QString cache = QFileInfo(Utilities::cacheFolderPath()).canonicalFilePath();
  return !cache.isEmpty() && QFileInfo(folder).canonicalFilePath() == cache;
}

}  // namespace

PtpResponseCode Utilities::downloadImage(const PtpObjectInfoStruct& record, QByteArray& out, uint8_t version,
                                         bool ofEndedSession, bool deviceHasAnother) {
  std::vector<uint8_t> bytes;
  uint8_t downloaded = 0;  // not asked for here, but the fetch refuses a null one
  const FetchPhotoCheck check = ofEndedSession ? FetchPhotoCheck(devicePhotoIsRecord) : FetchPhotoCheck();
  const bool askDevice = !(ofEndedSession && deviceHasAnother);
  const PtpResponseCode rc = version == 1
                                 ? fetchObjectData(&record, bytes, check, askDevice)
                                 : fetchDisplayImageData(&record, bytes, 0, &downloaded, true, check, askDevice);
  if (rc == PTP_RC_OK) out = toByteArray(std::move(bytes));
  return rc;
}

PtpResponseCode Utilities::getAnyCachedImage(const PtpObjectInfoStruct& record, QByteArray& out) {
  PtpObjectInfoStruct copy = record;
  if (copy.imagePixWidth == 0 && copy.objectId != 0) fetchObjectInfo(&copy, true);
  std::vector<uint8_t> bytes;
  if (cacheReadModifiedJpeg(copy, bytes) == 1 || cacheReadObject(copy, bytes) == 1 ||
      cacheReadExtractedJpeg(copy, bytes) == 1) {
    out = toByteArray(std::move(bytes));
    return PTP_RC_OK;
  }
  return ERROR_GENERAL;
}

QByteArray Utilities::thumbnailWithData(const QByteArray& data, double maxPixelSize) {
  QBuffer in;
  in.setData(data);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  reader.setAutoTransform(true);
  const QByteArray format = reader.format();
  if (format.isEmpty() || !reader.canRead()) return {};
  const QSize full = reader.size();
  if (full.isValid() && maxPixelSize >= 1 && std::max(full.width(), full.height()) > maxPixelSize) {
    // Decoding straight at the smaller size spares memory on large photographs.
    reader.setScaledSize(full.scaled(QSize(int(maxPixelSize), int(maxPixelSize)), Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (maxPixelSize >= 1 && std::max(image.width(), image.height()) > maxPixelSize)
    image = image.scaled(QSize(int(maxPixelSize), int(maxPixelSize)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.canWrite() || !writer.write(image)) return {};
  return out;
}

QString Utilities::cacheFolderPath() { return Paths::documentsDirectory() + QStringLiteral("/Cache"); }

void Utilities::clearCache() {
  CommandBlock step(
      [] {
        const QString folder = cacheFolderPath();
        // A let go or prune running stops first: it would leave files behind.
        runCacheUpkeep(takeCacheUpkeepTurn(), folder);
        QDir dir(folder);
        bool removed = true;
        if (dir.exists()) {
          for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (isCacheOwnFile(f) && !QFile::remove(f.absoluteFilePath())) removed = false;
          // The retired stems' folder, never through a link: only the cache's own folder.
          const QFileInfo retired(dir.filePath(QString::fromLatin1(kRetiredFolder.data(), kRetiredFolder.size())));
          if (retired.isDir() && !retired.isSymLink())
            for (const QFileInfo& f : QDir(retired.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
              if (isCacheOwnFile(f) && !QFile::remove(f.absoluteFilePath())) removed = false;
        }
        cacheClear();
        if (!removed) {
          showErrorMessage(QStringLiteral("%1: %2").arg(Bundle::localizedString(QStringLiteral("CacheClearFailure")),
                                                         QStringLiteral("a file could not be removed")));
          return int32_t(-1);
        }
        if (!QDir().mkpath(folder)) {
          showErrorMessage(QStringLiteral("%1: %2").arg(Bundle::localizedString(QStringLiteral("CacheCreateFailure")),
                                                         folder));
          return int32_t(-1);
        }
        return int32_t(0);
      },
      Bundle::localizedString(QStringLiteral("CacheClear")));
  Command::runCommands({step}, [](int32_t) {});
}

void Utilities::checkCacheSize() {
  const qint64 gb = UserDefaults::standardUserDefaults().integerForKey(kDefaultsCacheSizeGB);
  checkCacheSize(static_cast<uint64_t>(std::max<qint64>(gb, 0)) * 1000000000ull, cacheFolderPath());
}

bool Utilities::checkCacheSize(uint64_t /*bytes*/, const QString& folder) {
  pruneCacheFolder(folder, ::time(nullptr) - kCachePruneAge);
  return true;
}

namespace {

// The cache's load: one at a time per pair of folders, on a worker of its own (it reads
// every record in the folder), so that start-up and a later change of save folder never
// load twice at once, and a connect can wait for it.
struct CacheLoads {
  std::mutex mutex;
  std::condition_variable changed;
  int pending = 0;
  QString cache, save;  // the pair loaded last, or being loaded
};

CacheLoads& cacheLoads() {
  static CacheLoads* loads = new CacheLoads;  // a let-go worker may still report at exit
  return *loads;
}

// The load, once its turn has come: the records the cache keeps are in place on return;
// what it lets go is left in `letGo`, and the prune's limit (none: nothing to prune) in
// `pruneBefore`. The prune removes what is older than the load keeps, with the same limit,
// so that it never removes a kept record.
void loadKeeping(const QString& folder, const QString& save, CacheLetGo& letGo, std::optional<time_t>& pruneBefore) {
  if (QDir(folder).exists())
    pruneBefore = ::time(nullptr) - kCachePruneAge;
  else
    QDir().mkpath(folder);
  const QByteArray cache = folder.toUtf8(), download = save.toUtf8();
  cacheLoadKeeping(cache.constData(), download.constData(), pruneBefore, letGo);
  cacheSetDownloadDir(download.constData());
}

}  // namespace

void Utilities::configureCache() {
  // A saved file found by its name is taken for a photo only when its EXIF capture time
  // or its length confirms it.
  cacheSetCaptureTimeReader(exifCaptureTime);
  const QString folder = cacheFolderPath();
  const QString save = UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath);
  // Objects go to the save folder too: without one the user has to choose first.
  if (save.isEmpty()) return;
  CacheLoads& loads = cacheLoads();
  {
    std::lock_guard<std::mutex> lock(loads.mutex);
    // Loaded, or on its way; a cache folder removed since is made and loaded again.
    if (loads.cache == folder && loads.save == save && (loads.pending > 0 || QDir(folder).exists())) return;
    loads.cache = folder;
    loads.save = save;
    ++loads.pending;
  }
  auto finished = [] {
    {
      std::lock_guard<std::mutex> lock(cacheLoads().mutex);
      --cacheLoads().pending;
    }
    cacheLoads().changed.notify_all();
  };
  // A connect waits for the records kept (`finished`), never for the let go and the prune,
  // which go on after it on the same worker.
  if (!WorkerThreads::start([folder, save, finished] {
        const uint64_t turn = takeCacheUpkeepTurn();
        CacheLetGo letGo;
        std::optional<time_t> pruneBefore;
        loadKeeping(folder, save, letGo, pruneBefore);
        finished();
        runCacheUpkeep(turn, folder, letGo, pruneBefore);
      })) {
    // The end has begun: what the load lets go waits for the next launch.
    const uint64_t turn = takeCacheUpkeepTurn();
    CacheLetGo letGo;
    std::optional<time_t> pruneBefore;
    loadKeeping(folder, save, letGo, pruneBefore);
    finished();
    runCacheUpkeep(turn, folder);
  }
}

bool Utilities::waitForCacheLoad(std::chrono::milliseconds deadline) {
  CacheLoads& loads = cacheLoads();
  std::unique_lock<std::mutex> lock(loads.mutex);
  return loads.changed.wait_for(lock, deadline, [&loads] { return loads.pending == 0; });
}

QByteArray Utilities::bookmarkForFolder(const QString& path) {
  const QFileInfo f(path);
  if (path.isEmpty() || !f.isDir() || !f.isWritable()) return {};
  return f.absoluteFilePath().toUtf8();
}

QString Utilities::folderForBookmark(const QByteArray& bookmark) {
  const QString path = QString::fromUtf8(bookmark);
  const QFileInfo f(path);
  if (path.isEmpty() || !f.isDir() || !f.isWritable()) return {};
  return f.absoluteFilePath();
}

void Utilities::setFolderChooser(FolderChooser chooser) {
  QMutexLocker lock(&gChooserMutex);
  gChooser = std::move(chooser);
}

namespace {

// What the start-up finds of the kept save folder. Finding it asks the folder itself (a
// network share may not answer for minutes), so it is found on a worker; only the answer
// is applied on the GUI thread.
struct KeptFolder {
  QByteArray bookmark;
  QString folder;    // empty: gone, unwritable or the cache folder: the user is asked
  QByteArray fresh;  // its handle now (a folder that moved under a link)
};

KeptFolder lookAtKeptFolder(const QByteArray& bookmark) {
  KeptFolder kept{bookmark, {}, {}};
  if (bookmark.isEmpty()) return kept;
  const QString folder = Utilities::folderForBookmark(bookmark);
  if (folder.isEmpty() || isCacheFolder(folder)) return kept;
  kept.fresh = Utilities::bookmarkForFolder(folder);
  if (!kept.fresh.isEmpty()) kept.folder = folder;
  return kept;
}

// The user's choices of a save folder (GUI thread): each is checked on a worker, and only
// the last one made is applied; `gSettled` is the last one applied (or dropped).
uint64_t gChoice = 0, gSettled = 0;
std::vector<std::function<void()>> gAfterChoice;  // waiting for the check to settle

bool choiceBeingChecked() { return gSettled != gChoice; }

void choiceSettled(uint64_t choice) {
  gSettled = choice;
  std::vector<std::function<void()>> waiting;
  waiting.swap(gAfterChoice);
  for (const auto& fn : waiting) fn();
}

void applyKeptFolder(const KeptFolder& kept) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The user chose another folder while this one was looked at: that choice stands.
  if (defaults.dataForKey(kDefaultsSandboxBookmark) != kept.bookmark) return;
  // Gone: the user is asked, unless a choice made meanwhile is still being checked.
  if (kept.folder.isEmpty()) return choiceBeingChecked() ? void() : Utilities::selectSaveDataDirectory();
  if (kept.fresh != kept.bookmark) defaults.setObject(kept.fresh, kDefaultsSandboxBookmark);
  defaults.setObject(kept.folder, kDefaultsSaveFolderPath);
  qInfo().noquote() << QStringLiteral("Set Korvalume folder path to %1").arg(kept.folder);
  Utilities::configureCache();
}

// What a check of the folder the user chose finds: the cache folder, or its handle (empty:
// gone or unwritable). It asks the folder itself, so it runs on a worker.
struct ChosenFolder {
  QString chosen;
  bool cacheFolder = false;
  QByteArray bookmark;
};

ChosenFolder lookAtChosenFolder(const QString& chosen) {
  ChosenFolder found{chosen, isCacheFolder(chosen), {}};
  if (!found.cacheFolder) found.bookmark = Utilities::bookmarkForFolder(chosen);
  return found;
}

void applyChosenFolder(const ChosenFolder& found) {
  if (found.cacheFolder) {
    Utilities::showErrorMessage(
        QStringLiteral("The cache folder cannot hold saved photos. Please choose another folder."));
    return;
  }
  if (found.bookmark.isEmpty()) {
    Utilities::showErrorMessage(QStringLiteral("Failed to save sandbox data: %1").arg(
        QStringLiteral("the folder %1 cannot be written").arg(found.chosen)));
    return;
  }
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(found.bookmark, kDefaultsSandboxBookmark);
  defaults.setObject(QString::fromUtf8(found.bookmark), kDefaultsSaveFolderPath);
  qInfo().noquote() << QStringLiteral("Set Korvalume 2 folder path to %1").arg(QString::fromUtf8(found.bookmark));
  Utilities::configureCache();
}

}  // namespace

void Utilities::checkFolderAccess() {
  applyKeptFolder(lookAtKeptFolder(UserDefaults::standardUserDefaults().dataForKey(kDefaultsSandboxBookmark)));
}

bool Utilities::checkFolderAccessInBackground(std::function<bool()> stillWanted) {
  const QByteArray bookmark = UserDefaults::standardUserDefaults().dataForKey(kDefaultsSandboxBookmark);
  if (bookmark.isEmpty()) {
    selectSaveDataDirectory();
    return true;
  }
  return WorkerThreads::start([bookmark, stillWanted = std::move(stillWanted)] {
    const KeptFolder kept = lookAtKeptFolder(bookmark);
    Dispatch::main([kept, stillWanted] {
      if (!stillWanted || stillWanted()) applyKeptFolder(kept);
    });
  });
}

void Utilities::selectSaveDataDirectory(std::function<void()> settled) {
  const QString chosen = askForFolder();
  if (chosen.isEmpty()) {  // cancelled: nothing changes (a choice still being checked goes on)
    if (settled) settled();
    return;
  }
  const uint64_t choice = ++gChoice;
  auto apply = [choice, settled](const ChosenFolder& found) {
    if (choice != gChoice) return;  // a later choice stands
    applyChosenFolder(found);
    if (settled) settled();
    choiceSettled(choice);
  };
  // Checking the folder asks it (a share out of reach may not answer for minutes): on a
  // worker, the outcome applied on the GUI thread once known.
  const bool started = WorkerThreads::start([chosen, apply] {
    const ChosenFolder found = lookAtChosenFolder(chosen);
    Dispatch::main([found, apply] { apply(found); });
  });
  if (!started) {  // the end has begun: nothing is kept
    qWarning().noquote() << QStringLiteral("The folder %1 was chosen as the application ended; not kept").arg(chosen);
    choiceSettled(choice);
  }
}

bool Utilities::saveFolderBeingChecked() { return choiceBeingChecked(); }

void Utilities::afterSaveFolderCheck(std::function<void()> fn) {
  if (!choiceBeingChecked()) return fn();
  gAfterChoice.push_back(std::move(fn));
}
