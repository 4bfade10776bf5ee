#pragma once
// The image reader's properties of image 0 of some bytes, in ImageIO's dictionary shape,
// read with Exiv2. Exiv2 tells the file type from the content, so ImageIO's type hint has
// no counterpart here. Nullopt when the bytes are no image the reader knows, hold no
// metadata, or the reader fails on them.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/exif_properties.h"

std::optional<ExifProperties> exifImageSourceProperties(std::span<const uint8_t> data);

// The thumbnail the bytes' EXIF embeds (IFD1, as cameras write it in a JPEG and in most
// TIFF-based raws), at most kExifThumbnailMaxBytes; empty when there is none.
constexpr size_t kExifThumbnailMaxBytes = 4u * 1024u * 1024u;
std::vector<uint8_t> exifEmbeddedThumbnail(std::span<const uint8_t> data);
