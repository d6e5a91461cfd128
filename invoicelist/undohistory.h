#pragma once

#include <QObject>
#include <QUndoCommand>

#include <memory>
#include <vector>

class QAction;

// A step the user took on the invoice list. Steps that hold invoices out of the list (a
// removal done, an adding undone) say what their pages cost, so the history can bound it.
class ListCommand : public QUndoCommand
{
public:
    using QUndoCommand::QUndoCommand;

    virtual qint64 keptBytes() const { return 0; }
};

// The list's undo history: QUndoStack's behaviour for the steps the window uses, with a
// bound on what it keeps. A month of photos is a few hundred megabytes of pages, and
// every batch cleared or removed would otherwise stay in memory until the window
// closes; past either limit the oldest steps are dropped and their memory given back.
class UndoHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultStepLimit = 100;
    static constexpr qint64 defaultByteLimit = 256 * 1024 * 1024;

    explicit UndoHistory(QObject *parent = nullptr);
    ~UndoHistory() override;

    // Takes effect at once: the oldest steps over either limit are dropped.
    void setLimits(int steps, qint64 bytes);

    // Carries the step out and takes it; the steps that were undone are dropped.
    void push(ListCommand *command);

    int count() const { return int(steps.size()); }
    // How many steps are done: the next undo undoes the one before it.
    int index() const { return current; }
    bool canUndo() const { return current > 0; }
    bool canRedo() const { return current < count(); }
    QString undoText() const;
    QString redoText() const;
    // What the steps' pages out of the list cost.
    qint64 keptBytes() const;

    // Actions that follow the history: enabled while there is something to do, their
    // text the prefix and the step's own ("撤销 排序：日期").
    QAction *createUndoAction(QObject *parent, const QString &prefix);
    QAction *createRedoAction(QObject *parent, const QString &prefix);

public slots:
    void undo();
    void redo();
    void clear();

signals:
    void indexChanged(int index);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void undoTextChanged(const QString &text);
    void redoTextChanged(const QString &text);

private:
    struct State
    {
        int index;
        bool canUndo;
        bool canRedo;
        QString undoText;
        QString redoText;
    };
    State state() const;
    void announceChangesSince(const State &before);
    void dropOldestOverLimits();
    QAction *createAction(QObject *parent, const QString &prefix, bool undoes);

    std::vector<std::unique_ptr<ListCommand>> steps;
    int current = 0;
    int stepLimit = defaultStepLimit;
    qint64 byteLimit = defaultByteLimit;
};
