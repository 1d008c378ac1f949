// The texture load: the picture that the largest texture size chooses, the
// upload of its pixels, the scratch folder on drive C, and the read-back of
// files whose header describes no whole 24-bit picture.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "headless_run_time.h"
#include "scratch_folder.h"
#include "texture_read.h"
#include "velmarin/forms/files.h"
#include "velmarin/platform/paths.h"
#include "velmarin/platform/picture.h"
#include "velmarin/resources/resources.h"
#include "velmarin/viewer/form1.h"

namespace {

struct Upload {
    GLenum target = 0;
    GLint level = -1;
    GLint internal_format = 0;
    GLsizei width = 0, height = 0;
    GLint border = -1;
    GLenum format = 0, type = 0;
    // The bytes GL reads from the caller's buffer, rows padded to the unpack
    // alignment of 4: a shorter buffer is read past here, which
    // AddressSanitizer reports.
    std::vector<std::uint8_t> bytes;
};

struct TexParameter {
    GLenum target, name;
    GLint value;
    bool operator==(const TexParameter&) const = default;
};

struct TextureRecord {
    std::vector<std::string> calls;
    std::vector<GLuint> generated;
    std::vector<GLuint> bound;
    std::vector<TexParameter> parameters;
    std::vector<Upload> uploads;
    GLuint next_name = 7;
};

TextureRecord& texture_record() {
    static TextureRecord record;
    return record;
}

// The largest block asked of operator new while `counting` is set.
bool counting = false;
std::size_t largest_allocation = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) largest_allocation = std::max(largest_allocation, size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

extern "C" {

void glGenTextures(GLsizei n, GLuint* textures) {
    texture_record().calls.push_back("glGenTextures");
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = texture_record().next_name++;
        texture_record().generated.push_back(textures[i]);
    }
}

void glBindTexture(GLenum target, GLuint texture) {
    texture_record().calls.push_back("glBindTexture");
    EXPECT_EQ(target, static_cast<GLenum>(GL_TEXTURE_2D));
    texture_record().bound.push_back(texture);
}

void glTexParameteri(GLenum target, GLenum name, GLint value) {
    texture_record().calls.push_back("glTexParameteri");
    texture_record().parameters.push_back({target, name, value});
}

void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    texture_record().calls.push_back("glTexImage2D");
    Upload upload{target, level, internal_format, width, height, border, format, type, {}};
    if (pixels != nullptr && width > 0 && height > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        const std::size_t row = (std::size_t(width) * 3 + 3) / 4 * 4;
        upload.bytes.assign(bytes, bytes + row * std::size_t(height - 1) + std::size_t(width) * 3);
    }
    texture_record().uploads.push_back(std::move(upload));
}

}  // extern "C"

namespace velmarin::viewer {
namespace {

// The rows of a BMP file of the picture: bottom row first, each pixel blue,
// green, red.
std::vector<std::uint8_t> bmp_rows(const platform::Picture& picture) {
    const std::vector<std::uint8_t>& rgb = picture.rgb();
    const std::size_t row = std::size_t(picture.width()) * 3;
    std::vector<std::uint8_t> rows;
    rows.reserve(rgb.size());
    for (int y = picture.height() - 1; y >= 0; --y) {
        for (std::size_t i = std::size_t(y) * row; i < std::size_t(y + 1) * row; i += 3) {
            rows.insert(rows.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
        }
    }
    return rows;
}

// A BMP file: the two headers, then `body`.
std::vector<std::uint8_t> bmp_file(std::int32_t width, std::int32_t height, std::uint16_t bit_count,
                                   std::uint32_t offset, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> file(54 + body.size());
    const BITMAPFILEHEADER file_header{0x4D42, std::uint32_t(54 + body.size()), 0, 0, offset};
    const BITMAPINFOHEADER info{40, width, height, 1, bit_count, 0, 0, 0, 0, 0, 0};
    std::memcpy(file.data(), &file_header, 14);
    std::memcpy(file.data() + 14, &info, 40);
    std::copy(body.begin(), body.end(), file.begin() + 54);
    return file;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

class TextureTest : public test::HeadlessRunTime {
  protected:
    void SetUp() override {
        HeadlessRunTime::SetUp();
        form = &forms::instance<Form1>();
        form->Load();
    }

    // One load with the given largest texture size, from both notices hidden.
    bool load_with(std::int32_t max_texture_size) {
        form->Foto_Dusuk_Mesaj.Visible(false);
        form->Foto_Orta_Mesaj.Visible(false);
        texture_record() = {};
        form->max_texture_size_override = max_texture_size;
        return form->LoadGLTextures();
    }

    const std::vector<std::uint8_t>& large_rows() {
        if (large_.empty()) large_ = bmp_rows(*form->Foto_Buyuk.Picture());
        return large_;
    }
    const std::vector<std::uint8_t>& small_rows() {
        if (small_.empty()) small_ = bmp_rows(*form->Foto_Kucuk.Picture());
        return small_;
    }

    Form1* form = nullptr;

  private:
    std::vector<std::uint8_t> large_, small_;
};

TEST_F(TextureTest, TheLargestTextureSizeChoosesThePictureAndItsNotice) {
    struct Case {
        std::int32_t max_texture_size;
        GLsizei side;
        bool low_quality;
    };
    // Only exactly 1024 takes the small picture; a GL that takes less than
    // 2048 is still handed the large one and rejects it.
    const Case cases[] = {{1024, 1024, true},  {2048, 2048, false}, {4096, 2048, false},
                          {8192, 2048, false}, {0, 2048, false},    {512, 2048, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_texture_size);
        EXPECT_TRUE(load_with(c.max_texture_size));
        const TextureRecord& r = texture_record();
        EXPECT_EQ(r.calls,
                  (std::vector<std::string>{"glGenTextures", "glBindTexture", "glTexParameteri",
                                            "glTexParameteri", "glTexImage2D"}));
        ASSERT_EQ(r.generated.size(), 1u);
        EXPECT_EQ(form->Textures, std::vector<std::uint32_t>{r.generated[0]});
        EXPECT_EQ(r.bound, std::vector<GLuint>{r.generated[0]});
        EXPECT_EQ(r.parameters,
                  (std::vector<TexParameter>{{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                             {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}}));
        ASSERT_EQ(r.uploads.size(), 1u);
        const Upload& u = r.uploads[0];
        EXPECT_EQ(u.target, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(u.level, 0);
        EXPECT_EQ(u.internal_format, 3);
        EXPECT_EQ(u.width, c.side);
        EXPECT_EQ(u.height, c.side);
        EXPECT_EQ(u.border, 0);
        EXPECT_EQ(u.format, 0x80E0u);
        EXPECT_EQ(u.type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
        // Bottom row first, so texture row 0 is the photograph's bottom edge.
        EXPECT_TRUE(u.bytes == (c.low_quality ? small_rows() : large_rows()))
            << "the upload holds the chosen picture's rows as its BMP file lays them out";
        EXPECT_EQ(form->Foto_Dusuk_Mesaj.Visible(), c.low_quality);
        EXPECT_EQ(form->Foto_Orta_Mesaj.Visible(), !c.low_quality);
    }
}

TEST_F(TextureTest, TheScratchFolderIsLeftAsTheLoadFoundIt) {
    struct Case {
        const char* what;
        bool stale_scratch_file;
        bool stale_temporary;  // of a save killed in another process
        bool foreign_file;
    };
    const Case cases[] = {
        {"nothing left from before", false, false, false},
        {"a scratch file left by an earlier run", true, false, false},
        {"a temporary file of a killed run", false, true, false},
        {"another file in the folder", false, false, true},
        {"all three", true, true, true},
    };
    const std::filesystem::path folder = platform::map_windows_path(kScratchFolder);
    const std::filesystem::path scratch = platform::map_windows_path(kScratchFile);
    // A whole 4x2 picture of other content: were it read, the upload would
    // have its size and bytes.
    const std::vector<std::uint8_t> stale =
        bmp_file(4, 2, 24, 54, std::vector<std::uint8_t>(24, 0x5A));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        if (c.stale_scratch_file || c.stale_temporary || c.foreign_file)
            std::filesystem::create_directory(folder);
        if (c.stale_scratch_file) write_file(scratch, stale);
        if (c.stale_temporary) write_file(folder / ".panorama.bmp.tmp4194304.0", stale);
        if (c.foreign_file) write_file(folder / "notes.txt", {'k', 'e', 'e', 'p'});

        EXPECT_TRUE(load_with(2048));
        ASSERT_EQ(texture_record().uploads.size(), 1u);
        EXPECT_EQ(texture_record().uploads[0].width, 2048);
        EXPECT_TRUE(texture_record().uploads[0].bytes == large_rows());
        EXPECT_FALSE(std::filesystem::exists(scratch));
        EXPECT_EQ(std::filesystem::exists(folder), c.foreign_file);
        if (c.foreign_file) {
            EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"notes.txt"});
            EXPECT_EQ(std::filesystem::file_size(folder / "notes.txt"), 4u);
        }
    }
}

TEST_F(TextureTest, ALinkInPlaceOfTheScratchFolderIsNotFollowed) {
    // Another folder, here one of drive C itself, which goes with the drive.
    const std::filesystem::path elsewhere = platform::map_windows_path("C:\\Elsewhere");
    std::filesystem::create_directory(elsewhere);
    const std::vector<std::uint8_t> kept = bmp_file(4, 2, 24, 54, std::vector<std::uint8_t>(24, 1));
    write_file(elsewhere / "panorama.bmp", kept);
    std::filesystem::remove_all(platform::map_windows_path(kScratchFolder));
    std::filesystem::create_directory_symlink(elsewhere,
                                              platform::map_windows_path(kScratchFolder));

    EXPECT_TRUE(load_with(2048));
    EXPECT_TRUE(texture_record().uploads.empty()) << "nothing read through the link";
    EXPECT_EQ(test::names_in(elsewhere), std::vector<std::string>{"panorama.bmp"});
    std::ifstream in(elsewhere / "panorama.bmp", std::ios::binary);
    EXPECT_TRUE(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}) == kept);
}

TEST_F(TextureTest, ADriveThatCannotBeWrittenLeavesTheSphereWithoutAPicture) {
    // Drive C below a regular file: nothing can be created there, not even
    // by root.
    std::filesystem::remove_all(drive_c);
    write_file(drive_c, {'x'});
    setenv("VELMARIN_DRIVE_C", (drive_c / "C").c_str(), 1);
    for (const std::int32_t size : {1024, 2048}) {
        SCOPED_TRACE(size);
        dialogs->clear();
        EXPECT_TRUE(load_with(size));
        EXPECT_TRUE(texture_record().uploads.empty());
        EXPECT_EQ(texture_record().bound.size(), 1u) << "the texture is still bound, empty";
        EXPECT_EQ(form->Foto_Dusuk_Mesaj.Visible(), size == 1024);
        EXPECT_EQ(form->Foto_Orta_Mesaj.Visible(), size != 1024);
        EXPECT_TRUE(dialogs->shown().empty());
    }
}

// The decoded panorama lives only during the load: after it neither picture
// keeps pixels, only its JPEG data, read where the program holds it.
TEST_F(TextureTest, NoDecodedPixelsOutliveTheLoad) {
    for (const std::int32_t max_texture_size : {4096, 1024}) {
        SCOPED_TRACE(max_texture_size);
        EXPECT_TRUE(load_with(max_texture_size));
        EXPECT_FALSE(form->Foto_Buyuk.Picture()->holds_pixels());
        EXPECT_FALSE(form->Foto_Kucuk.Picture()->holds_pixels());
    }
    EXPECT_EQ(form->Foto_Buyuk.Picture()->jpeg().data(), resources::foto_buyuk().data());
    EXPECT_EQ(form->Foto_Kucuk.Picture()->jpeg().data(), resources::foto_kucuk().data());
}

// The read-back takes the memory it is given where that is large enough, so
// that the load reads into the buffer the picture was decoded into.
TEST_F(TextureTest, TheReadBackReusesTheMemoryItIsGiven) {
    const std::string path = "C:\\reused.bmp";
    std::vector<std::uint8_t> body(32);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = std::uint8_t(i * 5 + 1);
    write_file(platform::map_windows_path(path), bmp_file(5, 2, 24, 54, body));
    const std::vector<std::uint8_t> fresh = read_scratch_picture(path, forms::FreeFile()).pixels;
    ASSERT_EQ(fresh, body);

    struct Case {
        const char* what;
        std::size_t capacity;
        bool reused;
    };
    const Case cases[] = {{"room for exactly the picture", 32, true},
                          {"one byte too little", 31, false},
                          {"too little room", 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> memory(c.capacity, 0xEE);
        const std::uint8_t* storage = memory.data();
        const ScratchPicture picture =
            read_scratch_picture(path, forms::FreeFile(), std::move(memory));
        EXPECT_EQ(picture.pixels, fresh);
        EXPECT_EQ(picture.pixels.data() == storage, c.reused);
    }
}

// Files crafted byte by byte: the two headers, then `body` bytes of a pattern
// in which every position differs from its neighbours. A picture's buffer
// holds its rows padded to 4 bytes, all that an upload reads; any other
// header gives an empty buffer, and nothing throws.
TEST_F(TextureTest, TheReadBackTakesOnlyAWhole24BitPictureFromByte54) {
    struct Case {
        const char* what;
        std::int32_t width, height;
        std::uint16_t bit_count;
        std::uint32_t offset;  // bfOffBits
        std::size_t body;      // bytes after the headers
        bool picture;
    };
    const Case cases[] = {
        {"a whole 4x2 picture", 4, 2, 24, 54, 24, true},
        {"a 5x2 picture, rows padded to 16 bytes", 5, 2, 24, 54, 32, true},
        {"a 5x2 picture without its last row's padding", 5, 2, 24, 54, 31, false},
        {"pixels said to start past byte 54", 4, 2, 24, 154, 124, true},
        {"8 bits a pixel after a colour table", 4, 2, 8, 54 + 1024, 1024 + 8, false},
        {"32 bits a pixel", 4, 2, 32, 54, 32, false},
        {"no width", 0, 2, 24, 54, 24, false},
        {"no height", 4, 0, 24, 54, 24, false},
        {"a negative width", -4, 2, 24, 54, 24, false},
        {"rows stored top first", 4, -2, 24, 54, 24, false},
        {"the most negative sizes", INT32_MIN, INT32_MIN, 24, 54, 24, false},
        {"a pixel count beyond 32 bits", 0x7FFFFFFF, 2, 24, 54, 24, false},
        {"a pixel count beyond 64 bits", 0x7FFFFFFF, 0x7FFFFFFF, 24, 54, 24, false},
        {"a count that wraps to a small one in 32 bits", 1560281090, 2046820354, 24, 54, 16, false},
        {"a 2048x2048 header and nothing after it", 2048, 2048, 24, 54, 0, false},
        {"a 2048x2048 header in a file of 100 bytes", 2048, 2048, 24, 54, 46, false},
        {"one byte short of the pixels", 4, 2, 24, 54, 23, false},
    };
    const std::string path = "C:\\crafted.bmp";
    const auto read = [&](std::size_t file_size) {
        const forms::Integer number = forms::FreeFile();
        largest_allocation = 0;
        counting = true;
        ScratchPicture picture = read_scratch_picture(path, number);
        counting = false;
        // The path's own strings take a few hundred bytes; a buffer sized
        // from a header the file cannot fill would be far above this.
        EXPECT_LE(largest_allocation, file_size + 4096);
        EXPECT_EQ(forms::FreeFile(), number) << "the file is closed again";
        return picture;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> body(c.body);
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = std::uint8_t(i * 7 + 3);
        const std::vector<std::uint8_t> file =
            bmp_file(c.width, c.height, c.bit_count, c.offset, body);
        write_file(platform::map_windows_path(path), file);

        const ScratchPicture picture = read(file.size());
        EXPECT_EQ(std::uint32_t{picture.file_header.bfOffBits}, c.offset);
        EXPECT_EQ(picture.info_header.biWidth, c.width);
        EXPECT_EQ(picture.info_header.biHeight, c.height);
        EXPECT_EQ(picture.bytes_per_pixel, c.bit_count / 8);
        if (c.picture) {
            const std::size_t count =
                (std::size_t(c.width) * 3 + 3) / 4 * 4 * std::size_t(c.height);
            EXPECT_EQ(picture.pixels,
                      std::vector<std::uint8_t>(file.begin() + 54, file.begin() + 54 + count));
        } else {
            EXPECT_TRUE(picture.pixels.empty());
        }
    }

    SCOPED_TRACE("an empty file");
    write_file(platform::map_windows_path(path), {});
    const ScratchPicture picture = read(0);
    EXPECT_EQ(picture.info_header.biWidth, 0);
    EXPECT_EQ(picture.info_header.biHeight, 0);
    EXPECT_TRUE(picture.pixels.empty());
}

}  // namespace
}  // namespace velmarin::viewer
