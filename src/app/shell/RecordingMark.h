#pragma once

#include <QList>
#include <QString>

namespace cobblewick {

class AppModel;

// What the whole window shows of a recording, wherever the coach is: the meeting it belongs
// to and its state. A recording that captures nothing of a side, and a transcript that could
// not be sent or kept, are trouble the coach must see from every screen.
struct RecordingMark {
    enum class Kind { none, recording, notCaptured, notKept, unsent };

    Kind kind = Kind::none;
    QString meetingId;
    // notCaptured: what is not captured and why; notKept: why the transcript is not on disk;
    // unsent: the upload's failure, may be empty.
    QString detail;

    // The running recording's first, then the stopped ones' in trouble, the oldest first.
    static QList<RecordingMark> all(const AppModel &model);
    // The symbol of a mark: a waveform while the recording runs, a warning for trouble;
    // empty for none.
    static QString symbol(Kind kind);

    friend bool operator==(const RecordingMark &, const RecordingMark &) = default;
};

} // namespace cobblewick
