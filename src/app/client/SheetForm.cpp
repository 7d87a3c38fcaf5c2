/*
 * Builds a dialog's layout step by step on one vertical column that the dialog owns. The
 * constructor installs the column and a centred title. addSection and addWidget append in call
 * order, and addButtons ends the column with a stretch and the button row, so it comes last.
 * SheetForm itself holds only pointers and every widget belongs to the dialog, so the helper can
 * be a local that goes out of scope after setup.
 */
#include "client/SheetForm.h"

#include "style/AppStyle.h"
#include "style/ToneLabel.h"

#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cobblewick {

// The layout is built with the dialog as its parent, so it becomes the dialog's top-level layout.
SheetForm::SheetForm(QDialog *sheet, const QString &title) : m_sheet(sheet), m_column(new QVBoxLayout(sheet))
{
    m_column->setContentsMargins(20, 18, 20, 16);
    m_column->setSpacing(14);
    auto *heading = new QLabel(title, sheet);
    heading->setObjectName(QStringLiteral("sheetTitle"));
    // The title is always shown as plain text, never parsed as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppStyle::font(15, QFont::DemiBold));
    heading->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(heading);
}

void SheetForm::addSection(const QString &header, const QList<Field> &fields)
{
    // An empty header adds the group with no label above it.
    if (!header.isEmpty()) {
        auto *label = new ToneLabel(ToneLabel::secondary, header, m_sheet);
        label->setFont(AppStyle::font(12, QFont::DemiBold));
        m_column->addWidget(label);
    }
    auto *group = new QFrame(m_sheet);
    group->setFrameShape(QFrame::StyledPanel);
    auto *form = new QFormLayout(group);
    form->setContentsMargins(12, 10, 12, 10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto &[title, field] : fields) {
        // An untitled field goes in through the one-argument addRow, which spans both form
        // columns.
        if (title.isEmpty())
            form->addRow(field);
        else
            form->addRow(title, field);
    }
    m_column->addWidget(group);
}

void SheetForm::addWidget(QWidget *widget)
{
    m_column->addWidget(widget);
}

QPushButton *SheetForm::addButtons(const QString &confirm)
{
    // The stretch pushes the button row to the bottom when the dialog is taller than its fields.
    m_column->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), m_sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // A focused Cancel never becomes the default button, so Enter always triggers the confirming
    // button.
    cancel->setAutoDefault(false);
    auto *confirmButton = new QPushButton(confirm, m_sheet);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setDefault(true);
    // Only Cancel is wired here; the caller connects the confirming button.
    QObject::connect(cancel, &QPushButton::clicked, m_sheet, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(confirmButton);
    m_column->addLayout(row);
    return confirmButton;
}

} // namespace cobblewick
