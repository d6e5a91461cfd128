/*
 * Runs a save dialog whose accept() compares the selected path with the list of originals before
 * letting QFileDialog finish. chooseSavePath() sets the dialog up from the proposed path, waits
 * for the answer and returns the selected path. The caller's filter is written back only on
 * acceptance, so a cancel leaves it as it was.
 */
#include "ui/savefiledialog.h"

#include "savedfiles/outputcheck.h"
#include "ui/plainmessagebox.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

class OriginalsKeepingDialog : public QFileDialog
{
public:
    OriginalsKeepingDialog(QWidget *parent, const QString &title, const QString &folder, const QString &filters,
                           const QStringList &originals)
        : QFileDialog(parent, title, folder, filters)
        , originals(originals)
    {
    }

    void accept() override
    {
        const QString path = selectedFiles().value(0);
        const bool isOriginal = std::any_of(originals.cbegin(), originals.cend(),
                                            [&path](const QString &original) { return isSameFile(path, original); });
        if (!isOriginal) {
            QFileDialog::accept();
            return;
        }
        // Without QFileDialog::accept() the dialog's exec() goes on, so a dialog drawn by Qt stays
        // open for another name.
        showPlainMessage(this, QMessageBox::Warning, QStringLiteral("提示"),
                         QStringLiteral("不能覆盖列表中的发票原件：%1").arg(path));
        // A native dialog has closed already: there is nothing left to choose again in.
        if (!isVisible())
            reject();
    }

private:
    const QStringList originals;
};

} // namespace

QString chooseSavePath(QWidget *parent, const QString &title, const QString &proposed, const QString &filters,
                       QString *chosenFilter, const QStringList &originals)
{
    // Split in two: for /a/b.pdf the dialog opens in /a with b.pdf as the name.
    const QFileInfo proposal(proposed);
    OriginalsKeepingDialog dialog(parent, title, proposal.path(), filters, originals);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(proposal.fileName());
    if (chosenFilter && !chosenFilter->isEmpty())
        dialog.selectNameFilter(*chosenFilter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (chosenFilter)
        *chosenFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}
