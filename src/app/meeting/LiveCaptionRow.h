#pragma once

#include <QString>

#include <optional>

namespace cobblewick {

// One bubble of a transcript panel: speaker "Coach", "Client" or "Live"; the start of a
// stored segment as minutes and seconds, none on live rows.
struct LiveCaptionRow {
    QString id;
    QString speaker;
    QString text;
    std::optional<QString> timeText;

    bool isCoach() const { return speaker == QLatin1String("Coach"); }
    friend bool operator==(const LiveCaptionRow &, const LiveCaptionRow &) = default;
};

} // namespace cobblewick

// Lists of rows grow and open gaps by moving memory, not row by row.
Q_DECLARE_TYPEINFO(cobblewick::LiveCaptionRow, Q_RELOCATABLE_TYPE);
