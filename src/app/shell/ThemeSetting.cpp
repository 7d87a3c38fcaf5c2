#include "shell/ThemeSetting.h"

#include <QPointer>
#include <QSettings>

namespace cobblewick {
namespace {

// Every ThemeSetting alive, all on the main thread.
QList<ThemeSetting *> &instances()
{
    static QList<ThemeSetting *> list;
    return list;
}

} // namespace

ThemeSetting::ThemeSetting(QObject *parent) : QObject(parent)
{
    instances().append(this);
}

ThemeSetting::~ThemeSetting()
{
    instances().removeOne(this);
}

QString ThemeSetting::rawValue() const
{
    return QSettings().value(QString(key), AppTheme(AppTheme::system).rawValue()).toString();
}

AppTheme ThemeSetting::theme() const
{
    return AppTheme::fromRawValue(rawValue()).value_or(AppTheme::system);
}

void ThemeSetting::setTheme(AppTheme theme)
{
    QSettings().setValue(QString(key), theme.rawValue());
    // A receiver may delete other settings objects while this runs.
    QList<QPointer<ThemeSetting>> receivers;
    for (ThemeSetting *setting : std::as_const(instances()))
        receivers << setting;
    for (const QPointer<ThemeSetting> &setting : std::as_const(receivers)) {
        if (setting)
            emit setting->changed();
    }
}

} // namespace cobblewick
