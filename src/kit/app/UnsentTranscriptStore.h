#pragma once

#include "model/JsonCoding.h"
#include "model/TranscriptSegmentDTO.h"
#include "model/UploadSession.h"

#include <QList>
#include <QString>

#include <optional>

namespace cobblewick {

// A stopped recording's transcript that has not reached the backend, kept on disk per
// account until it is sent or discarded, so neither the end of the application nor a
// sign-out loses it. One file per account, readable by the user alone, replaced atomically.
class UnsentTranscriptStore {
public:
    struct Entry {
        UploadSession session;
        QList<TranscriptSegmentDTO> segments; // as they are uploaded

        static constexpr auto jsonFields()
        {
            using R = Entry;
            return std::tuple(json::field("session", &R::session), json::field("segments", &R::segments));
        }
    };

    // Files in `folder`, made when the first is written.
    explicit UnsentTranscriptStore(QString folder);
    // The user's data folder.
    static QString defaultFolder();

    // Nothing when the account keeps none or its file does not read.
    std::optional<Entry> load(const QString &userId) const;
    // False when the file could not be written.
    bool save(const QString &userId, const Entry &entry) const;
    void remove(const QString &userId) const;

    // The file of an account: its id only hashed into the name, never a path of its own.
    QString filePath(const QString &userId) const;

private:
    const QString m_folder;
};

} // namespace cobblewick
