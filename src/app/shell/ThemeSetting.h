#pragma once

#include "shell/AppTheme.h"

#include <QObject>
#include <QString>

namespace cobblewick {

// The stored appearance preference, "appearance.theme" in the user's settings. Every
// ThemeSetting of the process announces a write made through any of them, so all windows
// follow a change at once.
class ThemeSetting : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1StringView key{"appearance.theme"};

    explicit ThemeSetting(QObject *parent = nullptr);
    ~ThemeSetting() override;

    // The stored text; "system" when the key is absent.
    QString rawValue() const;
    // The stored text's theme; system when it names none exactly.
    AppTheme theme() const;
    void setTheme(AppTheme theme);

signals:
    void changed();
};

} // namespace cobblewick
