/*
 * Builds a titled popup panel with a transcript list, a search bar that slides open, and a page
 * stack. Text typed in the search field becomes the model's query. The model's contentChanged
 * chooses the page: the placeholder, "No matches" or the list. The hide button and Escape close
 * the search by clearing the field first, so no query stays behind a hidden bar.
 */
#include "TranscriptChatPanel.h"

#include "components/AppPopupIconButton.h"
#include "components/AppPopupPanel.h"
#include "components/EmptyStateView.h"
#include "components/HeightAnimation.h"
#include "meeting/TranscriptChatModel.h"
#include "meeting/TranscriptListView.h"
#include "style/AppIcons.h"
#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/SymbolLabel.h"
#include "style/ToneLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cobblewick {

namespace {

// The search bar's rounded field ground.
class SearchBar : public QWidget {
public:
    explicit SearchBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("transcriptSearchBar"));
    }

protected:
    // A Base fill with a 1 px separator stroke, inset half a pixel so the stroke is drawn sharp.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppStyle::separator(palette()), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

TranscriptChatPanel::TranscriptChatPanel(const QString &title, const QString &placeholder,
                                         std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_model(new TranscriptChatModel(this))
{
    setObjectName(QStringLiteral("transcriptChatPanel"));
    // Both buttons toggle the search. setSearchExpanded shows only one of them at a time.
    m_openSearch = new AppPopupIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search transcript"),
                                          [this] { toggleSearch(); });
    m_openSearch->setObjectName(QStringLiteral("transcriptSearchToggle"));
    m_hideSearch = new AppPopupIconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Hide search"),
                                          [this] { toggleSearch(); });
    m_hideSearch->setObjectName(QStringLiteral("transcriptSearchHide"));
    m_hideSearch->hide();

    auto *content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_searchArea = new QWidget(content);
    m_searchArea->setObjectName(QStringLiteral("transcriptSearchArea"));
    auto *areaLayout = new QVBoxLayout(m_searchArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    auto *bar = new SearchBar(m_searchArea);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(11, 8, 11, 8);
    barRow->setSpacing(8);
    barRow->addWidget(new SymbolLabel(QStringLiteral("magnifyingglass"), 13, ToneLabel::tertiary, bar));
    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("transcriptSearchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search transcript"));
    m_searchField->setFrame(false);
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Lets eventFilter catch Escape in the field.
    m_searchField->installEventFilter(this);
    barRow->addWidget(m_searchField, 1);
    m_clear = new QToolButton(bar);
    m_clear->setObjectName(QStringLiteral("transcriptSearchClear"));
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(QStringLiteral("Clear search"));
    // The button takes no focus, so clicking it leaves the caret in the field.
    m_clear->setFocusPolicy(Qt::NoFocus);
    // Hidden until the field holds text.
    m_clear->hide();
    barRow->addWidget(m_clear);
    auto *barMargins = new QVBoxLayout;
    barMargins->setContentsMargins(18, 12, 18, 12);
    barMargins->addWidget(bar);
    areaLayout->addLayout(barMargins);
    areaLayout->addWidget(new Divider(1.0, m_searchArea));
    // The search area starts hidden until setSearchExpanded reveals it.
    m_searchArea->hide();
    column->addWidget(m_searchArea);

    m_stack = new QStackedWidget(content);
    m_stack->setObjectName(QStringLiteral("transcriptContent"));
    // "No matches" and the list go into the stack. setPlaceholder inserts its page at the front.
    m_noMatches = new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("No matches"));
    m_noMatches->setObjectName(QStringLiteral("transcriptNoMatches"));
    m_stack->addWidget(m_noMatches);
    m_list = new TranscriptListView(m_stack);
    m_list->setObjectName(QStringLiteral("transcriptList"));
    m_list->setModel(m_model);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Each edit sets the query. setQuery ignores an unchanged text.
        m_clear->setVisible(!text.isEmpty());
        m_model->setQuery(text);
    });
    // Clearing the field emits textChanged, which empties the query as well.
    connect(m_clear, &QToolButton::clicked, m_searchField, &QLineEdit::clear);
    connect(m_model, &TranscriptChatModel::contentChanged, this, &TranscriptChatPanel::showContent);

    auto *panel = new AppPopupPanel(title, std::nullopt, std::move(onClose), {m_openSearch, m_hideSearch}, content, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    // Builds the placeholder page and picks the first page to show.
    setPlaceholder(placeholder);
    paintClearButton();
}

void TranscriptChatPanel::paintClearButton()
{
    // Tinted at the widget's device pixel ratio, so the icon stays sharp on high-density screens.
    m_clear->setIcon(QIcon(
        AppIcons::tinted(QStringLiteral("xmark.circle.fill"), 14, AppStyle::tertiary(palette()), devicePixelRatioF())));
}

void TranscriptChatPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icon's tint is baked into the image, so a new palette needs a new icon.
    if (event->type() == QEvent::PaletteChange)
        paintClearButton();
}

void TranscriptChatPanel::setRows(QList<LiveCaptionRow> rows) { m_model->setRows(std::move(rows)); }

void TranscriptChatPanel::setPlaceholder(const QString &placeholder)
{
    // The same text keeps the existing page.
    if (m_empty && placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    auto *empty = new EmptyStateView(QStringLiteral("captions.bubble"), placeholder);
    empty->setObjectName(QStringLiteral("transcriptPlaceholder"));
    // The new page goes in before the old one comes out, so the stack always has a placeholder.
    // The old page is deleted later because it may be the current page.
    m_stack->insertWidget(0, empty);
    if (m_empty) {
        m_stack->removeWidget(m_empty);
        m_empty->deleteLater();
    }
    m_empty = empty;
    // Picks the page again, as the removed placeholder may have been the one on show.
    showContent();
}

QString TranscriptChatPanel::searchText() const { return m_searchField->text(); }

void TranscriptChatPanel::toggleSearch()
{
    if (m_searchExpanded)
        closeSearch();
    else
        setSearchExpanded(true);
}

void TranscriptChatPanel::closeSearch()
{
    // Clearing first empties the query, so the hidden search leaves every row shown.
    m_searchField->clear();
    setSearchExpanded(false);
    m_searchField->clearFocus();
}

void TranscriptChatPanel::setSearchExpanded(bool expanded)
{
    m_searchExpanded = expanded;
    if (expanded)
        HeightAnimation::reveal(m_searchArea);
    else
        HeightAnimation::conceal(m_searchArea);
    m_openSearch->setVisible(!expanded);
    m_hideSearch->setVisible(expanded);
    if (expanded) {
        // Once the bar is on screen.
        QTimer::singleShot(0, m_searchField, [field = m_searchField] { field->setFocus(Qt::OtherFocusReason); });
    }
}

void TranscriptChatPanel::showContent()
{
    // A panel with no rows shows its placeholder even under a query. "No matches" appears only
    // when rows exist and none match.
    if (m_model->rows().isEmpty())
        m_stack->setCurrentWidget(m_empty);
    else if (m_model->filteredRows().isEmpty())
        m_stack->setCurrentWidget(m_noMatches);
    else
        m_stack->setCurrentWidget(m_list);
}

bool TranscriptChatPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the field closes the search and is consumed, so it goes no further.
    if (watched == m_searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeSearch();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cobblewick
