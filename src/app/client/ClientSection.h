#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace cobblewick {

// A titled block of the client page: a hairline, the header (an optional symbol and the
// title at 20 px semibold) and the content at full width.
class ClientSection : public QWidget {
    Q_OBJECT
public:
    ClientSection(const QString &title, const std::optional<QString> &systemImage, QWidget *content,
                  QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

} // namespace cobblewick
