#pragma once

#include "rendering/loadedinvoice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// Lines for a message box: a box taller than the screen shows no buttons, so lines past
// the first few are left to its details, which then hold the whole list.
struct BoxLines
{
    QString text;
    QString details; // empty when nothing was left out
};
BoxLines fitToBox(const QStringList &lines);

// What a batch of files could not add, told once at its end: each refused file with its
// reason, and each added file that lost a part of its page. A batch with one refused
// file and nothing else to tell gets the short box that names the file alone.
class LoadReport
{
public:
    // The limits the reasons name.
    LoadReport(qint64 maxFileBytes, std::chrono::milliseconds timePerFile);

    void refuse(const QString &path, const LoadedInvoice &invoice);
    // A file refused before it reached a worker, told in its own words ("压缩包内的 a.pdf：…").
    void refuse(const QString &line);
    void noteOmissions(const QString &path, const QStringList &parts);
    // An invoice's data that does not say what its page says, in its own words.
    void noteDisagreement(const QString &line) { disagreements.append(line); }
    // What a file said beside its invoices, in its own words: a mail's link, not followed.
    void noteAside(const QString &line) { asides.append(line); }

    bool isEmpty() const { return refused.isEmpty() && omitted.isEmpty() && disagreements.isEmpty() && asides.isEmpty(); }
    qsizetype refusedCount() const { return refused.size(); }
    // The box's text, the reason of a lone refused file, and the full list when the
    // text has to shorten it.
    QString text() const;
    QString informativeText() const;
    QString detailedText() const;
    // The box's title: an error where a file was refused, else what to check.
    QString title() const;
    // Each refused file with its reason, and each part of a page left out, a line each.
    QStringList lines() const;
    // Why a file was refused, in the user's words.
    QString reasonFor(LoadFailure failure) const;

private:
    // What a refused file is told to be: by its content where a worker looked into it,
    // else by its name.
    enum class InvoiceKind { Pdf, Ofd, Picture, Xml };
    struct Refusal
    {
        QString path;
        LoadFailure failure;
        InvoiceKind kind;
        QString line{}; // told as it is, where given
        QString detail{}; // why no worker could open it
    };
    struct Omission
    {
        QString path;
        QStringList parts;
    };

    // One file refused by a worker and nothing else to tell: the short box.
    bool isSingleRefusal() const
    {
        return refused.size() == 1 && omitted.isEmpty() && disagreements.isEmpty() && asides.isEmpty()
               && refused.first().line.isEmpty();
    }

    const qint64 maxFileBytes;
    const std::chrono::milliseconds timePerFile;
    QList<Refusal> refused;
    QList<Omission> omitted;
    QStringList disagreements;
    QStringList asides;
};
