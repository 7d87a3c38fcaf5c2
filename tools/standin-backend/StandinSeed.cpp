/*
 * Fills a state with a demo practice drawn from fixed tables: two templates, three clients, eight
 * past sessions, six client memories, one calendar connection and three upcoming events. Each
 * session's meeting, raw notes and transcript are stored first and then passed to the state's
 * finishProcessing. That way the seeded notes, summaries, feedback and commitments come from the
 * same rules the state uses for any other meeting. Every id comes from state.newId, so the numbers
 * in the ids follow the order of the calls here. Dates are whole UTC days counted from the given
 * moment, at fixed hours, so the times of day do not depend on when the seed is planted.
 */
#include "StandinSeed.h"

#include "StandinState.h"

#include "model/SpeakerLabel.h"

#include <vector>

namespace cobblewick {

namespace {

// One spoken turn of a seeded transcript, with times in whole seconds from the start of the
// session.
struct Line {
    // True for the coach's turn, false for the client's; it picks both the speaker label and the
    // audio channel.
    bool coach;
    int startSec;
    int endSec;
    const char *text;
};

// One past session: the meeting, the coach's raw notes and the transcript lines in order.
struct Session {
    int client; // index into the seeded clients
    // Whole days before the planting day; the meeting starts at hour:00 UTC on that day.
    int daysAgo;
    int hour;
    const char *title;
    const char *templateId; // empty for none
    // One point per line, stored as the note's raw markdown and read by finishProcessing together
    // with the transcript.
    const char *rawNotes;
    std::vector<Line> lines;
};

// Built on the first call and shared after that. The order of entries sets the order of the
// meetings and their ids, and remember() below names a source meeting by its index in this list.
const std::vector<Session> &sessions()
{
    static const std::vector<Session> list{
        {0, 26, 10, "Delegation and design reviews", "tpl-grow",
         "Bottleneck on design reviews\nTom could lead Thursday reviews\nSuccess = no late pull-ins, releases on time",
         {{true, 0, 9, "Thanks for making time, Maya. What would you like to get out of today?"},
          {false, 10, 32, "I keep ending up as the bottleneck for every design review. The team waits for me and I'm "
                          "working late just to keep up."},
          {true, 33, 39, "What happens when you imagine not being in every review?"},
          {false, 40, 68, "Honestly I worry the quality drops. But Tom has been reviewing with me for months and he "
                          "catches most of what I catch."},
          {true, 69, 74, "Is Tom ready to run them alone?"},
          {false, 75, 90, "Mostly, yes. I will ask Tom to lead the Thursday reviews for the next two sprints."},
          {true, 91, 97, "How will you know it's working?"},
          {false, 98, 115, "If I stop getting pulled in after five and the releases still go out on time."}}},
        {1, 21, 14, "Regional director role", "tpl-grow",
         "Regional director posting closes in 2 weeks\nTalks himself out of it: budgets, team size, travel\n"
         "Leeds night shift story = evidence he grows into roles",
         {{true, 0, 8, "Where are you with the regional director opening?"},
          {false, 9, 35, "The posting closes in two weeks. Part of me wants it, but I keep listing reasons I'm not "
                         "ready: budgets, the bigger team, the travel."},
          {true, 30, 37, "Do you think you're ready?"},
          {false, 38, 52, "Not fully. But nobody is fully ready for a step like that."},
          {true, 53, 60, "Tell me about a time you grew into a role you weren't ready for."},
          {false, 61, 95, "When I took over the night shift at the Leeds depot. I had never managed forty people. "
                          "After three months it was the best-run shift in the region."},
          {true, 96, 102, "What did you do then that you could do again?"},
          {false, 103, 125, "I asked for help early and I was honest about what I didn't know. I'll talk to my "
                            "manager about the role this week."}}},
        {2, 19, 9, "Pricing confidence", "tpl-checkin",
         "Cut rate 20% unprompted on hotel rebrand; signed same day\nPrices unchanged for 2 years\n"
         "Next: quote 900/day for museum project",
         {{true, 0, 7, "How did the proposal for the hotel rebrand go?"},
          {false, 8, 30, "I sent it, but I cut my day rate by twenty percent before they even asked. I just assumed "
                         "they would push back."},
          {true, 31, 36, "Did they push back?"},
          {false, 37, 42, "No. They signed the same day."},
          {true, 43, 51, "What does that tell you about your rate?"},
          {false, 52, 75, "That I'm probably underpricing. My work has changed a lot in two years and my prices "
                          "haven't."},
          {true, 76, 82, "What would a fair rate be for the next proposal?"},
          {false, 83, 100, "Around nine hundred a day. I will quote that for the museum project on Friday."}}},
        {0, 14, 10, "Check-in: Thursday reviews", "tpl-checkin",
         "Tom ran first review well\nMaya felt redundant - value tied to having answers\n"
         "Shift: direction and roadmap, not pixels",
         {{true, 0, 6, "How did the first Thursday review go without you?"},
          {false, 7, 38, "Better than I expected. Tom ran it well and the team asked him questions they never asked "
                         "me. I felt a bit redundant, to be honest."},
          {true, 39, 45, "What's behind the feeling of being redundant?"},
          {false, 46, 80, "I think a lot of my sense of value came from being the one with answers. If I'm not that, "
                          "I'm not sure what my job is."},
          {true, 81, 87, "What could your job be instead?"},
          {false, 88, 115, "Setting direction, maybe. Spending time with the product leads on the roadmap rather "
                           "than pixels. I'll block two mornings a week for roadmap work."}}},
        {1, 12, 16, "Conversation with manager", "",
         "Manager supportive, offered to put him forward\nApplying - draft this weekend, Sarah to review",
         {{true, 0, 8, "Did you speak with your manager about the role?"},
          {false, 9, 40, "I did. She was more supportive than I expected. She said she'd been waiting for me to ask "
                         "and offered to put me forward."},
          {true, 41, 44, "Were you surprised?"},
          {false, 45, 48, "Very."},
          {true, 49, 52, "Are you going to apply?"},
          {false, 53, 58, "Yes. I think so."},
          {true, 59, 63, "Is the application ready?"},
          {false, 64, 84, "Not yet. I will draft the application over the weekend and ask Sarah to read it."}}},
        {2, 7, 11, "Saying no to scope creep", "tpl-grow",
         "Museum accepted 900/day\nScope creep: extra pages, no budget change\n"
         "Idea: change request template with cost + date impact",
         {{true, 0, 8, "What's on your mind today?"},
          {false, 9, 40, "The museum project said yes to my rate, which is great, but now they keep adding pages to "
                         "the website without changing the budget."},
          {true, 41, 48, "How have you handled the extra requests so far?"},
          {false, 49, 70, "I've said yes to all of them. I don't want to seem difficult when they've just agreed to "
                          "my price."},
          {true, 71, 80, "Describe what a good response would sound like next time they ask."},
          {false, 81, 110, "Something like: happy to add that, here's what it costs and how it moves the launch "
                           "date. I'm going to write that into a short change request template."}}},
        {0, 5, 10, "Roadmap time", "tpl-grow",
         "1 of 4 roadmap mornings happened\nWhat worked: off-site, Slack closed\nProtect mornings in team calendar",
         {{true, 0, 7, "How have the roadmap mornings been?"},
          {false, 8, 35, "I managed one out of four. Every time, something urgent came up and I gave the morning "
                         "away."},
          {true, 36, 43, "What made the one that worked different?"},
          {false, 44, 70, "I worked from the cafe downstairs and left Slack closed. Nobody could find me, and nothing "
                          "broke."},
          {true, 71, 77, "What would it take to repeat that twice a week?"},
          {false, 78, 105, "Telling the team those mornings are protected, and meaning it. I will put them in the "
                           "team calendar as focus time."}}},
        {1, 2, 15, "Interview preparation", "tpl-checkin",
         "Interview next week, panel of 3\nStrength: floor-up knowledge, lowest turnover (11% vs 24%)\n"
         "Open with turnover story",
         {{true, 0, 9, "The interview is next week. How are you feeling?"},
          {false, 10, 30, "Nervous about the panel. Two of them run regions much bigger than mine."},
          {true, 31, 38, "What do you bring that they don't?"},
          {false, 39, 75, "I know the depots from the floor up. I've fixed problems they only read about in reports. "
                          "And my teams stay; my turnover is the lowest in the company."},
          {true, 60, 66, "Have you got numbers for that?"},
          {false, 76, 95, "Yes, eleven percent against a company average of twenty-four. I'll open with the "
                          "turnover story."},
          {true, 96, 104, "How do you want to feel walking out of the room?"},
          {false, 105, 120, "Like I showed them who I am, whether or not I get it."}}},
    };
    return list;
}

// ISO 8601 text in UTC; the seeded start, creation and event times are stored in this form.
QString iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

// A moment at hour:minute UTC on now's UTC date shifted by days; now's own time of day is dropped.
// With now on UTC day D, dayAt(now, -26, 10) is 10:00 UTC on D minus 26, and dayAt(now, 1, 9, 30)
// is 09:30 UTC on D plus 1.
QDateTime dayAt(const QDateTime &now, int days, int hour, int minute = 0)
{
    // Converting before taking the date keeps the day count in UTC, so a local now close to
    // midnight cannot move every seeded date by one day.
    const QDate date = now.toUTC().date().addDays(days);
    return QDateTime(date, QTime(hour, minute), Qt::UTC);
}

} // namespace

// Appends clients, meetings, memories and events to what the state holds, but replaces its
// templates and connections outright. Notes, transcripts and feedback are keyed by the new meeting
// ids.
void StandinSeed::plant(StandinState &state, const QDateTime &now)
{
    // The tables hold UTF-8 literals.
    const auto text = [](const char *s) { return QString::fromUtf8(s); };

    state.templates = {
        {QStringLiteral("tpl-grow"), QStringLiteral("GROW session"),
         QStringLiteral("Goal, reality, options and the way forward."), QStringLiteral("Coaching")},
        {QStringLiteral("tpl-checkin"), QStringLiteral("Quick check-in"),
         QStringLiteral("Wins, blockers and next steps since last time."), QStringLiteral("Check-in")},
    };

    // One client row; the order of the array fixes the client indices used by the session table
    // and by remember().
    struct Person {
        const char *name, *email, *company, *role, *type, *timezone, *notes;
    };
    const Person people[] = {
        {"Maya Okafor", "maya.okafor@example.com", "Brightline Health", "Head of Product", "leadership",
         "Europe/London",
         "Promoted in spring.\nWants to delegate more and stop being the bottleneck for design reviews.\n"
         "Likes a written pre-read before each session."},
        {"Daniel Reyes", "daniel.reyes@example.com", "Northwind Logistics", "Operations Manager", "career",
         "Europe/London",
         "Considering the regional director role.\nTends to talk himself out of opportunities.\n"
         "Responds well to concrete evidence from his own track record."},
        {"Priya Shah", "priya.shah@example.com", "Shah Studio", "Founder", "business", "Europe/Berlin",
         "Runs a small design studio.\nWorking on pricing confidence and saying no to scope creep."},
    };
    QStringList clientIds;
    for (const Person &p : people) {
        Client c;
        // Clients get their ids before any meeting is made, so each meeting can point at one
        // through clientIds.
        c.id = state.newId(QStringLiteral("cl"));
        c.name = text(p.name);
        c.email = text(p.email);
        c.company = text(p.company);
        c.roleTitle = text(p.role);
        c.coachingType = text(p.type);
        c.status = QStringLiteral("active");
        c.timezone = text(p.timezone);
        c.notesPrivate = text(p.notes);
        clientIds.append(c.id);
        state.clients.append(c);
    }

    QStringList meetingIds;
    for (const Session &s : sessions()) {
        // Negated because the table counts days back. For example, the fourth session, with
        // daysAgo 14 and hour 10, starts at 10:00 UTC fourteen days before the planting day.
        const QDateTime start = dayAt(now, -s.daysAgo, s.hour);
        Meeting m;
        m.id = state.newId(QStringLiteral("mt"));
        m.title = text(s.title);
        m.clientId = clientIds.at(s.client);
        m.captureMode = QStringLiteral("live");
        m.startsAt = iso(start);
        // An empty template id leaves the meeting without one, and finishProcessing then builds
        // its note with no template.
        if (*s.templateId)
            m.templateId = text(s.templateId);
        // Created at its own start time, so the order of creation matches the timeline.
        m.createdAt = iso(start);
        QList<Segment> segments;
        // Seconds become milliseconds in 64-bit arithmetic: a turn ending at 115 s ends at 115000.
        // Coach turns go on the microphone channel and client turns on the system channel.
        for (const Line &l : s.lines)
            segments.append({state.newId(QStringLiteral("seg")),
                             QString(l.coach ? SpeakerLabel::coach : SpeakerLabel::client),
                             QString(l.coach ? SpeakerLabel::micChannel : SpeakerLabel::systemChannel),
                             l.startSec * 1000LL, l.endSec * 1000LL, text(l.text)});
        // The meeting and its note must be in the state before finishProcessing, which does
        // nothing when either is missing. The note starts in the processing state with only raw
        // notes, and the transcript is stored so the rules have text to read.
        state.meetings.append(m);
        state.notes.insert(m.id, Note{state.newId(QStringLiteral("nt")), m.id, text(s.rawNotes), std::nullopt,
                                      std::nullopt, QString(Note::stateProcessing)});
        state.transcripts.insert(m.id, segments);
        // Writes the enhanced note, summary and feedback, makes the note ready for review, adds
        // the client's commitments and marks the meeting completed.
        state.finishProcessing(m.id, m.templateId);
        // Kept in session order so remember() can name a source meeting by its session index.
        meetingIds.append(m.id);
    }

    // Adds one memory for the client at index client. session is an index into the session table,
    // or negative for a memory with no source meeting. Approved memories get confidence 1.0 and
    // proposed ones 0.7.
    const auto remember = [&](int client, const char *type, const char *content, int session, bool approved) {
        ClientMemory k;
        k.id = state.newId(QStringLiteral("mem"));
        k.clientId = clientIds.at(client);
        k.memoryType = text(type);
        k.content = text(content);
        if (session >= 0)
            k.sourceMeetingId = meetingIds.at(session);
        k.confidence = approved ? 1.0 : 0.7;
        k.status = approved ? QStringLiteral("approved") : QStringLiteral("proposed");
        state.memory.append(k);
    };
    remember(0, "preference", "Prefers a written pre-read before sessions.", -1, true);
    // Session indices count from zero: 3 is the check-in on the Thursday reviews and 6 is the
    // roadmap-time session.
    remember(0, "theme", "Her sense of value has been tied to having the answers; now leading through direction.", 3,
             true);
    remember(0, "strategy", "Protects roadmap mornings by working away from the office with chat closed.", 6, false);
    // Index 1 is the regional director session and 7 is the interview preparation.
    remember(1, "evidence", "Grew into the Leeds night-shift role; uses it as proof he can stretch.", 1, true);
    remember(1, "evidence", "Lowest team turnover in the company: 11% against an average of 24%.", 7, false);
    // Index 2 is the pricing session.
    remember(2, "milestone", "Raised her day rate to 900 after two years of underpricing.", 2, true);

    // Replaces any connections with a single one that is already in the synced state.
    state.connections = {{state.newId(QStringLiteral("cal")), QStringLiteral("google"), QStringLiteral("synced")}};
    // Adds one upcoming event that starts days after the planting day at hour:minute UTC and lasts
    // the given number of minutes. An empty link leaves the event without a meeting URL, and a
    // negative client leaves it unlinked.
    const auto plan = [&](int days, int hour, int minute, int minutes, const char *title, const char *location,
                          const char *link, int client) {
        CalendarEvent e;
        e.id = state.newId(QStringLiteral("ev"));
        e.title = text(title);
        e.location = text(location);
        const QDateTime start = dayAt(now, days, hour, minute);
        e.startsAt = iso(start);
        // For example, 60 minutes from a 09:30 start ends at 10:30 on the same day.
        e.endsAt = iso(start.addSecs(minutes * 60));
        if (*link)
            e.meetingUrl = text(link);
        if (client >= 0)
            e.linkedClientId = clientIds.at(client);
        state.events.append(e);
    };
    // One, two and four days ahead; the third event has neither a link nor a client.
    plan(1, 9, 30, 60, "Coaching: Maya Okafor", "Video call", "https://meet.example.com/maya-okafor", 0);
    plan(2, 15, 0, 60, "Coaching: Daniel Reyes", "Video call", "https://meet.example.com/daniel-reyes", 1);
    plan(4, 11, 0, 30, "Intro call: Sam Patel", "Phone", "", -1);
}

} // namespace cobblewick
