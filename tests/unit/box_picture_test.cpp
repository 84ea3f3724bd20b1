// A help box's OK: like any button, it clicks when the left button is let
// go on it, so a press that slides off it closes nothing.
#include <gtest/gtest.h>

#include "box_picture.h"

namespace {

// The box measures its text in the platform's fonts, which stay open until
// closed: closed after each test, as the application does at its end.
class BoxPicture : public ::testing::Test {
protected:
    void TearDown() override { CloseFonts(); }
};

TEST_F(BoxPicture, OkClosesTheBoxWhenTheButtonIsLetGoOnIt) {
    TBoxPicture box("Help", "Drop bombs on the submarines.", TFont{});
    // OK lies centred at the bottom, 75 x 25, 12 pixels up from the edge.
    const int okX = box.Width() / 2, okY = box.Height() - 12 - 25 / 2;
    const struct {
        const char* what;
        bool down;
        int x, y;
        bool closes;
    } cases[] = {
        {"let go on OK", false, okX, okY, true},
        {"pressed on OK", true, okX, okY, false},
        {"let go left of OK", false, okX - 40, okY, false},
        {"let go below OK", false, okX, box.Height() - 5, false},
        {"let go on the text", false, okX, 30, false},
    };
    for (const auto& c : cases) EXPECT_EQ(box.ClosedByClick(c.down, c.x, c.y), c.closes) << c.what;
}

}  // namespace
