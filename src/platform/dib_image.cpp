/*
 * Turns an uncompressed Windows bitmap, either a bare DIB or a BMP file, into RGBA rows ordered
 * from the top. Both entry points meet in decode(), which lets read_header() settle size, depth
 * and colour masks, then loads the palette, checks that the rows fit the data and converts pixel
 * by pixel. The byte readers do not check bounds, so each length test must stay ahead of the reads
 * it covers.
 */
#include "platform/dib_image.hpp"

#include <bit>
#include <optional>
#include <vector>

namespace sv::platform {
namespace {

constexpr uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;

// Assembled byte by byte, so the value is read as little-endian on any host. The uint8_t cast
// keeps a negative char from spreading its sign bits.
uint32_t u16(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}
uint32_t u32(std::string_view s, size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }
int32_t i32(std::string_view s, size_t at) { return static_cast<int32_t>(u32(s, at)); }

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // Mask 0x03E0 gives shift 5 and max 31. A zero mask leaves max at 0, which is why get() returns
  // before it divides.
  explicit Channel(uint32_t m = 0) : mask(m) {
    if (!mask) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  uint8_t get(uint32_t pixel) const {
    if (!mask) return 0;
    // Widened to 64 bits because a wide mask times 255 overflows 32. With max 31, a field of 16
    // becomes 16 * 255 / 31 = 131.
    return uint8_t(uint64_t((pixel & mask) >> shift) * 255 / max);
  }
};

struct Header {
  uint32_t size = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: rows from the top
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  uint32_t colors_used = 0;
  Channel red, green, blue, alpha;
  bool has_alpha_mask = false;
  size_t masks_after = 0;  // bytes of masks that follow a 40-byte header
  size_t palette_entry = 4;
};

Result<Header> read_header(std::string_view dib) {
  if (dib.size() < 4) return err("the bitmap is truncated");
  Header h;
  h.size = u32(dib, 0);
  if (h.size == 12) {
    if (dib.size() < 12) return err("the bitmap is truncated");
    // This short header stores its sizes as signed 16-bit values and its palette entries in three
    // bytes, without a padding byte.
    h.width = int16_t(u16(dib, 4));
    h.height = int16_t(u16(dib, 6));
    h.bits = u16(dib, 10);
    h.palette_entry = 3;
  } else if (h.size == 40 || h.size == 52 || h.size == 56 || h.size == 108 || h.size == 124) {
    if (dib.size() < h.size) return err("the bitmap is truncated");
    h.width = i32(dib, 4);
    h.height = i32(dib, 8);
    h.bits = u16(dib, 14);
    h.compression = u32(dib, 16);
    h.colors_used = u32(dib, 32);
  } else {
    return err("the bitmap header is not one we know");
  }
  // A negative width would become a huge unsigned number in the product below.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return err("the bitmap has no valid size");
  uint64_t pixels = uint64_t(h.width) * uint64_t(h.height < 0 ? -h.height : h.height);
  if (pixels > kMaxImagePixels) return err("the bitmap is too large");

  bool fields = h.compression == kBitfields || h.compression == kAlphaBitfields;
  if (h.compression != kRgb && !fields) return err("compressed bitmaps are not supported");
  if (fields && h.bits != 16 && h.bits != 32) return err("the bitmap's bit fields do not fit its depth");
  switch (h.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (fields) return err("the bitmap's bit fields do not fit its depth");
      break;
    case 16:
      if (!fields) h.red = Channel(0x7C00), h.green = Channel(0x03E0), h.blue = Channel(0x001F);
      break;
    case 32:
      if (!fields) h.red = Channel(0xFF0000), h.green = Channel(0xFF00), h.blue = Channel(0xFF);
      // Provisional: decode() makes the picture opaque if every alpha byte turns out to be zero.
      if (!fields) h.alpha = Channel(0xFF000000), h.has_alpha_mask = true;
      break;
    default:
      return err("the bitmap's depth is not supported");
  }
  if (fields) {
    size_t masks = h.compression == kAlphaBitfields ? 4 : 3;
    // The masks start at byte 40 in both layouts. Behind a 40-byte header they are extra data, so
    // masks_after moves the palette and pixels back, by 12 bytes for three masks; in longer
    // headers they lie inside the header's own size.
    size_t at = 40;
    if (h.size == 40) {
      if (dib.size() < 40 + masks * 4) return err("the bitmap is truncated");
      h.masks_after = masks * 4;
    } else if (h.size < 40 + masks * 4) {
      return err("the bitmap header is too short for its bit fields");
    }
    h.red = Channel(u32(dib, at));
    h.green = Channel(u32(dib, at + 4));
    h.blue = Channel(u32(dib, at + 8));
    // A header of 56 bytes or more has room for a fourth mask even when the compression value
    // calls for three. If that mask is zero, the pixels are opaque.
    if (masks == 4 || h.size >= 56) {
      h.alpha = Channel(u32(dib, at + 12));
      h.has_alpha_mask = h.alpha.mask != 0;
    }
  }
  return h;
}

Result<RgbaImage> decode(std::string_view dib, std::optional<uint64_t> pixel_offset) {
  auto parsed = read_header(dib);
  if (!parsed) return err(parsed.error());
  const Header& h = *parsed;

  std::vector<uint8_t> palette;  // RGB triples
  uint64_t palette_at = uint64_t(h.size) + h.masks_after;
  uint64_t palette_end = palette_at;
  if (h.bits <= 8) {
    // Zero colours used means a full table, such as 16 entries at 4 bits.
    uint64_t count = h.colors_used ? h.colors_used : (1u << h.bits);
    if (count > (1u << h.bits)) return err("the bitmap's colour table is too large");
    palette_end = palette_at + count * h.palette_entry;
    if (palette_end > dib.size()) return err("the bitmap is truncated");
    for (uint64_t i = 0; i < count; ++i) {
      size_t at = size_t(palette_at + i * h.palette_entry);
      // Entries are stored blue, green, red, so they are turned round here.
      palette.push_back(uint8_t(dib[at + 2]));
      palette.push_back(uint8_t(dib[at + 1]));
      palette.push_back(uint8_t(dib[at]));
    }
  }

  const uint64_t width = uint64_t(h.width);
  const uint64_t height = uint64_t(h.height < 0 ? -h.height : h.height);
  // Rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits: (120 + 31) /
  // 32 * 4 = 16 bytes.
  const uint64_t stride = (width * h.bits + 31) / 32 * 4;
  const uint64_t offset = pixel_offset.value_or(palette_end);
  if (offset < palette_end && pixel_offset) return err("the bitmap's pixels overlap its header");
  // The offset is compared first, so the subtraction cannot wrap below zero.
  if (offset > dib.size() || stride * height > dib.size() - offset) return err("the bitmap is truncated");

  RgbaImage image;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.pixels.resize(width * height * 4);
  bool any_alpha = false;
  for (uint64_t y = 0; y < height; ++y) {
    // A positive height means the bottom row is stored first: with three rows, output row 0 reads
    // source row 2.
    uint64_t source_row = h.height < 0 ? y : height - 1 - y;
    const auto* row = reinterpret_cast<const uint8_t*>(dib.data() + offset + source_row * stride);
    uint8_t* out = image.pixels.data() + y * width * 4;
    for (uint64_t x = 0; x < width; ++x, out += 4) {
      if (h.bits <= 8) {
        uint64_t bit = x * h.bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4, so the
        // shift is 0 and the low half of the byte is taken.
        uint32_t index = (row[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
        // A table may be shorter than the depth allows; an index past its end becomes black.
        if (index * 3 < palette.size()) {
          out[0] = palette[index * 3], out[1] = palette[index * 3 + 1], out[2] = palette[index * 3 + 2];
        } else {
          out[0] = out[1] = out[2] = 0;
        }
        out[3] = 255;
      } else if (h.bits == 24) {
        out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3], out[3] = 255;
      } else {
        uint32_t pixel = h.bits == 16 ? uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8
                                      : uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 |
                                            uint32_t(row[x * 4 + 2]) << 16 | uint32_t(row[x * 4 + 3]) << 24;
        out[0] = h.red.get(pixel), out[1] = h.green.get(pixel), out[2] = h.blue.get(pixel);
        out[3] = h.has_alpha_mask ? h.alpha.get(pixel) : 255;
        any_alpha = any_alpha || out[3] != 0;
      }
    }
  }
  // Most writers leave the fourth byte at zero: such a picture is opaque.
  if (h.has_alpha_mask && !any_alpha)
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

}  // namespace

Result<RgbaImage> decode_dib(std::string_view dib) { return decode(dib, std::nullopt); }

Result<RgbaImage> decode_bmp(std::string_view file) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return err("not a BMP file");
  uint64_t offset = u32(file, 10);
  // Also keeps the subtraction below from wrapping.
  if (offset < 14) return err("the bitmap's pixels overlap its header");
  // The offset counts from the start of the file, but decode() sees the data without the 14-byte
  // file header: 54 becomes 40, directly behind a 40-byte header.
  return decode(file.substr(14), offset - 14);
}

}  // namespace sv::platform
