// The demo's raws through the still pane's decoder, whole and cut off: what LibRaw says
// about them is a library line in our log, shown only when asked for, never text on the
// user's terminal.
#include <gtest/gtest.h>

#include <QByteArray>

#include <atomic>
#include <string>

#include "support/log_capture.h"
#include "tools/devsim/demo_images.h"
#include "viewer/still/still_decoder.h"

TEST(StillDecoderLog, LibRawsReportsOnTheDemosRawsAreLibraryLines) {
  kvtest::OurLog log;
  const std::atomic<bool> noCancel{false};
  int complaints = 0;
  for (uint32_t index : {4u, 9u, 14u, 19u}) {
    const devsim::DemoShot shot = devsim::makeDemoShot(1, index, 1797000000);
    ASSERT_TRUE(shot.isRaw());
    for (size_t size : {shot.file.size(), shot.file.size() * 2 / 3}) {
      SCOPED_TRACE(shot.fileName + " in " + std::to_string(size) + " bytes");
      StillDecodeRequest request;
      request.data = QByteArray(reinterpret_cast<const char*>(shot.file.data()), qsizetype(size));
      request.format = shot.format;
      std::string quiet, asked;
      for (bool ask : {false, true}) {
        kvtest::LibraryDebug debug(ask);
        kvtest::StderrCapture err;
        decodeStillImage(request, noCancel);
        (ask ? asked : quiet) = err.text();
      }
      EXPECT_EQ(quiet, "");
      // A raw whose sensor data lies past the end is shown from its preview before LibRaw
      // reads it; the others that are cut off make LibRaw complain (the cut RAF does).
      if (asked.find("korvalume.libraries: libraw: raw: Unexpected end of file\n") != std::string::npos) ++complaints;
    }
  }
  EXPECT_GT(complaints, 0);
}
