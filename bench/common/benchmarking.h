#pragma once

// What every benchmark shares: timing, the processes' memory and processor time, the
// window's stalls, and the fixtures each writes.

#include "app/processsetup.h"
#include "app/windowhandoff.h"
#include "helperprograms/programbeside.h"
#include "invoicefacts/factfields.h"
#include "invoicefacts/factplaces.h"
#include "invoicefacts/qrfacts.h"
#include "invoicefacts/textfacts.h"
#include "invoicelist/invoicelist.h"
#include "invoicelist/listcommands.h"
#include "invoicelist/undohistory.h"
#include "keptpage/pagememory.h"
#include "ledger/ledgerstore.h"
#include "ocr/pageocr.h"
#include "ocr/textlinereader.h"
#include "printing/sheetprinting.h"
#include "rendering/inkbounds.h"
#include "rendering/invoicepdf.h"
#include "rendering/invoicepicture.h"
#include "rendering/invoicerenderer.h"
#include "renderworker/renderservice.h"
#include "session/sessionkeeper.h"
#include "sheets/pdfexport.h"
#include "summary/summarysheet.h"
#include "tests/support/childprocesses.h"
#include "tests/support/datainvoices.h"
#include "tests/support/dialogdriver.h"
#include "tests/support/fixtures.h"
#include "tests/support/invoicephotos.h"
#include "tests/support/ofdfixtures.h"
#include "ui/filelistview.h"
#include "ui/mainwindow.h"
#include "ui/preview/sheetpreview.h"
#include "workerpool/renderpool.h"
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif
#include <QTest>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

double elapsedMs(const std::function<void()> &run);

double median(QList<double> values);

// A field of /proc/PID/status in MiB (Linux; 0 elsewhere).
double statusMiB(const QString &pid, const QByteArray &field);

// The kernel's peak resident memory of this process, from a reset on.
void resetPeakMemory();

double windowPeakMiB();

double windowResidentMiB();

// The render workers' peaks added up: an upper bound of what they held at once.
double workersPeakMiB();

// The processor time this process (the window's) has used, user and system, in ms.
double windowProcessorMs();

// The processor time the render workers now running have used, in ms (Linux; 0 elsewhere).
double workersProcessorMs();

// The longest gap between the ticks of a 5 ms timer: how long the window could not
// repaint or take input.
class StallMeter
{
public:
    StallMeter()
    {
        QObject::connect(&heartbeat, &QTimer::timeout, [this] {
            longest = std::max(longest, sinceLastTick.nsecsElapsed() / 1e6);
            sinceLastTick.restart();
        });
        heartbeat.start(5);
        sinceLastTick.start();
    }
    double longestMs() const { return longest; }

private:
    QTimer heartbeat;
    QElapsedTimer sinceLastTick;
    double longest = 0;
};

QStringList writeInvoices(const QString &dir, int count, const std::function<QByteArray(int)> &make);

// Adds the files, answering the question about repeated invoices with "add them".
void addAllowingRepeats(MainWindow &window, const QStringList &paths);

// What the PDF library alone takes on one thread: load each file and render its first
// page at 200 dpi, keeping the images as anything that shows them must.
void renderWithLibraryOnly(const QStringList &paths);

// The yardstick a user reaches for: poppler's own pdftoppm at 200 dpi, one file after
// another, writing its images as it does. Zero where it is not installed.
double pdftoppmSeriallyMs(const QStringList &paths, const QString &imageDir);

double addThroughWindow(const QStringList &paths, int workers, double *stall = nullptr);

// Runs the event loop until every sheet that the preview shows is painted.
void waitForVisibleSheets(MainWindow &window);

// Lets a new window's workers start and warm up, as they do while the user picks files.
void settle(int ms);

QStringList writeOfdInvoices(const QString &dir, int count);

// Each of ten files through a render pool alone, its workers up and warmed: ms per file.
QList<double> poolTimesPerFile(const QStringList &paths);

// The smallest, median and largest of the files, in KB.
QString fileSizes(const QStringList &paths);

QList<InvoiceImage> keptInvoices(const QStringList &paths);

// Sets this process up as the program does, with a ledger of the benchmark's own (the
// same invoices are merged again and again, and the user's ledger is left alone), and
// writes the hundred invoices most benchmarks start from into dir.
QStringList prepareBenchmark(const QTemporaryDir &dir);
// Whether the command line names the mode.
bool asked(const char *mode);
