#pragma once

#include "ledger/ledgerstore.h"

#include "keptpage/invoiceimage.h"
#include "rendering/loadfailure.h"
#include "handin/handinoptions.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class FileColumn;
class InvoiceList;
class InvoiceTableWindow;
class InvoiceLoader;
class MarginChoice;
class NoteBar;
class PerSheetChoice;
class SheetOptions;
class PasteChoice;
class SummaryChoice;
class KindChoice;
struct ArrangedSheets;
struct SheetArrangement;
class ReadableNames;
struct DroppedFiles;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class Ledger;
class LedgerStore;
class LedgerWindow;
class QHBoxLayout;
class QResizeEvent;
class SessionKeeper;
class SheetPreview;
class UndoHistory;
class Workspace;
struct RenderLimits;

// The program's one window: the file column on the left, the sheet preview in the
// centre, help, links and the print and download buttons on the right. It owns the invoice list
// and places the panels that observe it; its operations forward to them.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Over the program's workspace; without one, over a workspace of its own.
    explicit MainWindow(Workspace &workspace, QWidget *parent = nullptr);
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Adding, removing and clearing invoices.
    void uploadFiles();
    // Loads the files in worker processes and adds them in this order; returns once
    // every file is added or reported, or the user cancelled the rest.
    void addFiles(const QStringList &paths);
    // Adds files and folders named by path (on the command line) as if dropped on the window.
    void openPaths(const QStringList &paths);
    // Removes every invoice of the path.
    void removeFile(const QString &path);
    void clearFiles();

    // Sheets: the preview column, the PDF export and printing.
    void updatePreview();
    void downloadPdf();
    void printSheets();
    // The list of the invoices with what they say, to hand in.
    void exportList();
    // Opens the "发票清单" window, or brings it to the front.
    void showInvoiceTable();
    // "台账" (Ctrl+H): the invoices handed in before.
    void showLedger();
    // "收取邮件中的发票…" (Ctrl+M): the invoices of the mailbox's new mail, added as files
    // dropped are, each row saying which mail it came from.
    void fetchMail();
    // "凑票…": the invoices that come closest to an allowance, selected or kept alone.
    void reachAllowance();
    // The 发票清单 with the invoice of row current.
    void showInvoiceInTable(qsizetype row);
    Ledger &handedInLedger() const { return *ledger; }
    // Prints the summary alone.
    void printSummary();

    const InvoiceList &invoices() const { return *invoiceList; }
    UndoHistory &undoHistory() const { return *history; }
    // The invoice images in sheet order, and the latest image of each file path.
    QList<InvoiceImage> sheetOrderImages() const;
    QMap<QString, InvoiceImage> latestImageByPath() const;

    // How far the render workers may go with one file.
    void setRenderLimits(const RenderLimits &limits);
    // Tells why this window opened beside another that runs, in the warning bar, with
    // what that means for its list.
    void tellStartedApart(const QString &why);

    // Puts back the list kept at path when the window last closed (or was killed), says
    // so over the preview, and keeps the list there from now on.
    void keepSession(const QString &path);
    SessionKeeper *sessionKeeper() const;

protected:
    // Files and folders dropped anywhere on the window are added as if chosen.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Its size and place are remembered for the next start.
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    MainWindow(Workspace *given, QWidget *parent);
    QWidget *createHeader();
    bool askToCloseWithoutKeeping();
    // Records the list as handed in to output, and marks its rows 已交.
    void recordHandedIn(const QString &output);
    // Tells, in the warning bar, that the list is not being kept, with what can be done.
    void warnOfSession(const QString &warning);
    void fitToHeight();
    // The ledger the user chose: this computer's, or the office's shared one.
    void useChosenLedger();
    QWidget *createLedgerLink();
    QWidget *createBuyerLink();
    void editSharedLedger();
    // "核对抬头": whom the invoices must be made out to, kept for the next start.
    void editOwnBuyer();
    QWidget *createMailLink();
    QWidget *createReachLink();
    // Opens the ledger chosen now, on any thread.
    std::function<std::unique_ptr<LedgerStore>(QString *error)> ledgerOpener() const;
    QFrame *createInfoColumn();
    // Ctrl+O adds files, Ctrl+S saves the PDF, Ctrl+P prints, Ctrl+E saves the list,
    // Ctrl+L shows it.
    void createShortcuts();
    // Waits, with progress, for the facts that OCR is still reading; false when cancelled.
    bool factsRead();
    // The same where the summary is chosen: what it sums is then to be read first.
    bool factsReadForSummary();
    void load(const QStringList &paths, const std::function<LoadFailure(const QString &)> &refusalOf);
    // Adds what a drop brought, or says that it brought no invoice.
    void addDropped(const DroppedFiles &dropped);
    void openPendingPaths();
    void lookUpChangedFacts();
    // How the sheets are laid out, as the user chose.
    // The choices for output of the invoices as sheets lays them out.
    // How the sheets are made, as the window's choices stand.
    HandInOptions handInOptions() const;
    // The number per sheet, and whether tickets go on sheets of their own.
    SheetArrangement sheetArrangement() const;
    void showSheetOptions();
    void markBlurryPictures();

    Workspace &workspace;
    InvoiceList *invoiceList;
    // Every change the user makes to the list, to take back.
    UndoHistory *history;
    InvoiceLoader *loader;
    SheetOptions *sheetOptions;
    PerSheetChoice *perSheetChoice;
    MarginChoice *marginChoice;
    SummaryChoice *summaryChoice;
    PasteChoice *pasteChoice;
    KindChoice *kindChoice;
    QWidget *header = nullptr;
    QHBoxLayout *bodyLayout = nullptr;
    FileColumn *fileColumn = nullptr;
    SheetPreview *preview = nullptr;
    // Says what was saved or printed, over the preview.
    NoteBar *noteBar = nullptr;
    std::unique_ptr<ReadableNames> readableNames;
    InvoiceTableWindow *invoiceTable = nullptr;
    Ledger *ledger = nullptr;
    LedgerWindow *ledgerWindow = nullptr;
    // The shared ledger in use, its password with it for this run only.
    std::optional<SharedLedgerSettings> sharedLedger;
    QLabel *ledgerProblemLabel = nullptr;
    // Files handed over, waiting for the window to be free to add them.
    QStringList pendingPaths;
    // Rows whose facts changed since they were added, to look up in the ledger.
    QList<QPersistentModelIndex> changedFactsRows;
    QTimer changedFactsTimer;
    QTimer pendingPathsTimer;
};

// The page that the feedback link and the QR code lead to.
extern const char feedbackUrl[];
