#include "velmarin/platform/picture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/file_io.h"
#include "velmarin/platform/leftovers.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

using velmarin::ErrorNumber;
using velmarin::RuntimeError;
using velmarin::platform::Picture;
using velmarin::test::names_in;
namespace fs = std::filesystem;

struct Source {
    int width;
    int height;
    std::vector<std::uint8_t> rgb;  // rows top first
};

// A small picture of flat, far-apart colours: each pixel is one of six
// colours, so a row or column taken from the wrong place shows at once.
Source make_source(int width, int height) {
    static const std::uint8_t palette[][3] = {{230, 30, 30},  {30, 200, 40},  {20, 40, 230},
                                              {240, 220, 30}, {20, 210, 220}, {120, 40, 160}};
    Source s{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* c = palette[(x + 2 * y) % 6];
            s.rgb.insert(s.rgb.end(), c, c + 3);
        }
    return s;
}

// Encodes at full quality without colour subsampling, so that the decoded
// pixels stay within a few levels of the source.
std::vector<std::uint8_t> encode_jpeg(const Source& s, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int i = 0; i < 3; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(s.rgb.data() + cinfo.next_scanline * s.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::uint32_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// Where the SOF marker's height and width lie, so a test can change them.
std::size_t frame_header_at(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i;
    ADD_FAILURE() << "no frame header";
    return 0;
}

void expect_error(const std::function<void()>& action, ErrorNumber expected,
                  const std::string& what) {
    try {
        action();
        ADD_FAILURE() << what << ": no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), expected) << what << ": " << e.what();
    }
}

class PictureFiles : public ::testing::Test {
  protected:
    velmarin::test::ScratchFolder folder_{"picture"};
};

TEST(PictureDecode, BaselineAndProgressiveGiveTheSourcePixelsTopRowFirst) {
    const Source source = make_source(7, 5);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Picture picture = Picture::from_jpeg(encode_jpeg(source, progressive));
        EXPECT_EQ(picture.width(), 7);
        EXPECT_EQ(picture.height(), 5);
        EXPECT_EQ(picture.progressive(), progressive);
        const auto& rgb = picture.rgb();
        ASSERT_EQ(rgb.size(), source.rgb.size());
        for (std::size_t i = 0; i < rgb.size(); ++i)
            ASSERT_NEAR(rgb[i], source.rgb[i], 8) << "byte " << i;
    }
}

TEST_F(PictureFiles, BmpHasTheHeadersPaddedRowsAndBottomRowFirstInBlueGreenRed) {
    // Width 5: 15 bytes of pixels a row, padded to 16.
    const Source source = make_source(5, 3);
    const Picture picture = Picture::from_jpeg(encode_jpeg(source, false));
    const fs::path path = folder_ / "scratch.bmp";
    picture.save_bmp(path);
    const auto bmp = read_file(path);
    ASSERT_EQ(bmp.size(), 54u + 16 * 3);

    struct Field {
        const char* name;
        std::size_t at;
        int width;
        std::uint32_t value;
    };
    const Field fields[] = {
        {"bfType", 0, 2, 0x4D42},  {"bfSize", 2, 4, 102},        {"bfReserved1", 6, 2, 0},
        {"bfReserved2", 8, 2, 0},  {"bfOffBits", 10, 4, 54},     {"biSize", 14, 4, 40},
        {"biWidth", 18, 4, 5},     {"biHeight", 22, 4, 3},       {"biPlanes", 26, 2, 1},
        {"biBitCount", 28, 2, 24}, {"biCompression", 30, 4, 0},  {"biSizeImage", 34, 4, 48},
        {"biClrUsed", 46, 4, 0},   {"biClrImportant", 50, 4, 0},
    };
    for (const auto& f : fields) EXPECT_EQ(little_endian(bmp, f.at, f.width), f.value) << f.name;

    const auto& rgb = picture.rgb();
    for (int row = 0; row < 3; ++row) {
        const std::size_t file_row = 54 + static_cast<std::size_t>(row) * 16;
        const std::size_t picture_row = static_cast<std::size_t>(2 - row) * 15;
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(bmp[file_row + x * 3 + c], rgb[picture_row + x * 3 + (2 - c)])
                    << "row " << row << " pixel " << x << " byte " << c;
        EXPECT_EQ(bmp[file_row + 15], 0) << "padding of row " << row;
    }
    // The first pixel in the file is the source's bottom-left one, blue first.
    const std::uint8_t* bottom_left = &source.rgb[2 * 5 * 3];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(bmp[54 + c], bottom_left[2 - c], 8) << "byte " << c;
    EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"scratch.bmp"});
}

// A save decodes into the file's own order and hands those bytes back for
// the read-back to reuse; the picture keeps no pixels. A picture too large
// to decode at once takes the path that grows its buffer and turns the rows
// over afterwards.
TEST_F(PictureFiles, ASaveHandsBackTheFilesPixelsAndKeepsNone) {
    // Top half red, bottom half blue, so that turned-over rows show.
    const auto halves = [](int width, int height) {
        Source s{width, height, {}};
        const std::size_t row = static_cast<std::size_t>(width) * 3;
        std::vector<std::uint8_t> red(row), blue(row);
        for (std::size_t i = 0; i < row; i += 3) red[i] = blue[i + 2] = 220;
        s.rgb.resize(row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(s.rgb.data() + static_cast<std::size_t>(y) * row,
                        (2 * y < height ? red : blue).data(), row);
        return s;
    };
    struct Case {
        const char* name;
        Source source;
    };
    const Case cases[] = {
        {"padded rows", halves(5, 4)},
        {"beyond what is decoded at once", halves(4736, 4736)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Picture::from_jpeg(encode_jpeg(c.source, false));
        const fs::path path = folder_ / "scratch.bmp";
        const velmarin::platform::FileDescriptor opened(
            ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::uint8_t> image{1, 2, 3};
        picture.save_bmp(opened.get(), "scratch.bmp", image);
        EXPECT_FALSE(picture.holds_pixels());
        const auto bmp = read_file(path);
        ASSERT_EQ(bmp.size(), 54 + image.size());
        EXPECT_EQ(std::memcmp(image.data(), bmp.data() + 54, image.size()), 0);
        // The first row in the file is the bottom one: blue; the last is red.
        const std::size_t row = (static_cast<std::size_t>(c.source.width) * 3 + 3) / 4 * 4;
        EXPECT_NEAR(bmp[54], 220, 8);
        EXPECT_NEAR(bmp[54 + 2], 0, 8);
        EXPECT_NEAR(bmp[bmp.size() - row], 0, 8);
        EXPECT_NEAR(bmp[bmp.size() - row + 2], 220, 8);
    }
}

TEST(PictureDecode, EmbeddedDataIsReadWhereItLiesAndOtherDataIsCopied) {
    const auto jpeg = encode_jpeg(make_source(6, 4), false);
    const Picture embedded = Picture::from_embedded_jpeg(jpeg);
    EXPECT_EQ(embedded.jpeg().data(), jpeg.data());
    std::optional<Picture> copy;
    {
        auto passing = jpeg;
        const Picture copied = Picture::from_jpeg(passing);
        EXPECT_NE(copied.jpeg().data(), passing.data());
        copy = copied;
    }
    // A copy of the picture outlives the original and the data it was given.
    EXPECT_EQ(copy->rgb(), embedded.rgb());
}

TEST_F(PictureFiles, SavingOverAnOlderFileReplacesIt) {
    const fs::path path = folder_ / "scratch.bmp";
    std::ofstream(path) << "left from an earlier run";
    Picture::from_jpeg(encode_jpeg(make_source(4, 4), false)).save_bmp(path);
    EXPECT_EQ(fs::file_size(path), 54u + 12 * 4);
    EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"scratch.bmp"});
}

// Temporary files of the same name whose writers died go; one whose writer
// still holds its lock stays, and so do files that only look alike.
TEST_F(PictureFiles, SavingRemovesTemporaryFilesOfKilledSavesOnly) {
    const fs::path path = folder_ / "scratch.bmp";
    const std::vector<std::string> kept = {".scratch.bmp.tmp12.x", ".scratch.bmp.tmp77.0",
                                           ".scratch.bmpX", "scratch.bmp.tmp1.0"};
    for (const char* name : {".scratch.bmp.tmp4194304.0", ".scratch.bmp.tmp1.12"})
        std::ofstream(folder_ / name) << "abandoned";
    for (const std::string& name : kept) std::ofstream(folder_ / name) << "kept";
    // A live writer: its lock is held by another open of the file.
    const int writer = ::open((folder_ / kept[1]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    Picture::from_jpeg(encode_jpeg(make_source(4, 4), false)).save_bmp(path);
    ::close(writer);
    std::vector<std::string> expected = kept;
    expected.push_back("scratch.bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(folder_.path()), expected);
}

// What an end that runs no more of the program leaves of a save: nothing,
// when the end removes what the record holds. The save cut short is a child
// whose file size limit stops the save in the middle of its temporary file;
// the signal that the limit raises ends the child the abrupt way.
TEST_F(PictureFiles, AnAbruptEndRemovesWhatTheSaveWrote) {
    const Picture picture = Picture::from_jpeg(encode_jpeg(make_source(64, 64), false));
    const velmarin::platform::FileDescriptor folder(
        ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    velmarin::platform::remove_leftovers();

    // Saved, and not deleted yet.
    picture.save_bmp(folder.get(), "scratch.bmp");
    std::ofstream(folder_ / "other.bmp") << "not the program's";
    velmarin::platform::remove_leftovers();
    EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"other.bmp"});

    // Replaced behind the program's back: the new file is not the program's.
    picture.save_bmp(folder.get(), "scratch.bmp");
    fs::remove(folder_ / "scratch.bmp");
    std::ofstream(folder_ / "scratch.bmp") << "someone else's";
    velmarin::platform::remove_leftovers();
    EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"other.bmp", "scratch.bmp"}));
    fs::remove(folder_ / "scratch.bmp");

    // Cut short in the middle of the temporary file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction action {};
        action.sa_handler = [](int) {
            velmarin::platform::remove_leftovers();
            ::_exit(0);
        };
        ::sigaction(SIGXFSZ, &action, nullptr);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            picture.save_bmp(folder.get(), "scratch.bmp");
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the limit stopped the save";
    EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"other.bmp"});
}

TEST_F(PictureFiles, FailedSaveRaisesTheFileErrorAndLeavesNothingBehind) {
    const Picture picture = Picture::from_jpeg(encode_jpeg(make_source(4, 4), false));
    fs::create_directory(folder_ / "taken");
    struct Case {
        const char* what;
        fs::path target;
    };
    const Case cases[] = {
        {"folder missing", folder_ / "missing" / "scratch.bmp"},
        {"name taken by a folder", folder_ / "taken"},
        {"no file name", folder_ / ""},
    };
    for (const auto& c : cases) {
        expect_error([&] { picture.save_bmp(c.target); }, ErrorNumber::path_file_access_error,
                     c.what);
        EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"taken"}) << c.what;
        EXPECT_TRUE(fs::is_empty(folder_ / "taken")) << c.what;
    }
}

TEST(PictureDecode, DamagedDataRaisesInvalidPicture) {
    const auto baseline = encode_jpeg(make_source(40, 24), false);
    const auto progressive = encode_jpeg(make_source(40, 24), true);
    const std::size_t sof = frame_header_at(baseline);
    auto cut = [](const std::vector<std::uint8_t>& data, std::size_t size) {
        return std::vector<std::uint8_t>(data.begin(), data.begin() + size);
    };
    auto changed = [](std::vector<std::uint8_t> data, std::size_t at, std::uint8_t value) {
        data[at] = value;
        return data;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}},
        {"cut inside the header", cut(baseline, sof + 4)},
        {"baseline cut inside the pixels", cut(baseline, baseline.size() * 2 / 3)},
        {"baseline without its end marker", cut(baseline, baseline.size() - 2)},
        {"progressive cut inside the pixels", cut(progressive, progressive.size() * 2 / 3)},
        {"zero width", changed(changed(baseline, sof + 7, 0), sof + 8, 0)},
        {"12-bit samples", changed(baseline, sof + 4, 12)},
        {"marker in the pixel data", changed(changed(baseline, baseline.size() / 2 + 80, 0xFF),
                                             baseline.size() / 2 + 81, 0xD9)},
    };
    for (const auto& c : cases)
        expect_error([&] { Picture::from_jpeg(c.data).rgb(); }, ErrorNumber::invalid_picture,
                     c.what);
}

// A short file that claims a huge picture fails before much memory is spent:
// beyond the size limit from the header alone, a progressive one when libjpeg
// would need too much memory for its coefficients, a baseline one when its
// data runs out.
TEST(PictureDecode, HugeClaimedSizesRaiseClearErrors) {
    auto claiming = [](bool progressive, int width, int height) {
        auto data = encode_jpeg(make_source(16, 16), progressive);
        const std::size_t sof = frame_header_at(data);
        data[sof + 5] = static_cast<std::uint8_t>(height >> 8);
        data[sof + 6] = static_cast<std::uint8_t>(height);
        data[sof + 7] = static_cast<std::uint8_t>(width >> 8);
        data[sof + 8] = static_cast<std::uint8_t>(width);
        return data;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        ErrorNumber expected;
    };
    const Case cases[] = {
        {"60000 x 60000", claiming(false, 60000, 60000), ErrorNumber::out_of_memory},
        {"16400 x 16400", claiming(true, 16400, 16400), ErrorNumber::out_of_memory},
        {"16000 x 16000 progressive", claiming(true, 16000, 16000), ErrorNumber::out_of_memory},
        {"16000 x 16000 baseline", claiming(false, 16000, 16000), ErrorNumber::invalid_picture},
    };
    for (const auto& c : cases)
        expect_error([&] { Picture::from_jpeg(c.data).rgb(); }, c.expected, c.what);
    EXPECT_THROW((void)Picture::from_jpeg(cases[0].data), RuntimeError) << "from the header";
}

}  // namespace
