/*
 * Words how a save ended, for a box or a line, and turns the check of a path into a result before
 * work starts.
 */
#include "handin/outputresult.h"

#include "savedfiles/outputcheck.h"

QString OutputResult::boxText() const
{
    return detail.isEmpty() ? headline : headline + QLatin1Char('\n') + detail;
}

QString OutputResult::line() const
{
    return detail.isEmpty() ? headline : QStringLiteral("%1（%2）").arg(headline, detail);
}

QString pdfNotSaved(const QString &path)
{
    return QStringLiteral("无法保存PDF文件：%1").arg(path);
}

QString listNotSaved(const QString &path)
{
    return QStringLiteral("无法保存发票清单：%1").arg(path);
}

namespace {

OutputResult outputProblem(const QString &path, const QString &headline)
{
    // The leading :: is needed: inside this namespace the plain name finds the function being
    // defined, which takes two arguments. An empty text means no problem.
    const QString problem = ::outputProblem(path);
    return problem.isEmpty() ? OutputResult::done(path) : OutputResult::failed(path, headline, problem);
}

} // namespace

OutputResult pdfOutputProblem(const QString &path)
{
    return outputProblem(path, pdfNotSaved(path));
}

OutputResult listOutputProblem(const QString &path)
{
    return outputProblem(path, listNotSaved(path));
}
