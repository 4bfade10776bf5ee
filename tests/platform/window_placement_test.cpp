// Where a window opens: inside its screen's available area, frame and all, never below its
// minimum, centred over the window it belongs to.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

#include "platform/window_placement.h"

namespace {

using WindowPlacement::Placement;
using WindowPlacement::Request;

std::string describe(const std::optional<QPoint>& p) {
  return p ? "(" + std::to_string(p->x()) + ", " + std::to_string(p->y()) + ")" : "none";
}

}  // namespace

TEST(WindowPlacement, Place) {
  const QRect screen(0, 0, 1920, 1080);
  // As openbox draws them: a title bar and a thin border.
  const QMargins wm(1, 20, 1, 5);
  struct Case {
    const char* what;
    Request request;
    QSize size;
    std::optional<QPoint> framePosition;
  };
  const Case cases[] = {
      {"fits, nobody to centre on: the size asked for, the place left to the system",
       {{800, 600}, {400, 300}, screen, {}, std::nullopt, std::nullopt}, {800, 600}, std::nullopt},
      {"too big: the screen's size", {{2200, 1560}, {1440, 960}, screen, {}, std::nullopt, std::nullopt}, {1920, 1080}, std::nullopt},
      {"too big with a frame: the frame fits too",
       {{2200, 1560}, {1440, 960}, screen, wm, std::nullopt, std::nullopt}, {1918, 1055}, std::nullopt},
      {"shrunk no further than the minimum in the direction that has it",
       {{2200, 1560}, {1000, 1200}, screen, wm, std::nullopt, std::nullopt}, {1918, 1200}, std::nullopt},
      {"minimum larger than the screen: top-left at the screen's, over an owner",
       {{500, 500}, {2000, 1200}, screen, {}, QRect(600, 300, 400, 300), std::nullopt}, {2000, 1200}, QPoint(0, 0)},
      {"centred over its owner", {{400, 200}, {}, screen, {}, QRect(100, 100, 800, 600), std::nullopt}, {400, 200}, QPoint(300, 300)},
      {"centred over its owner, frames on both", {{400, 179}, {}, screen, QMargins(1, 20, 1, 1), QRect(100, 100, 802, 600), std::nullopt},
       {400, 179}, QPoint(300, 300)},
      {"wider than its owner: still centred", {{920, 300}, {}, screen, {}, QRect(700, 400, 520, 420), std::nullopt}, {920, 300},
       QPoint(500, 460)},
      {"owner at the bottom-right corner: pushed back inside",
       {{460, 150}, {}, screen, wm, QRect(1700, 900, 400, 300), std::nullopt}, {460, 150}, QPoint(1458, 905)},
      {"owner partly off the top-left: pushed back inside",
       {{400, 300}, {}, screen, {}, QRect(-100, -50, 300, 200), std::nullopt}, {400, 300}, QPoint(0, 0)},
      {"owner on a second screen to the right", {{300, 200}, {}, QRect(1920, 0, 1280, 1024), {}, QRect(2000, 100, 600, 400), std::nullopt},
       {300, 200}, QPoint(2150, 200)},
      {"too big for a second screen: its size, at its corner",
       {{2000, 1500}, {}, QRect(1920, 0, 1280, 1024), {}, QRect(2000, 100, 600, 400), std::nullopt}, {1280, 1024}, QPoint(1920, 0)},
      {"a place of its own that fits is kept", {{400, 300}, {}, screen, wm, std::nullopt, QPoint(100, 100)}, {400, 300}, QPoint(100, 100)},
      {"a place of its own partly off the screen comes back inside",
       {{400, 300}, {}, screen, wm, std::nullopt, QPoint(1800, 900)}, {400, 300}, QPoint(1518, 755)},
      {"a panel along the top: the available area, not the screen",
       {{400, 300}, {}, QRect(0, 30, 1920, 1050), {}, std::nullopt, QPoint(10, 10)}, {400, 300}, QPoint(10, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Placement p = WindowPlacement::place(c.request);
    EXPECT_EQ(p.size, c.size);
    EXPECT_EQ(p.framePosition, c.framePosition) << describe(p.framePosition);
  }
}

// The widgets' own sizes reach the arithmetic: an explicit size over the hint, a layout's
// minimum when the window sets none, and the owner's frame as the centre.
TEST(WindowPlacement, PlaceOnFirstShowReadsTheWidgets) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GT(available.width(), 300);

  QWidget owner;
  owner.setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(300, 200)));
  owner.show();
  // The owner's decorations stand for the ones a window not yet shown will get.
  const QRect ownerFrame = owner.frameGeometry(), ownerClient = owner.geometry();
  const QSize decorations = ownerFrame.size() - ownerClient.size();
  const int titleBar = ownerClient.top() - ownerFrame.top();

  QWidget big;
  big.resize(available.width() * 2, available.height() * 2);
  big.setMinimumSize(200, 100);
  WindowPlacement::placeOnFirstShow(&big, nullptr);
  EXPECT_EQ(big.size(), available.size() - decorations);

  // A fixed-size layout with content taller than the screen: the layout's size stands.
  QWidget fixed;
  auto* layout = new QVBoxLayout(&fixed);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* tall = new QWidget(&fixed);
  tall->setMinimumSize(100, available.height() + 50);
  layout->addWidget(tall);
  WindowPlacement::placeOnFirstShow(&fixed, &owner);
  EXPECT_GE(fixed.height(), available.height() + 50);
  EXPECT_EQ(fixed.geometry().top() - titleBar, available.y()) << "the top, with its title bar, stays on the screen";

  QWidget owned;
  owned.resize(100, 60);
  WindowPlacement::placeOnFirstShow(&owned, &owner);
  EXPECT_EQ(owned.geometry().center(), owner.frameGeometry().center());
  EXPECT_EQ(owned.size(), QSize(100, 60));
}

TEST(WindowPlacement, AWindowGrownAgainAndAgainAboutItsCentreStaysOnIt) {
  QWidget w;
  w.resize(460, 181);
  WindowPlacement::centreOnScreen(&w);
  w.show();
  const QPoint centre = w.frameGeometry().center();
  EXPECT_EQ(centre, w.screen()->availableGeometry().center());
  // Odd and even heights, as a list grows a line at a time.
  for (int height = 182; height <= 300; height += 17) {
    WindowPlacement::resizeKeepingCentre(&w, QSize(460, height));
    EXPECT_EQ(w.height(), height);
    EXPECT_EQ(w.frameGeometry().center(), centre) << "at " << height << " px";
  }
}

// A window held narrower than it would choose (a fixed width, as an alert's) around text that
// wraps: its text takes more lines than at the width it hints, and it opens tall enough for
// all of them, centred over its owner or on the screen.
TEST(WindowPlacement, WrappedTextHeldNarrowerThanItsHintOpensWholeAndCentred) {
  QWidget owner;
  owner.setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 30), QSize(700, 500)));
  owner.show();
  struct Case {
    const char* what;
    void (*open)(QWidget* window, QWidget* owner);
    QPoint centre;
  };
  const Case cases[] = {
      {"first shown over its owner", [](QWidget* w, QWidget* o) { WindowPlacement::placeOnFirstShow(w, o); },
       owner.frameGeometry().center()},
      {"centred on the screen", [](QWidget* w, QWidget*) { WindowPlacement::centreOnScreen(w); },
       QGuiApplication::primaryScreen()->availableGeometry().center()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget w;
    w.setFixedWidth(300);
    auto* layout = new QVBoxLayout(&w);
    auto* text = new QLabel(QStringLiteral("The save folder cannot be written: it is missing, read-only or full. "
                                           "Make it writable again, then click Try Again. 46 photos are held until then: "
                                           "IMG_0001.JPG, IMG_0002.JPG, IMG_0003.JPG, IMG_0004.JPG, IMG_0005.JPG, "
                                           "IMG_0006.JPG and 40 more."),
                            &w);
    text->setWordWrap(true);
    layout->addWidget(text);
    ASSERT_GT(w.sizeHint().width(), 300) << "the fixture must hint wider than it is held";
    c.open(&w, &owner);
    EXPECT_EQ(w.width(), 300);
    EXPECT_GE(w.height(), layout->totalHeightForWidth(300)) << "the text is cut";
    EXPECT_LE((w.frameGeometry().center() - c.centre).manhattanLength(), 1)
        << "centred at " << w.frameGeometry().center().x() << ", " << w.frameGeometry().center().y();
  }
}
