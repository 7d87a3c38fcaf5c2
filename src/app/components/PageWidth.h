#pragma once

class QScrollArea;
class QWidget;

namespace cobblewick {

// The least width at which a screen's scroll area shows its page whole across (its pages
// scroll down, never sideways): the page's own least width, the vertical scroll bar and
// the frame.
int pageMinimumWidth(const QScrollArea &area);

// Has `screen` ask its parents for room again whenever the page in `area` needs another
// least size, so that the window never gets narrower than the page.
void followPageMinimum(const QScrollArea &area, QWidget &screen);

} // namespace cobblewick
