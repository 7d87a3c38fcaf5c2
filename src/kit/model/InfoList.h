#pragma once

#include <QJsonObject>

#include <optional>

namespace cobblewick {

// The application's information list: a JSON dictionary compiled into the
// library as a resource. Read anew on every call, never cached.
class InfoList {
public:
    static QJsonObject dictionary();
    static QJsonValue value(QLatin1String key);

    // Replaces the compiled-in dictionary while it lives (tests only).
    class ScopedOverride {
    public:
        explicit ScopedOverride(const QJsonObject &dictionary);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride &) = delete;
        ScopedOverride &operator=(const ScopedOverride &) = delete;

    private:
        std::optional<QJsonObject> m_previous;
    };

    static constexpr const char *resourcePath = ":/cobblewick/Info.json";
};

} // namespace cobblewick
