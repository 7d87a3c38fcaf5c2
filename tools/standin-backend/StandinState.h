#pragma once

#include "model/Artifact.h"
#include "model/CalendarConnection.h"
#include "model/CalendarEvent.h"
#include "model/ChatSession.h"
#include "model/Client.h"
#include "model/ClientMemory.h"
#include "model/CoachFeedback.h"
#include "model/Commitment.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Segment.h"
#include "model/Template.h"
#include "model/User.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace cobblewick {

// Everything the stand-in backend knows, kept as the records it sends. One practice:
// whoever signs in sees the same clients and meetings.
struct StandinState {
    QList<Client> clients;
    QList<Meeting> meetings;
    QHash<QString, Note> notes;                 // by meeting id
    QHash<QString, QList<Segment>> transcripts; // by meeting id
    QHash<QString, CoachFeedback> feedback;     // by meeting id
    QList<Commitment> commitments;
    QList<ClientMemory> memory;                 // status "approved" or "proposed"
    QList<Artifact> artifacts;
    QList<Template> templates;
    QList<CalendarEvent> events;
    QList<CalendarConnection> connections;
    QList<ChatSession> chats;                   // the most recently used last
    QHash<QString, QString> uploadSessions;     // upload session id -> meeting id
    QHash<QString, QString> eventMeetings;      // calendar event id -> meeting made from it
    QHash<QString, User> users;                 // by the sign-in subject
    QHash<QString, QString> bearerTokens;       // token -> the subject it was issued to
    QHash<QString, qint64> lastIds;             // per prefix
    // Set once the seed is planted; every later id carries it. The seed's ids are the same
    // records in every run, but a record made in one run must never share its id with one
    // made in another: a client still holding the old id would reach the new record.
    QString runTag;

    // "cl-4" while seeding, "mt-k2v9x1q-9" after: the prefix, the run's tag and a number no
    // earlier id of that prefix had.
    QString newId(const QString &prefix);

    Client *client(const QString &id);
    Meeting *meeting(const QString &id);
    const Template *findTemplate(const QString &id) const;
    CalendarEvent *event(const QString &id);
    Note *noteById(const QString &noteId);

    // Makes a meeting's enhanced note, summary, coach feedback and the client's next steps
    // from its transcript and raw notes, by the session rules; the note is then ready.
    void finishProcessing(const QString &meetingId, const std::optional<QString> &templateId);
};

} // namespace cobblewick
