#pragma once

// The backend of the keeper simulation: a small store behind the HTTP peer that keeps what
// the application sends (notes, titles, a client's private notes, transcripts), answers
// reads from it, fails, refuses, drops or holds the application's writes as told, and writes
// down every promise of the keeper it sees broken.

#include "HttpPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <tuple>

namespace cobblewick::testing {

class KeeperSimBackend {
public:
    // What happens to the application's next write (a save or an upload). storedThenLost:
    // stored, and the reply breaks off as the backend goes out of reach until unreachable
    // is cleared (the world clears it after each step). storedThenFailing: stored, answered
    // 502. storedThenClosed: stored, and the connection closes before any reply, where an
    // HTTP layer may send the request again by itself (a second store is a send twice).
    enum class Fault {
        none,
        failing,
        refusing,
        storedThenDropped,
        dropped,
        held,
        storedThenLost,
        storedThenFailing,
        storedThenClosed
    };
    // A field the coach types into: its kind ("notes", "title", "client", "name", "email")
    // and the backend's id of the item (note, meeting, client).
    using Field = std::pair<QString, QString>;

    // The kinds of field that are a client's: its private notes ("client"), name and e-mail.
    static bool ofClient(const QString &kind)
    {
        return kind == QLatin1String("client") || kind == QLatin1String("name") || kind == QLatin1String("email");
    }

    struct Meeting {
        QString id;
        QString noteId;
        QString account;
        QString title;
        QString notes;
        QString createdAt;
        QJsonArray transcript;
        bool deleted = false;
    };

    HttpPeer &peer;
    Fault nextWrite = Fault::none;
    // What happens to the next upload of a transcript, before nextWrite.
    Fault nextUpload = Fault::none;
    // Every request fails with 503.
    bool down = false;
    // Every upload of a transcript is refused for good (404).
    bool refuseUploads = false;
    bool unreachable = false;
    // Every request fails with 503 while a process ends: none of its calls is stored.
    bool gone = false;
    // Counts the backend's restarts: each forgets the tokens it gave before.
    int tokenEpoch = 0;
    // The nth read of a kind (readKind()) from now fails with 503 (0: none does). Counted per
    // kind: reads of kinds made at once may arrive in either order.
    int failReads = 0;
    int failReadKind = 0;
    static constexpr int readKinds = 5;
    // 0: the meetings, 1: a note, 2: a transcript (the read at a recording's start among
    // them), 3: a client's summary, 4: anything else.
    static int readKind(const QStringList &parts)
    {
        if (parts == QStringList{"meetings"})
            return 0;
        if (parts.value(0) == QLatin1String("meetings"))
            return parts.value(2) == QLatin1String("note") ? 1 : parts.value(2) == QLatin1String("transcript") ? 2 : 4;
        return parts.value(0) == QLatin1String("clients") && parts.value(2) == QLatin1String("summary") ? 3 : 4;
    }
    // Whether the coach typed the text into the field (the world's ledger).
    std::function<bool(const QString &account, const Field &field, const QString &text)> typed =
        [](const QString &, const Field &, const QString &) { return true; };
    // When the coach last typed the text into the field, in the world's count of typings (-1:
    // never).
    std::function<int(const QString &account, const Field &field, const QString &text)> typedWhen =
        [](const QString &, const Field &, const QString &) { return -1; };
    // The world's kinds of unkindness (KeeperSimWorld::has).
    std::function<bool(const char *kind)> has = [](const char *) { return true; };
    // Broken promises seen, in words.
    QStringList violations;
    std::map<QString, Meeting> meetings;
    // Account -> its client's private notes (client id "c-" + account).
    QMap<QString, QString> clientNotes;
    // Account -> its client's name and e-mail.
    QMap<QString, QString> clientNames;
    QMap<QString, QString> clientEmails;
    // Clients the application added (Add Client): id -> account and name.
    std::map<QString, std::pair<QString, QString>> addedClients;
    // Lists of the clients read and answered.
    int clientLists = 0;
    // Per account and field: each text the application stored, once per store.
    QMap<QString, QMap<Field, QStringList>> stores;
    // Called as the application reads the list of meetings.
    std::function<void(const QString &account)> listed;
    // Per field: what the application's last read of it found.
    QMap<Field, QString> lastRead;
    // Per meeting: every line text an upload stored.
    QMap<QString, QSet<QString>> storedLines;
    // Meetings whose transcript the coach chose to replace with the one kept: their next
    // upload to arrive may replace a later recording's.
    QSet<QString> replaceChosen;
    // Per meeting: the texts (sorted) the last read of its transcript found; none when it failed.
    QMap<QString, std::optional<QStringList>> transcriptRead;
    // Per recording of a meeting again: what the read at its start found, which its upload
    // replaces (none when that read failed).
    std::map<int, std::optional<QStringList>> startRead;

    explicit KeeperSimBackend(HttpPeer &listening)
        : peer(listening)
    {
        // Requests are answered in settled turns (answerNext()), not as they arrive: requests
        // made at once reach the backend, and their replies the application, in either order.
        peer.setHandler([this](const HttpPeer::Request &request) {
            m_arrived.push_back(request);
            return HttpPeer::Reply::hang();
        });
        for (const QString &account : {QStringLiteral("u-1"), QStringLiteral("u-2")}) {
            newMeeting(account, QStringLiteral("First"));
            clientNotes.insert(account, QString());
            clientNames.insert(account, QStringLiteral("Ann"));
            clientEmails.insert(account, QString());
        }
    }

    // Answers the oldest held write: stored when `store`, else failed.
    bool answerHeld(bool store)
    {
        if (m_held.empty())
            return false;
        auto [request, effect] = std::move(m_held.front());
        m_held.pop_front();
        peer.answerHeld(store ? effect() : failed(), same(request));
        return true;
    }

    // Answers the first, in an order of their own, of the requests arrived and not answered
    // yet; false when there is none. The world calls it once the application is idle, so that
    // each reply meets the same state on any machine.
    bool answerNext()
    {
        if (m_arrived.empty())
            return false;
        const auto order = [](const HttpPeer::Request &r) {
            return std::tuple(r.target, r.method, r.body, r.header("Authorization"));
        };
        const auto next = std::min_element(m_arrived.begin(), m_arrived.end(),
                                           [&](const auto &a, const auto &b) { return order(a) < order(b); });
        const HttpPeer::Request request = *next;
        m_arrived.erase(next);
        // A client that gave up on it meanwhile gets no reply, but the backend took it.
        peer.answerHeld(answer(request), same(request));
        return true;
    }
    int heldCount() const { return int(m_held.size()); }

    // The item changed elsewhere (another device), to text.
    void changeElsewhere(const QString &account, const QString &kind, const QString &meetingId, const QString &text)
    {
        const Field field = fieldOf(account, kind, meetingId);
        if (ofClient(kind))
            clientField(account, kind) = text;
        else if (auto m = meetings.find(meetingId); m != meetings.end())
            (kind == QLatin1String("title") ? m->second.title : m->second.notes) = text;
        m_changedElsewhere.insert(field);
        m_unseenByCoach.insert(field, text);
    }

    // The coach saw the field's change made elsewhere: typed on from it, or chose between it and
    // their own text.
    void coachSaw(const Field &field) { m_unseenByCoach.remove(field); }

    // Another device records the meeting: recording n's transcript is stored.
    void transcriptElsewhere(const QString &meetingId, int recording)
    {
        m_elsewhere.insert(recording);
        if (auto m = meetings.find(meetingId); m != meetings.end())
            upload(m->second,
                   QJsonArray{QJsonObject{{"speaker_label", "coach"},
                                          {"channel", "mic"},
                                          {"start_ms", 0},
                                          {"end_ms", 700},
                                          {"text", QStringLiteral("r%1-l0.").arg(recording)}}});
    }

    // The backend's ids of a field.
    Field fieldOf(const QString &account, const QString &kind, const QString &meetingId) const
    {
        if (ofClient(kind))
            return {kind, QStringLiteral("c-") + account};
        if (kind == QLatin1String("notes"))
            return {kind, meetings.at(meetingId).noteId};
        return {kind, meetingId};
    }

    // What the backend holds of a client's field.
    QString &clientField(const QString &account, const QString &kind)
    {
        return kind == QLatin1String("name") ? clientNames[account]
            : kind == QLatin1String("email") ? clientEmails[account]
                                             : clientNotes[account];
    }

    QString clientText(const QString &account, const QString &kind) const
    {
        return kind == QLatin1String("name") ? clientNames.value(account)
            : kind == QLatin1String("email") ? clientEmails.value(account)
                                             : clientNotes.value(account);
    }

    QStringList meetingsOf(const QString &account) const
    {
        QStringList ids;
        for (const auto &[id, meeting] : meetings) {
            if (meeting.account == account && !meeting.deleted)
                ids << id;
        }
        return ids;
    }

private:
    static HttpPeer::Reply json(const QJsonObject &body, int status = 200)
    {
        return HttpPeer::Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    static HttpPeer::Reply error(int status)
    {
        return json(QJsonObject{{"error", QJsonObject{{"message", QStringLiteral("status %1").arg(status)}}}}, status);
    }
    static HttpPeer::Reply failed() { return error(503); }
    static HttpPeer::Reply cut(const HttpPeer::Reply &reply)
    {
        return HttpPeer::Reply::truncated(reply.status, reply.body.isEmpty() ? QByteArray("{}") : reply.body, 1);
    }

    QString newMeeting(const QString &account, const QString &title)
    {
        ++m_ids;
        Meeting m;
        m.id = QStringLiteral("m-%1").arg(m_ids);
        m.noteId = QStringLiteral("n-%1").arg(m_ids);
        m.account = account;
        m.title = title;
        m.createdAt = QStringLiteral("2026-01-01T00:%1:00Z").arg(m_ids % 60, 2, 10, QLatin1Char('0'));
        meetings.emplace(m.id, m);
        return m.id;
    }

    static QJsonObject meetingJson(const Meeting &m)
    {
        return QJsonObject{{"id", m.id}, {"title", m.title}, {"created_at", m.createdAt}};
    }
    static QJsonObject noteJson(const Meeting &m)
    {
        return QJsonObject{
            {"id", m.noteId}, {"meeting_id", m.id}, {"state", "ready"}, {"raw_user_notes_markdown", m.notes}};
    }
    QJsonObject clientJson(const QString &account) const
    {
        return QJsonObject{{"id", QStringLiteral("c-") + account},
                           {"name", clientNames.value(account)},
                           {"email", clientEmails.value(account)},
                           {"notes_private", clientNotes.value(account)}};
    }

    Meeting *meetingOf(const QString &account, const QString &id)
    {
        for (auto &[key, meeting] : meetings) {
            if (meeting.account == account && !meeting.deleted && (meeting.id == id || meeting.noteId == id))
                return &meeting;
        }
        return nullptr;
    }

    // The application read the field: a change made elsewhere before is known to it now.
    void read(const Field &field, const QString &text)
    {
        m_changedElsewhere.remove(field);
        lastRead.insert(field, text);
    }

    // The application stores text in a field: over a change made elsewhere it has not read,
    // it replaces what it never saw; a store more often than the coach typed the text is a
    // send twice (the world compares).
    void store(const QString &account, const Field &field, const QString &text)
    {
        if (m_changedElsewhere.contains(field) && (!m_unseenAtArrival || m_unseenAtArrival->contains(field)))
            violations << QStringLiteral("%1 %2 replaced a change made elsewhere that was never read, with \"%3\"")
                              .arg(field.first, field.second, text);
        // Whatever the application read meanwhile, the coach never saw it.
        const QMap<Field, QString> &unseen = m_unseenByCoachAtArrival ? *m_unseenByCoachAtArrival : m_unseenByCoach;
        if (const auto other = unseen.constFind(field); other != unseen.cend() && *other != text)
            violations << QStringLiteral(
                              "%1 %2 replaced \"%3\", changed elsewhere and never shown to the coach, with \"%4\"")
                              .arg(field.first, field.second, *other, text);
        stores[account][field] << text;
        m_changedElsewhere.remove(field);
        m_unseenByCoach.remove(field);
        // Typed before a text of the field stored already, and not typed again since: the
        // coach's older text goes over the newer.
        const int when = typedWhen(account, field, text);
        std::pair<int, QString> &newest = m_newestStored[account][field];
        if (when >= 0 && when < newest.first)
            violations << QStringLiteral("%1 %2: \"%3\", typed before \"%4\" that was stored, went over it")
                              .arg(field.first, field.second, text, newest.second);
        if (when > newest.first)
            newest = {when, text};
    }

    void readClient(const QString &account)
    {
        for (const QString &kind : {QStringLiteral("client"), QStringLiteral("name"), QStringLiteral("email")})
            read(fieldOf(account, kind, {}), clientField(account, kind));
    }

    // A PATCH carries every field of the client, those the coach did not set as last read:
    // a field it changes is stored. One that changes none stores every field it carries again
    // (a send twice, where the texts were typed).
    void patchClient(const QString &account, const QJsonObject &body)
    {
        std::map<QString, QString> sent;
        for (const auto &[kind, key] :
             {std::pair{QStringLiteral("client"), "notes_private"}, std::pair{QStringLiteral("name"), "name"},
              std::pair{QStringLiteral("email"), "email"}}) {
            if (body.contains(QLatin1String(key)))
                sent[kind] = body.value(QLatin1String(key)).toString().trimmed();
        }
        const bool changes = std::any_of(sent.cbegin(), sent.cend(), [&](const auto &field) {
            return clientField(account, field.first) != field.second;
        });
        for (const auto &[kind, text] : sent) {
            // A field the coach did not set goes as the backend holds it: a save of another
            // field never changes it.
            if (clientField(account, kind) != text && !typed(account, fieldOf(account, kind, {}), text))
                violations << QStringLiteral("%1 of client c-%2 became \"%3\", which the coach never typed there")
                                  .arg(kind, account, text);
            if (!changes || clientField(account, kind) != text) {
                store(account, fieldOf(account, kind, {}), text);
                clientField(account, kind) = text;
            }
        }
    }

    HttpPeer::Reply answer(const HttpPeer::Request &request)
    {
        const QString path = QString::fromUtf8(request.path());
        const QByteArray method = request.method;
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // A read of a transcript that fails, here or below, found nothing.
        if (const QStringList read = path.split(u'/', Qt::SkipEmptyParts); method == "GET"
            && read.value(0) == QLatin1String("meetings") && read.value(2) == QLatin1String("transcript"))
            transcriptRead.insert(read.value(1), std::nullopt);
        if (down || unreachable || gone)
            return failed();
        if (method == "POST" && path == QLatin1String("/auth/login")) {
            const QString email = body.value("email").toString();
            const QString account = email.section(QLatin1Char('@'), 0, 0);
            if (!clientNotes.contains(account))
                return error(401);
            const QString token =
                "tok-" + account + u'@' + QString::number(tokenEpoch) + u'@' + body.value("password").toString();
            return json(QJsonObject{{"token", token}, {"user", QJsonObject{{"id", account}, {"email", email}}}});
        }
        const QString token = QString::fromUtf8(request.header("Authorization")).section(QLatin1String("tok-"), 1);
        const QString account = token.section(u'@', 0, 0);
        if (!clientNotes.contains(account) || token.section(u'@', 1, 1) != QString::number(tokenEpoch))
            return error(401);
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const bool upload = method == "POST" && path.endsWith(QLatin1String("/complete"));
        // A create (a meeting to record, a client) may be stored and answered unclearly as a write may.
        const bool create = method == "POST"
            && (parts == QStringList{"audio", "upload-session"} || parts == QStringList{"clients"}) && has("create");
        const bool write = method == "PATCH" || method == "PUT" || method == "DELETE" || upload || create;
        if (method == "GET" && failReads > 0 && readKind(parts) == failReadKind && --failReads == 0)
            return failed();
        if (upload && refuseUploads)
            return error(404);
        QString uploadOf = parts.value(2);
        if (uploadOf.startsWith(QLatin1String("s-")))
            uploadOf = uploadOf.mid(2);
        const bool chosen = upload && replaceChosen.remove(uploadOf);
        m_replacing = chosen;
        Fault &next = upload && nextUpload != Fault::none ? nextUpload : nextWrite;
        if (write && next != Fault::none) {
            const Fault fault = std::exchange(next, Fault::none);
            switch (fault) {
            case Fault::failing:
                return failed();
            case Fault::refusing:
                return error(404);
            // The reply breaks off after its head.
            case Fault::storedThenDropped:
                return cut(respond(account, method, parts, body));
            case Fault::dropped:
                return cut(failed());
            case Fault::storedThenFailing:
                respond(account, method, parts, body);
                return error(502);
            case Fault::storedThenClosed:
                respond(account, method, parts, body);
                // A network layer that resends a write whose connection closed sends it again
                // here: a second store is a send twice.
                return HttpPeer::Reply::close();
            case Fault::storedThenLost: {
                const HttpPeer::Reply reply = respond(account, method, parts, body);
                unreachable = true;
                return cut(reply);
            }
            case Fault::held: {
                // Stored late: a change made elsewhere after it arrived is no fault of the sender.
                const Meeting *m = upload ? meetingOf(account, uploadOf) : nullptr;
                const int recording = m ? recordingOf(m->transcript) : 0;
                m_held.emplace_back(request,
                                    [this, account, method, parts, body, unseen = m_changedElsewhere,
                                     unseenByCoach = m_unseenByCoach, chosen, recording] {
                                        m_unseenAtArrival = &unseen;
                                        m_unseenByCoachAtArrival = &unseenByCoach;
                                        m_replacing = chosen;
                                        m_recordingAtArrival = recording;
                                        HttpPeer::Reply reply = respond(account, method, parts, body);
                                        m_unseenAtArrival = nullptr;
                                        m_unseenByCoachAtArrival = nullptr;
                                        m_replacing = false;
                                        m_recordingAtArrival.reset();
                                        return reply;
                                    });
            }
                return HttpPeer::Reply::hang();
            case Fault::none:
                break;
            }
        }
        return respond(account, method, parts, body);
    }

    HttpPeer::Reply respond(const QString &account, const QByteArray &method, const QStringList &parts,
                            const QJsonObject &body)
    {
        const QString first = parts.value(0);
        if (method == "GET" && parts == QStringList{"templates"})
            return json(QJsonObject{{"templates", QJsonArray()}});
        if (method == "GET" && parts == QStringList{"clients"}) {
            readClient(account);
            ++clientLists;
            QJsonArray list{clientJson(account)};
            for (const auto &[id, added] : addedClients) {
                if (added.first == account)
                    list.append(QJsonObject{{"id", id}, {"name", added.second}});
            }
            return json(QJsonObject{{"clients", list}});
        }
        if (method == "POST" && parts == QStringList{"clients"}) {
            const QString id = QStringLiteral("cl-%1").arg(addedClients.size() + 1);
            addedClients.emplace(id, std::pair(account, body.value("name").toString()));
            return json(QJsonObject{{"client", QJsonObject{{"id", id}, {"name", body.value("name").toString()}}}});
        }
        if (first == QLatin1String("clients") && parts.value(1) == QLatin1String("c-") + account) {
            if (method == "GET" && parts.value(2) == QLatin1String("summary")) {
                readClient(account);
                return json(QJsonObject{{"summary",
                                         QJsonObject{{"client", clientJson(account)},
                                                     {"sessions_count", 0},
                                                     {"recent_sessions", QJsonArray()},
                                                     {"approved_memory", QJsonArray()},
                                                     {"proposed_memory", QJsonArray()},
                                                     {"open_commitments", QJsonArray()}}}});
            }
            if (method == "PATCH") {
                patchClient(account, body);
                return json(QJsonObject{{"client", clientJson(account)}});
            }
        }
        if (method == "GET" && parts == QStringList{"meetings"}) {
            if (listed)
                listed(account);
            QJsonArray list;
            for (const QString &id : meetingsOf(account)) {
                list.append(meetingJson(meetings.at(id)));
                read(fieldOf(account, QStringLiteral("title"), id), meetings.at(id).title);
            }
            return json(QJsonObject{{"meetings", list}});
        }
        if (method == "POST" && parts == QStringList{"audio", "upload-session"}) {
            const QString id = newMeeting(account, body.value("title").toString());
            const Meeting &m = meetings.at(id);
            return json(QJsonObject{{"upload_session_id", "s-" + id}, {"meeting_id", id}, {"note_id", m.noteId}});
        }
        if (method == "POST" && parts == QStringList{"transcription", "deepgram-token"})
            return json(QJsonObject{{"token", "dg"}, {"expires_in", 60}});
        if (method == "POST" && first == QLatin1String("audio") && parts.value(3) == QLatin1String("complete")) {
            QString meetingId = parts.value(2);
            if (meetingId.startsWith(QLatin1String("s-")))
                meetingId = meetingId.mid(2);
            Meeting *m = meetingOf(account, meetingId);
            if (!m)
                return error(404);
            const QJsonArray lines = body.value("transcript_seed").toArray();
            upload(*m, lines);
            return json(QJsonObject{});
        }
        if (first == QLatin1String("notes") && method == "PATCH") {
            Meeting *m = meetingOf(account, parts.value(1));
            if (!m)
                return error(404);
            const QString text = body.value("raw_user_notes_markdown").toString();
            store(account, fieldOf(account, QStringLiteral("notes"), m->id), text);
            m->notes = text;
            return json(QJsonObject{{"note", noteJson(*m)}});
        }
        if (first == QLatin1String("meetings") && parts.size() >= 2) {
            Meeting *m = meetingOf(account, parts.value(1));
            if (!m)
                return error(404);
            const QString what = parts.value(2);
            if (method == "GET" && what == QLatin1String("note")) {
                read(fieldOf(account, QStringLiteral("notes"), m->id), m->notes);
                return json(QJsonObject{{"note", noteJson(*m)}});
            }
            if (method == "GET" && what == QLatin1String("transcript")) {
                transcriptRead.insert(parts.value(1), textsOf(m->transcript));
                return json(QJsonObject{{"segments", m->transcript}});
            }
            if (method == "POST" && what == QLatin1String("start-recording"))
                return json(QJsonObject{{"meeting", meetingJson(*m)}});
            if (method == "PATCH" && what.isEmpty()) {
                if (body.contains("title")) {
                    const QString text = body.value("title").toString();
                    store(account, fieldOf(account, QStringLiteral("title"), m->id), text);
                    m->title = text;
                }
                return json(QJsonObject{{"meeting", meetingJson(*m)}});
            }
            if (method == "DELETE" && what.isEmpty()) {
                m->deleted = true;
                return HttpPeer::Reply::empty(204);
            }
        }
        return error(404);
    }

    static QStringList textsOf(const QJsonArray &lines)
    {
        QStringList texts;
        for (const QJsonValue &line : lines)
            texts << line["text"].toString();
        texts.sort();
        return texts;
    }

    // A transcript stored: the lines' recording ("r<n>-l<m>.") tells which came first.
    static int recordingOf(const QJsonArray &lines)
    {
        static const QRegularExpression mark(QStringLiteral("^r(\\d+)-"));
        const QRegularExpressionMatch match =
            mark.match(lines.isEmpty() ? QString() : lines.first()["text"].toString());
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    void upload(Meeting &m, const QJsonArray &lines)
    {
        const QStringList texts = textsOf(lines);
        const QString signature = texts.join(QLatin1Char(' '));
        if (!lines.isEmpty() && m_uploads[m.id].contains(signature) && !m_replacing)
            violations << QStringLiteral("the transcript %1 of %2 was stored twice").arg(signature, m.id);
        const int now = m_recordingAtArrival.value_or(recordingOf(m.transcript));
        if (!lines.isEmpty() && recordingOf(lines) < now && !m_replacing)
            violations << QStringLiteral("recording %1's transcript of %2 replaced the later recording %3's")
                              .arg(recordingOf(lines))
                              .arg(m.id)
                              .arg(now);
        // Lines another device stored go only where the coach chose Replace, or where the start
        // read of this recording found them: a meeting recorded again replaces what it held then.
        // A held upload is judged only if the transcript is still the one it arrived at. Another
        // device's own recordings are no upload of this application.
        QStringList othersGone;
        for (const QJsonValue &line : std::as_const(m.transcript)) {
            if (m_elsewhere.contains(recordingOf(QJsonArray{line})) && !texts.contains(line["text"].toString()))
                othersGone << line["text"].toString();
        }
        const auto start = startRead.find(recordingOf(lines));
        const bool foundAtStart = start != startRead.end() && start->second == textsOf(m.transcript);
        const bool asArrived = m_recordingAtArrival.value_or(recordingOf(m.transcript)) == recordingOf(m.transcript);
        if (!lines.isEmpty() && !othersGone.isEmpty() && !m_replacing && !foundAtStart && asArrived
            && !m_elsewhere.contains(recordingOf(lines)))
            violations << QStringLiteral("recording %1's transcript of %2 replaced lines another device stored (%3) "
                                         "without the coach's choice")
                              .arg(recordingOf(lines))
                              .arg(m.id, othersGone.join(QLatin1Char(' ')));
        m_uploads[m.id] << signature;
        QJsonArray stored;
        int n = 0;
        for (const QJsonValue &line : lines) {
            const QJsonObject l = line.toObject();
            stored.append(QJsonObject{{"id", QStringLiteral("seg-%1").arg(n++)},
                                      {"speaker_label", l["speaker_label"]},
                                      {"source_audio_channel", l["channel"]},
                                      {"start_ms", l["start_ms"]},
                                      {"end_ms", l["end_ms"]},
                                      {"text", l["text"]}});
            storedLines[m.id].insert(l["text"].toString());
        }
        m.transcript = stored;
    }

    // The peer's held request that is this one: not one alike sent again meanwhile, which
    // would take its reply while the connection given up on still waited to close, or not.
    static std::function<bool(const HttpPeer::Request &)> same(const HttpPeer::Request &request)
    {
        return [serial = request.serial](const HttpPeer::Request &r) { return r.serial == serial; };
    }

    int m_ids = 0;
    std::deque<HttpPeer::Request> m_arrived;
    std::deque<std::pair<HttpPeer::Request, std::function<HttpPeer::Reply()>>> m_held;
    QSet<Field> m_changedElsewhere;
    // Per account and field: the newest typing stored, in the world's count, and its text.
    QMap<QString, QMap<Field, std::pair<int, QString>>> m_newestStored;
    // While a held write is stored: the changes made elsewhere it arrived after.
    const QSet<Field> *m_unseenAtArrival = nullptr;
    // Changes made elsewhere the coach has not seen, whatever the application read.
    QMap<Field, QString> m_unseenByCoach;
    const QMap<Field, QString> *m_unseenByCoachAtArrival = nullptr;
    // While a held upload is stored: the recording the meeting's transcript was when it arrived.
    std::optional<int> m_recordingAtArrival;
    // The upload being stored is one the coach chose to replace with: it may replace a later
    // recording's, or store its own again where that replaced it.
    bool m_replacing = false;
    QMap<QString, QStringList> m_uploads;
    // Recordings made on another device.
    QSet<int> m_elsewhere;
};

} // namespace cobblewick::testing
