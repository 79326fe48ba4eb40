/*
 * Builds bitmaps byte by byte in memory and checks what decode_dib and decode_bmp make of them.
 * info_header writes the header, each case appends its colour table and pixel rows, and bmp_file
 * puts a file header in front where one is needed. Decoded pixels are expected as red, green,
 * blue, alpha with the top row first, whatever the stored order. The last test holds inputs whose
 * sizes, offsets or formats do not fit together and must be refused.
 */
#include "platform/dib_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sv::platform {

namespace {

// Writes the low byte first on any host, as the format requires: 0x1234 becomes 34 12. Bits above
// the sixteenth are dropped.
void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A BITMAPINFOHEADER-family header of `size` bytes.
std::string info_header(uint32_t size, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                        uint32_t colors = 0, std::vector<uint32_t> masks = {}) {
  std::string h;
  put32(h, size);
  // The cast keeps the two's complement bits, so a height of -2 is stored as 0xFFFFFFFE and read
  // back as negative, which marks a top-down image.
  put32(h, uint32_t(width));
  put32(h, uint32_t(height));
  put16(h, 1);
  put16(h, bits);
  put32(h, compression);
  put32(h, 0);  // image size
  put32(h, 2835);
  put32(h, 2835);
  put32(h, colors);
  put32(h, 0);
  for (uint32_t m : masks) put32(h, m);
  // The fields before the masks take 40 bytes. In a 124-byte header four masks bring it to 56 and
  // zeros fill the rest; after a 40-byte header three masks make 52 bytes, and the max keeps
  // resize from cutting them off.
  h.resize(std::max<size_t>(h.size(), size), '\0');
  return h;
}

// The file header is 14 bytes: the two letters and three 32-bit values. The pixel offset in it
// counts from the start of the file, so the offset within the DIB is moved up by 14.
std::string bmp_file(const std::string& dib, size_t pixels_at_in_dib) {
  std::string f = "BM";
  put32(f, uint32_t(14 + dib.size()));
  put32(f, 0);
  put32(f, uint32_t(14 + pixels_at_in_dib));
  return f + dib;
}

std::vector<uint8_t> rgba(std::initializer_list<uint8_t> bytes) { return bytes; }

TEST(DibImage, DecodesEveryDepthAndRowOrder) {
  struct Case {
    const char* name;
    std::string dib;
    uint32_t width, height;
    std::vector<uint8_t> pixels;
  };
  std::vector<Case> cases;
  {
    // 24 bits, bottom-up, rows padded to 4 bytes: the last row comes first.
    std::string d = info_header(40, 2, 2, 24);
    // Pixels are stored blue, green, red, so 00 00 ff is red. Two pixels take 6 bytes and the
    // padding makes 8. The length is given because the literal contains zero bytes and would
    // otherwise end at the first.
    d += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);  // bottom: red, green
    d += std::string("\xff\x00\x00\xff\xff\xff\x00\x00", 8);  // top: blue, white
    cases.push_back({"24-bit bottom-up", d, 2, 2,
                     rgba({0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255})});
  }
  {
    // 32 bits top-down with the fourth byte left at zero: opaque.
    std::string d = info_header(40, 1, -2, 32);
    // The negative height means the first stored row is the top one, so the rows keep their order
    // and the reported height is 2.
    d += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
    cases.push_back({"32-bit top-down, no alpha", d, 1, 2, rgba({3, 2, 1, 255, 6, 5, 4, 255})});
  }
  {
    // A V5 header with bit fields and a real alpha channel.
    std::string d = info_header(124, 1, 1, 32, 3, 0, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
    // Read as a little-endian number this is 0x80302010; the masks pick 0x30 for red, 0x20 for
    // green, 0x10 for blue and 0x80 for alpha.
    d += std::string("\x10\x20\x30\x80", 4);
    cases.push_back({"32-bit V5 bit fields", d, 1, 1, rgba({0x30, 0x20, 0x10, 0x80})});
  }
  {
    // 16 bits, 5-5-5, masks after a 40-byte header (5-6-5 here).
    std::string d = info_header(40, 1, 1, 16, 3, 0, {0xF800, 0x07E0, 0x001F});
    // The bytes form 0xF81F. The red and blue fields are both 31 of 31 and scale to 255; the green
    // field is 0.
    d += std::string("\x1f\xf8\x00\x00", 4);  // red full, blue full
    cases.push_back({"16-bit 5-6-5 bit fields", d, 1, 1, rgba({255, 0, 255, 255})});
    std::string e = info_header(40, 1, 1, 16);
    // The bytes form 0x03E0, the middle five bits, which without masks are green.
    e += std::string("\xe0\x03\x00\x00", 4);  // 5-5-5 green full
    cases.push_back({"16-bit 5-5-5", e, 1, 1, rgba({0, 255, 0, 255})});
  }
  {
    // 1 bit: the high bit is the leftmost pixel; two colours.
    std::string d = info_header(40, 3, 1, 1, 0, 2);
    d += std::string("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
    // 0xa0 is 10100000 in binary. The width of 3 uses the top three bits, giving white, black,
    // white; the rest is padding.
    d += std::string("\xa0\x00\x00\x00", 4);  // 101
    cases.push_back({"1-bit palette", d, 3, 1, rgba({255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255})});
    // 4 and 8 bits; an index past a short table is black.
    std::string f = info_header(40, 2, 1, 4, 0, 1);
    f += std::string("\x10\x20\x30\x00", 4);
    // The high half of the byte is the left pixel: index 0 takes the single table entry, index 1
    // lies past it.
    f += std::string("\x01\x00\x00\x00", 4);
    cases.push_back({"4-bit short palette", f, 2, 1, rgba({0x30, 0x20, 0x10, 255, 0, 0, 0, 255})});
    std::string g = info_header(40, 1, 1, 8, 0, 2);
    g += std::string("\x00\x00\x00\x00\x0a\x0b\x0c\x00", 8);
    g += std::string("\x01\x00\x00\x00", 4);
    cases.push_back({"8-bit palette", g, 1, 1, rgba({0x0c, 0x0b, 0x0a, 255})});
  }
  {
    // The old 12-byte core header.
    std::string d;
    // Here width and height are 16-bit fields, unlike in the longer headers, so info_header cannot
    // build it: 4 bytes of size and four 2-byte fields make 12.
    put32(d, 12);
    put16(d, 1);
    put16(d, 1);
    put16(d, 1);
    put16(d, 24);
    d += std::string("\x03\x02\x01\x00", 4);
    cases.push_back({"core header", d, 1, 1, rgba({1, 2, 3, 255})});
  }
  for (const Case& c : cases) {
    auto image = decode_dib(c.dib);
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->pixels, c.pixels) << c.name;
  }
}

TEST(DibImage, BmpFileUsesItsPixelOffset) {
  std::string d = info_header(40, 1, 1, 24);
  d += std::string(6, '\0');  // a gap some writers leave
  d += std::string("\x03\x02\x01\x00", 4);
  // 46 is the 40-byte header plus the gap of 6. Reading straight after the header would give zeros
  // instead of the pixel.
  auto image = decode_bmp(bmp_file(d, 46));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->pixels, rgba({1, 2, 3, 255}));
}

TEST(DibImage, RefusesWhatDoesNotAddUp) {
  struct Case {
    const char* name;
    std::string bytes;
    bool file;
  };
  // Two rows of 8 bytes are exactly enough, so the cases made from it fail for the one thing they
  // change.
  std::string ok24 = info_header(40, 2, 2, 24) + std::string(16, '\0');
  // Some numbers are chosen for arithmetic: 0x10000 by 0x10000 is 2^32 pixels, which wraps to 0 in
  // 32 bits, and INT32_MIN has no positive counterpart in its type. An 8-bit image has at most 256
  // colours, so 257 is one too many; a table of 200 needs 800 bytes and finds 40. The offset 10
  // points into the 40-byte header.
  std::vector<Case> cases = {
      {"empty", "", false},
      {"unknown header size", info_header(64, 1, 1, 24) + std::string(4, '\0'), false},
      {"truncated header", info_header(40, 1, 1, 24).substr(0, 30), false},
      {"truncated pixels", ok24.substr(0, ok24.size() - 1), false},
      {"zero width", info_header(40, 0, 1, 24) + std::string(4, '\0'), false},
      {"negative width", info_header(40, -1, 1, 24) + std::string(4, '\0'), false},
      {"zero height", info_header(40, 1, 0, 24), false},
      {"most negative height", info_header(40, 1, INT32_MIN, 24), false},
      {"too many pixels", info_header(40, 0x10000, 0x10000, 32), false},
      {"stride overflow", info_header(40, 0x7fffffff, 1, 32), false},
      {"run-length compressed", info_header(40, 1, 1, 8, 1) + std::string(8, '\0'), false},
      {"bit fields on 24 bits", info_header(40, 1, 1, 24, 3, 0, {1, 2, 3}) + std::string(4, '\0'), false},
      {"bit fields without masks", info_header(40, 1, 1, 32, 3), false},
      {"unknown depth", info_header(40, 1, 1, 7) + std::string(4, '\0'), false},
      {"colour table too large", info_header(40, 1, 1, 8, 0, 257) + std::string(257 * 4 + 4, '\0'), false},
      {"colour table truncated", info_header(40, 1, 1, 8, 0, 200) + std::string(40, '\0'), false},
      {"not a BMP file", "XY" + std::string(60, '\0'), true},
      {"pixel offset past the end", bmp_file(ok24, 4000), true},
      {"pixel offset inside the header", bmp_file(ok24, 10), true},
  };
  for (const Case& c : cases) {
    auto image = c.file ? decode_bmp(c.bytes) : decode_dib(c.bytes);
    EXPECT_FALSE(image) << c.name;
  }
}

}  // namespace
}  // namespace sv::platform
