/*
 * Looking a colour up by name ignores letter case but not spaces, and an unknown or empty name
 * gives nullopt. The joined names pin both the spelling and the order of the cases.
 */
#include "model/CardColor.h"

#include <gtest/gtest.h>
#include <QStringList>

using namespace pinwick;

TEST(CardColor, NamesIgnoreLetterCaseOnly)
{
    EXPECT_EQ(CardColors::named(u"teal"), CardColor::teal);
    EXPECT_EQ(CardColors::named(u"ROSE"), CardColor::rose);
    EXPECT_EQ(CardColors::named(u"Clay"), CardColor::clay);
    EXPECT_EQ(CardColors::named(u" Clay"), std::nullopt);
    EXPECT_EQ(CardColors::named(u"grey"), std::nullopt);
    EXPECT_EQ(CardColors::named(u""), std::nullopt);
    QStringList all;
    for (CardColor c : CardColors::allCases)
        all << CardColors::rawValue(c);
    EXPECT_EQ(all.join(u','), u"Clay,Amber,Olive,Sage,Teal,Slate,Plum,Rose");
}
