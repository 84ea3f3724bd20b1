// Where the system decodes a JPEG picture there and then (libjpeg, WIC), in
// a few milliseconds: nothing to start early. A browser decodes it on the
// page's thread instead (web/web_jpeg.cpp).
#include "jpeg.h"

void StartDecodingJpeg(const std::uint8_t*, std::size_t) {}
