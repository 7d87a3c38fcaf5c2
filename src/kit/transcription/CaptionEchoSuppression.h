#pragma once

#include "model/TranscriptSegmentDTO.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cobblewick {

// Keeps coach captions that merely repeat the client (the microphone hearing the
// speakers) out of the live lines. Only "coach" lines are ever suppressed; labels are
// compared exactly and lines with other labels take part in no test.
namespace CaptionEchoSuppression {

// Lowercased maximal runs of letters and numbers, in order, repeats kept.
QStringList normalizedWords(const QString &text);

// Whether one text repeats the other; symmetric.
bool isLikelyEchoText(const QString &a, const QString &b);

// Whether a coach line and a client line lie close enough in time to be one utterance
// heard twice.
bool arePaired(const TranscriptSegmentDTO &coach, const TranscriptSegmentDTO &client);

// Whether a coach line repeats the client's current interim text or a paired client line.
bool isLikelyClientEcho(const TranscriptSegmentDTO &coach, const QList<TranscriptSegmentDTO> &lines,
                        const QString &clientInterim);

// Appends the line to lines unless it is a coach echo; a client line removes the coach
// lines that echo it. lines stay in ascending startMs order (stable). Returns whether the
// line was appended.
bool appendSegmentWithEchoSuppression(QList<TranscriptSegmentDTO> &lines, const TranscriptSegmentDTO &segment,
                                      const QString &clientInterim);

// Stable sort by startMs ascending: lines with equal starts keep their order.
void sortByStart(QList<TranscriptSegmentDTO> &lines);

} // namespace CaptionEchoSuppression
} // namespace cobblewick
