#pragma once
// Raw files made in code, laid out as cameras write them, for the preview tests of the
// still pane, the thumbnails and sharing: a Sony ARW whose sensor data is one byte a pixel,
// a RAF whose own JPEG is tiny but carries a larger EXIF thumbnail, and a CR3 whose only
// whole JPEG is the one in its preview box.
#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace rawfix {

inline QByteArray le16(uint16_t v) {
  QByteArray b(2, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
inline QByteArray le32(uint32_t v) {
  QByteArray b(4, '\0');
  qToLittleEndian(v, b.data());
  return b;
}
inline QByteArray be32(uint32_t v) {
  QByteArray b(4, '\0');
  qToBigEndian(v, b.data());
  return b;
}

// One little-endian IFD: (tag, type, count, value) entries, sorted as TIFF wants them; a
// SHORT value sits in the entry's first two bytes.
struct IfdEntry {
  uint16_t tag, type;
  uint32_t count, value;
};
inline QByteArray ifd(std::vector<IfdEntry> entries, uint32_t next = 0) {
  std::sort(entries.begin(), entries.end(), [](const IfdEntry& a, const IfdEntry& b) { return a.tag < b.tag; });
  QByteArray out = le16(uint16_t(entries.size()));
  for (const IfdEntry& e : entries) {
    out += le16(e.tag) + le16(e.type) + le32(e.count);
    out += e.type == 3 ? le16(uint16_t(e.value)) + le16(0) : le32(e.value);
  }
  return out + le32(next);
}
inline uint32_t ifdSize(size_t entries) { return uint32_t(2 + 12 * entries + 4); }

// A Sony ARW as the SLT-A55V writes it: IFD0 holds the make, the model, the preview JPEG
// pair (none when preview is empty) and a SubIFD whose sensor data, w x h bytes with
// compression 32767, is one byte a pixel and starts on a 4 KiB boundary. sensorByte(i)
// gives byte i of the sensor data (null: all zeros, as a download cut short and
// zero-filled to the declared end leaves it).
inline QByteArray sonyArw(int w, int h, const QByteArray& preview,
                          const std::function<uint8_t(size_t)>& sensorByte = {}) {
  const QByteArray make("SONY\0", 5), model("SLT-A55V\0", 9);
  const size_t ifd0Entries = preview.isEmpty() ? 4 : 6, subEntries = 10;
  const uint32_t subAt = 8 + ifdSize(ifd0Entries);
  const uint32_t makeAt = subAt + ifdSize(subEntries), modelAt = makeAt + uint32_t(make.size());
  const uint32_t previewAt = modelAt + uint32_t(model.size());
  const uint32_t sensorAt = (previewAt + uint32_t(preview.size()) + 4095) / 4096 * 4096;
  const uint32_t sensorBytes = uint32_t(w) * uint32_t(h);
  std::vector<IfdEntry> first = {{0x010F, 2, uint32_t(make.size()), makeAt},
                                 {0x0110, 2, uint32_t(model.size()), modelAt},
                                 {0x0112, 3, 1, 1},
                                 {0x014A, 4, 1, subAt}};
  if (!preview.isEmpty()) {
    first.push_back({0x0201, 4, 1, previewAt});
    first.push_back({0x0202, 4, 1, uint32_t(preview.size())});
  }
  const std::vector<IfdEntry> sub = {{0x00FE, 4, 1, 0},          {0x0100, 4, 1, uint32_t(w)},
                                     {0x0101, 4, 1, uint32_t(h)}, {0x0102, 3, 1, 8},
                                     {0x0103, 3, 1, 32767},       {0x0106, 3, 1, 32803},
                                     {0x0111, 4, 1, sensorAt},    {0x0115, 3, 1, 1},
                                     {0x0116, 4, 1, uint32_t(h)}, {0x0117, 4, 1, sensorBytes}};
  QByteArray out = QByteArray("II*\0", 4) + le32(8) + ifd(first) + ifd(sub) + make + model + preview;
  out.append(QByteArray(qsizetype(sensorAt) - out.size(), '\0'));
  QByteArray sensor(qsizetype(sensorBytes), '\0');
  if (sensorByte)
    for (size_t i = 0; i < sensorBytes; ++i) sensor[qsizetype(i)] = char(sensorByte(i));
  return out + sensor;
}

// A JPEG whose APP1 "Exif" segment, right after its SOI, carries `thumbnail` as IFD1's
// JPEG, as cameras store an EXIF thumbnail.
inline QByteArray withExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail) {
  const uint32_t ifd1At = 8 + ifdSize(1), thumbAt = ifd1At + ifdSize(2);
  QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + ifd({{0x0112, 3, 1, 1}}, ifd1At);
  tiff += ifd({{0x0201, 4, 1, thumbAt}, {0x0202, 4, 1, uint32_t(thumbnail.size())}}) + thumbnail;
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray app1("\xFF\xE1", 2);
  app1.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
  return jpeg.left(2) + app1 + body + jpeg.mid(2);
}

// A RAF: its header, then its own JPEG (which begins with an APP1 segment, as the format's
// rule wants), then `sensorBytes` of zeros where a camera puts the sensor data.
inline QByteArray raf(const QByteArray& ownJpeg, int sensorBytes = 4096) {
  QByteArray out("FUJIFILMCCD-RAW 0201FF383501", 28);
  out.append(QByteArray(148 - out.size(), '\0'));
  out.replace(84, 4, be32(148));
  out.replace(88, 4, be32(uint32_t(ownJpeg.size())));
  return out + ownJpeg + QByteArray(sensorBytes, '\0');
}

// A CR3 whose preview box comes first and whose track points at a full-size JPEG past the
// end of what arrived: the boxes the CR3 rule follows ("JPEG", "stsz", "free", "co64")
// are all there, the JPEG they name is not.
inline QByteArray cr3WithPreviewBoxOnly(const QByteArray& preview) {
  auto box = [](const char* type, const QByteArray& body) {
    return be32(uint32_t(8 + body.size())) + QByteArray(type, 4) + body;
  };
  QByteArray out = box("ftyp", QByteArray("crx \0\0\0\1crx isom", 16));
  out += box("uuid", QByteArray(16, '\x85') + box("PRVW", QByteArray(8, '\0') + preview));
  const QByteArray stsd = QByteArray(12, '\0') + QByteArray("JPEG", 4) + QByteArray(20, '\0');
  const QByteArray stsz = box("stsz", QByteArray(8, '\0') + be32(1) + be32(2'500'000));
  const QByteArray co64 = box("co64", QByteArray(4, '\0') + be32(1) + be32(0) + be32(40'000'000));
  out += box("moov", box("trak", stsd + stsz + box("free", QByteArray(4, '\0')) + co64));
  return out;
}

}  // namespace rawfix
