/*
 * Checks how the desktop's settings are read, first from bytes alone and then through a live X
 * server. encode() builds the binary value of an _XSETTINGS_SETTINGS property from a list of
 * settings, and both tests feed on it. The first test hands those bytes straight to the parser;
 * the second has SettingsDaemon publish them and then asks an existing card whether it reduces
 * motion. The second needs an X11 session in which no other settings daemon is running, since it
 * starts by expecting no reduced motion.
 */
#include "platform/x11/DesktopSettings.h"
#include "platform/x11/WindowHints.h"

#include "card/CardView.h"
#include "editor/CardTextView.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtEndian>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace pinwick;
namespace settings = pinwick::x11::DesktopSettings;

namespace {

// One setting of an _XSETTINGS_SETTINGS value: an integer, or a string when `text` is set.
struct Setting {
    Setting(QByteArray n, qint32 v)
        : name(std::move(n))
        , value(v)
    { }
    Setting(QByteArray n, QByteArray t)
        : name(std::move(n))
        , text(std::move(t))
    { }

    QByteArray name;
    qint32 value = 0;
    // Decides the kind of setting: once set, even to an empty string, encode() writes a string and
    // ignores `value`.
    std::optional<QByteArray> text;
};

QByteArray card16(quint16 v, bool big)
{
    QByteArray out(2, '\0');
    big ? qToBigEndian(v, out.data()) : qToLittleEndian(v, out.data());
    return out;
}

QByteArray card32(quint32 v, bool big)
{
    QByteArray out(4, '\0');
    big ? qToBigEndian(v, out.data()) : qToLittleEndian(v, out.data());
    return out;
}

// Fills up to the next multiple of four, so 13 bytes become 16 while 20 stay 20.
QByteArray padded(QByteArray bytes)
{
    while (bytes.size() % 4)
        bytes.append('\0');
    return bytes;
}

// A 12-byte header, then the settings back to back. The one setting {animations, 0} takes 4 bytes
// of type and name length, 20 of name, 4 of serial and 4 of value: 44 bytes in all.
QByteArray encode(const QList<Setting>& list, bool big = false)
{
    QByteArray out;
    out.append(char(big ? 1 : 0)).append(3, '\0');
    out += card32(7, big) + card32(quint32(list.size()), big);
    for (const Setting& s : list) {
        out.append(char(s.text ? 1 : 0)).append('\0');
        // The length written is that of the bare name; a reader has to work out the padding
        // itself.
        out += card16(quint16(s.name.size()), big) + padded(s.name) + card32(1, big);
        if (s.text)
            out += card32(quint32(s.text->size()), big) + padded(*s.text);
        else
            out += card32(quint32(s.value), big);
    }
    return out;
}

const QByteArray animations = "Gtk/EnableAnimations";

TEST(DesktopSettings, ReadsTheIntegerItIsAskedFor)
{
    const QList<Setting> usual = {{"Net/ThemeName", QByteArray("Adwaita")}, {"Net/DoubleClickTime", 400},
        {animations, 0}, {"Xft/DPI", 98304}};
    // The header and the first setting up to its string length fill exactly 40 bytes, so the cut
    // falls just before "Adwaita" while the header still promises four settings.
    const QByteArray truncated = encode(usual).left(40);
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<qint32> expected;
    } cases[] = {
        {"after a string and another integer", encode(usual), 0},
        {"written big-endian", encode(usual, true), 0},
        {"turned on", encode({{animations, 1}}), 1},
        {"absent", encode({{"Net/DoubleClickTime", 400}}), std::nullopt},
        {"a string of that name", encode({{animations, QByteArray("0")}}), std::nullopt},
        {"cut short", truncated, std::nullopt},
        {"no settings at all", QByteArray(), std::nullopt},
        {"an unknown byte order", QByteArray(1, '\x07') + encode(usual).mid(1), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settings::integer(c.bytes, animations), c.expected) << c.what;
}

// A settings daemon of the test's own: it owns the selection and publishes the property.
class SettingsDaemon {
public:
    SettingsDaemon()
    {
        // Qt's own connection, borrowed: the destructor removes the window but must not
        // disconnect.
        c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    }
    ~SettingsDaemon()
    {
        // The server drops a selection when its owner window is destroyed, which is how the daemon
        // "ends".
        xcb_destroy_window(c, window);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    void publish(const QByteArray& bytes)
    {
        const xcb_atom_t property = atom("_XSETTINGS_SETTINGS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, property, 8, quint32(bytes.size()),
            bytes.constData());
        // The reply comes only after the server has handled the requests before it, so the
        // property is in place when this returns.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
};

TEST(DesktopSettings, CardsFollowTheDesktopsReduceAnimationSwitch)
{
    ASSERT_TRUE(x11::isX11());
    // Made before any daemon exists, so the card has to pick up later changes. No event loop is
    // run between a publish and its checks.
    CardView view(
        CardView::Home::stack(), [](const Command&) {}, [](bool) {});
    EXPECT_FALSE(settings::reducesMotion()) << "no settings daemon";
    EXPECT_FALSE(view.editor()->reducesMotion());
    {
        SettingsDaemon daemon;
        daemon.publish(encode({{animations, 0}}));
        EXPECT_TRUE(settings::reducesMotion());
        EXPECT_TRUE(view.editor()->reducesMotion());
        daemon.publish(encode({{animations, 1}}));
        EXPECT_FALSE(view.editor()->reducesMotion()) << "turned back on";
        // Replaces the whole property, so the earlier animation setting is gone rather than left
        // at 1.
        daemon.publish(encode({{"Net/DoubleClickTime", 400}}));
        EXPECT_FALSE(view.editor()->reducesMotion()) << "not said";
    }
    EXPECT_FALSE(view.editor()->reducesMotion()) << "the daemon ended";
}

} // namespace
