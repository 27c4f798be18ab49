#include "gifs/gif_encoder.h"

#include <map>

namespace kelvari::gifs {

namespace {

void put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Variable-length LZW codes, packed least significant bit first into 255-byte sub-blocks.
class CodeWriter {
 public:
  void write(int code, int bits) {
    buffer_ |= static_cast<std::uint32_t>(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      bytes_ += static_cast<char>(buffer_ & 0xFF);
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  std::string finish() {
    if (count_ > 0) bytes_ += static_cast<char>(buffer_ & 0xFF);
    std::string blocks;
    for (std::size_t i = 0; i < bytes_.size(); i += 255) {
      std::string part = bytes_.substr(i, 255);
      blocks += static_cast<char>(part.size());
      blocks += part;
    }
    blocks += '\0';
    return blocks;
  }

 private:
  std::string bytes_;
  std::uint32_t buffer_ = 0;
  int count_ = 0;
};

std::string lzw(const std::vector<std::uint8_t>& pixels, int min_code_size) {
  const int clear = 1 << min_code_size, end = clear + 1;
  CodeWriter w;
  std::map<std::pair<int, int>, int> table;
  int next = end + 1, bits = min_code_size + 1;
  w.write(clear, bits);
  int prefix = -1;
  for (std::uint8_t p : pixels) {
    if (prefix < 0) {
      prefix = p;
      continue;
    }
    auto it = table.find({prefix, p});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    w.write(prefix, bits);
    if (next < 4096) {
      table[{prefix, p}] = next++;
      if (next > (1 << bits) && bits < 12) ++bits;
    } else {
      w.write(clear, bits);
      table.clear();
      next = end + 1;
      bits = min_code_size + 1;
    }
    prefix = p;
  }
  if (prefix >= 0) w.write(prefix, bits);
  w.write(end, bits);
  return w.finish();
}

}  // namespace

std::string encode_gif(const Animation& a) {
  std::string out = "GIF89a";
  put16(out, a.width);
  put16(out, a.height);
  out += static_cast<char>(0xF3);  // global colour table of 16 entries
  out += '\0';
  out += '\0';
  for (const Rgb& c : a.palette) {
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";  // loop forever
  put16(out, 0);
  out += '\0';
  for (const auto& frame : a.frames) {
    out += "\x21\xF9\x04";
    out += '\0';
    put16(out, a.delay_centiseconds);
    out += '\0';
    out += '\0';
    out += ',';
    put16(out, 0);
    put16(out, 0);
    put16(out, a.width);
    put16(out, a.height);
    out += '\0';
    out += static_cast<char>(4);  // LZW minimum code size for 16 colours
    out += lzw(frame, 4);
  }
  out += ';';
  return out;
}

}  // namespace kelvari::gifs
