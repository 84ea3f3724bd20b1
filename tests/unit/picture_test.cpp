// The title picture's decoder: the real picture, and damaged ones that must
// fail with words and leave nothing behind (run under AddressSanitizer too:
// a decoder that jumps out of a failure past live objects leaks them).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg.h"
#include "title_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Title() { return Bytes(TitleJpeg, TitleJpeg + TitleJpegSize); }

Bytes FirstBytes(Bytes bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// A second scan after the picture, naming a component the picture lacks:
// libjpeg fails only once every row has been decoded.
Bytes WithBadScanAtTheEnd() {
    Bytes bytes = Title();
    const Bytes scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x63, 0x00, 0x00, 0x3F, 0x00};
    bytes.insert(bytes.end() - 2, scan.begin(), scan.end());  // before the end marker
    return bytes;
}

TEST(Picture, TheTitleDecodesWhole) {
    TPicture picture;
    std::string error;
    ASSERT_TRUE(DecodeJpeg(TitleJpeg, TitleJpegSize, picture, error)) << error;
    EXPECT_EQ(picture.Width, 1088);
    EXPECT_EQ(picture.Height, 750);
    EXPECT_EQ(picture.Pixels.size(), std::size_t(1088) * 750);
}

TEST(Picture, ADamagedPictureFailsWithAReasonAndLeavesNothing) {
    ASSERT_EQ(Title().end()[-1], 0xD9) << "the title ends with its end marker";
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"cut in its header", FirstBytes(Title(), 120)},
        {"cut halfway through its rows", FirstBytes(Title(), TitleJpegSize / 2)},
        {"cut just before its end marker", FirstBytes(Title(), TitleJpegSize - 2)},
        {"with a bad scan after its rows", WithBadScanAtTheEnd()},
        {"not a picture at all", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        TPicture picture;
        picture.Width = 7;  // a decode starts from nothing
        std::string error;
        EXPECT_FALSE(DecodeJpeg(c.bytes.data(), c.bytes.size(), picture, error)) << c.what;
        EXPECT_NE(error, "") << c.what;
        EXPECT_EQ(picture.Width, 0) << c.what;
        EXPECT_EQ(picture.Height, 0) << c.what;
        EXPECT_TRUE(picture.Pixels.empty()) << c.what;
    }
}

}  // namespace
