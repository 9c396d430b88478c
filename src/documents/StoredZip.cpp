/*
 * Builds the whole archive in memory in the order a ZIP reader expects: each entry's local header,
 * name and bytes, then the central directory, then the end record. A first pass over the entries
 * measures the result and gives up before any output is made, so the later casts to 16 and 32 bits
 * lose nothing. The header fields that an entry's local and central records share are built once,
 * and each local header's offset is noted for the directory.
 */
#include "documents/StoredZip.h"

#include <limits>

namespace pinwick::StoredZip {

namespace {

constexpr std::uint32_t localSignature = 0x04034B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint16_t version = 20;
constexpr std::uint16_t date1980 = 0x0021; // 1 January 1980; the time is 0

void put16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, std::uint32_t value)
{
    out.append(le32(value));
}

// Each slot holds what eight single-bit CRC steps make of one byte value, so crc32 can take a byte
// at a time. For 128, seven plain shifts leave 1, and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> t {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

} // namespace

const std::array<std::uint32_t, 256>& table()
{
    static constexpr std::array<std::uint32_t, 256> t = makeTable();
    return t;
}

std::uint32_t crc32(QByteArrayView bytes)
{
    const auto& t = table();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = (crc >> 8) ^ t[(crc ^ std::uint8_t(byte)) & 0xFF];
    return ~crc;
}

QByteArray le32(std::uint32_t value)
{
    QByteArray out(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
    return out;
}

std::optional<QByteArray> archive(const QList<Entry>& entries)
{
    // All-ones values mark ZIP64 records to a reader, so they are out of bounds too.
    constexpr qint64 max32 = std::numeric_limits<std::uint32_t>::max();
    constexpr qint64 max16 = std::numeric_limits<std::uint16_t>::max();
    if (entries.size() >= max16)
        return std::nullopt;

    qint64 total = 22;
    QList<QByteArray> names;
    names.reserve(entries.size());
    for (const Entry& e : entries) {
        names.append(e.name.toUtf8());
        if (names.last().size() >= max16 || e.bytes.size() >= max32)
            return std::nullopt;
        // Fixed parts of the local (30) and central (46) records, the name in both, and the bytes
        // once. An entry "a.txt" of 10 bytes adds 96, which with the end record's 22 makes 118.
        total += 30 + 46 + 2 * qint64(names.last().size()) + e.bytes.size();
    }
    // Every size and offset, the central directory's included, must fit.
    if (total >= max32)
        return std::nullopt;

    QByteArray out;
    out.reserve(total);
    QList<QByteArray> shared; // bytes 4 to 29 of each local header
    QList<std::uint32_t> offsets;
    shared.reserve(entries.size());
    offsets.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        QByteArray common;
        put16(common, version);
        put16(common, 0); // flags
        put16(common, 0); // stored
        put16(common, 0); // time
        put16(common, date1980);
        put32(common, crc32(e.bytes));
        put32(common, std::uint32_t(e.bytes.size()));
        put32(common, std::uint32_t(e.bytes.size()));
        put16(common, std::uint16_t(names[i].size()));
        put16(common, 0); // extra field

        // Taken before the signature is written, since the directory must point at the signature
        // itself.
        offsets.append(std::uint32_t(out.size()));
        put32(out, localSignature);
        out.append(common);
        out.append(names[i]);
        out.append(e.bytes);
        // Moved only after its last use in the local header; the directory loop reads it from the
        // list.
        shared.append(std::move(common));
    }

    const auto directoryStart = std::uint32_t(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        put32(out, centralSignature);
        put16(out, version); // made by: host 0
        out.append(shared[i]);
        put16(out, 0); // comment
        put16(out, 0); // disk
        put16(out, 0); // internal attributes
        put32(out, 0); // external attributes
        put32(out, offsets[i]);
        out.append(names[i]);
    }
    // Measured before the end record is appended, which is not part of the directory.
    const auto directorySize = std::uint32_t(out.size() - directoryStart);

    put32(out, endSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint16_t(entries.size()));
    put16(out, std::uint16_t(entries.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0); // comment
    return out;
}

} // namespace pinwick::StoredZip
