// A first start on a virtual X display, with a window manager and without one, at the normal
// and at twice the scale: the "Select Directory" prompt opens centred over the connect
// window, and after OK the folder dialog opens once the prompt has gone.
//
// Skipped where Xvfb, the X tools or the program are missing (scripts/setup installs them).
#include <gtest/gtest.h>

#include "x_session.h"

namespace save_folder_prompt_x11_test {

using namespace xtest;

const QString kConnectTitle = QStringLiteral("Connect");
const QString kDialogTitle = QStringLiteral("Select Directory");

std::string describe(const Geometry& g) {
  return QStringLiteral("%1 x %2 at (%3, %4)").arg(g.width).arg(g.height).arg(g.x).arg(g.y).toStdString();
}

// Within a few pixels (rounding at twice the scale, a frame estimated before it is drawn).
bool centredOver(const Geometry& f, const Geometry& o) {
  return std::abs((2 * f.x + f.width) - (2 * o.x + o.width)) <= 8 &&
         std::abs((2 * f.y + f.height) - (2 * o.y + o.height)) <= 8;
}

void firstStartPrompt(bool windowManager, int scale, QSize screen) {
  KV_SKIP_WITHOUT_X_TOOLS(windowManager);
  XDisplay x;
  ASSERT_TRUE(x.start(windowManager, screen)) << "the virtual display did not start";
  const QString label = QStringLiteral("save-folder-prompt-%1x-%2").arg(scale).arg(windowManager ? "wm" : "nowm");
  ViewerUnderX viewer;
  // No device is reached: the prompt comes before any connect.
  ASSERT_TRUE(viewer.start(x, QStringLiteral("127.0.0.1:9"), {QStringLiteral("QT_SCALE_FACTOR=%1").arg(scale)}, false));
  const qint64 pid = viewer.pid();
  const auto framed = [&](const XWindow& w) { return !windowManager || hasFrameExtents(x, w.id); };

  std::optional<XWindow> connect, prompt;
  ASSERT_TRUE(pollUntil([&] {
    connect = windowNamed(x, pid, kConnectTitle);
    prompt.reset();
    for (const XWindow& w : windowsOf(x, pid))
      if (!w.name.startsWith(kConnectTitle)) prompt = w;
    return connect && prompt && framed(*connect) && framed(*prompt);
  })) << "no prompt on the first start";
  // Where the window manager leaves them once it has placed both.
  Geometry p, c;
  pollUntil([&] { return centredOver(p = frameOf(x, prompt->id), c = frameOf(x, connect->id)); }, windowManager ? 250 : 1);
  snapshot(x, label);
  EXPECT_TRUE(centredOver(p, c)) << "the prompt " << describe(p) << " is not over the connect window " << describe(c);

  // OK: the dialog, once the prompt has gone.
  const Geometry g = geometryOf(x, prompt->id);
  x.run("xdotool", {"mousemove", "--sync", QString::number(g.x + g.width - (20 + 48) * scale),
                    QString::number(g.y + g.height - (16 + 14) * scale), "click", "1"});
  std::optional<XWindow> dialog;
  const auto dialogUp = [&] {
    dialog.reset();
    for (const XWindow& w : windowsOf(x, pid))
      if (w.id != connect->id && w.id != prompt->id) dialog = w;
    return dialog.has_value();
  };
  ASSERT_TRUE(pollUntil(dialogUp)) << "OK opened no folder dialog";
  EXPECT_TRUE(dialog->name.startsWith(kDialogTitle)) << dialog->name.toStdString();
  snapshot(x, label + QStringLiteral("-dialog"));
  for (const XWindow& w : windowsOf(x, pid)) EXPECT_NE(w.id, prompt->id) << "the prompt stayed up behind the dialog";
  // Cancelled: nothing chosen, the program goes on.
  focus(x, dialog->id, windowManager);
  x.run("xdotool", {"key", "--clearmodifiers", "Escape"});
  EXPECT_TRUE(pollUntil([&] { return !dialogUp(); })) << "Escape left the dialog up";
  EXPECT_EQ(viewer.process().state(), QProcess::Running);
}

TEST(SaveFolderPromptX11, WithAWindowManager) { firstStartPrompt(true, 1, QSize(1280, 800)); }
TEST(SaveFolderPromptX11, WithoutAWindowManager) { firstStartPrompt(false, 1, QSize(1280, 800)); }
TEST(SaveFolderPromptX11, TwiceTheScaleWithAWindowManager) { firstStartPrompt(true, 2, QSize(1920, 1080)); }
TEST(SaveFolderPromptX11, TwiceTheScaleWithoutAWindowManager) { firstStartPrompt(false, 2, QSize(1920, 1080)); }

}  // namespace save_folder_prompt_x11_test
