#pragma once

#include <QList>
#include <QString>

#include <utility>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace cobblewick {

// Lays out a sheet of the client workspace: the title, grouped sections of titled fields,
// and the button row with "Cancel" (rejects) and the confirming button.
class SheetForm {
public:
    using Field = std::pair<QString, QWidget *>;

    SheetForm(QDialog *sheet, const QString &title);

    // A section with an optional header; a field without a title spans the row.
    void addSection(const QString &header, const QList<Field> &fields);
    // A section holding one widget as it is.
    void addWidget(QWidget *widget);
    // Ends the form; answers the confirming button (the default one).
    QPushButton *addButtons(const QString &confirm);

private:
    QDialog *m_sheet;
    QVBoxLayout *m_column;
};

} // namespace cobblewick
