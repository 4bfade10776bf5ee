// Photos the save folder refused, through the application: one alert at a time, which a
// further refusal joins (its count grows); the refused photos stay held, "Try Again" once
// the folder is back saves each under the name any save gets ("_2" when it is taken,
// nothing replaced), and "Give Up" says how many were not saved.
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLabel>
#include <QListView>
#include <QTimer>

#include "app_fixture.h"
#include "ptp/cache/cache_save_queue.h"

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

}  // namespace failed_saves_test
