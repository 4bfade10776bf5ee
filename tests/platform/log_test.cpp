// Our log on the terminal: Qt's own warnings (a runtime folder not set, a bad connection)
// are library lines at debug level, shown only when asked for; our own warnings always
// show; a fatal message comes after the library lines held back, which say why.
#include <gtest/gtest.h>

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/log.h"
#include "ptp/base/library_log.h"
#include "support/log_capture.h"
#include "support/qt_test_support.h"

namespace logtest {

// An environment variable changed for the scope.
class ScopedEnv {
 public:
  // Records whether the variable existed and copies its old value before setenv runs, since setenv
  // may overwrite the string that getenv returned. A null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name), had_(std::getenv(name) != nullptr) {
    if (had_) old_ = std::getenv(name);
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // Puts back the old value, or unsets the variable if it was absent before, so each test leaves
  // the environment as it found it.
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

// One Qt warning to provoke: a label for the trace, a piece of the text Qt prints, and a call that
// makes Qt print it.
struct QtWarning {
  const char* what;
  const char* says;
  std::function<void()> cause;
};

const QtWarning kQtWarnings[] = {
    {"a runtime folder not set", "XDG_RUNTIME_DIR not set",
     [] {
       // Qt makes the folder it falls back on under the temporary folder: ours.
       QTemporaryDir tmp;
       // TMPDIR points at our temporary folder and XDG_RUNTIME_DIR is unset. Asking for the
       // runtime location then makes Qt warn. Destructors run in reverse order, so both variables
       // are restored before tmp removes the folder.
       ScopedEnv tmpdir("TMPDIR", tmp.path().toLocal8Bit().constData());
       ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
       QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
     }},
    {"a connection to no signal", "No such signal",
     [] {
       QObject object;
       // The string names a signal that QObject lacks, so connect fails, Qt prints its warning and
       // the object stays unconnected.
       QObject::connect(&object, "2noSuchSignal()", &object, SLOT(deleteLater()));
     }},
};

}  // namespace logtest

using namespace logtest;

// Each warning is caused twice. With library lines off, Qt's text must be absent while our own
// qWarning still shows. With them on, the text must appear under the library prefix tagged qt.
TEST(Log, QtsOwnWarningsAreLibraryLinesAndOursStayWarnings) {
  kvtest::OurLog log;
  for (const QtWarning& w : kQtWarnings) {
    SCOPED_TRACE(w.what);
    std::string quiet, asked;
    {
      // Each capture has its own block, so stderr is read and released before the next debug
      // setting takes over.
      kvtest::LibraryDebug off(false);
      kvtest::StderrCapture err;
      w.cause();
      qWarning("our own warning");
      quiet = err.text();
    }
    {
      kvtest::LibraryDebug on(true);
      kvtest::StderrCapture err;
      w.cause();
      asked = err.text();
    }
    EXPECT_EQ(quiet.find(w.says), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("our own warning"), std::string::npos) << quiet;
    EXPECT_NE(asked.find("korvalume.libraries: qt: "), std::string::npos) << asked;
    EXPECT_NE(asked.find(w.says), std::string::npos) << asked;
  }
}

TEST(Log, LibraryLinesShowOnlyWhenAskedFor) {
  kvtest::OurLog log;
  for (bool on : {false, true}) {
    kvtest::LibraryDebug debug(on);
    kvtest::StderrCapture err;
    // With library lines off, nothing at all may reach stderr, not even an empty line.
    libraryLog("exiv2", "Directory Image: Next pointer is out of bounds; ignored.\n");
    const std::string text = err.text();
    if (on)
      EXPECT_NE(text.find("korvalume.libraries: exiv2: Directory Image: Next pointer is out of bounds; ignored.\n"),
                std::string::npos)
          << text;
    else
      EXPECT_EQ(text, "");
  }
}

// Runs in a child process because qFatal ends the process. It produces a Qt warning and then a
// library line, both held back, and then the fatal message.
KV_EXIT_SCENARIO(LogFatalAfterTheLibraryLines) {
  Log::install();
  QObject object;
  QObject::connect(&object, "2noSuchSignal()", &object, SLOT(deleteLater()));
  libraryLog("libraw", "cut.raw: Unexpected end of file");
  qFatal("cannot go on");
}

// Starts this same test program with KV_EXIT_SCENARIO naming the scenario and checks the order in
// its stderr. indexOf gives -1 for a missing text, so the first check guards the two comparisons
// after it.
TEST(Log, AFatalMessageComesAfterTheLibraryLinesHeldBack) {
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KV_EXIT_SCENARIO"), QStringLiteral("LogFatalAfterTheLibraryLines"));
  child.setProcessEnvironment(env);
  child.start();
  ASSERT_TRUE(child.waitForFinished(30000));
  const QString err = QString::fromUtf8(child.readAllStandardError());
  const qsizetype qt = err.indexOf(QStringLiteral("QObject::connect: No such signal"));
  const qsizetype raw = err.indexOf(QStringLiteral("libraw: cut.raw: Unexpected end of file"));
  const qsizetype fatal = err.indexOf(QStringLiteral("cannot go on"));
  EXPECT_GE(qt, 0) << err.toStdString();
  EXPECT_GT(raw, qt) << err.toStdString();
  EXPECT_GT(fatal, raw) << err.toStdString();
}
