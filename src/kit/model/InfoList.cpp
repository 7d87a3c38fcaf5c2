/*
 * Serves the information list: a test override when one is installed, otherwise the compiled-in
 * resource, parsed again on every call. A missing resource or invalid JSON yields an empty object.
 */
#include "model/InfoList.h"

#include <QFile>
#include <QJsonDocument>

#include <mutex>

namespace cobblewick {

namespace {

// Guards only the override slot; the resource itself is read outside the lock.
std::mutex overrideMutex;
std::optional<QJsonObject> overrideDictionary;

QJsonObject compiledIn()
{
    QFile file(QString::fromLatin1(InfoList::resourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QJsonObject InfoList::dictionary()
{
    {
        std::lock_guard lock(overrideMutex);
        if (overrideDictionary)
            return *overrideDictionary;
    }
    return compiledIn();
}

QJsonValue InfoList::value(QLatin1String key)
{
    return dictionary().value(key);
}

InfoList::ScopedOverride::ScopedOverride(const QJsonObject &dictionary)
{
    std::lock_guard lock(overrideMutex);
    // Overrides nest. Each one restores what it replaced, so they must be destroyed in reverse
    // order of creation.
    m_previous = overrideDictionary;
    overrideDictionary = dictionary;
}

InfoList::ScopedOverride::~ScopedOverride()
{
    std::lock_guard lock(overrideMutex);
    overrideDictionary = m_previous;
}

} // namespace cobblewick
