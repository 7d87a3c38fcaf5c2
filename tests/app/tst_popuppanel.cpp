#include "ViewTest.h"
#include "components/AppPopupIconButton.h"
#include "components/AppPopupPanel.h"
#include "style/AppStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>

using namespace cobblewick;

namespace {

QLabel *content(const QString &text = QStringLiteral("Content"))
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("content"));
    return label;
}

void collect(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *w = layout->itemAt(i)->widget())
            out << w;
        else if (QLayout *inner = layout->itemAt(i)->layout())
            collect(inner, out);
    }
}

// The header's widgets in layout order, the title block's included.
QList<QWidget *> headerItems(AppPopupPanel &panel)
{
    QList<QWidget *> out;
    collect(panel.findChild<QWidget *>(QStringLiteral("popupHeader"))->layout(), out);
    return out;
}

} // namespace

class PopupPanelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { viewtest::installStyle(); }

    void subtitleShowsOnlyWithSomethingToShow_data()
    {
        QTest::addColumn<std::optional<QString>>("subtitle");
        QTest::addColumn<bool>("shown");

        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("white space and breaks") << std::optional<QString>(" \t\n \r\n") << false;
        QTest::newRow("spaced words, untrimmed") << std::optional<QString>("  Two words  ") << true;
        QTest::newRow("markup is text") << std::optional<QString>("<b>not bold</b> & more") << true;
    }

    void subtitleShowsOnlyWithSomethingToShow()
    {
        QFETCH(std::optional<QString>, subtitle);
        QFETCH(bool, shown);
        AppPopupPanel panel(QStringLiteral("Title"), subtitle, {}, {}, content());
        auto *label = panel.findChild<QLabel *>(QStringLiteral("popupSubtitle"));
        QCOMPARE(label != nullptr, shown);
        if (shown) {
            QCOMPARE(label->text(), *subtitle);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->font().pixelSize(), 12);
        }
        QWidget *header = panel.findChild<QWidget *>(QStringLiteral("popupHeader"));
        QCOMPARE(header->layout()->contentsMargins(), QMargins(18, 13, 18, 13));
        auto *title = panel.findChild<QLabel *>(QStringLiteral("popupTitle"));
        QCOMPARE(title->font().pixelSize(), 15);
        QCOMPARE(title->font().weight(), QFont::DemiBold);
    }

    void closeButtonIsOptionalAndAlwaysLast()
    {
        {
            AppPopupPanel panel(QStringLiteral("No close"), {}, {}, {}, content());
            QVERIFY(!panel.findChild<QWidget *>(QStringLiteral("popupClose")));
            QCOMPARE(headerItems(panel).size(), 1); // the title alone
        }
        int closes = 0;
        int searches = 0;
        auto *search = new AppPopupIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"),
                                              [&searches] { ++searches; });
        search->setObjectName(QStringLiteral("search"));
        AppPopupPanel panel(QStringLiteral("Transcript"), {}, [&closes] { ++closes; }, {search}, content());
        auto window = viewtest::host(&panel, {560, 420});
        const QList<QWidget *> items = headerItems(panel);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[1], search);
        auto *close = qobject_cast<AppPopupIconButton *>(items.last());
        QVERIFY(close);
        QCOMPARE(close->objectName(), QStringLiteral("popupClose"));
        QCOMPARE(close->systemImage(), QStringLiteral("xmark"));
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        QVERIFY(search->geometry().right() < close->geometry().left());

        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closes, 1);
        QCOMPARE(searches, 0);
        QVERIFY(panel.isVisible()); // closing is the host's affair
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(closes, 2);
        window.release()->deleteLater();
    }

    void iconButtonTakesClicksOnItsWholeSquare()
    {
        int clicks = 0;
        AppPopupIconButton button(QStringLiteral("xmark"), std::nullopt, [&clicks] { ++clicks; });
        QCOMPARE(button.size(), QSize(26, 26));
        QVERIFY(button.toolTip().isEmpty());
        for (const QPoint corner : {QPoint(0, 0), QPoint(25, 0), QPoint(0, 25), QPoint(25, 25)})
            QTest::mouseClick(&button, Qt::LeftButton, {}, corner);
        QCOMPARE(clicks, 4);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(26, 13)); // outside
        QCOMPARE(clicks, 4);

        AppPopupIconButton helped(QStringLiteral("xmark"), QStringLiteral("<i>Close</i>"), {});
        QTextDocument shown;
        shown.setHtml(helped.toolTip());
        QCOMPARE(shown.toPlainText(), QStringLiteral("<i>Close</i>"));
    }

    void contentFillsOrSitsCentred()
    {
        auto *small = content();
        AppPopupPanel panel(QStringLiteral("Title"), {}, [] {}, {}, small);
        auto window = viewtest::host(&panel, {560, 420}, 0);
        QWidget *area = panel.findChild<QWidget *>(QStringLiteral("popupContent"));
        QCOMPARE(area->geometry().bottom(), panel.height() - 1);
        QCOMPARE(area->width(), panel.width());
        QVERIFY((small->geometry().center() - area->rect().center()).manhattanLength() <= 2);
        QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("popupRule"))->height(), 1);
        // The card's rounded corners clip what is inside it.
        QVERIFY(!panel.mask().contains(QPoint(1, 1)));
        QVERIFY(!panel.mask().contains(QPoint(panel.width() - 2, panel.height() - 2)));
        QVERIFY(panel.mask().contains(panel.rect().center()));
        window.release()->deleteLater();
    }

    void longTitleWrapsAndKeepsTheButtonsAtTheEdge()
    {
        AppPopupPanel panel(QStringLiteral("A very long title about the session with the client that needs more "
                                           "than one line to show"),
                            QStringLiteral("Subtitle"), [] {}, {}, content());
        auto window = viewtest::host(&panel, {360, 300}, 0);
        auto *title = panel.findChild<QLabel *>(QStringLiteral("popupTitle"));
        QVERIFY(title->height() > 2 * title->fontMetrics().height());
        auto *close = panel.findChild<QWidget *>(QStringLiteral("popupClose"));
        QCOMPARE(close->geometry().right(), panel.width() - 18 - 1);
        window.release()->deleteLater();
    }

    void screenshots()
    {
        auto *action = new AppPopupIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), [] {});
        auto *body = new QLabel(QStringLiteral("The client felt heard and named one next step."));
        body->setWordWrap(true);
        AppPopupPanel panel(QStringLiteral("Coach Feedback"), QStringLiteral("Private to you"), [] {}, {action}, body);
        auto window = viewtest::host(&panel, {560, 300});
        viewtest::screenshot(window.get(), QStringLiteral("popup-panel"));
        window.release()->deleteLater();
    }
};

QTEST_MAIN(PopupPanelTest)
#include "tst_popuppanel.moc"
