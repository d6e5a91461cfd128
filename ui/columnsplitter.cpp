#include "ui/columnsplitter.h"

#include "settings/programsettings.h"

#include <algorithm>

namespace {

constexpr int sideColumnWidth = 240;
constexpr int defaultPreviewWidth = 600;
constexpr int leastPreviewWidth = 400;

} // namespace

ColumnSplitter::ColumnSplitter(QWidget *fileColumn, QWidget *preview, QWidget *infoColumn)
    : QSplitter(Qt::Horizontal)
{
    setObjectName(QStringLiteral("columnSplitter"));
    setHandleWidth(handleSpace);
    setChildrenCollapsible(false);
    fileColumn->setMinimumWidth(sideColumnWidth);
    fileColumn->setMaximumWidth(maxFileColumnWidth);
    preview->setMinimumWidth(leastPreviewWidth);
    infoColumn->setFixedWidth(sideColumnWidth);
    for (QWidget *column : {fileColumn, preview, infoColumn})
        addWidget(column);
    setStretchFactor(1, 1);
    // The handle beside the info column moves nothing: that column has one width.
    handle(2)->setEnabled(false);
    handle(1)->setToolTip(QStringLiteral("拖动可调整文件列表的宽度"));
    handle(1)->setCursor(Qt::SplitHCursor);

    const QVariant remembered = savedSetting(Setting::FileColumnWidth);
    if (remembered.isValid())
        chosenFileWidth = std::clamp(remembered.toInt(), sideColumnWidth, maxFileColumnWidth);
    connect(this, &QSplitter::splitterMoved, this, &ColumnSplitter::rememberFileColumn);
}

// A body of 1132 leaves 1080 for the columns and gives 240, 600 and 240. At 1332 the gain is 200,
// so the file column gets 340 and the preview 700.
QList<int> ColumnSplitter::defaultWidths(int bodyWidth)
{
    const int columnsWidth = bodyWidth - 2 * handleSpace;
    const int gained = columnsWidth - (2 * sideColumnWidth + defaultPreviewWidth);
    const int fileWidth = sideColumnWidth + std::clamp(gained / 2, 0, maxFileColumnWidth - sideColumnWidth);
    return {fileWidth, columnsWidth - fileWidth - sideColumnWidth, sideColumnWidth};
}

void ColumnSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    placeColumns();
}

void ColumnSplitter::placeColumns()
{
    QList<int> widths = defaultWidths(width());
    if (chosenFileWidth) {
        const int columnsWidth = widths.at(0) + widths.at(1);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow: with 600 for both columns, 600 - 400 = 200 is raised to 240. The chosen
        // width itself stays as it was, so it returns when the window widens.
        const int fileWidth = std::clamp(*chosenFileWidth, sideColumnWidth, std::max(sideColumnWidth, columnsWidth - leastPreviewWidth));
        widths = {fileWidth, columnsWidth - fileWidth, sideColumnWidth};
    }
    // setSizes() does not emit splitterMoved, so placing the columns is not mistaken for a drag.
    if (widths != sizes())
        setSizes(widths);
}

void ColumnSplitter::rememberFileColumn()
{
    chosenFileWidth = sizes().value(0);
    saveSetting(Setting::FileColumnWidth, *chosenFileWidth);
}
