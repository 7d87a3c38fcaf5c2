#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

namespace cobblewick {

// The application's symbols by the names the screens use ("xmark", "play.fill"), drawn
// from the freedesktop icon theme (Adwaita as the fallback). Symbolic icons are tinted
// by the caller's palette role, so they follow light and dark.
class AppIcons {
public:
    // The theme name for a symbol; empty for a symbol the table does not know.
    static QString themeName(const QString &symbol);
    static QIcon icon(const QString &symbol);
    // The symbol at a logical size, every opaque pixel in `color`.
    static QPixmap tinted(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static QList<QString> symbols();

    AppIcons() = delete;
};

} // namespace cobblewick
