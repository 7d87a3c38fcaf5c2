#pragma once

#include <QWidget>

class QLabel;

namespace cobblewick {

// The centred placeholder of an empty list or a missing item: a large tertiary symbol,
// a title and an optional description.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString &systemImage, const QString &title, const QString &description = {},
                   QWidget *parent = nullptr);

private:
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_description;
};

} // namespace cobblewick
