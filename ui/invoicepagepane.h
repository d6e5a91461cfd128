#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class PageCanvas;

// The page of the invoice chosen in the table, beside it: the whole page at the pane's
// width at first (a photo too), zoomed with Ctrl+wheel, Ctrl++ and Ctrl+-, back to the
// width with 适合宽度 (Ctrl+0), and moved by dragging. The place a fact was read from is
// outlined on it, and 放大到所选字段 (F4) zooms to it.
class InvoicePagePane : public QWidget
{
    Q_OBJECT

public:
    InvoicePagePane();

    // Shows page, as the invoice is turned, at the pane's width; a null page shows the
    // pane's hint.
    void showPage(const QImage &page);
    QImage shownPage() const { return page; }
    // Outlines place, in the shown page's pixels, and scrolls it into view; an empty one
    // outlines nothing.
    void outline(const QRect &place);
    QRect outlined() const { return outlinedPlace; }
    // Zooms so that the outlined place reads large, and brings it to the middle.
    void zoomToOutline();

    // Displayed pixels per pixel of the page.
    qreal zoom() const { return scale; }
    bool fitsWidth() const { return fitting; }
    void zoomBy(qreal factor);
    void fitWidth();
    QScrollArea *scrollArea() const { return area; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setZoom(qreal zoom, const QPointF &keptAt);
    qreal widthZoom() const;
    qreal largestZoomOfPage() const;
    void showZoom();

    QScrollArea *area;
    PageCanvas *canvas;
    QLabel *zoomLabel;
    QImage page;
    QRect outlinedPlace;
    qreal scale = 1;
    bool fitting = true;
    QPoint dragFrom;
};
