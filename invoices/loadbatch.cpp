#include "invoices/loadbatch.h"

#include "renderworker/renderpool.h"

LoadBatch::LoadBatch(RenderPool &pool, const QStringList &paths, const QSize &previewBox, Handler handler)
    : paths(paths)
    , handler(std::move(handler))
    , answers(paths.size())
{
    connect(&pool, &RenderPool::finished, this, &LoadBatch::received);
    for (qsizetype index = 0; index < paths.size(); ++index)
        indexOfToken.insert(pool.submit(paths.at(index), previewBox), int(index));
}

void LoadBatch::received(quint32 token, const InvoiceImage &image)
{
    const auto index = indexOfToken.constFind(token);
    if (index == indexOfToken.cend())
        return;
    answers[*index] = image;
    handOnReady();
}

void LoadBatch::handOnReady()
{
    // The handler may show a message box, whose event loop brings further answers:
    // they wait here and follow in order once the box is closed.
    if (handingOn)
        return;
    handingOn = true;
    while (!stopped && next < answers.size() && answers.at(next)) {
        const InvoiceImage image = *answers.at(next);
        answers[next].reset();
        ++next;
        handler(paths.at(next - 1), image);
    }
    handingOn = false;
    if (!stopped && next == answers.size() && completed)
        completed();
}
