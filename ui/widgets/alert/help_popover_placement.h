#pragma once
// Where a popover window goes beside a target rectangle, in global (y-down) coordinates.
// Edges as the alert names them, y up: 0 min-x (left), 1 min-y (below), 2 max-x (right),
// 3 max-y (above).
#include <QList>
#include <QRect>
#include <QSize>

struct PopoverPlacement {
  QRect frame;   // body and arrow
  int edge = 3;  // the side of the target the body lies on
};

// `body` is the bubble without its arrow, `arrow` how far the arrow reaches out of it and
// `inset` how near a corner of the body the arrow may sit. The preferred edge is tried
// first, then its opposite, then the other two; on each the body slides along the target
// within the screen. The first place that stays on the screen and covers none of
// `keepClear` wins; failing that, the one that covers the least of it.
PopoverPlacement placePopoverBeside(const QRect& target, QSize body, int arrow, int inset, int preferredEdge,
                                    const QRect& screen, const QList<QRect>& keepClear);
