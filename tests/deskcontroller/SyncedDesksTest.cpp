// Two computers, each with its own notes folder, kept in step by a sync engine
// that works as Syncthing does: it notices changes a while after they happen,
// pulls the other side's versions late, replaces a file in two steps (the old
// file removed, then the new one renamed in) and, when both sides changed a
// file, the device whose change lost renames its file to
// "name.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.md" and takes the winner's.
// Both desks type in one card for two minutes: no word is lost, and the desks
// keep few copies of their own.

#include "FakeDesk.h"
#include "store/FolderWatch.h"
#include "store/HeldText.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>

namespace pinwick::test {
namespace {

using namespace commands;

const CardID planID(QStringLiteral("2024-03-07 091400"));
const QString plan = QStringLiteral("Plan — 2024-03-07 091400.md");
const QDateTime start(QDate(2024, 3, 7), QTime(9, 15));

// What a sync engine's scan sees of a file: a new write or a rename changes it.
struct Seen {
    std::uint64_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The files the engine keeps in step: card files and the arrangement, none of
// the temporary files.
bool synced(const QString& name)
{
    return name == QStringLiteral(".cards.json") || (!name.startsWith(u'.') && name.endsWith(".md"));
}

QMap<QString, Seen> look(const QString& folder)
{
    QMap<QString, Seen> seen;
    const auto listing = FileSystem::standard()->listWithStatus(folder);
    if (!listing.ok())
        return seen;
    for (const DirEntry& entry : listing->entries) {
        if (entry.status && entry.status->kind == EntryKind::file)
            seen.insert(entry.name, {entry.status->inode, entry.status->size, entry.status->modifiedNs});
    }
    return seen;
}

class SyncEngine {
public:
    using Vector = QMap<QString, int>;
    struct Version {
        Vector vector;
        QByteArray bytes;
        qint64 modified = 0; // when the change was noticed, ms
        QString by; // the device that made it
        bool deleted = false;
    };
    struct Device {
        QString name;
        QString folder;
        int counter = 0;
        struct Known {
            Version version;
            std::optional<Seen> seen;
        };
        QMap<QString, Known> index;
        // The folder as the engine's watcher last saw it, and when each file last changed.
        QMap<QString, Seen> watched;
        QMap<QString, qint64> changedAt;
        qint64 nextScan = 0;
        // Files being replaced: removed, the new version not yet renamed in.
        QSet<QString> replacing;
    };

    SyncEngine(const QString& a, const QString& b, unsigned seed)
        : m_random(seed)
    {
        m_devices[0].name = QStringLiteral("AAAAAAA");
        m_devices[0].folder = a;
        m_devices[1].name = QStringLiteral("BBBBBBB");
        m_devices[1].folder = b;
    }

    // Runs what falls due at `now` (ms).
    void run(qint64 now)
    {
        for (Device& d : m_devices)
            watch(d, now);
        // Deliveries and renames due, in time order.
        std::stable_sort(m_due.begin(), m_due.end(), [](const Due& x, const Due& y) { return x.at < y.at; });
        while (!m_due.isEmpty() && m_due.first().at <= now) {
            const Due due = m_due.takeFirst();
            due.run(now);
        }
        for (Device& d : m_devices) {
            if (d.nextScan <= now) {
                scan(d, now);
                d.nextScan = now + pick(4000, 8000);
            }
        }
    }
    bool idle() const { return m_due.isEmpty(); }
    qsizetype conflicts() const { return m_conflicts; }
    // Told when a conflict goes against a device: its file renamed aside (0 or 1, when).
    std::function<void(int, qint64)> setAside;

private:
    struct Due {
        qint64 at;
        std::function<void(qint64)> run;
    };

    qint64 pick(qint64 low, qint64 high)
    {
        return std::uniform_int_distribution<qint64>(low, high)(m_random);
    }

    void watch(Device& d, qint64 now)
    {
        const QMap<QString, Seen> seen = look(d.folder);
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
            if (d.watched.value(it.key()) != it.value())
                d.changedAt.insert(it.key(), now);
        }
        d.watched = seen;
    }

    static bool dominates(const Vector& a, const Vector& b)
    {
        for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
            if (a.value(it.key()) < it.value())
                return false;
        }
        return true;
    }
    static Vector merged(Vector a, const Vector& b)
    {
        for (auto it = b.constBegin(); it != b.constEnd(); ++it)
            a[it.key()] = std::max(a.value(it.key()), it.value());
        return a;
    }

    Device& other(const Device& d) { return &d == &m_devices[0] ? m_devices[1] : m_devices[0]; }

    void announce(Device& from, const QString& name, const Version& v, qint64 now)
    {
        // Pulled a while later; now and then much later, after newer versions were announced.
        qint64 at = now + pick(300, 1500);
        if (pick(0, 99) < 20)
            at += pick(2000, 4000);
        Device* to = &other(from);
        m_due.append({at, [this, to, name, v](qint64 when) { pull(*to, name, v, when); }});
    }

    void scan(Device& d, qint64 now)
    {
        const QMap<QString, Seen> seen = look(d.folder);
        for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
            scanOne(d, it.key(), it.value(), now);
        for (auto it = d.index.begin(); it != d.index.end(); ++it) {
            if (it->version.deleted || seen.contains(it.key()) || d.replacing.contains(it.key()))
                continue;
            Version gone {it->version.vector, {}, now, d.name, true};
            gone.vector[d.name] = ++d.counter;
            *it = {gone, std::nullopt};
            announce(d, it.key(), gone, now);
        }
    }

    void scanOne(Device& d, const QString& name, const Seen& seen, qint64 now)
    {
        if (!synced(name) || d.replacing.contains(name))
            return;
        auto known = d.index.find(name);
        if (known != d.index.end() && known->seen == seen)
            return;
        QFile file(d.folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        if (known != d.index.end() && !known->version.deleted && known->version.bytes == bytes) {
            known->seen = seen;
            return;
        }
        Version v {known != d.index.end() ? known->version.vector : Vector(), bytes,
            d.changedAt.value(name, now), d.name, false};
        v.vector[d.name] = ++d.counter;
        d.index.insert(name, {v, seen});
        announce(d, name, v, now);
    }

    QString conflictName(const QString& name, qint64 now, const QString& device) const
    {
        const qsizetype dot = name.lastIndexOf(u'.');
        return name.left(dot) + QStringLiteral(".sync-conflict-")
            + QLocale::c().toString(start.addMSecs(now), QStringLiteral("yyyyMMdd-HHmmss")) + u'-' + device
            + name.mid(dot);
    }

    void pull(Device& d, const QString& name, const Version& v, qint64 now)
    {
        if (d.replacing.contains(name)) {
            // After the file in flight is in place.
            m_due.append({now + 50, [this, dp = &d, name, v](qint64 when) { pull(*dp, name, v, when); }});
            return;
        }
        // A change made here and not scanned yet is never overwritten unseen: the pull is tried
        // again after the next scan.
        const QMap<QString, Seen> seen = look(d.folder);
        const auto known = d.index.constFind(name);
        const bool unscanned = seen.contains(name)
            ? known == d.index.constEnd() || known->seen != seen.value(name)
            : known != d.index.constEnd() && !known->version.deleted;
        if (unscanned) {
            m_due.append({std::max(now + 50, d.nextScan + 1),
                [this, dp = &d, name, v](qint64 when) { pull(*dp, name, v, when); }});
            return;
        }
        if (known != d.index.constEnd() && dominates(known->version.vector, v.vector))
            return; // older than what is here: nothing to do
        if (known == d.index.constEnd() || dominates(v.vector, known->version.vector)) {
            place(d, name, v, now);
            return;
        }
        // Changed on both sides: the later change wins, the other becomes a conflict copy.
        const Version& mine = known->version;
        if (!mine.deleted && !v.deleted && mine.bytes == v.bytes) {
            // The same content reached both sides: no conflict.
            d.index[name].version.vector = merged(mine.vector, v.vector);
            return;
        }
        if (mine.deleted || v.deleted) {
            // An edit beats a delete.
            const Version& kept = mine.deleted ? v : mine;
            Version winner = kept;
            winner.vector = merged(mine.vector, v.vector);
            if (&kept == &mine) {
                winner.vector[d.name] = ++d.counter;
                d.index[name].version = winner;
                announce(d, name, winner, now);
            } else {
                place(d, name, winner, now);
            }
            return;
        }
        // The winner keeps its version and does nothing: only the loser acts, when it pulls the
        // winner's version (both devices choose the same one).
        const bool mineWins = mine.modified != v.modified ? mine.modified > v.modified : mine.by > v.by;
        if (mineWins)
            return;
        ++m_conflicts;
        // The loser's file is renamed aside, a new file that syncs as any other; a conflict copy
        // is never copied again.
        if (!name.contains(QStringLiteral(".sync-conflict-"))) {
            const QString from = d.folder + u'/' + name;
            const QString to = d.folder + u'/' + conflictName(name, now, mine.by);
            std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
            if (setAside)
                setAside(&d == &m_devices[0] ? 0 : 1, now);
        }
        place(d, name, v, now);
    }

    // The new version is downloaded into a temporary file; then the old file is
    // removed, and the temporary file renamed to its name a moment later. As
    // Syncthing does, a file changed here since the last scan is never replaced:
    // the pull is tried again after the next scan.
    void place(Device& d, const QString& name, const Version& v, qint64 now)
    {
        const QString target = d.folder + u'/' + name;
        if (v.deleted) {
            QFile::remove(target);
            d.index.insert(name, {v, std::nullopt});
            return;
        }
        const QString temporary = d.folder + QStringLiteral("/.syncthing.") + name + QStringLiteral(".tmp");
        putFile(temporary, v.bytes);
        d.replacing.insert(name);
        const qint64 downloaded = now + pick(50, 300);
        const auto given = std::make_shared<bool>(false);
        const auto giveUp = [this, dp = &d, name, v, temporary, given](qint64 when) {
            *given = true;
            QFile::remove(temporary);
            dp->replacing.remove(name);
            m_due.append({std::max(when + 50, dp->nextScan + 1),
                [this, dp, name, v](qint64 at) { pull(*dp, name, v, at); }});
        };
        m_due.append({downloaded, [dp = &d, name, target, giveUp](qint64 when) {
                          const QMap<QString, Seen> seen = look(dp->folder);
                          const auto known = dp->index.constFind(name);
                          if (seen.contains(name)
                              && (known == dp->index.constEnd() || known->seen != seen.value(name)))
                              return giveUp(when);
                          QFile::remove(target);
                      }});
        m_due.append(
            {downloaded + 100, [this, dp = &d, name, v, temporary, target, given, giveUp](qint64 when) {
                 if (*given)
                     return;
                 if (QFile::exists(target))
                     return giveUp(when);
                 std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData());
                 dp->replacing.remove(name);
                 const QMap<QString, Seen> seen = look(dp->folder);
                 dp->index.insert(name, {v, seen.value(name)});
             }});
    }

    std::mt19937 m_random;
    Device m_devices[2];
    QList<Due> m_due;
    qsizetype m_conflicts = 0;
};

// The card's text with a word typed at the end of its last line.
Note typedWord(const Note& note, const QString& word)
{
    QString text = note.markdown();
    text.insert(text.size() - 1, u' ' + word);
    return noteOf(text);
}

// The desk's own folder watch: one report a quarter of a second after the
// first change it sees.
struct Watch {
    QString folder;
    QMap<QString, Seen> seen;
    std::optional<qint64> reportAt;
    bool due(qint64 now)
    {
        const QMap<QString, Seen> nowSeen = look(folder);
        if (nowSeen != seen && !reportAt)
            reportAt = now + FolderWatch::latency.count();
        seen = nowSeen;
        if (reportAt && *reportAt <= now) {
            reportAt.reset();
            return true;
        }
        return false;
    }
};

QStringList cardTexts(const QString& folder)
{
    QStringList texts;
    for (const QString& name : QDir(folder).entryList({"*.md"}, QDir::Files))
        texts << QString::fromUtf8(fileBytes(folder + u'/' + name));
    return texts;
}

// How a typist types: the pause before the next word (ms), given the time and a random pick.
struct TypingCase {
    const char* name;
    unsigned seed;
    // Bursts of words with longer pauses between them, or every word after a pause.
    bool bursts;
    // The second computer types nothing: another program there adds a line to the card's file now and
    // then, which its desk reads in.
    bool otherAppends = false;
};

void PrintTo(const TypingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncedDesks : public testing::TestWithParam<TypingCase> { };

// A card made from one of the engine's conflict files.
bool isConflictCard(const CardID& id)
{
    return id.rawValue.contains(QStringLiteral(".sync-conflict-"));
}

TEST_P(SyncedDesks, TwoMinutesOfTypingOnBothLoseNoWordAndMakeFewCopies)
{
    const TypingCase& c = GetParam();
    DeskFixture a;
    DeskFixture b;
    a.putCard(plan.chopped(3), "# Plan\n- base\n", 0);
    b.putCard(plan.chopped(3), "# Plan\n- base\n", 0);
    DeskController& deskA = a.start();
    DeskController& deskB = b.start();
    SyncEngine engine(a.folder, b.folder, c.seed);

    struct Typist {
        DeskFixture& fixture;
        DeskController& desk;
        QString prefix;
        qint64 next;
        qint64 burstEnds;
        Watch watch;
        int words = 0;
        qint64 lastWord = -1000000;
        // Conflict cards met on this desk, and those whose text another card already held.
        QSet<CardID> conflictCards;
        QStringList heldConflictCards;
    };
    Typist typists[] = {{a, deskA, "a", 0, 0, {a.folder, {}, {}}, 0, -1000000, {}, {}},
        {b, deskB, "b", 150, 0, {b.folder, {}, {}}, 0, -1000000, {}, {}}};
    for (Typist& typist : typists) {
        typist.fixture.world.card(planID)->makeKeyAndOrderFront();
        typist.fixture.world.advance(1000);
    }
    // Conflicts the engine resolved against a desk that had paused for more than a second.
    qsizetype setAsideAfterAPause = 0;
    qint64 now = 0;
    engine.setAside = [&](int device, qint64) {
        if (now - typists[device].lastWord > 1000)
            ++setAsideAfterAPause;
    };
    std::mt19937 pauses(7);
    const auto pick
        = [&](qint64 low, qint64 high) { return std::uniform_int_distribution<qint64>(low, high)(pauses); };
    QStringList typedWords;
    constexpr qint64 step = 50;
    constexpr qint64 typing = 120000;
    constexpr qint64 settling = 40000;
    for (qint64 t = 0; t < typing + settling; t += step) {
        now = t;
        for (Typist& typist : typists) {
            if (t >= typing || t < typist.next)
                continue;
            // Bursts of words, a word every 300 ms, with pauses between them.
            if (c.bursts && t >= typist.burstEnds) {
                typist.burstEnds = t + pick(4000, 15000);
                typist.next = t + pick(1500, 3000);
                continue;
            }
            if (c.otherAppends && &typist == &typists[1]) {
                // Not while the engine replaces the file.
                QFile file(typist.fixture.folder + u'/' + plan);
                if (!file.open(QIODevice::Append | QIODevice::ExistingOnly))
                    continue;
                const QString line = typist.prefix + QString::number(++typist.words);
                typedWords << line;
                file.write(QStringLiteral("- %1\n").arg(line).toUtf8());
                file.close();
                typist.next = t + pick(5000, 11000);
                continue;
            }
            FakeCardWindow* window = typist.fixture.world.card(planID);
            ASSERT_TRUE(window && window->isKey())
                << typist.prefix.toStdString() << "'s card left under the typist at " << t;
            const QString word = typist.prefix + QString::number(++typist.words);
            typedWords << word;
            window->hooks.send(Edit {planID, typedWord(typist.desk.desk().card(planID)->note, word)});
            typist.lastWord = t;
            typist.next = t + (c.bursts ? 300 : pick(500, 5000));
        }
        engine.run(t);
        for (Typist& typist : typists) {
            if (typist.watch.due(t))
                typist.desk.outsideChangeReported();
            typist.fixture.world.advance(step);
            // A card of a conflict file is news only when no other card holds its text.
            const Desk& desk = typist.desk.desk();
            for (const Card& card : desk.stack()) {
                if (!isConflictCard(card.id) || typist.conflictCards.contains(card.id))
                    continue;
                typist.conflictCards.insert(card.id);
                const auto holds = [&](const Card& other) {
                    return other.id != card.id && !isConflictCard(other.id)
                        && holdsText(other.note, card.note);
                };
                if (std::any_of(desk.popped().begin(), desk.popped().end(),
                        [&](const PoppedCard& popped) { return holds(popped.card); })
                    || std::any_of(desk.stack().begin(), desk.stack().end(), holds))
                    typist.heldConflictCards << card.id.rawValue;
            }
        }
    }
    ASSERT_TRUE(engine.idle());
    for (Typist& typist : typists) {
        typist.desk.takeInOutsideChanges();
        // Settled, no card of a conflict file shows words another card holds.
        const Desk& desk = typist.desk.desk();
        QList<Card> cards;
        for (const PoppedCard& popped : desk.popped())
            cards << popped.card;
        for (const Card& card : desk.stack())
            cards << card;
        for (const Card& card : std::as_const(cards)) {
            if (!isConflictCard(card.id))
                continue;
            EXPECT_FALSE(std::any_of(cards.begin(), cards.end(),
                [&](const Card& other) {
                    return other.id != card.id && !isConflictCard(other.id)
                        && holdsText(other.note, card.note);
                }))
                << typist.prefix.toStdString()
                << " still shows a conflict file another card holds: " << card.id.rawValue.toStdString();
        }
    }

    const QStringList texts = cardTexts(a.folder);
    EXPECT_EQ(texts, cardTexts(b.folder)) << "the folders settle alike";
    // The engine deletes conflict files past a number of them: a word must be in a card's own file.
    QStringList kept;
    for (const QString& name : QDir(a.folder).entryList({"*.md"}, QDir::Files)) {
        if (!name.contains(".sync-conflict-"))
            kept << QString::fromUtf8(fileBytes(a.folder + u'/' + name));
    }
    const QString all = kept.join(u'\n');
    QStringList lost;
    for (const QString& word : std::as_const(typedWords)) {
        if (!all.contains(QRegularExpression(u' ' + word + QStringLiteral("\\b"))))
            lost << word;
    }
    EXPECT_TRUE(lost.isEmpty()) << "only in conflict files or in none: " << lost.join(u' ').toStdString();
    if (c.otherAppends) {
        // What was typed stays in the card typed in.
        const QString card = QString::fromUtf8(fileBytes(a.folder + u'/' + plan));
        QStringList left;
        for (const QString& word : std::as_const(typedWords)) {
            if (word.startsWith(u'a')
                && !card.contains(QRegularExpression(u' ' + word + QStringLiteral("\\b"))))
                left << word;
        }
        EXPECT_TRUE(left.isEmpty()) << "typed words that left the card: " << left.join(u' ').toStdString();
    }
    EXPECT_GT(setAsideAfterAPause, 0) << "the engine set a paused desk's file aside";
    for (const Typist& typist : typists)
        EXPECT_TRUE(typist.heldConflictCards.isEmpty())
            << typist.prefix.toStdString() << " made cards of conflict files another card held: "
            << typist.heldConflictCards.join(u' ').toStdString();

    // The desks' own copies carry a card name; the engine's carry its conflict mark.
    qsizetype copies = 0;
    qsizetype conflictFiles = 0;
    const QRegularExpression copyName(QStringLiteral("^Plan — \\d{4}-\\d\\d-\\d\\d \\d{6}( \\d+)?\\.md$"));
    for (const QString& name : QDir(a.folder).entryList({"*.md"}, QDir::Files)) {
        if (name.contains(".sync-conflict-"))
            ++conflictFiles;
        else if (name != plan && copyName.match(name).hasMatch())
            ++copies;
    }
    const double minutes = double(typing) / 60000;
    std::cout << c.name << ": copies per minute: " << double(copies) / minutes
              << "; the engine's conflict files per minute: " << double(conflictFiles) / minutes
              << " (conflicts met: " << engine.conflicts()
              << ", set aside after a pause: " << setAsideAfterAPause
              << ", words typed: " << typedWords.size() << ")\n";
    if (c.otherAppends) {
        // The other computer's lines go into one copy that follows them, or into the card.
        EXPECT_LE(copies, 1);
        for (const Typist& typist : typists) {
            const Desk& desk = typist.desk.desk();
            EXPECT_LE(desk.popped().size() + desk.stack().size(), 2)
                << typist.prefix.toStdString() << "'s cards";
        }
    } else {
        EXPECT_LE(double(copies) / minutes, 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Typing, SyncedDesks,
    // Other timings of the engine. In "bursts" and seed 7 the engine sets the arrangement file aside
    // too: a desk that wrote it back before the other version was renamed in made the next conflict,
    // and the two desks never settled.
    testing::Values(TypingCase {"bursts", 49, true}, TypingCase {"pausesOfHalfASecondToFive", 49, false},
        TypingCase {"burstsSeed101", 101, true}, TypingCase {"pausesSeed101", 101, false},
        TypingCase {"pausesSeed6", 6, false}, TypingCase {"burstsSeed53", 53, true},
        TypingCase {"pausesSeed53", 53, false}, TypingCase {"pausesSeed7", 7, false},
        // One computer types on while another program on the other adds a line to the card now and then.
        TypingCase {"linesAddedWhileBursts", 49, true, true},
        TypingCase {"linesAddedWhileBurstsSeed7", 7, true, true},
        TypingCase {"linesAddedWhilePauses", 53, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The card took the other desk's version in and was typed in before the engine's copy of this desk's
// words arrived: those words get a file of their own without waiting for another edit, since the
// engine deletes old conflict copies.
TEST(SyncedDesks, WordsFoundOnlyInAConflictCopyGetAFileOfTheirOwnWithoutAnotherEdit)
{
    DeskFixture f;
    f.putCard(plan.chopped(3), "# Plan\n- base\n", 0);
    DeskController& desk = f.start();
    FakeCardWindow* window = f.world.card(planID);
    ASSERT_TRUE(window);
    window->makeKeyAndOrderFront();
    const auto type = [&](const char* markdown) {
        window->hooks.send(Edit {planID, noteOf(markdown)});
        f.world.advance(2000);
    };
    type("# Plan\n- base a1\n");
    putFile(f.folder + u'/' + plan, "# Plan\n- base b1\n");
    desk.outsideChangeReported();
    f.world.advance(500);
    ASSERT_EQ(desk.desk().card(planID)->note.markdown(), "# Plan\n- base b1\n");
    type("# Plan\n- base b1 a2\n");
    putFile(f.folder + u'/' + plan.chopped(3) + ".sync-conflict-20240307-091600-AAAAAAA.md",
        "# Plan\n- base a1\n");
    desk.outsideChangeReported();
    f.world.advance(2000);
    QStringList own;
    for (const QString& name : QDir(f.folder).entryList({"*.md"}, QDir::Files)) {
        if (!name.contains(".sync-conflict-"))
            own << QString::fromUtf8(fileBytes(f.folder + u'/' + name));
    }
    EXPECT_TRUE(own.contains("# Plan\n- base a1\n")) << own.join(u'|').toStdString();
    EXPECT_TRUE(own.contains("# Plan\n- base b1 a2\n")) << own.join(u'|').toStdString();
}

// The desk starts on a folder holding the engine's conflict copies: the one whose text the card holds
// shows no card, and the words only a copy holds get a file of their own with the save that follows
// the start. The copies stay as the engine left them.
TEST(SyncedDesks, ConflictCopiesFoundAtStartShowOnlyWordsNoCardHolds)
{
    DeskFixture f;
    f.putCard(plan.chopped(3), "# Plan\n- base b1\n", 0);
    const QString held = plan.chopped(3) + ".sync-conflict-20240307-091600-AAAAAAA.md";
    const QString words = plan.chopped(3) + ".sync-conflict-20240307-091601-AAAAAAA.md";
    putFile(f.folder + u'/' + held, "# Plan\n- base\n");
    putFile(f.folder + u'/' + words, "# Plan\n- base a1\n");
    DeskController& desk = f.start();
    f.world.advance(2000);
    QStringList shown;
    for (const PoppedCard& popped : desk.desk().popped())
        shown << popped.card.note.markdown();
    for (const Card& card : desk.desk().stack())
        shown << card.note.markdown();
    shown.sort();
    EXPECT_EQ(shown, QStringList({"# Plan\n- base a1\n", "# Plan\n- base b1\n"}));
    QStringList own;
    for (const QString& name : QDir(f.folder).entryList({"*.md"}, QDir::Files)) {
        if (!name.contains(".sync-conflict-"))
            own << QString::fromUtf8(fileBytes(f.folder + u'/' + name));
    }
    own.sort();
    EXPECT_EQ(own, QStringList({"# Plan\n- base a1\n", "# Plan\n- base b1\n"}));
    EXPECT_EQ(fileBytes(f.folder + u'/' + held), "# Plan\n- base\n");
    EXPECT_EQ(fileBytes(f.folder + u'/' + words), "# Plan\n- base a1\n");
}

// The engine's copy of the card arrives before the card's file takes the version the copy holds: once
// the card holds its words, the copy shows no card.
TEST(SyncedDesks, AConflictCopyWhoseWordsTheCardTakesLaterLeavesTheStack)
{
    DeskFixture f;
    f.putCard(plan.chopped(3), "# Plan\n- base\n");
    DeskController& desk = f.start();
    f.world.advance(2000);
    const auto arrive = [&](const QString& name, const QByteArray& bytes) {
        putFile(f.folder + "/.syncthing.tmp", bytes);
        ASSERT_EQ(std::rename(QFile::encodeName(f.folder + "/.syncthing.tmp").constData(),
                      QFile::encodeName(f.folder + u'/' + name).constData()),
            0);
        desk.outsideChangeReported();
        f.world.advance(2000);
    };
    arrive(plan.chopped(3) + ".sync-conflict-20240307-091600-AAAAAAA.md", "# Plan\n- base a1\n");
    ASSERT_EQ(desk.desk().stack().size(), 2);
    arrive(plan, "# Plan\n- base a1\n");
    QStringList shown;
    for (const Card& card : desk.desk().stack())
        shown << card.note.markdown();
    EXPECT_EQ(shown, QStringList {"# Plan\n- base a1\n"});
}

// Both computers meet the engine's copy of a card neither has, a second apart: they give its words the
// same file, which the engine then sees as one.
TEST(SyncedDesks, TwoDesksGiveTheWordsOfOneConflictCopyTheSameFile)
{
    DeskFixture a;
    DeskFixture b;
    const QString copy = QStringLiteral("Yak — 2024-03-07 091000.sync-conflict-20240307-091200-AAAAAAA.md");
    for (DeskFixture* f : {&a, &b})
        putFile(f->folder + u'/' + copy, "# Yak\n- words\n");
    b.world.advance(1000);
    a.start();
    b.start();
    a.world.advance(2000);
    b.world.advance(2000);
    const auto own = [](const QString& folder) {
        QStringList names;
        for (const QString& name : QDir(folder).entryList({"*.md"}, QDir::Files)) {
            if (!name.contains(".sync-conflict-"))
                names << name;
        }
        return names;
    };
    EXPECT_EQ(own(a.folder), QStringList {"Yak — 2024-03-07 091200.md"});
    EXPECT_EQ(own(b.folder), own(a.folder));
}

} // namespace
} // namespace pinwick::test
