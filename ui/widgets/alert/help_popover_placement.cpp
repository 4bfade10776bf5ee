/*
 * Chooses a frame for a popover beside a target rectangle by trying the target's edges in a fixed
 * order and, on each edge that fits across the screen, sliding the frame along that edge through a
 * few candidate positions. Each candidate is scored by how much of the keep-clear rectangles it
 * covers; the first that covers none is returned at once, otherwise the least covered is kept.
 * When no edge fits at all, the preferred edge is pushed onto the screen.
 */
#include "ui/widgets/alert/help_popover_placement.h"

#include <algorithm>
#include <climits>

namespace {

// Sums the overlap with each rectangle in turn, so where two of them overlap that part counts
// twice; an empty list gives 0.
long long coveredArea(const QRect& frame, const QList<QRect>& keepClear) {
  long long area = 0;
  for (const QRect& r : keepClear) {
    const QRect i = frame.intersected(r);
    if (!i.isEmpty()) area += static_cast<long long>(i.width()) * i.height();
  }
  return area;
}

}  // namespace

PopoverPlacement placePopoverBeside(const QRect& target, QSize body, int arrow, int inset, int preferredEdge,
                                    const QRect& screen, const QList<QRect>& keepClear) {
  // An out-of-range edge is clamped: 7 becomes 3, -1 becomes 0.
  const int preferred = std::clamp(preferredEdge, 0, 3);
  const int opposite = (preferred + 2) % 4;
  // For a preferred 3 the order is 3, 1, 0, 2.
  const int order[4] = {preferred, opposite, (preferred + 1) % 4, (preferred + 3) % 4};
  PopoverPlacement best;
  long long bestCovered = LLONG_MAX;
  for (int edge : order) {
    const bool vertical = edge == 1 || edge == 3;
    const QSize size = vertical ? QSize(body.width(), body.height() + arrow) : QSize(body.width() + arrow, body.height());
    // Across the side: flush with the target, on the screen or not at all.
    int across;
    if (vertical) {
      across = edge == 3 ? target.top() - size.height() : target.bottom() + 1;
      // QRect's bottom() is top + height - 1, hence the + 1; an edge that does not fit across is
      // skipped, never pushed.
      if (across < screen.top() || across + size.height() > screen.bottom() + 1) continue;
    } else {
      across = edge == 0 ? target.left() - size.width() : target.right() + 1;
      if (across < screen.left() || across + size.width() > screen.right() + 1) continue;
    }
    // Along the side: the arrow stays on the target's middle, away from the body's corners.
    const int tip = vertical ? target.center().x() : target.center().y();
    const int length = vertical ? size.width() : size.height();
    const int screenStart = vertical ? screen.left() : screen.top();
    const int screenEnd = vertical ? screen.right() + 1 : screen.bottom() + 1;
    // With tip 500, inset 14 and length 280 on a wide screen, lo = 234 and hi = 486: the tip stays
    // at least inset from both ends of the frame.
    const int lo = std::max(screenStart, tip + inset - length), hi = std::min(screenEnd - length, tip - inset);
    if (lo > hi) continue;
    // Candidates: centred on the tip, each end of the range, and just before or just after each
    // keep-clear rectangle.
    QList<int> starts{tip - length / 2, lo, hi};
    for (const QRect& r : keepClear) {
      starts.append(vertical ? r.left() - length : r.top() - length);
      starts.append(vertical ? r.right() + 1 : r.bottom() + 1);
    }
    for (int s : starts) {
      const int along = std::clamp(s, lo, hi);
      const QRect frame = vertical ? QRect(QPoint(along, across), size) : QRect(QPoint(across, along), size);
      const long long covered = coveredArea(frame, keepClear);
      // A tie keeps the earlier candidate, so the earlier edge and the centred start win.
      if (covered < bestCovered) {
        best = {frame, edge};
        bestCovered = covered;
        if (covered == 0) return best;
      }
    }
  }
  // Still LLONG_MAX only when every edge was skipped, since any tried candidate scores lower.
  if (bestCovered != LLONG_MAX) return best;
  // A screen too small for any side: the preferred side, pushed onto the screen.
  const bool vertical = preferred == 1 || preferred == 3;
  const QSize size = vertical ? QSize(body.width(), body.height() + arrow) : QSize(body.width() + arrow, body.height());
  QRect frame(QPoint(target.center().x() - size.width() / 2, preferred == 3 ? target.top() - size.height() : target.bottom() + 1),
              size);
  if (!vertical)
    frame.moveTopLeft(QPoint(preferred == 0 ? target.left() - size.width() : target.right() + 1,
                             target.center().y() - size.height() / 2));
  // The max keeps clamp's bounds in order when the frame is wider or taller than the screen,
  // pinning it to the screen's left or top.
  frame.moveLeft(std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
  frame.moveTop(std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
  return {frame, preferred};
}
