// Saves edits and title changes to the cards of a notes folder in a loop,
// until it is killed. Usage: store_crash_child FOLDER FIRST_VERSION
#include "store/Library.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace pinwick;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    qint64 version = QByteArray(argv[2]).toLongLong();
    Library library(folder, {});
    Desk desk = library.load(GridShape::standard);
    QList<CardID> ids;
    for (const PoppedCard& p : desk.popped())
        ids.append(p.card.id);
    for (const Card& c : desk.stack())
        ids.append(c.id);
    if (ids.isEmpty())
        return 65;
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 k = 0;; ++k, ++version) {
        const CardID& id = ids[k % ids.size()];
        // The title flips too, so that saves rename as well as write.
        const QString title
            = QStringLiteral("Card %1 %2").arg(id.rawValue.right(2), version % 2 ? u"a" : u"b");
        desk.apply(commands::Edit {
            id, Note {title, Note::bodyLines(QStringList {QStringLiteral("- version %1").arg(version)})}});
        if (k % 3 == 0)
            desk.apply(commands::FlipStack {Direction::next});
        library.save(desk);
    }
}
