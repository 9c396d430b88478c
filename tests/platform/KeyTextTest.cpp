#include "platform/x11/KeyText.h"
#include "settings/Shortcut.h"

#include <gtest/gtest.h>

using namespace pinwick;

// Xvfb's default keyboard is US: keycode 33 types "p", 10 types "1", 65 is the space bar.
TEST(KeyText, KeysAreNamedFromTheServersKeyboard)
{
    EXPECT_EQ(x11::keyText(33), u"p"_qs);
    EXPECT_EQ(x11::keyText(10), u"1"_qs);
    EXPECT_EQ(x11::keyText(3), QString());

    Shortcut::setKeyText(&x11::keyText);
    EXPECT_EQ(Shortcut::defaultShortcut().display(), u"Ctrl+Alt+P"_qs);
    Shortcut::setKeyText({});
}
