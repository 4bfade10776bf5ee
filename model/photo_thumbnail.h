#pragma once
// The thumbnail the viewer makes of a photo that came whole without one (the strip, Load
// Session), and makes again the same way of a device's photo to tell whether a thumbnail it
// made shows that photo: the same bytes give the same thumbnail.
#include <QByteArray>

#include <cstdint>
#include <functional>

#include "ptp/base/object_info.h"

// Longer side of a thumbnail made by decoding the whole image.
constexpr int kWholeImageThumbnailPixels = 240;

// Any thread. The usable embedded preview (for a raw, one that reads as an image), else a
// scaled decode of the image itself, written as a JPEG; empty when none can be made.
// previewOrientation (when given) receives the orientation entry beside the preview found,
// 0 when none was. beforeDecode runs before a decode, not before a preview is taken.
QByteArray makePhotoThumbnail(const QByteArray& data, const PtpObjectInfoStruct& record,
                              uint8_t* previewOrientation = nullptr, const std::function<void()>& beforeDecode = {});
