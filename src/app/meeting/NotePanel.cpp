/*
 * Maps each NotePanel to the text that identifies it and back. The reverse lookup runs each value
 * through rawValue, so the two directions always agree.
 */
#include "meeting/NotePanel.h"

namespace cobblewick {

QString rawValue(NotePanel panel)
{
    switch (panel) {
    case NotePanel::transcript:
        return QStringLiteral("transcript");
    case NotePanel::feedback:
        return QStringLiteral("Coach Feedback");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<NotePanel> notePanelFromRawValue(const QString &raw)
{
    for (NotePanel panel : {NotePanel::transcript, NotePanel::feedback}) {
        // The match is exact and case-sensitive: "Transcript" gives nothing.
        if (rawValue(panel) == raw)
            return panel;
    }
    return std::nullopt;
}

} // namespace cobblewick
