#pragma once
// The objects the current session has shown, mirrored in "handles.dat" so that a window
// opened again within six hours can rebuild the thumbnail strip from the object cache.
// The list and the file belong to the main window; this class holds them for it.
//
// What the main window calls, and when:
// - checkSession() as its window loads, before it observes any notification: the previous
//   list is read and what the cache holds is noted; once the window shows, a recent
//   previous session is offered ("Load Session"), an old or missing one is discarded;
// - recordShareObjects() as its window loads (and recordEverySession() by the connect
//   screen before any session starts): every object a share session's queue stores is
//   recorded as it is posted, on the posting thread, whatever the strip or a window makes
//   of it and however late, until that queue has drained or the application quits: a
//   thumbnail each time it comes (an object seen twice is listed twice), a whole image once
//   unless its part lists it already. What the strip makes of a whole image, and what a
//   click downloads, come on the GUI thread and are not recorded again.
//   One list records and writes the file at a time: the newest, which took over at its
//   checkSession (a session that ends before any window had one gets a list of its own
//   that only records). Each post carries its session's serial. The newest list's own
//   session's objects go to its own part; an earlier session's late objects, stored while
//   or after the next one runs, to its earlier part, in store order ("Load Session" brings
//   them back; after Cancel they are given up with the rest); a later session that has no
//   window (yet) is listed after both, and the list of that session's window, when it comes,
//   takes those objects into its own part;
// - addObjectToSession() for one object of its own session, from any thread;
// - teardown() before it goes.
//
// Nothing is lost while the question is open: objects stored meanwhile go to this
// session's part, an earlier session's late ones to the previous list, and the file keeps
// the previous list until the answer. "Load Session" merges the previous list, then this
// session's; Cancel (like a session six hours old or older) discards the previous list,
// and an earlier session's objects stored later, and what was cached before this session
// began, never what was stored since and never a saved image. A question closed by
// teardown runs neither answer: the file then keeps both lists. A list goes on recording
// after teardown, until a newer list takes over.
//
// The file is untrusted on the way in: its size and entry count are capped, elements
// that are no handle or storable name are skipped, and a file that is no array is kept
// aside under "handles.dat.damaged" (never overwritten: a later one gets ".2", ".3"...
// after it) and reported on loading.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <tuple>
#include <vector>

#include "model/cache_folder.h"
#include "ptp/base/object_info.h"
#include "ptp/base/response_codes.h"

class KL_Alert;
class PtpObjectInfoClass;
class QVariant;

// Entries past this many in a session file are not loaded.
constexpr int kSessionMaxEntries = 100000;
// Sessions opened this long ago or longer are discarded rather than offered.
constexpr qint64 kSessionReloadSeconds = 21600;

inline constexpr const char* kSessionFileName = "handles.dat";
inline constexpr const char* kSessionDamagedSuffix = ".damaged";
// Bound of a wait for the session file's pending writes. Nothing on the GUI thread waits
// for them: a reader takes the list a pending write holds.
constexpr std::chrono::milliseconds kSessionFileWriteWait{10000};
// Damaged session files kept aside at most; past that a damaged file is left where it is.
constexpr int kSessionDamagedKept = 1000;

// A session-file element names a photo (session_element.cpp):
// - a dictionary {"name", "captureDate", "size", and "handle" when it has one}: the photo
//   whatever the device numbers or names since, written for every record that knows its
//   capture date or size;
// - else, as files of earlier builds hold them too, a handle (an integer within 32 bits) or a
//   file name (a non-empty string that fits the record whole), which name an object only
//   until the device restarts.
// The record an element names; nothing for anything else.
std::optional<PtpObjectInfoStruct> sessionRecordForElement(const QVariant& element);
// The element for a record; invalid when it names nothing (no handle and no name).
QVariant sessionElementFor(const PtpObjectInfoStruct& record);
// Whether the element names the photo whole (a dictionary).
bool sessionElementIsPhoto(const QVariant& element);
// A key per object an element names: the photo, its handle or its name.
QString sessionElementKey(const QVariant& element);

// What a list's elements know of the photos they name. Elements that are one photo by the
// cache's rule (objectInfoSamePhoto) pool their capture dates and sizes: a photo pushed
// again with its date or size left out is looked for with all the list knows of it, and
// never taken for another photo of its name that the cache holds. Of several photos that
// fit, an element joins the one with its handle, else the latest, as the cache picks.
class SessionPhotos {
 public:
  explicit SessionPhotos(const QVariantList& elements);
  // The record the element at i names, with the capture date and size of its photo;
  // nothing for an element that names nothing.
  std::optional<PtpObjectInfoStruct> recordAt(qsizetype i) const;

 private:
  struct Known {
    uint64_t captureDate;
    uint32_t size;
    uint32_t handle;  // its latest element's
  };
  QVariantList elements_;
  std::vector<int> photoOf_;  // per element: its photo, or -1 (no element that names a photo whole)
  std::vector<Known> photos_;
};

class SessionList : public std::enable_shared_from_this<SessionList> {
 public:
  // Where a loaded object's thumbnail goes (the strip's addEarlierThumbnail); GUI thread.
  using ThumbnailSink = std::function<void(const QByteArray&, std::shared_ptr<PtpObjectInfoClass>)>;

  // Made through create(): the question and the loader hold it weakly.
  static std::shared_ptr<SessionList> create();

  // GUI thread.
  void setThumbnailSink(ThumbnailSink sink) { sink_ = std::move(sink); }

  // "<Documents>/handles.dat".
  static QString sessionFilePath();
  // True when a session stamped `last` may be offered at `now` (a missing date counts as 0
  // seconds, a future one by its distance).
  static bool isRecent(const QDateTime& last, const QDateTime& now);

  // At window load, before the window observes (GUI thread; queued there from any other):
  // reads the previous list, notes the cache's files and stamps "LastSessionTime"; then
  // queues the question (or the discard) to run once the window shows.
  void checkSession();
  // "Load Session": the list becomes the previous one followed by this session's, the
  // file follows, and the strip gets the previous objects' thumbnails from the cache
  // through the command runner ("LoadSessionFailure" when the file was damaged).
  void loadPreviousSession();
  // Cancel: the list is this session's alone, the file follows (removed when empty), and
  // the cache files found at checkSession that are still as they were go, through the
  // command runner.
  void clearSession();
  // Any thread. Appends one object (its handle, or its name when it has none); the file is
  // rewritten once the question is answered.
  void addObjectToSession(const PtpObjectInfoStruct* record);
  // Any thread: a whole image's object, appended unless the list holds it already.
  void addWholeObjectToSession(const PtpObjectInfoStruct* record);
  // GUI thread: records what the share sessions post from now on (see above).
  void recordShareObjects();
  // Any thread: from now on what any share session stores is recorded, by the newest list
  // (one is made when there is none).
  static void recordEverySession();
  // Whether this list records what the share sessions post: it is the newest.
  bool isRecording() const;
  // GUI thread, before the window goes: an open question closes without running either
  // answer and the file keeps both lists; no thumbnail reaches the sink any more.
  void teardown();

  // This session's list as the file has it, or will once the question is answered.
  QVariantList objects() const;
  // Any thread: returns once the file holds the last list written (the writes run on the
  // shared pool), true; false when `bound` passed first.
  static bool waitForFileWrites(std::chrono::milliseconds bound = kSessionFileWriteWait);
  // No question pending or open, and no load or discard running (GUI thread).
  bool isIdle() const;

 private:
  enum class Phase { Unchecked, Pending, Answered };

  SessionList() = default;
  // GUI thread, once the window shows: the alert to show, or null when there is nothing to
  // ask (an old or missing session is then discarded).
  std::shared_ptr<KL_Alert> prepareQuestion(bool offer);
  // The records of earlier sessions' objects stored while this list records, or while the
  // list before it did, by element (sessionElementKey): the newest for each.
  using LateRecords = std::unordered_map<QString, PtpObjectInfoStruct>;
  // The loader's step (the runner's thread, session_load.cpp): thumbnails of the previous
  // objects the cache still holds as they were before this session began, or as an earlier
  // session's queue stored them since (lateEarlier), handed to the sink on the GUI thread
  // until teardown; a whole image without one gets it made.
  // ownStored: the keys of what this list's own session stored; an earlier element alike in
  // every field to one of them may find this session's photo among the cache's entries.
  // letGo: for each listed photo whose record the cache let go, the saved files it may have
  // (looked for after the step, see loadFinished).
  using LetGo = std::vector<std::vector<std::string>>;
  static int32_t loadThumbnails(const std::weak_ptr<SessionList>& list, const QVariantList& previous, bool damaged,
                                const std::shared_ptr<std::atomic<bool>>& tornDown,
                                const CacheFolderSnapshot& cachedBefore, const LateRecords& lateEarlier,
                                const std::unordered_set<QString>& ownStored, std::atomic<int>& leftOut,
                                LetGo& letGo);
  // GUI thread, once the step has run: the load's failure is told, and what it left out
  // once known. The saved files of the photos let go are looked for on a worker of their
  // own (the save folder may not answer for minutes): no command and not the window waits
  // for them. The run counts as going until then; nothing is told after teardown.
  static void loadFinished(const std::weak_ptr<SessionList>& list, const std::shared_ptr<std::atomic<bool>>& tornDown,
                           int32_t result, int leftOut, std::shared_ptr<const LetGo> letGo);
  // Says once (GUI thread) how many photos of the earlier session the load did not bring
  // back: those only in the save folder (the cache let their record go, past its bound or
  // by the start-up prune, and their saved file is there), and those it could not (neither
  // their thumbnail nor their saved file is there: a crash before either was written, files
  // removed since). Nothing when none.
  static void tellLeftOut(int photos, int onlySaved);
  void runFinished() { --runsGoing_; }
  // Earlier elements (at their place in the list, as they were) named anew, marked as the
  // cache's entry they came back as; one changed since is left alone. GUI thread.
  void nameEarlier(const std::vector<std::tuple<qsizetype, QVariant, QVariant>>& named);
  enum class Part { Earlier, Own, Later };
  // The recorder's entry (the posting thread): the newest list records the object.
  static void recordStored(uint64_t session, const PtpObjectInfoStruct& record, bool whole);
  // At checkSession: the previous list is read and this list becomes the newest; the
  // objects its own session stored before are taken into its own part.
  void takeOverLocked();
  // The list made when a session stores with no list at all: the file's list, when recent,
  // then what the sessions store.
  void adoptFileLocked();
  void answeredLocked(int earlier);
  void appendLocked(const PtpObjectInfoStruct& record, bool unlessListed, Part part = Part::Own,
                    uint64_t session = 0);
  void readPreviousListLocked();
  void writeLocked();

  mutable std::mutex mutex_;
  Phase phase_ = Phase::Unchecked;
  QVariantList mSessionObjects;   // this session's, then (answered) the file's
  QVariantList mPreviousObjects;  // read at checkSession, until the answer
  bool previousFound_ = false;
  bool previousDamaged_ = false;
  CacheFolderSnapshot cachedBefore_;

  // GUI thread.
  ThumbnailSink sink_;
  std::shared_ptr<KL_Alert> alert_;
  bool questionQueued_ = false;
  int runsGoing_ = 0;
  std::shared_ptr<std::atomic<bool>> tornDown_ = std::make_shared<std::atomic<bool>>(false);
  // The share session whose objects are this list's own (0: none); set at checkSession.
  uint64_t ownSession_ = 0;
  // Answered: mSessionObjects holds the earlier part's earlierEnd_ elements, then its own.
  int earlierEnd_ = 0;
  LateRecords lateEarlier_;
  // Every record this list was given, of any session: the next list's late records. The
  // cache may have been noted before this list stopped recording (the connect run notes it
  // before the window's list takes over); what this list recorded since is no other object.
  std::unordered_map<QString, std::pair<uint64_t, PtpObjectInfoStruct>> recorded_;  // with the session's serial
  bool earlierGivenUp_ = false;  // Cancel: an earlier session's late objects are not listed
  // Later sessions' objects, with their serial, listed after both parts.
  std::vector<std::pair<uint64_t, QVariant>> later_;
  // A newer list records and writes the file now (set under both lists' locks).
  bool superseded_ = false;
};
