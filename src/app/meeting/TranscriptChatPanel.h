#pragma once

#include "meeting/LiveCaptionRow.h"
#include "meeting/TranscriptListView.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace cobblewick {

class AppPopupIconButton;
class EmptyStateView;
class TranscriptChatModel;

// A transcript as a chat inside a popup card: the rows as selectable bubbles in a list
// that keeps the reader's place, a search toggle in the header and a search bar that
// filters the rows by their text. With no rows the placeholder shows (whatever the
// query); with rows but no match, "No matches".
class TranscriptChatPanel : public QWidget {
    Q_OBJECT
public:
    TranscriptChatPanel(const QString &title, const QString &placeholder, std::function<void()> onClose,
                        QWidget *parent = nullptr);

    void setRows(QList<LiveCaptionRow> rows);
    void setPlaceholder(const QString &placeholder);
    const QString &placeholder() const { return m_placeholder; }
    TranscriptChatModel *model() const { return m_model; }
    TranscriptListView *list() const { return m_list; }

    bool searchExpanded() const { return m_searchExpanded; }
    QString searchText() const;
    // Opens the search and focuses its field, or closes it and empties the query.
    void toggleSearch();
    void closeSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setSearchExpanded(bool expanded);
    // The clear button's glyph in the look's tertiary colour.
    void paintClearButton();
    void showContent();

    QString m_placeholder;
    bool m_searchExpanded = false;
    TranscriptChatModel *m_model;
    // The header's toggle: one button per look, one shown at a time.
    AppPopupIconButton *m_openSearch;
    AppPopupIconButton *m_hideSearch;
    QWidget *m_searchArea;
    QLineEdit *m_searchField;
    QToolButton *m_clear;
    QStackedWidget *m_stack;
    EmptyStateView *m_empty = nullptr;
    EmptyStateView *m_noMatches;
    TranscriptListView *m_list;
};

} // namespace cobblewick
