#pragma once
// Where a top-level window opens: wholly inside the available area of its screen (its
// decorations too, where a window manager draws some), never smaller than its minimum, and
// a window that belongs to another centred over that one, as a window manager places a
// transient. place() is the arithmetic alone; the other two read the widgets and screens
// and apply it to a window that is about to map.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace WindowPlacement {

struct Request {
  QSize want;                           // client size asked for
  QSize minimum;                        // the client is never smaller
  QRect available;                      // the target screen's available area
  QMargins frame;                       // decorations around the client (none without a WM)
  std::optional<QRect> owner;           // frame of the window this one is centred over
  std::optional<QPoint> framePosition;  // where the frame is now, kept if it fits
};

struct Placement {
  QSize size;                           // client size
  std::optional<QPoint> framePosition;  // frame's top-left; none leaves it to the system
};

Placement place(const Request& request);

// Before a window's first show: sizes it to fit the screen it opens on (the owner's, when
// it has one) and centres it over `owner`. A window with no owner that was never moved is
// only sized: the window manager, or the system, chooses where it goes. A window never sized
// takes its hint, held to its maximum, and wrapped text the height it needs at that width.
void placeOnFirstShow(QWidget* window, QWidget* owner);

// Before a later show: keeps the window where it was, moved back inside its screen if it
// lies partly off it (a screen went away or shrank). After the first show, also once a
// window manager has framed the window, with the frame it really got.
void keepOnScreen(QWidget* window);

// Centres a window, its decorations too, on the available area of its screen (the primary
// one before it is shown). Again after it grew or shrank, it stays centred.
void centreOnScreen(QWidget* window);

// A shown window takes `size` about its centre, inside its screen: a window that grows
// with its text grows up and down alike, and stays over what it was centred on.
void resizeKeepingCentre(QWidget* window, QSize size);

}  // namespace WindowPlacement
