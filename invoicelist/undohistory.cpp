/*
 * Keeps the invoice list's done and undone steps in one vector split by an index: the steps before
 * it are done, those from it on can be redone. Pushing, undoing, redoing, clearing and setting
 * limits share one pattern: take a snapshot of the state, change the steps or the index, then
 * compare and emit a signal for what differs. The undo and redo actions follow those signals, so a
 * change made outside the pattern would leave them stale.
 */
#include "invoicelist/undohistory.h"

#include "keptpage/pagememory.h"

#include <QAction>

#include <numeric>

UndoHistory::UndoHistory(QObject *parent)
    : QObject(parent)
{
}

UndoHistory::~UndoHistory() = default;

void UndoHistory::setLimits(int steps, qint64 bytes)
{
    stepLimit = steps;
    byteLimit = bytes;
    const State before = state();
    dropOldestOverLimits();
    announceChangesSince(before);
}

void UndoHistory::push(ListCommand *command)
{
    // The history owns the step from here on; the caller must not delete it.
    std::unique_ptr<ListCommand> step(command);
    const State before = state();
    step->redo();
    // With five steps and current at 3, steps 3 and 4 go, the new one lands at index 3 and current
    // becomes 4.
    steps.erase(steps.begin() + current, steps.end());
    steps.push_back(std::move(step));
    current = count();
    dropOldestOverLimits();
    announceChangesSince(before);
}

void UndoHistory::undo()
{
    if (!canUndo())
        return;
    const State before = state();
    // The index moves first, so that it names the step to undo, which is then the next to redo:
    // from 3, step 2 is undone and current is 2.
    steps.at(--current)->undo();
    announceChangesSince(before);
}

void UndoHistory::redo()
{
    if (!canRedo())
        return;
    const State before = state();
    steps.at(current++)->redo();
    // A removal done again holds its invoices again, which can take the history past the byte
    // limit.
    dropOldestOverLimits();
    announceChangesSince(before);
}

void UndoHistory::clear()
{
    const State before = state();
    steps.clear();
    current = 0;
    // Comes after the steps are destroyed, as their pages are not free before that.
    returnFreedPageMemory();
    announceChangesSince(before);
}

QString UndoHistory::undoText() const
{
    return canUndo() ? steps.at(current - 1)->text() : QString();
}

QString UndoHistory::redoText() const
{
    return canRedo() ? steps.at(current)->text() : QString();
}

qint64 UndoHistory::keptBytes() const
{
    // The start value sets the type of the sum: a plain 0 would add up in an int, which overflows
    // at 2 GB.
    return std::accumulate(steps.begin(), steps.end(), qint64(0),
                           [](qint64 sum, const std::unique_ptr<ListCommand> &step) { return sum + step->keptBytes(); });
}

// Only steps already done are dropped, and never the last one done: what the user just
// did can always be undone.
void UndoHistory::dropOldestOverLimits()
{
    qint64 bytes = keptBytes();
    qint64 droppedBytes = 0;
    int dropped = 0;
    // Undone steps count towards both limits though they are not dropped here. With a step limit
    // of 2, four steps and current at 3, two steps go; one done step is then left, which ends the
    // loop with current at 1.
    while (current - dropped > 1 && (count() - dropped > stepLimit || bytes > byteLimit)) {
        droppedBytes += steps.at(dropped)->keptBytes();
        bytes -= steps.at(dropped)->keptBytes();
        ++dropped;
    }
    steps.erase(steps.begin(), steps.begin() + dropped);
    current -= dropped;
    // Only pages are worth the trim: a sort or a move dropped frees a few bytes.
    if (droppedBytes > 0)
        returnFreedPageMemory();
}

UndoHistory::State UndoHistory::state() const
{
    return {current, canUndo(), canRedo(), undoText(), redoText()};
}

void UndoHistory::announceChangesSince(const State &before)
{
    const State now = state();
    // Dropping old steps moves the index without changing what undo and redo do.
    if (now.index != before.index || now.undoText != before.undoText)
        emit indexChanged(now.index);
    if (now.canUndo != before.canUndo)
        emit canUndoChanged(now.canUndo);
    if (now.canRedo != before.canRedo)
        emit canRedoChanged(now.canRedo);
    if (now.undoText != before.undoText)
        emit undoTextChanged(now.undoText);
    if (now.redoText != before.redoText)
        emit redoTextChanged(now.redoText);
}

QAction *UndoHistory::createUndoAction(QObject *parent, const QString &prefix)
{
    return createAction(parent, prefix, true);
}

QAction *UndoHistory::createRedoAction(QObject *parent, const QString &prefix)
{
    return createAction(parent, prefix, false);
}

QAction *UndoHistory::createAction(QObject *parent, const QString &prefix, bool undoes)
{
    auto *action = new QAction(parent);
    const auto showText = [action, prefix](const QString &text) {
        action->setText(text.isEmpty() ? prefix : prefix + QLatin1Char(' ') + text);
    };
    // Set by hand once, because the signals report only later changes.
    showText(undoes ? undoText() : redoText());
    action->setEnabled(undoes ? canUndo() : canRedo());
    // With the action as context, the connection ends when the action is deleted, so showText
    // never uses a dangling pointer.
    connect(this, undoes ? &UndoHistory::undoTextChanged : &UndoHistory::redoTextChanged, action, showText);
    connect(this, undoes ? &UndoHistory::canUndoChanged : &UndoHistory::canRedoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, this, undoes ? &UndoHistory::undo : &UndoHistory::redo);
    return action;
}
