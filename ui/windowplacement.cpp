/*
 * Saves a window's geometry and maximised state, and puts them back later. A remembered rectangle
 * is used only if it meets the window's minimum size and lies within one screen; otherwise
 * preferredWindowSize() picks a size for the primary screen and initialWindowGeometry() fits and
 * centres it. The window's minimum size must therefore be set before its placement is restored.
 */
#include "ui/windowplacement.h"

#include "settings/programsettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace

QRect initialWindowGeometry(const QRect &available, const QSize &preferred, const QSize &minimum)
{
    const QSize frame(frameAllowance.left() + frameAllowance.right(), frameAllowance.top() + frameAllowance.bottom());
    // The minimum is applied last, so it wins over the screen. For example, 1350 x 800 in an area
    // of 1366 x 728 is cut to 1350 x 688.
    const QSize size = preferred.boundedTo(available.size() - frame).expandedTo(minimum);
    // Without the 0, an area smaller than the framed window would give a negative offset and push
    // the corner out of it.
    const int x = available.x() + std::max(0, (available.width() - size.width() - frame.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - size.height() - frame.height()) / 2);
    return {QPoint(x, y), size};
}

bool fitsScreens(const QRect &geometry, const QList<QRect> &availableAreas)
{
    return std::any_of(availableAreas.cbegin(), availableAreas.cend(),
                       [&geometry](const QRect &area) { return area.contains(geometry); });
}

QSize preferredWindowSize(const QRect &available)
{
    const int roomAbove = available.height() - frameAllowance.top() - frameAllowance.bottom();
    const int roomAcross = available.width() - frameAllowance.left() - frameAllowance.right();
    if (roomAbove >= defaultWindowSize.height()) {
        // A share of a large screen, so that the list shows more than a handful of rows.
        const QSize share(available.width() * 3 / 4, available.height() * 5 / 6);
        // On an area of 1920 x 1040 the share is 1440 x 866, which lies within all three bounds.
        return share.expandedTo(defaultWindowSize).boundedTo(largestOpeningSize).boundedTo(QSize(roomAcross, roomAbove));
    }
    // The height may still be more than the screen has room for; initialWindowGeometry() cuts it
    // down.
    return {std::clamp(roomAcross, defaultWindowSize.width(), widestLowWindow), defaultWindowSize.height()};
}

void restoreWindowPlacement(QWidget *window)
{
    const QRect remembered = savedSetting(Setting::WindowGeometry).toRect();
    const bool fits = remembered.width() >= window->minimumWidth() && remembered.height() >= window->minimumHeight()
                      && fitsScreens(remembered, availableAreas());
    if (fits) {
        window->setGeometry(remembered); // the place inside the frame, as it was saved
    } else {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect placed = initialWindowGeometry(available, preferredWindowSize(available), window->minimumSize());
        window->resize(placed.size());
        window->move(placed.topLeft()); // the frame's corner: the title bar stays on the screen
    }
    // Set after the geometry, so that the window returns to that place when it is no longer
    // maximised.
    if (fits && savedSetting(Setting::WindowMaximised).toBool())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void saveWindowPlacement(const QWidget *window)
{
    saveSetting(Setting::WindowGeometry, window->normalGeometry());
    saveSetting(Setting::WindowMaximised, window->isMaximized());
}
