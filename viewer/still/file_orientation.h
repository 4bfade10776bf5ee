#pragma once
// The EXIF orientation a file records, as the still pane, its thumbnails and the strip
// read it. The reader hands any number over (a DOUBLE or a huge RATIONAL tag is as
// valid to it as a SHORT), so the value is range-checked before it becomes an integer.
#include <cstdint>
#include <span>

// 1..8 when value is exactly one of them; 0 (none) for anything else, NaN and infinities
// included.
uint8_t orientationFromValue(double value);

// The orientation in the file's own properties; 0 when it has none or an invalid one.
uint8_t fileOrientation(std::span<const uint8_t> data);
