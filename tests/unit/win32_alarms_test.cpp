// The alarms' one waitable timer on Windows (plain data, so it runs on
// every build): it is set again only when the earliest due time changes,
// a ring silences what was due by then, and due times become the relative
// 100 ns units SetWaitableTimer takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "win32_alarms.h"

namespace {

// One change to the alarms, and what the shared timer must do after it:
// ring at a time, be cancelled (kNever), or nothing (stay as it is). Alarm
// 0 is the UI thread's sleep's own deadline; the timers' alarms follow.
struct Change {
    enum Kind { Set, Rang, Woken, Remove } kind;
    int alarm;     // Set, Remove
    TMicros when;  // Set: the due time; Rang: the time the ring is seen at
    std::optional<TMicros> timer;
};

struct Story {
    const char* what;
    int alarms;  // added first, numbered from 0
    std::vector<Change> changes;
};

// Rang: the sleep ended on the timer's ring; Woken: on anything else.
const Change::Kind Set = Change::Set, Rang = Change::Rang, Woken = Change::Woken, Remove = Change::Remove;
const std::optional<TMicros> Stays = std::nullopt;

const Story kStories[] = {
    {"a step armed on an idle timer sets it",
     2, {{Set, 1, 10'000, 10'000}}},
    {"an earlier due time sets it again, a later one does not",
     4, {{Set, 1, 10'000, 10'000}, {Set, 2, 4'000, 4'000}, {Set, 3, 6'000'000, Stays}, {Set, 1, 9'000, Stays}}},
    {"the same due time again asks nothing",
     2, {{Set, 1, 10'000, 10'000}, {Set, 1, 10'000, Stays}}},
    {"silencing the alarm it waits for moves it to the next",
     3, {{Set, 1, 10'000, 10'000}, {Set, 2, 20'000, Stays}, {Set, 1, kNever, 20'000}}},
    {"silencing the last alarm cancels it",
     3, {{Set, 1, 10'000, 10'000}, {Set, 2, kNever, Stays}, {Set, 1, kNever, kNever}}},
    {"silencing an alarm it does not wait for asks nothing",
     3, {{Set, 1, 10'000, 10'000}, {Set, 2, 20'000, Stays}, {Set, 2, kNever, Stays}}},
    {"sleeping until a step whose alarm is set asks nothing",
     2, {{Set, 1, 10'000, 10'000}, {Set, 0, 10'000, Stays}, {Rang, 0, 10'400, Stays}}},
    {"a ring with nothing after it leaves it idle",
     2, {{Set, 1, 10'000, 10'000}, {Rang, 0, 10'400, Stays}}},
    {"a ring silences what was due and sets it for the next",
     4, {{Set, 1, 10'000, 10'000}, {Set, 2, 10'300, Stays}, {Set, 3, 60'000, Stays}, {Rang, 0, 10'500, 60'000}}},
    {"a step's ring with the frame's deadline ahead leaves it idle",
     2, {{Set, 0, 16'000, 16'000}, {Set, 1, 10'000, 10'000}, {Rang, 0, 10'300, Stays}}},
    {"a sleep woken early drops its deadline",
     2, {{Set, 1, 30'000, 30'000}, {Set, 0, 16'000, 16'000}, {Woken, 0, 0, 30'000}}},
    {"a sleep woken early with no alarm left cancels it",
     2, {{Set, 0, 16'000, 16'000}, {Woken, 0, 0, kNever}}},
    {"a rung alarm stays silent: the next step's arming sets it again",
     2, {{Set, 1, 10'000, 10'000}, {Rang, 0, 10'400, Stays}, {Set, 1, 21'000, 21'000}}},
    {"a ring seen before its due time sets it again for that time",
     2, {{Set, 1, 10'000, 10'000}, {Rang, 0, 9'990, 10'000}}},
    {"after a ring an alarm due later than before still sets it",
     3, {{Set, 1, 10'000, 10'000}, {Rang, 0, 10'000, Stays}, {Set, 2, 30'000, 30'000}}},
    {"a removed alarm's due time no longer counts",
     3, {{Set, 1, 10'000, 10'000}, {Set, 2, 20'000, Stays}, {Remove, 1, 0, 20'000}}},
};

std::string Shown(std::optional<TMicros> t) {
    if (!t) return "stays";
    if (*t == kNever) return "cancelled";
    return "set for " + std::to_string(*t);
}

TEST(Win32AlarmTimes, SetAgainOnlyWhenTheEarliestDueTimeChanges) {
    for (const Story& story : kStories) {
        TWin32AlarmTimes times;
        for (int i = 0; i < story.alarms; ++i) ASSERT_EQ(times.Add(), i) << story.what;
        for (std::size_t i = 0; i < story.changes.size(); ++i) {
            const Change& c = story.changes[i];
            std::optional<TMicros> timer;
            switch (c.kind) {
                case Change::Set: timer = times.Set(c.alarm, c.when); break;
                case Change::Rang: timer = times.SleepEnded(0, c.when); break;
                case Change::Woken: timer = times.SleepEnded(0, std::nullopt); break;
                case Change::Remove: timer = times.Remove(c.alarm); break;
            }
            EXPECT_EQ(Shown(timer), Shown(c.timer)) << story.what << ", change " << i + 1;
        }
    }
}

TEST(Win32AlarmTimes, ARemovedAlarmsNumberIsGivenOutAgainSilent) {
    TWin32AlarmTimes times;
    int first = times.Add();
    int second = times.Add();
    times.Set(second, 5'000);
    EXPECT_EQ(Shown(times.Remove(second)), Shown(kNever));
    EXPECT_EQ(times.Add(), second);
    EXPECT_EQ(times.Armed(), kNever);  // the new alarm is silent
    EXPECT_EQ(Shown(times.Set(first, 8'000)), Shown(8'000));
}

TEST(Win32AlarmTimes, DueTimesBecomeRelativeHundredsOfNanoseconds) {
    struct Case {
        TMicros due, now;
        long long expected;
    };
    const Case cases[] = {
        {10'010'000, 10'000'000, -100'000},  // 10 ms ahead
        {1'000'001, 1'000'000, -10},         // 1 microsecond ahead
        {1'000'000, 1'000'000, -1},          // due now: at once, never 0 (an absolute time)
        {999'000, 1'000'000, -1},            // already past: at once
        {3'600'000'000, 0, -36'000'000'000},  // an hour ahead
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32RelativeDueTime(c.due, c.now), c.expected) << c.due << " seen at " << c.now;
}

}  // namespace
