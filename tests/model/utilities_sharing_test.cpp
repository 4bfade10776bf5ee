// A raw shared as its extracted JPEG: the preview the still pane shows for it, taken out of
// the cached object and kept as the record's ".ext.jpg".
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include "model/utilities.h"
#include "platform/paths.h"
#include "ptp/base/filetypes.h"
#include "ptp/cache/cache.h"
#include "tests/model/raw_fixtures.h"

namespace sharingtest {

// Builds a record with the id, format, size and name set and every other field zero.
PtpObjectInfoStruct rawRecord(const std::string& name, uint32_t handle, uint16_t format, size_t size) {
  PtpObjectInfoStruct r{};
  r.objectId = handle;
  r.objectFormat = format;
  r.objectCompressedSize = uint32_t(size);
  objectInfoSetFileName(r, name);
  return r;
}

// Encodes an image as JPEG in memory.
QByteArray jpegOf(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  return out;
}

QImage flat(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// KV_TESTDATA_DIR in the environment overrides the compiled-in directory. A missing file gives an
// empty array, which makes the test skip.
QByteArray realFile(const char* name) {
  QFile f(qEnvironmentVariable("KV_TESTDATA_DIR", QStringLiteral(KV_TESTDATA_DIR)) + "/real/" + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UtilitiesSharing : public ::testing::Test {
 protected:
  // The cache folder sits under the temporary documents directory and the save folder under
  // root/Photos. cacheLoad must report 1 before any store.
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    Paths::setDocumentsDirectory(root.path());
    QDir().mkpath(Utilities::cacheFolderPath());
    save = root.path() + "/Photos";
    QDir().mkpath(save);
    ASSERT_EQ(cacheLoad(Utilities::cacheFolderPath().toUtf8().constData(), save.toUtf8().constData()), 1);
  }
  void TearDown() override {
    cacheLoad(nullptr, nullptr);
    Paths::setDocumentsDirectory(QString());
  }
  QTemporaryDir root;
  QString save;
};

}  // namespace sharingtest

using namespace sharingtest;

TEST_F(UtilitiesSharing, ARawsExtractedJpegIsThePreviewThePaneShows) {
  const QByteArray cr2 = realFile("canon_powershot_s90_header.cr2");
  if (cr2.isEmpty()) GTEST_SKIP() << "no real camera files";
  struct Case {
    const char* name;
    const char* fileName;
    uint16_t format;
    QByteArray data;
    QSize size;  // of the shared JPEG
  };
  const Case cases[] = {
      // The strip its rule names lies past the 50 KiB; its thumbnail pair is inside.
      {"an S90 CR2 cut before its preview strip", "IMG_0001.CR2", kFormatCr2, cr2, {160, 120}},
      {"a CR3 whose track JPEG never arrived", "IMG_0002.CR3", kFormatCr3,
       rawfix::cr3WithPreviewBoxOnly(jpegOf(flat(480, 320, Qt::darkCyan))), {480, 320}},
      {"a RAF whose own JPEG is tiny", "DSCF0003.RAF", kFormatRaf,
       rawfix::raf(rawfix::withExifThumbnail(jpegOf(flat(8, 8, Qt::white)), jpegOf(flat(160, 120, Qt::red)))),
       {160, 120}},
  };
  // Each case gets its own handle (41, 42, 43), so no cached object replaces another.
  uint32_t handle = 40;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const PtpObjectInfoStruct r = rawRecord(k.fileName, ++handle, k.format, size_t(k.data.size()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(k.data.constData());
    // The object must be in the cache first: the shared JPEG is taken out of the stored bytes.
    ASSERT_TRUE(cacheStoreObject(r, std::span(bytes, size_t(k.data.size()))));
    const QByteArray shared = Utilities::getImageForSharing(&r, true, false);
    // Sizes are compared as "W x H" strings so a mismatch prints readably. For the RAF, the
    // expected 160x120 means the 8x8 JPEG is not the one chosen.
    const QSize size = QImage::fromData(shared).size();
    EXPECT_EQ(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString(),
              QStringLiteral("%1 x %2").arg(k.size.width()).arg(k.size.height()).toStdString());
    const auto extracted = cacheExtractedJpegPath(r);
    EXPECT_TRUE(extracted.has_value()) << "kept as the record's extracted JPEG";
    if (!extracted) continue;
    QFile kept(QString::fromStdString(*extracted));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The kept file must hold exactly the bytes that were shared.
    EXPECT_EQ(kept.readAll(), shared);
  }
}
