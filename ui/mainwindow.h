#pragma once

#include "invoices/invoiceimage.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class RenderPool;
struct RenderLimits;
class QScrollArea;
class QVBoxLayout;

// The program's one window: the file column on the left, the sheet preview in the
// centre, help, links and the download button on the right.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Adding, removing and clearing invoices.
    void uploadFiles();
    // Loads the files in worker processes and adds them in this order; returns once
    // every file is added or reported, or the user cancelled the rest.
    void addFiles(const QStringList &paths);
    void removeFile(const QString &path);
    void clearFiles();

    // Sheets: the preview column and the PDF export.
    void updatePreview();
    void downloadPdf();

    // The invoice images in sheet order, and the latest image of each file path.
    const QList<InvoiceImage> &sheetOrderImages() const { return invoiceImages; }
    const QMap<QString, InvoiceImage> &latestImageByPath() const { return imageByPath; }

    // How far the render workers may go with one file.
    void setRenderLimits(const RenderLimits &limits);

protected:
    // Files and folders dropped anywhere on the window are added as if chosen.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QWidget *createHeader();
    QFrame *createFileColumn();
    QScrollArea *createPreviewColumn();
    QFrame *createInfoColumn();
    void centreOnPrimaryScreen();

    void addInvoiceFiles(const QStringList &paths, const std::function<bool(const QString &)> &mayOpen);
    void addLoadedFile(const QString &path, const InvoiceImage &image);
    void addFileRow(const QString &path);
    void confirmRemoval(const QString &path, QFrame *fileRow);
    void showInvoiceCount();

    void showEmptyPreview();
    void paintVisibleSheets();
    // The half of a preview sheet: the box each invoice's preview copy is fitted to.
    QSize previewSheetSize() const;
    QSize previewHalfSize() const;

    QLabel *countLabel = nullptr;
    QScrollArea *previewArea = nullptr;
    QWidget *previewContainer = nullptr;
    QVBoxLayout *previewLayout = nullptr;
    QList<InvoiceImage> invoiceImages;
    QMap<QString, InvoiceImage> imageByPath;
    QVBoxLayout *fileListLayout = nullptr;
    RenderPool *renderPool = nullptr;
    bool addingFiles = false;
};

// Where a window of windowSize sits centred on a screen of screenSize. Not clamped:
// a screen smaller than the window gives negative coordinates.
QPoint centredWindowOrigin(const QSize &screenSize, const QSize &windowSize);

// The page that the feedback link and the QR code lead to.
extern const char feedbackUrl[];
