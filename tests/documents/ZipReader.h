#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace pinwick::test {

// A strict reader of the stored archives we write: it walks the local
// headers, the central directory and the end record and notes every field
// that is out of place.
struct ZipEntry {
    QString name;
    QByteArray bytes;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
};

struct ZipReading {
    QList<ZipEntry> entries;
    QStringList faults; // empty for a sound archive
};

ZipReading readZip(const QByteArray& archive);

} // namespace pinwick::test
