/*
 * Builds a segment's id from its speaker label and time span.
 */
#include "model/TranscriptSegmentDTO.h"

namespace cobblewick {

QString TranscriptSegmentDTO::id() const
{
    return speakerLabel + u'-' + QString::number(startMs) + u'-' + QString::number(endMs);
}

} // namespace cobblewick
