// The stand-in's practice kept across restarts in its state file: what a run changed is
// there in the next, its sign-ins still hold, processing cut short ends, and a damaged file
// is set aside, told, and never taken for a state.

#include "StandinFixture.h"
#include "StandinStateFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace cobblewick;
using namespace cobblewick::testing;
using namespace std::chrono_literals;

namespace {

template<class T> T valueOf(QCoro::Task<T> task)
{
    std::optional<T> value;
    const Outcome o = outcomeOf(std::move(task), &value);
    if (!o.succeeded())
        qFatal("call failed: %s", qPrintable(o.describe()));
    return *value;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStandinState : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    StandinFixture f;

    QString path() const { return StandinStateFile::pathIn(m_dir.path()); }

    // The backend stops and starts again on the same file, as the demo's next run; the
    // client keeps the token of the run before.
    void restart()
    {
        const std::optional<QString> token = f.api->token();
        f.stop();
        f.runTag = QStringLiteral("r2"); // a new run's own tag, which the saved one overrides
        QVERIFY(f.serve());
        f.api->setToken(token);
    }

    QStringList setAside() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("standin-state.json.damaged-*")}, QDir::Files);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        f.runTag = QStringLiteral("r1");
        f.stateFile = path();
    }
    void cleanup() { f.stop(); }

    // A client added, a meeting recorded and processed, and notes typed: a restart finds
    // them all as they were, the sign-in of the run before still holds, and the ids made
    // after it go on from the saved run's.
    void aRestartFindsWhatTheLastRunLeft()
    {
        QVERIFY(f.start());
        const Client added = valueOf(f.api->createClient(u"Dana Reyes"_qs, u"dana@example.com"_qs, std::nullopt));
        const UploadSession s = valueOf(f.api->createUploadSession(added.id, u"First session"_qs, std::nullopt));
        valueOf(f.api->updateNotes(s.noteId, u"- Wants a new role"_qs));
        QVERIFY(outcomeOf(
                    f.api->completeUpload(s.uploadSessionId,
                                          {{u"system"_qs, u"client"_qs, 0, 4000, u"I will apply by Friday."_qs, 0.9}}))
                    .succeeded());
        f.clock->advance(3s);
        const QByteArray before = f.snapshot();
        QVERIFY(before.contains("Dana Reyes") && before.contains("ready_for_review"));
        QCOMPARE(QFileInfo(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        restart();
        QCOMPARE(f.snapshot(), before);
        const Client next = valueOf(f.api->createClient(u"Lee Park"_qs, std::nullopt, std::nullopt));
        QVERIFY2(next.id.startsWith(u"cl-r1-"_qs) && next.id != added.id, qPrintable(next.id));
        QVERIFY(setAside().isEmpty());
    }

    // Processing that a restart cut short ends after the delay in the next run.
    void processingCutShortEndsAfterARestart()
    {
        QVERIFY(f.start());
        const UploadSession s = valueOf(f.api->createUploadSession(u"cl-1"_qs, u"Check-in"_qs, std::nullopt));
        QVERIFY(outcomeOf(f.api->completeUpload(s.uploadSessionId,
                                                {{u"mic"_qs, u"coach"_qs, 0, 3000, u"What matters most now?"_qs, 0.9}}))
                    .succeeded());
        restart();
        QCOMPARE(valueOf(f.api->note(s.meetingId)).state, u"processing"_qs);
        f.clock->advance(3s);
        QCOMPARE(valueOf(f.api->note(s.meetingId)).state, u"ready_for_review"_qs);
    }

    void aDamagedFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("saved");
        StandinState tagged;
        tagged.runTag = u"r0"_qs;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::newRow("cut short") << StandinStateFile::encode(tagged).left(40);
        QTest::newRow("another format") << QByteArray(R"({"version":99,"run_tag":"r0"})");
        QTest::newRow("no run tag") << StandinStateFile::encode(StandinState{});
    }

    // Whatever is wrong with it, the file is renamed aside unchanged and the reason told on
    // standard error; the stand-in starts from its seed and saves afresh.
    void aDamagedFileIsSetAside()
    {
        QFETCH(QByteArray, saved);
        {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(saved);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"could not be read .*It was set aside as"_qs));
        QVERIFY(f.start());
        const QStringList aside = setAside();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contents(QDir(m_dir.path()).filePath(aside.constFirst())), saved);
        QVERIFY(f.snapshot().contains("cl-1"));
        const StandinState fresh = StandinStateFile::decode(contents(path()));
        QCOMPARE(fresh.runTag, u"r1"_qs);
    }
};

QTEST_GUILESS_MAIN(TestStandinState)
#include "tst_standin_state.moc"
