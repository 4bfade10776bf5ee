// A cut-off raw through the EXIF reader: what the image reader says about it is a library
// line in our log, shown only when asked for, never text on the user's terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/exif_reader.h"
#include "support/log_capture.h"
#include "tools/devsim/demo_images.h"

TEST(ExifLibraryLog, ACutOffRawPrintsNothingAndTheReadersWarningsAreLibraryLines) {
  kvtest::OurLog log;
  // The demo's TIFF-based raws (a CR2, then the other makers'), cut where a transfer that
  // broke off would end them: their strips and sub-directories now point past the end.
  for (uint32_t index : {4u, 9u, 14u}) {
    const devsim::DemoShot shot = devsim::makeDemoShot(1, index, 1797000000);
    SCOPED_TRACE(shot.fileName);
    ASSERT_TRUE(shot.isRaw());
    const std::vector<uint8_t> cut(shot.file.begin(), shot.file.begin() + std::ptrdiff_t(shot.file.size() / 3));
    for (bool asked : {false, true}) {
      kvtest::LibraryDebug debug(asked);
      kvtest::StderrCapture err;
      Exif::initWithData(cut, shot.format, kExifHeaderLength);
      const std::string text = err.text();
      if (asked)
        EXPECT_NE(text.find("korvalume.libraries: exiv2: "), std::string::npos) << text;
      else
        EXPECT_EQ(text, "");
    }
  }
}
