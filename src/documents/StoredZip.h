#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// A ZIP archive whose entries are stored, not compressed, and dated
// 1 January 1980, so that equal entries always give equal bytes.
namespace pinwick::StoredZip {

struct Entry {
    QString name; // the path inside the archive
    QByteArray bytes;
};

// The archive of the entries, in order; nothing when it would pass the
// limits of a ZIP without ZIP64 records (65535 entries, 4 GiB).
std::optional<QByteArray> archive(const QList<Entry>& entries);

// CRC-32 as ZIP uses it (reflected 0xEDB88320); "" gives 0.
std::uint32_t crc32(QByteArrayView bytes);
const std::array<std::uint32_t, 256>& table();
// Four bytes, least significant first.
QByteArray le32(std::uint32_t value);

} // namespace pinwick::StoredZip
