// The CJK dialog font: made under the five East Asian and Thai code pages
// only, 14 pixels high at 96 DPI and in proportion at others. Run once per
// locale; VELLOX_EXPECTED_ACP names the code page that the locale of the run
// must give, VELLOX_WINE_DPI the DPI of the bench when it is not 96.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "startup/startup.h"
#include "startup/state.h"

namespace {

TEST(CjkFont, FollowsTheCodePage) {
    const char* expected = std::getenv("VELLOX_EXPECTED_ACP");
    ASSERT_NE(expected, nullptr);
    UINT codePage = GetACP();
    ASSERT_EQ(codePage, static_cast<UINT>(std::atoi(expected)));
    CreateCjkFont();
    if (codePage == 1252) {
        EXPECT_EQ(cjkFlag, 0);
        EXPECT_EQ(cjkFont, nullptr);
        return;
    }
    EXPECT_EQ(cjkFlag, 1);
    ASSERT_NE(cjkFont, nullptr);
    LOGFONTA font = {};
    ASSERT_EQ(GetObjectA(cjkFont, sizeof font, &font), static_cast<int>(sizeof font));
    const char* benchDpi = std::getenv("VELLOX_WINE_DPI");
    int dpi = benchDpi != nullptr ? std::atoi(benchDpi) : 96;
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the bench does not run at its DPI";
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(font.lfHeight, 14 * dpi / 96);
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(font.lfWeight, 0);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfCharSet, 128);
    EXPECT_EQ(font.lfOutPrecision, 0);
    EXPECT_EQ(font.lfClipPrecision, 0x12);
    EXPECT_EQ(font.lfQuality, 2);
    EXPECT_EQ(font.lfPitchAndFamily, 2);
    EXPECT_STREQ(font.lfFaceName, "Helv");
}

}  // namespace
