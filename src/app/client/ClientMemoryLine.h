#pragma once

#include "model/ClientMemory.h"

#include <QWidget>

class QLabel;

namespace cobblewick {

// One remembered item: a bullet and the text, selectable, wrapping as it needs.
class ClientMemoryLine : public QWidget {
    Q_OBJECT
public:
    explicit ClientMemoryLine(const ClientMemory &memory, QWidget *parent = nullptr);

    QString text() const;

private:
    QLabel *m_text;
};

} // namespace cobblewick
