/*
 * Reads a ZIP archive strictly and lists what is wrong with it. It starts from the end record,
 * walks the local headers from the first byte to the central directory, then walks the directory
 * and compares it with what the local headers said. A wrong value is noted in faults and reading
 * goes on; a missing record or header, or an entry that runs past the end, stops it, as later
 * offsets would mean nothing. The result then holds the entries read so far.
 */
#include "ZipReader.h"

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace pinwick::test {

namespace {

// Keeps a reference, so the archive must outlive it. u16 and u32 do not check their range; call
// has() first.
class Cursor {
public:
    explicit Cursor(const QByteArray& bytes)
        : m_bytes(bytes)
    { }
    // Offsets are 64-bit, so sums of 32-bit fields from the archive cannot overflow.
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at + count <= m_bytes.size(); }
    std::uint16_t u16(qint64 at) const
    {
        // The bytes go through uint8_t because char may be signed: 0xFF would become -1 and set
        // the upper bits too.
        return std::uint16_t(std::uint8_t(m_bytes[at]) | std::uint8_t(m_bytes[at + 1]) << 8);
    }
    std::uint32_t u32(qint64 at) const { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; }
    QByteArray slice(qint64 at, qint64 count) const { return m_bytes.mid(at, count); }

private:
    const QByteArray& m_bytes;
};

struct Local {
    QByteArray common; // bytes 4 to 29, shared with the central header
    QString name;
    QByteArray bytes;
};

} // namespace

ZipReading readZip(const QByteArray& archive)
{
    ZipReading r;
    const Cursor c(archive);
    auto fault = [&](const QString& what) { r.faults.append(what); };

    // The end record sits at the very end: we write no comment.
    const qint64 end = archive.size() - 22;
    // An archive shorter than 22 bytes makes end negative, which has() turns down before a byte is
    // read.
    if (!c.has(end, 22) || c.u32(end) != 0x06054B50) {
        fault(u"no end record in the last 22 bytes"_s);
        return r;
    }
    if (c.u16(end + 4) != 0 || c.u16(end + 6) != 0)
        fault(u"end record names another disk"_s);
    const int count = c.u16(end + 8);
    if (c.u16(end + 10) != count)
        fault(u"entry counts differ in the end record"_s);
    const qint64 directorySize = c.u32(end + 12);
    const qint64 directoryStart = c.u32(end + 16);
    if (c.u16(end + 20) != 0)
        fault(u"archive comment"_s);
    if (directoryStart + directorySize != end)
        fault(u"central directory does not end where the end record starts"_s);

    // Local headers, one after the other from the start.
    QList<Local> locals;
    QList<qint64> localOffsets;
    qint64 at = 0;
    while (at < directoryStart) {
        if (!c.has(at, 30) || c.u32(at) != 0x04034B50) {
            fault(u"no local header at %1"_s.arg(at));
            return r;
        }
        Local l;
        // These 26 bytes run from the version needed to the extra length. The central header has
        // them two bytes later, after its field for the version made by.
        l.common = c.slice(at + 4, 26);
        if (c.u16(at + 4) != 20)
            fault(u"version needed is not 2.0 at %1"_s.arg(at));
        if (c.u16(at + 6) != 0)
            fault(u"flags set at %1"_s.arg(at));
        if (c.u16(at + 8) != 0)
            fault(u"entry at %1 is not stored"_s.arg(at));
        const std::uint32_t crc = c.u32(at + 14);
        const qint64 packed = c.u32(at + 18);
        const qint64 size = c.u32(at + 22);
        const int nameLength = c.u16(at + 26);
        const int extra = c.u16(at + 28);
        if (packed != size)
            fault(u"stored entry at %1 has two sizes"_s.arg(at));
        // Checked before the slices, because mid() would quietly shorten a range that runs past
        // the end.
        if (!c.has(at + 30, nameLength + extra + size)) {
            fault(u"entry at %1 runs past the archive"_s.arg(at));
            return r;
        }
        l.name = QString::fromUtf8(c.slice(at + 30, nameLength));
        l.bytes = c.slice(at + 30 + nameLength + extra, size);
        const auto actual = std::uint32_t(
            ::crc32(0, reinterpret_cast<const Bytef*>(l.bytes.constData()), uInt(l.bytes.size())));
        if (actual != crc)
            fault(u"CRC of %1 is wrong"_s.arg(l.name));
        r.entries.append({l.name, l.bytes, c.u16(at + 10), c.u16(at + 12)});
        localOffsets.append(at);
        locals.append(l);
        // This moves on by at least 30 bytes, so the loop ends.
        at += 30 + nameLength + extra + size;
    }
    if (at != directoryStart)
        fault(u"local entries end at %1, the directory starts at %2"_s.arg(at).arg(directoryStart));
    if (locals.size() != count)
        fault(u"%1 local entries, the end record says %2"_s.arg(locals.size()).arg(count));

    // The central directory: one header per entry, in the same order.
    at = directoryStart;
    for (int i = 0; i < count; ++i) {
        if (!c.has(at, 46) || c.u32(at) != 0x02014B50) {
            fault(u"no central header %1"_s.arg(i));
            return r;
        }
        if (c.u16(at + 4) != 20)
            fault(u"version made by is not 2.0 in central header %1"_s.arg(i));
        const int nameLength = c.u16(at + 28);
        const int extra = c.u16(at + 30);
        const int comment = c.u16(at + 32);
        if (comment != 0 || c.u16(at + 34) != 0 || c.u16(at + 36) != 0 || c.u32(at + 38) != 0)
            fault(u"comment, disk or attributes set in central header %1"_s.arg(i));
        // A differing count was noted above but did not stop the reading, so locals may hold fewer
        // entries than count.
        if (i < locals.size()) {
            if (c.slice(at + 6, 26) != locals[i].common)
                fault(u"central header %1 disagrees with its local header"_s.arg(i));
            if (c.u32(at + 42) != localOffsets[i])
                fault(u"central header %1 points to %2, not %3"_s.arg(i)
                          .arg(c.u32(at + 42))
                          .arg(localOffsets[i]));
            if (!c.has(at + 46, nameLength)
                || QString::fromUtf8(c.slice(at + 46, nameLength)) != locals[i].name)
                fault(u"central header %1 names another file"_s.arg(i));
        }
        at += 46 + nameLength + extra + comment;
    }
    // Catches a directory whose stated extent covers more or less than the headers just read.
    if (at != end)
        fault(u"central directory ends at %1, not at %2"_s.arg(at).arg(end));
    return r;
}

} // namespace pinwick::test
