/*
 * Lays out one client's page as a scroll area of sections under two floating layers, the ask bar
 * and its chat panel, and keeps them in step with a shared ClientPageModel. The constructor builds
 * the widgets once and wires the model's and the ask controller's change signals to present
 * methods, each of which refreshes only its own part from the model's current values. The list
 * sections (Upcoming, Brief, Latest Meetings) are cleared and rebuilt whole on each change, so no
 * row outlives a refresh. showEvent() and leave() bracket the model's active period through
 * m_active, and placeOverlays() reruns on every resize and each time the panel is presented.
 */
#include "client/ClientDetailView.h"

#include "app/AppModel.h"
#include "client/ClientBriefSummaryRow.h"
#include "client/ClientMemoryPopover.h"
#include "client/ClientMetricPill.h"
#include "client/ClientSection.h"
#include "client/ClientSessionButton.h"
#include "client/ClientSettingsSheet.h"
#include "client/ClientUpcomingEventRow.h"
#include "client/SymbolButton.h"
#include "components/AskChatPanel.h"
#include "components/HeightAnimation.h"
#include "components/OverlayShadow.h"
#include "components/OverlayTransition.h"
#include "components/PageWidth.h"
#include "meeting/AskBar.h"
#include "meeting/PlainNoteTextEditor.h"
#include "meeting/UnreachableBanner.h"
#include "style/AppStyle.h"
#include "style/Divider.h"
#include "style/FlowLayout.h"
#include "style/LineLimitedLabel.h"
#include "style/PlainText.h"
#include "style/SymbolAction.h"
#include "style/ToneLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtMath>

namespace cobblewick {

namespace {

const QString kNotesPlaceholder = QStringLiteral("Write private notes about this client");
const QString kNoBriefText =
    QStringLiteral("Process a meeting with this client to build a brief from recent session summaries.");
const QString kNoMeetingsText = QStringLiteral("No meetings yet.");
const QString kMeetingsUnreadText = QStringLiteral("This client's meetings could not be loaded.");
// The notes editor never gets shorter than this, even when it is empty.
constexpr int notesMinimumHeight = 150;
// askBarInset is the side gap of both the bar and the panel; askBarBottom is the gap under the
// bar; askPanelBottom is the distance from the view's bottom edge to the panel's bottom edge,
// which leaves room for the bar below it.
constexpr int askBarInset = 34;
constexpr int askBarBottom = 22;
constexpr int askPanelBottom = 96;

// Takes the layout's widgets off the page and deletes them later: a click in one of them
// may still be running.
void clearRows(QVBoxLayout *rows)
{
    // Takes items from the front until none are left; each layout item is deleted now, its widget
    // only later.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hiding and unparenting at once takes the widget off screen and out of findChild(),
            // which toggleBriefs() and toggleSessions() rely on to find the freshly built holder
            // rather than a stale one awaiting deletion.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

QVBoxLayout *rowsLayout(QWidget *holder, int spacing)
{
    auto *rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(spacing);
    return rows;
}

// A wrapping line in the secondary tone for the empty and failure messages; it has no parent until
// a layout adopts it.
QLabel *secondaryText(const QString &text, const char *name)
{
    auto *label = new ToneLabel(ToneLabel::secondary, text);
    label->setObjectName(QLatin1String(name));
    label->setFont(AppStyle::font(14));
    label->setWordWrap(true);
    return label;
}

// The fold toggles of Brief and Latest Meetings: 13 px medium, a chevron before the text.
QPushButton *foldToggle(const QString &text, bool unfolded, const char *name)
{
    auto *button = new SymbolButton(unfolded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), text, 11);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setFont(AppStyle::font(13, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

ClientDetailView::ClientDetailView(AppModel &model, Client client, OpenNote openNote,
                                   SetClientContext setClientContext, QWidget *parent,
                                   std::shared_ptr<Scheduler> scheduler)
    : DetailScreen(parent), m_model(model),
      m_page(ClientPageModel::create(model, std::move(client), std::move(openNote), std::move(setClientContext),
                                     std::move(scheduler))),
      m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("clientDetailView"));

    // The column belongs to no widget yet; it is set on the width-limited holder once every
    // section is in it.
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(32);
    column->addWidget(buildHeader());
    m_unreachable = new UnreachableBanner(m_model);
    column->addWidget(m_unreachable);
    column->addWidget(buildStats());

    // Each list section gets a holder whose rows layout is kept as a member, so the present
    // methods can clear and refill it without rebuilding the section.
    auto *upcoming = new QWidget;
    m_upcomingRows = rowsLayout(upcoming, 10);
    m_upcoming = new ClientSection(QStringLiteral("Upcoming"), QStringLiteral("calendar.badge.clock"), upcoming);
    m_upcoming->setObjectName(QStringLiteral("upcomingSection"));
    column->addWidget(m_upcoming);

    auto *briefs = new QWidget;
    m_briefRows = rowsLayout(briefs, 14);
    auto *briefSection = new ClientSection(QStringLiteral("Brief"), std::nullopt, briefs);
    briefSection->setObjectName(QStringLiteral("briefSection"));
    column->addWidget(briefSection);

    auto *notesSection = new ClientSection(QStringLiteral("Your Notes"), std::nullopt, buildNotes());
    notesSection->setObjectName(QStringLiteral("notesSection"));
    column->addWidget(notesSection);

    auto *sessions = new QWidget;
    m_sessionRows = rowsLayout(sessions, 10);
    auto *sessionsSection = new ClientSection(QStringLiteral("Latest Meetings"), QStringLiteral("calendar"), sessions);
    sessionsSection->setObjectName(QStringLiteral("sessionsSection"));
    column->addWidget(sessionsSection);
    column->addStretch(1);

    // The holder caps the content at maxContentWidth; beyond that the surplus goes to the trailing
    // stretch, so the page stays at the left.
    auto *limited = new QWidget;
    limited->setLayout(column);
    limited->setMaximumWidth(maxContentWidth);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("clientPageContent"));
    auto *margins = new QHBoxLayout(content);
    margins->setContentsMargins(48, 34, 48, 34);
    margins->addWidget(limited, 1);
    margins->addStretch(0);
    // Neither layer paints a background, so the screen's own backdrop shows through.
    for (QWidget *ground : {limited, content})
        ground->setAutoFillBackground(false);

    m_scroll->setObjectName(QStringLiteral("clientPageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With the horizontal scroll bar off, the content must fit the viewport's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    followPageMinimum(*m_scroll, *this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scroll);

    // The floating layers: the chat over the page, the bar at its foot.
    m_askHolder = new QWidget(this);
    m_askHolder->setObjectName(QStringLiteral("askOverlay"));
    addOverlayShadow(m_askHolder);
    // The holder gets an empty layout now, so presentAskPanel() can add the panel to it later.
    new QVBoxLayout(m_askHolder);
    m_askHolder->layout()->setContentsMargins(0, 0, 0, 0);
    // Hidden until the ask controller asks to show the chat.
    m_askHolder->hide();
    m_askBar = new AskBar({QStringLiteral("Ask anything about this client"), QMargins(18, 13, 18, 13), 20}, this);

    AskChatController &ask = m_page->askChat();
    connect(m_askBar, &AskBar::textEdited, &ask, &AskChatController::setText);
    // The lambdas capture the shared model rather than this, and use the controller as their
    // context, so the connections end with the controller.
    connect(m_askBar, &AskBar::submitted, &ask, [page = m_page] { page->askChat().askCurrentQuestion(); });
    connect(m_askBar, &AskBar::sendClicked, &ask, [page = m_page] { page->askChat().askCurrentQuestion(); });
    connect(m_askBar, &AskBar::activated, &ask, &AskChatController::reopenAskChatIfNeeded);
    // Only the reopening comes in with the entrance; every other change is immediate.
    connect(&ask, &AskChatController::reopened, this, [this] { OverlayTransition::enter(m_askHolder); });
    // The bar follows text and busy changes, the panel follows messages, busy and visibility
    // changes; askingChanged refreshes both.
    for (auto signal : {&AskChatController::textChanged, &AskChatController::askingChanged})
        connect(&ask, signal, this, &ClientDetailView::presentAsk);
    for (auto signal : {&AskChatController::messagesChanged, &AskChatController::askingChanged,
                        &AskChatController::showChatChanged})
        connect(&ask, signal, this, &ClientDetailView::presentAskPanel);

    connect(m_page.get(), &ClientPageModel::displayClientChanged, this, &ClientDetailView::presentClient);
    connect(m_page.get(), &ClientPageModel::summaryChanged, this, &ClientDetailView::presentSummary);
    connect(m_page.get(), &ClientPageModel::showPreviousBriefsChanged, this, &ClientDetailView::presentBriefs);
    connect(m_page.get(), &ClientPageModel::showAllMeetingsChanged, this, &ClientDetailView::presentSessions);
    connect(m_page.get(), &ClientPageModel::coachNotesChanged, this, &ClientDetailView::presentNotes);
    connect(&m_model, &AppModel::eventsChanged, this, &ClientDetailView::presentUpcoming);
    connect(m_page.get(), &ClientPageModel::derivedChanged, this, &ClientDetailView::presentReads);

    // presentClient() also draws Upcoming and presentSummary() draws Brief and Latest Meetings, so
    // these four calls fill every part once; the panel and the reads banner wait for their
    // signals.
    presentClient();
    presentSummary();
    presentNotes();
    presentAsk();
}

ClientDetailView::~ClientDetailView()
{
    // leave() does nothing once m_active is false, so a host that already left does not end the
    // model's work twice.
    leave();
}

QWidget *ClientDetailView::buildHeader()
{
    auto *header = new QWidget;
    m_name = new LineLimitedLabel(2, header);
    m_name->setObjectName(QStringLiteral("clientName"));
    m_name->setFont(AppStyle::font(38, QFont::DemiBold));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_email = new ToneLabel(ToneLabel::secondary, {}, header);
    m_email->setObjectName(QStringLiteral("clientEmail"));
    m_email->setFont(AppStyle::font(15, QFont::Medium));
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The action belongs to the view, not the header, because the toolbar shows it through
    // toolbarActions().
    m_settingsAction = new SymbolAction(QStringLiteral("gearshape"), QStringLiteral("Client Settings"), this);
    m_settingsAction->setObjectName(QStringLiteral("clientSettingsAction"));
    connect(m_settingsAction, &QAction::triggered, this, &ClientDetailView::showSettings);

    auto *texts = new QVBoxLayout(header);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    texts->addWidget(m_name);
    texts->addWidget(m_email);
    return header;
}

QWidget *ClientDetailView::buildStats()
{
    auto *stats = new QWidget;
    m_countPill = new ClientMetricPill(QStringLiteral("calendar"), {}, false, stats);
    m_countPill->setObjectName(QStringLiteral("meetingCountPill"));
    m_lastPill = new ClientMetricPill(QStringLiteral("clock"), {}, false, stats);
    m_lastPill->setObjectName(QStringLiteral("lastSessionPill"));
    m_memoryPill = new ClientMetricPill(QStringLiteral("book.fill"), QStringLiteral("Memory"), true, stats);
    m_memoryPill->setObjectName(QStringLiteral("memoryPill"));
    // A click opens the popover, or closes it if it is already open.
    connect(m_memoryPill, &QAbstractButton::clicked, this, &ClientDetailView::toggleMemory);
    // Short of room, a pill goes onto the next line whole rather than shrink to "…".
    auto *row = new FlowLayout(10, 10, stats);
    row->addWidget(m_countPill);
    row->addWidget(m_lastPill);
    row->addWidget(m_memoryPill);
    return stats;
}

QWidget *ClientDetailView::buildNotes()
{
    auto *layers = new QWidget;
    m_notes = new PlainNoteTextEditor({16, 4, 0}, layers);
    m_notes->setObjectName(QStringLiteral("clientNotesEditor"));
    m_notes->setMinimumHeight(notesMinimumHeight);
    // A fixed vertical policy because the height is set from the document's size below, not by the
    // layout.
    m_notes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_notesPlaceholder = new ToneLabel(ToneLabel::secondary, kNotesPlaceholder, layers);
    m_notesPlaceholder->setObjectName(QStringLiteral("notesPlaceholder"));
    m_notesPlaceholder->setFont(AppStyle::font(16));
    // Clicks reach the editor underneath.
    m_notesPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Editor and placeholder share one grid cell, so the placeholder sits over the editor's
    // top-left corner.
    auto *grid = new QGridLayout(layers);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_notes, 0, 0);
    grid->addWidget(m_notesPlaceholder, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    // Each edit passes the editor's whole text to the page model.
    connect(m_notes, &PlainNoteTextEditor::edited, this, [this] { m_page->setCoachNotes(m_notes->text()); });
    // The editor grows with its text; the page scrolls, never the editor.
    connect(m_notes->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, m_notes,
            [this](const QSizeF &size) { m_notes->setFixedHeight(std::max(notesMinimumHeight, qCeil(size.height()) + 4)); });
    return layers;
}

QCoro::Task<void> ClientDetailView::setClient(const Client &client)
{
    // The model's task is returned as it is; the view changes only through the model's signals.
    return m_page->setClient(client);
}

void ClientDetailView::leave()
{
    // Paired with showEvent(), this makes appear() and leave() reach the model in turn, never
    // twice in a row.
    if (!m_active)
        return;
    m_active = false;
    m_page->leave();
}

void ClientDetailView::showEvent(QShowEvent *event)
{
    DetailScreen::showEvent(event);
    // A show from the window system never starts the model; any other show does, once until
    // leave().
    if (event->spontaneous() || m_active)
        return;
    m_active = true;
    m_page->appear();
}

void ClientDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

QSize ClientDetailView::minimumSizeHint() const
{
    const QSize hint = DetailScreen::minimumSizeHint();
    // For example, a bar whose minimum width is 300 needs 300 + 2 × 34 = 368.
    const int askBar = m_askBar->minimumSizeHint().width() + 2 * askBarInset;
    return {std::max({hint.width(), askBar, pageMinimumWidth(*m_scroll)}), hint.height()};
}

void ClientDetailView::placeOverlays()
{
    // In an 800 × 600 view with a 46 px bar, the bar spans x 34 to 766 at y 600 − 22 − 46 = 532,
    // the page's bottom margin is 68, and the panel is 560 × 420 at y 600 − 96 − 420 = 84; at 400
    // px high the panel shrinks to 400 − 96 − 34 = 270, so its top stays askBarInset below the top
    // edge.
    const int barWidth = std::max(0, width() - 2 * askBarInset);
    const int barHeight = m_askBar->sizeHint().height();
    m_askBar->setGeometry(askBarInset, height() - askBarBottom - barHeight, barWidth, barHeight);
    // The page ends above the bar: at any size, nothing on it lies under the bar.
    layout()->setContentsMargins(0, 0, 0, askBarBottom + barHeight);
    const QSize panel(std::min(askPanelSize.width(), barWidth),
                      std::max(0, std::min(askPanelSize.height(), height() - askPanelBottom - askBarInset)));
    m_askHolder->setGeometry(askBarInset, height() - askPanelBottom - panel.height(), panel.width(), panel.height());
    // Raised again after the layout change so both stay above the scroll area, a sibling that was
    // created earlier.
    m_askBar->raise();
    m_askHolder->raise();
}

void ClientDetailView::presentClient()
{
    const Client shown = m_page->displayClient();
    setWindowTitle(shown.name);
    m_name->setFullText(shown.name);
    const std::optional<QString> email = ClientPageModel::shownEmail(shown);
    m_email->setText(email.value_or(QString()));
    // With no email to show the label is hidden, leaving no empty line.
    m_email->setVisible(email.has_value());
    // Upcoming depends on the shown client, so it is redrawn with it.
    presentUpcoming();
    // A visible panel is presented again, so a renamed client gets a panel with the new title.
    if (m_askPanel && m_askHolder->isVisible())
        presentAskPanel();
}

void ClientDetailView::presentSummary()
{
    // Until the summary is read, the page knows nothing of the client's meetings and says so.
    for (const auto &[pill, text] :
         {std::pair{m_countPill, m_page->meetingCountText()}, std::pair{m_lastPill, m_page->lastSessionText()}}) {
        // A pill whose text is absent is hidden rather than shown empty.
        pill->setTitle(text.value_or(QString()));
        pill->setVisible(text.has_value());
    }
    presentBriefs();
    presentSessions();
}

void ClientDetailView::presentReads()
{
    m_unreachable->setReadsFailing(m_page->unreachable());
    // The meetings section is rebuilt only when its mode flips between the failure text and normal
    // content; other read-state changes leave its rows alone.
    const bool unread = !m_page->summary() && m_page->unreachable();
    if (unread != m_meetingsUnreadShown)
        presentSessions();
}

void ClientDetailView::presentUpcoming()
{
    clearRows(m_upcomingRows);
    const QList<CalendarEvent> events = m_page->upcomingEventsForClient();
    m_upcoming->setVisible(!events.isEmpty());
    // At most upcomingShown rows are built.
    for (const CalendarEvent &event : events.first(std::min<qsizetype>(events.size(), ClientPageModel::upcomingShown)))
        m_upcomingRows->addWidget(new ClientUpcomingEventRow(event, m_page));
}

void ClientDetailView::presentBriefs()
{
    clearRows(m_briefRows);
    const QList<ClientSessionSummary> items = m_page->recentSummaryItems();
    // With no items, the no-brief text appears only once the summary has been read; before that
    // the section stays empty.
    if (items.isEmpty()) {
        if (m_page->summary())
            m_briefRows->addWidget(secondaryText(kNoBriefText, "noBriefText"));
        return;
    }
    // The first item is always shown; the rest sit behind the toggle, which appears only when
    // there are at least two.
    m_briefRows->addWidget(new ClientBriefSummaryRow(items.first()));
    if (items.size() < 2)
        return;
    const bool unfolded = m_page->showPreviousBriefs();
    QPushButton *toggle = foldToggle(unfolded ? QStringLiteral("Hide previous briefs") : QStringLiteral("Show previous briefs"),
                                     unfolded, "briefToggle");
    connect(toggle, &QPushButton::clicked, this, &ClientDetailView::toggleBriefs);
    m_briefRows->addWidget(toggle);
    if (!unfolded)
        return;
    // The earlier briefs go in one named holder so toggleBriefs() can find it and animate it as a
    // unit.
    auto *previous = new QWidget;
    previous->setObjectName(QStringLiteral("previousBriefs"));
    QVBoxLayout *rows = rowsLayout(previous, 16);
    for (const ClientSessionSummary &item : items.sliced(1)) {
        // A divider comes before each earlier brief, separating it from the one above.
        rows->addWidget(new Divider(0.45));
        rows->addWidget(new ClientBriefSummaryRow(item));
    }
    m_briefRows->addWidget(previous);
}

void ClientDetailView::presentSessions()
{
    clearRows(m_sessionRows);
    const QList<ClientSessionSummary> visible = m_page->visibleSessions();
    // The mode is recorded here so presentReads() can tell when it has changed.
    m_meetingsUnreadShown = !m_page->summary() && m_page->unreachable();
    // While the summary is unread and the reads are failing, the section shows only the failure
    // text and the retry button, whatever the visible sessions are.
    if (m_meetingsUnreadShown) {
        m_sessionRows->addWidget(secondaryText(kMeetingsUnreadText, "meetingsUnreadText"));
        // Read again on a backoff by itself; the coach need not wait for it.
        auto *again = new QPushButton(QStringLiteral("Try Again"));
        again->setObjectName(QStringLiteral("meetingsReadAgainButton"));
        again->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(again, &QPushButton::clicked, this, [page = m_page] { page->readAgain(); });
        m_sessionRows->addWidget(again, 0, Qt::AlignLeft);
        return;
    }
    if (visible.isEmpty()) {
        // As with the briefs, the empty text waits until the summary has been read.
        if (m_page->summary())
            m_sessionRows->addWidget(secondaryText(kNoMeetingsText, "noMeetingsText"));
        return;
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sessionList"));
    QVBoxLayout *rows = rowsLayout(list, 0);
    for (const ClientSessionSummary &item : visible)
        rows->addWidget(new ClientSessionButton(item, m_page));
    // A fixed height of rows × rowHeight gives toggleSessions() an exact target; five rows make 5
    // × rowHeight.
    list->setFixedHeight(int(visible.size()) * ClientSessionButton::rowHeight);
    m_sessionRows->addWidget(list);
    // The toggle appears only while the model has more sessions than it shows folded.
    if (!m_page->hasMoreSessions())
        return;
    const bool unfolded = m_page->showAllMeetings();
    QPushButton *toggle = foldToggle(unfolded ? QStringLiteral("Show less") : QStringLiteral("Show more"), unfolded,
                                     "sessionsToggle");
    connect(toggle, &QPushButton::clicked, this, &ClientDetailView::toggleSessions);
    m_sessionRows->addWidget(toggle);
}

void ClientDetailView::toggleBriefs()
{
    if (!m_page->showPreviousBriefs()) {
        // The model is unfolded first, so the rebuilt section holds the holder; if one is found,
        // it is revealed.
        m_page->setShowPreviousBriefs(true);
        if (auto *previous = findChild<QWidget *>(QStringLiteral("previousBriefs")))
            HeightAnimation::reveal(previous);
        return;
    }
    // Folded once the rows have gone.
    auto *previous = findChild<QWidget *>(QStringLiteral("previousBriefs"));
    // With no holder there is nothing to animate, so the model is folded at once.
    if (!previous) {
        m_page->setShowPreviousBriefs(false);
        return;
    }
    // The model is folded only when the conceal ends, because its change rebuilds the section and
    // would remove the rows at once.
    HeightAnimation::conceal(previous, [page = m_page] { page->setShowPreviousBriefs(false); });
}

void ClientDetailView::toggleSessions()
{
    auto *list = findChild<QWidget *>(QStringLiteral("sessionList"));
    // The list's height with sessionsFolded rows, the target when folding.
    const int folded = int(ClientPageModel::sessionsFolded) * ClientSessionButton::rowHeight;
    if (!m_page->showAllMeetings()) {
        // The start height is read before the model changes, because that change rebuilds the
        // list; with no list it starts from the folded height.
        const int from = list ? list->height() : folded;
        m_page->setShowAllMeetings(true);
        if (auto *grown = findChild<QWidget *>(QStringLiteral("sessionList"))) {
            // The rebuilt list's minimum height is the fixed height presentSessions() gave it, and
            // it is fixed to that again when the animation ends.
            const int to = grown->minimumHeight();
            HeightAnimation::resize(grown, from, to, [grown, to] { grown->setFixedHeight(to); });
        }
        return;
    }
    if (!list) {
        m_page->setShowAllMeetings(false);
        return;
    }
    // The rows past the first few slide away before they go.
    HeightAnimation::resize(list, list->height(), folded, [page = m_page] { page->setShowAllMeetings(false); });
}

void ClientDetailView::presentNotes()
{
    m_notes->setText(m_page->coachNotes());
    // Whether the placeholder shows comes from the model.
    m_notesPlaceholder->setVisible(m_page->notesPlaceholderVisible());
}

void ClientDetailView::presentAsk()
{
    const AskChatController &ask = m_page->askChat();
    m_askBar->setText(ask.text());
    m_askBar->setBusy(ask.asking());
    // Whether Send is enabled comes from the model.
    m_askBar->setButton({QString(), QStringLiteral("paperplane.circle"), QStringLiteral("Send"), m_page->askSendEnabled()});
}

void ClientDetailView::presentAskPanel()
{
    const AskChatController &ask = m_page->askChat();
    if (!ask.showChat()) {
        // Any running transition is cancelled before the holder is hidden.
        OverlayTransition::cancel(m_askHolder);
        m_askHolder->hide();
        return;
    }
    const QString title = m_page->askPanelTitle();
    // The panel's title is fixed when it is made: a renamed client gets a new one.
    if (!m_askPanel || m_askPanel->property("title").toString() != title) {
        // The old panel is deleted at once, and a new one is built with the current messages and
        // busy state; its close callback hides the chat through the controller.
        delete m_askPanel;
        m_askPanel = new AskChatPanel(title, ask.messages(), ask.asking(),
                                      [page = m_page] { page->askChat().setShowChat(false); }, m_askHolder);
        m_askPanel->setObjectName(QStringLiteral("clientAskPanel"));
        // The title is stored as a property so the next call can compare it against the current
        // one.
        m_askPanel->setProperty("title", title);
        m_askHolder->layout()->addWidget(m_askPanel);
    } else {
        m_askPanel->setMessages(ask.messages());
        m_askPanel->setThinking(ask.asking());
    }
    // Placed before it is shown, so the panel appears at its final geometry.
    placeOverlays();
    // While a transition runs, it does the showing; otherwise the holder is shown and raised here.
    if (!OverlayTransition::of(m_askHolder)) {
        m_askHolder->show();
        m_askHolder->raise();
    }
}

void ClientDetailView::showSettings()
{
    // The QPointer becomes null once the sheet closes and deletes itself, so only one sheet is
    // open at a time.
    if (m_settings)
        return;
    // The callbacks capture the shared model and a guarded pointer rather than this, because they
    // may run after the view is gone.
    const std::shared_ptr<ClientPageModel> page = m_page;
    const QPointer<ClientDetailView> view = this;
    // The client as shown now is copied into the save callback as the base of the edit.
    const Client shown = m_page->displayClient();
    m_settings = new ClientSettingsSheet(
        shown, [page, shown](QString name, QString email) { return page->saveProfile(name, email, shown); },
        [page, view] { return removeAndDismiss(page, view); }, this);
    m_settings->setAttribute(Qt::WA_DeleteOnClose);
    m_settings->open();
}

QCoro::Task<bool> ClientDetailView::removeAndDismiss(std::shared_ptr<ClientPageModel> page,
                                                     QPointer<ClientDetailView> view)
{
    const bool removed = co_await page->removeClient();
    // The view may have been destroyed during the await; the QPointer check keeps the signal from
    // going to it.
    if (removed && view)
        emit view->dismissRequested();
    co_return removed;
}

void ClientDetailView::toggleMemory()
{
    // A click while the popover exists closes it instead of opening a second one.
    if (m_memory) {
        m_memory->close();
        return;
    }
    m_memory = new ClientMemoryPopover(*m_page, this);
    m_memory->showUnder(m_memoryPill);
}

} // namespace cobblewick
