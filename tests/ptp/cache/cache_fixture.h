#pragma once
// A fresh temporary root per test holding the cache folder "c" and the download folder
// "d"; the cache is loaded on them and everything is removed afterwards.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_testing.h"

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/kv-cache-test-XXXXXX";
    ASSERT_NE(::mkdtemp(t), nullptr);
    root = t;
    cache = root + "/c";
    download = root + "/d";
    std::filesystem::create_directory(cache);
    std::filesystem::create_directory(download);
    cacheSetBeforeRenameHook(nullptr);
    cacheSetDownloadNaming("", false);
  }
  void TearDown() override {
    cacheSetBeforeRenameHook(nullptr);
    cacheSetDownloadNaming("", false);
    cacheLoad(nullptr, nullptr);  // unloads: later tests start clean
    // A save-folder chore (a refused temporary's removal) may still be removing a file there.
    cacheWaitForSaves(std::chrono::seconds(30));
    std::filesystem::remove_all(root);
  }

  void load() { ASSERT_EQ(cacheLoad(cache.c_str(), download.c_str()), 1); }
  // The cache unloaded and both folders emptied: the next case of a table starts clean.
  void unloadAndEmpty() {
    cacheLoad(nullptr, nullptr);
    cacheWaitForSaves(std::chrono::seconds(30));
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(download);
    std::filesystem::create_directory(cache);
    std::filesystem::create_directory(download);
  }


 public:
  static PtpObjectInfoStruct record(const std::string& name, uint32_t handle = 7, uint64_t date = 1000) {
    PtpObjectInfoStruct r{};
    r.objectId = handle;
    r.objectFormat = 0x3801;
    objectInfoSetFileName(r, name);
    r.captureDate = date;
    r.orientation = 1;
    return r;
  }

  static void writeBytes(const std::string& path, const void* data, size_t n) {
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(n));
  }
  static void writeText(const std::string& path, const std::string& s) { writeBytes(path, s.data(), s.size()); }
  static std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  }
  static std::set<std::string> list(const std::string& folder) {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  static std::span<const uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }
  // A save of `text` under the record, as the session's decoder or a click's fetch queues it.
  static CacheSave textSave(const PtpObjectInfoStruct& r, const std::string& text, bool preview = false) {
    auto kept = std::make_shared<std::string>(text);
    CacheSave s;
    s.record = r;
    s.bytes = bytes(*kept);
    s.keeper = kept;
    s.preview = preview;
    return s;
  }
  // Photos whose head says "T=<seconds>;" tell their capture time, as an EXIF date would.
  static void readTimesFromHeads() {
    cacheSetCaptureTimeReader([](std::span<const uint8_t> head) -> std::optional<int64_t> {
      std::string_view s(reinterpret_cast<const char*>(head.data()), head.size());
      if (!s.starts_with("T=")) return std::nullopt;
      int64_t t = 0;
      auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), t);
      if (ec != std::errc() || end == s.data() + s.size() || *end != ';') return std::nullopt;
      return t;
    });
  }

  std::string root, cache, download;
};
