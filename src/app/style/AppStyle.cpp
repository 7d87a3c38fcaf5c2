/*
 * Sets up the application's look and hands out colours and fonts derived from whatever palette the
 * caller passes. install() keeps the platform palette in a function-local static, switches to
 * Fusion, widens the icon theme search and fixes the base font size. apply() then swaps between
 * that kept palette and one of the two fixed schemes that makePalette builds. Call install()
 * before apply(std::nullopt), since until then the kept palette is a default-constructed QPalette.
 * Every role colour is WindowText or Highlight with its alpha scaled.
 */
#include "AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStandardPaths>
#include <QStyleFactory>

namespace cobblewick {

namespace {

// A function-local static, so the kept palette exists on first use and lives for the whole
// program; only install() writes it.
QPalette &systemPalette()
{
    static QPalette palette;
    return palette;
}

// Scales the existing alpha instead of replacing it, so a translucent colour stays relative: alpha
// 0.5 at opacity 0.4 gives 0.2.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

struct Scheme {
    QColor window, windowText, base, alternateBase, button, light, midlight, mid, dark, shadow, highlight,
        highlightedText, link, linkVisited, toolTipBase;
};

// Text, ButtonText and ToolTipText reuse windowText, so one field drives every text role;
// BrightText is white in both schemes.
QPalette makePalette(const Scheme &s)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &color) { p.setColor(role, color); };
    set(QPalette::Window, s.window);
    set(QPalette::WindowText, s.windowText);
    set(QPalette::Base, s.base);
    set(QPalette::AlternateBase, s.alternateBase);
    set(QPalette::Text, s.windowText);
    set(QPalette::Button, s.button);
    set(QPalette::ButtonText, s.windowText);
    set(QPalette::BrightText, Qt::white);
    set(QPalette::Light, s.light);
    set(QPalette::Midlight, s.midlight);
    set(QPalette::Mid, s.mid);
    set(QPalette::Dark, s.dark);
    set(QPalette::Shadow, s.shadow);
    set(QPalette::Highlight, s.highlight);
    set(QPalette::HighlightedText, s.highlightedText);
    set(QPalette::Link, s.link);
    set(QPalette::LinkVisited, s.linkVisited);
    set(QPalette::ToolTipBase, s.toolTipBase);
    set(QPalette::ToolTipText, s.windowText);
    set(QPalette::PlaceholderText, withOpacity(s.windowText, 0.4));
    // Disabled text in all three text roles is the window text at 35 % of its alpha, and a
    // disabled selection is the highlight at half.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(s.windowText, 0.35));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withOpacity(s.highlight, 0.5));
    return p;
}

} // namespace

void AppStyle::install()
{
    // Read before the style is changed, so what is kept is the palette the application had from
    // the platform.
    systemPalette() = QApplication::palette();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Platforms without a desktop theme (offscreen, minimal) know neither the icon
    // folders nor a theme: look in the XDG data folders, with Adwaita as the fallback.
    QStringList searchPaths = QIcon::themeSearchPaths();
    // Each XDG data icons folder is appended once, after the search paths Qt already had.
    for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory)) {
        if (!searchPaths.contains(dir))
            searchPaths << dir;
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // A theme the platform already named is kept; Adwaita becomes the theme only when none is set.
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    QFont font = QApplication::font();
    // A pixel size rather than a point size, so the base text is 13 logical pixels whatever the
    // screen's DPI setting.
    font.setPixelSize(13);
    QApplication::setFont(font);
}

void AppStyle::apply(std::optional<ColorScheme> scheme)
{
    QApplication::setPalette(scheme ? palette(*scheme) : systemPalette());
}

QPalette AppStyle::palette(ColorScheme scheme)
{
    if (scheme == ColorScheme::Light)
        return makePalette({QColor::fromRgb(0xececec), QColor::fromRgb(0x1f1f1f), QColor::fromRgb(0xffffff), QColor::fromRgb(0xf5f5f5), QColor::fromRgb(0xf7f7f7),
                            QColor::fromRgb(0xffffff), QColor::fromRgb(0xf0f0f0), QColor::fromRgb(0xc8c8c8), QColor::fromRgb(0xa0a0a0), QColor::fromRgb(0x707070),
                            QColor::fromRgb(0x007aff), QColor::fromRgb(0xffffff), QColor::fromRgb(0x0068da), QColor::fromRgb(0x7a3fc8), QColor::fromRgb(0xfafafa)});
    return makePalette({QColor::fromRgb(0x2a2a2c), QColor::fromRgb(0xe8e8e8), QColor::fromRgb(0x1e1e1e), QColor::fromRgb(0x262626), QColor::fromRgb(0x3a3a3c),
                        QColor::fromRgb(0x545456), QColor::fromRgb(0x444446), QColor::fromRgb(0x303032), QColor::fromRgb(0x1a1a1a), QColor::fromRgb(0x000000),
                        QColor::fromRgb(0x0a84ff), QColor::fromRgb(0xffffff), QColor::fromRgb(0x4aa3ff), QColor::fromRgb(0xb58cf0), QColor::fromRgb(0x333335)});
}

bool AppStyle::isDark(const QPalette &palette)
{
    // Judged on the window background alone: a lightness below one half counts as dark.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor AppStyle::primary(const QPalette &palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::WindowText), opacity);
}

QColor AppStyle::secondary(const QPalette &palette) { return primary(palette, 0.55); }

QColor AppStyle::tertiary(const QPalette &palette) { return primary(palette, 0.30); }

QColor AppStyle::separator(const QPalette &palette) { return primary(palette, 0.12); }

QColor AppStyle::accent(const QPalette &palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::Highlight), opacity);
}

void AppStyle::paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette, qreal radius,
                         qreal fillOpacity, qreal borderOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(primary(palette, borderOpacity), 1));
    painter.setBrush(primary(palette, fillOpacity));
    // Inset by half a pixel so the 1 px pen is centred on pixel rows and the outline stays inside
    // rect; save and restore leave the caller's painter as it was.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

QFont AppStyle::font(int pixelSize, QFont::Weight weight)
{
    // Starts from the application font, so the family set up by install() carries over and only
    // size and weight change.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace cobblewick
