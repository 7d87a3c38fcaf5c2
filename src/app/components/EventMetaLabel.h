#pragma once

#include <QWidget>

class QLabel;

namespace cobblewick {

class ElidedLabel;

// A small symbol with a short text on one line, in the secondary colour at 12 px medium:
// the time and "Video" of an event row, the details of a recent session. It keeps its whole
// width; given a policy that lets it shrink, it cuts its text with "…".
class EventMetaLabel : public QWidget {
    Q_OBJECT
public:
    EventMetaLabel(const QString &systemImage, const QString &title, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);

private:
    QLabel *m_icon;
    ElidedLabel *m_title;
};

} // namespace cobblewick
