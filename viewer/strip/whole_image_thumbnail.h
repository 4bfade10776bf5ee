#pragma once
// What the strip makes of a whole image that reaches the pane: a thumbnail, and the
// orientation the pane shows the picture with. The thumbnail is kept as stored, unturned,
// as the device's own thumbnails are; the strip's cell turns it.
#include <QByteArray>

#include <cstdint>
#include <functional>

#include "model/photo_thumbnail.h"
#include "ptp/base/object_info.h"

struct WholeImageThumbnail {
  QByteArray bytes;         // empty when none can be made
  uint8_t orientation = 1;  // as the pane turns the picture (1..8)
};

// Any thread; a short task for the pool. makePhotoThumbnail's bytes, its decode waiting
// first for the pane's decode of the picture on screen.
WholeImageThumbnail makeWholeImageThumbnail(const QByteArray& data, const PtpObjectInfoStruct& record);

// The orientation the pane gives these bytes: the file's own, else the record's, else 1.
uint8_t wholeImageOrientation(const QByteArray& data, const PtpObjectInfoStruct& record);

// Tests: runs at the start of each strip task that makes a whole image's thumbnail, on the
// task's thread (a test holds the task there). Empty by default.
void setWholeImageThumbnailTaskHookForTesting(std::function<void()> hook);
void runWholeImageThumbnailTaskHook();
