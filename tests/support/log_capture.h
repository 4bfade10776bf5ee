#pragma once
// What a test prints to the terminal: stderr (file descriptor 2) redirected to a temporary
// file while a capture lives; our log installed as the program's main installs it, and its
// library lines switched on, for a scope.
#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/log.h"
#include "ptp/base/library_log.h"

namespace kvtest {

class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = ::dup(2);
    if (file_ && saved_ >= 0) ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far; the terminal gets its stderr back.
  std::string text() {
    restore();
    std::string out;
    if (!file_) return out;
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Our log as main installs it; the Qt handler and the library sink before it come back.
class OurLog {
 public:
  OurLog() : sink_(setLibraryLogSink(nullptr)) {
    setLibraryLogSink(sink_);
    qt_ = Log::install();
  }
  ~OurLog() {
    qInstallMessageHandler(qt_);
    setLibraryLogSink(sink_);
  }
  OurLog(const OurLog&) = delete;
  OurLog& operator=(const OurLog&) = delete;

 private:
  LibraryLogSink sink_;
  QtMessageHandler qt_ = nullptr;
};

// The library category's debug lines on (or explicitly off) for the scope; the rules the
// program was started with come back afterwards.
class LibraryDebug {
 public:
  explicit LibraryDebug(bool on) {
    QLoggingCategory::setFilterRules(on ? QStringLiteral("korvalume.libraries.debug=true")
                                        : QStringLiteral("korvalume.libraries.debug=false"));
  }
  ~LibraryDebug() { QLoggingCategory::setFilterRules(QString()); }
  LibraryDebug(const LibraryDebug&) = delete;
  LibraryDebug& operator=(const LibraryDebug&) = delete;
};

}  // namespace kvtest
