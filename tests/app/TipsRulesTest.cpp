#include "app/TipsRules.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(TipsRulesTest, OnlyNamesEndingInHtmlOrHtmAreTips)
{
    EXPECT_EQ(CollectTipNames({"TIP1_HTML", "TIP_HTMX", "HTML", "A_HTM", "tip_html", "LOGO_PNG", "XHTM"}),
              (std::vector<std::string>{"TIP1_HTML", "A_HTM"}));
    EXPECT_TRUE(IsTipName("_HTML"));
    EXPECT_FALSE(IsTipName("_HTM")); // four characters
}

TEST(TipsRulesTest, ARestingMouseGetsATipEvery54Ticks)
{
    TTipsCountdown countdown(10, 10);
    EXPECT_TRUE(countdown.Tick(10, 10)); // at 0 with the mouse still
    countdown.TipShown();
    int ticks = 0;
    while (!countdown.Tick(10, 10))
        ++ticks;
    EXPECT_EQ(ticks, 53); // 53 ticks counting, then the tip on the 54th
}

TEST(TipsRulesTest, AMovingMousePostponesTheTipUntilItRestsForOneTick)
{
    TTipsCountdown countdown(0, 0);
    countdown.TipShown();
    for (int i = 0; i < 53; ++i)
        EXPECT_FALSE(countdown.Tick(0, 0));
    EXPECT_EQ(countdown.Value(), 0);
    EXPECT_FALSE(countdown.Tick(5, 0)); // moved at the moment the countdown reached 0
    EXPECT_FALSE(countdown.Tick(6, 1)); // still moving
    EXPECT_TRUE(countdown.Tick(6, 1));  // rested for one tick
}

// Every tip the program ships in English has its German page, and German is chosen only where it
// exists.
TEST(TipsRulesTest, TheTipsComeInTheChosenLanguageWhereTheProgramShipsThem)
{
    const std::string tips = ZARN_SOURCE_DIR "/data/Tips";
    EXPECT_EQ(LanguageFolder(tips, "Deutsch"), tips + "/Deutsch");
    for (const std::string& other : {std::string("English"), std::string(""), std::string(".."), std::string("Klingon")})
        EXPECT_EQ(LanguageFolder(tips, other), tips) << other;
    for (const auto& entry : std::filesystem::directory_iterator(tips)) {
        if (!entry.is_regular_file() || !IsTipName(entry.path().filename().string()))
            continue;
        EXPECT_TRUE(std::filesystem::is_regular_file(tips + "/Deutsch/" + entry.path().filename().string()))
            << entry.path();
    }
}

} // namespace
