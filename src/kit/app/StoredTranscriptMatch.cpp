#include "app/StoredTranscriptMatch.h"

#include <algorithm>
#include <utility>

namespace cobblewick {

namespace {

// A stored line without a speaker is taken as the kept line's.
bool sameSpeaker(const Segment &stored, const TranscriptSegmentDTO &kept)
{
    return !stored.speakerLabel || *stored.speakerLabel == kept.speakerLabel;
}

bool sameLine(const Segment &stored, const TranscriptSegmentDTO &kept)
{
    return sameSpeaker(stored, kept) && stored.startMs == kept.startMs && stored.endMs == kept.endMs
        && stored.text == kept.text;
}

// The final line that took an interim caption's place: its speaker's, over the same time.
bool tookPlaceOf(const Segment &stored, const TranscriptSegmentDTO &caption)
{
    return sameSpeaker(stored, caption)
        && (stored.startMs == caption.startMs || (stored.startMs < caption.endMs && caption.startMs < stored.endMs));
}

} // namespace

StoredTranscriptMatch::StoredTranscriptMatch(QList<Segment> stored, const QList<TranscriptSegmentDTO> &kept,
                                             const QList<TranscriptSegmentDTO> &interim)
    : m_stored(std::move(stored))
    , m_kept(kept)
{
    QList<bool> taken(m_stored.size(), false);
    // The first stored line that matches, which is now this recording's; false when none does.
    const auto take = [&](const TranscriptSegmentDTO &line, bool final) {
        for (qsizetype i = 0; i < m_stored.size(); ++i) {
            // A stored line holds one final line, and may have taken the place of captions too.
            const bool matches =
                final ? !taken.at(i) && sameLine(m_stored.at(i), line) : tookPlaceOf(m_stored.at(i), line);
            if (!matches)
                continue;
            if (!std::exchange(taken[i], true))
                m_ofThis.append({i, line});
            return true;
        }
        return false;
    };
    // Final lines first, then the captions.
    QList<TranscriptSegmentDTO> captions = interim;
    QList<TranscriptSegmentDTO> keptCaptions;
    for (const TranscriptSegmentDTO &line : m_kept) {
        if (captions.removeOne(line))
            keptCaptions.append(line);
        else if (!take(line, true))
            m_missing.append(line);
    }
    // Only a stored transcript that holds a final line of this recording can hold its captions
    // in other words: one with none may be another device's, over the same time.
    const bool ofThisRecording = !m_ofThis.isEmpty();
    for (const TranscriptSegmentDTO &caption : std::as_const(keptCaptions)) {
        if (!take(caption, !ofThisRecording))
            m_missing.append(caption);
    }
}

QList<TranscriptSegmentDTO> StoredTranscriptMatch::merged() const
{
    QList<TranscriptSegmentDTO> lines = m_missing;
    for (const auto &[index, kept] : m_ofThis) {
        const Segment &stored = m_stored.at(index);
        lines.append(TranscriptSegmentDTO{stored.sourceAudioChannel.value_or(kept.channel),
                                          stored.speakerLabel.value_or(kept.speakerLabel), stored.startMs, stored.endMs,
                                          stored.text, kept.confidence});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TranscriptSegmentDTO &a, const TranscriptSegmentDTO &b) {
        return a.startMs < b.startMs;
    });
    return lines;
}

} // namespace cobblewick
