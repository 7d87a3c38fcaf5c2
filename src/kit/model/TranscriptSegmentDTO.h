#pragma once

#include "model/JsonCoding.h"
#include "model/SpeakerLabel.h"

#include <QString>

namespace cobblewick {

// One transcript line spoken by one side: a live caption line, an on-device
// recognizer result and an element of the uploaded transcript.
struct TranscriptSegmentDTO {
    QString channel;
    QString speakerLabel;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    double confidence = 0;

    // "coach-250-900": speaker label, start and end joined by "-".
    QString id() const;

    friend bool operator==(const TranscriptSegmentDTO &, const TranscriptSegmentDTO &) = default;

    static constexpr auto jsonFields()
    {
        using R = TranscriptSegmentDTO;
        return std::tuple(json::field("channel", &R::channel), json::field("speakerLabel", &R::speakerLabel),
                          json::field("startMs", &R::startMs), json::field("endMs", &R::endMs),
                          json::field("text", &R::text), json::field("confidence", &R::confidence));
    }
};

} // namespace cobblewick

// Lists of lines grow and open gaps by moving memory, not line by line.
Q_DECLARE_TYPEINFO(cobblewick::TranscriptSegmentDTO, Q_RELOCATABLE_TYPE);
