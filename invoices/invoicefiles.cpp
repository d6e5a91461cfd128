// Adding, removing and clearing invoice files: the window's invoice store and the
// rows of its file list.

#include "invoices/droppedfiles.h"
#include "invoices/loadbatch.h"
#include "invoices/pagememory.h"
#include "renderworker/renderpool.h"
#include "ui/filenamelabel.h"
#include "ui/layouts.h"
#include "ui/mainwindow.h"
#include "ui/workprogress.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QVBoxLayout>

void MainWindow::uploadFiles()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("选择要上传的PDF文件"), QString(),
                                                            QStringLiteral("PDF文件 (*.pdf);;OFD文件 (*.ofd)"));
    if (paths.isEmpty())
        return;
    addFiles(paths);
}

void MainWindow::addFiles(const QStringList &paths)
{
    addInvoiceFiles(paths, [](const QString &) { return true; });
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // While files are being added, more wait for the next drop.
    if (!addingFiles && carriesLocalFiles(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = filesOfDrop(event->mimeData()->urls());
    if (addingFiles || paths.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Added once the drop is over: the application the files came from waits for it.
    // A dropped file that is no invoice by its name is reported without opening it.
    QMetaObject::invokeMethod(
            this, [this, paths] { addInvoiceFiles(paths, hasInvoiceSuffix); }, Qt::QueuedConnection);
}

void MainWindow::addInvoiceFiles(const QStringList &paths, const std::function<bool(const QString &)> &mayOpen)
{
    const QScopedValueRollback busy(addingFiles, true);
    WorkProgress progress(this, QStringLiteral("正在加载发票 %1/%2"), int(paths.size()));
    int handled = 0;
    const auto add = [this, &progress, &handled](const QString &path, const InvoiceImage &image) {
        addLoadedFile(path, image);
        progress.setDone(++handled);
    };
    LoadBatch batch(*renderPool, paths, previewHalfSize(), mayOpen, add);
    batch.onComplete([&progress] { progress.finish(); });
    progress.onCancel([this, &batch] {
        batch.stop();
        renderPool->cancelAll();
    });
    if (!paths.isEmpty())
        progress.exec();
    showInvoiceCount();
    updatePreview();
}

void MainWindow::setRenderLimits(const RenderLimits &limits)
{
    renderPool->setLimits(limits);
}

// A file that renders no page is reported as one that cannot be loaded: without an
// image it would be a row that adds nothing to the sheets.
void MainWindow::addLoadedFile(const QString &path, const InvoiceImage &image)
{
    if (image.isNull()) {
        QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("无法加载PDF文件：%1").arg(path),
                             QMessageBox::Ok);
        return;
    }
    addFileRow(path);
    imageByPath.insert(path, image);
    invoiceImages.append(image);
}

void MainWindow::addFileRow(const QString &path)
{
    auto *fileRow = new QFrame;
    fileRow->setStyleSheet(QStringLiteral(
            "QFrame { border: none; border-radius: 4px; background: #f8f9fa; }"));
    fileRow->setFixedHeight(32);
    auto *rowLayout = new QHBoxLayout(fileRow);
    rowLayout->setContentsMargins(8, 0, 8, 0);
    rowLayout->setSpacing(8);

    const QString fileName = QFileInfo(path).fileName();
    auto *nameLabel = new FileNameLabel(fileName);
    nameLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #333;"));
    nameLabel->setFixedHeight(20);
    nameLabel->setMinimumWidth(40);
    nameLabel->setMaximumWidth(220);
    nameLabel->setWordWrap(false);
    nameLabel->setToolTip(fileName);
    nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(nameLabel, &ClickableLabel::doubleClicked, this,
            [this, path, fileRow] { confirmRemoval(path, fileRow); });
    rowLayout->addWidget(nameLabel, 1);
    fileListLayout->addWidget(fileRow);
}

void MainWindow::confirmRemoval(const QString &path, QFrame *fileRow)
{
    const QString fileName = QFileInfo(path).fileName();
    const auto answer = QMessageBox::question(this, QStringLiteral("确认删除"),
                                              QStringLiteral("确定要删除文件：%1 吗？").arg(fileName),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    removeFile(path);
    fileRow->deleteLater();
}

void MainWindow::removeFile(const QString &path)
{
    if (!imageByPath.contains(path))
        return;
    imageByPath.remove(path);
    // From here on the sheets follow path order, one image per path.
    invoiceImages = imageByPath.values();
    showInvoiceCount();
    updatePreview();
    returnFreedPageMemory();
}

void MainWindow::clearFiles()
{
    invoiceImages.clear();
    imageByPath.clear();
    discardLayoutItems(fileListLayout);
    showInvoiceCount();
    updatePreview();
    returnFreedPageMemory();
}

void MainWindow::showInvoiceCount()
{
    countLabel->setText(QStringLiteral("已上传 %1 个文件").arg(invoiceImages.size()));
}
