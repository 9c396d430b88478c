#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace pinwick {

// A global key combination: an X keycode and modifier bits. The bits keep their
// stored values: Control is Ctrl, Option is Alt, Command is Super.
struct Shortcut {
    quint32 keyCode = 0;
    quint32 modifiers = 0;

    static constexpr quint32 command = 0x0100;
    static constexpr quint32 shift = 0x0200;
    static constexpr quint32 option = 0x0800;
    static constexpr quint32 control = 0x1000;
    static constexpr quint32 mask = control | option | shift | command;

    // Ctrl+Alt+P (Alt+Tab belongs to the window manager here).
    static Shortcut defaultShortcut();

    // Keys that Ctrl (and Ctrl+Shift) turn into text editing in every Linux text field: the arrows,
    // Home, End, Backspace and Delete move, select or delete by word or to an end.
    static const QList<quint32>& editingKeys();
    // Keys with a fixed name, in table order.
    static const QList<std::pair<quint32, QString>>& named();

    // A legal shortcut from the stored object, or none.
    static std::optional<Shortcut> fromStored(const QJsonValue& stored);
    // The stored form: an object with exactly the integers "keyCode" and "modifiers".
    QJsonValue stored() const;

    // A legal shortcut from a key press (X keycode and Qt's modifiers), or none.
    // An automatic repeat never counts.
    static std::optional<Shortcut> fromEvent(quint32 keyCode, Qt::KeyboardModifiers flags, bool isAutoRepeat);
    static bool isLegal(quint32 keyCode, quint32 modifiers);
    // Why a key press (or, without a key, a change of modifiers) can't be the shortcut.
    static QString refusal(std::optional<quint32> keyCode, Qt::KeyboardModifiers flags);

    static quint32 carbonModifiers(Qt::KeyboardModifiers flags);
    // "Ctrl+Alt+Shift+Super+", for the modifiers present.
    static QString glyphs(quint32 modifiers);
    static QString keyName(quint32 keyCode);

    // The display text: glyphs then key name, e.g. "Ctrl+Alt+K".
    QString display() const;
    // For screen readers, e.g. "Control-Alt-K".
    QString spoken() const;

    // What a keyboard types for a key and modifier bits; none when the lookup failed.
    using KeyLayout = std::function<std::optional<QString>(quint32 keyCode, quint32 modifiers)>;
    // The text an Alt (and Shift) combination would otherwise type, or none.
    std::optional<QString> typedText(const std::optional<KeyLayout>& layout) const;
    // The keyboard in use, from the source the platform layer installs; none without one.
    static std::optional<KeyLayout> currentLayout();
    using LayoutSource = std::function<std::optional<KeyLayout>()>;
    static void setLayoutSource(LayoutSource source);

    // The text a key types on the current keyboard, installed by the platform layer;
    // without it every unnamed key is "Key N".
    using KeyText = std::function<QString(quint32 keyCode)>;
    static void setKeyText(KeyText keyText);

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

} // namespace pinwick
