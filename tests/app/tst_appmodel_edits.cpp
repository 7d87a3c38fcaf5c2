// What the coach typed and saved to the backend (a meeting's notes and title, a client's
// profile and private notes) through the one keeper of edits: one send per item at a time,
// held on disk and sent again until the backend takes it.

#include "AppModelHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;

namespace {

// One kind of edit as the model saves it.
struct EditRoute {
    QByteArray route;
    QString bodyKey;
    QCoro::Task<bool> (*save)(AppModel &model, QString text);
    HttpPeer::Reply stored;
};

QCoro::Task<bool> saveNotes(AppModel &model, QString text)
{
    const bool stored = co_await model.saveRawNotes(QStringLiteral("m-1"), QStringLiteral("n-1"), text);
    co_return stored;
}

QCoro::Task<bool> saveTitle(AppModel &model, QString text)
{
    const std::optional<Meeting> meeting = co_await model.setMeetingTitle(QStringLiteral("m-1"), text);
    co_return meeting.has_value();
}

QCoro::Task<bool> saveClientNotes(AppModel &model, QString text)
{
    const EditOutbox::Fields edit{{EditOutbox::notesPrivateField, text}};
    const std::optional<Client> client = co_await model.updateClient(QStringLiteral("c-1"), edit);
    co_return client.has_value();
}

EditRoute editRoute(const QByteArray &kind)
{
    if (kind == "notes")
        return {"PATCH /notes/n-1", QStringLiteral("raw_user_notes_markdown"), saveNotes,
                HttpPeer::Reply::json(200, noteReply("n-1"))};
    if (kind == "title")
        return {"PATCH /meetings/m-1", QStringLiteral("title"), saveTitle,
                HttpPeer::Reply::json(200, R"({"meeting":)" + meetingJson("m-1") + '}')};
    return {"PATCH /clients/c-1", QStringLiteral("notes_private"), saveClientNotes,
            HttpPeer::Reply::json(200, R"({"client":)" + clientJson("c-1", "Ann") + '}')};
}

// Signed in as u-1 with meeting m-1 and client c-1 listed.
void signInWithLists(AppModelHarness &h)
{
    h.signIn();
    h.on("GET /clients", HttpPeer::Reply::json(200, R"({"clients":[)" + clientJson("c-1", "Ann") + "]}"));
    h.on("GET /meetings", HttpPeer::Reply::json(200, meetingsReply({"m-1"})));
    QCoro::waitFor(h.model->loadClients());
    QCoro::waitFor(h.model->loadMeetings());
    h.peer.takeRequests();
    h.log->clear();
}

int sends(const AppModelHarness &h, const QByteArray &route)
{
    return int(h.requests().count(QString::fromUtf8(route)));
}

} // namespace

class TestAppModelEdits : public QObject {
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("meeting notes") << QByteArray("notes");
        QTest::newRow("meeting title") << QByteArray("title");
        QTest::newRow("client notes") << QByteArray("client");
    }

    // A newer text typed while the save of an older one waits for its reply does not leave
    // beside it, where the backend could apply the two in either order: it goes once the
    // older one's reply is in, and is the last text the backend stores.
    void oneSendPerItemAtATime_data() { kinds_data(); }
    void oneSendPerItemAtATime()
    {
        QFETCH(QByteArray, kind);
        const EditRoute edit = editRoute(kind);
        AppModelHarness h;
        signInWithLists(h);
        h.on(edit.route, HttpPeer::Reply::hang());
        auto first = edit.save(*h.model, QStringLiteral("A"));
        QTRY_COMPARE(h.peer.heldCount(), 1);
        auto second = edit.save(*h.model, QStringLiteral("A B"));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(sends(h, edit.route), 1);
        QVERIFY(h.model->editOutbox().hasUnsaved());

        h.on(edit.route, edit.stored);
        QVERIFY(h.peer.answerHeld(edit.stored));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(sends(h, edit.route), 2);
        QCOMPARE(h.body(edit.route, 0).value(edit.bodyKey).toString(), QStringLiteral("A"));
        QCOMPARE(h.body(edit.route, 1).value(edit.bodyKey).toString(), QStringLiteral("A B"));
        QVERIFY(!h.model->editOutbox().hasUnsaved());
        QVERIFY(!QFile::exists(h.model->editOutbox().filePath(QStringLiteral("u-1"))));
    }
};

QTEST_GUILESS_MAIN(TestAppModelEdits)
#include "tst_appmodel_edits.moc"
