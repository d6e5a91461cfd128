#include "ui/factcelldelegate.h"

#include "invoicefacts/factfields.h"
#include "invoicelist/invoicetable.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace {

// Lets anything be typed, but calls acceptable only what the fact can hold: the item
// delegate keeps an editor open on Enter while its text is not acceptable.
class FactValidator : public QValidator
{
public:
    FactValidator(FactField field, QObject *parent)
        : QValidator(parent)
        , field(field)
    {
    }

    State validate(QString &input, int &) const override
    {
        InvoiceFacts facts;
        return setFactText(facts, field, input) ? Acceptable : Intermediate;
    }

private:
    const FactField field;
};

const QString refusedStyle = QStringLiteral("QLineEdit { border: 1px solid #d32f2f; }");

} // namespace

QWidget *FactCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() == InvoiceTable::KindColumn) {
        auto *kinds = new QComboBox(parent);
        kinds->addItems({InvoiceTable::kindName(false), InvoiceTable::kindName(true)});
        return kinds;
    }
    const std::optional<FactField> field = InvoiceTable::factOf(index.column());
    auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
    if (!field || !editor)
        return editor;
    editor->setValidator(new FactValidator(*field, editor));
    editor->setMaxLength(int(maxFactLength));
    // Said while the text is refused, and taken back once it is right.
    connect(editor, &QLineEdit::textChanged, editor, [editor, field] {
        const bool acceptable = editor->hasAcceptableInput();
        editor->setToolTip(acceptable ? QString() : factFieldExpectation(*field));
        editor->setStyleSheet(acceptable ? QString() : refusedStyle);
    });
    return editor;
}

void FactCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Leaving a cell with a refused entry keeps what the cell had.
    if (const auto *line = qobject_cast<QLineEdit *>(editor); line && !line->hasAcceptableInput())
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool FactCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!editor->hasAcceptableInput() && (enter || key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        editor->setStyleSheet(refusedStyle);
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), editor->toolTip(), editor);
    }
    // The base class commits and closes the editor in a call it queues here; whoever
    // answers takenWithEnter, by moving to another cell, comes after that, to a closed editor.
    const bool filtered = QStyledItemDelegate::eventFilter(object, event);
    if (enter && editor->hasAcceptableInput())
        emit takenWithEnter();
    return filtered;
}
