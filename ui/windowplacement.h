#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The size the window opens at where the screen has just room for it, the most it opens
// at on a large screen, and the least it can be made.
constexpr QSize defaultWindowSize(1200, 800);
constexpr QSize largestOpeningSize(1600, 1000);
constexpr QSize minimumWindowSize(1000, 640);

// The room kept around a window for its frame (the title bar above, thin borders around)
// where its place is chosen before the window system has framed it: the frame's size is
// known only once the window is shown.
constexpr QMargins frameAllowance(8, 32, 8, 8);

// Where a window that would be preferred large opens in a screen's available area: fitted
// into it with its frame (but no smaller than minimum) and centred with it; where even
// the minimum is larger, at the area's top left, so that the title bar stays on the screen.
// The rectangle's corner is the frame's; its size, the window's inside the frame.
QRect initialWindowGeometry(const QRect &available, const QSize &preferred, const QSize &minimum);

// The size the window would be at on a screen's available area: three quarters of its
// width and five sixths of its height, between the default and the largest; or where
// the screen is too low for it (a laptop's 1366 x 768), as wide as the screen allows, up
// to widestLowWindow: the file column then widens, its choices stand in two columns and
// its list keeps eight rows in the lower window.
constexpr int widestLowWindow = 1440;
QSize preferredWindowSize(const QRect &available);

// Whether the window's place lies whole within one of the screens' available areas.
bool fitsScreens(const QRect &geometry, const QList<QRect> &availableAreas);

// Puts the window where it was last closed, where that still fits today's screens, else
// at its default size on the primary screen; maximised again if it was.
void restoreWindowPlacement(QWidget *window);
// Remembers the window's place (its place before maximising) and whether it is maximised.
void saveWindowPlacement(const QWidget *window);
