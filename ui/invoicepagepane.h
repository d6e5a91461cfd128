#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QScrollArea;
class QToolButton;
class PageCanvas;

// The page of the invoice chosen in the table, beside it: the whole page at the pane's
// width at first (a photo too), zoomed with Ctrl+wheel, Ctrl++ and Ctrl+-, back to the
// width with 适合宽度 (Ctrl+0), and moved by dragging.
class InvoicePagePane : public QWidget
{
    Q_OBJECT

public:
    InvoicePagePane();

    // Shows page, as the invoice is turned, at the pane's width; a null page shows the
    // pane's hint.
    void showPage(const QImage &page);
    QImage shownPage() const { return page; }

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
    void showZoom();

    QScrollArea *area;
    PageCanvas *canvas;
    QLabel *zoomLabel;
    QImage page;
    qreal scale = 1;
    bool fitting = true;
    QPoint dragFrom;
};
