#pragma once

#include "app/KeptFile.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>

namespace cobblewick {

// The typed edits an account holds, kept in its file as an append-only record, so that a
// keep costs in proportion to what was typed since the last, not to the length of the texts:
// what changed is found here, on the writer's thread, which alone calls keep() and compact().
//
// The file is text, one record a line, as the transcript's journal (KeptFile::record). The
// first record holds every entry: {"edits":[<entry>...]}, an entry being {"kind","id",
// "field","owner","text","base","tried"}: the text whole, and where there are any, the
// backend's text it started from and the texts sent whose effect is unknown. Each later
// record is one keep: {"keep":[<change>...]}, a change naming its entry by kind, id and field
// and holding what changed of it ("owner", "text", "base", null when none any more, "tried",
// or "triedAdded": the sent texts added after those kept), or "drop":true; an entry not held
// before comes whole, its text made from the text it had when it was dropped where it was
// dropped since the first record. A text is a string, or
// {"at":<offset>,"cut":<length>,"put":<string>}: the text it is made from with `cut` UTF-16
// units at `at` replaced by `put`, made from the entry's text kept (or dropped) before for
// "text", and from its text after the record for base and tried.
// A keep torn by a crash is dropped (KeptFile::records); a record damaged is told, and every
// record that checks is read past it. A file of the version before, one JSON object as the
// first record's without its checksum, reads too.
class EditJournal {
public:
    // Which field of which item.
    struct Where {
        QString kind;
        QString id;
        QString field;

        friend bool operator==(const Where &, const Where &) = default;
        friend bool operator<(const Where &a, const Where &b)
        {
            return std::tie(a.kind, a.id, a.field) < std::tie(b.kind, b.id, b.field);
        }
    };
    struct Entry {
        QString owner;
        QString text;
        std::optional<QString> base;
        QStringList tried;

        friend bool operator==(const Entry &, const Entry &) = default;
    };
    using Entries = QMap<Where, Entry>;
    using Texts = QMap<Where, QString>;

    // Appended records may grow to this many times the first record, and to this floor,
    // before the file is written anew.
    static constexpr qint64 growthFactor = 2;
    static constexpr qint64 growthFloor = 64 * 1024;

    explicit EditJournal(QString path);

    // Brings the file to entries: the record of what changed since the last keep is appended
    // and synced; the whole file is written anew (atomically: a failure leaves the copy
    // before) at the first keep, after a failed one, and once the record has grown past its
    // bound. With stored, the entries dropped are texts the backend holds now: they stay in
    // the record until then, so that a field's next edit is written as a change of its text,
    // not as a copy of the text anew. Holding no entries and none of those, the file is
    // removed; with keepEmpty it is written holding none.
    KeptFile::Failure keep(const Entries &entries, bool keepEmpty = false, bool stored = false);
    // Writes what the file holds anew, when records were appended since.
    KeptFile::Failure compact();

    // What a file holds, of this format or of the one before; throws DecodingError when any
    // of it cannot be used.
    static Entries read(const QByteArray &bytes);

    struct Recovered {
        // What the records that check hold. Past a damaged record, an entry it may have
        // changed keeps the text it had before until a later record gives it whole: a change
        // made from the text the damage hides is not applied, but set aside.
        Entries entries;
        KeptFile::Unused unused;
    };
    // What a file holds, and what of it cannot be used, with its words.
    static Recovered recover(const QByteArray &bytes);
    // The words a person reads in bytes of such a file, whether they check or not.
    static QString wordsOf(QByteArrayView bytes);

private:
    // The record of the changes from what is kept to entries; empty when there are none.
    QByteArray changes(const Entries &entries) const;
    // Writes the file anew, or removes it when it is to hold nothing.
    KeptFile::Failure writeAnew(const Entries &entries);
    KeptFile::Failure writeWhole(const Entries &entries);

    const QString m_path;
    // Open for appending after a whole write; none after a failed write.
    std::unique_ptr<QFile> m_file;
    // What the file holds while it is open.
    Entries m_kept;
    // The texts the backend holds of entries dropped since the file was last written whole.
    Texts m_dropped;
    bool m_keepEmpty = false;
    qint64 m_wholeSize = 0;
    qint64 m_appended = 0;
};

} // namespace cobblewick
