#include "app/EditJournal.h"

#include "model/JsonCoding.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <set>
#include <string_view>

namespace cobblewick {

namespace {

// text as made from `from`: the one span where they differ, or text whole when that is
// about as short. The span never splits a surrogate pair, so that it stays valid text.
QJsonValue madeFrom(const QString &text, const QString &from)
{
    const qsizetype shorter = std::min(text.size(), from.size());
    qsizetype head = std::mismatch(text.cbegin(), text.cbegin() + shorter, from.cbegin()).first - text.cbegin();
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail =
        std::mismatch(text.crbegin(), text.crbegin() + (shorter - head), from.crbegin()).first - text.crbegin();
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    const QString put = text.sliced(head, text.size() - head - tail);
    // A span costs its offsets: a short text goes whole.
    if (put.size() + 32 >= text.size())
        return text;
    return QJsonObject{
        {QLatin1String("at"), head}, {QLatin1String("cut"), from.size() - head - tail}, {QLatin1String("put"), put}};
}

QString madeOf(const QJsonValue &value, const QString &from)
{
    if (value.isString())
        return value.toString();
    const QJsonObject span = value.toObject();
    const qint64 at = span.value(QLatin1String("at")).toInteger(-1);
    const qint64 cut = span.value(QLatin1String("cut")).toInteger(-1);
    const QJsonValue put = span.value(QLatin1String("put"));
    if (at < 0 || cut < 0 || at + cut > from.size() || !put.isString())
        throw DecodingError(QStringLiteral("a kept change does not fit its text"));
    const QString inserted = put.toString();
    QString text;
    text.reserve(from.size() - cut + inserted.size());
    text.append(QStringView(from).first(at)).append(inserted).append(QStringView(from).sliced(at + cut));
    return text;
}

QJsonArray triedFrom(const QStringList &tried, const QString &text)
{
    QJsonArray list;
    for (const QString &sent : tried)
        list.append(madeFrom(sent, text));
    return list;
}

QString stringAt(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        throw DecodingError(QStringLiteral("a kept edit has no %1").arg(QLatin1String(key)));
    return value.toString();
}

QJsonObject named(const EditJournal::Where &where)
{
    return QJsonObject{
        {QLatin1String("kind"), where.kind}, {QLatin1String("id"), where.id}, {QLatin1String("field"), where.field}};
}

EditJournal::Where whereOf(const QJsonObject &object)
{
    return EditJournal::Where{stringAt(object, "kind"), stringAt(object, "id"), stringAt(object, "field")};
}

// The entry whole; its text as made from `from` where the file holds that text already.
QJsonObject whole(const EditJournal::Where &where, const EditJournal::Entry &entry, const QString *from = nullptr)
{
    QJsonObject object = named(where);
    object.insert(QLatin1String("owner"), entry.owner);
    object.insert(QLatin1String("text"), from ? madeFrom(entry.text, *from) : QJsonValue(entry.text));
    if (entry.base)
        object.insert(QLatin1String("base"), madeFrom(*entry.base, entry.text));
    if (!entry.tried.isEmpty())
        object.insert(QLatin1String("tried"), triedFrom(entry.tried, entry.text));
    return object;
}

// Takes what object gives of the entry into it: the text first, which base and tried are
// made from.
void takeInto(EditJournal::Entry &entry, const QJsonObject &object)
{
    if (object.contains(QLatin1String("owner")))
        entry.owner = stringAt(object, "owner");
    if (object.contains(QLatin1String("text")))
        entry.text = madeOf(object.value(QLatin1String("text")), entry.text);
    if (object.contains(QLatin1String("base"))) {
        const QJsonValue base = object.value(QLatin1String("base"));
        entry.base = base.isNull() ? std::nullopt : std::optional(madeOf(base, entry.text));
    }
    for (const char *key : {"tried", "triedAdded"}) {
        if (!object.contains(QLatin1String(key)))
            continue;
        const QJsonValue tried = object.value(QLatin1String(key));
        if (!tried.isArray())
            throw DecodingError(QStringLiteral("a kept edit's sent texts are not a list"));
        if (key == std::string_view("tried"))
            entry.tried.clear();
        for (const QJsonValue sent : tried.toArray())
            entry.tried << madeOf(sent, entry.text);
    }
}

// An entry not held before comes with its owner and its text: whole, or made from the text
// it had when it was dropped.
EditJournal::Entry wholeEntry(const QJsonObject &object, const std::optional<QString> &dropped = std::nullopt)
{
    stringAt(object, "owner");
    if (!dropped)
        stringAt(object, "text");
    else if (!object.contains(QLatin1String("text")))
        throw DecodingError(QStringLiteral("a kept edit has no text"));
    EditJournal::Entry entry;
    entry.text = dropped.value_or(QString());
    takeInto(entry, object);
    return entry;
}

QJsonObject recordOf(const QByteArrayView json)
{
    const QJsonValue value = parseJson(json.toByteArray());
    if (!value.isObject())
        throw DecodingError(QStringLiteral("a kept record is not an object"));
    return value.toObject();
}

QJsonArray listAt(const QJsonObject &record, const char *key)
{
    const QJsonValue list = record.value(QLatin1String(key));
    if (!list.isArray())
        throw DecodingError(QStringLiteral("a kept record has no %1").arg(QLatin1String(key)));
    return list.toArray();
}

void takeWhole(EditJournal::Entries &entries, const QJsonObject &record)
{
    for (const QJsonValue edit : listAt(record, "edits")) {
        const QJsonObject object = edit.toObject();
        entries.insert(whereOf(object), wholeEntry(object));
    }
}

// Takes one change of a keep into entries. An entry in unsure may have been changed by a
// damaged record: only a change that gives its text whole applies to it, and makes it sure.
// An entry dropped leaves its text in dropped, from which a later change may make it again.
void takeChange(EditJournal::Entries &entries, EditJournal::Texts &dropped, const QJsonObject &change,
                std::set<EditJournal::Where> &unsure, bool afterDamage)
{
    const EditJournal::Where where = whereOf(change);
    const auto entry = entries.find(where);
    if (change.value(QLatin1String("drop")).toBool()) {
        // Past damage, an entry dropped may be one the damaged record held.
        if (entry == entries.end() && !afterDamage)
            throw DecodingError(QStringLiteral("a kept edit dropped is not there"));
        if (entry != entries.end()) {
            if (unsure.count(where) == 0)
                dropped.insert(where, entry->text);
            entries.erase(entry);
        }
        unsure.erase(where);
    } else if (entry == entries.end()) {
        const auto was = dropped.find(where);
        entries.insert(where, wholeEntry(change, was == dropped.end() ? std::nullopt : std::optional(*was)));
        if (was != dropped.end())
            dropped.erase(was);
        unsure.erase(where);
    } else if (unsure.count(where) > 0) {
        if (!change.value(QLatin1String("text")).isString())
            throw DecodingError(QStringLiteral("a kept change is made from a damaged one"));
        EditJournal::Entry taken = *entry;
        takeInto(taken, change);
        *entry = taken;
        unsure.erase(where);
    } else {
        EditJournal::Entry taken = *entry;
        takeInto(taken, change);
        *entry = taken;
    }
}

} // namespace

QString EditJournal::wordsOf(QByteArrayView bytes)
{
    // The backend's text an edit began from is not the coach's.
    using namespace Qt::Literals::StringLiterals;
    return KeptFile::readableWords(bytes, {"kind"_L1, "id"_L1, "field"_L1, "owner"_L1, "base"_L1});
}

EditJournal::Recovered EditJournal::recover(const QByteArray &bytes)
{
    Recovered recovered;
    Entries &entries = recovered.entries;
    if (bytes.startsWith('{')) {
        try {
            takeWhole(entries, recordOf(bytes));
        } catch (const DecodingError &) {
            entries.clear();
            recovered.unused.add(wordsOf(bytes));
        }
        return recovered;
    }
    std::set<Where> unsure;
    Texts dropped;
    bool afterDamage = false;
    const auto damaged = [&](QByteArrayView what) {
        recovered.unused.add(wordsOf(what));
        afterDamage = true;
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            unsure.insert(entry.key());
        // The damaged record may have made and dropped them again.
        dropped.clear();
    };
    bool first = true;
    for (const KeptFile::Record &record : KeptFile::records(bytes)) {
        const bool whole = std::exchange(first, false);
        if (!record.checks) {
            damaged(record.bytes);
            continue;
        }
        QJsonObject object;
        try {
            object = recordOf(record.bytes);
            if (whole) {
                takeWhole(entries, object);
                continue;
            }
            listAt(object, "keep");
        } catch (const DecodingError &) {
            // Nothing of a first record that does not read is used.
            if (whole)
                entries.clear();
            damaged(record.bytes);
            continue;
        }
        for (const QJsonValue change : object.value(QLatin1String("keep")).toArray()) {
            try {
                takeChange(entries, dropped, change.toObject(), unsure, afterDamage);
            } catch (const DecodingError &) {
                // What cannot be applied is not applied elsewhere either: set aside, told.
                recovered.unused.add(wordsOf(json::compactJson(change.toObject())));
            }
        }
    }
    return recovered;
}

EditJournal::EditJournal(QString path)
    : m_path(std::move(path))
{
}

KeptFile::Failure EditJournal::keep(const Entries &entries, bool keepEmpty, bool stored)
{
    m_keepEmpty = keepEmpty;
    // Nothing held, and no text the backend holds to start a field's next edit from: the
    // file goes.
    const bool references = !m_dropped.isEmpty() || (stored && !m_kept.isEmpty());
    if (!m_file || (entries.isEmpty() && !references))
        return writeAnew(entries);
    const QByteArray record = changes(entries);
    if (record.isEmpty())
        return std::nullopt;
    // Reading costs what the file holds: past its bound it is written anew, never above the
    // size a read takes.
    const qint64 bound = std::min(std::max(growthFactor * m_wholeSize, growthFloor), KeptFile::maxSize - m_wholeSize);
    if (m_appended + record.size() > bound)
        return writeAnew(entries);
    // A failed append may leave a torn record, which reading drops; nothing is appended
    // after it: the next keep writes the file anew.
    if (KeptFile::Failure failure = KeptFile::append(m_file->handle(), record)) {
        m_file.reset();
        return failure;
    }
    m_appended += record.size();
    for (auto was = m_kept.cbegin(); was != m_kept.cend() && stored; ++was) {
        if (!entries.contains(was.key()))
            m_dropped.insert(was.key(), was->text);
    }
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        m_dropped.remove(entry.key());
    m_kept = entries;
    return std::nullopt;
}

KeptFile::Failure EditJournal::compact()
{
    if (!m_file || m_appended == 0)
        return std::nullopt;
    return writeAnew(Entries(m_kept));
}

KeptFile::Failure EditJournal::writeAnew(const Entries &entries)
{
    if (!entries.isEmpty() || m_keepEmpty)
        return writeWhole(entries);
    m_file.reset();
    m_kept.clear();
    m_dropped.clear();
    if (!KeptFile::removeOrEmpty(m_path))
        return QStringLiteral("the file cannot be removed");
    return std::nullopt;
}

QByteArray EditJournal::changes(const Entries &entries) const
{
    QJsonArray list;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        const auto was = m_kept.constFind(entry.key());
        if (was == m_kept.cend()) {
            const auto dropped = m_dropped.constFind(entry.key());
            list.append(whole(entry.key(), *entry, dropped == m_dropped.cend() ? nullptr : &*dropped));
            continue;
        }
        if (*was == *entry)
            continue;
        QJsonObject change = named(entry.key());
        if (entry->owner != was->owner)
            change.insert(QLatin1String("owner"), entry->owner);
        if (entry->text != was->text)
            change.insert(QLatin1String("text"), madeFrom(entry->text, was->text));
        if (entry->base != was->base)
            change.insert(QLatin1String("base"),
                          entry->base ? madeFrom(*entry->base, entry->text) : QJsonValue(QJsonValue::Null));
        // Sent texts are added one at a time: those kept stay as they were written.
        const qsizetype triedBefore = was->tried.size();
        if (entry->tried.size() > triedBefore && entry->tried.first(triedBefore) == was->tried)
            change.insert(QLatin1String("triedAdded"), triedFrom(entry->tried.sliced(triedBefore), entry->text));
        else if (entry->tried != was->tried)
            change.insert(QLatin1String("tried"), triedFrom(entry->tried, entry->text));
        list.append(change);
    }
    for (auto was = m_kept.cbegin(); was != m_kept.cend(); ++was) {
        if (entries.contains(was.key()))
            continue;
        QJsonObject drop = named(was.key());
        drop.insert(QLatin1String("drop"), true);
        list.append(drop);
    }
    if (list.isEmpty())
        return {};
    return KeptFile::record(json::compactJson(QJsonObject{{QLatin1String("keep"), list}}));
}

KeptFile::Failure EditJournal::writeWhole(const Entries &entries)
{
    QJsonArray list;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
        list.append(whole(entry.key(), *entry));
    const QByteArray bytes = KeptFile::record(json::compactJson(QJsonObject{{QLatin1String("edits"), list}}));
    m_file.reset();
    if (KeptFile::Failure failure = KeptFile::write(m_path, bytes))
        return failure;
    auto file = std::make_unique<QFile>(m_path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return file->errorString();
    m_file = std::move(file);
    m_kept = entries;
    m_dropped.clear();
    m_wholeSize = bytes.size();
    m_appended = 0;
    return std::nullopt;
}

EditJournal::Entries EditJournal::read(const QByteArray &bytes)
{
    Recovered recovered = recover(bytes);
    if (recovered.unused.records > 0)
        throw DecodingError(QStringLiteral("%1 kept records cannot be used").arg(recovered.unused.records));
    return std::move(recovered.entries);
}

} // namespace cobblewick
