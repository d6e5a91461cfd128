#pragma once

#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>

class QFrame;
class QLabel;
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
    void addFiles(const QStringList &paths);
    void removeFile(const QString &path);
    void clearFiles();

    // Sheets: the preview column and the PDF export.
    void updatePreview();
    void downloadPdf();

    // The invoice images in sheet order, and the latest image of each file path.
    const QList<QImage> &sheetOrderImages() const { return invoiceImages; }
    const QMap<QString, QImage> &latestImageByPath() const { return imageByPath; }

private:
    QWidget *createHeader();
    QFrame *createFileColumn();
    QScrollArea *createPreviewColumn();
    QFrame *createInfoColumn();
    void centreOnPrimaryScreen();

    void addFile(const QString &path);
    void addFileRow(const QString &path);
    void confirmRemoval(const QString &path, QFrame *fileRow);
    void showInvoiceCount();

    void showEmptyPreview();

    QLabel *countLabel = nullptr;
    QScrollArea *previewArea = nullptr;
    QWidget *previewContainer = nullptr;
    QVBoxLayout *previewLayout = nullptr;
    QList<QImage> invoiceImages;
    QMap<QString, QImage> imageByPath;
    QVBoxLayout *fileListLayout = nullptr;
};

// Where a window of windowSize sits centred on a screen of screenSize. Not clamped:
// a screen smaller than the window gives negative coordinates.
QPoint centredWindowOrigin(const QSize &screenSize, const QSize &windowSize);

// The page that the feedback link and the QR code lead to.
extern const char feedbackUrl[];
