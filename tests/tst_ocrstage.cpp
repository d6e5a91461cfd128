#include "invoicelist/invoicelist.h"
#include "invoicelist/undohistory.h"
#include "ocr/textlinereader.h"
#include "rendering/invoicerenderer.h"
#include "sheets/pdfexport.h"
#include "tests/support/childprocesses.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdfpages.h"
#include "tests/support/textinvoices.h"
#include "tests/support/windowinspection.h"
#include "ui/mainwindow.h"
#include "workerpool/renderpool.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace WindowInspection;

namespace {

// Long enough for OCR of a photo on a machine kept busy by other tests.
constexpr int readingTimeoutMs = 120'000;

// The state is fetched anew at each call, which the waiting macros need as they repeat it. The row
// must exist.
OcrState ocrStateOf(const MainWindow &window, qsizetype row)
{
    return window.invoices().at(row).ocrState;
}

// Adds photo to a window of one worker, which then reads it.
void addOnOneWorker(MainWindow &window, const QString &photo)
{
    RenderLimits oneWorker;
    oneWorker.workerCount = 1;
    window.setRenderLimits(oneWorker);
    window.addFiles({photo});
}

} // namespace

// Pictures are in the list as soon as their pages are rendered; OCR follows.
class OcrStageTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Fixtures::forgetHandedInInvoices(); }
    void initTestCase();
    void showsAPhotoBeforeReadingIt();
    void keepsWhatOcrCannotRead();
    void readsWithTesseractWithoutTheLineModels();
    void rendersFilesWhilePhotosAreRead();
    void readsAgainWhatUndoBringsBack();
    void listExportWaitsForReading();
    void commandLineReadsPhotosBeforeItsList();
    void commandLineNamesPicturesItCouldNotRead();
    void readsAgainAPhotoWhoseWorkerWasKilled();

private:
    QString photo;
    InvoiceFacts photoFacts; // what OCR reads on the photo, read here
    // A PDF with real text, which goes into the list without OCR.
    QString textInvoice;
    QTemporaryDir dir;
};

void OcrStageTest::initTestCase()
{
    QVERIFY(dir.isValid());
    setTextLineThreads(1); // the photo read here as a worker reads it
    const QImage page = renderFirstInvoicePage(Fixtures::write(
            dir.path(), QStringLiteral("page.pdf"),
            Fixtures::pdfWithText(Fixtures::vatInvoice(QStringLiteral("12345678"), QStringLiteral("¥1,060.00")))));
    photo = Fixtures::write(dir.path(), QStringLiteral("photo.jpg"), Fixtures::photographed(page, 0, 1));
    RenderedInvoice rendered = renderFirstInvoice(photo);
    QVERIFY(rendered.needsReading);
    completeByOcr(rendered);
    photoFacts = rendered.facts;
    photoFacts.completeFigures(); // as the list shows them
    QCOMPARE(photoFacts.total, std::optional<qint64>(106000));
    textInvoice = Fixtures::write(dir.path(), QStringLiteral("text.pdf"), Fixtures::invoice(7));
}

void OcrStageTest::showsAPhotoBeforeReadingIt()
{
    MainWindow window;
    window.addFiles({photo});

    // Nothing waits here, so addFiles itself must have put the photo in the list, with its picture
    // ready for the sheets, before OCR is done.
    QCOMPARE(window.invoices().count(), 1);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Pending));
    QCOMPARE(countText(window), QStringLiteral("已上传 1 个文件，1 个识别中"));
    QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("识别中")));
    QCOMPARE(window.sheetOrderImages().size(), 1);

    // Waits for any end of the reading and compares afterwards: a reading that fails is then
    // reported at once and not after two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(ocrStateOf(window, 0) != OcrState::Pending, readingTimeoutMs);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Read));
    // The same facts as the photo read on its own: the window adds nothing and loses nothing.
    QVERIFY(window.invoices().at(0).facts == photoFacts);
    QCOMPARE(countText(window), QStringLiteral("已上传 1 个文件"));
    QCOMPARE(fileRow(window, 0).total, QStringLiteral("¥1,060.00"));
    QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("由文字识别模型（PP-OCR）")));
    // Filled in as what the file says, not as a step of the user's.
    QCOMPARE(window.undoHistory().count(), 1);
}

// A program without its text-line models (a damaged installation) still reads photos,
// with Tesseract, and says so on the row.
void OcrStageTest::readsWithTesseractWithoutTheLineModels()
{
    QTemporaryDir noModels;
    QFile damaged(noModels.filePath(QStringLiteral("detector.onnx")));
    QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write("not a model") > 0);
    // Closing writes the bytes to disk, so the load below meets the damaged file and not an empty
    // one.
    damaged.close();
    QVERIFY(!TextLineReader::load(noModels.path()));
    qputenv("TAVREL_OCR_MODELS", QFile::encodeName(noModels.path()));
    // A failing check returns from the test at once, so the variable is cleared by a guard.
    // Declared before the window, it runs after the window is gone.
    const auto restore = qScopeGuard([] { qunsetenv("TAVREL_OCR_MODELS"); });
    MainWindow window;
    window.addFiles({photo});

    QTRY_VERIFY_WITH_TIMEOUT(ocrStateOf(window, 0) != OcrState::Pending, readingTimeoutMs);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Read));
    QCOMPARE(int(window.invoices().at(0).ocrReader), int(OcrReader::Tesseract));
    QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("由 Tesseract")));
    QCOMPARE(window.invoices().at(0).facts.number, QStringLiteral("12345678"));
}

void OcrStageTest::keepsWhatOcrCannotRead()
{
    // Without any models OCR cannot run: the workers started now find none.
    QTemporaryDir noModels;
    qputenv("TESSDATA_PREFIX", QFile::encodeName(noModels.path()));
    qputenv("TAVREL_OCR_MODELS", QFile::encodeName(noModels.path()));
    const auto restore = qScopeGuard([] {
        qunsetenv("TESSDATA_PREFIX");
        qunsetenv("TAVREL_OCR_MODELS");
    });
    MainWindow window;
    window.addFiles({photo});

    QTRY_COMPARE_WITH_TIMEOUT(int(ocrStateOf(window, 0)), int(OcrState::Failed), readingTimeoutMs);
    QCOMPARE(window.invoices().count(), 1);
    QVERIFY(!window.invoices().at(0).facts.total);
    QVERIFY(fileRow(window, 0).toolTip.contains(QStringLiteral("识别失败：没有可用的文字识别程序")));
    QCOMPARE(countText(window), QStringLiteral("已上传 1 个文件"));
    const QString pdf = dir.filePath(QStringLiteral("unread.pdf"));
    QVERIFY(writeSheetsPdf(pdf, window.sheetOrderImages(), 2));
    QCOMPARE(PdfPages::count(pdf), 1);
}

void OcrStageTest::rendersFilesWhilePhotosAreRead()
{
    MainWindow window;
    addOnOneWorker(window, photo);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Pending));

    // The only worker is reading the photo: the file to render takes it from the photo,
    // which is read again afterwards, rather than wait seconds for OCR.
    window.addFiles({textInvoice});
    QCOMPARE(window.invoices().count(), 2);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Pending));
    QCOMPARE(int(ocrStateOf(window, 1)), int(OcrState::None));

    QTRY_COMPARE_WITH_TIMEOUT(int(ocrStateOf(window, 0)), int(OcrState::Read), readingTimeoutMs);
    QVERIFY(window.invoices().at(0).facts == photoFacts);
}

void OcrStageTest::readsAgainWhatUndoBringsBack()
{
    MainWindow window;
    window.addFiles({photo});
    // Removed straight after adding, with no wait for OCR, so the row that undo brings back may
    // have no facts yet and has to be read to the end.
    window.removeFile(photo);
    QCOMPARE(window.invoices().count(), 0);
    window.undoHistory().undo();
    QCOMPARE(window.invoices().count(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(int(ocrStateOf(window, 0)), int(OcrState::Read), readingTimeoutMs);
    QVERIFY(window.invoices().at(0).facts == photoFacts);
}

void OcrStageTest::listExportWaitsForReading()
{
    MainWindow window;
    window.addFiles({photo});
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Pending));
    const QString path = dir.filePath(QStringLiteral("waited.csv"));
    DialogDriver dialogs;
    // The answer is given before the click, because click() returns only after the save dialog has
    // been dealt with.
    dialogs.saveAs(path);
    window.findChild<QPushButton *>(QStringLiteral("exportListButton"))->click();

    // Compared without waiting: by the time click() returns, the export must have waited for OCR.
    // The list holds the plain 1060.00, not the ¥1,060.00 shown on the row.
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Read));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("1060.00")));
}

void OcrStageTest::commandLineReadsPhotosBeforeItsList()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program then chooses its platform as it would when started by a user, instead of taking
    // over the one set for the tests.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVREL_EXECUTABLE),
                  {QStringLiteral("--output"), dir.filePath(QStringLiteral("cli.pdf")), QStringLiteral("--list"),
                   dir.filePath(QStringLiteral("cli.csv")), photo});
    // The usual limit of 30 seconds could be too short for OCR. A program that does not start
    // fails here too.
    QVERIFY(program.waitForFinished(readingTimeoutMs));
    QCOMPARE(program.exitCode(), 0);
    QFile list(dir.filePath(QStringLiteral("cli.csv")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(list.readAll());
    QVERIFY2(written.contains(QStringLiteral("1060.00")), qPrintable(written));
    // The number is looked for only if OCR found one on this photo in initTestCase; an empty one
    // would prove nothing.
    QVERIFY2(photoFacts.number.isEmpty() || written.contains(photoFacts.number), qPrintable(written));
}

void OcrStageTest::commandLineNamesPicturesItCouldNotRead()
{
    QTemporaryDir noModels;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("TESSDATA_PREFIX"), noModels.path());
    environment.insert(QStringLiteral("TAVREL_OCR_MODELS"), noModels.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    const QString listPath = dir.filePath(QStringLiteral("unread.csv"));
    program.start(QStringLiteral(TAVREL_EXECUTABLE),
                  {QStringLiteral("--output"), dir.filePath(QStringLiteral("unread-cli.pdf")), QStringLiteral("--list"),
                   listPath, photo, textInvoice});
    QVERIFY(program.waitForFinished(readingTimeoutMs));

    // Written, but not whole: the status says so, and the picture is named with the reason.
    const QString told = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(program.exitCode() == 3, qPrintable(told));
    const QString unread = QStringLiteral("photo.jpg（识别失败：没有可用的文字识别程序）");
    QVERIFY2(told.contains(QStringLiteral("1 张图片未能识别：") + unread), qPrintable(told));
    QFile list(listPath);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(list.readAll()).contains(QStringLiteral("识别失败：没有可用的文字识别程序")));
}

// As the system ends a process when memory runs short: the photo is read again, once, on
// a fresh worker.
void OcrStageTest::readsAgainAPhotoWhoseWorkerWasKilled()
{
    MainWindow window;
    addOnOneWorker(window, photo);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Pending));
    const QList<qint64> reading = childProcesses("tavrel-render-w");
    QCOMPARE(reading.size(), 1);
    QVERIFY(::kill(pid_t(reading.first()), SIGKILL) == 0);

    QTRY_VERIFY_WITH_TIMEOUT(ocrStateOf(window, 0) != OcrState::Pending, readingTimeoutMs);
    QCOMPARE(int(ocrStateOf(window, 0)), int(OcrState::Read));
    QVERIFY(window.invoices().at(0).facts == photoFacts);
    QVERIFY(!childProcesses("tavrel-render-w").contains(reading.first()));
}

QTEST_MAIN(OcrStageTest)
#include "tst_ocrstage.moc"
