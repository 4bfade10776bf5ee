#include "tests/ptp/cache/cache_sequence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "ptp/base/filetypes.h"
#include "ptp/base/local_name.h"
#include "ptp/base/object_info.h"
#include "ptp/cache/cache_state.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_testing.h"
#include "ptp/cache/fetch.h"

namespace cache_sequence {

const char* invariantText(Invariant invariant) {
  switch (invariant) {
    case Invariant::OneIdentityPerFile: return "no file is recorded by two identities";
    case Invariant::SavedFileKept: return "a saved file's bytes never change";
    case Invariant::MarkedReadsItsPhoto: return "a marked record reads its entry's photo or nothing";
    case Invariant::DeviceReadAgrees: return "a device record never reads a photo it contradicts";
    case Invariant::ThumbnailIsItsOwn: return "a thumbnail read returns its own photo's thumbnail or nothing";
    case Invariant::DeleteRemovesItsOwn: return "a delete removes only its photo's files";
    case Invariant::FreeNameTaken: return "a photo saved while its name is free goes under that name";
    case Invariant::OthersFileKept: return "a file the viewer did not write is never replaced or removed";
    case Invariant::StoredPhotoSaved: return "a photo stored ends saved with its own bytes in a file";
    case Invariant::FetchedAgainIsRows: return "a photo stored again for its row is the row's";
    case Invariant::SavedOnce: return "a photo already saved under its name is not saved again beside it";
  }
  return "?";
}

std::optional<Invariant> invariantNamed(const std::string& name) {
  static const std::map<std::string, Invariant> names = {
      {"OneIdentityPerFile", Invariant::OneIdentityPerFile},   {"SavedFileKept", Invariant::SavedFileKept},
      {"MarkedReadsItsPhoto", Invariant::MarkedReadsItsPhoto}, {"DeviceReadAgrees", Invariant::DeviceReadAgrees},
      {"ThumbnailIsItsOwn", Invariant::ThumbnailIsItsOwn},     {"DeleteRemovesItsOwn", Invariant::DeleteRemovesItsOwn},
      {"FreeNameTaken", Invariant::FreeNameTaken},             {"OthersFileKept", Invariant::OthersFileKept},
      {"StoredPhotoSaved", Invariant::StoredPhotoSaved},       {"FetchedAgainIsRows", Invariant::FetchedAgainIsRows},
      {"SavedOnce", Invariant::SavedOnce}};
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::vector<uint8_t> cacheSequenceFromSeed(uint32_t seed, size_t steps) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(steps * 6);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

namespace {

constexpr uint64_t kDay = 1700000000;
// Small pools, so that names, handles, capture seconds and sizes repeat: look-alikes.
const char* const kNames[] = {"IMG_0001.JPG", "IMG_0001.JPG", "IMG_0002.CR2", "IMG_0003.JPG"};
const uint64_t kDates[] = {0, kDay, kDay, kDay + 1000};  // 0: a body without a clock
const uint32_t kSizes[] = {40, 56};
constexpr size_t kThumbBytes = 24, kPreviewBytes = 32;

struct Photo {
  uint32_t id = 0;
  std::string name;
  uint32_t handle = 0;
  uint64_t date = 0;
  uint32_t size = 0;
  bool exif = false;  // its bytes carry its capture time
  size_t firstStep = 0;
};

bool isRaw(const std::string& name) { return fileNameIsRaw(name.c_str()); }

// The model reads records by its own rule, from their fields alone: which records the cache
// can tell apart is what the test checks, so none of the cache's (or the record's) own
// predicates decides it here.
bool hasHandle(const PtpObjectInfoStruct& r) { return r.objectId != kObjectIdNone; }

bool sameName(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  return objectInfoFileName(a) == objectInfoFileName(b);
}

// One name, and a capture second and a size that differ nowhere both records know them: the
// records alone cannot tell the two photos apart. Two marks, where both carry one, the same.
bool recordsAgree(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  if (!sameName(a, b)) return false;
  if (a.captureDate && b.captureDate && a.captureDate != b.captureDate) return false;
  if (a.objectCompressedSize && b.objectCompressedSize && a.objectCompressedSize != b.objectCompressedSize) return false;
  const auto ma = objectInfoPhotoMark(a), mb = objectInfoPhotoMark(b);
  return !ma || !mb || *ma == *mb;
}

// Both records tell the capture second and the size, and both the same: one photo, whatever
// handles they carry. A second alone is not enough: two bodies shoot in one second.
bool recordsProveOne(const PtpObjectInfoStruct& a, const PtpObjectInfoStruct& b) {
  return sameName(a, b) && a.captureDate != 0 && a.captureDate == b.captureDate && a.objectCompressedSize != 0 &&
         a.objectCompressedSize == b.objectCompressedSize;
}

// A card file's listing: neither a second nor a size.
bool knowsOnlyName(const PtpObjectInfoStruct& r) { return r.captureDate == 0 && r.objectCompressedSize == 0; }

// What a photo's length and capture time say of a record: 1 confirms, -1 contradicts, 0 says
// nothing (the record does not know it, or the photo's bytes carry no time).
int lengthSays(const PtpObjectInfoStruct& r, uint32_t length) {
  if (r.objectCompressedSize == 0) return 0;
  return r.objectCompressedSize == length ? 1 : -1;
}
int captureSays(const PtpObjectInfoStruct& r, std::optional<int64_t> taken) {
  if (r.captureDate == 0 || !taken) return 0;
  const int64_t d = int64_t(r.captureDate) - *taken;
  return d >= -2 && d <= 2 ? 1 : -1;  // a file system keeps times to 2 s
}

// The bytes of a photo's object ('O'), thumbnail ('T') or preview ('P'): a head naming the
// photo (and its capture time when its bytes carry one), then filler of the photo's own.
std::vector<uint8_t> blob(char kind, const Photo& p) {
  std::string head = std::string(1, kind) + "#" + std::to_string(p.id) + "@" +
                     (p.date && p.exif ? std::to_string(p.date) : std::string("-")) + ";";
  const size_t n = kind == 'O' ? p.size : kind == 'T' ? kThumbBytes : kPreviewBytes;
  std::vector<uint8_t> out(head.begin(), head.end());
  for (size_t i = out.size(); i < n; ++i) out.push_back(uint8_t(i * 31 + p.id * 7 + uint8_t(kind)));
  out.resize(n);
  return out;
}

struct BlobHead {
  char kind = 0;
  uint32_t id = 0;
  std::optional<int64_t> taken;
};

std::optional<BlobHead> parseHead(std::span<const uint8_t> bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 40));
  if (s.size() < 5 || (s[0] != 'O' && s[0] != 'T' && s[0] != 'P') || s[1] != '#') return std::nullopt;
  BlobHead h;
  h.kind = s[0];
  size_t i = 2;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && h.id < 100000) h.id = h.id * 10 + uint32_t(s[i++] - '0');
  if (i >= s.size() || s[i] != '@' || h.id == 0) return std::nullopt;
  ++i;
  if (i < s.size() && s[i] == '-') {
    ++i;
  } else {
    int64_t t = 0;
    size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && t < (int64_t(1) << 40)) t = t * 10 + (s[i++] - '0');
    if (i == from) return std::nullopt;
    h.taken = t;
  }
  if (i >= s.size() || s[i] != ';') return std::nullopt;
  return h;
}

std::string describePhoto(const Photo& p) {
  std::ostringstream o;
  o << "photo #" << p.id << " (" << p.name << " h" << p.handle << " " << (p.date ? std::to_string(p.date) : "no clock")
    << " " << p.size << "B" << (p.date && p.exif ? " exif" : "") << ")";
  return o.str();
}

std::string describeRecord(const PtpObjectInfoStruct& r) {
  std::ostringstream o;
  o << objectInfoFileName(r) << " ";
  if (hasHandle(r)) o << "h" << r.objectId;
  else o << "no handle";
  o << " " << (r.captureDate ? std::to_string(r.captureDate) : "undated");
  o << " " << (r.objectCompressedSize ? std::to_string(r.objectCompressedSize) + "B" : "size ?");
  if (auto m = objectInfoPhotoMark(r)) o << " mark " << *m;
  if (r.imagePixWidth == 0) o << " width 0";
  return o.str();
}

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n == "." || n == ".." || n.starts_with(kTempMarkerA) || n.starts_with(kTempMarkerB)) continue;
      names.emplace_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string readText(const std::string& path) {
  std::vector<uint8_t> b = readFile(path);
  return std::string(b.begin(), b.end());
}

class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> b) : bytes_(b) {}
  uint8_t next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  bool done() const { return at_ >= bytes_.size(); }
  size_t consumed() const { return std::min(at_, bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// A record handed to the cache by the viewer: a device record as it came (the session's
// list element), or one the cache marked (a Load Session record).
struct Target {
  PtpObjectInfoStruct record{};
  int mark = -1;  // index into marks
};

struct Mark {
  PtpObjectInfoStruct record{};
  std::string stem;    // of its entry's files in the cache folder
  uint32_t bound = 0;  // the photo it has shown or its entry's identity names; 0: none yet
  bool boundByObject = false;  // by that photo's own object, not its thumbnail or preview
  std::optional<size_t> diedAt;  // the step whose delete removed its entry
  uint32_t photosAtDeath = 0;    // photos the sequence had made by then: any later one is none of the row's
};

struct Saved {
  uint32_t owner = 0;  // the photo whose bytes the file first held (0: no photo's)
  char kind = 0;
  bool present = true;
  bool userRemoved = false;
  std::string stem;  // the entry whose identity named the file as it came (empty: none)
};

// An "owned" line of an entry's identity, with the folder it names.
struct IdentityLine {
  std::string stem, folder, name;
};

enum class ReadKind { Object, Thumb, Preview, Display };

class Run {
 public:
  Run(std::span<const uint8_t> bytes, const SequenceOptions& options) : all_(bytes), in_(bytes), options_(options) {}

  std::optional<Violation> go() {
    if (!setUp()) return std::nullopt;
    for (step_ = 0; step_ < options_.maxSteps && !in_.done() && !found_; ++step_) {
      oneStep();
      if (std::getenv("KV_SEQ_DUMP")) dumpEntries();
      if (!found_) checkFiles();
    }
    // KV_SEQ_LOG=1: every sequence's steps, a passing one's too (how often an order comes).
    if (std::getenv("KV_SEQ_LOG"))
      for (const std::string& line : log_) std::fprintf(stderr, "%s\n", line.c_str());
    tearDown();
    return found_;
  }

 private:
  // KV_SEQ_DUMP=1: the cache's entries after every step, for reading a replayed sequence.
  void dumpEntries() {
    CacheLock table = cacheTableLock();
    for (const CacheEntry& e : cacheState().entries) {
      const std::string thumb = e.paths[size_t(Companion::Thumb)].value_or(companionPath(e, Companion::Thumb));
      const auto& saved = e.paths[size_t(Companion::Object)];
      std::fprintf(stderr, "   [step %zu] '%s' %s%s%s\n", step_, e.local.c_str(), describeRecord(e.record).c_str(),
                   fileExists(thumb) ? ", a thumbnail" : "",
                   e.owned[size_t(Companion::Object)] && saved ? (", saved " + *saved).c_str() : "");
    }
  }

  // ---- set-up ----
  bool setUp() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string t = base + "/kv-cache-seq-XXXXXX";
    if (!::mkdtemp(t.data())) return false;
    root_ = t;
    c_ = root_ + "/c";
    d_ = root_ + "/d";
    away_ = root_ + "/d.away";
    ::mkdir(c_.c_str(), 0700);
    ::mkdir(d_.c_str(), 0700);
    cacheSetBeforeRenameHook(nullptr);
    cacheGiveUpRefusedSaves();
    cacheSetDownloadNaming("", false);
    cacheSetCaptureTimeReader([](std::span<const uint8_t> head) -> std::optional<int64_t> {
      auto h = parseHead(head);
      return h ? h->taken : std::nullopt;
    });
    cacheClear();
    return cacheLoad(c_.c_str(), d_.c_str()) == 1;
  }

  void tearDown() {
    cacheSetBeforeRenameHook(nullptr);
    cacheWaitForSaves(std::chrono::seconds(20));
    cacheGiveUpRefusedSaves();
    cacheLoad(nullptr, nullptr);
    cacheClear();  // and the marks handed out: a fuzzer runs many sequences in one process
    cacheSetCaptureTimeReader(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // ---- the model ----
  Photo& photo(uint32_t id) { return photos_[id - 1]; }
  const Photo& photo(uint32_t id) const { return photos_[id - 1]; }

  Photo& newPhoto(uint8_t a) {
    Photo p;
    p.id = uint32_t(photos_.size() + 1);
    p.name = kNames[a % 4];
    p.handle = 1 + (a / 4) % 2;
    p.date = kDates[(a / 8) % 4];
    p.size = kSizes[(a / 32) % 2];
    p.exif = (a / 64) % 2;
    p.firstStep = step_;
    photos_.push_back(p);
    return photos_.back();
  }

  // An existing photo, or now and then a new one (often a look-alike of one before).
  Photo& choosePhoto() {
    const uint8_t b = in_.next();
    // Never one someone else wrote into a save folder: the device has none of those.
    std::vector<size_t> own;
    for (size_t i = 0; i < photos_.size(); ++i)
      if (!byOthers(photos_[i].id)) own.push_back(i);
    if (own.empty() || b % 4 == 0) return newPhoto(in_.next());
    return photos_[own[(b / 4) % own.size()]];
  }

  // How the device describes the photo this time: with or without its handle, capture date
  // and size, now and then carrying the bytes of the cache's mark.
  PtpObjectInfoStruct recordOf(const Photo& p) {
    const uint8_t v = in_.next(), w = in_.next();
    PtpObjectInfoStruct r{};
    r.objectId = v % 8 == 0 ? kObjectIdNone : p.handle;
    r.objectFormat = isRaw(p.name) ? kFormatCr2 : kFormatJpeg;
    objectInfoSetFileName(r, p.name);
    r.captureDate = (v / 8) % 4 == 0 ? 0 : p.date;
    r.objectCompressedSize = (v / 32) % 4 == 0 ? 0 : p.size;
    r.imagePixWidth = 6000;
    r.imagePixHeight = 4000;
    r.orientation = 1;
    if (w % 6 == 0) {
      // A record carrying the cache's mark is a Load Session row's, which the viewer hands
      // back with the device's bytes only as it checks them (a device's own mark bytes are
      // cleared as they come in): a row with a handle when the device's record for it is the
      // row's photo by the rule and neither length nor capture time contradicts it; one
      // without, when the length or the capture time confirms it.
      PtpObjectInfoStruct full = r;
      full.objectId = p.handle;
      full.captureDate = p.date;
      full.objectCompressedSize = p.size;
      const std::optional<int64_t> taken = p.date && p.exif ? std::optional<int64_t>(int64_t(p.date)) : std::nullopt;
      std::vector<uint32_t> rows;
      for (const Mark& m : marks_) {
        PtpObjectInfoStruct shown = m.record;
        objectInfoClearPhotoMark(shown);
        if (m.diedAt) continue;
        const int length = lengthSays(shown, p.size), capture = captureSays(shown, taken);
        const bool fills = hasHandle(shown) ? shown.objectId == p.handle && recordsAgree(shown, full) && length >= 0 &&
                                                  capture >= 0
                                            : objectInfoFileName(shown) == p.name && length >= 0 && capture >= 0 &&
                                                  (length > 0 || capture > 0);
        // The viewer asks the device for a row's photo only when the cache has none for it.
        std::vector<uint8_t> had;
        if (fills && !cacheReadObject(m.record, had)) rows.push_back(*objectInfoPhotoMark(m.record));
      }
      if (!rows.empty()) objectInfoSetPhotoMark(r, rows[(w / 6) % rows.size()]);
    }
    return r;
  }

  // A raw's preview in the save folder: "<name>.ext.jpg", or made unique ("<name>.ext_2.jpg").
  static bool isPreviewName(const std::string& n) {
    const size_t at = n.rfind(".ext");
    return at != std::string::npos && n.ends_with(".jpg") &&
           (n.compare(at, 8, ".ext.jpg") == 0 || n.compare(at, 5, ".ext_") == 0);
  }

  static bool contradicts(const PtpObjectInfoStruct& r, const Photo& p) {
    if (objectInfoFileName(r) != p.name) return true;
    if (r.captureDate && p.date && r.captureDate != p.date) return true;
    return r.objectCompressedSize && r.objectCompressedSize != p.size;
  }

  std::optional<Target> chooseTarget() {
    const uint8_t t = in_.next();
    if (!marks_.empty() && (t % 2 == 1 || elements_.empty())) {
      const size_t i = (t / 2) % marks_.size();
      return Target{marks_[i].record, int(i)};
    }
    if (elements_.empty()) return std::nullopt;
    return Target{elements_[(t / 2) % elements_.size()], -1};
  }

  std::string describeTarget(const Target& t) const {
    if (t.mark < 0) return "device record " + describeRecord(t.record);
    const Mark& m = marks_[size_t(t.mark)];
    return "marked record " + describeRecord(t.record) + " of entry '" + m.stem + "'" +
           (m.bound ? " (photo #" + std::to_string(m.bound) + ")" : "") +
           (m.diedAt ? " deleted at step " + std::to_string(*m.diedAt) : "");
  }

  // ---- violations ----
  void say(const std::string& line) { log_.back() += "\n      " + line; }

  bool fail(Invariant invariant, const std::string& what) {
    if (options_.tolerated.count(invariant)) {
      say(std::string("(tolerated) ") + invariantText(invariant) + ": " + what);
      return false;
    }
    if (found_) return true;
    std::ostringstream o;
    o << "invariant broken: " << invariantText(invariant) << "\nat step " << step_ << ": " << what
      << "\nsequence so far:\n";
    for (const std::string& line : log_) o << "  " << line << "\n";
    o << "folders now:\n";
    for (const std::string& n : listFolder(c_)) {
      o << "  c/" << n;
      if (n.ends_with(".saved")) {
        std::string text = readText(c_ + "/" + n);
        std::replace(text.begin(), text.end(), '\n', ';');
        o << ": " << text;
      }
      o << "\n";
    }
    for (const std::string& folder : savedFolders())
      for (const std::string& n : listFolder(folder)) {
        const auto h = parseHead(readFile(folder + "/" + n));
        o << "  " << tag(folder) << n << (h ? ": photo #" + std::to_string(h->id) : std::string())
          << (h && byOthers(h->id) ? " (not the viewer's)" : "") << (folder == d_ ? "" : " (a save folder before)")
          << "\n";
      }
    const size_t n = in_.consumed();
    o << "replay (runCacheSequence of these " << n << " bytes"
      << (options_.extended ? ", extended; as a fuzz input, after a first byte 0xe6" : "") << "):\n  {";
    for (size_t i = 0; i < n; ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", all_[i]);
      o << (i ? (i % 16 == 0 ? ",\n   " : ", ") : "") << hex;
    }
    o << "}\n";
    found_ = Violation{invariant, step_, o.str()};
    return true;
  }

  // What a read handed back, against whose it may be.
  void checkRead(const Target& t, const std::vector<uint8_t>& bytes, ReadKind kind) {
    const Invariant inv = kind == ReadKind::Thumb ? Invariant::ThumbnailIsItsOwn
                          : t.mark >= 0           ? Invariant::MarkedReadsItsPhoto
                                                  : Invariant::DeviceReadAgrees;
    if (bytes.empty()) {
      say("-> nothing");
      return;
    }
    const auto h = parseHead(bytes);
    if (!h || h->id > photos_.size() || blob(h->kind, photo(h->id)) != bytes) {
      fail(inv, describeTarget(t) + " read " + std::to_string(bytes.size()) + " bytes that are no photo's");
      return;
    }
    const char* kinds = kind == ReadKind::Object ? "O" : kind == ReadKind::Thumb ? "T" : kind == ReadKind::Preview ? "P" : "OP";
    const char* kindName = h->kind == 'O' ? "object" : h->kind == 'T' ? "thumbnail" : "preview";
    const Photo& q = photo(h->id);
    say("-> photo #" + std::to_string(q.id) + "'s " + kindName);
    if (!std::strchr(kinds, h->kind)) {
      fail(inv, describeTarget(t) + " read a " + kindName);
      return;
    }
    // A row whose entry was let go shows no photo that came after: whatever the later one's
    // record says, the row named the photo of before.
    if (t.mark >= 0 && marks_[size_t(t.mark)].diedAt && q.id > marks_[size_t(t.mark)].photosAtDeath) {
      fail(inv, describeTarget(t) + " read the " + kindName + " of " + describePhoto(q) + ", which came after");
      return;
    }
    // A row given its photo by the rule: a thumbnail or preview that came under a record agreeing
    // with the row's is the row's as far as anything the cache was given can tell, even where
    // what the row's record learned since (the size of the photo given it) says otherwise.
    if (t.mark >= 0) {
      const Mark& m = marks_[size_t(t.mark)];
      if (m.bound && m.bound != q.id && h->kind != 'O' && cameUnderMark(m.bound, t.record) &&
          cameUnderAgreeingRecord(q.id, m.record)) {
        say("   (photo #" + std::to_string(q.id) + " came under a record agreeing with the row's, #" +
            std::to_string(m.bound) + " by the rule under its mark)");
        return;
      }
    }
    // Bytes the viewer gave the row under its own mark (the device's photo for it by the rule,
    // which checks what length and capture time can tell): the row's, unless it had shown
    // another photo's object before that is saved (a photo held for it and given up is not:
    // a click fetches the row's photo again). What they truly are, their bytes do not say.
    if (t.mark >= 0) {
      Mark& m = marks_[size_t(t.mark)];
      if (cameUnderMark(q.id, t.record) &&
          (!m.bound || m.bound == q.id || h->kind != 'O' || !m.boundByObject || filesOf(m.bound).empty())) {
        say("   (photo #" + std::to_string(q.id) + " came under this row's mark)");
        if (!m.bound) {
          m.bound = q.id;
          m.boundByObject = h->kind == 'O';
        }
        return;
      }
    }
    if (t.mark >= 0 && h->kind != 'O' && alikeUnderMark(q.id, t.record)) {
      say("   (photo #" + std::to_string(q.id) + " is alike to one that came under this row's mark)");
      return;
    }
    // A thumbnail or preview is filed by the record it came under: one that came under a record
    // agreeing with the reading one (the row's, for a mark) and knowing at least its handle,
    // date and size is that record's as far as anything the cache was given can tell. One
    // under a record that knew less may be another photo's, which the cache keeps apart.
    if (h->kind != 'O' && cameUnderAgreeingRecord(q.id, t.mark >= 0 ? marks_[size_t(t.mark)].record : t.record, true)) {
      say("   (photo #" + std::to_string(q.id) + " came under a record agreeing with the reading one)");
      return;
    }
    // A photo the viewer gave a row by the rule (its object, or a thumbnail or preview) is filed
    // under that row's record: a device's record agreeing with it that knows no more, or that
    // proves one photo with it, reads it as that row's photo.
    if (t.mark < 0 && cameUnderRowOf(q.id, t.record)) {
      say("   (photo #" + std::to_string(q.id) + " came under a row's mark whose record agrees with the reading one)");
      return;
    }
    if (contradicts(t.record, q)) {
      fail(inv, describeTarget(t) + " read the " + kindName + " of " + describePhoto(q) + ", which it contradicts");
      return;
    }
    if (t.mark < 0) return;
    Mark& m = marks_[size_t(t.mark)];
    // Its object too, when the row had none of its own and showed only a thumbnail or preview.
    if (m.bound && m.bound != q.id && (h->kind != 'O' || !m.boundByObject) && cameUnderMark(q.id, t.record)) {
      say("   (photo #" + std::to_string(q.id) + " came under this row's mark)");
      return;
    }
    // Its object too, when the row showed only a thumbnail or preview so far, or a photo held
    // for it and never saved (given up).
    if (m.bound && m.bound != q.id && (h->kind != 'O' || !m.boundByObject || filesOf(m.bound).empty()) &&
        indistinguishable(m.bound, q.id)) {
      say("   (photos #" + std::to_string(m.bound) + " and #" + std::to_string(q.id) + " came under one record)");
      return;
    }
    // Or an object that came under a record agreeing with the row's and knowing all it knows,
    // when the row had shown only a thumbnail or preview: those tell nothing of the photo's
    // length or second, and the record nothing either.
    if (m.bound && m.bound != q.id && h->kind == 'O' && !m.boundByObject && cameUnderAgreeingRecord(q.id, m.record, true)) {
      say("   (photo #" + std::to_string(q.id) + " came under a record agreeing with the row's)");
      return;
    }
    if (m.bound && m.bound != q.id) {
      fail(inv, describeTarget(t) + " read the " + kindName + " of " + describePhoto(q));
      return;
    }
    if (!m.bound && m.diedAt && q.firstStep > *m.diedAt) {
      fail(inv, describeTarget(t) + " read the " + kindName + " of a later " + describePhoto(q));
      return;
    }
    if (!m.bound) m.boundByObject = h->kind == 'O';
    m.bound = q.id;
  }

  // The "owned" lines of every entry's identity (an identity without its record is no
  // entry's: a load never reads it), each with the folder it names: the one the identity
  // tells, or else the save folder in force when the line was first seen (an identity is
  // written before the file it names, while that folder is the save folder).
  std::vector<IdentityLine> identityLines(std::set<std::string>* withIdentity = nullptr) const {
    std::vector<IdentityLine> out;
    const std::set<std::string> records = stems();
    for (const std::string& n : listFolder(c_)) {
      if (!n.ends_with(".saved") || !records.count(n.substr(0, n.size() - 6))) continue;
      const std::string stem = n.substr(0, n.size() - 6);
      if (withIdentity) withIdentity->insert(stem);
      // "owned <kind> <name>", and "folder <kind> <folder>" for the folder it was written to.
      std::istringstream lines(readText(c_ + "/" + n));
      std::string line;
      std::map<std::string, std::string> owned, folders;
      while (std::getline(lines, line)) {
        const bool isOwned = line.starts_with("owned "), isFolder = line.starts_with("folder ");
        if (!isOwned && !isFolder) continue;
        const size_t at = line.find(' '), space = line.find(' ', at + 1);
        if (space == std::string::npos) continue;
        (isOwned ? owned : folders)[line.substr(at + 1, space - at - 1)] = line.substr(space + 1);
      }
      for (const auto& [kind, name] : owned) {
        std::string in = folders.count(kind) ? folders[kind] : std::string();
        if (in.empty()) in = lineFolder_.emplace(std::make_pair(stem, name), d_).first->second;
        out.push_back({stem, in, name});
      }
    }
    return out;
  }

  // Names in the save folder now that each entry's identity records as its own, by stem
  // (every stem with an identity has a key, whatever it names).
  std::map<std::string, std::vector<std::string>> identities() const {
    std::set<std::string> withIdentity;
    const std::vector<IdentityLine> lines = identityLines(&withIdentity);
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& stem : withIdentity) out[stem];
    for (const IdentityLine& l : lines)
      if (l.folder == d_) out[l.stem].push_back(l.name);
    return out;
  }

  // A folder's name as the log shows it: "d/", "d1/"...
  std::string tag(const std::string& folder) const { return folder.substr(root_.size() + 1) + "/"; }

  // The model's record of a file in a save folder, when it has one.
  Saved* savedAt(const std::string& folder, const std::string& name) {
    auto files = others_.find(folder);
    std::map<std::string, Saved>* in = folder == d_ ? &saved_ : files != others_.end() ? &files->second : nullptr;
    if (!in) return nullptr;
    auto it = in->find(name);
    return it == in->end() ? nullptr : &it->second;
  }

  bool byOthers(uint32_t id) const { return othersPhotos_.count(id) != 0; }

  std::vector<std::string> savedFolders() const {
    std::vector<std::string> out = {d_};
    for (const auto& [folder, files] : others_) out.push_back(folder);
    return out;
  }

  std::set<std::string> stems() const {
    std::set<std::string> out;
    for (const std::string& n : listFolder(c_))
      if (n.ends_with(".obj")) out.insert(n.substr(0, n.size() - 4));
    return out;
  }

  // After every step: one identity per saved file (and one entry owning it), and each saved
  // file, in the save folder and in those before, still holds the bytes it first held (or is
  // gone because the user removed it).
  void checkFiles() {
    std::map<std::pair<std::string, std::string>, std::string> recordedBy;
    std::set<std::pair<std::string, std::string>> seen;
    for (const IdentityLine& l : identityLines()) {
      seen.insert({l.stem, l.name});
      auto [it, added] = recordedBy.emplace(std::make_pair(l.folder, l.name), l.stem);
      if (!added && it->second != l.stem &&
          fail(Invariant::OneIdentityPerFile,
               tag(l.folder) + l.name + " is recorded by both " + it->second + ".saved and " + l.stem + ".saved"))
        return;
    }
    std::erase_if(lineFolder_, [&](const auto& kv) { return !seen.count(kv.first); });
    const std::set<std::string> now = stems();
    std::erase_if(stemPhoto_, [&](const auto& kv) { return !now.count(kv.first); });
    // What the cache holds in memory: no two entries own one file.
    std::string clash;
    {
      CacheLock table = cacheTableLock();
      std::map<std::string, std::string> ownedBy;
      for (const CacheEntry& e : cacheState().entries)
        for (Companion c : {Companion::Object, Companion::ModJpeg, Companion::ExtJpeg}) {
          if (!e.owned[size_t(c)] || !e.paths[size_t(c)]) continue;
          auto [it, added] = ownedBy.emplace(*e.paths[size_t(c)], e.local);
          if (!added && it->second != e.local && clash.empty())
            clash = it->first + " is owned by both the entries '" + it->second + "' and '" + e.local + "'";
        }
    }
    if (!clash.empty() && fail(Invariant::OneIdentityPerFile, clash)) return;
    checkFolder(d_, saved_, recordedBy);
    for (auto& [folder, files] : others_)
      if (!found_) checkFolder(folder, files, recordedBy);
  }

  void checkFolder(const std::string& folder, std::map<std::string, Saved>& files,
                   const std::map<std::pair<std::string, std::string>, std::string>& recordedBy) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return;
    const std::string at = tag(folder);
    std::set<std::string> there;
    for (const std::string& n : listFolder(folder)) {
      there.insert(n);
      const std::vector<uint8_t> bytes = readFile(folder + "/" + n);
      const auto h = parseHead(bytes);
      const bool whole = h && h->id <= photos_.size() && blob(h->kind, photo(h->id)) == bytes;
      const uint32_t id = whole ? h->id : 0;
      const char kind = whole ? h->kind : 0;
      auto it = files.find(n);
      if (it == files.end()) {
        Saved s{id, kind};
        if (auto r = recordedBy.find({folder, n}); r != recordedBy.end()) {
          s.stem = r->second;
          if (kind == 'O' && !byOthers(id)) stemPhoto_.emplace(s.stem, id);
        }
        files[n] = s;
        continue;
      }
      Saved& s = it->second;
      const std::string was = s.owner ? "photo #" + std::to_string(s.owner) + "'s" : "no photo's";
      const std::string now = id ? "photo #" + std::to_string(id) + "'s" : "no photo's";
      const bool others = byOthers(s.owner);
      if (!s.present) {
        // Its file gone, the name is free: the same photo written again, or another photo
        // (whose row alone may read it: the reads' own check).
        s = Saved{id, kind};
        continue;
      }
      if (id != s.owner || kind != s.kind) {
        if (fail(others ? Invariant::OthersFileKept : Invariant::SavedFileKept,
                 at + n + " held " + was + " bytes" + (others ? ", a file the viewer did not write" : "") + "; now " +
                     now))
          return;
        s = Saved{id, kind};
      }
    }
    for (auto& [n, s] : files) {
      if (!s.present || there.count(n)) continue;
      s.present = false;
      const bool others = byOthers(s.owner);
      if (!s.userRemoved && fail(others ? Invariant::OthersFileKept : Invariant::SavedFileKept,
                                 at + n + " (photo #" + std::to_string(s.owner) + "'s" +
                                     (others ? ", a file the viewer did not write" : "") + ") is gone"))
        return;
      s.userRemoved = true;
    }
  }

  // ---- operations ----
  void oneStep() {
    opByte_ = in_.next();
    const uint8_t op = opByte_ % (options_.extended ? 20 : 16);
    log_.push_back("step " + std::to_string(step_) + ": ");
    switch (op) {
      case 0: return storeRecordAndThumb();
      case 1: return storeObject();
      case 2: return opByte_ / 16 % 2 ? queueBehindOneInHand() : queueSave(false);
      case 3: return storePreview();
      case 4: return read(ReadKind::Object);
      case 5: return read(ReadKind::Thumb);
      case 6: return read(ReadKind::Preview);
      case 7: return read(ReadKind::Display);
      case 8: return loadSessionOf(chooseElement());
      case 9: return queueSave(true);
      case 10: return retryRefused();
      case 11: return userRemoves();
      case 12: return abandonedSave();
      case 13:
        if (opByte_ / 16 % 4 == 3) return passTheBound();
        if (opByte_ / 16 % 4 == 2 && opByte_ / 64 <= 1) return prune(false);
        if (opByte_ / 16 % 4 == 2 && opByte_ / 64 == 2) return prune(true);
        if (opByte_ / 16 % 4 == 2 && opByte_ / 64 == 3) return clearCacheAndSession();
        if (opByte_ / 16 % 4 == 1) return opByte_ / 64 % 2 ? rowLetGoThenLookAlike() : savedLetGoThenNameFreed();
        return reload("reload (a restart)");
      case 14: return deleteOne();
      case 15: return deleteStoreLoad();
      case 16: return changeSaveFolder();
      case 17: return givenUpThenLookAlike();
      case 18: return fetchAgain();
      default: return othersWriteDuringSave();
    }
  }

  // The session list's element for a store. A row's mark stays with its row (a mark target):
  // what the viewer stored under it is listed as the device's record it is made from.
  void pushed(const PtpObjectInfoStruct& r) {
    elements_.push_back(r);
    objectInfoClearPhotoMark(elements_.back());
  }

  // Bytes of a photo reach the cache as the device sends them: its record first (the share
  // session stores each record it is sent before the thumbnail, preview or photo that
  // follows). A record the cache marked is its own hand-out, never announced.
  // Photos that reached the cache under records knowing the capture second and the size,
  // both equal (with any handle or none): nothing the cache holds tells their
  // thumbnails and previews apart, so which entry those go to is not counted against it.
  // Their saved photos are told apart by their bytes, and are counted.
  static std::string recordKey(const PtpObjectInfoStruct& r) {
    return std::to_string(r.objectId) + "/" + std::to_string(r.captureDate) + "/" +
           std::to_string(r.objectCompressedSize) + "/" + objectInfoFileName(r);
  }
  // Whether the photo's bytes came under an unmarked record that agrees with the row's: the
  // same name, and each of handle, date and size the same or unknown on one side (`knowing`:
  // unknown on the row's side only).
  // `markedOnly`: under a row's mark only (what that row's record says).
  bool cameUnderAgreeingRecord(uint32_t id, const PtpObjectInfoStruct& row, bool knowing = false,
                               bool markedOnly = false) const {
    auto it = recordsOf_.find(id);
    if (it == recordsOf_.end()) return false;
    std::vector<PtpObjectInfoStruct> told;
    for (const PtpObjectInfoStruct& r : it->second)
      if (!markedOnly || objectInfoPhotoMark(r))
        for (const PtpObjectInfoStruct& says : recordsSaying(r)) told.push_back(says);
    for (const PtpObjectInfoStruct& r : told) {
      if (objectInfoFileName(r) != objectInfoFileName(row)) continue;
      if (hasHandle(r) && hasHandle(row) && r.objectId != row.objectId) continue;
      if (r.captureDate && row.captureDate && r.captureDate != row.captureDate) continue;
      if (r.objectCompressedSize && row.objectCompressedSize && r.objectCompressedSize != row.objectCompressedSize)
        continue;
      if (knowing && ((row.captureDate && !r.captureDate) || (row.objectCompressedSize && !r.objectCompressedSize) ||
                      (hasHandle(row) && !hasHandle(r))))
        continue;
      return true;
    }
    return false;
  }

  // Whether the photo's bytes came under a row's mark by the rule, and the cache files them by
  // that row's record: one agreeing with `r` and knowing all it knows, or one that `r` proves
  // the same photo (the same name, second and size, whatever the handles).
  bool cameUnderRowOf(uint32_t id, const PtpObjectInfoStruct& r) const {
    if (cameUnderAgreeingRecord(id, r, true, true)) return true;
    auto it = recordsOf_.find(id);
    if (it == recordsOf_.end()) return false;
    for (const PtpObjectInfoStruct& told : it->second)
      if (objectInfoPhotoMark(told))
        for (const PtpObjectInfoStruct& row : recordsSaying(told))
          if (recordsProveOne(row, r)) return true;
    return false;
  }

  // What a record a photo came under says of it: itself, or under a row's mark what that
  // row's record says.
  std::vector<PtpObjectInfoStruct> recordsSaying(const PtpObjectInfoStruct& r) const {
    const std::optional<uint32_t> mark = objectInfoPhotoMark(r);
    if (!mark) return {r};
    // A record whose own date or size is at odds with the row's (a fetch refreshed it from the
    // device) names no entry of the cache's: it is filed as it says, as any record is.
    PtpObjectInfoStruct own = r;
    objectInfoClearPhotoMark(own);
    std::vector<PtpObjectInfoStruct> says;
    for (const Mark& m : marks_) {
      if (objectInfoPhotoMark(m.record) != mark || objectInfoFileName(m.record) != objectInfoFileName(r)) continue;
      PtpObjectInfoStruct row = m.record;
      objectInfoClearPhotoMark(row);
      says.push_back(recordsAgree(row, own) ? m.record : own);
    }
    if (says.empty()) says.push_back(own);
    return says;
  }

  void noteRecord(const Photo& p, const PtpObjectInfoStruct& r) {
    under_[recordKey(r)].insert(p.id);
    recordsOf_[p.id].push_back(r);
    if (knowsOnlyName(r)) nameOnly_.insert(p.id);
    // Records that know the date and the size name one photo whatever handle they carry (a
    // restarted device hands out others). One under a row's mark too, as it says: where the
    // row's entry holds another photo already, its bytes take an entry of their own under it.
    std::vector<PtpObjectInfoStruct> saying = recordsSaying(r);
    if (objectInfoPhotoMark(r)) {
      saying.push_back(r);
      objectInfoClearPhotoMark(saying.back());
    }
    for (const PtpObjectInfoStruct& s : saying) {
      if (s.captureDate == 0 || s.objectCompressedSize == 0) continue;
      full_[std::to_string(s.captureDate) + "/" + std::to_string(s.objectCompressedSize) + "/" + objectInfoFileName(s)]
          .insert(p.id);
    }
    // So do a photo's own records that tell its second and its size between them: the cache
    // joins them into one entry's record when they meet there (the bytes, or the records,
    // prove them one photo's).
    if (!objectInfoPhotoMark(r)) {
      auto& [date, size] = toldOf_[p.id];
      if (r.captureDate) date = r.captureDate;
      if (r.objectCompressedSize) size = r.objectCompressedSize;
      if (date && size) full_[std::to_string(date) + "/" + std::to_string(size) + "/" + p.name].insert(p.id);
    }
  }
  // Whether nothing the cache is given can tell the two photos' thumbnails and previews
  // apart from each other's photo.
  bool indistinguishable(uint32_t a, uint32_t b) const {
    for (const auto& [key, ids] : full_)
      if (ids.count(a) && ids.count(b)) return true;
    // The same goes where a photo's own bytes tell its second (and their length its size): the
    // cache proves an undated record's photo by them, and that record then proves one with
    // another's of that name, second and size.
    {
      const Photo &p = photo(a), &q = photo(b);
      auto known = [&](uint32_t id) {
        if (photo(id).exif) return true;
        for (const auto& [key, ids] : full_)
          if (ids.count(id)) return true;
        return false;
      };
      if (p.name == q.name && p.date && p.date == q.date && p.size == q.size && known(a) && known(b)) return true;
    }
    // Or two photos of one name that each came under a record knowing neither date nor size:
    // such records are a card file's, which the cache files by its name alone.
    const Photo &p = photo(a), &q = photo(b);
    if (p.name == q.name && nameOnly_.count(a) && nameOnly_.count(b)) return true;
    // Or one came under a row's mark, which the viewer gives the device's bytes for only when
    // the device's record for that handle is the row's photo by the rule.
    if (p.name != q.name || p.handle != q.handle) return false;
    const bool agree = (!p.date || !q.date || p.date == q.date) && p.size == q.size;
    if (agree && (underMark_.count(a) || underMark_.count(b))) return true;
    // Or two photos alike in every field that came under one record, however little it knew,
    // or one of them under a record knowing only the name. A photo without a clock is alike
    // in its date to any: its bytes tell no second against another's.
    if ((p.date && q.date && p.date != q.date) || p.size != q.size) return false;
    if (p.date == q.date && (nameOnly_.count(a) || nameOnly_.count(b))) return true;
    for (const auto& [key, ids] : under_)
      if (ids.count(a) && ids.count(b)) return true;
    return false;
  }

  // Whether another photo's bytes came under this row's mark that nothing the cache holds tells
  // from this one (one name, second and size): its thumbnail or preview is that photo's as far
  // as the cache can tell.
  bool alikeUnderMark(uint32_t id, const PtpObjectInfoStruct& row) const {
    for (const Photo& x : photos_)
      if (x.id != id && cameUnderMark(x.id, row) && indistinguishable(x.id, id)) return true;
    return false;
  }

  // Whether the photo's bytes came under this row's own mark: the viewer gives a row the
  // device's photo by the rule, and what is made of it (a thumbnail) is then the row's.
  bool cameUnderMark(uint32_t id, const PtpObjectInfoStruct& row) const {
    const std::optional<uint32_t> mark = objectInfoPhotoMark(row);
    return mark && photo(id).name == objectInfoFileName(row) && underMarkOf_.count({id, *mark});
  }

  void announce(const Photo& p, const PtpObjectInfoStruct& r) {
    noteRecord(p, r);
    if (objectInfoPhotoMark(r)) {
      underMark_.insert(p.id);
      underMarkOf_.insert({p.id, *objectInfoPhotoMark(r)});
      return;
    }
    std::string key(reinterpret_cast<const char*>(&r), sizeof r);
    if (!announced_.insert({p.id, key}).second) return;
    cacheStoreRecord(r);
  }

  // The rows of a name show their thumbnails.
  void rowsReadThumbnails(const std::string& name) {
    for (size_t i = 0; i < marks_.size() && !found_; ++i) {
      if (marks_[i].diedAt || objectInfoFileName(marks_[i].record) != name) continue;
      const Target t{marks_[i].record, int(i)};
      PtpObjectInfoStruct asked = t.record;
      std::vector<uint8_t> out;
      cacheReadThumb(asked, out);
      say("read thumbnail by " + describeTarget(t));
      checkRead(t, out, ReadKind::Thumb);
    }
  }

  // While the rows of a name show their thumbnails, a second body's photo of a row's name and
  // capture second (its handle and size maybe others) comes with its record and thumbnail,
  // under a record of its own or one that says what the row's says but for the handle; then
  // the rows read their thumbnails again. Records that agree only where one side does not
  // know prove nothing.
  void lookAlikeOfARow() {
    const uint8_t b = in_.next(), c = in_.next();
    const Mark& m = marks_[b % marks_.size()];
    log_.back() += "the rows of " + objectInfoFileName(m.record) + " show their thumbnails:";
    rowsReadThumbnails(objectInfoFileName(m.record));
    if (found_) return;
    Photo q;
    if (m.bound) {
      q = photo(m.bound);
    } else {
      q.name = objectInfoFileName(m.record);
      q.handle = hasHandle(m.record) ? m.record.objectId : 1;
      q.date = m.record.captureDate;
      q.size = m.record.objectCompressedSize ? m.record.objectCompressedSize : kSizes[0];
    }
    if (c % 2) q.handle = 3 - q.handle;
    if (c / 2 % 2) q.size = q.size == kSizes[0] ? kSizes[1] : kSizes[0];
    q.exif = c / 4 % 2;
    q.id = uint32_t(photos_.size() + 1);
    q.firstStep = step_;
    photos_.push_back(q);
    const Photo& p = photos_.back();
    PtpObjectInfoStruct r;
    if (c / 8 % 2) {
      r = recordOf(p);
    } else {
      r = m.record;
      objectInfoClearPhotoMark(r);
      if (hasHandle(r)) r.objectId = p.handle;
      if (r.captureDate) r.captureDate = p.date;
      if (r.objectCompressedSize) r.objectCompressedSize = p.size;
    }
    say("then store record and thumbnail of " + describePhoto(p) + ", a look-alike of the row of '" + m.stem +
        "', as " + describeRecord(r));
    storeRecordAndThumbOf(p, r);
    rowsReadThumbnails(p.name);
  }

  void storeRecordAndThumb() {
    if (opByte_ / 16 % 2 && !marks_.empty()) return lookAlikeOfARow();
    const Photo& p = choosePhoto();
    const PtpObjectInfoStruct r = recordOf(p);
    log_.back() += "store record and thumbnail of " + describePhoto(p) + " as " + describeRecord(r);
    storeRecordAndThumbOf(p, r);
  }

  void storeRecordAndThumbOf(const Photo& p, const PtpObjectInfoStruct& r) {
    announced_.insert({p.id, std::string(reinterpret_cast<const char*>(&r), sizeof r)});
    noteRecord(p, r);
    if (objectInfoPhotoMark(r)) {
      underMark_.insert(p.id);
      underMarkOf_.insert({p.id, *objectInfoPhotoMark(r)});
    }
    cacheStoreRecord(r);
    cacheStoreThumb(r, blob('T', p));
    pushed(r);
  }

  void storeObject() {
    const Photo& p = choosePhoto();
    const PtpObjectInfoStruct r = recordOf(p);
    log_.back() += "store object of " + describePhoto(p) + " as " + describeRecord(r);
    storeObjectOf(p, r);
  }

  // checkFree: whether the photo is to go under its name when that is free (a store that
  // others' files meet half-way is not).
  std::optional<std::string> storeObjectOf(const Photo& p, const PtpObjectInfoStruct& r, bool checkFree = true) {
    // Free as the photo comes: its own record, stored first, is no other entry of the name.
    const bool free = checkFree && nameIsFree(p.name, p.id);
    announce(p, r);
    const std::optional<std::string> path = cacheStoreObject(r, blob('O', p));
    say("-> " + (path ? path->substr(path->rfind('/') + 1) : std::string("not stored")));
    pushed(r);
    checkStored(p, path);
    if (!found_ && free && path && path->substr(path->rfind('/') + 1) != p.name)
      fail(Invariant::FreeNameTaken, tag(d_) + p.name + " was free (no file of the name, the photo saved nowhere, "
                                     "nothing held), yet the photo went to " + path->substr(path->rfind('/') + 1));
    return path;
  }

  // What a store answered: the path of a file holding the photo's own bytes.
  void checkStored(const Photo& p, const std::optional<std::string>& path) {
    if (!path) {
      fail(Invariant::StoredPhotoSaved, describePhoto(p) + " was stored, and the store saved it nowhere");
      return;
    }
    const std::vector<uint8_t> bytes = readFile(*path);
    if (bytes != blob('O', p)) {
      const auto h = parseHead(bytes);
      fail(Invariant::StoredPhotoSaved, "the store of " + describePhoto(p) + " answered " + *path + ", which holds " +
                                            (h ? "photo #" + std::to_string(h->id) + "'s bytes" : "no photo's"));
    }
  }

  // The model's own rule of a free name: no file of that name in the save folder, the photo
  // saved nowhere yet, and no photo of the name held that may take it. Whatever records and
  // identities still say of a file that has gone, its name is free.
  bool nameIsFree(const std::string& name, uint32_t id) const {
    for (const std::string& n : listFolder(d_))
      if (n == name) return false;
    for (const auto& [n, s] : saved_)
      if (s.present && s.owner == id) return false;
    for (const auto& [folder, files] : others_)
      for (const auto& [n, s] : files)
        if (s.present && s.owner == id) return false;
    for (const std::string& held : cacheRefusedSaves())
      if (held == name) return false;
    return true;
  }

  void waitForSaves() {
    if (!cacheWaitForSaves(std::chrono::seconds(20))) {
      std::fprintf(stderr, "cache sequence: the save queue did not drain in 20 s\n");
      std::abort();
    }
  }

  // `proven`: a click's check proved the bytes the marked row's photo, as its fetch tells the store.
  void queueOne(const Photo& p, const PtpObjectInfoStruct& r, bool proven = false) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(blob('O', p));
    CacheSave save;
    save.record = r;
    save.bytes = *bytes;
    save.keeper = bytes;
    save.proven = proven;
    announce(p, r);
    queuedUnder_[p.id] = r;
    cacheQueueSave(std::move(save));
  }

  // A save on the queue, as the share session makes one; `refused`: while the save folder
  // is away, so that it is held, its bytes read from memory until tried again.
  void queueSave(bool refused) {
    const Photo& p = choosePhoto();
    const PtpObjectInfoStruct r = recordOf(p);
    log_.back() += std::string(refused ? "refused save" : "queued save") + " of " + describePhoto(p) +
                   " as " + describeRecord(r);
    if (refused && ::rename(d_.c_str(), away_.c_str()) != 0) return;
    queueOne(p, r);
    waitForSaves();
    if (refused && ::rename(away_.c_str(), d_.c_str()) != 0) std::abort();
    if (refused) refusedUnder_.push_back(p.id);
    say("-> held: " + std::to_string(cacheRefusedSaves().size()));
    pushed(r);
  }

  // The save worker, stopped just before it renames a photo into the save folder, so that
  // the saves queued meanwhile wait behind the one in hand (a slow save folder does this).
  struct Worker {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;  // the worker is to stop at its next photo's rename
    bool held = false;     // and stands there
  };

  // Until the worker stands at a rename, or has nothing left to do: which save is in hand,
  // and which wait, is then the queue's order alone, never the threads' timing.
  void settleWorker() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        std::lock_guard lock(worker_->mutex);
        if (worker_->held) return;
      }
      if (cacheWaitForSaves(std::chrono::milliseconds(1))) return;
      if (std::chrono::steady_clock::now() > until) {
        std::fprintf(stderr, "cache sequence: the save worker neither stopped nor drained in 20 s\n");
        std::abort();
      }
    }
  }

  // Saves queued behind one the worker is writing, as a burst does on a slow save folder:
  // look-alikes of photos held or queued before (a second body's photo under the very record),
  // Try Again, and the rows read meanwhile; then the queue drains and those rows read again.
  void queueBehindOneInHand() {
    log_.back() += "saves queued while the worker writes one (" + std::to_string(cacheRefusedSaves().size()) + " held):";
    {
      std::lock_guard lock(worker_->mutex);
      worker_->holding = true;
    }
    cacheSetBeforeRenameHook([w = worker_, self = std::this_thread::get_id(), d = d_ + "/"](const std::string& temp) {
      // Only the worker's own write of a photo, which it makes without the cache's locks.
      if (std::this_thread::get_id() == self || temp.compare(0, d.size(), d) != 0 || cacheSaveInHand().empty())
        return true;
      std::unique_lock lock(w->mutex);
      if (!w->holding) return true;
      w->held = true;
      w->changed.notify_all();
      w->changed.wait(lock, [&] { return !w->holding; });
      w->held = false;
      return true;
    });
    std::set<int> readers;  // the rows read meanwhile
    // The first is any photo: the one in hand. Now and then the order of a row showing a
    // photo held after a refusal: a photo is refused and held, its row reads it, another is
    // queued and taken in hand, a look-alike under the held photo's record is queued, and the
    // held one goes behind it (Try Again, or the success of the one in hand).
    std::vector<int> script = {3};
    bool latest = false;  // the look-alike and the row are of the photo refused last
    if (in_.next() % 2 == 0) {
      latest = true;
      script = {8, 6, 3, 0};
      if (in_.next() % 2) script.push_back(4);
    }
    const size_t n = script.size() + 1 + in_.next() % 4;
    for (size_t i = 0; i < n && !found_; ++i) {
      const uint8_t k = i < script.size() ? uint8_t(script[i]) : in_.next() % 8;
      // A photo queued before, one refused first (it may still be held).
      auto queuedBefore = [&](bool refusedFirst) -> std::optional<uint32_t> {
        if (queuedUnder_.empty()) return std::nullopt;
        if (refusedFirst && latest && i < script.size()) return refusedUnder_.back();
        const uint8_t b = in_.next();
        if (refusedFirst && !refusedUnder_.empty()) return refusedUnder_[b % refusedUnder_.size()];
        return std::next(queuedUnder_.begin(), b % queuedUnder_.size())->first;
      };
      if (k == 8) {
        const Photo& p = choosePhoto();
        const PtpObjectInfoStruct r = recordOf(p);
        say("refused save of " + describePhoto(p) + " as " + describeRecord(r));
        if (::rename(d_.c_str(), away_.c_str()) != 0) continue;
        queueOne(p, r);
        settleWorker();  // nothing reaches a rename in the save folder while it is away
        if (::rename(away_.c_str(), d_.c_str()) != 0) std::abort();
        refusedUnder_.push_back(p.id);
        say("-> held: " + std::to_string(cacheRefusedSaves().size()));
        pushed(r);
      } else if (k <= 3) {
        // A look-alike of a photo queued before, under that photo's record.
        const Photo* like = nullptr;
        if (k <= 2)
          if (const auto id = queuedBefore(k <= 1)) like = &photo(*id);
        if (like) {
          Photo q = *like;
          const PtpObjectInfoStruct r = queuedUnder_[like->id];
          q.id = uint32_t(photos_.size() + 1);
          q.firstStep = step_;
          photos_.push_back(q);
          say("queued save of the look-alike " + describePhoto(photos_.back()) + " as " + describeRecord(r));
          queueOne(photos_.back(), r);
          pushed(r);
        } else {
          const Photo& p = choosePhoto();
          const PtpObjectInfoStruct r = recordOf(p);
          say("queued save of " + describePhoto(p) + " as " + describeRecord(r));
          queueOne(p, r);
          pushed(r);
        }
      } else if (k == 4) {
        say("try again: " + std::to_string(cacheRetryRefusedSaves()) + " refused saves");
      } else if (k == 5) {
        const std::optional<Target> t = chooseTarget();
        if (!t) continue;
        std::vector<uint8_t> out;
        say("read object by " + describeTarget(*t));
        cacheReadObject(t->record, out);
        checkRead(*t, out, ReadKind::Object);
        if (t->mark >= 0) readers.insert(t->mark);
      } else {
        // Load Session of an element of the list; of a photo refused before, when there is one.
        say("");
        const size_t before = marks_.size();
        if (const auto id = queuedBefore(true); id && k == 6) {
          PtpObjectInfoStruct element = queuedUnder_[*id];
          objectInfoClearPhotoMark(element);
          loadSessionOf(element);
        } else {
          loadSessionOf(chooseElement());
        }
        for (size_t m = before; m < marks_.size(); ++m) readers.insert(int(m));
      }
      settleWorker();
    }
    {
      std::lock_guard lock(worker_->mutex);
      worker_->holding = false;
      worker_->changed.notify_all();
    }
    waitForSaves();
    cacheSetBeforeRenameHook(nullptr);
    say("-> drained; held: " + std::to_string(cacheRefusedSaves().size()));
    checkFiles();
    for (int m : readers) {
      if (found_) return;
      const Target t{marks_[size_t(m)].record, m};
      std::vector<uint8_t> out;
      say("read object by " + describeTarget(t));
      cacheReadObject(t.record, out);
      checkRead(t, out, ReadKind::Object);
    }
  }

  void retryRefused() {
    log_.back() += "retry " + std::to_string(cacheRetryRefusedSaves()) + " refused saves";
    waitForSaves();
  }

  void storePreview() {
    const Photo& p = choosePhoto();
    const PtpObjectInfoStruct r = recordOf(p);
    if (!isRaw(p.name)) {
      log_.back() += "(not a raw) store object of " + describePhoto(p) + " as " + describeRecord(r);
      announce(p, r);
      cacheStoreObject(r, blob('O', p));
    } else {
      log_.back() += "store preview of " + describePhoto(p) + " as " + describeRecord(r);
      announce(p, r);
      cacheStoreExtractedJpeg(r, nullptr, blob('P', p));
      waitForSaves();  // one had while its raw waits goes behind it
    }
    pushed(r);
  }

  void read(ReadKind kind) {
    const std::optional<Target> t = chooseTarget();
    const char* what = kind == ReadKind::Object  ? "read object"
                       : kind == ReadKind::Thumb ? "read thumbnail"
                       : kind == ReadKind::Preview ? "read preview"
                                                   : "display fetch";
    if (!t) {
      log_.back() += std::string(what) + ": nothing to read yet";
      return;
    }
    std::vector<uint8_t> out;
    PtpObjectInfoStruct r = t->record;
    if (kind == ReadKind::Display) {
      r.imagePixWidth = 0;  // raws often report none: the fetch refreshes the record
      const bool preferExtracted = in_.next() % 2;
      log_.back() += std::string(what) + (preferExtracted ? " (preview preferred)" : "") + " by " + describeTarget(*t);
      uint8_t downloaded = 0;
      fetchDisplayImageData(&r, out, 0, &downloaded, preferExtracted);
    } else {
      log_.back() += std::string(what) + " by " + describeTarget(*t);
      if (kind == ReadKind::Object) cacheReadObject(r, out);
      else if (kind == ReadKind::Thumb) cacheReadThumb(r, out);
      else cacheReadExtractedJpeg(r, out);
    }
    checkRead(*t, out, kind);
  }

  std::optional<PtpObjectInfoStruct> chooseElement() {
    const uint8_t b = in_.next();
    if (elements_.empty()) return std::nullopt;
    return elements_[b % elements_.size()];
  }

  // "Load Session" of an element of the session's list: every entry its record may name,
  // each marked; the first is shown with its thumbnail, else its stored file.
  void loadSessionOf(const std::optional<PtpObjectInfoStruct>& element) {
    if (!element) {
      log_.back() += "load session: the list is empty";
      return;
    }
    log_.back() += "load session of " + describeRecord(*element);
    const std::vector<CachePhotoEntry> entries = cachePhotoEntries(*element);
    if (entries.empty()) {
      say("-> no entry");
      return;
    }
    const std::vector<IdentityLine> recorded = identityLines();
    for (const CachePhotoEntry& e : entries) {
      Mark m;
      m.record = e.record;
      m.stem = e.recordFile.ends_with(".obj") ? e.recordFile.substr(0, e.recordFile.size() - 4) : e.recordFile;
      // Its entry's photo is the one whose file its identity recorded as it came, in the
      // folder it was written to; or the photo whose file the entry saved, gone since.
      for (const IdentityLine& l : recorded) {
        if (l.stem != m.stem || m.bound) continue;
        const Saved* s = savedAt(l.folder, l.name);
        if (s && s->owner && s->stem == m.stem && !byOthers(s->owner)) {
          m.bound = s->owner;
          m.boundByObject = s->kind == 'O';
        }
      }
      if (auto it = stemPhoto_.find(m.stem); !m.bound && it != stemPhoto_.end()) {
        m.bound = it->second;
        m.boundByObject = true;
      }
      marks_.push_back(m);
      say("-> entry '" + m.stem + "' " + describeRecord(m.record) +
          (m.bound ? ", its identity names photo #" + std::to_string(m.bound) + "'s file" : ""));
    }
    const Target first{marks_[marks_.size() - entries.size()].record, int(marks_.size() - entries.size())};
    std::vector<uint8_t> out;
    PtpObjectInfoStruct r = first.record;
    if (cacheReadThumb(r, out)) {
      say("its thumbnail:");
      checkRead(first, out, ReadKind::Thumb);
      return;
    }
    if (cacheReadObject(first.record, out)) {
      say("no thumbnail; its object:");
      checkRead(first, out, ReadKind::Object);
      return;
    }
    if (cacheReadExtractedJpeg(first.record, out)) {
      say("no thumbnail; its preview:");
      checkRead(first, out, ReadKind::Preview);
      return;
    }
    say("no thumbnail, no stored file");
  }

  void userRemoves() {
    std::vector<std::string> names;
    for (const auto& [n, s] : saved_)
      if (s.present) names.push_back(n);
    const uint8_t b = in_.next();
    if (names.empty()) {
      log_.back() += "the user removes a saved file: none there";
      return;
    }
    if (options_.extended && opByte_ / 16 % 2) return userMovesFilesAway(names, b);
    const std::string n = names[b % names.size()];
    log_.back() += "the user removes " + tag(d_) + n;
    ::unlink((d_ + "/" + n).c_str());
    // Its name is free once the file has gone, whatever entry recorded it.
    saved_.erase(n);
  }

  // A restart: a new process, which knows only what the folders hold. The held photos go
  // with the old one, given up (a row that showed one stays that photo's: a look-alike its
  // record cannot tell apart never becomes its photo), and so does all it kept in memory (the
  // marks it handed out, the stems it retired); the rows keep their marks, as "handles.dat" does.
  void reload(const std::string& why) {
    if (!why.empty()) log_.back() += why;
    cacheGiveUpRefusedSaves();
    cacheClear();
    cacheLoad(c_.c_str(), d_.c_str());
  }

  // A store whose k-th rename (a record, an identity, the photo) and everything after it
  // never happen, as when the process is killed there; then the next start loads the folders.
  void abandonedSave() {
    const Photo& p = choosePhoto();
    const PtpObjectInfoStruct r = recordOf(p);
    const int k = 1 + in_.next() % 3;
    log_.back() += "store object of " + describePhoto(p) + " as " + describeRecord(r) + ", killed at rename " +
                   std::to_string(k);
    announce(p, r);
    auto renames = std::make_shared<int>(0);
    auto where = std::make_shared<std::string>();
    cacheSetBeforeRenameHook([renames, where, k, c = c_](const std::string& temp) {
      if (++*renames < k) return true;
      if (where->empty()) *where = temp.compare(0, c.size(), c) == 0 ? "cache folder" : "save folder";
      return false;
    });
    cacheStoreObject(r, blob('O', p));
    cacheSetBeforeRenameHook(nullptr);
    say(where->empty() ? "-> done before rename " + std::to_string(k) : "-> stopped before a rename in the " + *where);
    pushed(r);
    reload("");
    say("reloaded");
  }

  struct Snapshot {
    std::map<std::string, uint32_t> savedOwners;        // save-folder files there, by name
    std::map<std::string, uint32_t> thumbOwners;        // thumbnails, by cache-folder name
    std::set<std::string> stems;
    std::map<std::string, std::vector<std::string>> identities;
  };

  Snapshot snapshot() const {
    Snapshot s;
    for (const std::string& n : listFolder(d_)) {
      auto it = saved_.find(n);
      s.savedOwners[n] = it == saved_.end() ? 0 : it->second.owner;
    }
    for (const std::string& n : listFolder(c_)) {
      if (!n.ends_with(".thumb")) continue;
      const std::vector<uint8_t> bytes = readFile(c_ + "/" + n);
      const auto h = parseHead(bytes);
      s.thumbOwners[n] = h && h->kind == 'T' ? h->id : 0;
    }
    s.stems = stems();
    s.identities = identities();
    return s;
  }

  // A long shoot passes the cache's bound of records, and the next start lets the least
  // recently read ones go: records of other names fill the folder up to the bound, the chosen
  // ones of the sequence's are made the oldest read, and a restart trims them. The fillers
  // then go too, and another restart finds the folder as the sequence left it otherwise.
  void passTheBound() {
    std::vector<std::string> records;
    for (const std::string& n : listFolder(c_))
      if (n.ends_with(".obj")) records.push_back(n);
    const uint8_t b = in_.next();
    log_.back() += "a long shoot passes the bound of records, then a restart";
    if (records.empty()) {
      say("-> no record to let go");
      return reload("");
    }
    std::set<std::string> oldest;
    for (size_t i = 0; i < records.size(); ++i)
      if ((b >> (i % 8)) & 1) oldest.insert(records[i]);
    if (oldest.empty()) oldest.insert(records[b % records.size()]);
    const auto [before, after] = trimRecords(oldest);
    userMovesAwayALetGoPhoto(before, after);
    if (found_) return;
    for (size_t i = 0; i < marks_.size(); ++i)
      if (marks_[i].diedAt == step_) return storeLookAlikeThenReadEnded(Target{marks_[i].record, int(i)}, true);
  }

  // Records of other names fill the folder up to the bound, `oldest` are made the least
  // recently read, and a restart trims them; the fillers then go too, and another restart
  // finds the folder as the sequence left it otherwise. What was there before, and after.
  std::pair<Snapshot, Snapshot> trimRecords(const std::set<std::string>& oldest) {
    std::vector<std::string> records;
    for (const std::string& n : listFolder(c_))
      if (n.ends_with(".obj")) records.push_back(n);
    // One record of another name, linked under as many names as fill the folder up to the
    // bound (links are cheap, and share one read time).
    const std::string filler = root_ + "/FILL.JPG.obj";
    {
      PtpObjectInfoStruct r{};
      r.objectId = kObjectIdNone;
      objectInfoSetFileName(r, "FILL.JPG");
      std::ofstream(filler, std::ios::binary).write(reinterpret_cast<const char*>(&r), sizeof r);
    }
    std::vector<std::string> fillers;
    for (size_t i = 0; i < cacheRecordLimit - (records.size() - oldest.size()); ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "FILL%04zu.JPG.obj", i);
      fillers.push_back(c_ + "/" + name);
      ::link(filler.c_str(), fillers.back().c_str());
    }
    // Read times set outright: the order the load keeps them in is the sequence's, not the clock's.
    const time_t now = ::time(nullptr);
    auto readAt = [](const std::string& path, time_t t) {
      const timespec times[2] = {{t, 0}, {0, UTIME_OMIT}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
    readAt(filler, now + 100000);
    ::unlink(filler.c_str());
    time_t older = now - 100000;
    for (const std::string& n : records) {
      readAt(c_ + "/" + n, oldest.count(n) ? older : now + 100000);
      if (oldest.count(n)) say("-> " + n + " read least recently");
      older -= oldest.count(n);
    }
    Snapshot before = snapshot();
    reload("");
    for (const std::string& f : fillers) ::unlink(f.c_str());
    reload("");
    Snapshot after = snapshot();
    lettingGo(before, after);
    return {std::move(before), std::move(after)};
  }

  // The record files of a name in the cache folder.
  std::set<std::string> recordFilesOf(const std::string& name) const {
    std::set<std::string> out;
    for (const std::string& n : listFolder(c_))
      if (n == name + ".obj" || (n.starts_with(name + "%o") && n.ends_with(".obj"))) out.insert(n);
    return out;
  }

  // A photo of a name no other photo has, as the device describes it this time.
  Photo& freshPhoto(const char* prefix) {
    Photo& p = newPhoto(in_.next());
    char name[32];
    std::snprintf(name, sizeof name, "%s%04u.JPG", prefix, p.id);
    p.name = name;
    return p;
  }

  // A row showing only a thumbnail, its record let go past the bound while the session list
  // that names it can still be loaded; then a later photo that its record cannot tell apart
  // comes. The row never shows it.
  void rowLetGoThenLookAlike() {
    const Photo& p = freshPhoto("ROW_");
    const PtpObjectInfoStruct r = recordOf(p);
    log_.back() += "store record and thumbnail of " + describePhoto(p) + " as " + describeRecord(r) +
                   ", load its session, then a long shoot lets its record go";
    storeRecordAndThumbOf(p, r);
    const size_t marksBefore = marks_.size();
    loadSessionOf(r);
    if (found_ || marks_.size() == marksBefore) return;
    trimRecords(recordFilesOf(p.name));
    if (found_) return;
    for (size_t i = marksBefore; i < marks_.size(); ++i)
      if (marks_[i].diedAt == step_) return storeLookAlikeThenReadEnded(Target{marks_[i].record, int(i)}, true);
    say("-> its entry stayed");
  }

  // A photo saved, its record let go by the prune or past the bound, its file moved away by
  // the user; no other entry of the name is around, and the next photo of the name is saved
  // under the plain name.
  void savedLetGoThenNameFreed() {
    const Photo& p = freshPhoto("SAVED_");
    const PtpObjectInfoStruct r = recordOf(p);
    const bool byPrune = in_.next() % 2;
    log_.back() += "store object of " + describePhoto(p) + " as " + describeRecord(r) + ", then " +
                   (byPrune ? "a launch prunes its record" : "a long shoot lets its record go");
    storeObjectOf(p, r);
    checkFiles();
    if (found_) return;
    const std::set<std::string> records = recordFilesOf(p.name);
    Snapshot before, after;
    if (byPrune) {
      before = snapshot();
      pruneRecords(records, false, true);
      after = snapshot();
      lettingGo(before, after);
    } else {
      std::tie(before, after) = trimRecords(records);
    }
    checkFiles();
    if (found_) return;
    auto it = saved_.find(p.name);
    if (after.stems.count(p.name) || it == saved_.end() || !it->second.present || it->second.owner != p.id) {
      say("-> d/" + p.name + " is not the let-go photo's own");
      return;
    }
    newPhotoUnderFreedName(p.name);
  }

  // A launch's start-up prune, as the viewer runs it before the load: every record not
  // written for three days goes as cacheRemoveRecordFile removes it (the records chosen here
  // are those), with its cache companions and its identity. `daysOn`: three days passed with
  // no session loaded, so the session list is discarded at the next window (its rows name
  // nothing any more), every record is that old, and what the cache kept of photos let go is
  // too: it goes.
  void prune(bool daysOn) {
    std::vector<std::string> records;
    for (const std::string& n : listFolder(c_))
      if (n.ends_with(".obj")) records.push_back(n);
    const uint8_t b = in_.next();
    log_.back() += daysOn ? "three days on, with no session loaded: a launch prunes everything old"
                          : "a launch prunes the records not written for three days";
    std::set<std::string> old;
    for (size_t i = 0; i < records.size(); ++i)
      if (daysOn || (b >> (i % 8)) & 1) old.insert(records[i]);
    const Snapshot before = snapshot();
    pruneRecords(old, daysOn);
    if (daysOn) {
      say("-> the session list is discarded");
      marks_.clear();
      elements_.clear();
    }
    reload("");
    const Snapshot after = snapshot();
    lettingGo(before, after);
    userMovesAwayALetGoPhoto(before, after);
    if (found_) return;
    for (size_t i = 0; i < marks_.size(); ++i)
      if (marks_[i].diedAt == step_) return storeLookAlikeThenReadEnded(Target{marks_[i].record, int(i)}, true);
  }

  // The prune of `old` (record file names) with the cache unloaded; the caller loads again,
  // but for `reloadAfter`.
  void pruneRecords(const std::set<std::string>& old, bool daysOn, bool reloadAfter = false) {
    cacheGiveUpRefusedSaves();
    cacheClear();
    cacheLoad(nullptr, nullptr);
    for (const std::string& n : old) {
      const std::string stem = n.substr(0, n.size() - 4);
      say("-> " + n + (cacheRemoveRecordFile(c_, n) ? " let go" : " kept: its saved names could not be kept"));
      for (const char* suffix : {".thumb", ".edit", ".small"}) ::unlink((c_ + "/" + stem + suffix).c_str());
    }
    for (const std::string& n : listFolder(c_)) {
      const bool orphan = n.ends_with(".saved") && !std::filesystem::exists(c_ + "/" + n.substr(0, n.size() - 6) + ".obj");
      if (orphan || (daysOn && n.ends_with(".gone"))) ::unlink((c_ + "/" + n).c_str());
    }
    if (daysOn)
      for (const std::string& n : listFolder(c_ + "/Retired"))
        if (n.ends_with(".gone")) ::unlink((c_ + "/Retired/" + n).c_str());
    if (reloadAfter) reload("");
  }

  // The user moves away the saved file of a photo whose record went (a folder tidied, a
  // card's numbers wrapped), and a new photo of that name comes: the name is free again, and
  // the new photo is saved under it.
  void userMovesAwayALetGoPhoto(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> names;
    for (const auto& [stem, recorded] : before.identities) {
      if (after.identities.count(stem)) continue;
      for (const std::string& n : recorded)
        if (auto it = saved_.find(n); it != saved_.end() && it->second.present && it->second.owner &&
                                      photo(it->second.owner).name == n)
          names.push_back(n);
    }
    if (names.empty()) return;
    newPhotoUnderFreedName(names[in_.next() % names.size()]);
  }

  // The user moves d/<n> away, and a new photo of that name comes, its record telling it whole.
  void newPhotoUnderFreedName(std::string n) {
    say("then the user moves d/" + n + " away, and a new photo of that name comes");
    ::unlink((d_ + "/" + n).c_str());
    saved_.erase(n);
    Photo q;
    q.name = n;
    q.handle = uint32_t(1 + in_.next() % 2);
    q.size = 72;  // a size no other photo has
    q.exif = true;
    q.id = uint32_t(photos_.size() + 1);
    q.date = 1800000000 + q.id;  // a second no other photo has
    q.firstStep = step_;
    photos_.push_back(q);
    PtpObjectInfoStruct r{};
    r.objectId = q.handle;
    r.objectFormat = isRaw(q.name) ? kFormatCr2 : kFormatJpeg;
    objectInfoSetFileName(r, q.name);
    r.captureDate = q.date;
    r.objectCompressedSize = q.size;
    r.imagePixWidth = 6000;
    r.imagePixHeight = 4000;
    r.orientation = 1;
    say("store object of " + describePhoto(photos_.back()) + " as " + describeRecord(r));
    storeObjectOf(photos_.back(), r);
  }

  // Clear Cache, as the session's discard runs it: every file of the cache's own kinds goes,
  // and the session list with it; the saved photos stay.
  void clearCacheAndSession() {
    log_.back() += "clear the cache and the session list";
    const Snapshot before = snapshot();
    cacheGiveUpRefusedSaves();
    cacheClear();
    cacheLoad(nullptr, nullptr);
    for (const std::string& n : listFolder(c_))
      for (const char* suffix : {".obj", ".thumb", ".edit", ".small", ".saved", ".gone"})
        if (n.ends_with(suffix)) ::unlink((c_ + "/" + n).c_str());
    for (const std::string& n : listFolder(c_ + "/Retired"))
      if (n.ends_with(".gone")) ::unlink((c_ + "/Retired/" + n).c_str());
    marks_.clear();
    elements_.clear();
    reload("");
    lettingGo(before, snapshot());
  }

  // What a delete or a trim let go of: the marks of the stems gone name no photo now, and the
  // names their identities recorded, whose files the user had removed, are free again.
  void lettingGo(const Snapshot& before, const Snapshot& after) {
    for (const auto& [stem, names] : before.identities) {
      if (after.identities.count(stem)) continue;
      for (const std::string& n : names)
        if (auto it = saved_.find(n); it != saved_.end() && !it->second.present) saved_.erase(it);
    }
    for (Mark& m : marks_)
      if (!m.diedAt && before.stems.count(m.stem) && !after.stems.count(m.stem)) {
        m.diedAt = step_;
        m.photosAtDeath = uint32_t(photos_.size());
        say("-> the entry of mark '" + m.stem + "' let go");
      }
  }

  // A delete, checked: what it removed was its photo's and no identity left records it.
  void deleteTarget(const Target& t) {
    const Snapshot before = snapshot();
    std::map<std::string, std::vector<std::string>> earlierBefore;  // the files of the save folders before
    for (const auto& [folder, files] : others_) earlierBefore[folder] = listFolder(folder);
    announced_.clear();  // a deleted photo announced again is sent its record again
    const int removed = cacheDelete(t.record);
    say(removed ? "-> an entry removed" : "-> nothing removed");
    const Snapshot after = snapshot();
    std::map<std::string, std::string> recordedAfter;
    for (const auto& [stem, names] : after.identities)
      for (const std::string& n : names) recordedAfter[n] = stem;
    // The photo whose saved object the entry of that stem recorded before the delete (0: none).
    auto objectOwnerOf = [&](const std::string& stem) -> uint32_t {
      auto it = before.identities.find(stem);
      if (it == before.identities.end()) return 0;
      for (const std::string& n : it->second)
        if (auto s = before.savedOwners.find(n); s != before.savedOwners.end() && !isPreviewName(n))
          return s->second;
      return 0;
    };
    auto checkRemoved = [&](const std::string& file, uint32_t owner, bool isObjectFile, const std::string& stem = {}) {
      if (!owner || owner > photos_.size()) return true;
      const Photo& q = photo(owner);
      const Mark* m = t.mark >= 0 ? &marks_[size_t(t.mark)] : nullptr;
      bool other = m && m->bound ? m->bound != owner : contradicts(t.record, q);
      // A thumbnail or preview of a photo that came under the same record as this one.
      // Its object, when the mark came to name its photo by a thumbnail or preview.
      // So is its object when the row's photo was held for it and never saved (given up): the
      // records prove them one photo by the cache's rule.
      if (other && m && m->bound && (!isObjectFile || !m->boundByObject || filesOf(m->bound).empty()) &&
          indistinguishable(m->bound, owner))
        other = false;
      // Bytes the row was given under its own mark: its object too, unless the row had shown
      // another photo's object (as its reads allow).
      if (other && m && (!isObjectFile || !m->bound || !m->boundByObject) && cameUnderMark(owner, t.record))
        other = false;
      // A device's record: an object the viewer gave a row by the rule is filed under that row's
      // record, which agrees with this one and knows all it knows, or which this one proves.
      if (other && !m && isObjectFile && cameUnderRowOf(owner, t.record)) other = false;
      // Its object, when the row had shown only a thumbnail or preview and the object came under
      // a record agreeing with the row's and knowing all it knows (as its reads allow).
      if (other && m && isObjectFile && m->bound && !m->boundByObject && cameUnderAgreeingRecord(owner, m->record, true))
        other = false;
      // A thumbnail or preview alike to a photo the row was given under its mark.
      if (other && m && !isObjectFile && alikeUnderMark(owner, t.record)) other = false;
      // A thumbnail or preview that came under a record agreeing with the deleting one (the row's).
      if (other && !isObjectFile && cameUnderAgreeingRecord(owner, m ? m->record : t.record)) other = false;
      // A thumbnail on the entry of a photo whose bytes came under the very record it came under:
      // nothing the cache was given tells that thumbnail from the photo's own.
      if (other && !isObjectFile && !stem.empty())
        if (const uint32_t p = objectOwnerOf(stem); p && p != owner && !contradicts(t.record, photo(p)))
          for (const auto& [key, ids] : under_)
            if (ids.count(p) && ids.count(owner)) other = false;
      // A mark whose entry a delete ended never names a photo that came after.
      other = other || (m && !m->bound && m->diedAt && q.firstStep > *m->diedAt);
      if (other)
        return !fail(Invariant::DeleteRemovesItsOwn,
                     "the delete by " + describeTarget(t) + " removed " + file + ", " + describePhoto(q) + "'s");
      return true;
    };
    // A delete in a save folder before: only its photo's files, never one the viewer did not write.
    for (const auto& [folder, names] : earlierBefore) {
      const std::vector<std::string> now = listFolder(folder);
      for (const std::string& n : names) {
        if (std::find(now.begin(), now.end(), n) != now.end()) continue;
        Saved* s = savedAt(folder, n);
        const uint32_t owner = s ? s->owner : 0;
        if (byOthers(owner)) {
          fail(Invariant::OthersFileKept, "the delete by " + describeTarget(t) + " removed " + tag(folder) + n +
                                              ", which the viewer did not write");
          return;
        }
        if (!checkRemoved(tag(folder) + n, owner, !isPreviewName(n))) return;
        others_[folder].erase(n);
      }
    }
    for (const auto& [n, owner] : before.savedOwners) {
      if (after.savedOwners.count(n)) continue;
      if (byOthers(owner)) {
        fail(Invariant::OthersFileKept,
             "the delete by " + describeTarget(t) + " removed " + tag(d_) + n + ", which the viewer did not write");
        return;
      }
      if (!checkRemoved("d/" + n, owner, !isPreviewName(n))) return;
      if (auto it = recordedAfter.find(n); it != recordedAfter.end()) {
        fail(Invariant::DeleteRemovesItsOwn,
             "the delete by " + describeTarget(t) + " removed d/" + n + ", which " + it->second + ".saved still records");
        return;
      }
      saved_.erase(n);  // no longer anyone's
    }
    for (const auto& [n, owner] : before.thumbOwners)
      if (!after.thumbOwners.count(n) && !checkRemoved("c/" + n, owner, false, n.substr(0, n.size() - 6)))
        return;
    lettingGo(before, after);
  }

  void deleteOne() {
    const std::optional<Target> t = chooseTarget();
    if (!t) {
      log_.back() += "delete: nothing to delete yet";
      return;
    }
    log_.back() += "delete by " + describeTarget(*t);
    deleteTarget(*t);
  }

  // A delete, then another photo of the same name, size and capture second is stored and
  // brought back by Load Session; the marks the delete ended are read again.
  void deleteStoreLoad() {
    const std::optional<Target> t = chooseTarget();
    if (!t) {
      log_.back() += "delete, store, load: nothing to delete yet";
      return;
    }
    log_.back() += "delete by " + describeTarget(*t);
    deleteTarget(*t);
    if (found_) return;
    storeLookAlikeThenReadEnded(*t, false);
  }

  // Another photo of the target's name, size and capture second (a second body's) is stored,
  // with its thumbnail first when `withThumb`, and brought back by Load Session; then the
  // marks whose entries went at this step are read again: they name no later photo.
  void storeLookAlikeThenReadEnded(const Target& t, bool withThumb) {
    uint32_t like = t.mark >= 0 ? marks_[size_t(t.mark)].bound : 0;
    Photo q;
    if (like) {
      q = photo(like);
    } else {
      q.name = objectInfoFileName(t.record);
      q.handle = hasHandle(t.record) ? t.record.objectId : 1;
      q.date = t.record.captureDate;
      q.size = t.record.objectCompressedSize ? t.record.objectCompressedSize : kSizes[0];
    }
    q.id = uint32_t(photos_.size() + 1);
    q.firstStep = step_;
    photos_.push_back(q);
    const PtpObjectInfoStruct r = recordOf(photos_.back());
    say("then store " + std::string(withThumb ? "record, thumbnail and object" : "object") + " of the look-alike " +
        describePhoto(photos_.back()) + " as " + describeRecord(r));
    announce(photos_.back(), r);
    if (withThumb) cacheStoreThumb(r, blob('T', photos_.back()));
    cacheStoreObject(r, blob('O', photos_.back()));
    pushed(r);
    checkFiles();
    if (found_) return;
    say("then ");
    const size_t marksBefore = marks_.size();
    loadSessionOf(r);
    if (found_) return;
    for (size_t i = 0; i < marksBefore && !found_; ++i) {
      if (marks_[i].diedAt != step_) continue;
      const Target ended{marks_[i].record, int(i)};
      std::vector<uint8_t> out;
      cacheReadObject(ended.record, out);
      say("read object by the ended " + describeTarget(ended));
      checkRead(ended, out, ReadKind::Object);
      if (!withThumb || found_) continue;
      PtpObjectInfoStruct asked = ended.record;
      cacheReadThumb(asked, out);
      say("read thumbnail by the ended " + describeTarget(ended));
      checkRead(ended, out, ReadKind::Thumb);
    }
  }

  // A photo someone else wrote (a card copied by hand, a second computer on the share): a
  // second no photo of the sequence has and a size of its own, its bytes telling its time.
  uint32_t othersPhoto(const std::string& name) {
    Photo q;
    q.id = uint32_t(photos_.size() + 1);
    q.name = name;
    q.handle = 1;
    q.size = 64;
    q.exif = true;
    q.date = 1900000000 + q.id;
    q.firstStep = step_;
    photos_.push_back(q);
    othersPhotos_.insert(q.id);
    return q.id;
  }

  static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // The user chooses another save folder: a new one, where other photos under names saved
  // before may lie already (a folder per event, a second body, numbers come round), or one
  // used before. The cache loads the new pair while running, or a launch does, or only the
  // folder is set; then every row reads its photo.
  void changeSaveFolder() {
    const uint8_t b = in_.next(), pick = in_.next();
    std::string to;
    if (!others_.empty() && b % 4 == 0) {
      to = std::next(others_.begin(), (b / 4) % others_.size())->first;
    } else {
      to = root_ + "/d" + std::to_string(++folders_);
      ::mkdir(to.c_str(), 0700);
    }
    const int how = (b / 16) % 3;
    log_.back() += "the save folder changes to " + tag(to) +
                   (how == 0 ? " while running" : how == 1 ? ", then a launch" : " (the folder set alone)");
    std::set<std::string> names;
    for (const auto& [n, sv] : saved_)
      if (sv.present && sv.owner && !isPreviewName(n)) names.insert(n);
    for (const char* n : kNames) names.insert(n);
    size_t i = 0;
    for (const std::string& n : names) {
      if (!((pick >> (i++ % 8)) & 1) || fileExists(to + "/" + n)) continue;
      const uint32_t q = othersPhoto(n);
      writeBytes(to + "/" + n, blob('O', photo(q)));
      others_[to][n] = Saved{q, 'O'};
      say("-> " + tag(to) + n + " holds " + describePhoto(photo(q)) + ", not the viewer's");
    }
    checkFiles();
    if (found_) return;
    others_[d_] = std::move(saved_);
    saved_ = std::move(others_[to]);
    others_.erase(to);
    d_ = to;
    away_ = d_ + ".away";
    if (how == 0) {
      cacheLoad(c_.c_str(), d_.c_str());
      cacheSetDownloadDir(d_.c_str());
    } else if (how == 1) {
      reload("");
    } else {
      cacheSetDownloadDir(d_.c_str());
    }
    checkFiles();
    rowsReadObjects({});
  }

  // Every row still named (of `name` only, when given) reads its photo; device records of
  // the name too.
  void rowsReadObjects(const std::string& name) {
    for (size_t i = 0; i < marks_.size() && !found_; ++i) {
      if (marks_[i].diedAt || (!name.empty() && objectInfoFileName(marks_[i].record) != name)) continue;
      const Target t{marks_[i].record, int(i)};
      std::vector<uint8_t> out;
      cacheReadObject(t.record, out);
      say("read object by " + describeTarget(t));
      checkRead(t, out, ReadKind::Object);
    }
    std::set<std::string> asked;
    for (const PtpObjectInfoStruct& r : elements_) {
      if (found_) return;
      if (!name.empty() && objectInfoFileName(r) != name) continue;
      if (!asked.insert(recordKey(r)).second) continue;
      const Target t{r, -1};
      std::vector<uint8_t> out;
      cacheReadObject(r, out);
      say("read object by " + describeTarget(t));
      checkRead(t, out, ReadKind::Object);
    }
  }

  // The user moves files out of the save folder (a folder tidied, a card's worth sorted away)
  // while the records are kept; then a new photo of one of those names comes. Its name is
  // free: the new photo goes under it, and the rows of the name never show it.
  void userMovesFilesAway(const std::vector<std::string>& names, uint8_t b) {
    const uint8_t mask = in_.next();
    std::vector<std::string> moved;
    for (size_t i = 0; i < names.size(); ++i)
      if ((mask >> (i % 8)) & 1) moved.push_back(names[i]);
    if (moved.empty()) moved.push_back(names[b % names.size()]);
    const std::string to = root_ + "/moved";
    ::mkdir(to.c_str(), 0700);
    log_.back() += "the user moves files out of " + tag(d_) + ", the records kept:";
    std::vector<std::string> photoNames;  // of the photos whose files went
    for (const std::string& n : moved) {
      say(n);
      const Saved sv = saved_[n];
      ::rename((d_ + "/" + n).c_str(), (to + "/" + std::to_string(step_) + "." + n).c_str());
      saved_.erase(n);
      if (sv.owner && sv.kind == 'O') photoNames.push_back(photo(sv.owner).name);
    }
    if (photoNames.empty()) return;
    const std::string n = photoNames[in_.next() % photoNames.size()];
    // The rows whose entries saved a photo of it show that photo, whatever they showed so far.
    for (Mark& m : marks_)
      if (auto it = stemPhoto_.find(m.stem); !m.diedAt && !m.bound && it != stemPhoto_.end()) {
        m.bound = it->second;
        m.boundByObject = true;
      }
    newPhotoUnderFreedName(n);
    if (found_) return;
    checkFiles();
    rowsReadObjects(n);
  }

  // A photo held after its save was refused, which its row showed; the user gives it up (at
  // the quit, or with the button), then, at the next launch or in the same run, a second
  // body's photo that the row's record cannot tell apart comes under that very record. The
  // given-up row never shows it.
  void givenUpThenLookAlike() {
    const uint32_t pid = freshPhoto("HELD_").id;
    PtpObjectInfoStruct r = recordOf(photo(pid));
    const uint8_t b = in_.next();
    // The record lacks the second or the size: it never proves the two one photo.
    if (r.captureDate && r.objectCompressedSize) {
      if (b % 2) r.captureDate = 0;
      else r.objectCompressedSize = 0;
    }
    const bool relaunch = b / 2 % 4 != 0, withThumb = b / 8 % 2;
    log_.back() += "refused save of " + describePhoto(photo(pid)) + " as " + describeRecord(r) +
                   ", its row shows it, then it is given up" + (relaunch ? " and the viewer relaunched" : "");
    if (::rename(d_.c_str(), away_.c_str()) != 0) return;
    queueOne(photo(pid), r);
    waitForSaves();
    if (::rename(away_.c_str(), d_.c_str()) != 0) std::abort();
    refusedUnder_.push_back(pid);
    pushed(r);
    const size_t marksBefore = marks_.size();
    say("");
    loadSessionOf(r);
    if (found_) return;
    const size_t marksHeld = marks_.size();
    marksReadObjects(marksBefore, marksHeld, "");
    if (found_) return;
    say("give up: " + std::to_string(cacheGiveUpRefusedSaves()) + " held photos");
    if (relaunch) reload("");
    Photo q = photo(pid);
    q.id = uint32_t(photos_.size() + 1);
    q.firstStep = step_;
    photos_.push_back(q);
    say("then store " + std::string(withThumb ? "record, thumbnail and object" : "object") + " of the look-alike " +
        describePhoto(photos_.back()) + " as " + describeRecord(r));
    if (withThumb) storeRecordAndThumbOf(photos_.back(), r);
    storeObjectOf(photos_.back(), r);
    checkFiles();
    if (found_) return;
    say("");
    loadSessionOf(r);
    marksReadObjects(marksBefore, marksHeld, "the given-up ");
  }

  // The rows of marks [from, to) read their photos.
  void marksReadObjects(size_t from, size_t to, const std::string& which) {
    for (size_t i = from; i < to && !found_; ++i) {
      const Target t{marks_[i].record, int(i)};
      std::vector<uint8_t> out;
      cacheReadObject(t.record, out);
      say("read object by " + which + describeTarget(t));
      checkRead(t, out, ReadKind::Object);
    }
  }

  // The files of the save folder that hold the photo's own bytes.
  std::vector<std::string> filesOf(uint32_t id) const {
    std::vector<std::string> out;
    for (const std::string& n : listFolder(d_))
      if (readFile(d_ + "/" + n) == blob('O', photo(id))) out.push_back(n);
    return out;
  }

  // A row's photo is saved; the user deletes its file, the records kept; a click fetches it
  // again from the device, whose photo check proves it the row's, and the same bytes are
  // stored under the row's marked record (at once, or through the save queue): the photo is
  // the row's, saved under its own name when that is free, and the row reads it.
  // Or the session's cache is emptied, and the photo, still in the save folder under its
  // name, is fetched again under the device's record: it is not saved a second time.
  void fetchAgain() {
    const uint8_t b = in_.next();
    const uint32_t pid = freshPhoto("AGAIN_").id;
    const PtpObjectInfoStruct r = recordOf(photo(pid));
    log_.back() += "store object of " + describePhoto(photo(pid)) + " as " + describeRecord(r);
    storeObjectOf(photo(pid), r);
    checkFiles();
    if (found_) return;
    const std::vector<std::string> files = filesOf(pid);
    if (files.empty()) return;
    const std::string n = files.front(), name = photo(pid).name;
    if (b % 3 == 0) {
      say("then ");
      clearCacheAndSession();
      if (found_ || n != name) return;
      const PtpObjectInfoStruct again = recordOf(photo(pid));
      say("then the device's photo is fetched again as " + describeRecord(again));
      storeObjectOf(photo(pid), again);
      checkFiles();
      if (found_) return;
      const std::vector<std::string> now = filesOf(pid);
      if (now.size() > 1)
        fail(Invariant::SavedOnce, describePhoto(photo(pid)) + " is in " + tag(d_) + n + ", and was saved again as " +
                                       (now.front() == n ? now.back() : now.front()));
      return;
    }
    const size_t marksBefore = marks_.size();
    say("");
    loadSessionOf(r);
    if (found_) return;
    std::optional<size_t> row;
    for (size_t i = marksBefore; i < marks_.size(); ++i)
      if (marks_[i].bound == pid && marks_[i].boundByObject && !row) row = i;
    if (!row) return;
    const PtpObjectInfoStruct marked = marks_[*row].record;
    const bool queued = b / 3 % 2;
    say("then the user deletes " + tag(d_) + n + "; the photo is fetched again for the row" +
        (queued ? " through the save queue" : "") + " as " + describeRecord(marked));
    ::unlink((d_ + "/" + n).c_str());
    saved_.erase(n);
    const bool free = nameIsFree(name, pid);
    std::optional<std::string> path;
    if (queued) {
      queueOne(photo(pid), marked, true);
      waitForSaves();
      if (const std::vector<std::string> now = filesOf(pid); !now.empty()) path = d_ + "/" + now.front();
    } else {
      announce(photo(pid), marked);
      path = cacheStoreObject(marked, blob('O', photo(pid)), true);
    }
    say("-> " + (path ? path->substr(path->rfind('/') + 1) : std::string("not saved")));
    pushed(marked);
    checkStored(photo(pid), path);
    checkFiles();
    if (found_ || !path) return;
    if (free && path->substr(path->rfind('/') + 1) != name &&
        fail(Invariant::FreeNameTaken,
             tag(d_) + name + " was free again, yet the row's photo went to " + path->substr(path->rfind('/') + 1)))
      return;
    const Target t{marked, int(*row)};
    std::vector<uint8_t> out;
    cacheReadObject(marked, out);
    say("read object by " + describeTarget(t));
    if (out.empty()) {
      fail(Invariant::FetchedAgainIsRows,
           describeTarget(t) + " reads nothing, though its photo was stored again for it and is in " + *path);
      return;
    }
    checkRead(t, out, ReadKind::Object);
  }

  // Someone else writes files under the names a save may take (its own, and the first ones
  // made unique) after the save's look and before its write ends: a card copied into the save
  // folder by hand, a second computer on the share. Those files are never replaced, and the
  // photo is saved all the same.
  void othersWriteDuringSave() {
    const uint32_t pid = choosePhoto().id;
    const PtpObjectInfoStruct r = recordOf(photo(pid));
    log_.back() += "store object of " + describePhoto(photo(pid)) + " as " + describeRecord(r) +
                   ", while someone else writes files of its name into the save folder";
    const std::string name = photo(pid).name;
    const size_t dot = name.rfind('.');
    std::vector<std::string> names = {name};
    for (int k = 2; k <= 3; ++k) names.push_back(name.substr(0, dot) + "_" + std::to_string(k) + name.substr(dot));
    const uint32_t q = othersPhoto(name);
    auto written = std::make_shared<std::vector<std::string>>();
    cacheSetBeforeRenameHook([written, names, bytes = blob('O', photo(q)), d = d_ + "/",
                              self = std::this_thread::get_id()](const std::string& temp) {
      if (std::this_thread::get_id() != self || temp.compare(0, d.size(), d) != 0 || !written->empty()) return true;
      for (const std::string& n : names)
        if (!fileExists(d + n)) {
          writeBytes(d + n, bytes);
          written->push_back(n);
        }
      return true;
    });
    const std::optional<std::string> path = storeObjectOf(photo(pid), r, false);
    cacheSetBeforeRenameHook(nullptr);
    for (const std::string& n : *written) {
      say("-> meanwhile " + tag(d_) + n + " came, " + describePhoto(photo(q)) + ", not the viewer's");
      saved_[n] = Saved{q, 'O'};
    }
  }

  std::span<const uint8_t> all_;
  Bytes in_;
  SequenceOptions options_;
  std::string root_, c_, d_, away_;
  size_t step_ = 0;
  std::vector<Photo> photos_;
  std::vector<PtpObjectInfoStruct> elements_;
  std::set<std::pair<uint32_t, std::string>> announced_;
  std::set<uint32_t> underMark_;  // photos whose bytes came under a marked record
  std::set<std::pair<uint32_t, uint32_t>> underMarkOf_;  // and under which mark
  std::map<uint32_t, std::vector<PtpObjectInfoStruct>> recordsOf_;  // every record a photo came under
  std::map<std::string, std::set<uint32_t>> under_;  // photos by every record they came under
  std::set<uint32_t> nameOnly_;  // photos that came under a record knowing only the name
  std::map<std::string, std::set<uint32_t>> full_;  // photos by the fully known records they came under
  std::map<uint32_t, std::pair<uint64_t, uint32_t>> toldOf_;  // a photo's second and size, as its own records told them
  std::vector<Mark> marks_;
  std::map<uint32_t, PtpObjectInfoStruct> queuedUnder_;  // the record each photo was last queued under
  std::vector<uint32_t> refusedUnder_;  // photos queued while the save folder was away
  std::shared_ptr<Worker> worker_ = std::make_shared<Worker>();
  uint8_t opByte_ = 0;
  std::map<std::string, Saved> saved_;  // the files of the save folder now
  std::map<std::string, std::map<std::string, Saved>> others_;  // of the save folders before, by path
  mutable std::map<std::pair<std::string, std::string>, std::string> lineFolder_;  // (stem, name): its folder
  std::map<std::string, uint32_t> stemPhoto_;  // the photo whose object an entry's identity recorded, by stem
  std::set<uint32_t> othersPhotos_;            // photos whose files someone else wrote
  size_t folders_ = 0;                         // save folders made so far
  std::vector<std::string> log_;
  std::optional<Violation> found_;
};

}  // namespace

std::optional<Violation> runCacheSequence(std::span<const uint8_t> bytes, const SequenceOptions& options) {
  return Run(bytes, options).go();
}

}  // namespace cache_sequence
