/*
 * Lookup and id helpers over StandinState's in-memory records, plus the step that turns a
 * meeting's transcript and raw notes into a finished note. Lookups scan for the id and return a
 * pointer into the list, or null when it is absent. finishProcessing reads the meeting, its
 * client, template, note and transcript, then writes the note, feedback and commitments back.
 */
#include "StandinState.h"

#include "SessionRules.h"

#include <algorithm>

namespace cobblewick {

namespace {

// The pointer points into the list and stays valid only until the list changes.
template<class T>
T *findById(QList<T> &list, const QString &id)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const T &item) { return item.id == id; });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

QString StandinState::newId(const QString &prefix)
{
    // operator[] starts an unseen prefix at 0, so that prefix's first id ends in 1.
    const QString number = QString::number(++lastIds[prefix]);
    return runTag.isEmpty() ? prefix + u'-' + number : prefix + u'-' + runTag + u'-' + number;
}

Client *StandinState::client(const QString &id)
{
    return findById(clients, id);
}

Meeting *StandinState::meeting(const QString &id)
{
    return findById(meetings, id);
}

const Template *StandinState::findTemplate(const QString &id) const
{
    const auto it = std::find_if(templates.begin(), templates.end(), [&](const Template &t) { return t.id == id; });
    return it == templates.end() ? nullptr : &*it;
}

CalendarEvent *StandinState::event(const QString &id)
{
    return findById(events, id);
}

Note *StandinState::noteById(const QString &noteId)
{
    for (Note &note : notes) {
        if (note.id == noteId)
            return &note;
    }
    return nullptr;
}

void StandinState::finishProcessing(const QString &meetingId, const std::optional<QString> &templateId)
{
    Meeting *m = meeting(meetingId);
    // With no meeting or no note, nothing changes, and no commitments are removed.
    if (!m || !notes.contains(meetingId))
        return;
    const Client *c = m->clientId ? client(*m->clientId) : nullptr;
    std::optional<Template> noteTemplate;
    if (const Template *t = templateId ? findTemplate(*templateId) : nullptr)
        noteTemplate = *t;
    Note &note = notes[meetingId];
    const SessionRules::Outcome outcome = SessionRules::process(
        transcripts.value(meetingId), note.rawUserNotesMarkdown.value_or(QString()), c ? c->name : QString(),
        noteTemplate);
    note.enhancedNotesMarkdown = outcome.enhancedNotesMarkdown;
    note.summaryMarkdown = outcome.summaryMarkdown;
    note.state = Note::stateReadyForReview;
    feedback.insert(meetingId, outcome.feedback);
    // Commitments from an earlier pass over the same meeting are dropped first, so reprocessing
    // replaces them instead of adding duplicates.
    commitments.removeIf([&](const Commitment &k) { return k.meetingId == meetingId; });
    for (const QString &description : outcome.commitments)
        commitments.append({newId(QStringLiteral("cm")), description, QStringLiteral("client"), std::nullopt,
                            QStringLiteral("open"), m->clientId, meetingId});
    m->status = QStringLiteral("completed");
}

} // namespace cobblewick
