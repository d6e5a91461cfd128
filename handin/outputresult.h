#pragma once

#include <QString>

// How one output of the sheets or the list ended, in the same words in either face: a
// line on the command line, a box's text in the window.
struct OutputResult
{
    enum class Outcome {
        Done,
        Cancelled, // by the user: nothing to tell
        Failed,
    };

    Outcome outcome = Outcome::Cancelled;
    QString target;   // the file written, the printer
    QString headline; // what went wrong, naming the target; empty where nothing did
    QString detail{}; // why, where it is known

    bool isDone() const { return outcome == Outcome::Done; }
    bool hasFailed() const { return outcome == Outcome::Failed; }
    // "headline\ndetail" for a box; "headline（detail）" for a line.
    QString boxText() const;
    QString line() const;

    static OutputResult done(const QString &target) { return {Outcome::Done, target, {}}; }
    static OutputResult cancelled() { return {}; }
    static OutputResult failed(const QString &target, const QString &headline, const QString &detail = {})
    {
        return {Outcome::Failed, target, headline, detail};
    }
};

// What a save that cannot succeed says before any work: the PDF's or the list's
// headline, and the reason. Nothing failed where path can be written.
OutputResult pdfOutputProblem(const QString &path);
OutputResult listOutputProblem(const QString &path);

// The headlines of a PDF and of a list that could not be saved.
QString pdfNotSaved(const QString &path);
QString listNotSaved(const QString &path);
