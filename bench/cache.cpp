// layers: ptp model
// Start-up loading of the object cache and the raw-preview finder, each against a
// baseline in the same run: cacheLoad of 2,001 records (and of 2,500, which trims to
// 2,001) against a bare scan of the folder reading every ".obj"; a launch as start-up makes
// it, of a heavy user's cache against a fresh one of 2,001 saved records (each an ".obj", a
// ".saved" and a ".thumb", its photo in the save folder): the time until a connect may go on
// at most 1.5 times the fresh cache's, and the whole work (letting records go, the prune) at
// most 3 times; fileFindEmbeddedJpeg on a 50 MB NEF (preview pairs near the start, and a
// worst case with none to find), and the best-preview rule on the same NEF, against one
// memchr pass over the same 50 MB. Exits with 1 when a launch misses its targets.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include <QCoreApplication>
#include <QString>

#include "model/cache_folder.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "ptp/base/bytes.h"
#include "ptp/base/filetypes.h"
#include "ptp/cache/cache.h"

namespace {

struct Folder {
  std::string root, cache, download;
  Folder() {
    char t[] = "/tmp/kv-bench-cache-XXXXXX";
    root = ::mkdtemp(t);
    cache = root + "/c";
    download = root + "/d";
    std::filesystem::create_directory(cache);
    std::filesystem::create_directory(download);
  }
  ~Folder() { std::filesystem::remove_all(root); }
  // Records first..last-1, record i accessed at base + i.
  void write(int first, int last) const {
    time_t base = ::time(nullptr) - 100000;
    for (int i = first; i < last; ++i) {
      PtpObjectInfoStruct r{};
      r.objectId = uint32_t(i);
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
      objectInfoSetFileName(r, name);
      std::string path = cache + "/" + name + ".obj";
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::write(fd, &r, sizeof r) != ssize_t(sizeof r)) std::abort();
      ::close(fd);
      timespec times[2] = {{base + i, 0}, {base + i - 1000, 0}};
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
  }
};

void BM_ScanRead2001(benchmark::State& state) {
  Folder f;
  f.write(0, 2001);
  uint8_t buf[kObjectInfoBytes];
  for (auto _ : state) {
    DIR* d = ::opendir(f.cache.c_str());
    int n = 0;
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY);
      n += ::read(fd, buf, sizeof buf) == ssize_t(sizeof buf);
      ::close(fd);
    }
    ::closedir(d);
    if (n != 2001) state.SkipWithError("scan");
  }
}

void BM_CacheLoad2001(benchmark::State& state) {
  Folder f;
  f.write(0, 2001);
  for (auto _ : state) {
    cacheLoad(f.cache.c_str(), f.download.c_str());
    if (cacheCount() != 2001) state.SkipWithError("load");
  }
  cacheLoad(nullptr, nullptr);
}

void BM_CacheLoad2500Trims(benchmark::State& state) {
  Folder f;
  for (auto _ : state) {
    state.PauseTiming();
    f.write(0, 499);  // the oldest, which the load deletes
    f.write(499, 2500);
    state.ResumeTiming();
    cacheLoad(f.cache.c_str(), f.download.c_str());
    if (cacheCount() != 2001) state.SkipWithError("load");
  }
  cacheLoad(nullptr, nullptr);
}

// ---- Launches

// A home as the viewer's: Documents holding the cache folder, and a save folder.
struct Home {
  std::string root, cache, save;
  Home() {
    char t[] = "/tmp/kv-bench-launch-XXXXXX";
    root = ::mkdtemp(t);
    cache = root + "/Documents/Cache";
    save = root + "/Saved";
    std::filesystem::create_directories(cache);
    std::filesystem::create_directories(save);
  }
  ~Home() { std::filesystem::remove_all(root); }

  static void put(const std::string& path, const void* data, size_t n, time_t accessed, time_t modified) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data, n) != ssize_t(n)) std::abort();
    const timespec times[2] = {{accessed, 0}, {modified, 0}};
    ::futimens(fd, times);
    ::close(fd);
  }

  // `count` photos of one day, saved, the last one shot `endAgo` seconds ago, one a second:
  // each its record, identity and thumbnail, and its photo in the save folder. The access
  // times follow the shots (the record read last at a launch after it was written).
  void shoot(int first, int count, time_t endAgo) const {
    static const std::vector<uint8_t> thumbnail(6000, 0x5A), photo(2000, 0xA5);
    const time_t end = ::time(nullptr) - endAgo;
    for (int i = first; i < first + count; ++i) {
      const time_t at = end - (first + count - 1 - i);
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
      PtpObjectInfoStruct r{};
      r.objectId = uint32_t(i + 1);
      r.objectFormat = 0x3801;
      r.objectCompressedSize = uint32_t(photo.size());
      r.captureDate = uint64_t(at);
      objectInfoSetFileName(r, name);
      const std::string stem = cache + "/" + name;
      const std::string owned = std::string("owned object ") + name + "\n";
      put(save + "/" + name, photo.data(), photo.size(), at, at);
      put(stem + ".saved", owned.data(), owned.size(), at, at);
      put(stem + ".thumb", thumbnail.data(), thumbnail.size(), at, at);
      put(stem + ".obj", &r, sizeof r, at + 1, at);
    }
  }
  // What the cache kept of `count` photos it let go, `age` seconds ago: each a retired
  // stem's file with its saved name, in the retired stems' folder, as a let go leaves it.
  void letGo(int count, time_t age) const {
    const time_t then = ::time(nullptr) - age;
    std::filesystem::create_directories(cache + "/Retired");
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "OLD_%06d.JPG", i);
      const std::string text = std::string("owned object ") + name + "\n";
      put(cache + "/Retired/" + name + ".gone", text.data(), text.size(), then, then);
    }
  }
  // On disk, as a past day's files are by the next morning.
  void settle() const {
    const int fd = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
  }
};

struct LaunchTimes {
  std::vector<double> connect, whole;  // milliseconds
};
std::map<std::string, LaunchTimes> gLaunches;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

size_t countSuffix(const std::string& folder, const char* suffix) {
  size_t n = 0;
  if (!std::filesystem::is_directory(folder)) return 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().filename().string().ends_with(suffix);
  return n;
}

// A launch as start-up makes it (Utilities::configureCache), in a home the scenario makes
// anew for each run: the time until a connect may go on (the cache's load of the records it
// keeps), and until all of the launch's work on the cache is done. Then it checks what the
// work left: 2,001 records, and the retired stems and their files as the scenario expects,
// all in the retired stems' folder.
void launch(benchmark::State& state, const char* name, const std::function<void(const Home&)>& make,
            size_t retiredAfter) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  LaunchTimes& times = gLaunches[name];
  for (auto _ : state) {
    Home home;
    make(home);
    home.settle();
    Paths::setDocumentsDirectory(QString::fromStdString(home.root + "/Documents"));
    UserDefaults::standardUserDefaults().setObject(QString::fromStdString(home.save), kDefaultsSaveFolderPath);
    const Clock::time_point start = Clock::now();
    Utilities::configureCache();
    if (!Utilities::waitForCacheLoad(std::chrono::seconds(120))) state.SkipWithError("no load");
    const Clock::time_point connect = Clock::now();
    if (!waitForCacheUpkeep(std::chrono::seconds(600))) state.SkipWithError("the work did not end");
    const Clock::time_point whole = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(connect - start).count());
    times.connect.push_back(ms(connect - start));
    times.whole.push_back(ms(whole - start));
    if (cacheCount() != cacheRecordLimit || countSuffix(home.cache, ".obj") != cacheRecordLimit ||
        countSuffix(home.cache, ".thumb") != cacheRecordLimit || countSuffix(home.cache, ".saved") != cacheRecordLimit ||
        countSuffix(home.cache, ".gone") != 0 || countSuffix(home.cache + "/Retired", ".gone") != retiredAfter ||
        countSuffix(home.save, ".JPG") == 0)
      state.SkipWithError("the launch left other files than expected");
    cacheLoad(nullptr, nullptr);
  }
}

// A fresh cache: 2,001 photos shot yesterday.
void BM_LaunchFresh2001(benchmark::State& state) {
  launch(state, "fresh", [](const Home& h) { h.shoot(0, 2001, 43200); }, 0);
}

// The first launch after a day of 6,000 photos shot without a relaunch: it lets 3,999 go.
void BM_LaunchAfter6000Shot(benchmark::State& state) {
  launch(state, "6,000 shot, 3,999 let go", [](const Home& h) { h.shoot(0, 6000, 43200); }, 3999);
}

// The first launch after 50,000 photos were let go more than three days ago: the prune
// removes what the cache kept of them.
void BM_LaunchAfter50000LetGoMonthsAgo(benchmark::State& state) {
  launch(state, "50,000 let go months ago", [](const Home& h) {
    h.shoot(0, 2001, 43200);
    h.letGo(50000, 90 * 86400);
  }, 0);
}

// A wedding's fourth morning at 6,000 photos a day, a launch each morning: the launches of
// the second and third mornings let 3,999 and 6,000 go, this one lets the third day's 6,000
// go: 16,000 retired stems younger than three days after it.
void BM_LaunchWeddingFourthMorning(benchmark::State& state) {
  launch(state, "wedding's fourth morning", [](const Home& h) {
    h.shoot(0, 2001, 86400 + 43200);
    h.shoot(2001, 6000, 43200);
    h.letGo(9999, 86400);
  }, 15999);
}

// The launches against the fresh one; true when each met its targets.
bool reportLaunches() {
  const auto fresh = gLaunches.find("fresh");
  if (fresh == gLaunches.end() || fresh->second.connect.empty()) return gLaunches.empty();
  const double freshConnect = median(fresh->second.connect), freshWhole = median(fresh->second.whole);
  std::printf("\nLaunch (medians) | until a connect may go on | against fresh (at most 1.50) | whole work | against "
              "fresh (at most 3.00)\n");
  bool met = true;
  for (const auto& [name, t] : gLaunches) {
    const double connect = median(t.connect), whole = median(t.whole);
    const double rc = connect / freshConnect, rw = whole / freshWhole;
    const bool ok = name == "fresh" || (rc <= 1.5 && rw <= 3.0);
    met &= ok;
    std::printf("%s | %.1f ms | %.2f | %.1f ms | %.2f | %s\n", name.c_str(), connect, rc, whole, rw,
                name == "fresh" ? "base" : ok ? "met" : "missed");
  }
  return met;
}

constexpr size_t kRawBytes = 50u << 20;

// A whole JPEG over [at, at + n) of the random bytes, as the finder requires one: SOI, a
// scan header, the bytes as entropy-coded data (each FF stuffed with 00, as an encoder
// writes it), EOI.
void wholeJpeg(std::vector<uint8_t>& d, size_t at, size_t n) {
  static constexpr uint8_t kHead[] = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  std::memcpy(d.data() + at, kHead, sizeof kHead);
  for (size_t i = at + sizeof kHead; i + 1 < at + n - 2; ++i)
    if (d[i] == 0xFF) d[i + 1] = 0x00;
  d[at + n - 2] = 0xFF, d[at + n - 1] = 0xD9;
}

// A 50 MB little-endian NEF: IFD0 with a model and two preview pairs, the previews at the
// end, the rest pseudo-random. Without pairs, the finder walks all 50 MB.
std::vector<uint8_t> makeRaw(bool withPairs) {
  std::vector<uint8_t> d(kRawBytes);
  uint32_t x = 12345;
  for (auto& b : d) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  std::memcpy(d.data(), "II\x2a\x00", 4);
  bytesPutU32(d.data() + 4, 8);
  const uint16_t entries = withPairs ? 5 : 1;
  bytesPutU16(d.data() + 8, entries);
  size_t e = 10;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    bytesPutU16(d.data() + e, tag), bytesPutU16(d.data() + e + 2, type);
    bytesPutU32(d.data() + e + 4, count), bytesPutU32(d.data() + e + 8, value);
    e += 12;
  };
  std::memcpy(d.data() + 200, "NIKON D850", 11);
  entry(0x0110, 2, 11, 200);
  if (withPairs) {
    uint32_t big = 4u << 20, small = 64u << 10;
    uint32_t bigAt = uint32_t(kRawBytes - big), smallAt = bigAt - small;
    entry(0x0201, 4, 1, smallAt), entry(0x0202, 4, 1, small);
    entry(0x0201, 4, 1, bigAt), entry(0x0202, 4, 1, big);
    wholeJpeg(d, smallAt, small);
    wholeJpeg(d, bigAt, big);
  }
  // The random bytes must not hold a matching entry by chance.
  for (size_t i = e; i + 1 < kRawBytes; ++i)
    if ((d[i] == 0x01 || d[i] == 0x02) && d[i + 1] == 0x02) d[i] = 0x03;
  return d;
}

void finder(benchmark::State& state, bool withPairs) {
  std::vector<uint8_t> raw = makeRaw(withPairs);
  for (auto _ : state) {
    uint32_t offset = 0, length = 0;
    bool found = fileFindEmbeddedJpeg(raw, offset, length, kFormatNef);
    if (found != withPairs) state.SkipWithError("finder");
    benchmark::DoNotOptimize(offset);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRawBytes));
}

void BM_FindJpeg50MB(benchmark::State& s) { finder(s, true); }

// The rule the pane and sharing use: the named preview, weighed against every whole JPEG
// in the 50 MB.
void BM_FindBestJpeg50MB(benchmark::State& state) {
  std::vector<uint8_t> raw = makeRaw(true);
  for (auto _ : state) {
    uint32_t offset = 0, length = 0;
    if (!fileFindBestEmbeddedJpeg(raw, offset, length, kFormatNef)) state.SkipWithError("best finder");
    benchmark::DoNotOptimize(offset);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRawBytes));
}
void BM_FindJpeg50MBNothing(benchmark::State& s) { finder(s, false); }

void BM_Memchr50MB(benchmark::State& state) {
  std::vector<uint8_t> raw(kRawBytes, 0x11);
  for (auto _ : state) {
    const void* hit = std::memchr(raw.data(), 0xFF, raw.size());
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRawBytes));
}

BENCHMARK(BM_ScanRead2001)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CacheLoad2001)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CacheLoad2500Trims)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LaunchFresh2001)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_LaunchAfter6000Shot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_LaunchAfter50000LetGoMonthsAgo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_LaunchWeddingFourthMorning)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_Memchr50MB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FindJpeg50MB)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FindJpeg50MBNothing)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FindBestJpeg50MB)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The launches keep their settings apart from the user's.
  char t[] = "/tmp/kv-bench-defaults-XXXXXX";
  const std::string defaults = ::mkdtemp(t);
  UserDefaults::standardUserDefaults().useFile(QString::fromStdString(defaults + "/defaults.conf"));
  const int status = runBenchmarksWithRatios(argc, argv,
                                             {{"BM_CacheLoad2001", "BM_ScanRead2001"},
                                              {"BM_CacheLoad2500Trims", "BM_ScanRead2001"},
                                              {"BM_FindJpeg50MB", "BM_Memchr50MB"},
                                              {"BM_FindJpeg50MBNothing", "BM_Memchr50MB"},
                                              {"BM_FindBestJpeg50MB", "BM_Memchr50MB"}});
  const bool met = reportLaunches();
  std::filesystem::remove_all(defaults);
  return status != 0 ? status : met ? 0 : 1;
}
