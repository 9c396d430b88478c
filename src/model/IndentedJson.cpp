/*
 * Appends JSON text to one byte buffer as the caller walks its data. Keys, values and opening
 * brackets first go through item(), which writes the comma, line break and indentation they need
 * from two pieces of state: the stack of open containers and the flag that a key has just been
 * written. Calls must nest properly, with one value after each key and a matching end for each
 * begin.
 */
#include "model/IndentedJson.h"

#include <QLocale>

#include <cmath>

namespace pinwick {

void IndentedJson::reserve(qsizetype bytes)
{
    m_out.reserve(bytes);
}

void IndentedJson::item()
{
    // A value after its key stays on the key's line, and a top-level value has nothing to separate
    // it from. The exchange stands first so that the flag is always cleared.
    if (std::exchange(m_afterKey, false) || m_empty.isEmpty())
        return;
    if (!std::exchange(m_empty.last(), false))
        m_out += ",\n";
    m_out.append(4 * m_empty.size(), ' ');
}

void IndentedJson::open(char bracket)
{
    // Placed while the parent is still last in m_empty; pushing first would indent the bracket one
    // level too deep.
    item();
    m_out += bracket;
    m_out += '\n';
    m_empty.append(true);
}

void IndentedJson::close(char bracket)
{
    // open() already ended its line, so an empty container needs no second break. Taking the entry
    // off first also lines the bracket up with the parent's items.
    if (!m_empty.takeLast())
        m_out += '\n';
    m_out.append(4 * m_empty.size(), ' ');
    m_out += bracket;
}

void IndentedJson::key(const char* name)
{
    // The name is written unescaped, so it must hold no quote, backslash or control character.
    item();
    m_out += '"';
    m_out += name;
    m_out += "\": ";
    m_afterKey = true;
}

void IndentedJson::string(QStringView text)
{
    item();
    // Written straight into room for the longest form (six bytes a unit), then cut to size.
    const qsizetype at = m_out.size();
    // Nothing may append to m_out between this resize and the final cut, since out points into its
    // buffer.
    m_out.resize(at + 6 * text.size() + 2);
    char* out = m_out.data() + at;
    const auto hex = [](uint u) { return char(u < 10 ? '0' + u : 'a' + u - 10); };
    const auto escaped = [&](uint u) {
        *out++ = '\\';
        *out++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4)
            *out++ = hex((u >> shift) & 0xf);
    };
    const auto pair = [&](char c) {
        *out++ = '\\';
        *out++ = c;
    };
    *out++ = '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            *out++ = char(u);
            continue;
        }
        switch (u) {
        case '"':
            pair('"');
            continue;
        case '\\':
            pair('\\');
            continue;
        case '\b':
            pair('b');
            continue;
        case '\f':
            pair('f');
            continue;
        case '\n':
            pair('n');
            continue;
        case '\r':
            pair('r');
            continue;
        case '\t':
            pair('t');
            continue;
        default:
            break;
        }
        if (u < 0x20) {
            escaped(u);
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // The increment consumes the low half too: D83D DE00 becomes U+1F600, written as F0 9F
            // 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, text[++i].unicode());
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            // Half a pair is no UTF-8: escaped.
            escaped(u);
        }
    }
    *out++ = '"';
    m_out.resize(out - m_out.constData());
}

void IndentedJson::integer(qint64 value)
{
    item();
    m_out += QByteArray::number(value);
}

void IndentedJson::number(double value)
{
    if (!std::isfinite(value)) {
        item();
        m_out += "null";
    } else if (value == std::trunc(value) && value >= -0x1p63 && value < 0x1p63) {
        // integer() calls item() itself; calling it here as well would write a second separator.
        // The upper bound excludes 2^63, which would overflow the cast.
        integer(qint64(value));
    } else {
        item();
        m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }
}

void IndentedJson::boolean(bool value)
{
    item();
    m_out += value ? "true" : "false";
}

QByteArray IndentedJson::finished()
{
    m_out += '\n';
    // Hands the buffer over without a copy, so this is the last call, made once all containers are
    // closed.
    return std::move(m_out);
}

} // namespace pinwick
