#pragma once

// A notes folder holding one card, "Plan", read and saved by a store whose
// clock stands still: the start of the tests that change the folder behind it.

#include "store/Library.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

namespace pinwick::test {

inline const QDateTime t0(QDate(2024, 3, 7), QTime(9, 15, 0));
inline const CardID planID(QStringLiteral("2024-03-07 091500"));
inline const QString plan = QStringLiteral("Plan — 2024-03-07 091500.md");

inline Note note(const QStringList& lines, const QString& header = QStringLiteral("Plan"))
{
    return Note {header, Note::bodyLines(lines)};
}

inline QByteArray bytes(const Note& n)
{
    return n.markdown().toUtf8();
}

inline const Note asRead = note({"- one"});
inline const Note typed = note({"- one", "- typed"});
inline const Note theirs = note({"- one", "- theirs"});

class PlanFolder : public testing::Test {
protected:
    void SetUp() override
    {
        clockMs = 0;
        QDir().mkpath(folder + "/Archive");
        putFile(at(plan), bytes(asRead));
        lib = std::make_unique<Library>(
            folder, Library::Options {false, fs, [this] { return t0.addMSecs(clockMs); }});
        desk = lib->load(GridShape::standard);
        ASSERT_TRUE(lib->save(desk));
        ASSERT_FALSE(lib->changedOutside()) << "a save of our own is no outside change";
    }
    QString at(const QString& name) const { return folder + u'/' + name; }
    // Takes in what the store met since the last call, as the desk controller does.
    void takeNews()
    {
        const Library::OutsideNews news = lib->takeNews();
        for (const auto& [from, to] : news.renamed) {
            const Note n = desk.card(from)->note;
            desk.apply(commands::Delete {from});
            desk.apply(commands::Restore {{ReturningCard {to, n, std::nullopt, std::nullopt}}});
        }
        for (const CardID& id : news.left)
            desk.apply(commands::Delete {id});
        for (const auto& [id, n] : news.followed)
            desk.apply(commands::Edit {id, n});
        if (!news.kept.isEmpty())
            desk.apply(commands::Restore {news.kept, true});
    }
    // Every card file below the folder, by relative path.
    QMap<QString, QByteArray> cardFiles() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& path : treeOf(folder)) {
            if (path.endsWith(".md"))
                files.insert(path, fileBytes(at(path)));
        }
        return files;
    }

    QString folder = makeFolder("plan") + "/Pinwick";
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    // The store's clock, standing still unless a test moves it.
    qint64 clockMs = 0;
    std::unique_ptr<Library> lib;
    Desk desk;
    LogCatcher log;
};

} // namespace pinwick::test
