/*
 * Routes what the libraries and Qt report into the "korvalume.libraries" category: Log::library
 * and the Qt handler build one line per message, written at debug level when that category's debug
 * output is enabled and otherwise kept in a ring of the last eight lines. A fatal message first
 * forwards whatever the ring holds, as warnings, and then itself. Every line goes to the handler
 * that install() replaced, or formatted to stderr when there was none.
 */
#include "platform/log.h"

#include "ptp/base/library_log.h"

#include <QMessageLogContext>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcLibraries, "korvalume.libraries", QtInfoMsg)

namespace {

// The handler Qt had before install(). It stays null when install() finds its own handler already
// in place, so the handler never forwards to itself. It is atomic because messages arrive from any
// thread.
std::atomic<QtMessageHandler> gPrevious{nullptr};

// The last library lines not shown, for a fatal message to show first.
class HeldBack {
 public:
  void add(const QString& line) {
    std::lock_guard lock(mutex_);
    // next_ counts every add and the slot is that count modulo 8, so the ninth line overwrites the
    // first.
    lines_[next_++ % lines_.size()] = line;
  }
  QStringList take() {
    std::lock_guard lock(mutex_);
    QStringList out;
    const size_t n = std::min(next_, lines_.size());
    // Oldest first: with next_ at 11, n is 8 and slots 3 through 10 (modulo 8) are read and
    // emptied; next_ then goes back to zero, so a second take returns nothing.
    for (size_t i = next_ - n; i < next_; ++i) out << std::exchange(lines_[i % lines_.size()], QString());
    next_ = 0;
    return out;
  }

 private:
  std::mutex mutex_;
  std::array<QString, 8> lines_;
  size_t next_ = 0;
};

HeldBack& heldBack() {
  static HeldBack held;
  return held;
}

bool isQtsOwn(const QMessageLogContext& context) {
  const char* category = context.category ? context.category : "default";
  // A null category counts as "default". A default-category message without a source file is taken
  // as Qt's own.
  return std::strncmp(category, "qt.", 3) == 0 || (std::strcmp(category, "default") == 0 && !context.file);
}

void forward(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (QtMessageHandler previous = gPrevious.load()) {
    previous(type, context, text);
    return;
  }
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const QMessageLogContext here(nullptr, 0, nullptr, lcLibraries().categoryName());
    for (const QString& line : heldBack().take()) forward(QtWarningMsg, here, line);
  }
  // Critical and fatal messages, and every message of ours, pass on unchanged.
  if (type == QtCriticalMsg || type == QtFatalMsg || !isQtsOwn(context)) {
    forward(type, context, text);
    return;
  }
  const QString line = QStringLiteral("qt: %1%2").arg(
      context.category && std::strcmp(context.category, "default") != 0 ? QString::fromUtf8(context.category) + ": "
                                                                          : QString(),
      text);
  if (!lcLibraries().isDebugEnabled()) {
    heldBack().add(line);
    return;
  }
  const QMessageLogContext here(context.file, context.line, context.function, lcLibraries().categoryName());
  forward(QtDebugMsg, here, line);
}

}  // namespace

namespace Log {

void library(const char* source, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  const QString line = QStringLiteral("%1: %2").arg(QString::fromUtf8(source),
                                                     QString::fromUtf8(text.data(), qsizetype(text.size())));
  if (lcLibraries().isDebugEnabled())
    qCDebug(lcLibraries).noquote() << line;
  else
    heldBack().add(line);
}

QtMessageHandler install() {
  setLibraryLogSink(library);
  QtMessageHandler previous = qInstallMessageHandler(handle);
  if (previous != handle) gPrevious.store(previous);
  return previous;
}

}  // namespace Log
