#pragma once

#include "model/CoachFeedback.h"
#include "model/Segment.h"
#include "model/SessionMetrics.h"
#include "model/Template.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cobblewick {

// What the stand-in backend makes of a recorded session, by fixed rules read off the
// transcript and the coach's notes (no language model). See README.md beside this file.
struct SessionRules {
    SessionRules() = delete;

    struct Outcome {
        QString enhancedNotesMarkdown;
        QString summaryMarkdown;
        CoachFeedback feedback;
        QStringList commitments; // what the client said they will do
    };

    static bool isCoach(const Segment &segment);
    // A line ending in "?".
    static bool isQuestion(QStringView line);
    // A question that starts with what, how, why, tell, describe, explain, share, walk or imagine.
    static bool isOpenQuestion(QStringView line);

    // The lines' lengths must add up within qint64; the backend refuses a transcript whose
    // lines do not.
    static SessionMetrics metrics(const QList<Segment> &segments);
    // The coach's notes, one bullet text per non-empty line, list and heading marks removed.
    static QStringList noteBullets(const QString &rawNotes);
    // clientName may be empty; the template, when given, heads the outline.
    static Outcome process(const QList<Segment> &segments, const QString &rawNotes, const QString &clientName,
                           const std::optional<Template> &noteTemplate);
    // A follow-up e-mail to the client made of the outline's bullets and next steps.
    static QString followUpEmail(const QString &clientName, const QString &coachName, const QStringList &bullets,
                                 const QStringList &commitments);

    // "m:ss" of a position or length in milliseconds.
    static QString clock(qint64 ms);
};

} // namespace cobblewick
