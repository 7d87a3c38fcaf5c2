#pragma once

// The recording the unsent-transcript tests share: s-1 / m-1 / n-1 with three lines, out of
// start order, with characters that JSON and the file must carry.

#include "AppModelHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cobblewick::testing {

inline const QByteArray kComplete = "POST /audio/upload-session/s-1/complete";
inline const QByteArray kLogin = "POST /auth/login";

inline TranscriptSegmentDTO line(const QString &speaker, qint64 startMs, const QString &text)
{
    return TranscriptSegmentDTO{speaker == QLatin1String("coach") ? QStringLiteral("mic") : QStringLiteral("system"),
                                speaker, startMs, startMs + 700, text, 0.8125};
}

inline const QList<TranscriptSegmentDTO> kLines{line("client", 900, "I will call Ann"),
                                                line("coach", 100, "what & why?"),
                                                line("coach", 2400, "noted \"weekly\"")};

// The backend's stored transcript of m-1: these lines, in its own order and shape.
inline QByteArray transcriptOf(const QList<TranscriptSegmentDTO> &lines)
{
    QJsonArray segments;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const TranscriptSegmentDTO &line = lines.at(i);
        segments.append(QJsonObject{{"id", QStringLiteral("seg-%1").arg(i)},
                                    {"speaker_label", line.speakerLabel},
                                    {"source_audio_channel", line.channel},
                                    {"start_ms", line.startMs},
                                    {"end_ms", line.endMs},
                                    {"text", line.text}});
    }
    return QJsonDocument(QJsonObject{{"segments", segments}}).toJson(QJsonDocument::Compact);
}

// The backend's next read of m-1's transcript finds none, and of its note a draft: what a
// send of a kept copy reads first.
inline void holdingNothing(AppModelHarness &h)
{
    h.once("GET /meetings/m-1/transcript", HttpPeer::Reply::json(200, transcriptOf({})));
    h.once("GET /meetings/m-1/note",
           HttpPeer::Reply::json(200, R"({"note":{"id":"n-1","meeting_id":"m-1","state":"draft"}})"));
}

// Starts a cloud recording of s-1 / m-1 / n-1 with kLines, and forgets the log so far.
inline void startRecording(AppModelHarness &h)
{
    h.once("POST /audio/upload-session", HttpPeer::Reply::json(200, uploadSessionReply("s-1", "m-1", "n-1")));
    h.once("POST /transcription/deepgram-token", HttpPeer::Reply::json(200, R"({"token":"dg-1","expires_in":60})"));
    if (QCoro::waitFor(h.model->newNote(std::nullopt, QStringLiteral("New note"), std::nullopt)) != "m-1")
        qFatal("the recording did not start");
    h.live->setLines(kLines);
    h.peer.takeRequests();
    h.log->clear();
}

// Signs in as another account with its own id.
inline void signInAs(AppModelHarness &h, const QByteArray &userId)
{
    h.once(kLogin, HttpPeer::Reply::json(200, authReply("tok-" + userId, userId, userId + "@example.com")));
    h.once("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[]})"));
    h.once("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
    h.once("GET /templates", HttpPeer::Reply::json(200, R"({"templates":[]})"));
    QCoro::waitFor(h.model->login(QString::fromUtf8(userId), QStringLiteral("pw")));
    if (!h.model->isAuthenticated())
        qFatal("the sign-in failed");
}

} // namespace cobblewick::testing
