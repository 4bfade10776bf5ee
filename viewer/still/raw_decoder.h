#pragma once
// Raw decoding through LibRaw (the thread-safe build), one decode at a time in the
// process. The pixels come out as stored (no flip): the caller turns them.
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

struct RawDecodeOutcome {
  QImage image;                 // Format_RGB32, as stored; null on failure or cancel
  QSize fullSize;               // the full output size, as stored
  bool reduced = false;         // a half-size decode
  bool opened = false;          // LibRaw read the file's properties
  uint8_t fileOrientation = 0;  // the file's own orientation (1..8), 0 when unknown
  bool sensorDataMissing = false;  // opened, but the sensor data is not (wholly) in the bytes
  bool cancelled = false;
  QString error;
};

// halfSize: LibRaw's half-size decode (no demosaicing, a quarter of the pixels). A sensor
// larger than maxRawPixels is refused before unpacking. previewInstead is asked, before
// unpacking, when blocks sampled across the last quarter of the declared sensor data are
// all zeros (a download cut short, often inside the sensor data, and zero-filled to its
// declared end, which some codings unpack without complaint into a picture black where
// the zeros are): true when the caller has a better picture, and the
// decode stops there with sensorDataMissing set; false (or none given) decodes as usual.
RawDecodeOutcome decodeRaw(std::span<const uint8_t> data, bool halfSize, qint64 maxRawPixels,
                           const std::atomic<bool>& cancel, const std::function<bool()>& previewInstead = {});
