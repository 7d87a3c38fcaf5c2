#pragma once

#include "style/ColorScheme.h"

#include <QList>
#include <QString>

#include <optional>

namespace cobblewick {

// The appearance preference: follow the system, or always light or dark.
class AppTheme {
public:
    enum Value { system, light, dark };

    constexpr AppTheme(Value value) : m_value(value) {}

    // The stored texts "system", "light", "dark", matched exactly (case and spaces count).
    static std::optional<AppTheme> fromRawValue(const QString &raw);
    // In the order the settings screen offers them.
    static QList<AppTheme> allCases() { return {system, light, dark}; }

    Value value() const { return m_value; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // "System", "Light", "Dark".
    QString title() const;
    // The scheme imposed on the windows; none follows the system.
    std::optional<ColorScheme> colorScheme() const;

    friend bool operator==(AppTheme a, AppTheme b) { return a.m_value == b.m_value; }

private:
    Value m_value;
};

} // namespace cobblewick
