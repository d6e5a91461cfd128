// Takes the README's pictures of the window: a month of invoices and tickets added to the
// window as it opens on the screen it is given (scripts/screenshots.sh runs it on a
// laptop's 1366 x 768 and on 1920 x 1080), the 发票清单 beside it, and the month on paste sheets.

#include "invoicelist/invoicetable.h"
#include "tests/support/datainvoices.h"
#include "tests/support/fixtures.h"
#include "tests/support/textinvoices.h"
#include "ui/invoicetablewindow.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// A month of receipts as people name their downloads: long names that differ at the end.
QStringList monthOfInvoices(const QString &folder)
{
    QStringList paths;
    const QStringList totals = {"¥1,060.00", "¥318.00", "¥2,150.63", "¥86.00", "¥459.80", "¥1,299.00",
                                "¥64.50",    "¥742.00", "¥3,980.00", "¥128.00", "¥515.00", "¥27.90"};
    for (int month = 0; month < totals.size(); ++month) {
        const QString name = QStringLiteral("电子发票_深圳市甲乙科技有限公司_2026年11月_第%1号.pdf").arg(month + 1, 4, 10, QLatin1Char('0'));
        const QString number = QStringLiteral("%1").arg(20261100 + month);
        paths.append(Fixtures::write(folder, name, Fixtures::pdfWithText(Fixtures::vatInvoice(number, totals.at(month)))));
    }
    for (const char *number : {"25119110001000112233", "25119110001000112234"}) {
        const QString name = QStringLiteral("铁路电子客票_%1.pdf").arg(QLatin1String(number));
        paths.append(Fixtures::write(folder, name, Fixtures::railwayTicketPdf(Fixtures::railwayXbrl(number))));
    }
    return paths;
}

void save(QWidget &widget, const QString &path)
{
    QApplication::processEvents();
    if (!widget.grab().save(path))
        qFatal("cannot write %s", qPrintable(path));
    QTextStream(stdout) << path << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString target = application.arguments().value(1);
    QTemporaryDir settings;
    QTemporaryDir invoices;
    if (target.isEmpty() || !settings.isValid() || !invoices.isValid())
        qFatal("usage: tavrel_screenshots FOLDER");
    // The pictures show the window as a new user first sees it, whatever this user chose.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(settings.filePath(QStringLiteral("data"))));
    QDir().mkpath(target);

    // The window as it opens on this screen, and the 发票清单 beside it.
    const QStringList paths = monthOfInvoices(invoices.path());
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was not shown");
    window.addFiles(paths);
    QTest::qWait(300); // the preview paints its sheets as they come into view
    save(window, QDir(target).filePath(QStringLiteral("window-%1.png").arg(screenWidth)));
    window.showInvoiceTable();
    auto *table = window.findChild<InvoiceTableWindow *>();
    if (!table || !QTest::qWaitForWindowExposed(table))
        qFatal("the 发票清单 was not shown");
    table->view()->setCurrentIndex(table->view()->model()->index(2, InvoiceTable::FirstFactColumn));
    QTest::qWait(100);
    save(*table, QDir(target).filePath(QStringLiteral("invoice-table-%1.png").arg(screenWidth)));
    table->close();

    // The same month on paste sheets.
    window.findChild<QPushButton *>(QStringLiteral("pasteSheetButton"))->click();
    QTest::qWait(300);
    save(window, QDir(target).filePath(QStringLiteral("window-paste-%1.png").arg(screenWidth)));
    return 0;
}
