/*
 * Shows one page image in a scroll area, with zooming, dragging and an outlined place. Buttons,
 * shortcuts, the wheel and resizes all lead to setZoom, which limits the scale, has the canvas
 * redrawn at its new size and then sets the scroll bars. While fitting is set, a resize of the
 * viewport fits the page to the width again; zooming by hand clears it. The outline is kept in
 * pixels of the page and multiplied by the scale only for drawing and scrolling.
 */
#include "ui/invoicepagepane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The factor for one press of a zoom button and for one notch of the wheel.
constexpr qreal zoomStep = 1.25;
constexpr qreal largestZoom = 4;
// The most pixels the scaled copy of a page may have (96 MB): a phone's photo at four
// times its size would take gigabytes.
constexpr qreal mostShownPixels = 24'000'000;
// A page's figures at 200 dpi read from about a third of their size.
constexpr qreal smallestZoom = 0.05;

QImage scaledPage(const QImage &page, qreal zoom)
{
    // At least one pixel each way, as a thin strip can round to nothing: 2000 by 5 at 0.05 becomes
    // 100 by 1. The size already has the page's proportions, so the aspect ratio need not be kept
    // again.
    const QSize size = (QSizeF(page.size()) * zoom).toSize().expandedTo({1, 1});
    return page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// The page at the pane's zoom, drawn from a copy scaled once for each zoom.
class PageCanvas : public QWidget
{
public:
    // Where there is no page, the hint fills hintSize.
    void show(const QImage &image, qreal zoom, const QRect &place, const QSize &hintSize)
    {
        outlined = place;
        pageZoom = zoom;
        if (image.isNull()) {
            shown = {};
        } else if (image.cacheKey() != sourceKey || !qFuzzyCompare(zoom, shownZoom)) {
            QImage scaled = scaledPage(image, zoom * devicePixelRatioF());
            // The copy has the screen's real pixels but is drawn at its logical size. On a screen
            // of ratio 2, a page 1000 wide at zoom 1 gives a copy of 2000 pixels that takes up
            // 1000 on the canvas.
            scaled.setDevicePixelRatio(devicePixelRatioF());
            shown = QPixmap::fromImage(scaled);
            sourceKey = image.cacheKey();
            shownZoom = zoom;
        }
        const QSize size = shown.isNull() ? hintSize : (QSizeF(shown.size()) / devicePixelRatioF()).toSize();
        // The scroll area takes its scroll ranges from this size, so scroll values must be set
        // after this call.
        setFixedSize(size.expandedTo({1, 1}));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (shown.isNull()) {
            painter.setPen(QColor(0x75, 0x75, 0x75));
            painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             QStringLiteral("选中一行，在此核对发票原件"));
            return;
        }
        painter.drawPixmap(0, 0, shown);
        if (outlined.isEmpty())
            return;
        const QRectF place(QPointF(outlined.topLeft()) * pageZoom, QSizeF(outlined.size()) * pageZoom);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xe6, 0x51, 0x00), 2));
        // Mostly transparent, so that the figures beneath stay readable.
        painter.setBrush(QColor(0xff, 0xb7, 0x4d, 50));
        // Drawn 3 pixels outside the place, so the line does not cover the edges of what it marks.
        painter.drawRect(place.adjusted(-3, -3, 3, 3));
    }

private:
    QPixmap shown;
    qint64 sourceKey = 0;
    qreal shownZoom = 0;
    qreal pageZoom = 1;
    QRect outlined;
};

InvoicePagePane::InvoicePagePane()
    : area(new QScrollArea)
    , canvas(new PageCanvas)
    , zoomLabel(new QLabel)
{
    setObjectName(QStringLiteral("invoicePagePane"));
    area->setObjectName(QStringLiteral("pageScrollArea"));
    area->setWidget(canvas);
    area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    // Wheel, mouse and resize events go to the viewport and the canvas, not to the pane, so
    // eventFilter watches both.
    area->viewport()->installEventFilter(this);
    canvas->installEventFilter(this);
    canvas->setCursor(Qt::OpenHandCursor);
    setMinimumWidth(280);

    // Makes an action with its tool button. The slot may be a lambda or a member function, as
    // connect takes either. The action is added to the pane itself, so that its shortcut works
    // from anywhere in the window.
    const auto button = [this](const QString &text, const QString &tip, const QKeySequence &key, auto slot) {
        auto *action = new QAction(text, this);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        auto *tool = new QToolButton;
        tool->setDefaultAction(action);
        tool->setAutoRaise(true);
        return tool;
    };
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(button(QStringLiteral("−"), QStringLiteral("缩小"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                          [this] { zoomBy(1 / zoomStep); }));
    bar->addWidget(zoomLabel);
    bar->addWidget(button(QStringLiteral("+"), QStringLiteral("放大"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                          [this] { zoomBy(zoomStep); }));
    // Ctrl+= is where + is on most keyboards, without Shift.
    auto *zoomInUnshifted = new QAction(this);
    zoomInUnshifted->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    connect(zoomInUnshifted, &QAction::triggered, this, [this] { zoomBy(zoomStep); });
    addAction(zoomInUnshifted);
    bar->addWidget(button(QStringLiteral("适合宽度"), QStringLiteral("整页适合窗格宽度"), QKeySequence(Qt::CTRL | Qt::Key_0),
                          &InvoicePagePane::fitWidth));
    bar->addWidget(button(QStringLiteral("放大到所选字段"), QStringLiteral("放大到所选单元格在原件上的位置"),
                          QKeySequence(Qt::Key_F4), &InvoicePagePane::zoomToOutline));
    bar->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(area, 1);
    // Begins without a page, which shows the hint and leaves the zoom text empty.
    showPage({});
}

void InvoicePagePane::showPage(const QImage &shown)
{
    page = shown;
    // Cleared before setZoom, which hands the outline to the canvas and would draw the old place
    // on the new page.
    outlinedPlace = {};
    fitting = true;
    setZoom(widthZoom(), {});
    // setZoom keeps the scrolled position, so a new page has to be put back to its top left
    // corner.
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
}

void InvoicePagePane::outline(const QRect &place)
{
    // Parts outside the page are dropped. An empty result still goes to the canvas, which wipes
    // the outline drawn before.
    outlinedPlace = page.isNull() ? QRect() : place.intersected(page.rect());
    canvas->show(page, scale, outlinedPlace, area->viewport()->size());
    if (outlinedPlace.isEmpty())
        return;
    // ensureVisible takes a centre and margins, so half the size plus 24 brings in the whole place
    // with some room around it. A place of 100 by 40 at (300, 200) and scale 0.5 has its centre at
    // (175, 110), with margins of 49 and 34.
    const QRectF shown(QPointF(outlinedPlace.topLeft()) * scale, QSizeF(outlinedPlace.size()) * scale);
    area->ensureVisible(qRound(shown.center().x()), qRound(shown.center().y()), qRound(shown.width() / 2) + 24,
                        qRound(shown.height() / 2) + 24);
}

void InvoicePagePane::zoomToOutline()
{
    if (outlinedPlace.isEmpty())
        return;
    // The place at about half the pane's width; setZoom keeps it within the largest zoom.
    const qreal wanted = area->viewport()->width() * 0.5 / std::max(outlinedPlace.width(), 40);
    fitting = false;
    // This never zooms out: in a viewport 600 wide, a place 100 wide asks for 3, but a scale of
    // 3.5 would stay. Places narrower than 40 count as 40.
    setZoom(std::max(wanted, scale), {});
    // Worked out after setZoom, since the scale it settled on may be smaller than the one asked
    // for.
    const QPointF centre = QPointF(outlinedPlace.center()) * scale;
    area->horizontalScrollBar()->setValue(qRound(centre.x() - area->viewport()->width() / 2.0));
    area->verticalScrollBar()->setValue(qRound(centre.y() - area->viewport()->height() / 2.0));
}

void InvoicePagePane::zoomBy(qreal factor)
{
    if (page.isNull())
        return;
    // Otherwise the next resize would undo the user's zoom.
    fitting = false;
    setZoom(scale * factor, QPointF(area->viewport()->rect().center()));
}

void InvoicePagePane::fitWidth()
{
    fitting = true;
    setZoom(widthZoom(), {});
}

qreal InvoicePagePane::largestZoomOfPage() const
{
    // Counts the screen's real pixels, as the scaled copy does. A page of 4000 by 3000 may reach
    // about 1.41 at ratio 1 and about 0.71 at ratio 2, while a page of 1000 by 1000 is held by the
    // general limit of 4.
    const qreal pixels = qreal(page.width()) * page.height() * devicePixelRatioF() * devicePixelRatioF();
    // Less a pixel a side, which rounding the scaled size may add.
    const qreal longest = std::max(page.width(), page.height()) * devicePixelRatioF();
    // Without a page both figures are zero, and the test on pixels keeps them out of the
    // divisions.
    return pixels > 0 ? std::min(largestZoom, std::sqrt(mostShownPixels / pixels) * (1 - 1 / longest)) : largestZoom;
}

qreal InvoicePagePane::widthZoom() const
{
    if (page.isNull())
        return 1;
    // Room for the vertical scroll bar is set aside even while it is hidden, so its appearance
    // does not change the fit and start another round of resizing. With a bar of 16, a viewport of
    // 600 without it and one of 584 with it both give 584.
    const int scrollBar = area->verticalScrollBar()->sizeHint().width();
    return std::max(1, area->viewport()->width() - (area->verticalScrollBar()->isVisible() ? 0 : scrollBar))
           / qreal(page.width());
}

// The point keptAt of the viewport stays over the same point of the page.
void InvoicePagePane::setZoom(qreal zoom, const QPointF &keptAt)
{
    const qreal was = scale;
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    scale = std::clamp(zoom, smallestZoom, std::max(smallestZoom, largestZoomOfPage()));
    // Found with the old scale and before the canvas is resized, which can change the scroll
    // values. With 300 scrolled and the kept point at 100, scale 1 gives page point 400; at 1.25
    // that lies at 500, so the new scroll value is 400.
    const QPointF pagePoint = (keptAt + QPointF(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value())) / was;
    canvas->show(page, scale, outlinedPlace, area->viewport()->size());
    area->horizontalScrollBar()->setValue(qRound(pagePoint.x() * scale - keptAt.x()));
    area->verticalScrollBar()->setValue(qRound(pagePoint.y() * scale - keptAt.y()));
    showZoom();
}

void InvoicePagePane::showZoom()
{
    if (page.isNull()) {
        zoomLabel->clear();
        return;
    }
    zoomLabel->setText(QStringLiteral("%1%").arg(qRound(scale * 100)));
}

bool InvoicePagePane::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Without a page this runs too, so that the hint goes on filling the viewport.
        if (watched == area->viewport() && (fitting || page.isNull()))
            setZoom(widthZoom(), {});
        break;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // A plain wheel turn is left to the scroll area, which scrolls the page.
        if (!(wheel->modifiers() & Qt::ControlModifier) || page.isNull())
            break;
        // The event may come from the canvas or the viewport, so the global position is turned
        // into the viewport coordinates setZoom expects.
        const QPointF at = area->viewport()->mapFromGlobal(wheel->globalPosition());
        fitting = false;
        // A notch is 120 units: one forward multiplies by 1.25, one back by 0.8, and the smaller
        // steps of a fine wheel or touchpad count in proportion.
        setZoom(scale * std::pow(zoomStep, wheel->angleDelta().y() / 120.0), at);
        return true;
    }
    case QEvent::MouseButtonPress:
        if (watched == canvas && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Global positions are used because the canvas itself moves under the pointer while it
            // is dragged.
            dragFrom = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            canvas->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (watched == canvas && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton)) {
            const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            const QPoint moved = now - dragFrom;
            dragFrom = now;
            // Subtracted, so the page follows the hand: 10 pixels to the right lowers the scroll
            // value by 10.
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - moved.x());
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - moved.y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == canvas)
            canvas->setCursor(Qt::OpenHandCursor);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
