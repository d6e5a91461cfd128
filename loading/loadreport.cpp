/*
 * Collects what went wrong while a batch of files was loaded and turns it into Chinese text for
 * one message box. The refuse and note methods append to four lists in call order, and failures
 * are put into words only when the box asks. isSingleRefusal then picks between two forms: the
 * short one, with the file in text and its reason in informativeText, and the long one, where
 * lines builds the whole list and fitToBox splits it between text and detailedText. A caller can
 * set all the box's texts without checking which form applies.
 */
#include "loading/loadreport.h"

#include "loading/droppedfiles.h"

#include <QFileInfo>

namespace {

// Lines past this go to the box's details: a box taller than the screen shows no buttons.
constexpr qsizetype maxShownLines = 12;

bool hasOfdSuffix(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("ofd"), Qt::CaseInsensitive) == 0;
}

bool hasXmlSuffix(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

// Of the names invoices come under, those of pictures.
bool hasPictureSuffix(const QString &path)
{
    // Pictures are what is left of the invoice suffixes once the document and archive ones are
    // taken out, so a suffix newly accepted by hasInvoiceSuffix counts as a picture until it is
    // excluded here.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return hasInvoiceSuffix(path) && suffix != QLatin1String("pdf") && suffix != QLatin1String("ofd")
           && suffix != QLatin1String("zip") && suffix != QLatin1String("xml");
}

} // namespace

// Up to 12 lines fit whole and leave details empty. With 15, text holds the first 12 and a closing
// line that counts the other 3, while details holds all 15.
BoxLines fitToBox(const QStringList &lines)
{
    if (lines.size() <= maxShownLines)
        return {lines.join(QLatin1Char('\n')), {}};
    return {lines.mid(0, maxShownLines).join(QLatin1Char('\n'))
                    + QStringLiteral("\n……另有 %1 行，见详细信息").arg(lines.size() - maxShownLines),
            lines.join(QLatin1Char('\n'))};
}

LoadReport::LoadReport(qint64 maxFileBytes, std::chrono::milliseconds timePerFile)
    : maxFileBytes(maxFileBytes)
    , timePerFile(timePerFile)
{
}

void LoadReport::refuse(const QString &path, const LoadedInvoice &invoice)
{
    // A file that no worker looked into is named by its suffix.
    const bool unopened = invoice.failure == LoadFailure::TooLarge || invoice.failure == LoadFailure::TimedOut
                          || invoice.failure == LoadFailure::OutOfMemory;
    // Pdf is the fallback for a file that matches none of the branches. The suffix counts only for
    // an unopened file: one named .ofd that was looked into and came back as Picture is told as a
    // picture.
    InvoiceKind kind = InvoiceKind::Pdf;
    if (invoice.format == InvoiceFormat::Ofd || (unopened && hasOfdSuffix(path)))
        kind = InvoiceKind::Ofd;
    else if (invoice.format == InvoiceFormat::Picture || (unopened && hasPictureSuffix(path)))
        kind = InvoiceKind::Picture;
    else if (invoice.format == InvoiceFormat::Xml || (unopened && hasXmlSuffix(path)))
        kind = InvoiceKind::Xml;
    refused.append({path, invoice.failure, kind, {}, invoice.failureDetail});
}

void LoadReport::refuse(const QString &line)
{
    // The failure and kind only fill the fields: lines prints a non-empty line as it is, and such
    // a refusal never gets the short box, so neither value is shown.
    refused.append({QString(), LoadFailure::Damaged, InvoiceKind::Pdf, line});
}

void LoadReport::noteOmissions(const QString &path, const QStringList &parts)
{
    if (!parts.isEmpty())
        omitted.append({path, parts});
}

QString LoadReport::reasonFor(LoadFailure failure) const
{
    switch (failure) {
    case LoadFailure::NotInvoice:
        return QStringLiteral("不是发票文件");
    case LoadFailure::Damaged:
        return QStringLiteral("文件已损坏");
    case LoadFailure::Locked:
        return QStringLiteral("文件有密码保护");
    case LoadFailure::TooLarge:
        // Below 1 MiB the limit is given in KB, as the shift by 20 would make it 0 MB. Both shifts
        // round down: 1.5 MiB reads as 1 MB.
        return maxFileBytes >= (1 << 20) ? QStringLiteral("文件大于 %1 MB").arg(maxFileBytes >> 20)
                                         : QStringLiteral("文件大于 %1 KB").arg(maxFileBytes >> 10);
    case LoadFailure::TimedOut:
        return QStringLiteral("处理超过 %1 秒").arg(std::chrono::duration_cast<std::chrono::seconds>(timePerFile).count());
    case LoadFailure::OutOfMemory:
        return QStringLiteral("所需内存超过允许的上限");
    case LoadFailure::UnreadableName:
        return QStringLiteral("文件名无法识别");
    case LoadFailure::UnsafeXml:
        return QStringLiteral("XML文件含有不安全的结构");
    case LoadFailure::NoWorker:
        return QStringLiteral("无法启动读取发票的程序");
    case LoadFailure::None:
    case LoadFailure::NoPage:
        break;
    }
    return QStringLiteral("没有能显示的页面");
}

QStringList LoadReport::lines() const
{
    QStringList lines;
    // Files that no worker could be started for are not at fault: the cause is told once.
    QList<Refusal> ownFaults;
    QStringList unopened;
    QString whyUnopened;
    for (const Refusal &refusal : refused) {
        if (refusal.failure != LoadFailure::NoWorker) {
            ownFaults.append(refusal);
            continue;
        }
        unopened.append(refusal.path);
        // One cause stands for all of these files: the detail of the last such refusal.
        whyUnopened = refusal.detail;
    }
    if (!unopened.isEmpty()) {
        lines.append(QStringLiteral("无法启动读取发票的程序（%1），以下 %2 个文件未能打开，请稍后重试：")
                             .arg(whyUnopened)
                             .arg(unopened.size()));
        lines.append(unopened);
    }
    if (!ownFaults.isEmpty()) {
        lines.append(QStringLiteral("以下 %1 个文件无法加载：").arg(ownFaults.size()));
        // Passing both values to one arg call fills them in a single pass, so a path that contains
        // %2 is not taken for a placeholder.
        for (const Refusal &refusal : ownFaults)
            lines.append(refusal.line.isEmpty() ? QStringLiteral("%1（%2）").arg(refusal.path, reasonFor(refusal.failure))
                                                : refusal.line);
    }
    if (!omitted.isEmpty()) {
        lines.append(QStringLiteral("以下文件已添加，但部分内容未能显示："));
        for (const Omission &omission : omitted)
            lines.append(QStringLiteral("%1（未显示：%2）").arg(omission.path, omission.parts.join(QStringLiteral("、"))));
    }
    if (!disagreements.isEmpty()) {
        lines.append(QStringLiteral("以下发票的XML数据与页面不符："));
        lines.append(disagreements);
    }
    lines.append(asides);
    return lines;
}

QString LoadReport::text() const
{
    if (isSingleRefusal()) {
        const Refusal &refusal = refused.constFirst();
        switch (refusal.kind) {
        case InvoiceKind::Ofd:
            return QStringLiteral("无法加载OFD文件：%1").arg(refusal.path);
        case InvoiceKind::Picture:
            return QStringLiteral("无法加载图片文件：%1").arg(refusal.path);
        case InvoiceKind::Xml:
            return QStringLiteral("无法加载XML文件：%1").arg(refusal.path);
        case InvoiceKind::Pdf:
            break;
        }
        return QStringLiteral("无法加载PDF文件：%1").arg(refusal.path);
    }
    return fitToBox(lines()).text;
}

QString LoadReport::informativeText() const
{
    if (!isSingleRefusal())
        return QString();
    const Refusal &refusal = refused.constFirst();
    return refusal.detail.isEmpty() ? reasonFor(refusal.failure)
                                    : QStringLiteral("%1：%2").arg(reasonFor(refusal.failure), refusal.detail);
}

QString LoadReport::detailedText() const
{
    return isSingleRefusal() ? QString() : fitToBox(lines()).details;
}

QString LoadReport::title() const
{
    // A refusal outranks lost parts, and lost parts outrank the rest; disagreements or asides
    // alone give the milder request to check.
    return !refused.isEmpty()  ? QStringLiteral("错误")
           : omitted.isEmpty() ? QStringLiteral("请核对")
                               : QStringLiteral("部分内容未显示");
}
