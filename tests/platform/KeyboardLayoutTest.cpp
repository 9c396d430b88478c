#include "platform/x11/KeyboardLayout.h"
#include "platform/x11/WindowHints.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

constexpr quint32 keyE = 26, keyR = 27; // where the server's keyboard has E and R
constexpr quint32 alt = Shortcut::option, shift = Shortcut::shift, ctrl = Shortcut::control;

QByteArray xkbcomp(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xkbcomp"), arguments);
    EXPECT_TRUE(process.waitForFinished(20'000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The server's keymap with Alt choosing a second level on E (é) and R (a dead acute), as on a layout
// that types with Alt.
void loadAltLayout()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString dumped = test::makeFolder(QStringLiteral("xkb")) + QStringLiteral("/keymap.xkb");
    xkbcomp({QStringLiteral("-xkb"), display, dumped});
    QFile file(dumped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString keymap = QString::fromUtf8(file.readAll());
    file.close();
    const QRegularExpression types(QStringLiteral(R"((xkb_types\s+"[^"]*"\s*\{))"));
    ASSERT_TRUE(keymap.contains(types));
    keymap.replace(types,
        QStringLiteral("\\1\n    type \"ALT_LEVEL\" { modifiers= Mod1; map[Mod1]= Level2; "
                       "level_name[Level1]= \"Base\"; level_name[Level2]= \"Alt\"; };\n"));
    for (const auto& [key, symbols] : {std::pair {QStringLiteral("AD03"), QStringLiteral("e, eacute")},
             std::pair {QStringLiteral("AD04"), QStringLiteral("r, dead_acute")}}) {
        const QRegularExpression line(QStringLiteral(R"(key <%1>\s*\{[^}]*\};)").arg(key));
        ASSERT_TRUE(keymap.contains(line)) << key.toStdString();
        keymap.replace(line, QStringLiteral("key <%1> { type= \"ALT_LEVEL\", [ %2 ] };").arg(key, symbols));
    }
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(keymap.toUtf8());
    file.close();
    xkbcomp({QStringLiteral("-w0"), dumped, display});
}

TEST(KeyboardLayout, AltCombinationsTypeOnlyWhereTheLayoutGivesAltALevel)
{
    ASSERT_TRUE(x11::isX11());
    Shortcut::setLayoutSource([] { return x11::KeyboardLayout::current(); });
    const auto typed = [](quint32 key, quint32 modifiers) {
        return Shortcut {key, modifiers}.typedText(Shortcut::currentLayout());
    };
    // The server's usual layout: Alt is a command modifier and types nothing.
    ASSERT_TRUE(Shortcut::currentLayout());
    EXPECT_EQ((*Shortcut::currentLayout())(keyE, 0), u"e"_s);
    EXPECT_EQ(typed(keyE, alt), std::nullopt);
    EXPECT_EQ(typed(keyE, alt | shift), std::nullopt);

    loadAltLayout();
    EXPECT_EQ(typed(keyE, alt), u"é"_s);
    EXPECT_EQ(typed(keyR, alt), u"´"_s); // the dead key's accent
    EXPECT_EQ(typed(keyE, ctrl | alt), std::nullopt); // Control makes it a command
    EXPECT_EQ(typed(keyR + 1, alt), std::nullopt); // T keeps no Alt level
    Shortcut::setLayoutSource(nullptr);
}

} // namespace
