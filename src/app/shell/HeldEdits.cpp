/*
 * Counts the outbox's held keys by kind, counting unread notes as notes, and turns each non-zero
 * count into one phrase, singular for one. The phrases are joined with commas and a final "and".
 * Example: 1 note, 2 titles and 1 client give "the notes of a meeting, the titles of 2 meetings
 * and a client's details".
 */
#include "shell/HeldEdits.h"

#include "app/EditOutbox.h"

#include <QCoreApplication>
#include <QStringList>

namespace cobblewick {

QString heldEditsText(const EditOutbox &outbox)
{
    int notes = 0;
    int titles = 0;
    int clients = 0;
    for (const EditOutbox::Key &key : outbox.heldKeys()) {
        switch (key.kind) {
        case EditOutbox::Kind::notes:
        case EditOutbox::Kind::unreadNotes:
            ++notes;
            break;
        case EditOutbox::Kind::title:
            ++titles;
            break;
        case EditOutbox::Kind::client:
            ++clients;
            break;
        }
    }
    QStringList parts;
    if (notes > 0)
        parts << (notes == 1 ? QObject::tr("the notes of a meeting")
                             : QObject::tr("the notes of %1 meetings").arg(notes));
    if (titles > 0)
        parts << (titles == 1 ? QObject::tr("the title of a meeting")
                              : QObject::tr("the titles of %1 meetings").arg(titles));
    if (clients > 0)
        parts << (clients == 1 ? QObject::tr("a client's details")
                               : QObject::tr("the details of %1 clients").arg(clients));
    // No part gives an empty string, and a single part is returned unchanged.
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return QObject::tr("%1 and %2").arg(parts.join(QStringLiteral(", ")), last);
}

} // namespace cobblewick
