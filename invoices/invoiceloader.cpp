/*
 * Loads files into the invoice list while a progress display runs. load() ties a LoadBatch to that
 * display: each result is appended or reported, then counted, completion finishes the display, and
 * cancelling stops both the batch and the render pool.
 */
#include "invoices/invoiceloader.h"

#include "invoicelist/invoicelist.h"
#include "invoices/loadbatch.h"
#include "renderworker/renderpool.h"
#include "ui/workprogress.h"

#include <QMessageBox>
#include <QScopedValueRollback>

InvoiceLoader::InvoiceLoader(InvoiceList &invoices, QWidget *window)
    : QObject(window)
    , invoices(invoices)
    , window(window)
    , renderPool(new RenderPool(this))
{
}

void InvoiceLoader::load(const QStringList &paths, const std::function<bool(const QString &)> &mayOpen,
                         const QSize &previewBox)
{
    // Puts the old value back however load() is left, an exception included.
    const QScopedValueRollback busy(loading, true);
    const InvoiceList::Batch listBatch(invoices);
    WorkProgress progress(window, QStringLiteral("正在加载发票 %1/%2"), int(paths.size()));
    int handled = 0;
    // A file that renders no page is reported as one that cannot be loaded: without an
    // image it would be a row that adds nothing to the sheets.
    const auto add = [this, &progress, &handled](const QString &path, const InvoiceImage &image) {
        if (image.isNull())
            QMessageBox::warning(window, QStringLiteral("错误"), QStringLiteral("无法加载PDF文件：%1").arg(path),
                                 QMessageBox::Ok);
        else
            invoices.append(path, image);
        // A file that failed counts as handled too, so the count can still reach the total.
        progress.setDone(++handled);
    };
    // Declared after progress and handled, which its callbacks hold by reference, so it is
    // destroyed before them.
    LoadBatch batch(*renderPool, paths, previewBox, mayOpen, add);
    batch.onComplete([&progress] { progress.finish(); });
    progress.onCancel([this, &batch] {
        batch.stop();
        renderPool->cancelAll();
    });
    if (!paths.isEmpty())
        progress.exec();
}

void InvoiceLoader::setLimits(const RenderLimits &limits)
{
    renderPool->setLimits(limits);
}
