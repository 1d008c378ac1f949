// The picture facility: holds a JPEG picture, decodes it for display and
// writes it as a 24-bit BMP file. Failures raise velmarin::RuntimeError:
// invalid_picture for data that is not a whole JPEG picture, out_of_memory
// for a picture too large to decode, and the file errors for a BMP that
// cannot be written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmarin::platform {

class Picture {
  public:
    // Largest picture, in pixels, that the facility decodes (16384 x 16384).
    static constexpr std::uint64_t max_pixels = std::uint64_t{16384} * 16384;

    // Keeps a copy of the JPEG data and reads its header only; the pixels are
    // decoded on first use.
    static Picture from_jpeg(std::span<const std::uint8_t> jpeg);
    // The same for JPEG data that lasts as long as the program (the pictures
    // built into it): read where it lies, never copied.
    static Picture from_embedded_jpeg(std::span<const std::uint8_t> jpeg);

    int width() const { return width_; }
    int height() const { return height_; }
    bool progressive() const { return progressive_; }

    // The JPEG data the picture reads.
    std::span<const std::uint8_t> jpeg() const { return jpeg_; }

    // The pixels, three bytes each in the order red, green, blue, rows top
    // first with no filler. Decoded on the first call and kept.
    const std::vector<std::uint8_t>& rgb() const;
    // Whether rgb() has decoded the pixels and keeps them.
    bool holds_pixels() const { return decoded_; }

    // Writes the picture as a BMP file: 14-byte file header, 40-byte info
    // header, 24 bits a pixel, no colour table, pixels from byte 54 in the
    // order blue, green, red, bottom row first, each row padded to a multiple
    // of 4 bytes. The file appears under its name only when it is complete;
    // until then it is written under a temporary name beside it, which a
    // later save to the same name removes should the writer have died.
    void save_bmp(const std::filesystem::path& path) const;
    // The same, into the file `name` of an open folder. A link in the file's
    // place is replaced, not followed.
    void save_bmp(int folder, const std::string& name) const;
    // The same, decoding straight into the file's order and writing the
    // pixels at once; `image` is left holding them as the file does from
    // byte 54, so that a caller reading the file back can reuse memory
    // already touched. The picture keeps no pixels of its own.
    void save_bmp(int folder, const std::string& name, std::vector<std::uint8_t>& image) const;

  private:
    Picture() = default;

    static Picture read_header(Picture picture);

    // Shared by copies, so that jpeg_ stays valid when the picture is copied.
    std::shared_ptr<const std::vector<std::uint8_t>> copy_;
    std::span<const std::uint8_t> jpeg_;
    int width_ = 0;
    int height_ = 0;
    bool progressive_ = false;
    mutable std::vector<std::uint8_t> rgb_;
    mutable bool decoded_ = false;
};

}  // namespace velmarin::platform
