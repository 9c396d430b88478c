/*
 * Fetches the settings property from its owner's window over Qt's own connection and walks its
 * records in search of one name. published() does the X round trips and gives none when a step
 * fails; integer() is a pure parser over the bytes, built on Reader, whose calls check the
 * remaining length before they move on. reducesMotion() joins the two. Nothing is cached, so each
 * call costs several round trips when Qt runs on X11.
 */
#include "platform/x11/DesktopSettings.h"

#include "platform/x11/Reply.h"

#include <QGuiApplication>
#include <QtEndian>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pinwick::x11::DesktopSettings {

namespace {

enum : quint8 { integerType = 0, stringType = 1, colorType = 2 };

// Rounds up to a multiple of four: 5 gives 8 & ~3 = 8, while 4 gives 7 & ~3 = 4.
constexpr qsizetype padded(qsizetype length)
{
    return (length + 3) & ~qsizetype(3);
}

// Reads the fields of the property in the byte order it says it was written in.
class Reader {
public:
    explicit Reader(const QByteArray& bytes)
        : m_bytes(bytes)
    { }

    bool bigEndian = false;

    bool skip(qsizetype count)
    {
        // m_at never passes the size, so the subtraction cannot go negative, and a huge count
        // cannot overflow as m_at + count could.
        if (count < 0 || m_bytes.size() - m_at < count)
            return false;
        m_at += count;
        return true;
    }
    std::optional<quint8> byte()
    {
        if (m_bytes.size() - m_at < 1)
            return std::nullopt;
        return quint8(m_bytes[m_at++]);
    }
    std::optional<quint16> card16()
    {
        if (m_bytes.size() - m_at < 2)
            return std::nullopt;
        const auto* at = reinterpret_cast<const uchar*>(m_bytes.constData() + m_at);
        m_at += 2;
        return bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
    }
    std::optional<quint32> card32()
    {
        if (m_bytes.size() - m_at < 4)
            return std::nullopt;
        const auto* at = reinterpret_cast<const uchar*>(m_bytes.constData() + m_at);
        m_at += 4;
        return bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
    }
    std::optional<QByteArray> text(qsizetype length)
    {
        // The padding must be present too: a text of 5 bytes needs 8 left, though only the 5 are
        // returned.
        if (length < 0 || m_bytes.size() - m_at < padded(length))
            return std::nullopt;
        const QByteArray value = m_bytes.mid(m_at, length);
        m_at += padded(length);
        return value;
    }

private:
    // A reference, so the bytes must outlive the reader.
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
};

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<QByteArray> published()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(x11->display()));
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, selection)), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_atom_t property = atom(c, "_XSETTINGS_SETTINGS");
    // The length counts units of four bytes, so at most 262144 bytes come back. A property that
    // does not exist has format 0 and is turned away below.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, false, owner->owner, property, property, 0, 1 << 16), nullptr));
    if (!reply || reply->format != 8)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

} // namespace

std::optional<qint32> integer(const QByteArray& settings, const QByteArray& name)
{
    Reader read(settings);
    const std::optional<quint8> order = read.byte();
    // The serial is read before the byte order is set; that does no harm, as its value is dropped
    // and only its four bytes matter.
    if (!order || *order > 1 || !read.skip(3) || !read.card32()) // byte order, padding, serial
        return std::nullopt;
    // Must be set before the count is read: the bytes 0 0 0 2 mean 2 in big-endian order, but
    // 33554432 in little-endian.
    read.bigEndian = *order == 1;
    const std::optional<quint32> count = read.card32();
    if (!count)
        return std::nullopt;
    // The count is not checked against the size: one that is too large ends at the first read past
    // the data.
    for (quint32 i = 0; i < *count; ++i) {
        const std::optional<quint8> type = read.byte();
        std::optional<quint16> length;
        if (!type || !read.skip(1) || !(length = read.card16()))
            return std::nullopt;
        // Records vary in length, so even those with another name are read in full to find where
        // the next begins.
        const std::optional<QByteArray> key = read.text(*length);
        if (!key || !read.card32()) // the serial of its last change
            return std::nullopt;
        switch (*type) {
        case integerType: {
            const std::optional<quint32> value = read.card32();
            if (!value)
                return std::nullopt;
            // The first match wins, and data after it is not checked. The cast keeps negative
            // settings: 0xffffffff becomes -1.
            if (*key == name)
                return qint32(*value);
            break;
        }
        case stringType: {
            const std::optional<quint32> size = read.card32();
            // The size is bounded before the cast, which could turn a large value negative where
            // qsizetype has 32 bits.
            if (!size || *size > quint32(settings.size()) || !read.text(qsizetype(*size)))
                return std::nullopt;
            if (*key == name)
                return std::nullopt;
            break;
        }
        case colorType:
            if (!read.skip(8) || *key == name)
                return std::nullopt;
            break;
        // The length of an unknown type is not known, so the next record cannot be found.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool reducesMotion()
{
    const std::optional<QByteArray> settings = published();
    if (!settings)
        return false;
    const std::optional<qint32> animations = integer(*settings, "Gtk/EnableAnimations");
    // An absent setting must not count as 0, hence the test for a value first.
    return animations && *animations == 0;
}

} // namespace pinwick::x11::DesktopSettings
