/*
 * Builds the main window around a Workspace and turns what the user does into calls on the
 * workspace's parts: the invoice list, its undo history, the loader, the ledger and the sheet
 * options. Files that are picked, dropped, handed over or fetched from mail pass through load()
 * into the loader, and the list's signals then bring the preview, the blurred-picture marks and
 * the ledger look-ups up to date. Saving or printing the sheets waits for the facts where they are
 * printed, shows a dialog, and writes to the ledger once there is output. Loading and modal boxes
 * run event loops of their own, so work arriving meanwhile is put off by timers. The session
 * decides whether the window may close without a question.
 */
#include "ui/mainwindow.h"

#include "handin/handin.h"
#include "handin/sheetoptions.h"
#include "helperprograms/popplerenvironment.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "keptpage/pagebudget.h"
#include "ledger/ledger.h"
#include "ledger/listrecords.h"
#include "ledger/sharedledgersettings.h"
#include "mailbox/fetchedmail.h"
#include "mailbox/mailfetch.h"
#include "mailbox/mailsettings.h"
#include "loading/droppedfiles.h"
#include "loading/invoiceloader.h"
#include "loading/ocrstage.h"
#include "loading/readablenames.h"
#include "progress/workrun.h"
#include "session/sessionkeeper.h"
#include "sheets/sheetarrangement.h"
#include "summary/summarysheet.h"
#include "ui/buyerdialog.h"
#include "ui/columnsplitter.h"
#include "ui/filecolumn.h"
#include "ui/focusring.h"
#include "ui/invoicetablewindow.h"
#include "ui/kindchoice.h"
#include "ui/lastfolders.h"
#include "ui/ledgerwindow.h"
#include "ui/linklabel.h"
#include "ui/loadquestions.h"
#include "ui/mailfetchdialog.h"
#include "ui/reachdialog.h"
#include "ui/marginchoice.h"
#include "ui/notebar.h"
#include "ui/outputdialogs.h"
#include "ui/pastechoice.h"
#include "ui/persheetchoice.h"
#include "ui/plainmessagebox.h"
#include "ui/preview/sheetpreview.h"
#include "ui/sharedledgerdialog.h"
#include "ui/summarychoice.h"
#include "ui/windowplacement.h"
#include "ui/workprogressdialog.h"
#include "workspace/workspace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <numeric>

const char feedbackUrl[] = "https://www.corvane.cn/webapp/pdf_tool?from=tavrel_invoice";

namespace {

// A link beside the preview: blue text that does what it says when clicked.
QPushButton *linkButton(const QString &text, const QString &objectName)
{
    // Made without a parent: the layout the caller adds it to gives it one, and with it an owner.
    auto *link = new QPushButton(text);
    link->setObjectName(objectName);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: #1976d2; background: transparent; border: none; font-size: 16px; "
                                       "text-align: left; padding: 0; }"));
    return link;
}

} // namespace

namespace {

struct ArticleLink
{
    // Points at a string literal, so it needs no owner; the list of links in createInfoColumn() is
    // a local array.
    const char *url;
    QString text;
};

QLabel *createStyledLabel(const QString &text, const QString &styleSheet)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(styleSheet);
    return label;
}

// The text is markup here, unlike the plain titles of createStyledLabel(): callers build it with
// anchor(), which escapes the visible part.
QLabel *createLinkLabel(const QString &html, const QString &styleSheet)
{
    auto *label = new LinkLabel(html);
    label->setStyleSheet(styleSheet);
    return label;
}

QString anchor(const char *url, const QString &text, const QString &style = {})
{
    // Without a style the attribute is left out altogether, so "%2" becomes nothing and the tag
    // closes right after the address.
    const QString styleAttribute = style.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(style);
    // Only the text is escaped; the address and the style go into their attributes as they stand,
    // so they must hold no double quote. All three go in with one arg() call: in a chain of calls,
    // a percent sequence inside an address could be taken for the next place marker.
    return QStringLiteral("<a href=\"%1\"%2>%3</a>")
            .arg(QLatin1String(url), styleAttribute, text.toHtmlEscaped());
}

} // namespace

// The window refers to the given workspace and does not own it, so the workspace must outlive the
// window.
MainWindow::MainWindow(Workspace &workspace, QWidget *parent)
    : MainWindow(&workspace, parent)
{
}

// With nothing given, the private constructor makes a workspace that the window owns as its child.
MainWindow::MainWindow(QWidget *parent)
    : MainWindow(nullptr, parent)
{
}

// A workspace of its own is the window's first child: it goes first, as the list it holds
// always has, before the widgets that show it.
MainWindow::MainWindow(Workspace *given, QWidget *parent)
    : QMainWindow(parent)
    , workspace(given ? *given : *new Workspace(this))
{
    // Stands before loader->startWorkers(), so that the workers find it done. The pointers taken
    // from the workspace next must be set before any widget is made, since the helpers below use
    // them without a check.
    setupPopplerEnvironment();
    invoiceList = &workspace.invoices();
    history = &workspace.history();
    readableNames = std::make_unique<ReadableNames>();
    loader = &workspace.loader();
    loader->startWorkers();
    ledger = &workspace.ledger();
    connect(loader, &InvoiceLoader::workStarted, this, [this](WorkRun *run) { showWorkProgress(run, this); });
    sheetOptions = &workspace.sheetOptions();
    // The choices are made before the file column because it takes their buttons, boxes and rows
    // as its own contents. Each is given the same SheetOptions, so a change in one reaches the
    // window through SheetOptions::changed.
    perSheetChoice = new PerSheetChoice(*sheetOptions, this);
    marginChoice = new MarginChoice(*sheetOptions, this);
    summaryChoice = new SummaryChoice(*sheetOptions, this);
    pasteChoice = new PasteChoice(*sheetOptions, this);
    kindChoice = new KindChoice(*sheetOptions, this);
    // Set before createInfoColumn() runs, because the buyer link describes the buyer in its tool
    // tip as soon as it is made.
    invoiceList->setOwnBuyer(savedOwnBuyer());
    setMinimumSize(minimumWindowSize);
    setAcceptDrops(true);

    auto *central = new QWidget(this);
    auto *rootLayout = new QVBoxLayout(central);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);
    header = createHeader();
    rootLayout->addWidget(header);

    bodyLayout = new QHBoxLayout;
    bodyLayout->setContentsMargins(34, 0, 34, 32);
    fileColumn = new FileColumn(*invoiceList, *history,
                                {perSheetChoice->buttons(), kindChoice->box(), kindChoice->countBox(), marginChoice->row(),
                                 summaryChoice->box()});
    // Must exist before the note bar, which is built on it, and before createShortcuts(), which
    // connects the zoom keys to it.
    preview = new SheetPreview(*invoiceList, sheetOptions->arrangement().invoicesPerSheet);
    noteBar = new NoteBar(preview);
    bodyLayout->addWidget(new ColumnSplitter(fileColumn, preview, createInfoColumn()));
    rootLayout->addLayout(bodyLayout);

    connect(fileColumn, &FileColumn::uploadRequested, this, &MainWindow::uploadFiles);
    connect(fileColumn, &FileColumn::clearRequested, this, &MainWindow::clearFiles);
    connect(fileColumn, &FileColumn::exportListRequested, this, &MainWindow::exportList);
    connect(fileColumn, &FileColumn::viewListRequested, this, &MainWindow::showInvoiceTable);
    // Comes after the preview is made: a zoom action connected to a preview not yet there would do
    // nothing.
    createShortcuts();
    preview->setCornerButton(pasteChoice->button());
    connect(preview, &SheetPreview::pasteHeadClicked, this, [this] { pasteChoice->editHeader(this); });
    // Called once by hand for the options as they are at the start; the connection after it sees
    // to later changes.
    showSheetOptions();
    connect(sheetOptions, &SheetOptions::changed, this, &MainWindow::showSheetOptions);
    // Pictures that would print blurred are marked as the list or the sheets change.
    connect(invoiceList, &InvoiceList::changed, this, &MainWindow::markBlurryPictures);
    // One selection: the list's rows and the invoices on the sheets.
    preview->setSelectionModel(fileColumn->selectionModel());
    connect(preview, &SheetPreview::invoiceClicked, fileColumn, &FileColumn::selectInvoice);
    connect(preview, &SheetPreview::invoiceMenuRequested, fileColumn, &FileColumn::showMenuFor);
    connect(preview, &SheetPreview::orderRequested, fileColumn, &FileColumn::arrange);
    connect(preview, &SheetPreview::emptyPlaceClicked, this, &MainWindow::uploadFiles);
    connect(preview, &SheetPreview::invoiceDoubleClicked, this, &MainWindow::showInvoiceInTable);
    connect(fileColumn, &FileColumn::invoiceInTableRequested, this, &MainWindow::showInvoiceInTable);
    connect(preview, &SheetPreview::pageCountChanged, fileColumn, &FileColumn::showPageCount);
    // A function and not a row number, so that whoever calls it gets the row in view at that
    // moment, after any scrolling.
    loader->ocrStage().setFocusRow([this] { return preview->firstRowInView(); });
    // Single shot: openPendingPaths() starts it again itself for as long as a batch loads or a box
    // is open.
    pendingPathsTimer.setSingleShot(true);
    pendingPathsTimer.setInterval(200);
    connect(&pendingPathsTimer, &QTimer::timeout, this, &MainWindow::openPendingPaths);
    // A number typed, or read by OCR, after adding: the ledger is asked about that row too.
    changedFactsTimer.setSingleShot(true);
    // Each change starts the timer afresh, so a burst makes one look-up: changes at 0, 150 and 300
    // ms are looked up together at 500 ms.
    changedFactsTimer.setInterval(200);
    connect(&changedFactsTimer, &QTimer::timeout, this, &MainWindow::lookUpChangedFacts);
    connect(invoiceList, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                // An empty list of roles means by Qt's convention that anything may have changed,
                // so it counts as a change of facts.
                if (!roles.isEmpty() && !roles.contains(InvoiceList::FactsRole))
                    return;
                // Rows are kept as persistent indexes: until the timer fires, invoices may be
                // moved or removed, and a plain row number would then point at another invoice.
                for (int row = top.row(); row <= bottom.row(); ++row)
                    changedFactsRows.append(invoiceList->index(row));
                changedFactsTimer.start();
            });
    // Comes after createInfoColumn(), which makes the label for the ledger's problems and connects
    // it, so a problem met on opening has a place to be shown.
    useChosenLedger();

    setCentralWidget(central);
    // Follows once the central widget and all that is in it are in place.
    FocusRing::follow(this);
    restoreWindowPlacement(this);
    setWindowTitle(QStringLiteral("Tavrel - Corvane系列小工具"));
    updatePreview();
}

// Defined here, where ReadableNames is a complete type: the unique_ptr that holds it needs that to
// delete it.
MainWindow::~MainWindow() = default;

SessionKeeper *MainWindow::sessionKeeper() const
{
    // May be null, as long as keepSession() has not been called; closeEvent() then closes without
    // a question.
    return workspace.session();
}

namespace {

// The white border of the QR code's picture, as it is shown: what it can give up.
constexpr int qrCodeMargin = 48;

// Hides some of a frame's widgets while the frame is lower than its layout needs with
// them shown, less what they can give up, so that the others keep their size.
class HiddenWhenShort : public QObject
{
public:
    // The frame is the parent as well as the thing watched, so the filter is deleted with it and
    // the caller need not keep the pointer.
    HiddenWhenShort(QWidget *frame, const QList<QWidget *> &widgets, int spareHeight)
        : QObject(frame)
        , frame(frame)
        , widgets(widgets)
        , spareHeight(spareHeight)
    {
        frame->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == frame && event->type() == QEvent::Resize) {
            // Hidden widgets no longer count in the layout's minimum, so measuring again while
            // they are hidden would give a lower need, and they would come and go as the window is
            // resized. With a minimum of 700 and 48 to spare, 652 is needed: a frame 652 high
            // shows them, one 651 high hides them.
            if (neededHeight == 0) // measured once, with everything shown
                neededHeight = frame->layout()->totalMinimumSize().height() - spareHeight;
            // The size comes from the event, as the one the frame is being given; the cast holds
            // because the type was checked above.
            const bool room = static_cast<QResizeEvent *>(event)->size().height() >= neededHeight;
            for (QWidget *widget : std::as_const(widgets))
                widget->setVisible(room);
        }
        // The event goes on to the frame, whose layout still has to place its widgets.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *frame;
    const QList<QWidget *> widgets;
    const int spareHeight;
    // Zero stands for "not measured yet"; the first resize fills it in.
    int neededHeight = 0;
};

} // namespace

QWidget *MainWindow::createHeader()
{
    auto *header = new QWidget;
    header->setFixedHeight(90);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(32, 12, 32, 12);
    layout->setSpacing(20);

    auto *logo = new QLabel;
    // The logo fills the strip exactly: 90 high, less the margins of 12 above and below, leaves
    // 66.
    logo->setPixmap(QPixmap(QStringLiteral(":/img/images/logo.png"))
                            .scaledToHeight(66, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(logo, 0, Qt::AlignVCenter);
    layout->addStretch(0);
    return header;
}

QFrame *MainWindow::createInfoColumn()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("rightFrame"));
    frame->setStyleSheet(QStringLiteral(
            "#rightFrame { border: 2px dashed #bdbdbd; border-radius: 10px; background: #fff; }"));
    auto *layout = new QVBoxLayout(frame);
    layout->setSpacing(18);

    const QString titleStyle = QStringLiteral("font-weight: bold; font-size: 18px;");
    const QString spacedTitleStyle = QStringLiteral("font-weight: bold; font-size: 18px; margin-top: 10px;");
    layout->addWidget(createStyledLabel(QStringLiteral("小教程"), titleStyle));
    layout->addWidget(createStyledLabel(QStringLiteral("1. 在左边区域添加要合并的票\n"
                                                        "2. 选择每页拼几张发票\n"
                                                        "3. 双击文件名可移除文件\n"
                                                        "4. 预览无误后即可下载/打印"),
                                         QStringLiteral("color: #555; font-size: 16px;")));
    layout->addSpacing(10);

    layout->addWidget(createStyledLabel(QStringLiteral("高级功能"), spacedTitleStyle));
    // To add a link, add a line here; the loop below makes the labels. The ledger's part is added
    // after them, since it is a widget with buttons and a problem label and not a plain address.
    const ArticleLink articles[] = {
        {"https://inv-veri.chinatax.gov.cn/", QStringLiteral("全国增值税发票查验平台 >")},
        {"https://etax.chinatax.gov.cn/", QStringLiteral("电子税务局开具数电发票 >")},
        {"https://12366.chinatax.gov.cn/", QStringLiteral("12366纳税服务平台 >")},
    };
    // The links closer together than the column's parts: the ledger's joins them.
    auto *links = new QVBoxLayout;
    links->setSpacing(6);
    for (const ArticleLink &article : articles)
        links->addWidget(createLinkLabel(anchor(article.url, article.text), QStringLiteral("font-size: 16px;")));
    links->addWidget(createLedgerLink());
    layout->addLayout(links);
    layout->addSpacing(10);

    QLabel *followTitle = createStyledLabel(QStringLiteral("关注公众号获取最新版本"), spacedTitleStyle);
    followTitle->setObjectName(QStringLiteral("followTitle"));
    layout->addWidget(followTitle);
    auto *qrCode = new QLabel;
    qrCode->setObjectName(QStringLiteral("qrCode"));
    qrCode->setPixmap(QPixmap(QStringLiteral(":/img/images/qrcode.jpg"))
                              .scaledToWidth(160, Qt::SmoothTransformation));
    // Centred both ways: where the column is short, the picture loses its white margin first.
    qrCode->setAlignment(Qt::AlignCenter);
    layout->addWidget(qrCode);
    layout->addStretch(0);
    // In a lower window the picture and its title give way to what the column is for,
    // once the picture would lose more than its white margin.
    new HiddenWhenShort(frame, {followTitle, qrCode}, qrCodeMargin);

    auto *feedback = createLinkLabel(
            anchor(feedbackUrl, QStringLiteral("遇到问题?使用反馈 >"), QStringLiteral("color: red;")),
            QStringLiteral("font-size: 16px; QLabel { color: red; } QLabel:link { color: red; } "
                           "QLabel:visited { color: red; }"));
    feedback->setObjectName(QStringLiteral("feedbackLink"));
    feedback->setAlignment(Qt::AlignHCenter);
    // The feedback link and the two buttons are not handed to HiddenWhenShort, so they stay when
    // the window is low.
    layout->addWidget(feedback);

    auto *printButton = new QPushButton(QStringLiteral("打印"));
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setFixedHeight(40);
    printButton->setStyleSheet(QStringLiteral(
            "font-size: 18px; background: white; color: #1976d2; border: 2px solid #1976d2; border-radius: 8px;"));
    connect(printButton, &QAbstractButton::clicked, this, [this] { printSheets(); });
    layout->addWidget(printButton);

    auto *downloadButton = new QPushButton(QStringLiteral("下载PDF"));
    downloadButton->setObjectName(QStringLiteral("downloadButton"));
    downloadButton->setFixedHeight(40);
    downloadButton->setStyleSheet(QStringLiteral(
            "font-size: 18px; background: #1976d2; color: white; border-radius: 8px;"));
    connect(downloadButton, &QAbstractButton::clicked, this, [this] { downloadPdf(); });
    layout->addWidget(downloadButton);
    layout->addSpacing(20);
    return frame;
}

// "核对抬头 >": the buyer set, in its tool tip.
QWidget *MainWindow::createBuyerLink()
{
    QPushButton *link = linkButton(QStringLiteral("核对抬头 >"), QStringLiteral("buyerLink"));
    // Reads the buyer from the list each time it runs, so the tool tip has no copy that could go
    // stale. It runs once now and again at each change of the list.
    const auto describe = [this, link] {
        const OwnBuyer &buyer = invoiceList->ownBuyer();
        // trimmed() works on the finished text: with a name and no tax number it removes the space
        // left at the end.
        link->setToolTip(buyer.isSet() ? QStringLiteral("核对购买方：%1 %2").arg(buyer.name, buyer.taxId).trimmed()
                                       : QStringLiteral("设置本单位的名称和纳税人识别号，标出抬头不符的发票"));
    };
    describe();
    // The link is the connection's context, so the connection ends with the button and the
    // captured pointer is not used after it is gone.
    connect(invoiceList, &InvoiceList::changed, link, describe);
    connect(link, &QAbstractButton::clicked, this, &MainWindow::editOwnBuyer);
    return link;
}

// "收取邮件中的发票…": the mailbox's new invoice mail (Ctrl+M).
QWidget *MainWindow::createMailLink()
{
    QPushButton *link = linkButton(QStringLiteral("收取邮件中的发票…"), QStringLiteral("mailLink"));
    link->setToolTip(QStringLiteral("从邮箱收取新邮件所附的发票（Ctrl+M）"));
    connect(link, &QAbstractButton::clicked, this, &MainWindow::fetchMail);
    return link;
}

// "凑票…": the invoices that come closest to an allowance.
QWidget *MainWindow::createReachLink()
{
    QPushButton *link = linkButton(QStringLiteral("凑票…"), QStringLiteral("reachLink"));
    link->setToolTip(QStringLiteral("选出价税合计之和最接近报销额度而不超过它的发票"));
    connect(link, &QAbstractButton::clicked, this, &MainWindow::reachAllowance);
    return link;
}

void MainWindow::reachAllowance()
{
    // The dialog gives back row numbers of the list as it stands, so they are used at once, before
    // anything else can change the list.
    ReachDialog dialog(*invoiceList, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<qsizetype> chosen = dialog.chosenRows();
    // "Keep only" is done by removing all the rest: with 5 rows and rows 1 and 3 chosen, rows 0, 2
    // and 4 go. They go in one command, so a single undo brings them back.
    if (dialog.use() == ReachDialog::Use::KeepOnly) {
        QList<qsizetype> others;
        for (qsizetype row = 0; row < invoiceList->count(); ++row) {
            if (!chosen.contains(row))
                others.append(row);
        }
        // With every row chosen there is nothing to remove, and an empty step would only clutter
        // the history.
        if (!others.isEmpty())
            history->push(new RemoveInvoices(*invoiceList, others, QStringLiteral("凑票")));
        noteBar->showMessage(QStringLiteral("已只保留凑票选中的 %1 张发票，可按 Ctrl+Z 撤销").arg(chosen.size()));
        return;
    }
    // The ranges are gathered first and applied at one go with ClearAndSelect, which replaces the
    // old selection. The preview shares this selection model, so the invoices are marked on the
    // sheets too.
    QItemSelection rows;
    for (const qsizetype row : chosen)
        rows.select(invoiceList->index(int(row)), invoiceList->index(int(row)));
    fileColumn->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void MainWindow::fetchMail()
{
    MailFetchDialog dialog(savedMailAccount(), lastMailFetch(), this);
    // The stored password is looked up only when the saved account names a server. It comes
    // through a callback, and the dialog is both where it goes and the object the request is made
    // for.
    if (!dialog.account().host.isEmpty())
        readMailPassword(dialog.account(), &dialog, [&dialog](const QString &password, const QString &) {
            dialog.setPassword(password);
        });
    if (dialog.exec() != QDialog::Accepted)
        return;
    const MailAccount account = dialog.account();
    const QString password = dialog.password();
    const QDate since = dialog.since();
    const FetchWhich which = dialog.fetchesAgain() ? FetchWhich::All : FetchWhich::New;
    // Saved as soon as the dialog is accepted, before anything is fetched, so a fetch that fails
    // does not cost the user what was typed.
    saveMailAccount(account);
    // A password that cannot be stored brings a warning and nothing more: the fetch below uses the
    // one from the dialog.
    storeMailPassword(account, password, this, [this](const QString &problem) {
        if (!problem.isEmpty())
            noteBar->showWarning(problem);
    });
    // The folder and what was fetched into it are deleted when this method returns, so addFiles()
    // has to take the files in before that.
    const QTemporaryDir folder;
    FetchedMessages fetched;
    // These are shared while the thread runs: the thread writes the two counts, the progress side
    // reads them and sets the cancel flag. Hence atomics.
    std::atomic<bool> cancelled{false};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    WorkRun run(QStringLiteral("正在收取邮件 %1/%2"), 0);
    showWorkProgress(&run, this);
    // Takes the work, a function asked for the progress, and one called to cancel. "fetched" is an
    // ordinary variable written by the thread, and the code after this call reads it without a
    // lock, so the call must not return before the work has ended.
    run.runOnThread(
            [&] {
                // The store's connection is this thread's own.
                const FetchedMail seen;
                fetched = fetchNewMail(account, password, since, folder.path(), seen, cancelled,
                                       [&](qsizetype fetchedCount, qsizetype all) {
                                           // The total is known only once the server has been
                                           // asked, which is why the run starts with 0 and is told
                                           // the number when its progress is read.
                                           total = int(all);
                                           done = int(fetchedCount);
                                       },
                                       which);
            },
            [&] {
                run.setTotal(total);
                return done.load();
            },
            [&cancelled] { cancelled = true; });
    // Opened anew for this thread, because the one above belongs to the fetching thread.
    FetchedMail seen;
    QStringList refusals;
    // Starts false when the store could not be opened, and from then on a single failure keeps it
    // false, for the one warning further down.
    bool remembered = seen.problem().isEmpty();
    for (const auto &[uid, why] : std::as_const(fetched.refused)) {
        refusals.append(QStringLiteral("未收取第 %1 封邮件：%2").arg(uid).arg(why));
        // remember() stands left of "&&" so that it runs even after a failure: with mails 5, 6 and
        // 7, if 6 cannot be recorded, 7 still is, and the result stays false. The reason for the
        // refusal is recorded with the mail.
        remembered = seen.remember(account, fetched.uidValidity, uid, why) && remembered;
    }
    // What broke off the fetch comes after the single refusals, with the number of mails still
    // waiting where there are any.
    if (!fetched.problem.isEmpty())
        refusals.append(fetched.left > 0 ? QStringLiteral("%1（还有 %2 封邮件下次再收）").arg(fetched.problem).arg(fetched.left)
                                         : fetched.problem);
    // "No new mail" is said only when nothing was refused, nothing went wrong and no file came.
    if (!refusals.isEmpty())
        noteBar->showWarning(refusals.join(QStringLiteral("；")));
    else if (fetched.files.isEmpty())
        noteBar->showMessage(QStringLiteral("没有新的发票邮件"));
    if (!fetched.files.isEmpty()) {
        // Added first and recorded after: should the program end in between, the mail is fetched
        // once more and not lost.
        addFiles(fetched.files);
        // In the list now, or told why not: not fetched again.
        for (const quint32 uid : std::as_const(fetched.uids))
            remembered = seen.remember(account, fetched.uidValidity, uid) && remembered;
    }
    if (!remembered)
        noteBar->showWarning(QStringLiteral("无法记录已收取的邮件，下次将再次收取")
                             + (seen.problem().isEmpty() ? QString() : QStringLiteral("：") + seen.problem()));
    // Without files the date of the last fetch stays as it was.
    if (fetched.files.isEmpty())
        return;
    // The saved date is handed to the dialog next time, as the start of the span it can offer.
    // After a fetch that broke off it is left alone, so that the mails not reached are still
    // within that span.
    if (fetched.problem.isEmpty())
        saveLastMailFetch(QDate::currentDate());
}

void MainWindow::editOwnBuyer()
{
    BuyerDialog dialog(invoiceList->ownBuyer(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Stored for the next start, where the constructor reads it, and then given to the list for
    // this run.
    saveOwnBuyer(dialog.buyer());
    invoiceList->setOwnBuyer(dialog.buyer());
}

// "发票台账 >": the invoices handed in before (Ctrl+H), and what keeps the ledger from working.
QWidget *MainWindow::createLedgerLink()
{
    QPushButton *link = linkButton(QStringLiteral("发票台账 >"), QStringLiteral("ledgerLink"));
    link->setToolTip(QStringLiteral("已导出或打印过的发票（Ctrl+H）"));
    connect(link, &QAbstractButton::clicked, this, &MainWindow::showLedger);
    ledgerProblemLabel = new QLabel;
    ledgerProblemLabel->setObjectName(QStringLiteral("ledgerProblemLabel"));
    // The ledger's problem is text from elsewhere: as plain text, a "<" in it is shown and not
    // read as markup.
    ledgerProblemLabel->setTextFormat(Qt::PlainText);
    ledgerProblemLabel->setWordWrap(true);
    ledgerProblemLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #d32f2f;"));
    ledgerProblemLabel->hide();
    // An empty problem means the ledger works again: the text is cleared and the label hidden.
    // Otherwise the user reads that merging still works and, if records are waiting, that they
    // will be added later.
    connect(ledger, &Ledger::problemChanged, this, [this](const QString &problem) {
        QString text = problem.isEmpty() ? QString() : QStringLiteral("台账不可用，仍可照常合并：") + problem;
        if (!problem.isEmpty() && ledger->hasWaitingRecords())
            text += QStringLiteral("（记录将在台账可用时补上）");
        ledgerProblemLabel->setText(text);
        ledgerProblemLabel->setVisible(!problem.isEmpty());
    });
    // One widget holds the row of links and the label under it, so that createInfoColumn() can add
    // both as one.
    auto *part = new QWidget;
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The buyer check beside the ledger: both are what a finance office checks.
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(18);
    linkRow->addWidget(link);
    linkRow->addWidget(createBuyerLink());
    linkRow->addWidget(createMailLink());
    linkRow->addWidget(createReachLink());
    linkRow->addStretch(1);
    layout->addLayout(linkRow);
    layout->addWidget(ledgerProblemLabel);
    return part;
}

void MainWindow::createShortcuts()
{
    // The actions appear in no menu or toolbar; a shortcut works only once its action belongs to a
    // widget, hence addAction() on the window each time.
    const auto addShortcut = [this](QKeySequence::StandardKey key, void (MainWindow::*operation)()) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, operation);
        addAction(action);
    };
    addShortcut(QKeySequence::Open, &MainWindow::uploadFiles);
    addShortcut(QKeySequence::Save, &MainWindow::downloadPdf);
    addShortcut(QKeySequence::Print, &MainWindow::printSheets);
    // Set by key and not by a standard name: QKeySequence has no standard key for these
    // operations.
    auto *exportListAction = new QAction(this);
    exportListAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(exportListAction, &QAction::triggered, this, &MainWindow::exportList);
    addAction(exportListAction);
    auto *ledgerAction = new QAction(this);
    ledgerAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(ledgerAction, &QAction::triggered, this, &MainWindow::showLedger);
    addAction(ledgerAction);
    auto *mailAction = new QAction(this);
    mailAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(mailAction, &QAction::triggered, this, &MainWindow::fetchMail);
    addAction(mailAction);
    auto *viewListAction = new QAction(this);
    viewListAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(viewListAction, &QAction::triggered, this, &MainWindow::showInvoiceTable);
    addAction(viewListAction);

    QAction *undo = history->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    addAction(undo);
    QAction *redo = history->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("redoAction"));
    // Both, whatever the platform's habit: Ctrl+Shift+Z and Ctrl+Y.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addAction(redo);

    // Ctrl+= too: on most keyboards + needs Shift.
    const auto addZoom = [this](const QList<QKeySequence> &keys, const QString &name, void (SheetPreview::*zoom)()) {
        auto *action = new QAction(this);
        action->setObjectName(name);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, preview, zoom);
        addAction(action);
    };
    addZoom({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, QStringLiteral("zoomInAction"),
            &SheetPreview::zoomIn);
    addZoom({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, QStringLiteral("zoomOutAction"), &SheetPreview::zoomOut);
    addZoom({QKeySequence(Qt::CTRL | Qt::Key_0)}, QStringLiteral("zoomToFitAction"), &SheetPreview::zoomToFit);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, then the window's own choice of what to show at the new height.
    QMainWindow::resizeEvent(event);
    fitToHeight();
}

// A low window (a laptop's screen less its taskbar and the title bar) gives the logo's
// strip and half the bottom margin to the columns, where the list of invoices gains them.
void MainWindow::fitToHeight()
{
    constexpr int roomyHeight = 760;
    // At 760 the strip takes 90 and the bottom margin 32, leaving 638 for the columns; at 759 the
    // strip is gone and margins of 16 above and below leave 727. The window's own height is
    // tested, which hiding the strip does not change, so the choice cannot swing back and forth.
    const bool roomy = height() >= roomyHeight;
    header->setVisible(roomy);
    bodyLayout->setContentsMargins(34, roomy ? 0 : 16, 34, roomy ? 32 : 16);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    SessionKeeper *session = workspace.session();
    // Done before any question, so the placement is stored even when the user then decides to
    // stay.
    saveWindowPlacement(this);
    // Without a session nothing was promised, so that counts as kept. With one, it must be keeping
    // and a save made now must succeed; saveNow() is not tried where the session is not keeping.
    const bool kept = !session || (session->isKeeping() && session->saveNow());
    // An empty list has nothing to lose and closes unasked. Otherwise ignoring the event is what
    // keeps the window open.
    if (!kept && !invoiceList->isEmpty() && !askToCloseWithoutKeeping()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// The list will not be there at the next start: the user says whether to close all the
// same, and may try once more where room was wanting.
bool MainWindow::askToCloseWithoutKeeping()
{
    // Not checked for null: closeEvent() comes here only when a session exists and could not keep
    // the list.
    SessionKeeper *session = workspace.session();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("发票列表不会保留"),
                    QStringLiteral("%1。\n关闭后，这个窗口中的 %2 张发票不会保留。仍要关闭吗？")
                            .arg(session->problemOrDelay(), QString::number(invoiceList->count())),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    // Null when trying again is not possible, so the comparison further down must test it first.
    QPushButton *retry = session->mayRetry() ? box.addButton(QStringLiteral("重试保存"), QMessageBox::AcceptRole) : nullptr;
    QPushButton *close = box.addButton(QStringLiteral("仍然关闭"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.exec();
    // Only this button closes without keeping; cancelling or dismissing the box leaves the window
    // open.
    if (box.clickedButton() == close)
        return true;
    if (!retry || box.clickedButton() != retry)
        return false;
    const QString problem = session->retry();
    // A successful retry is not enough to close: the list must also be saved now, and that result
    // decides. If the retry fails, the window stays and the note bar says why.
    if (problem.isEmpty())
        return session->saveNow();
    noteBar->showWarning(problem);
    return false;
}

void MainWindow::uploadFiles()
{
    // Opens on every kind it takes: a folder of OFD invoices or photos does not look empty.
    QString allSupported = QStringLiteral("所有支持的文件 (%1)").arg(invoiceNamePatterns().join(QLatin1Char(' ')));
    const QString filters = QStringLiteral("PDF文件 (*.pdf);;OFD文件 (*.ofd);;"
                                           "图片文件 (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.webp);;XML文件 (*.xml);;"
                                           "发票压缩包 (*.zip);;")
                            + allSupported;
    // The last argument selects the filter shown first, so its text must match one entry of the
    // list exactly. Qt writes the filter the user ended with back into it, which is why it is not
    // const.
    QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("选择要上传的PDF文件"),
                                                      lastFolder(FolderUse::Opening), filters, &allSupported);
    if (paths.isEmpty())
        return;
    // Picked together, they come in the order the folder lists them, not the one picked in.
    sortNaturally(paths);
    // The dialog picks from one folder at a time, so the first path stands for them all. A
    // cancelled dialog has returned above and leaves the remembered folder alone.
    rememberFolderOf(FolderUse::Opening, paths.first());
    addFiles(paths);
}

void MainWindow::addFiles(const QStringList &paths)
{
    // Nothing is refused by its name here, unlike in addDropped(); what the files are is left to
    // the loader.
    load(paths, [](const QString &) { return LoadFailure::None; });
}

void MainWindow::load(const QStringList &paths, const std::function<LoadFailure(const QString &)> &refusalOf)
{
    // Picked, dropped, handed-over and mailed files all come through here, so the same window
    // decision answers the loader's questions for each of them.
    loader->load(paths, refusalOf, preview->previewCopyBox(), windowDecision(this, *invoiceList));
}

void MainWindow::openPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Joined to those already waiting and then tried at once, so the order of arrival is kept.
    pendingPaths.append(paths);
    openPendingPaths();
}

// Files handed over while a batch loads, or while a box waits for the user's answer, are
// added once that is over: adding runs event loops of its own, which must not run inside
// a handler that is itself waiting (its rows would change under it).
void MainWindow::openPendingPaths()
{
    if (pendingPaths.isEmpty())
        return;
    if (loader->isLoading() || QApplication::activeModalWidget()) {
        // A timer already running is left alone, so paths that keep arriving do not push the next
        // try further away.
        if (!pendingPathsTimer.isActive())
            pendingPathsTimer.start();
        return;
    }
    // Turned into URLs so that they take the same way as a drop, with its handling of folders and
    // unreachable names. A relative path is resolved against the current folder.
    QList<QUrl> urls;
    for (const QString &path : std::as_const(pendingPaths))
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // Cleared before adding, because adding runs event loops in which openPaths() may be called
    // again: cleared afterwards, paths that came in meanwhile would be lost, and these could be
    // added twice.
    pendingPaths.clear();
    addDropped(filesOfDrop(urls, *readableNames));
}

// Asked from the event loop, not from the change's signal: the look-up waits for the
// ledger. While a batch loads or a box waits, later.
void MainWindow::lookUpChangedFacts()
{
    if (loader->isLoading() || QApplication::activeModalWidget()) {
        // The rows stay in the list and are tried again after another 200 ms.
        changedFactsTimer.start();
        return;
    }
    QList<qsizetype> rows;
    for (const QPersistentModelIndex &index : std::as_const(changedFactsRows)) {
        // Leaves out invoices removed since, rows already noted and those already marked as handed
        // in. If row 3 changed twice and the invoice of row 5 was removed, only row 3 is asked
        // about.
        if (index.isValid() && !rows.contains(index.row()) && invoiceList->at(index.row()).handedIn.isEmpty())
            rows.append(index.row());
    }
    // Emptied before the look-up, so that changes arriving while it waits for the ledger are kept
    // for the next round.
    changedFactsRows.clear();
    loader->markHandedIn(rows);
}

void MainWindow::addDropped(const DroppedFiles &dropped)
{
    // A drop without a single usable path gets a box of its own, since the loader would have no
    // file to report on.
    if (dropped.paths.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("拖入的文件和文件夹中没有发票文件（PDF、OFD或图片）"), QMessageBox::Ok);
        return;
    }
    // A dropped file that is no invoice by its name is reported without opening it.
    load(dropped.paths, [unreachable = dropped.unreachable](const QString &path) {
        // Tested before the suffix: a file whose name cannot be used is reported as that, even if
        // it ends like an invoice. The list of such paths is copied into the function.
        if (unreachable.contains(path))
            return LoadFailure::UnreadableName;
        return hasInvoiceSuffix(path) ? LoadFailure::None : LoadFailure::NotInvoice;
    });
}

void MainWindow::removeFile(const QString &path)
{
    // One file can stand in several rows; all of them go in one step, so one undo brings the file
    // back whole. A path not in the list adds no step.
    QList<qsizetype> rows;
    for (qsizetype row = 0; row < invoiceList->count(); ++row) {
        if (invoiceList->at(row).path == path)
            rows.append(row);
    }
    if (!rows.isEmpty())
        history->push(new RemoveInvoices(*invoiceList, rows, QStringLiteral("删除 %1").arg(QFileInfo(path).fileName())));
}

// At one click, as editors empty a document: what went is said, with 撤销 beside it.
void MainWindow::clearFiles()
{
    QList<qsizetype> all(invoiceList->count());
    // Fills the list with 0, 1, 2 and so on up to the last row, the form RemoveInvoices takes.
    std::iota(all.begin(), all.end(), 0);
    if (all.isEmpty())
        return;
    // Counted before the command is pushed, because afterwards the entries are gone from the list.
    const qsizetype typed = std::count_if(invoiceList->entries().cbegin(), invoiceList->entries().cend(),
                                          [](const InvoiceEntry &entry) { return !entry.typedFacts.isEmpty(); });
    history->push(new RemoveInvoices(*invoiceList, all, QStringLiteral("清空")));
    const QString what = typed > 0 ? QStringLiteral("已清空 %1 张发票（其中 %2 张有手动修改）").arg(all.size()).arg(typed)
                                   : QStringLiteral("已清空 %1 张发票").arg(all.size());
    // Takes back this emptying alone, not a step taken since.
    const int emptied = history->index();
    noteBar->showMessage(what + QStringLiteral("，可按 Ctrl+Z 撤销"), QStringLiteral("撤销"), [this, emptied] {
        // The index alone would not do. If emptying led to index 4, an undo and then a single
        // removal lead to 4 again, but the step there bears another name, and the button then does
        // nothing.
        if (history->index() == emptied && history->undoText() == QStringLiteral("清空"))
            history->undo();
    });
}

void MainWindow::updatePreview()
{
    preview->rebuild();
}

bool MainWindow::factsReadForSummary()
{
    // The facts are printed on the summary and on the paste form. For other sheets the answer is
    // true at once, and saving or printing need not wait for OCR.
    const HandInOptions &options = sheetOptions->handIn();
    return (!options.summary && options.arrangement.form != SheetForm::Paste) || factsRead();
}

bool MainWindow::factsRead()
{
    // False makes every caller give up its operation, so nothing is written with facts still
    // missing.
    return loader->ocrStage().waitForAll([this](WorkRun *run) { showWorkProgress(run, this); });
}

// What the sheets print each picture at, told to the list: the lowest of its copies'.
void MainWindow::markBlurryPictures()
{
    const ArrangedSheets sheets = arrangeSheets(*invoiceList, sheetArrangement());
    // Runs parallel to sheets.rows: the resolution at an index belongs to the copy placed there,
    // and sheets.rows names the invoice's row in the list.
    const QList<int> printed = printedResolutions(sheets, sheetOptions->handIn().marginMillimetres);
    // Zero means the row has not been met on a sheet.
    QList<int> byRow(invoiceList->count(), 0);
    for (qsizetype index = 0; index < printed.size(); ++index) {
        int &lowest = byRow[sheets.rows.at(index)];
        // The first copy replaces the zero, which a plain minimum would never let go. For copies
        // at 300 and then 150 the row goes 0, 300, 150.
        lowest = lowest == 0 ? printed.at(index) : std::min(lowest, printed.at(index));
    }
    invoiceList->setPrintedResolutions(byRow);
}

SheetArrangement MainWindow::sheetArrangement() const
{
    return sheetOptions->arrangement();
}

// The preview as the sheets are now to be made; the pictures that would then print blurred.
void MainWindow::showSheetOptions()
{
    const HandInOptions &options = sheetOptions->handIn();
    // All the options are set again each time, since the signal does not say which one changed.
    preview->setArrangement(options.arrangement);
    preview->setMarginMillimetres(options.marginMillimetres);
    preview->setSummaryShown(options.summary);
    preview->setPasteHeader(options.pasteHeader);
    markBlurryPictures();
}

void MainWindow::downloadPdf()
{
    if (!factsReadForSummary())
        return;
    // An empty result means no file was saved, so nothing is shown and nothing goes into the
    // ledger. The record is made after the file exists, not when the dialog opens.
    if (const QString saved = savePdfWithDialog(this, HandIn(*invoiceList, handInOptions())); !saved.isEmpty()) {
        noteBar->showSaved(saved);
        recordHandedIn(savedOutput(saved));
    }
}

void MainWindow::exportList()
{
    if (!factsRead())
        return;
    // The exported list is not entered in the ledger, unlike the sheets: there is no
    // recordHandedIn() here.
    if (const QString saved = saveListWithDialog(this, *invoiceList); !saved.isEmpty())
        noteBar->showSaved(saved);
}

void MainWindow::showInvoiceTable()
{
    // Made at the first call and used again afterwards, so the signal is connected once. Raising
    // and activating bring it forward when it is already open behind others.
    if (!invoiceTable) {
        invoiceTable = new InvoiceTableWindow(*invoiceList, *history, this);
        connect(invoiceTable, &InvoiceTableWindow::printSummaryRequested, this, &MainWindow::printSummary);
    }
    invoiceTable->show();
    invoiceTable->raise();
    invoiceTable->activateWindow();
}

void MainWindow::showInvoiceInTable(qsizetype row)
{
    // Must come first: it makes the window that the next line uses.
    showInvoiceTable();
    invoiceTable->showInvoice(row);
}

void MainWindow::showLedger()
{
    if (!ledgerWindow) {
        // The window is given a function that asks for an opener, not an opener, so that each
        // opening follows the ledger chosen at that time; editSharedLedger() relies on this when
        // it calls reopen().
        ledgerWindow = new LedgerWindow([this] { return ledgerOpener(); }, this);
        connect(ledgerWindow, &LedgerWindow::sharedLedgerRequested, this, &MainWindow::editSharedLedger);
        // Centred on the window's screen and within it, frame and all, not where the window
        // system would put it (on a laptop's screen, against its bottom edge).
        ledgerWindow->setGeometry(initialWindowGeometry(screen()->availableGeometry(), ledgerWindow->size(),
                                                        ledgerWindow->minimumSizeHint()));
    }
    ledgerWindow->show();
    ledgerWindow->raise();
    ledgerWindow->activateWindow();
}

void MainWindow::useChosenLedger()
{
    const SharedLedgerChoice choice = sharedLedgerChoice();
    if (!choice.chosen) {
        // Cleared as well, so that ledgerOpener() goes to the local ledger and no old password
        // stays in use.
        sharedLedger.reset();
        ledger->useLocal();
        return;
    }
    // The settings are copied into the callback, because the local choice may be gone by the time
    // the password is there.
    readLedgerPassword(choice.settings, this, [this, settings = choice.settings](const QString &password, const QString &) {
        SharedLedgerSettings withPassword = settings;
        // Where the secret store keeps none, the one typed in this run.
        withPassword.password = password.isEmpty() && sharedLedger ? sharedLedger->password : password;
        sharedLedger = withPassword;
        ledger->useShared(withPassword);
    });
}

// Each opener carries its settings or path by value and does not touch the window, so it may be
// called later and elsewhere.
std::function<std::unique_ptr<LedgerStore>(QString *error)> MainWindow::ledgerOpener() const
{
    // What is chosen now, copied: the opener runs on another thread.
    if (sharedLedger)
        return [settings = *sharedLedger](QString *error) { return LedgerStore::openShared(settings, error); };
    return [path = Ledger::defaultPath()](QString *error) { return LedgerStore::openLocal(path, error); };
}

void MainWindow::editSharedLedger()
{
    SharedLedgerDialog dialog(sharedLedgerChoice(), sharedLedger ? sharedLedger->password : QString(), ledgerWindow);
    if (dialog.exec() != QDialog::Accepted)
        return;
    saveSharedLedgerChoice(dialog.choice());
    if (dialog.choice().chosen) {
        // The choice is stored and returned without the password, which the dialog hands over
        // separately; it is put in here for this run.
        SharedLedgerSettings settings = dialog.choice().settings;
        settings.password = dialog.password();
        sharedLedger = settings;
        ledger->useShared(settings);
        // The ledger is already in use when the password is stored, so a failure costs only the
        // remembering. The ledger window is checked again inside, as the answer may come later.
        storeLedgerPassword(settings, settings.password, this, [this](const QString &problem) {
            if (!problem.isEmpty() && ledgerWindow)
                showPlainMessage(ledgerWindow, QMessageBox::Information, QStringLiteral("共享台账"), problem);
        });
    } else {
        sharedLedger.reset();
        ledger->useLocal();
    }
    // An open ledger window would otherwise go on showing the records of the ledger used before.
    if (ledgerWindow)
        ledgerWindow->reopen();
}

// The leading "::" picks the free function of the same name; without it the name would find this
// member.
void MainWindow::recordHandedIn(const QString &output)
{
    ::recordHandedIn(*ledger, *invoiceList, output);
}

void MainWindow::printSheets()
{
    if (!factsReadForSummary())
        return;
    // As with saving, an empty printer name means nothing was printed, and the ledger gets no
    // record.
    if (const QString printer = printWithDialog(this, HandIn(*invoiceList, handInOptions())); !printer.isEmpty()) {
        noteBar->showPrinted(printer);
        recordHandedIn(printedOutput(printer));
    }
}

HandInOptions MainWindow::handInOptions() const
{
    return sheetOptions->handIn();
}

void MainWindow::printSummary()
{
    // The summary consists of the facts, so it waits for them whatever the sheet options say.
    // Printing it alone makes no record in the ledger.
    if (!factsRead())
        return;
    // An empty list has no summary: the dialog says what is missing.
    if (const QString printer = printWithDialog(this, HandIn::summaryAlone(*invoiceList, handInOptions()));
        !printer.isEmpty())
        noteBar->showPrinted(printer);
}

QList<InvoiceImage> MainWindow::sheetOrderImages() const
{
    // Arranged afresh from the list and the options, in the order of the sheets and not of the
    // list's rows.
    return arrangeSheets(*invoiceList, sheetArrangement()).images;
}

QMap<QString, InvoiceImage> MainWindow::latestImageByPath() const
{
    return invoiceList->latestImageByPath();
}

void MainWindow::keepSession(const QString &path)
{
    // A second call does nothing; otherwise the signal below would be connected twice and each
    // problem reported twice.
    if (workspace.session())
        return;
    const SessionKeeper::Restored restored = workspace.keepSession(path);
    SessionKeeper *session = workspace.session();
    if (restored.warning)
        warnOfSession(restored.note);
    else if (!restored.note.isEmpty())
        noteBar->showMessage(restored.note);
    // Connected after the restoring, whose own note is shown above. A save that succeeds is
    // mentioned only when a warning is showing, so ordinary saves stay silent. The memory is given
    // in units of 1048576 bytes: 157286400 bytes read as 150 MB.
    connect(session, &SessionKeeper::saved, this, [this](const QString &problem) {
        // Nothing stored can leave memory: the month grows there.
        if (!problem.isEmpty())
            warnOfSession(QStringLiteral("无法保存发票列表，关闭后将不能恢复：%1。发票页面都留在内存中，已占 %2 MB")
                                  .arg(problem)
                                  .arg(qRound64(PageBudget::instance().inMemory() / 1048576.0)));
        else if (noteBar->isWarning())
            noteBar->showMessage(QStringLiteral("发票列表已保存"));
    });
}

void MainWindow::tellStartedApart(const QString &why)
{
    SessionKeeper *session = workspace.session();
    // There may be no session yet, which counts as no problem. If there is one, it follows the
    // reason in the same warning.
    const QString notKept = session ? session->problem() : QString();
    noteBar->showWarning(notKept.isEmpty() ? why : QStringLiteral("%1；%2").arg(why, notKept));
}

void MainWindow::warnOfSession(const QString &warning)
{
    SessionKeeper *session = workspace.session();
    // Needs a session. Where the session may be retried, the button starts keeping again; where it
    // is keeping and a save failed, the button just saves once more; otherwise there is no button.
    // A failed try calls this method again, so the next button fits the state the session is in
    // then.
    if (session->mayRetry()) {
        noteBar->showWarning(warning, QStringLiteral("重试保存"), [this, session] {
            const QString problem = session->retry();
            if (problem.isEmpty())
                noteBar->showMessage(QStringLiteral("发票列表已保存，关闭后会保留"));
            else
                warnOfSession(problem);
        });
    } else if (session->isKeeping()) {
        noteBar->showWarning(warning, QStringLiteral("重试保存"), [this, session] {
            if (session->saveNow())
                noteBar->showMessage(QStringLiteral("发票列表已保存"));
            else
                warnOfSession(session->problem());
        });
    } else {
        noteBar->showWarning(warning);
    }
}

void MainWindow::setRenderLimits(const RenderLimits &limits)
{
    loader->setLimits(limits);
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // While files are being added, more wait for the next drop.
    if (!loader->isLoading() && carriesLocalFiles(event->mimeData())) {
        // Copying is asked for whatever the source proposes: after a move, the source might delete
        // the user's files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void MainWindow::dropEvent(QDropEvent *event)
{
    // Checked again, since a batch may have begun between entering the window and letting go.
    if (loader->isLoading() || !carriesLocalFiles(event->mimeData()))
        return;
    // The paths are read now, as the event's data is valid only during the event; the queued call
    // gets its own copy.
    const DroppedFiles dropped = filesOfDrop(event->mimeData()->urls(), *readableNames);
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Added once the drop is over: the application the files came from waits for it.
    QMetaObject::invokeMethod(
            this, [this, dropped] { addDropped(dropped); }, Qt::QueuedConnection);
}
