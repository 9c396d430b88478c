/*
 * Checks, stores and names global key combinations. One comes in from the settings through
 * fromStored() or from a key press through fromEvent(), and both mask the modifiers and ask
 * isLegal() before they return it. refusal() words the reason when a press is turned down. Names
 * come from the fixed table first, then from the source given to setKeyText(). That source and the
 * layout source are shared by the whole process and stay empty until installed.
 */
#include "settings/Shortcut.h"

#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {

// X keycodes of the usual evdev keyboard.
constexpr quint32 keyP = 33;
constexpr quint32 keyLeft = 113, keyRight = 114, keyUp = 111, keyDown = 116;
constexpr quint32 keyBackspace = 22, keyDelete = 119, keyHome = 110, keyEnd = 115;

// A local static is built on first use, so installing a source works even during the start-up of
// other static objects.
Shortcut::KeyText& keyTextSource()
{
    static Shortcut::KeyText source;
    return source;
}

Shortcut::LayoutSource& layoutSource()
{
    static Shortcut::LayoutSource source;
    return source;
}

// The glyph carries its own "+", so glyphs() only appends; the word has no separator because
// spoken() joins with "-".
struct Modifier {
    quint32 bit;
    const char* glyph;
    const char* word;
};
// In this order everywhere.
constexpr Modifier modifierTable[] = {
    {Shortcut::control, "Ctrl+", "Control"},
    {Shortcut::option, "Alt+", "Alt"},
    {Shortcut::shift, "Shift+", "Shift"},
    {Shortcut::command, "Super+", "Super"},
};

} // namespace

Shortcut Shortcut::defaultShortcut()
{
    return {keyP, control | option};
}

// isLegal() and refusal() both read this list, which keeps the rule and its explanation in step.
const QList<quint32>& Shortcut::editingKeys()
{
    static const QList<quint32> keys
        = {keyLeft, keyRight, keyUp, keyDown, keyHome, keyEnd, keyBackspace, keyDelete};
    return keys;
}

// keyName() looks here before it asks the keyboard, so these names don't change with the layout.
// Letters and digits of the main block are left to the key text source.
const QList<std::pair<quint32, QString>>& Shortcut::named()
{
    static const QList<std::pair<quint32, QString>> table = {
        {65, QStringLiteral("Space")},
        {36, QStringLiteral("Return")},
        {23, QStringLiteral("Tab")},
        {keyBackspace, QStringLiteral("Backspace")},
        {9, QStringLiteral("Esc")},
        {keyLeft, QStringLiteral("←")},
        {keyRight, QStringLiteral("→")},
        {keyUp, QStringLiteral("↑")},
        {keyDown, QStringLiteral("↓")},
        {67, QStringLiteral("F1")},
        {68, QStringLiteral("F2")},
        {69, QStringLiteral("F3")},
        {70, QStringLiteral("F4")},
        {71, QStringLiteral("F5")},
        {72, QStringLiteral("F6")},
        {73, QStringLiteral("F7")},
        {74, QStringLiteral("F8")},
        {75, QStringLiteral("F9")},
        {76, QStringLiteral("F10")},
        {95, QStringLiteral("F11")},
        {96, QStringLiteral("F12")},
        {191, QStringLiteral("F13")},
        {192, QStringLiteral("F14")},
        {193, QStringLiteral("F15")},
        {194, QStringLiteral("F16")},
        {195, QStringLiteral("F17")},
        {196, QStringLiteral("F18")},
        {197, QStringLiteral("F19")},
        {198, QStringLiteral("F20")},
        {199, QStringLiteral("F21")},
        {200, QStringLiteral("F22")},
        {201, QStringLiteral("F23")},
        {202, QStringLiteral("F24")},
        // Keys that type nothing, or only a control character, by the names on their caps.
        {keyHome, QStringLiteral("Home")},
        {keyEnd, QStringLiteral("End")},
        {112, QStringLiteral("Page Up")},
        {117, QStringLiteral("Page Down")},
        {118, QStringLiteral("Insert")},
        {keyDelete, QStringLiteral("Delete")},
        {107, QStringLiteral("Print")},
        {127, QStringLiteral("Pause")},
        {78, QStringLiteral("Scroll Lock")},
        {135, QStringLiteral("Menu")},
        // The keypad, told apart from the main keys that type the same characters.
        {90, QStringLiteral("Keypad 0")},
        {87, QStringLiteral("Keypad 1")},
        {88, QStringLiteral("Keypad 2")},
        {89, QStringLiteral("Keypad 3")},
        {83, QStringLiteral("Keypad 4")},
        {84, QStringLiteral("Keypad 5")},
        {85, QStringLiteral("Keypad 6")},
        {79, QStringLiteral("Keypad 7")},
        {80, QStringLiteral("Keypad 8")},
        {81, QStringLiteral("Keypad 9")},
        {91, QStringLiteral("Keypad .")},
        {106, QStringLiteral("Keypad /")},
        {63, QStringLiteral("Keypad *")},
        {82, QStringLiteral("Keypad -")},
        {86, QStringLiteral("Keypad +")},
        {104, QStringLiteral("Keypad Enter")},
        {77, QStringLiteral("Num Lock")},
    };
    return table;
}

std::optional<Shortcut> Shortcut::fromStored(const QJsonValue& stored)
{
    if (!stored.isObject())
        return std::nullopt;
    const QJsonObject object = stored.toObject();
    // Every entry must be a whole number, as the stored form is a map of integers.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const double number = it->toDouble();
        if (!it->isDouble() || !std::isfinite(number) || number != std::trunc(number))
            return std::nullopt;
    }
    if (!object.contains(QLatin1String("keyCode")) || !object.contains(QLatin1String("modifiers")))
        return std::nullopt;
    // A whole number too big for qint64, such as 1e300, comes back as -1 and is refused by the
    // range check below.
    const qint64 keyCode = object.value(QLatin1String("keyCode")).toInteger(-1);
    const qint64 modifiers = object.value(QLatin1String("modifiers")).toInteger(-1);
    constexpr qint64 limit = 0xFFFFFFFFLL;
    if (keyCode < 0 || keyCode > limit || modifiers < 0 || modifiers > limit)
        return std::nullopt;
    // X keycodes run from 8 to 255; anything else can never be pressed.
    if (keyCode < 8 || keyCode > 255)
        return std::nullopt;
    // The limit above makes the casts lossless. Unknown bits are dropped, not refused: 0x1810
    // becomes 0x1800, Ctrl+Alt.
    const Shortcut shortcut {quint32(keyCode), quint32(modifiers) & mask};
    if (!isLegal(shortcut.keyCode, shortcut.modifiers))
        return std::nullopt;
    return shortcut;
}

QJsonValue Shortcut::stored() const
{
    // The casts pick the qint64 constructor of QJsonValue; a plain quint32 would be ambiguous
    // between its number and bool constructors.
    return QJsonObject {
        {QLatin1String("keyCode"), qint64(keyCode)}, {QLatin1String("modifiers"), qint64(modifiers)}};
}

std::optional<Shortcut> Shortcut::fromEvent(quint32 keyCode, Qt::KeyboardModifiers flags, bool isAutoRepeat)
{
    if (isAutoRepeat)
        return std::nullopt;
    const quint32 modifiers = carbonModifiers(flags) & mask;
    if (!isLegal(keyCode, modifiers))
        return std::nullopt;
    return Shortcut {keyCode, modifiers};
}

bool Shortcut::isLegal(quint32 keyCode, quint32 modifiers)
{
    // Stray bits must go first, or they would count as modifiers in the population count below.
    modifiers &= mask;
    // Ctrl+Shift with an editing key selects text as you type: grabbing it would take that from
    // every text field.
    if (modifiers == (control | shift) && editingKeys().contains(keyCode))
        return false;
    // Ctrl or Super needs a partner: Ctrl+P has one bit and fails, Ctrl+Shift+P has two and
    // passes. Without either of them Alt decides, so Alt+P passes while Shift+P and a bare P fail.
    if (modifiers & (control | command))
        return qPopulationCount(modifiers) >= 2;
    return (modifiers & option) != 0;
}

// This doesn't ask isLegal() itself, so call it only for a combination that was already refused.
QString Shortcut::refusal(std::optional<quint32> keyCode, Qt::KeyboardModifiers flags)
{
    const quint32 modifiers = carbonModifiers(flags);
    QString keys = glyphs(modifiers);
    // With no key yet, "Ctrl+Shift+" loses its last "+"; with no modifiers either, the text is
    // empty and nothing is cut.
    if (keyCode)
        keys += keyName(*keyCode);
    else if (keys.endsWith(QLatin1Char('+')))
        keys.chop(1);
    // Shift is left out of the test, so Ctrl+Left and Ctrl+Shift+Left both get the text-editing
    // reason.
    const bool editing = keyCode && editingKeys().contains(*keyCode)
        && (modifiers & (control | option | command)) == control;
    return keys + QStringLiteral(" can't be the shortcut. ")
        + (editing ? QStringLiteral(
               "Ctrl with an arrow, Home, End, Backspace or Delete moves, selects or deletes as you type.")
                   : QStringLiteral(
                       "Use Alt with a key, or Ctrl or Super with at least one other modifier key."));
}

quint32 Shortcut::carbonModifiers(Qt::KeyboardModifiers flags)
{
    // Qt flags without a bit here, such as KeypadModifier, are dropped; a keypad key is told apart
    // by its keycode alone.
    quint32 bits = 0;
    if (flags & Qt::ControlModifier)
        bits |= control;
    if (flags & Qt::AltModifier)
        bits |= option;
    if (flags & Qt::ShiftModifier)
        bits |= shift;
    if (flags & Qt::MetaModifier)
        bits |= command;
    return bits;
}

QString Shortcut::glyphs(quint32 modifiers)
{
    QString text;
    for (const Modifier& modifier : modifierTable) {
        if (modifiers & modifier.bit)
            text += QLatin1String(modifier.glyph);
    }
    return text;
}

QString Shortcut::keyName(quint32 keyCode)
{
    for (const auto& [code, name] : named()) {
        if (code == keyCode)
            return name;
    }
    // The cut to four comes before the upper-casing, which can lengthen the text: "ß" becomes
    // "SS". With no source the text is empty, fails the test below and ends as "Key N".
    QString text = keyTextSource() ? keyTextSource()(keyCode).left(4).toUpper() : QString();
    // A key that types only control characters (Delete types U+007F) has no text to show.
    const bool printable = std::any_of(text.cbegin(), text.cend(),
        [](QChar c) { return c.category() != QChar::Other_Control && !c.isSpace(); });
    if (printable)
        return text;
    return QStringLiteral("Key %1").arg(keyCode);
}

QString Shortcut::display() const
{
    return glyphs(modifiers) + keyName(keyCode);
}

QString Shortcut::spoken() const
{
    QStringList words;
    for (const Modifier& modifier : modifierTable) {
        if (modifiers & modifier.bit)
            words << QLatin1String(modifier.word);
    }
    words << keyName(keyCode);
    return words.join(QLatin1Char('-'));
}

std::optional<QString> Shortcut::typedText(const std::optional<KeyLayout>& layout) const
{
    // Only Alt, with or without Shift, gets through. The last test catches an optional that holds
    // an empty function, which would throw when called.
    if ((modifiers & (control | option | command)) != option || !layout || !*layout)
        return std::nullopt;
    const std::optional<QString> text = (*layout)(keyCode, modifiers);
    if (!text)
        return std::nullopt;
    // Empty text fails here too, as any_of is false on an empty range.
    const bool hasCharacter = std::any_of(
        text->cbegin(), text->cend(), [](QChar c) { return c.category() != QChar::Other_Control; });
    if (!hasCharacter)
        return std::nullopt;
    return text;
}

std::optional<Shortcut::KeyLayout> Shortcut::currentLayout()
{
    // The source is asked again on every call and nothing is cached here.
    return layoutSource() ? layoutSource()() : std::nullopt;
}

// An empty function takes the source out again, and currentLayout() then gives none.
void Shortcut::setLayoutSource(LayoutSource source)
{
    layoutSource() = std::move(source);
}

// Names are looked up when asked for, so a new source also changes how existing shortcuts are
// shown.
void Shortcut::setKeyText(KeyText keyText)
{
    keyTextSource() = std::move(keyText);
}

} // namespace pinwick
