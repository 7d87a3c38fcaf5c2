#pragma once

#include <QString>

#include <optional>

namespace cobblewick {

// The panels the meeting screen presents as a sheet. A panel is identified by its raw value.
enum class NotePanel { transcript, feedback };

// "transcript" and "Coach Feedback".
QString rawValue(NotePanel panel);
// The panel with exactly this raw value; nothing for any other text.
std::optional<NotePanel> notePanelFromRawValue(const QString &raw);

} // namespace cobblewick
