#include "editor/Clipboard.h"

#include <gtest/gtest.h>

using namespace pinwick;

TEST(Clipboard, Builds)
{
    EXPECT_FALSE(Clipboard::copy(Note {}, {}).has_value());
}
