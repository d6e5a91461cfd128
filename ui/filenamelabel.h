#pragma once

#include "ui/clickablelabel.h"

// A file row's name: cut at its end with a visible ellipsis wherever it is wider than
// the label, measured with the font the label really has (its style sheet's) at the
// width it really gets, and cut again whenever either changes.
class FileNameLabel : public ClickableLabel
{
    Q_OBJECT

public:
    explicit FileNameLabel(const QString &name);
    ~FileNameLabel() override;

    const QString &name() const { return fullName; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    const QString fullName;
};
