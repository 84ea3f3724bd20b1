// The window's scene: the title picture at start, then sky, sea, ship, sun
// and labels once a key has been pressed.
#include "game_fixture.h"
#include "title_picture.h"

using namespace sail;

namespace {

TPicture Title() {
    TPicture picture;
    std::string error;
    EXPECT_TRUE(DecodeJpeg(TitleJpeg, TitleJpegSize, picture, error)) << error;
    return picture;
}

// Counts the pixels of one colour inside a box.
int CountColor(TSurface& s, const TRect& box, TColor color) {
    int n = 0;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x) n += s.Pixel(x, y) == color;
    return n;
}

// The pixels inside a box, row after row.
std::vector<TColor> PixelsIn(const TSurface& s, const TRect& box) {
    std::vector<TColor> pixels;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x) pixels.push_back(s.Pixel(x, y));
    return pixels;
}

TEST_F(GameTest, AtStartTheTitlePictureCoversTheWholeScene) {
    RunUntil(1);
    TPicture title = Title();
    ASSERT_EQ(title.Width, 1088);
    ASSERT_EQ(title.Height, 750);
    EXPECT_FALSE(Form1->Button1.Visible());
    // Every corner of the client area, the ship, the sun and the hidden
    // score label show the picture, cut off at 1073 x 721.
    for (auto [x, y] : {std::pair{0, 0}, {1072, 0}, {0, 720}, {1072, 720}, {420, 340}, {976, 96}, {30, 430},
                        {300, 64}})
        EXPECT_COLOR(Pixel(x, y), title.Pixels[std::size_t(y) * title.Width + x]) << x << "," << y;
}

TEST_F(GameTest, AKeyUncoversTheScene) {
    Key(500, 'x');
    RunUntil(500);
    EXPECT_FALSE(Form1->Image1.Visible());
    EXPECT_TRUE(Form1->Button1.Visible());
    struct Point {
        const char* what;
        int x, y;
        TColor color;
    } points[] = {
        {"window above the sky", 600, 7, clBtnFace},
        {"sky's outline", 600, 8, clBlack},
        {"sky", 600, 9, clBlue},
        {"sky by the water line", 20, 359, clBlue},
        {"sea", 600, 361, clAqua},
        {"sea at the bottom", 1071, 719, clAqua},
        {"sea's outline", 1072, 720, clBlack},
        {"hull outline", 368, 340, clBlack},
        {"hull", 400, 350, clMoneyGreen},
        {"hull on the water line", 400, 360, clBlack},
        {"first funnel", 416, 305, clRed},
        {"second funnel", 440, 305, clRed},
        {"third funnel", 464, 305, clRed},
        {"between funnels", 428, 305, clBlue},
        {"deck house", 420, 328, clWhite},
        {"sun's centre", 976, 96, clYellow},
        {"above the sun", 976, 47, clBlue},
        {"sun's top", 976, 48, clBlack},
        {"sun's left edge", 928, 96, clBlack},
        {"sun's bottom", 976, 144, clBlack},
        {"below the sun", 976, 145, clBlue},
        {"help button face", 300, 60, clBtnFace},
        {"help button light edge", 264, 60, clWhite},
        {"help button dark edge", 336, 60, clBlack},
    };
    for (const Point& p : points) EXPECT_COLOR(Pixel(p.x, p.y), p.color) << p.what;
}

TEST_F(GameTest, LabelsShowTheirCaptionsInTheirFontsOnTheirColoursInTheirPlaces) {
    Key(0, ' ');
    RunUntil(1);
    struct Case {
        TLabel* label;
        std::string caption;
        int left, top;
        TColor ground;
        TFont font;
    } cases[] = {
        {&Form1->Label1, "Kelvaro", 56, 48, clLime, {"Napa Heavy SF", 48, true, clRed}},
        {&Form1->Label2, "By Ostrevan (2003)      ", 56, 104, clActiveCaption, {"NevisonCasD", 21, false, clYellow}},
        {&Form1->Label3, "Score:", 24, 424, clBtnFace, {"MS Sans Serif", 11, false, clWindowText}},
    };
    for (const Case& c : cases) {
        const TLabel& label = *c.label;
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(label.Caption(), c.caption);
        EXPECT_EQ(label.Left(), c.left);
        EXPECT_EQ(label.Top(), c.top);
        EXPECT_EQ(label.Font.Name, c.font.Name);
        EXPECT_EQ(label.Font.Height, c.font.Height);
        EXPECT_EQ(label.Font.Bold, c.font.Bold);
        EXPECT_COLOR(label.Font.Color, c.font.Color);
        EXPECT_COLOR(label.Color, c.ground);
        // On the window: the box starts at its place, mostly ground with
        // real letters on it in the font's colour.
        TRect box = label.BoundsRect();
        EXPECT_GT(box.Right - box.Left, c.font.Height / 2);
        EXPECT_GE(box.Bottom - box.Top, c.font.Height);
        EXPECT_COLOR(Pixel(box.Left, box.Top), c.ground);
        int area = (box.Right - box.Left) * (box.Bottom - box.Top);
        int ground = CountColor(Form1->Surface(), box, c.ground), ink = CountColor(Form1->Surface(), box, c.font.Color);
        EXPECT_GT(ground, area / 3);
        EXPECT_GT(ink, area / 50);
    }
}

TEST_F(GameTest, ScoreLabelGrowsWithItsCaption) {
    Key(0, '5');
    RunUntil(1);
    EXPECT_EQ(Form1->Label3.Caption(), "Score:15");
    int wider = Form1->Label3.Width();
    Form1->Label3.SetCaption("Score:");
    EXPECT_LT(Form1->Label3.Width(), wider);
}

// A score that changes to one of the same width (15 to 10: the digits are
// equally wide) shows the new text: the label's pixels are those of a label
// painted afresh with it, not the old ones left standing.
TEST_F(GameTest, TheScoreLabelShowsANewScoreOfTheSameWidth) {
    Key(0, '5');
    RunUntil(1);
    const TLabel& label = Form1->Label3;
    ASSERT_EQ(label.Caption(), "Score:15");
    const TRect box = label.BoundsRect();
    std::vector<TColor> fifteen = PixelsIn(Form1->Surface(), box);
    Key(10, '5');
    RunUntil(11);
    ASSERT_EQ(label.Caption(), "Score:10");
    ASSERT_EQ(label.BoundsRect(), box) << "the digits are not equally wide in this font: pick other scores";

    TForm fresh(Form1->ClientWidth(), Form1->ClientHeight());
    TLabel ten;
    ten.Color = label.Color;
    ten.Font = label.Font;
    ten.SetBounds(box.Left, box.Top, 0, 0);
    fresh.InsertControl(ten);
    ten.SetCaption("Score:10");
    std::vector<TColor> expected = PixelsIn(fresh.Surface(), box);
    EXPECT_NE(expected, fifteen);
    EXPECT_TRUE(PixelsIn(Form1->Surface(), box) == expected) << "the label does not show \"Score:10\"";
}

TEST_F(GameTest, TheFirstSubmarineEndsTheTitleWithoutAKey) {
    RunUntil(5999);
    EXPECT_TRUE(Form1->Image1.Visible());
    EXPECT_FALSE(Form1->Button1.Visible());
    RunUntil(6000);
    EXPECT_FALSE(Form1->Image1.Visible());
    EXPECT_TRUE(Form1->Button1.Visible());
}

TEST_F(GameTest, RepaintingTheWindowWipesDirectPaintingOnly) {
    // Covering and uncovering the window: the scene comes back at once, a
    // sinking bomb only at its next step.
    Key(0, '5');
    RunUntil(100);
    EXPECT_COLOR(Pixel(433, 373), clBlack);
    At(150, [] { Form1->RepaintAll(); });
    RunUntil(150);
    EXPECT_COLOR(Pixel(433, 373), clAqua);
    EXPECT_COLOR(Pixel(400, 350), clMoneyGreen);
    RunUntil(200);
    EXPECT_COLOR(Pixel(433, 375), clBlack);
}

}  // namespace
