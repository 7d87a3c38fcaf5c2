#pragma once

#include "ColorScheme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QPainter;

#include <optional>

namespace cobblewick {

// The application's looks: Fusion with a light and a dark palette, colours by role and
// fonts by pixel size (one design point is one logical pixel).
class AppStyle {
public:
    // Sets Fusion and the icon theme, and keeps the platform's palette as the "system" look.
    // Call once, after the QApplication exists.
    static void install();
    // Imposes a scheme app-wide; nothing means the platform palette captured by install().
    static void apply(std::optional<ColorScheme> scheme);
    static QPalette palette(ColorScheme scheme);
    static bool isDark(const QPalette &palette);

    // Colours by role. Primary is the text colour, optionally at an opacity for quiet
    // fills and hairlines; secondary and tertiary are the text at 55 % and 30 %.
    static QColor primary(const QPalette &palette, qreal opacity = 1.0);
    static QColor secondary(const QPalette &palette);
    static QColor tertiary(const QPalette &palette);
    static QColor separator(const QPalette &palette);
    static QColor accent(const QPalette &palette, qreal opacity = 1.0);

    // The card look of rows, badges, chips and pills: a rounded rectangle inside `rect`
    // filled with the primary colour at a low opacity and outlined 1 px in it.
    static void paintCard(QPainter &painter, const QRectF &rect, const QPalette &palette, qreal radius,
                          qreal fillOpacity, qreal borderOpacity = 0.08);

    // The application font at a pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    AppStyle() = delete;
};

} // namespace cobblewick
