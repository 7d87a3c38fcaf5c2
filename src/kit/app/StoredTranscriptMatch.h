#pragma once

#include "model/Segment.h"
#include "model/TranscriptSegmentDTO.h"

#include <QList>

#include <utility>

namespace cobblewick {

// What the backend's stored transcript of a meeting holds of a kept copy of one recording,
// judged by each line's speaker and times: a final line as the backend stores it, and an
// interim caption by a stored line of its speaker over its time, whatever words its final
// line took, once a final line of the copy is stored (else as it stands). The rest of the
// stored lines are another recording's.
class StoredTranscriptMatch {
public:
    // interim: those of kept that were interim captions, not final.
    StoredTranscriptMatch(QList<Segment> stored, const QList<TranscriptSegmentDTO> &kept,
                          const QList<TranscriptSegmentDTO> &interim);

    // Every kept line is stored: the kept copy arrived, though the stored one may be longer.
    bool holdsAll() const { return m_missing.isEmpty() && !m_kept.isEmpty(); }
    // The stored lines of no kept line: what a send of the kept copy would remove.
    qsizetype others() const { return m_stored.size() - m_ofThis.size(); }
    // What a send over the stored transcript carries so that nothing of this recording goes:
    // its stored lines, in place of the kept lines they hold, and the kept lines not stored,
    // by start.
    QList<TranscriptSegmentDTO> merged() const;

private:
    const QList<Segment> m_stored;
    const QList<TranscriptSegmentDTO> m_kept;
    // Indexes into m_stored of lines that hold a kept line, with the kept line each holds.
    QList<std::pair<qsizetype, TranscriptSegmentDTO>> m_ofThis;
    QList<TranscriptSegmentDTO> m_missing;
};

} // namespace cobblewick
