#pragma once

#include <QImage>
#include <QScrollArea>

class QLabel;

// The page of the invoice chosen in the table, beside it, at the pane's width and large
// enough for its figures to be read against the table's.
class InvoicePagePane : public QScrollArea
{
    Q_OBJECT

public:
    InvoicePagePane();

    // Shows page, as the invoice is turned; a null page shows the pane's hint.
    void showPage(const QImage &page);
    QImage shownPage() const { return page; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scalePage();

    QLabel *label;
    QImage page;
};
