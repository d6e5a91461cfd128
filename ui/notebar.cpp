/*
 * Shows one note at a time in a strip laid over the top of another widget. The public show
 * functions go through showNote, which first puts colours, buttons, action and timer back to those
 * of a plain note. What differs, such as warning colours or an action, is therefore set after that
 * call and would be lost before it.
 */
#include "ui/notebar.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int barHeight = 40;

QPushButton *createLinkButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #1976d2; border: none; font-size: 14px; padding: 0 6px; }"
                                         "QPushButton:hover { text-decoration: underline; }"));
    return button;
}

} // namespace

NoteBar::NoteBar(QWidget *over)
    : QFrame(over)
    , over(over)
    , text(new QLabel)
    , openButton(createLinkButton(QStringLiteral("打开"), QStringLiteral("noteOpenButton")))
    , openFolderButton(createLinkButton(QStringLiteral("打开所在文件夹"), QStringLiteral("noteOpenFolderButton")))
    , actionButton(createLinkButton(QString(), QStringLiteral("noteActionButton")))
{
    // The style sheets in setWarning select the bar by this name; under another name it would lose
    // its background and colours.
    setObjectName(QStringLiteral("noteBar"));
    setWarning(false);
    text->setObjectName(QStringLiteral("noteText"));
    text->setTextFormat(Qt::PlainText); // it names files and printers
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->addWidget(text, 1);
    layout->addWidget(openButton);
    layout->addWidget(openFolderButton);
    layout->addWidget(actionButton);
    connect(actionButton, &QPushButton::clicked, this, [this] {
        // Hidden before the action runs, so that a note the action shows stays visible.
        hide();
        // A copy: the action may show the next note, which replaces it.
        if (const std::function<void()> taken = action)
            taken();
    });
    connect(openButton, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(savedPath));
        hide();
    });
    connect(openFolderButton, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(savedPath).absolutePath()));
        hide();
    });
    hideTimer.setSingleShot(true);
    connect(&hideTimer, &QTimer::timeout, this, &QWidget::hide);
    // The bar lies in no layout of over, so it has to watch for resizes itself.
    over->installEventFilter(this);
    hide();
}

void NoteBar::showSaved(const QString &path)
{
    savedPath = path;
    showNote(QStringLiteral("已保存：%1").arg(QFileInfo(path).fileName()), true);
    setToolTip(QFileInfo(path).absoluteFilePath());
}

void NoteBar::showPrinted(const QString &printer)
{
    savedPath.clear();
    showNote(QStringLiteral("已发送到打印机：%1").arg(printer), false);
    setToolTip(QString());
}

void NoteBar::showMessage(const QString &message, const QString &actionText, std::function<void()> onAction)
{
    showNote(message, false);
    offerAction(actionText, std::move(onAction));
}

void NoteBar::showWarning(const QString &message, const QString &actionText, std::function<void()> onAction)
{
    showNote(message, false);
    // Must follow showNote, which has just set the plain colours and started the timer.
    setWarning(true);
    hideTimer.stop(); // it stays until it is dealt with
    offerAction(actionText, std::move(onAction));
}

void NoteBar::offerAction(const QString &actionText, std::function<void()> onAction)
{
    action = std::move(onAction);
    actionButton->setText(actionText);
    // Tests the member, since onAction has been moved from; without an action the button stays
    // hidden, whatever its text.
    actionButton->setVisible(bool(action));
}

QString NoteBar::message() const
{
    return text->text();
}

void NoteBar::showNote(const QString &note, bool withFileButtons)
{
    setWarning(false);
    text->setText(note);
    openButton->setVisible(withFileButtons);
    openFolderButton->setVisible(withFileButtons);
    actionButton->hide();
    action = {};
    // Gives the bar its place before the first show; later resizes come through eventFilter, even
    // while it is hidden.
    followWidth();
    show();
    // Siblings created after the bar would otherwise cover it.
    raise();
    // Starting again restarts the countdown: a note that replaces another after 5 seconds still
    // gets its full 8, not the remaining 3.
    hideTimer.start(shownForMs);
}

void NoteBar::setWarning(bool isWarning)
{
    warning = isWarning;
    setStyleSheet(isWarning ? QStringLiteral("#noteBar { background: #fff3e0; border: 1px solid #ffb74d; border-radius: 6px; }"
                                             "#noteBar QLabel { color: #e65100; font-size: 14px; }")
                            : QStringLiteral("#noteBar { background: #e8f5e9; border: 1px solid #a5d6a7; border-radius: 6px; }"
                                             "#noteBar QLabel { color: #2e7d32; font-size: 14px; }"));
}

void NoteBar::followWidth()
{
    // Relative to over, the parent, so 0, 0 is its top left corner.
    setGeometry(0, 0, over->width(), barHeight);
}

void NoteBar::mousePressEvent(QMouseEvent *event)
{
    // A press on the text arrives here too, as a plain text label ignores it; the buttons keep
    // theirs.
    QFrame::mousePressEvent(event);
    hide();
}

bool NoteBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == over && event->type() == QEvent::Resize)
        followWidth();
    // The resize is only observed, not consumed, so over still handles it.
    return QFrame::eventFilter(watched, event);
}
