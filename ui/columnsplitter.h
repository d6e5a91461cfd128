#pragma once

#include <QList>
#include <QSplitter>

#include <optional>

// The window's three columns side by side: the file column, the preview and the info
// column, 240, 600 and 240 wide at the window's default size. A wider window gives the
// file column half of what it gains, up to maxFileColumnWidth, and the preview the rest.
// Once the user drags the handle beside the file column, that column keeps the width
// given, remembered for the next start.
class ColumnSplitter : public QSplitter
{
    Q_OBJECT

public:
    static constexpr int handleSpace = 26;
    static constexpr int maxFileColumnWidth = 420;

    ColumnSplitter(QWidget *fileColumn, QWidget *preview, QWidget *infoColumn);

    // The columns' widths in a body of that width, as the window first places them.
    static QList<int> defaultWidths(int bodyWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeColumns();
    void rememberFileColumn();

    // The file column's width as the user dragged it; nothing while it follows the window.
    std::optional<int> chosenFileWidth;
};
