/*
 * Finds the invoices whose totals add up to the largest sum that does not exceed a target.
 * reachSumOf turns list entries into candidates; reachSum takes all usable ones if they fit, and
 * otherwise marks the sums reachable one invoice at a time, then walks back from the best. The
 * chosen numbers are positions in the list passed in, ascending. Memory grows with the target, as
 * the tables cover each sum from 0 up to it.
 */
#include "closing/reachsum.h"

#include "invoicelist/invoicelist.h"

#include <QtAlgorithms>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using Word = quint64;
constexpr int wordBits = 64;

// The order candidates are tried in: the largest first (fewer invoices reach a sum), then
// the oldest (those due first).
QList<qsizetype> preferredOrder(const QList<ReachCandidate> &candidates, qint64 target)
{
    QList<qsizetype> order;
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        if (candidates.at(index).total > 0 && candidates.at(index).total <= target)
            order.append(index);
    }
    std::stable_sort(order.begin(), order.end(), [&candidates](qsizetype a, qsizetype b) {
        const ReachCandidate &x = candidates.at(a);
        const ReachCandidate &y = candidates.at(b);
        if (x.total != y.total)
            return x.total > y.total;
        // Among equal totals, an invoice without a valid date goes last.
        const QDate newest(9999, 12, 31);
        return (x.issued.isValid() ? x.issued : newest) < (y.issued.isValid() ? y.issued : newest);
    });
    return order;
}

} // namespace

ReachSelection reachSum(const QList<ReachCandidate> &candidates, qint64 target)
{
    ReachSelection selection;
    if (target <= 0)
        return selection;
    const QList<qsizetype> order = preferredOrder(candidates, target);
    const qint64 all = std::accumulate(order.cbegin(), order.cend(), qint64(0),
                                       [&candidates](qint64 sum, qsizetype index) { return sum + candidates.at(index).total; });
    if (all <= target) {
        selection.chosen = order;
        std::sort(selection.chosen.begin(), selection.chosen.end());
        selection.sum = all;
        return selection;
    }
    // reachable holds bit s for each sum s reached so far; firstBy[s] is the place in order
    // of the invoice that reached it first, the invoices before it reaching the rest.
    const qint64 bits = target + 1;
    // One bit a sum, rounded up to whole words: target 100 needs 101 bits, so 2 words.
    std::vector<Word> reachable(size_t((bits + wordBits - 1) / wordBits), 0);
    std::vector<qint32> firstBy(size_t(bits), -1);
    reachable[0] = 1;
    std::vector<Word> shifted(reachable.size());
    for (qsizetype place = 0; place < order.size(); ++place) {
        const qint64 value = candidates.at(order.at(place)).total;
        const qint64 wordShift = value / wordBits;
        const int bitShift = int(value % wordBits);
        std::fill(shifted.begin(), shifted.end(), 0);
        // Adds value to each sum reached: for 70, wordShift is 1 and bitShift 6, so sum 3 moves to
        // bit 9 of word 1, which is 73.
        for (qint64 word = qint64(reachable.size()) - 1; word >= wordShift; --word) {
            Word moved = reachable[size_t(word - wordShift)] << bitShift;
            if (bitShift && word - wordShift - 1 >= 0)
                moved |= reachable[size_t(word - wordShift - 1)] >> (wordBits - bitShift);
            shifted[size_t(word)] = moved;
        }
        for (size_t word = 0; word < reachable.size(); ++word) {
            // Only new sums are recorded, so firstBy keeps the earliest place and the walk back
            // cannot take an invoice twice.
            Word fresh = shifted[word] & ~reachable[word];
            // Sums above target are cut off, as firstBy has no element for them.
            if (word + 1 == reachable.size() && bits % wordBits)
                fresh &= (Word(1) << (bits % wordBits)) - 1;
            reachable[word] |= fresh;
            while (fresh) {
                const uint bit = qCountTrailingZeroBits(fresh);
                firstBy[word * wordBits + size_t(bit)] = qint32(place);
                fresh &= fresh - 1;
            }
        }
        if (reachable[size_t(target / wordBits)] >> (target % wordBits) & 1)
            break; // the allowance itself is reached: nothing comes closer
    }
    qint64 best = target;
    while (best > 0 && !(reachable[size_t(best / wordBits)] >> (best % wordBits) & 1))
        --best;
    selection.sum = best;
    // Totals 60, 50 and 40 with target 95: best is 90, first reached by 40; the 50 left was first
    // reached by 50.
    for (qint64 left = best; left > 0;) {
        const qsizetype index = order.at(firstBy[size_t(left)]);
        selection.chosen.append(index);
        left -= candidates.at(index).total;
    }
    std::sort(selection.chosen.begin(), selection.chosen.end());
    return selection;
}

ReachSelection reachSumOf(const QList<InvoiceEntry> &entries, qint64 target)
{
    QList<ReachCandidate> candidates;
    for (const InvoiceEntry &entry : entries) {
        // An entry that may not be taken stays in as 0, which preferredOrder drops, so that
        // positions still match the rows of entries.
        const bool mayTake = !entry.duplicate && entry.handedIn.isEmpty() && entry.facts.total;
        candidates.append({mayTake ? *entry.facts.total : 0, QDate::fromString(entry.facts.issueDate, Qt::ISODate)});
    }
    return reachSum(candidates, target);
}
