#pragma once

#include "model/JsonCoding.h"

#include <QString>

namespace cobblewick {

// One line of a processed meeting's stored transcript; a line whose label is not
// SpeakerLabel::coach (or that has none) is the client's.
struct Segment {
    QString id;
    std::optional<QString> speakerLabel;
    std::optional<QString> sourceAudioChannel;
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;

    static constexpr auto jsonFields()
    {
        using R = Segment;
        return std::tuple(json::field("id", &R::id), json::field("speakerLabel", &R::speakerLabel),
                          json::field("sourceAudioChannel", &R::sourceAudioChannel),
                          json::field("startMs", &R::startMs), json::field("endMs", &R::endMs),
                          json::field("text", &R::text));
    }
};

} // namespace cobblewick
