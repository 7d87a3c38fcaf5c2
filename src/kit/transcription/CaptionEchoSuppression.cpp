/*
 * Decides whether a coach caption is the client's speech picked up again, by comparing word lists
 * and time spans, and keeps the live line list in start order. appendSegmentWithEchoSuppression is
 * the entry point. It drops a new coach line that echoes the client's interim text or a paired
 * client line. A new client line instead removes the earlier coach lines that echoed it. The other
 * functions are the tests it uses.
 */
#include "transcription/CaptionEchoSuppression.h"

#include "model/SpeakerLabel.h"

#include <QSet>

#include <algorithm>

namespace cobblewick::CaptionEchoSuppression {
namespace {

// Two lines pair when their midpoints lie within kPairWindowMs of each other, or when their spans
// overlap after each is widened by kGapAllowanceMs.
constexpr qint64 kPairWindowMs = 3500;
constexpr qint64 kGapAllowanceMs = 1500;
constexpr qsizetype kSubstringMinWords = 2;
constexpr qsizetype kRatioMinWords = 3;
constexpr double kOverlapRatio = 0.75;
constexpr double kUnionRatio = 0.6;
constexpr qsizetype kMaxCountDifference = 3; // exclusive

bool isMark(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

} // namespace

QStringList normalizedWords(const QString &text)
{
    QStringList words;
    QString current;
    // Text is lowercased before splitting, and walking UCS-4 keeps characters outside the BMP
    // whole; any character that is neither letter, number nor attached mark ends the current word.
    for (const char32_t c : text.toLower().toUcs4()) {
        // A combining mark belongs to the letter before it.
        if (QChar::isLetterOrNumber(c) || (isMark(c) && !current.isEmpty())) {
            current += QStringView(QChar::fromUcs4(c));
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool isLikelyEchoText(const QString &a, const QString &b)
{
    const QStringList wa = normalizedWords(a);
    const QStringList wb = normalizedWords(b);
    if (wa.isEmpty() || wb.isEmpty())
        return false;
    if (wa == wb)
        return true;

    const qsizetype m = std::min(wa.size(), wb.size());
    if (m >= kSubstringMinWords) {
        const QString ja = wa.join(QLatin1Char(' '));
        const QString jb = wb.join(QLatin1Char(' '));
        // Needs at least two words on each side; "go home" inside "we go home now" matches here.
        if (ja.contains(jb) || jb.contains(ja))
            return true;
    }

    const QSet<QString> sa(wa.begin(), wa.end());
    const QSet<QString> sb(wb.begin(), wb.end());
    // Sets ignore repeats, so "yes yes no" counts as two distinct words.
    const qsizetype shared = QSet<QString>(sa).intersect(sb).size();
    if (shared == 0)
        return false;
    const double overlap = double(shared) / double(std::min(sa.size(), sb.size()));

    // Example with three or more words a side: 3 shared of 4 distinct on the smaller side gives
    // 0.75 and passes; otherwise 3 shared among 5 distinct in all gives a union ratio of 0.6 and
    // passes.
    if (m >= kRatioMinWords) {
        if (overlap >= kOverlapRatio)
            return true;
        const qsizetype unionSize = sa.size() + sb.size() - shared;
        return double(shared) / double(unionSize) >= kUnionRatio;
    }
    // Short texts need every distinct word of one side in the other and counts differing by at
    // most two: "yes" against "yes okay sure" passes, against four words it does not.
    return overlap >= 1.0 && std::abs(wa.size() - wb.size()) < kMaxCountDifference;
}

bool arePaired(const TranscriptSegmentDTO &coach, const TranscriptSegmentDTO &client)
{
    const qint64 coachMid = (coach.startMs + coach.endMs) / 2;
    const qint64 clientMid = (client.startMs + client.endMs) / 2;
    if (std::abs(coachMid - clientMid) <= kPairWindowMs)
        return true;
    // Example: a client line ending at 10000 and a coach line starting at 11400 pair, since 10000
    // + 1500 >= 11400.
    return client.endMs + kGapAllowanceMs >= coach.startMs && coach.endMs + kGapAllowanceMs >= client.startMs;
}

bool isLikelyClientEcho(const TranscriptSegmentDTO &coach, const QList<TranscriptSegmentDTO> &lines,
                        const QString &clientInterim)
{
    if (!clientInterim.isEmpty() && isLikelyEchoText(coach.text, clientInterim))
        return true;
    return std::any_of(lines.begin(), lines.end(), [&](const TranscriptSegmentDTO &line) {
        return line.speakerLabel == SpeakerLabel::client && arePaired(coach, line)
            && isLikelyEchoText(coach.text, line.text);
    });
}

bool appendSegmentWithEchoSuppression(QList<TranscriptSegmentDTO> &lines, const TranscriptSegmentDTO &segment,
                                      const QString &clientInterim)
{
    if (segment.speakerLabel == SpeakerLabel::coach && isLikelyClientEcho(segment, lines, clientInterim))
        return false;
    lines.append(segment);
    if (segment.speakerLabel == SpeakerLabel::client) {
        // The client line itself is never removed, since only coach lines match.
        lines.removeIf([&](const TranscriptSegmentDTO &line) {
            return line.speakerLabel == SpeakerLabel::coach && arePaired(line, segment)
                && isLikelyEchoText(line.text, segment.text);
        });
    }
    // Sorting after every append keeps the order even when a segment arrives with an earlier start
    // than lines already kept.
    sortByStart(lines);
    return true;
}

void sortByStart(QList<TranscriptSegmentDTO> &lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const TranscriptSegmentDTO &x, const TranscriptSegmentDTO &y) {
        return x.startMs < y.startMs;
    });
}

} // namespace cobblewick::CaptionEchoSuppression
