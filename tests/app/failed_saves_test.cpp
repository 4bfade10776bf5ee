// Photos the save folder refused, through the application: one alert at a time, which a
// further refusal joins (its count grows); the refused photos stay held, "Try Again" once
// the folder is back saves each under the name any save gets ("_2" when it is taken,
// nothing replaced), and "Give Up" says how many were not saved and what a click on one
// brings back, which is what it brings.
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLabel>
#include <QTimer>

#include "app_fixture.h"
#include "ptp/cache/cache_save_queue.h"
#include "tools/devsim/demo.h"
#include "tools/devsim/demo_images.h"

namespace failed_saves_test {

using namespace apptest;

// The alert's message: its one label in the regular weight (the title is bold, the logo small).
QString alertMessage(QWidget* alert) {
  for (QLabel* label : alert->findChildren<QLabel*>())
    if (!label->font().bold() && label->maximumSize() != QSize(24, 24) && !label->text().isEmpty())
      return label->text();
  return QString();
}

// The one alert up whose message holds `text`, or null.
QWidget* alertSaying(const QString& text) {
  for (QWidget* a : kvtest::visibleAlerts())
    if (alertMessage(a).contains(text)) return a;
  return nullptr;
}

class FailedSaves : public App {
 protected:
  void TearDown() override {
    cacheGiveUpRefusedSaves();
    App::TearDown();
  }

  // Connected, the camera window up, the most alerts ever up at once counted from now on.
  std::unique_ptr<AppDelegate> connected() {
    startDevice(2);
    device = std::make_unique<DeviceOverride>("127.0.0.1:" + std::to_string(sim->port()));
    auto delegate = launch();
    pressConnect(*delegate);
    EXPECT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; }));
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [this] { mostAlerts = std::max(mostAlerts, kvtest::visibleAlerts().size()); });
    watch.start();
    return delegate;
  }

  void push(uint32_t first, uint32_t last) {
    for (uint32_t id = first; id <= last; ++id)
      ASSERT_TRUE(pushPhoto(*sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id))));
  }

  std::unique_ptr<DeviceOverride> device;
  QTimer watch;
  size_t mostAlerts = 0;
};

TEST_F(FailedSaves, ABurstIntoAMissingFolderIsOneAlertThatGrowsAndTryAgainSavesEachUnderAFreeName) {
  auto delegate = connected();
  const QString away = save + "-away";
  ASSERT_TRUE(QDir().rename(save, away));
  push(1, 4);
  QWidget* alert = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (alert = alertSaying(QStringLiteral("4 photos are held"))) != nullptr; }));
  push(5, 10);  // while it is up
  ASSERT_TRUE(kvtest::waitUntil([&] { return alertSaying(QStringLiteral("10 photos are held")) != nullptr; }));
  EXPECT_EQ(mostAlerts, 1u) << "a refusal while the alert was up opened another";
  const QString text = alertMessage(alert);
  EXPECT_TRUE(text.startsWith(QStringLiteral("The save folder cannot be written"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("IMG_1.JPG, IMG_2.JPG, IMG_3.JPG, IMG_4.JPG, IMG_5.JPG, IMG_6.JPG and 4 more")))
      << text.toStdString();

  // The folder is back, with someone else's file where a refused photo's name would go.
  ASSERT_TRUE(QDir().rename(away, save));
  QFile other(save + "/IMG_3.JPG");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("someone else's");
  other.close();
  ASSERT_TRUE(kvtest::clickButton(alert, QStringLiteral("Try Again")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return QDir(save).entryList(QDir::Files).size() == 11; }));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  QFile kept(save + "/IMG_3.JPG");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("someone else's"));
  // Each photo's own bytes, as pushPhoto made them.
  for (uint32_t id = 1; id <= 10; ++id) {
    const QString name = id == 3 ? QStringLiteral("IMG_3_2.JPG") : QStringLiteral("IMG_%1.JPG").arg(id);
    const devsim::Bytes sent = jpegBytes(QColor::fromHsv(int(id * 40 % 360), 200, 220));
    QFile f(save + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size())))
        << name.toStdString();
  }
  EXPECT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlerts().empty(); }));
  EXPECT_EQ(mostAlerts, 1u);
  visibleWindow(kCameraWindow)->close();
}

TEST_F(FailedSaves, AnAlertThatGrowsWithItsListStaysWholeAndCentredWhereItWas) {
  auto delegate = connected();
  const QString away = save + "-away";
  ASSERT_TRUE(QDir().rename(save, away));
  push(1, 1);
  QWidget* alert = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (alert = alertSaying(QStringLiteral("1 photo is held"))) != nullptr; }));
  const QPoint centre = alert->frameGeometry().center();
  const int first = alert->height();
  push(2, 46);  // while it is up
  ASSERT_TRUE(kvtest::waitUntil([&] { return alertSaying(QStringLiteral("46 photos are held")) != nullptr; }));
  EXPECT_GT(alert->height(), first);
  EXPECT_GE(alert->height(), alert->layout()->totalHeightForWidth(alert->width())) << "the text is cut";
  EXPECT_LE((alert->frameGeometry().center() - centre).manhattanLength(), 2)
      << "it grew off its centre, to " << alert->frameGeometry().center().y() << " from " << centre.y();
  ASSERT_TRUE(QDir().rename(away, save));
  ASSERT_TRUE(kvtest::clickButton(alert, QStringLiteral("Try Again")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return QDir(save).entryList(QDir::Files).size() == 46; }));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  visibleWindow(kCameraWindow)->close();
}

TEST_F(FailedSaves, GivingThemUpSaysHowManyAreLostInWordsForOneAndForMore) {
  auto delegate = connected();
  const QString away = save + "-away";
  ASSERT_TRUE(QDir().rename(save, away));
  struct Case {
    uint32_t first, last;
    QString held, lost;
  };
  for (const Case& c : {Case{1, 1, "1 photo is held", "1 photo was not saved."},
                        Case{2, 4, "3 photos are held", "3 photos were not saved."}}) {
    SCOPED_TRACE(c.held.toStdString());
    push(c.first, c.last);
    QWidget* alert = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] { return (alert = alertSaying(c.held)) != nullptr; }));
    ASSERT_TRUE(kvtest::clickButton(alert, QStringLiteral("Give Up")));
    QWidget* note = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] { return (note = alertSaying(c.lost)) != nullptr; }));
    ASSERT_TRUE(kvtest::clickButton(note, QStringLiteral("OK")));
    EXPECT_TRUE(cacheRefusedSaves().empty());
  }
  // Given up is gone: the folder back, nothing of them is written.
  ASSERT_TRUE(QDir().rename(away, save));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  EXPECT_TRUE(QDir(save).entryList(QDir::Files).isEmpty());
  visibleWindow(kCameraWindow)->close();
}

// A raw and a JPEG refused and given up; the folder back; each clicked in the strip while
// the device still holds it. The note said what a click brings back, and that is what comes:
// the JPEG itself, and of the raw its preview alone, never the raw file.
TEST_F(FailedSaves, AClickOnAPhotoGivenUpBringsBackWhatTheNoteSays) {
  auto delegate = connected();
  const devsim::DemoShot raw = devsim::makeDemoShot(55, 4, 1766000000), jpeg = devsim::makeDemoShot(55, 0, 1766000010);
  ASSERT_TRUE(raw.isRaw());
  ASSERT_FALSE(jpeg.isRaw());
  const QString away = save + "-away";
  ASSERT_TRUE(QDir().rename(save, away));
  for (const devsim::DemoShot* s : {&raw, &jpeg}) {
    sim->addObject(s->handle, s->file);
    sim->setObjectInfo(s->handle, devsim::objectInfoDataset(s->record()));
    if (s->isRaw()) sim->addExtractedJpeg(s->handle, s->jpeg);
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, devsim::Demo::relayedRecord(s->record(), 2))));
    ASSERT_TRUE(sim->pushPtp(2, 0x100A, s->thumbnail));
    ASSERT_TRUE(sim->pushPtp(2, 0x1009, s->file));
  }
  QWidget* alert = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (alert = alertSaying(QStringLiteral("2 photos are held"))) != nullptr; }));
  ASSERT_TRUE(kvtest::clickButton(alert, QStringLiteral("Give Up")));
  QWidget* note = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (note = alertSaying(QStringLiteral("2 photos were not saved."))) != nullptr; }));
  const QString told = alertMessage(note);
  ASSERT_TRUE(kvtest::clickButton(note, QStringLiteral("OK")));
  ASSERT_TRUE(QDir().rename(away, save));

  auto clickOn = [](const std::string& name) { return clickStripRow(name); };
  auto fileIs = [&](const std::string& name, const devsim::Bytes& bytes) {
    QFile f(save + "/" + QString::fromStdString(name));
    return f.open(QIODevice::ReadOnly) &&
           f.readAll() == QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  };
  // The raw first: the JPEG, the last to come, is the one selected, and a click on the
  // selected one takes its selection away.
  ASSERT_TRUE(clickOn(raw.fileName));
  EXPECT_TRUE(kvtest::waitUntil([&] { return fileIs(raw.fileName + ".ext.jpg", raw.jpeg); }, 60s))
      << "the raw's preview did not come";
  ASSERT_TRUE(clickOn(jpeg.fileName));
  EXPECT_TRUE(kvtest::waitUntil([&] { return fileIs(jpeg.fileName, jpeg.file); }, 60s)) << "the JPEG did not come back";
  ASSERT_TRUE(cacheWaitForSaves(60s));
  QStringList expected{QString::fromStdString(jpeg.fileName), QString::fromStdString(raw.fileName + ".ext.jpg")};
  expected.sort();
  EXPECT_EQ(QDir(save).entryList(QDir::Files, QDir::Name), expected) << "the raw file itself came back, or something else";
  // What the note said of it.
  EXPECT_TRUE(told.contains(QStringLiteral("a click on one in the strip brings it back: a JPEG itself, but of a raw "
                                           "only its preview, not the raw file.")))
      << told.toStdString();
  visibleWindow(kCameraWindow)->close();
}

}  // namespace failed_saves_test
