// The program itself, twice on one user's folders: a second launch while the first runs says
// that the viewer is already running and ends, touching none of the files of the cache or
// save folder (temporaries, which a load would sweep, among them); a viewer killed with SIGKILL
// leaves nothing that keeps the next launch out. Under Xvfb, the second launch's alert is
// on screen and Return answers it. A viewer killed while a thread of its own is held in a
// save folder that does not answer lingers, its lock with it: the next launch is told that
// it does not answer, never to use its window.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <thread>

#include "app/single_instance.h"
#include "ptp/base/timing.h"
#include "support/hung_folder.h"
#include "x_session.h"

namespace {

using namespace xtest;

// A user's home who chose the save folder before (its own, or the one given); viewers
// started on it, killed at the end.
class ViewerHome {
 public:
  explicit ViewerHome(const QString& saveFolder = QString()) : saved_(saveFolder) {
    if (saved_.isEmpty()) saved_ = home_.path() + QStringLiteral("/Saved");
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      const QString d = home_.path() + QStringLiteral("/") + QString::fromLatin1(var).toLower();
      QDir().mkpath(d);
      QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      env_.insert(QString::fromLatin1(var), d);
    }
    QDir().mkpath(saved());
    QDir().mkpath(cache());
    {
      QSettings settings(env_.value("XDG_CONFIG_HOME") + QStringLiteral("/Korvalume/korvalume-viewer.conf"),
                         QSettings::IniFormat);
      settings.setValue(QStringLiteral("SaveFolderPath"), saved());
      settings.setValue(QStringLiteral("SandboxBookmark"), saved().toUtf8());
    }
    env_.insert(QStringLiteral("HOME"), home_.path());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing here connects; a device named keeps any look-up off the network.
    env_.insert(QStringLiteral("KORVALUME_DEVICE"), QStringLiteral("127.0.0.1:9"));
    // The processes are killed: their end is looked at by other tests.
    env_.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  }
  ~ViewerHome() {
    for (auto& p : viewers_) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(10000);
    }
  }

  QString saved() const { return saved_; }
  QString documents() const { return home_.path() + QStringLiteral("/Documents"); }
  QString cache() const { return documents() + QStringLiteral("/Cache"); }

  // A viewer on this home: offscreen, or on the display whose environment is given.
  QProcess& start(const std::optional<QProcessEnvironment>& display = std::nullopt) {
    QProcessEnvironment env = display.value_or(QProcessEnvironment::systemEnvironment());
    for (const QString& k : env_.keys()) env.insert(k, env_.value(k));
    if (display) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    auto& p = viewers_.emplace_back(std::make_unique<QProcess>());
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(viewerProgram(), {});
    return *p;
  }

 private:
  QTemporaryDir home_;
  QString saved_;
  QProcessEnvironment env_;
  std::vector<std::unique_ptr<QProcess>> viewers_;
};

// A file that no writer holds, as a crash leaves it: the next load removes it.
void leaveCrashTemporary(const QString& folder) {
  QFile f(folder + QStringLiteral("/.kvtmp.Crash1"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("half a photo");
}

// The viewer on this home has loaded its cache: the temporary left for it has gone.
bool loadedPast(const QString& folder, QProcess& viewer) {
  return pollUntil([&] {
    return viewer.state() == QProcess::NotRunning || !QFileInfo::exists(folder + QStringLiteral("/.kvtmp.Crash1"));
  }) && viewer.state() != QProcess::NotRunning;
}

// Every file and folder under `root` as it is: its bytes, and which file it is (written
// aside and renamed into place, it is another) and when it was last written.
struct Entry {
  QByteArray bytes;
  ino_t inode = 0;
  long long modifiedNs = 0;
  bool operator==(const Entry&) const = default;
};
std::map<QString, Entry> contentsOf(const QString& root) {
  std::map<QString, Entry> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    Entry e;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
      e.inode = st.st_ino;
      e.modifiedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
    QFile f(path);
    if (QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly)) e.bytes = f.readAll();
    out[path.mid(root.size())] = e;
  }
  return out;
}

std::string names(const std::map<QString, Entry>& m) {
  std::string s;
  for (const auto& [k, v] : m) s += k.toStdString() + " ";
  return s;
}

TEST(SingleInstance, ASecondLaunchOnTheSameFoldersSaysSoAndEndsTouchingNothing) {
  if (!QFileInfo(viewerProgram()).isExecutable()) GTEST_SKIP() << "no program at " << viewerProgram().toStdString();
  ViewerHome home;
  leaveCrashTemporary(home.cache());
  leaveCrashTemporary(home.saved());
  QProcess& first = home.start();
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(loadedPast(home.cache(), first)) << "the first viewer never loaded its cache";
  // The save folder's temporaries are swept apart from the cache's, later.
  ASSERT_TRUE(loadedPast(home.saved(), first)) << "the first viewer never swept its save folder";

  // What the folders hold while the first runs: a photo saved, and in both folders a
  // temporary that no writer holds, which a second load would remove.
  for (const QString& file : {home.saved() + QStringLiteral("/IMG_0001.JPG"), home.saved() + QStringLiteral("/.kvtmp.Flight"),
                              home.cache() + QStringLiteral("/#kvtmp.Flight")}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bytes of a photo");
  }
  const auto documentsBefore = contentsOf(home.documents()), savedBefore = contentsOf(home.saved());

  QProcess& second = home.start();
  ASSERT_TRUE(second.waitForStarted(10000));
  ASSERT_TRUE(second.waitForFinished(30000)) << "the second launch did not end";
  const QString said = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), kExitAlreadyRunning);
  EXPECT_TRUE(said.contains(QStringLiteral("Korvalume Viewer is already running."))) << said.toStdString();
  EXPECT_TRUE(said.contains(home.cache())) << said.toStdString();

  const auto documentsAfter = contentsOf(home.documents()), savedAfter = contentsOf(home.saved());
  EXPECT_EQ(documentsAfter, documentsBefore) << names(documentsBefore) << "-> " << names(documentsAfter);
  EXPECT_EQ(savedAfter, savedBefore) << names(savedBefore) << "-> " << names(savedAfter);
  EXPECT_EQ(first.state(), QProcess::Running) << "the first viewer ended";
}

TEST(SingleInstance, AViewerKilledWithSigkillDoesNotKeepTheNextLaunchOut) {
  if (!QFileInfo(viewerProgram()).isExecutable()) GTEST_SKIP() << "no program at " << viewerProgram().toStdString();
  ViewerHome home;
  leaveCrashTemporary(home.cache());
  QProcess& first = home.start();
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(loadedPast(home.cache(), first)) << "the first viewer never loaded its cache";
  first.kill();  // SIGKILL: nothing of its own runs at the end
  ASSERT_TRUE(first.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(home.cache() + QStringLiteral("/") + QString::fromLatin1(kInstanceLockName)));

  // The next launch runs, and so loads its cache.
  leaveCrashTemporary(home.cache());
  QProcess& next = home.start();
  ASSERT_TRUE(next.waitForStarted(10000));
  EXPECT_TRUE(loadedPast(home.cache(), next))
      << "the next launch ended (" << next.exitCode() << "): " << next.readAllStandardError().toStdString();
}

TEST(SingleInstance, ALaunchAfterAViewerKilledWhileItsSaveFolderHangsIsNeverToldToUseItsWindow) {
  if (!QFileInfo(viewerProgram()).isExecutable()) GTEST_SKIP() << "no program at " << viewerProgram().toStdString();
  // Hangs once armed, at the first call of any kind: the launch's look at the kept folder.
  kvtest::HungFolder hung(kvtest::HungFolder::At::Any, std::string(), std::chrono::seconds(60), false);
  if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse): the folder cannot be hung";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(hung.backing() + "/Saved")));
  ViewerHome home(QString::fromStdString(hung.path() + "/Saved"));
  hung.arm();
  QProcess& first = home.start();
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(hung.waitHung()) << "the viewer never looked at its save folder";
  // Its window answers: a launch now is told to use it.
  {
    QProcess& second = home.start();
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second launch did not end";
    const std::string said = second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), kExitAlreadyRunning);
    EXPECT_NE(said.find("Use its window"), std::string::npos) << said;
  }
  first.kill();  // SIGKILL: its thread held in the folder keeps the process, and its lock
  EXPECT_FALSE(first.waitForFinished(300)) << "the killed viewer ended: nothing was held in its folder";

  QProcess& next = home.start();
  ASSERT_TRUE(next.waitForFinished(30000)) << "the launch after the kill did not end";
  const std::string said = next.readAllStandardError().toStdString();
  EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(next.exitCode(), kExitAlreadyRunning);
  EXPECT_EQ(said.find("Use its window"), std::string::npos) << said;
  EXPECT_EQ(said.find("is already running"), std::string::npos) << said;
  EXPECT_NE(said.find("does not answer"), std::string::npos) << said;
  EXPECT_NE(said.find(home.cache().toStdString()), std::string::npos) << said;

  // Once the folder answers, the killed viewer is gone, and the next launch runs.
  hung.release();
  ASSERT_TRUE(first.waitForFinished(30000)) << "the killed viewer lingers after its folder answered";
  QProcess& last = home.start();
  ASSERT_TRUE(last.waitForStarted(10000));
  EXPECT_FALSE(last.waitForFinished(1000)) << "the launch after the end did not run: " << last.readAllStandardError().toStdString();
}

// The alert as the user sees it under X; Return answers it and the launch ends.
TEST(SingleInstance, UnderXTheSecondLaunchShowsItsAlertAndEndsWhenItIsAnswered) {
  KV_SKIP_WITHOUT_X_TOOLS(false);
  XDisplay x;
  ASSERT_TRUE(x.start(false)) << "the virtual display did not start";
  ViewerHome home;
  leaveCrashTemporary(home.cache());
  QProcess& first = home.start();
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(loadedPast(home.cache(), first)) << "the first viewer never loaded its cache";

  QProcess& second = home.start(x.environment());
  ASSERT_TRUE(second.waitForStarted(10000));
  std::optional<XWindow> alert;
  ASSERT_TRUE(pollUntil([&] {
    const std::vector<XWindow> shown = windowsOf(x, second.processId());
    if (!shown.empty()) alert = shown.front();
    return alert.has_value() || second.state() == QProcess::NotRunning;
  }) && alert) << "no alert on screen: " << second.readAllStandardError().toStdString();
  EXPECT_EQ(windowsOf(x, second.processId()).size(), 1u) << "more than the alert is on screen";
  snapshot(x, QStringLiteral("already-running"));
  focus(x, alert->id, false);
  // The alert takes keys only once it has been up for its guard (a key meant for the window
  // before it answers nothing): the user's Return comes after that.
  std::this_thread::sleep_for(timing().alertKeyGuard.load() + std::chrono::milliseconds(100));
  x.run("xdotool", {"key", "--clearmodifiers", "Return"});
  ASSERT_TRUE(second.waitForFinished(30000)) << "Return did not answer the alert";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), kExitAlreadyRunning);
  EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
