// Refused photos held while the save folder comes back, through the application: a photo
// saved once the folder writes again takes the held ones with it (the alert then names none
// as held), and a held photo is given up only when the held ones alone need more room than
// the bound, which the alert tells at once, in words that say where it is and is not, also
// when the alert is answered before its text could say so.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QThread>

#include "app_fixture.h"
#include "ptp/cache/cache_save_queue.h"

namespace held_photos_test {

using namespace apptest;

// The alert's message: its one label in the regular weight (the title is bold, the logo small).
QString alertMessage(QWidget* alert) {
  for (QLabel* label : alert->findChildren<QLabel*>())
    if (!label->font().bold() && label->maximumSize() != QSize(24, 24) && !label->text().isEmpty())
      return label->text();
  return QString();
}

// Every alert's message, for a failure's text.
std::string shownAlerts() {
  std::string all;
  for (QWidget* a : kvtest::visibleAlerts()) all += "[" + alertMessage(a).toStdString() + "] ";
  return all;
}

QWidget* alertSaying(const QString& text) {
  for (QWidget* a : kvtest::visibleAlerts())
    if (alertMessage(a).contains(text)) return a;
  return nullptr;
}

// A JPEG of `size` bytes: a small picture, then padding after its end (a camera's maker notes
// and preview make a photo this large).
devsim::Bytes photoOfSize(uint32_t id, size_t size) {
  devsim::Bytes jpeg = jpegBytes(QColor::fromHsv(int(id * 40 % 360), 200, 220));
  jpeg.resize(std::max(size, jpeg.size()), uint8_t(id));
  return jpeg;
}

class HeldPhotos : public App {
 protected:
  void TearDown() override {
    cacheGiveUpRefusedSaves();
    cacheSetSaveQueueBound(0);
    App::TearDown();
  }

  std::unique_ptr<AppDelegate> connected() {
    startDevice(2);
    device = std::make_unique<DeviceOverride>("127.0.0.1:" + std::to_string(sim->port()));
    auto delegate = launch();
    pressConnect(*delegate);
    EXPECT_TRUE(kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; }));
    return delegate;
  }

  void push(uint32_t id, const QString& name, size_t size) {
    const devsim::Bytes photo = photoOfSize(id, size);
    PtpObjectInfoStruct r{};
    r.objectId = id;
    r.objectFormat = 0x3801;
    r.objectCompressedSize = static_cast<uint32_t>(photo.size());
    objectInfoSetFileName(r, name.toStdString());
    devsim::Bytes record(kObjectInfoBytes);
    std::memcpy(record.data(), &r, kObjectInfoBytes);
    ASSERT_TRUE(sim->sendFrame(15, devsim::makeRelayBody(176, record, kObjectInfoBytes)) && sim->pushPtp(2, 0x1009, photo));
  }

  bool savedWithItsBytes(uint32_t id, const QString& name, size_t size) {
    QFile f(save + "/" + name);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const devsim::Bytes sent = photoOfSize(id, size);
    return f.readAll() == QByteArray(reinterpret_cast<const char*>(sent.data()), qsizetype(sent.size()));
  }

  std::unique_ptr<DeviceOverride> device;
};

TEST_F(HeldPhotos, AHeldPhotoIsSavedOnceTheFolderWritesAgainAndOneGivenUpForRoomIsToldAsLost) {
  auto delegate = connected();
  cacheSetSaveQueueBound(40000);
  const QString away = save + "-away";

  // A large photo refused and held; the folder comes back and a new photo arrives before
  // anyone clicks Try Again. Together they pass the bound, yet the held one is not given up:
  // the new photo's save shows the folder writes, and the held one is saved after it.
  ASSERT_TRUE(QDir().rename(save, away));
  push(1, QStringLiteral("BIG_1.JPG"), 30000);
  ASSERT_TRUE(kvtest::waitUntil([] { return alertSaying(QStringLiteral("1 photo is held until then: BIG_1.JPG")); }));
  ASSERT_TRUE(QDir().rename(away, save));
  push(2, QStringLiteral("IMG_2.JPG"), 20000);
  ASSERT_TRUE(kvtest::waitUntil([&] { return QDir(save).entryList(QDir::Files).size() == 2; }));
  EXPECT_TRUE(savedWithItsBytes(1, QStringLiteral("BIG_1.JPG"), 30000));
  EXPECT_TRUE(savedWithItsBytes(2, QStringLiteral("IMG_2.JPG"), 20000));
  // Nothing held, so no alert names a photo as held.
  EXPECT_TRUE(kvtest::waitUntil([] { return cacheRefusedSaves().empty() && !alertSaying(QStringLiteral("held")); }))
      << shownAlerts();

  // The folder goes again: two photos whose bytes alone pass the bound. The older is given
  // up for the newer, and the alert says so as it names the one still held.
  ASSERT_TRUE(QDir().rename(save, away));
  push(3, QStringLiteral("IMG_3.JPG"), 25000);
  push(4, QStringLiteral("IMG_4.JPG"), 25000);
  QWidget* alert = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return (alert = alertSaying(QStringLiteral("1 photo is held until then: IMG_4.JPG."))) != nullptr &&
           alertMessage(alert).contains(QStringLiteral("1 photo refused earlier was given up"));
  })) << shownAlerts();
  const QString text = alertMessage(alert);
  EXPECT_FALSE(text.contains(QStringLiteral("IMG_3.JPG"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("It is not in the save folder. While the device still holds it"))) << text.toStdString();
  EXPECT_EQ(cacheRefusedSaves(), (std::vector<std::string>{"IMG_4.JPG"}));

  // Given up, the last one is told as lost too, in the same words.
  ASSERT_TRUE(kvtest::clickButton(alert, QStringLiteral("Give Up")));
  QWidget* note = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (note = alertSaying(QStringLiteral("1 photo was not saved."))) != nullptr; }));
  EXPECT_TRUE(alertMessage(note).contains(QStringLiteral("It is not in the save folder. While the device still holds "
                                                         "it")))
      << alertMessage(note).toStdString();
  ASSERT_TRUE(kvtest::clickButton(note, QStringLiteral("OK")));

  // A loss that comes while the alert is up and is answered before its text could say so:
  // the answer covers what the user read, and the loss is told after it.
  push(5, QStringLiteral("IMG_5.JPG"), 25000);
  ASSERT_TRUE(kvtest::waitUntil([&] { return (alert = alertSaying(QStringLiteral("1 photo is held until then: IMG_5.JPG."))) != nullptr; }));
  const size_t lostBefore = cacheRefusedSavesLost();
  push(6, QStringLiteral("IMG_6.JPG"), 25000);
  // The GUI thread turns no event meanwhile: the alert's update waits behind the answer.
  for (int i = 0; i < 30000 && cacheRefusedSavesLost() == lostBefore; ++i) QThread::msleep(1);
  ASSERT_EQ(cacheRefusedSavesLost(), lostBefore + 1);
  ASSERT_TRUE(alertSaying(QStringLiteral("1 photo is held until then: IMG_5.JPG.")) == alert);
  SYFlatButton* tryAgain = nullptr;
  for (SYFlatButton* b : alert->findChildren<SYFlatButton*>())
    if (b->title() == QStringLiteral("Try Again")) tryAgain = b;
  ASSERT_NE(tryAgain, nullptr);
  emit tryAgain->action(tryAgain);  // the click, before any queued event runs
  EXPECT_TRUE(kvtest::waitUntil([] { return alertSaying(QStringLiteral("1 photo refused earlier was given up")); }))
      << shownAlerts();
  ASSERT_TRUE(QDir().rename(away, save));
  visibleWindow(kCameraWindow)->close();
}

}  // namespace held_photos_test
