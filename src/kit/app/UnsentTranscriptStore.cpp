#include "app/UnsentTranscriptStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace cobblewick {

namespace {

Q_LOGGING_CATEGORY(lcApp, "app.cobblewick.UnsentTranscript")

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

UnsentTranscriptStore::UnsentTranscriptStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString UnsentTranscriptStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString UnsentTranscriptStore::filePath(const QString &userId) const
{
    const QByteArray hash = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QStringLiteral("/unsent-") + QString::fromLatin1(hash) + QStringLiteral(".json");
}

std::optional<UnsentTranscriptStore::Entry> UnsentTranscriptStore::load(const QString &userId) const
{
    QFile file(filePath(userId));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return decodeJson<Entry>(file.readAll());
    } catch (const DecodingError &error) {
        qCWarning(lcApp, "the kept transcript does not read: %s", error.what());
        return std::nullopt;
    }
}

bool UnsentTranscriptStore::save(const QString &userId, const Entry &entry) const
{
    const QString path = filePath(userId);
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcApp, "the transcript cannot be kept: no folder %s", qUtf8Printable(m_folder));
        return false;
    }
    // A new file is made owner-only first: the atomic replacement keeps the mode it finds.
    if (!QFile::exists(path)) {
        QFile created(path);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) && !QFile::exists(path)) {
            qCWarning(lcApp, "the transcript cannot be kept: %s", qUtf8Printable(created.errorString()));
            return false;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encodeJson(entry)) < 0 || !file.commit()) {
        qCWarning(lcApp, "the transcript cannot be kept: %s", qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

void UnsentTranscriptStore::remove(const QString &userId) const
{
    const QString path = filePath(userId);
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcApp, "the kept transcript cannot be removed: %s", qUtf8Printable(path));
}

} // namespace cobblewick
