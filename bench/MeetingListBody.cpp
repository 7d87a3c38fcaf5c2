/*
 * Builds the JSON text of a meeting list by concatenation, for benchmarks. Each meeting gets an
 * index-based id and title, the client id from clientId, which repeats every `clients` meetings, a
 * status of "scheduled" on every seventh meeting and "ready_for_review" otherwise, fixed other
 * fields and a nested owner object.
 */
#include "MeetingListBody.h"

namespace cobblewick::bench {

QByteArray clientId(int index, int clients)
{
    // The index wraps modulo clients and is zero-padded to 12 digits: index 503 of 500 clients
    // ends in 000000000003. clients must not be zero.
    return "c3d9e0f1-2a4b-4c6d-8e0f-" + QByteArray::number(index % clients).rightJustified(12, '0');
}

QByteArray meetingListBody(int count, int clients)
{
    QByteArray body = "{\"meetings\":[";
    for (int i = 0; i < count; ++i) {
        // Commas go only between entries, so a count of 0 yields an empty array.
        if (i > 0)
            body += ',';
        const QByteArray n = QByteArray::number(i);
        body += "{\"id\":\"6f1c2a7e-0b7d-4f3e-9a51-" + n.rightJustified(12, '0') + "\","
                "\"title\":\"Session " + n + " with client\","
                "\"client_id\":\"" + clientId(i, clients) + "\","
                "\"status\":\"" + (i % 7 == 0 ? "scheduled" : "ready_for_review") + "\","
                "\"capture_mode\":\"dual_channel\","
                "\"starts_at\":\"2026-03-14T09:30:00Z\","
                "\"template_id\":\"tpl-coaching-standard\","
                "\"created_at\":\"2026-03-01T12:00:00.123Z\","
                "\"owner\":{\"id\":\"u-1\",\"roles\":[\"coach\"]}}";
    }
    return body + "]}";
}

} // namespace cobblewick::bench
