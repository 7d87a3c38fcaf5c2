/*
 * Maps each theme to its stored text, its translated title and the color scheme it imposes, and
 * maps stored text back by comparing it with every case's raw value.
 */
#include "shell/AppTheme.h"

#include <QCoreApplication>

namespace cobblewick {

std::optional<AppTheme> AppTheme::fromRawValue(const QString &raw)
{
    // Any text that is not exactly one of the three raw values gives nullopt.
    for (AppTheme theme : allCases()) {
        if (theme.rawValue() == raw)
            return theme;
    }
    return std::nullopt;
}

QString AppTheme::rawValue() const
{
    switch (m_value) {
    case light:
        return QStringLiteral("light");
    case dark:
        return QStringLiteral("dark");
    case system:
        // The system case breaks out, so the return after the switch serves both system and any
        // out-of-range value.
        break;
    }
    return QStringLiteral("system");
}

QString AppTheme::title() const
{
    switch (m_value) {
    case light:
        return QCoreApplication::translate("AppTheme", "Light");
    case dark:
        return QCoreApplication::translate("AppTheme", "Dark");
    case system:
        break;
    }
    return QCoreApplication::translate("AppTheme", "System");
}

std::optional<ColorScheme> AppTheme::colorScheme() const
{
    switch (m_value) {
    case light:
        return ColorScheme::Light;
    case dark:
        return ColorScheme::Dark;
    case system:
        break;
    }
    return std::nullopt;
}

} // namespace cobblewick
