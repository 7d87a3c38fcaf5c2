#pragma once

#include "model/Artifact.h"
#include "model/CalendarConnection.h"
#include "model/CalendarEvent.h"
#include "model/ChatSession.h"
#include "model/Client.h"
#include "model/ClientSummary.h"
#include "model/CoachFeedback.h"
#include "model/Commitment.h"
#include "model/JsonCoding.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/Segment.h"
#include "model/Template.h"
#include "model/User.h"

#include <QList>

// The one-key objects most backend replies wrap their content in (the reply that
// creates a meeting from a calendar event carries two). The backend client decodes
// the envelope and returns the content; the stand-in backend writes them.

namespace cobblewick {

// The account read's reply.
struct UserEnvelope {
    User user;
    static constexpr auto jsonFields() { return std::tuple(json::field("user", &UserEnvelope::user)); }
};

struct ClientsEnvelope {
    QList<Client> clients;
    static constexpr auto jsonFields() { return std::tuple(json::field("clients", &ClientsEnvelope::clients)); }
};

struct ClientEnvelope {
    Client client;
    static constexpr auto jsonFields() { return std::tuple(json::field("client", &ClientEnvelope::client)); }
};

struct ClientSummaryEnvelope {
    ClientSummary summary;
    static constexpr auto jsonFields() { return std::tuple(json::field("summary", &ClientSummaryEnvelope::summary)); }
};

struct MeetingsEnvelope {
    QList<Meeting> meetings;
    static constexpr auto jsonFields() { return std::tuple(json::field("meetings", &MeetingsEnvelope::meetings)); }
};

struct MeetingEnvelope {
    Meeting meeting;
    static constexpr auto jsonFields() { return std::tuple(json::field("meeting", &MeetingEnvelope::meeting)); }
};

// The note must be present and valid although callers keep only the meeting.
struct CreateMeetingEnvelope {
    Meeting meeting;
    Note note;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("meeting", &CreateMeetingEnvelope::meeting),
                          json::field("note", &CreateMeetingEnvelope::note));
    }
};

struct NoteEnvelope {
    Note note;
    static constexpr auto jsonFields() { return std::tuple(json::field("note", &NoteEnvelope::note)); }
};

struct TranscriptEnvelope {
    QList<Segment> segments;
    static constexpr auto jsonFields() { return std::tuple(json::field("segments", &TranscriptEnvelope::segments)); }
};

// Missing or null feedback means there is none yet; an invalid one still fails.
struct FeedbackEnvelope {
    std::optional<CoachFeedback> feedback;
    static constexpr auto jsonFields() { return std::tuple(json::field("feedback", &FeedbackEnvelope::feedback)); }
};

struct CommitmentsEnvelope {
    QList<Commitment> commitments;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("commitments", &CommitmentsEnvelope::commitments));
    }
};

struct TemplatesEnvelope {
    QList<Template> templates;
    static constexpr auto jsonFields() { return std::tuple(json::field("templates", &TemplatesEnvelope::templates)); }
};

struct ArtifactEnvelope {
    Artifact artifact;
    static constexpr auto jsonFields() { return std::tuple(json::field("artifact", &ArtifactEnvelope::artifact)); }
};

struct ArtifactsEnvelope {
    QList<Artifact> artifacts;
    static constexpr auto jsonFields() { return std::tuple(json::field("artifacts", &ArtifactsEnvelope::artifacts)); }
};

// Missing or null session means no chat is stored for the scope.
struct ChatSessionEnvelope {
    std::optional<ChatSession> session;
    static constexpr auto jsonFields() { return std::tuple(json::field("session", &ChatSessionEnvelope::session)); }
};

struct ConnectionsEnvelope {
    QList<CalendarConnection> connections;
    static constexpr auto jsonFields()
    {
        return std::tuple(json::field("connections", &ConnectionsEnvelope::connections));
    }
};

struct EventsEnvelope {
    QList<CalendarEvent> events;
    static constexpr auto jsonFields() { return std::tuple(json::field("events", &EventsEnvelope::events)); }
};

} // namespace cobblewick
