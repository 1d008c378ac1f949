/*
 * Renders an equirectangular panorama of a furnished room seen from a camera at the origin, with
 * rays traced against flat walls and simple shapes and no shadows. Room's constructor draws the
 * floor medallion into an image, then lists the boxes, balls, columns, lamps and rows of books
 * that tracing and colouring read. Room::look traces a ray to the nearest surface and asks
 * material for a linear colour. A colour marked flat is shown as it is; any other is multiplied by
 * irradiance and tone-mapped. render_panorama averages a grid of rays per pixel in linear light,
 * builds the large image and a 2×2-averaged small one, and samples four orientation marks;
 * hash-based noise keeps every run identical.
 */
#include "panorama.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace velmarin::pictures {

namespace {

constexpr double pi = std::numbers::pi;
// Starting value of Hit::t, so any plane in front of the camera counts as nearer.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The room, in metres, with the camera at the origin: y up, the floor 1.6 m
// below the eye.
constexpr double floor_y = -1.6;
constexpr double ceiling_y = 1.4;
// The walls stand at x = ±4.4 and z = ±3.4, so the room is 8.8 m by 6.8 m and 3 m high around the
// eye.
constexpr double wall_x = 4.4;
constexpr double wall_z = 3.4;

// The orientation marks, in flat colours that no lighting changes.
constexpr Rgb sun_mark{222, 72, 40};    // the sun of the painting straight ahead (-z)
constexpr Rgb door_mark{24, 112, 124};  // the door at the seam (+x)
constexpr Rgb logo_mark{26, 46, 104};   // the centre of the floor medallion below
constexpr double logo_core = 0.26;      // radius of the medallion's flat centre
// Outer radius of the medallion; floor points inside it take their colour from logo_, which
// make_logo draws to exactly this radius.
constexpr double logo_radius = 0.62;

// direction() returns unit vectors, so trace's t values along them are distances in metres.
struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double length(Vec a) {
    return std::sqrt(dot(a, a));
}

// Linear light, red green blue.
struct Light3 {
    double r = 0, g = 0, b = 0;
};
Light3 operator+(Light3 a, Light3 b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
// Component-wise product, used to multiply a surface's albedo by the light that reaches it.
Light3 operator*(Light3 a, Light3 b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Light3 operator*(Light3 a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}

// A plain 2.2 power curve rather than the piecewise sRGB formula; for example 128 gives about
// 0.22.
double to_linear(double srgb) {
    return std::pow(std::clamp(srgb, 0.0, 255.0) / 255.0, 2.2);
}
// Inverse of to_linear; light above 1 clamps to 255, so 0.22 maps back to about 128.
double to_srgb(double linear) {
    return 255.0 * std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2);
}
Light3 linear(Rgb c) {
    return {to_linear(c.r), to_linear(c.g), to_linear(c.b)};
}
Rgb srgb(Light3 c) {
    return {to_srgb(c.r), to_srgb(c.g), to_srgb(c.b)};
}

double smoothstep(double a, double b, double x) {
    // Hermite ease between a and b: x halfway gives 0.5, and values outside the range clamp to 0
    // or 1.
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Deterministic pseudo-random numbers from integer coordinates, in [0, 1).
double hash(std::int64_t a, std::int64_t b, std::int64_t c = 0) {
    // Each coordinate is multiplied by a different 64-bit constant and the results are xored;
    // negative inputs wrap through the unsigned cast, so every integer gives a defined value.
    std::uint64_t h = static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull ^
                      static_cast<std::uint64_t>(b) * 0xC2B2AE3D27D4EB4Full ^
                      static_cast<std::uint64_t>(c) * 0x165667B19E3779F9ull;
    // Shift-and-multiply mixing spreads every input bit over the high bits used below.
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    // Keeping the top 53 bits fills a double's mantissa exactly, so the result is a multiple of
    // 2^-53 and never reaches 1.
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

// Random values sit at integer lattice points and are blended bilinearly with smoothstep-eased
// fractions, so the noise is continuous and stays in [0, 1). floor rather than truncation picks
// the right cell for negative inputs: x = -0.3 uses cells -1 and 0 with a fraction of 0.7.
double value_noise(double x, double y, int seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = smoothstep(0, 1, x - fx), ty = smoothstep(0, 1, y - fy);
    const double a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
    const double c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double fbm(double x, double y, int octaves, int seed) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * value_noise(x, y, seed + i);
        norm += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / norm;
}

// Tag carried by each shape; stuff_colour switches on it, and occlusion and material check a few
// values.
enum class Stuff {
    sideboard,
    sideboard_books,
    bookshelf,
    sofa,
    cushion,
    pillow,
    table_top,
    table_leg,
    table_books,
    pot,
    foliage,
    lamp_pole,
    lamp_shade,
    vase,
    flowers,
};

// Axis-aligned box; occlusion treats boxes whose lo.y is within 12 cm of the floor as standing on
// it.
struct Box {
    Vec lo, hi;
    Stuff stuff;
};
struct Ball {
    Vec centre;
    double radius;
    Stuff stuff;
};
// An upright cylinder.
struct Column {
    // Axis through (x, z), spanning heights y0 to y1. trace draws its side and, when seen from
    // above, its top, but never its bottom.
    double x, z, radius, y0, y1;
    Stuff stuff;
};

// Which of the room's six planes a ray met, a thing from the shape lists, or outside for the open
// part of a window.
enum class Surface { floor, ceiling, wall_east, wall_west, wall_south, wall_north, outside, thing };

struct Hit {
    double t = infinity;
    Vec p;
    Vec n;
    // stuff is read only when surface is thing.
    Surface surface = Surface::outside;
    Stuff stuff = Stuff::sideboard;
};

// power is a linear RGB scale, divided in irradiance by the squared distance plus 0.25.
struct Lamp {
    Vec position;
    Light3 power;
    // Emission: 0 every way, 1 downwards only, 2 into the room from a window.
    int kind;
};

struct Book {
    // z0 and z1 bound the spine along the shelf, height is measured up from the shelf board, and
    // bands takes values 0 to 2.
    double z0, z1, height;
    Rgb colour;
    int bands;
};

// Rectangles on the +z wall where the windows open, (x0, x1) with a common height.
constexpr std::array<std::pair<double, double>, 2> windows{{{-2.95, -1.35}, {0.55, 2.15}}};
// Heights relative to the eye, so the sill is 0.85 m above the floor; through_window and the trim
// and bar drawing all use these.
constexpr double window_bottom = -0.75, window_top = 0.95;

// (x, z) centres of the ceiling lights, used both for lamps and for the glowing discs drawn on the
// ceiling.
constexpr std::array<std::pair<double, double>, 5> downlights{
    {{-2.4, -1.7}, {-2.4, 1.7}, {1.1, -1.8}, {2.9, 1.5}, {0.6, 1.95}}};

// The bookcase is 36 cm deep from the west wall; its +x face at shelf_front shows the books.
constexpr double shelf_front = -wall_x + 0.36;
constexpr double shelf_z0 = -1.55, shelf_z1 = 1.05, shelf_top = floor_y + 2.05;
// Distance between shelf levels, thickness of each board, and height of the plinth below the first
// level, all in metres.
constexpr double shelf_pitch = 0.39, shelf_board = 0.025, shelf_plinth = 0.08;

class Room {
  public:
    // logo_ is built in the initialiser list, loading the serif font from font_dir. The lamps come
    // in three groups: five downlights just below the ceiling that shine down, two lamps 0.9 m
    // beyond the north wall that shine in through the windows, and one lamp that shines every way
    // inside the floor lamp's shade.
    explicit Room(const std::filesystem::path& font_dir) : logo_(make_logo(font_dir)) {
        build_furniture();
        build_books();
        for (const auto& [x, z] : downlights)
            lamps_.push_back({{x, ceiling_y - 0.05, z}, {2.2, 1.95, 1.6}, 1});
        for (const auto& [x0, x1] : windows)
            lamps_.push_back({{(x0 + x1) / 2, 0.2, wall_z + 0.9}, {3.4, 3.8, 4.4}, 2});
        lamps_.push_back({{-3.95, floor_y + 1.58, -2.95}, {1.5, 1.15, 0.7}, 0});
    }

    // The colour a ray from the camera shows, as linear light ready for display.
    Light3 look(Vec d) const {
        // Tone curve 1 - exp(-x) maps any radiance into [0, 1): radiance 1 gives 0.632, about 207
        // in sRGB. Flat colours skip both the lighting and this curve, so a mark colour comes out
        // close to its own value.
        const Hit hit = trace(d);
        bool flat = false;
        Light3 albedo = material(hit, d, flat);
        if (flat) return albedo;
        const Light3 radiance = albedo * irradiance(hit);
        return {1 - std::exp(-radiance.r), 1 - std::exp(-radiance.g), 1 - std::exp(-radiance.b)};
    }

  private:
    static Image make_logo(const std::filesystem::path& font_dir);
    void build_furniture();
    void build_books();

    Hit trace(Vec d) const;
    Light3 material(const Hit& hit, Vec d, bool& flat) const;
    Light3 irradiance(const Hit& hit) const;
    double occlusion(const Hit& hit) const;

    Rgb floor_colour(double x, double z) const;
    Rgb logo_colour(double x, double z) const;
    Light3 wall_colour(const Hit& hit, Vec d, bool& flat) const;
    Rgb shelf_colour(double z, double y) const;
    Rgb stuff_colour(const Hit& hit) const;

    // Medallion picture, read bilinearly by logo_colour at 1 mm per pixel.
    Image logo_;
    std::vector<Box> boxes_;
    std::vector<Ball> balls_;
    std::vector<Column> columns_;
    std::vector<Lamp> lamps_;
    // One row of books per shelf level, indexed by level in shelf_colour.
    std::vector<std::vector<Book>> shelves_;
};

// The medallion inlaid in the floor below the camera, 1 mm a pixel, with x
// across and z down the picture so that it reads from above.
Image Room::make_logo(const std::filesystem::path& font_dir) {
    // 1240 px at 1 mm a pixel is 1.24 m, twice logo_radius, which matches the scale logo_colour
    // uses; the centre is pixel 620.
    constexpr int size = 1240;
    constexpr double c = size / 2.0, mm = 1000.0;
    const Rgb gold{196, 156, 74}, ivory{236, 228, 204}, navy{32, 50, 98};
    // The brown background shows only in the corners, outside the outer gold ring.
    Image logo(size, size, {150, 104, 62});
    // Each call fills a whole disc, so the discs are painted from largest to smallest and each one
    // leaves a ring of the one before: gold 0.595–0.62 m, navy to 0.585, ivory to 0.305, gold to
    // 0.262, then the mark colour in the middle.
    auto ring = [&](double radius, Rgb colour) {
        fill(logo, circle(c, c, radius * mm), colour, 0, 0, size, size);
    };
    ring(0.62, gold);
    ring(0.595, navy);
    ring(0.585, ivory);
    ring(0.305, gold);
    // Drawn 2 mm beyond logo_core, so the image already shows the mark colour just outside the
    // radius where material switches to the flat mark.
    ring(logo_core + 0.002, logo_mark);
    // Eight gold points of a compass rose inside the text band, north towards -z.
    for (int k = 0; k < 8; ++k) {
        // With image y pointing down, -pi/2 points up the picture, which is -z on the floor. Even
        // k are the four main points at 5 cm half-width and odd k the diagonals at 3 cm; angles
        // grow clockwise on screen.
        const double a = k * pi / 4 - pi / 2, w = k % 2 == 0 ? 0.05 : 0.03;
        // Each point starts just outside the inner gold ring at 0.305 m; the north point reaches
        // furthest and is drawn red.
        const double r0 = 0.315, r1 = k == 0 ? 0.39 : 0.355;
        const double tx = std::cos(a), ty = std::sin(a);
        // A triangle with its base corners on the r0 circle, pushed w either side along the
        // perpendicular (-ty, tx), and its tip at r1.
        fill(logo,
             convex_polygon({{c + (r0 * tx - w * ty) * mm, c + (r0 * ty + w * tx) * mm},
                             {c + r1 * tx * mm, c + r1 * ty * mm},
                             {c + (r0 * tx + w * ty) * mm, c + (r0 * ty - w * tx) * mm}}),
             k == 0 ? Rgb{170, 40, 36} : navy, 0, 0, size, size);
    }
    // The name around the band, reading clockwise, letters upright outwards.
    Font font(font_dir / "DejaVuSerif-Bold.ttf", 88);
    const std::u32string text = decode_utf8("VELMARIN \u2022 360\u00B0 PANORAMA \u2022 ");
    // Letters sit on a circle of 430 px, in the ivory band between 0.305 and 0.585 m.
    const double baseline = 0.43 * mm;
    double total = 0;
    for (char32_t ch : text) total += font.advance(ch);
    // Scales the letters' advances so the whole string fills the circle exactly: a total advance
    // of 2000 px against a circumference of about 2702 px gives a spread of about 1.35.
    const double spread = 2 * pi * baseline / total;
    // Starts 0.55 rad anticlockwise of the top; each step turns by the scaled advance over the
    // radius, and the steps add up to 2π.
    double angle = -pi / 2 - 0.55;
    for (char32_t ch : text) {
        const double step = font.advance(ch) * spread / baseline;
        // Turning by angle + pi/2 leaves a letter at the top unturned, and keeps each letter's
        // baseline along the circle with its top pointing outwards.
        font.draw_turned(logo, c + baseline * std::cos(angle), c + baseline * std::sin(angle),
                         angle + pi / 2, ch, navy);
        angle += step;
    }
    return logo;
}

void Room::build_furniture() {
    // f is the floor height and z the distance to the north and south walls; -z is the wall with
    // the painting and +z the wall with the windows.
    const double f = floor_y, z = wall_z;
    boxes_ = {
        // Sideboard under the painting, with books lying on it.
        {{-1.35, f, -z}, {1.35, f + 0.78, -z + 0.45}, Stuff::sideboard},
        {{-1.1, f + 0.78, -z + 0.1}, {-0.74, f + 0.86, -z + 0.36}, Stuff::sideboard_books},
        // Bookcase along the west wall.
        {{-wall_x, f, shelf_z0}, {shelf_front, shelf_top, shelf_z1}, Stuff::bookshelf},
        // Sofa under the windows: seat, back, arms, cushions and a pillow.
        {{-2.55, f + 0.1, z - 0.92}, {-0.05, f + 0.42, z - 0.05}, Stuff::sofa},
        {{-2.55, f + 0.1, z - 0.28}, {-0.05, f + 0.86, z - 0.05}, Stuff::sofa},
        {{-2.55, f + 0.1, z - 0.92}, {-2.33, f + 0.62, z - 0.05}, Stuff::sofa},
        {{-0.27, f + 0.1, z - 0.92}, {-0.05, f + 0.62, z - 0.05}, Stuff::sofa},
        {{-2.33, f + 0.42, z - 0.9}, {-1.31, f + 0.53, z - 0.28}, Stuff::cushion},
        {{-1.29, f + 0.42, z - 0.9}, {-0.27, f + 0.53, z - 0.28}, Stuff::cushion},
        {{-2.28, f + 0.53, z - 0.46}, {-1.9, f + 0.86, z - 0.3}, Stuff::pillow},
        // Coffee table with four legs and a pile of books.
        {{-1.85, f + 0.40, 1.3}, {-0.65, f + 0.44, 1.95}, Stuff::table_top},
        {{-1.8, f, 1.35}, {-1.76, f + 0.40, 1.39}, Stuff::table_leg},
        {{-0.74, f, 1.35}, {-0.7, f + 0.40, 1.39}, Stuff::table_leg},
        {{-1.8, f, 1.86}, {-1.76, f + 0.40, 1.9}, Stuff::table_leg},
        {{-0.74, f, 1.86}, {-0.7, f + 0.40, 1.9}, Stuff::table_leg},
        {{-1.6, f + 0.44, 1.45}, {-1.28, f + 0.5, 1.7}, Stuff::table_books},
    };
    // Three overlapping balls of foliage above the pot column, and a ball of flowers above the
    // vase on the sideboard.
    balls_ = {
        // A potted plant in the north-east corner, flowers in the vase.
        {{3.85, f + 0.98, 2.85}, 0.42, Stuff::foliage},
        {{3.62, f + 1.32, 2.7}, 0.3, Stuff::foliage},
        {{3.98, f + 1.28, 2.98}, 0.27, Stuff::foliage},
        {{1.05, f + 1.2, -z + 0.22}, 0.15, Stuff::flowers},
    };
    // The pot, vase and lamp parts use the same (x, z) as the balls and the floor lamp defined
    // elsewhere in the file. The vase stands on the sideboard top at f + 0.78.
    columns_ = {
        {3.85, 2.85, 0.22, f, f + 0.5, Stuff::pot},
        {1.05, -z + 0.22, 0.085, f + 0.78, f + 1.1, Stuff::vase},
        // Floor lamp in the south-west corner: foot, pole and shade.
        {-3.95, -2.95, 0.17, f, f + 0.03, Stuff::lamp_pole},
        {-3.95, -2.95, 0.016, f, f + 1.42, Stuff::lamp_pole},
        {-3.95, -2.95, 0.23, f + 1.4, f + 1.76, Stuff::lamp_shade},
    };
}

void Room::build_books() {
    // Twelve spine colours, picked by hash times 12, which gives 0 to 11 because hash stays below
    // 1.
    static const Rgb spines[] = {{128, 36, 36},  {34, 64, 110},   {46, 92, 60},  {196, 170, 120},
                                 {90, 56, 100},  {200, 120, 40},  {60, 60, 64},  {150, 40, 60},
                                 {30, 100, 120}, {220, 210, 190}, {110, 80, 50}, {170, 150, 60}};
    // Usable height is 2.05 - 0.05 - 0.08 = 1.92 m, and 1.92 / 0.39 truncates to 4 levels.
    const int levels = static_cast<int>((shelf_top - 0.05 - floor_y - shelf_plinth) / shelf_pitch);
    for (int level = 0; level < levels; ++level) {
        std::vector<Book> row;
        // Each level starts 3 to 5 cm in from the bookcase's end, so the rows do not line up.
        double z = shelf_z0 + 0.03 + 0.02 * hash(level, 99);
        // i counts every slot, gaps included, so each slot draws its own hashes; books are added
        // until within 8 cm of the far end.
        for (int i = 0; z < shelf_z1 - 0.08; ++i) {
            // With a 6% chance a slot is left as a gap of 12 to 32 cm.
            if (hash(level, i, 5) < 0.06) {  // now and then a gap on the shelf
                z += 0.12 + 0.2 * hash(level, i, 6);
                continue;
            }
            // Widths run from 2.2 to 6.2 cm and heights from 0.2 to 0.33 m, below the 0.365 m of
            // clear space per level.
            const double width = 0.022 + 0.04 * hash(level, i, 1);
            const double height = 0.2 + 0.13 * hash(level, i, 2);
            const Rgb colour = spines[static_cast<int>(hash(level, i, 3) * 12)];
            row.push_back({z, z + width, height, colour, static_cast<int>(hash(level, i, 4) * 3)});
            z += width + 0.002;
        }
        shelves_.push_back(std::move(row));
    }
}

// Strict bounds, so the window edges themselves stay wall.
bool through_window(double x, double y) {
    for (const auto& [x0, x1] : windows)
        if (x > x0 && x < x1 && y > window_bottom && y < window_top) return true;
    return false;
}

// Rays start at the camera at the origin, so a point on a ray is d·t. The room's planes are tested
// first and then every shape, and each test keeps a hit only if it is nearer than the current
// hit.t.
Hit Room::trace(Vec d) const {
    Hit hit;
    // The room's six planes; the nearest one in front of the camera is hit.
    auto plane = [&](double t, Surface surface, Vec n) {
        if (t > 0 && t < hit.t) {
            hit.t = t;
            hit.surface = surface;
            hit.n = n;
        }
    };
    // The camera is inside the room, so the wall ahead on each axis gives a positive t. The
    // normals point back into the room.
    if (d.x != 0)
        plane((d.x > 0 ? wall_x : -wall_x) / d.x, d.x > 0 ? Surface::wall_east : Surface::wall_west,
              {d.x > 0 ? -1.0 : 1.0, 0, 0});
    if (d.y != 0)
        plane((d.y > 0 ? ceiling_y : floor_y) / d.y, d.y > 0 ? Surface::ceiling : Surface::floor,
              {0, d.y > 0 ? -1.0 : 1.0, 0});
    if (d.z != 0)
        plane((d.z > 0 ? wall_z : -wall_z) / d.z,
              d.z > 0 ? Surface::wall_north : Surface::wall_south, {0, 0, d.z > 0 ? -1.0 : 1.0});
    // Furniture is still tested after a window is found, so the sofa and curtains can stand in
    // front of the view.
    hit.p = d * hit.t;
    if (hit.surface == Surface::wall_north && through_window(hit.p.x, hit.p.y))
        hit.surface = Surface::outside;

    // Slab test. The entry point is the largest near value over the three axes, and axis and sign
    // record which face it belongs to. For example, with d.x = 1, lo.x = 2 and hi.x = 3, near is 2
    // and s stays -1, giving a normal (-1, 0, 0) that faces the camera. t1 starts at hit.t, so
    // only boxes nearer than the current hit can pass.
    for (const Box& box : boxes_) {
        double t0 = 0, t1 = hit.t;
        int axis = -1;
        double sign = 0;
        const double lo[3] = {box.lo.x, box.lo.y, box.lo.z}, hi[3] = {box.hi.x, box.hi.y, box.hi.z};
        const double dir[3] = {d.x, d.y, d.z};
        bool missed = false;
        for (int a = 0; a < 3 && !missed; ++a) {
            // A ray parallel to a slab misses unless the camera's coordinate, 0, lies between lo
            // and hi.
            if (dir[a] == 0) {
                missed = lo[a] > 0 || hi[a] < 0;
                continue;
            }
            double near = lo[a] / dir[a], far = hi[a] / dir[a];
            double s = -1;
            if (near > far) {
                std::swap(near, far);
                s = 1;
            }
            if (near > t0) {
                t0 = near;
                axis = a;
                sign = s;
            }
            t1 = std::min(t1, far);
            missed = t0 > t1;
        }
        // axis < 0 means no face was entered in front of the camera, as for a box that contains
        // the origin, and such boxes are skipped.
        if (missed || axis < 0 || t0 >= hit.t) continue;
        hit.t = t0;
        hit.p = d * t0;
        hit.n = {axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
        hit.surface = Surface::thing;
        hit.stuff = box.stuff;
    }
    for (const Ball& ball : balls_) {
        // With the camera at the origin and |d| = 1, the sphere equation reduces to t² - 2bt +
        // |c|² - r² = 0, and b - √disc is the nearer root. A disc of zero or less is a miss or a
        // graze.
        const double b = dot(d, ball.centre);
        const double disc = b * b - dot(ball.centre, ball.centre) + ball.radius * ball.radius;
        if (disc <= 0) continue;
        const double t = b - std::sqrt(disc);
        if (t <= 0 || t >= hit.t) continue;
        hit.t = t;
        hit.p = d * t;
        // Dividing by the radius gives a unit normal, since the hit point lies on the sphere.
        hit.n = (hit.p - ball.centre) * (1 / ball.radius);
        hit.surface = Surface::thing;
        hit.stuff = ball.stuff;
    }
    for (const Column& col : columns_) {
        // Same quadratic in the xz-plane, a·t² - 2b·t + c = 0. A ray straight up or down has a = 0
        // and never meets the side.
        const double a = d.x * d.x + d.z * d.z;
        const double b = d.x * col.x + d.z * col.z;
        const double c = col.x * col.x + col.z * col.z - col.radius * col.radius;
        const double disc = b * b - a * c;
        if (a > 0 && disc > 0) {
            const double t = (b - std::sqrt(disc)) / a;
            const double y = t * d.y;
            // Only the nearer root is used, so a column's inside is never drawn; a side hit counts
            // only between y0 and y1.
            if (t > 0 && t < hit.t && y >= col.y0 && y <= col.y1) {
                hit.t = t;
                hit.p = d * t;
                hit.n = Vec{hit.p.x - col.x, 0, hit.p.z - col.z} * (1 / col.radius);
                hit.surface = Surface::thing;
                hit.stuff = col.stuff;
            }
        }
        // Tops are tested only below the eye and when looking down. The shade's top at f + 1.76 =
        // 0.16 m is above the eye and is skipped, while the pot's and vase's tops are drawn.
        if (d.y < 0 && col.y1 < 0) {  // the top, seen from above
            const double t = col.y1 / d.y;
            const double dx = t * d.x - col.x, dz = t * d.z - col.z;
            if (t < hit.t && dx * dx + dz * dz <= col.radius * col.radius) {
                hit.t = t;
                hit.p = d * t;
                hit.n = {0, 1, 0};
                hit.surface = Surface::thing;
                hit.stuff = col.stuff;
            }
        }
    }
    return hit;
}

// How much of the room's soft light reaches a point: less in corners, along
// the edges of the room and close around furniture standing on the floor.
double Room::occlusion(const Hit& hit) const {
    const Vec p = hit.p;
    double ao = 1;
    // Each nearby surface multiplies ao by 1 - strength·exp(-distance/reach): a wall point 0.3 m
    // above the floor keeps 1 - 0.3/e ≈ 0.89. Distances at or below 1e-6 are skipped, which keeps
    // the plane a point lies on, and rounding just past it, from darkening the point.
    auto edge = [&](double distance, double strength, double reach) {
        if (distance > 1e-6) ao *= 1 - strength * std::exp(-distance / reach);
    };
    // Room surfaces are darkened by all six planes. Things are darkened only by the floor, more
    // strongly and over a shorter reach.
    if (hit.surface != Surface::thing) {
        edge(p.y - floor_y, 0.3, 0.3);
        edge(ceiling_y - p.y, 0.3, 0.3);
        edge(wall_x - p.x, 0.3, 0.3);
        edge(p.x + wall_x, 0.3, 0.3);
        edge(wall_z - p.z, 0.3, 0.3);
        edge(p.z + wall_z, 0.3, 0.3);
    } else {
        edge(p.y - floor_y, 0.45, 0.12);
    }
    if (hit.surface == Surface::floor) {
        for (const Box& box : boxes_) {
            // Contact shade from boxes standing within 12 cm of the floor: the sideboard,
            // bookcase, sofa and table legs. dx and dz fall to zero under a box's footprint, which
            // gives the full strength there.
            if (box.lo.y > floor_y + 0.12) continue;
            const double dx = std::max({box.lo.x - p.x, p.x - box.hi.x, 0.0});
            const double dz = std::max({box.lo.z - p.z, p.z - box.hi.z, 0.0});
            const double strength = box.stuff == Stuff::table_leg ? 0.5 : 0.7;
            ao *= 1 - strength * std::exp(-std::hypot(dx, dz) / 0.12);
        }
        for (const Column& col : columns_) {
            // Only columns that start at floor level count: the pot, the lamp's foot and its pole.
            if (col.y0 > floor_y + 0.01) continue;
            const double gap = std::max(0.0, std::hypot(p.x - col.x, p.z - col.z) - col.radius);
            ao *= 1 - 0.6 * std::exp(-gap / 0.1);
        }
        // Under the coffee table and the plant's leaves.
        if (p.x > -1.95 && p.x < -0.55 && p.z > 1.2 && p.z < 2.05) ao *= 0.7;
        if (std::hypot(p.x - 3.8, p.z - 2.85) < 0.55) ao *= 0.8;
    }
    return ao;
}

Light3 Room::irradiance(const Hit& hit) const {
    const double ao = occlusion(hit);
    // Soft light from everywhere, and more of it on the ceiling, which the
    // bright floor and the lamps light from below.
    const double from_below = std::max(0.0, -hit.n.y);
    Light3 total = (Light3{0.42, 0.40, 0.37} + Light3{1.2, 1.15, 1.05} * from_below) * ao;
    // Lifted 1 mm off the surface. No shadow rays are cast, so every lamp in front of a surface
    // lights it, whatever stands between them.
    const Vec p = hit.p + hit.n * 0.001;
    for (const Lamp& lamp : lamps_) {
        Vec l = lamp.position - p;
        const double d2 = dot(l, l);
        l = l * (1 / std::sqrt(d2));
        const double facing = dot(hit.n, l);
        if (facing <= 0) continue;
        double cone = 1;
        // Downlights: l.y is how far the lamp lies above the point, so surfaces right below get
        // most light and those level with the lamp get none. Window lamps: every room point lies
        // at lower z than the lamps, so l.z > 0 and the light falls inwards.
        if (lamp.kind == 1) cone = std::pow(std::max(0.0, l.y), 1.2);
        if (lamp.kind == 2) cone = std::max(0.0, l.z);
        // The +0.25 keeps the inverse square finite near a lamp, so at distance 0 the factor is 4.
        // ao scales direct light only between 0.55 and 1, so corners are not fully dark under a
        // lamp.
        total = total + lamp.power * (facing * cone / (d2 + 0.25) * (0.55 + 0.45 * ao));
    }
    return total;
}

Rgb Room::floor_colour(double x, double z) const {
    // The rug in front of the sofa.
    constexpr double rx0 = -2.9, rx1 = 0.3, rz0 = 0.95, rz1 = 2.8;
    if (x > rx0 && x < rx1 && z > rz0 && z < rz1) {
        // Distance to the rug's nearest border, which picks the band: red to 6 cm, cream to 8 cm,
        // patterned red to 22 cm, cream to 24 cm, and the field beyond.
        const double edge = std::min({x - rx0, rx1 - x, z - rz0, rz1 - z});
        const double weave = 0.9 + 0.1 * value_noise(x * 300, z * 300, 41);
        const Rgb red{132, 38, 40}, cream{226, 210, 176}, indigo{36, 48, 88}, ochre{196, 128, 56};
        Rgb c;
        if (edge < 0.06 || (edge > 0.08 && edge < 0.22)) {
            c = red;
            // Diagonal stripes every 10 cm along x + z; an ochre motif appears where a stripe's
            // middle crosses the middle of the red band, 11.5 to 18.5 cm in.
            const double u = std::fmod(std::abs(x + z) * 10, 1.0);
            if (edge > 0.08 && std::abs(u - 0.5) < 0.12 && std::abs(edge - 0.15) < 0.035) c = ochre;
        } else if (edge < 0.08 || edge < 0.24) {
            c = cream;
        } else {
            // The field is tiled every 32 cm. fu and fv measure from the tile's centre, and their
            // L1 sum draws nested diamonds: red below 0.06, ochre below 0.18 and a cream ring from
            // 0.26 to 0.31, with indigo elsewhere.
            const double u = (x - rx0) / 0.32, v = (z - rz0) / 0.32;
            const double fu = u - std::floor(u) - 0.5, fv = v - std::floor(v) - 0.5;
            const double diamond = std::abs(fu) + std::abs(fv);
            c = indigo;
            if (diamond < 0.18) c = ochre;
            if (diamond > 0.26 && diamond < 0.31) c = cream;
            if (diamond < 0.06) c = red;
        }
        return {c.r * weave, c.g * weave, c.b * weave};
    }
    if (x * x + z * z < logo_radius * logo_radius) return logo_colour(x, z);

    // Oak boards along x, staggered from row to row.
    constexpr double board_width = 0.16, board_length = 1.35;
    // Boards are 16 cm rows along z; each row is shifted along x by its own hash times the board
    // length, so the end joints stagger.
    const double row = std::floor(z / board_width);
    const double along = x + hash(static_cast<std::int64_t>(row), 7) * board_length;
    const double board = std::floor(along / board_length);
    // u is the position along the board in metres and v the position across it, from 0 to 1.
    const double u = along - board * board_length, v = z / board_width - row;
    const auto r = static_cast<std::int64_t>(row), b = static_cast<std::int64_t>(board);
    // Each board gets a brightness from 0.84 to 1.12 and its own grain offset; stretching z by 45
    // against x by 1.6 makes the grain run along the boards.
    const double tone = 0.84 + 0.28 * hash(r, b);
    const double grain = fbm(x * 1.6 + hash(r, b, 2) * 50, z * 45, 4, 11);
    const double streak = 0.5 + 0.5 * std::sin(grain * 18 + z * 20);
    Rgb c = mix({178, 124, 76}, {128, 82, 46}, 0.35 * streak + 0.4 * grain);
    c = {c.r * tone, c.g * tone, c.b * tone};
    // Nearness to a board's side or end, measured in board widths; below 0.035, about 5.6 mm at
    // the sides, it draws a dark joint.
    const double seam =
        std::min({v, 1 - v, u / board_width * 0.8, (board_length - u) / board_width});
    if (seam < 0.035) c = mix(c, {60, 38, 22}, 0.7);
    return c;
}

Rgb Room::logo_colour(double x, double z) const {
    // 1240 px over 1.24 m gives 1000 px a metre. The -0.5 puts pixel centres at half-integers, so
    // x = 0 lands at 619.5 and blends pixels 619 and 620 equally.
    const double scale = logo_.width() / (2 * logo_radius);
    const double px = (x + logo_radius) * scale - 0.5, py = (z + logo_radius) * scale - 0.5;
    // Clamping to width - 2 keeps x0 + 1 inside the image at the medallion's rim; tx is clamped to
    // match.
    const int x0 = std::clamp(static_cast<int>(std::floor(px)), 0, logo_.width() - 2);
    const int y0 = std::clamp(static_cast<int>(std::floor(py)), 0, logo_.height() - 2);
    const double tx = std::clamp(px - x0, 0.0, 1.0), ty = std::clamp(py - y0, 0.0, 1.0);
    const Rgb top = mix(logo_.at(x0, y0), logo_.at(x0 + 1, y0), tx);
    const Rgb bottom = mix(logo_.at(x0, y0 + 1), logo_.at(x0 + 1, y0 + 1), tx);
    return mix(top, bottom, ty);
}

Rgb Room::shelf_colour(double z, double y) const {
    const Rgb wood{120, 82, 52}, dark{40, 28, 20};
    // Outer frame of the bookcase: 3 cm at each end, 4 cm at the top and the plinth at the bottom.
    if (z < shelf_z0 + 0.03 || z > shelf_z1 - 0.03 || y > shelf_top - 0.04 ||
        y < floor_y + shelf_plinth)
        return wood;
    const double above = y - floor_y - shelf_plinth;
    // Level from the height above the plinth; the board takes the bottom 2.5 cm of each level, and
    // space above the last book row shows as wood.
    const int level = static_cast<int>(above / shelf_pitch);
    const double in_level = above - level * shelf_pitch;
    if (in_level < shelf_board || level >= static_cast<int>(shelves_.size())) return wood;
    const double h = in_level - shelf_board;
    // The first book whose width covers z and that is tall enough gives the colour, with 2 mm at
    // each side darkened.
    for (const Book& book : shelves_[static_cast<std::size_t>(level)]) {
        if (z < book.z0 || z > book.z1 || h > book.height) continue;
        const double edge = std::min(z - book.z0, book.z1 - z);
        Rgb c = book.colour;
        const double top_band = book.height - h;
        if (book.bands > 0 && (std::abs(top_band - 0.04) < 0.006 || std::abs(h - 0.035) < 0.006))
            c = mix(c, {214, 180, 90}, 0.8);
        if (book.bands > 1 && std::abs(top_band - 0.09) < 0.015) c = mix(c, {235, 225, 200}, 0.6);
        return edge < 0.002 ? mix(c, dark, 0.6) : c;
    }
    // Gaps and the space above books show the dark back, lightening a little over the first 30 cm
    // above the board.
    return mix(dark, wood, 0.25 * smoothstep(0.0, 0.3, h));
}

Rgb Room::stuff_colour(const Hit& hit) const {
    const Vec p = hit.p;
    switch (hit.stuff) {
        case Stuff::sideboard: {
            const Rgb oak{168, 118, 72};
            // The sideboard stands against the -z wall, so its front faces +z. 2.7 m over 0.9 m
            // doors gives three doors, with a line at each door edge and one at f + 0.72.
            if (hit.n.z > 0.5) {  // the front: three doors, knobs, a dark plinth
                if (p.y < floor_y + 0.06) return {54, 38, 26};
                const double door = (p.x + 1.35) / 0.9;
                const double within = door - std::floor(door);
                if (within < 0.012 || within > 0.988 || std::abs(p.y - (floor_y + 0.72)) < 0.006)
                    return {70, 46, 28};
                // Each door shows a knob 8 cm in from either edge: the near-edge knob for points
                // in its left half and the far-edge knob for points in its right half.
                const double knob_x = std::floor(door) * 0.9 - 1.35 + (within < 0.5 ? 0.08 : 0.82);
                if (std::hypot(p.x - knob_x, p.y - (floor_y + 0.6)) < 0.018) return {210, 176, 96};
                return mix(oak, {150, 102, 60}, fbm(p.x * 3, p.y * 30, 3, 21));
            }
            return mix(oak, {140, 95, 55}, fbm(p.x * 2, p.z * 25, 3, 22));
        }
        case Stuff::sideboard_books:
            // The books lie flat in layers 2.7 cm thick, each with its lowest 15% in the colour of
            // pages.
            return std::fmod((p.y - floor_y - 0.78) / 0.027, 1.0) < 0.15 ? Rgb{230, 222, 200}
                                                                         : Rgb{40, 70, 110};
        case Stuff::bookshelf:
            // Only the +x face, which faces the room, shows books.
            return hit.n.x > 0.5 ? shelf_colour(p.z, p.y) : Rgb{120, 82, 52};
        case Stuff::sofa:
        case Stuff::cushion: {
            const double weave = 0.92 + 0.08 * value_noise(p.x * 200, (p.y + p.z) * 200, 31);
            const Rgb fabric{78, 98, 130};
            return {fabric.r * weave, fabric.g * weave, fabric.b * weave};
        }
        case Stuff::pillow:
            return mix({214, 160, 50}, {190, 130, 40}, value_noise(p.x * 60, p.y * 60, 32));
        case Stuff::table_top:
        case Stuff::table_leg:
            return mix({96, 60, 38}, {70, 42, 26}, fbm(p.x * 2.5, p.z * 30, 3, 23));
        case Stuff::table_books:
            return p.y > floor_y + 0.47 ? Rgb{150, 36, 40} : Rgb{236, 230, 214};
        case Stuff::pot:
            return mix({184, 96, 60}, {150, 74, 46}, smoothstep(floor_y + 0.4, floor_y + 0.5, p.y));
        case Stuff::foliage: {
            // Leaves in clumps: a cell pattern over the ball, darker at each leaf's edge.
            const double around = std::atan2(hit.n.z, hit.n.x) * 5, up = std::asin(hit.n.y) * 6;
            const double clump = fbm(around + p.y * 7, up + p.x * 3, 3, 33);
            const double vein = value_noise(around * 4.5, up * 4.5, 35);
            Rgb c = mix({28, 66, 30}, {104, 156, 62}, smoothstep(0.3, 0.75, clump));
            return mix(c, {18, 44, 20}, 0.6 * smoothstep(0.62, 0.8, vein));
        }
        case Stuff::flowers: {
            // Noise over the normal picks white petals above 0.72, yellow from 0.62 to 0.72 and
            // green below.
            const double bloom = value_noise(hit.n.x * 14 + 3, hit.n.y * 14 + hit.n.z * 7, 34);
            if (bloom > 0.72) return {236, 236, 240};
            if (bloom > 0.62) return {232, 176, 40};
            return {60, 110, 50};
        }
        case Stuff::vase:
            // Stripes every 2.5 cm, a fifth of each one white.
            return std::fmod(p.y * 40, 1.0) < 0.2 ? Rgb{236, 236, 240} : Rgb{40, 80, 150};
        case Stuff::lamp_pole:
            return {40, 40, 44};
        case Stuff::lamp_shade:
            return {250, 226, 182};
    }
    return {};
}

// The view through the windows: sky with clouds over far hills, a nearer
// ridge with trees, and a meadow.
Light3 outside(Vec d) {
    // along is the angle from +z, the direction the windows face, and up is the elevation. far and
    // near are the elevations of the hill line and of the nearer ridge at that angle.
    const double along = std::atan2(d.x, d.z);
    const double up = std::asin(std::clamp(d.y / length(d), -1.0, 1.0));
    const double far = 0.05 + 0.03 * std::sin(2.3 * along + 0.7) +
                       0.015 * std::sin(6.1 * along + 2.1) + 0.006 * std::sin(17 * along);
    double near = 0.012 + 0.02 * std::sin(3.7 * along + 1.9) + 0.01 * std::sin(9 * along + 0.3);
    for (int i = 0; i < 9; ++i) {  // trees on the ridge
        // Nine trees about 0.19 rad apart, each a triangular peak of 5 to 10 cm height that falls
        // to the ridge over its half-width.
        const double at = -0.75 + 0.19 * i + 0.05 * hash(i, 3), height = 0.05 + 0.05 * hash(i, 4);
        const double width = 0.025 + 0.015 * hash(i, 5);
        const double rise = height * (1 - std::abs(along - at) / width);
        near = std::max(near, 0.015 + rise);
    }
    Rgb c;
    if (up < near) {
        const double shade = fbm(along * 40, up * 40, 3, 51);
        c = mix({62, 104, 54}, {98, 140, 70}, shade);
        // Below the horizon the ray is projected onto ground 25 m below the eye: up = -0.05
        // reaches about 500 m. Fields are 70 m by 45 m cells, turned a little, with one of four
        // crops each, hedgerows along their borders and up to 60% haze between 60 m and 900 m.
        if (up < -0.004) {  // fields seen from the hill the house stands on, hazier far off
            const double distance = 25 / std::tan(-up);
            const double gx = distance * std::sin(along), gz = distance * std::cos(along);
            const double fx = (gx * 0.95 + gz * 0.31) / 70, fz = (gz * 0.95 - gx * 0.31) / 45;
            const double cx = std::floor(fx), cz = std::floor(fz);
            const Rgb crops[] = {{92, 136, 60}, {184, 166, 88}, {70, 112, 50}, {146, 156, 72}};
            const auto kind = static_cast<int>(
                hash(static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cz), 55) * 3.99);
            c = crops[kind];
            const double edge =
                std::min({fx - cx, cx + 1 - fx, (fz - cz) * 1.5, (cz + 1 - fz) * 1.5});
            if (edge * 70 < 1.5) c = {52, 86, 42};  // hedgerows
            c = mix(c, {150, 170, 186}, smoothstep(60, 900, distance) * 0.6);
        }
    } else if (up < far) {
        c = mix({118, 142, 160}, {150, 170, 186}, fbm(along * 20, up * 20, 3, 52));
    } else {
        c = mix({206, 224, 240}, {92, 144, 212}, std::pow(std::clamp(up / 1.2, 0.0, 1.0), 0.6));
        const double cloud = fbm(along * 3.2, up * 11, 5, 53);
        c = mix(c, {248, 248, 250}, smoothstep(0.52, 0.68, cloud));
    }
    // Returned as linear light; material marks the view as flat, so it is not lit.
    return linear(c);
}

Light3 Room::wall_colour(const Hit& hit, Vec d, bool& flat) const {
    const Vec p = hit.p;
    const Rgb paint{210, 200, 182}, accent{92, 122, 118}, trim{238, 236, 230};
    // A 10 cm skirting board and an 8 mm line above it, on every wall.
    if (p.y < floor_y + 0.1) return linear(trim);  // skirting board
    if (p.y < floor_y + 0.108) return linear({190, 186, 176});
    switch (hit.surface) {
        case Surface::wall_south: {  // ahead at the start: the painting
            // A 1.9 m by 1.3 m painting centred at eye height straight ahead, with a 7 cm gold
            // frame.
            constexpr double fx = 0.95, fy = 0.65, frame = 0.07;
            if (std::abs(p.x) < fx && std::abs(p.y) < fy) {
                if (std::abs(p.x) > fx - frame || std::abs(p.y) > fy - frame)
                    return linear(mix({150, 110, 50}, {200, 160, 80},
                                      0.5 + 0.5 * std::sin((p.x + p.y) * 60)));
                // The picture is flat, so the start_view ray at (0, 0) returns sun_mark unchanged
                // by light.
                flat = true;
                const double horizon = -0.22;
                // Tested before the sun, so the lower part of the sun disc below y = -0.22 is
                // drawn as sea.
                if (p.y > horizon) {  // an evening sky with the sun setting into the sea
                    if (std::hypot(p.x, p.y) < 0.3) return linear(sun_mark);
                    // k runs from 0 at the horizon to 1 at the inside of the frame: orange to pink
                    // by 0.45, then pink to violet.
                    const double k = (p.y - horizon) / (fy - frame - horizon);
                    Rgb sky = k < 0.45 ? mix({250, 178, 84}, {214, 96, 110}, k / 0.45)
                                       : mix({214, 96, 110}, {62, 52, 112}, (k - 0.45) / 0.55);
                    const double streak = fbm(p.x * 2.5, p.y * 16, 4, 61);
                    sky = mix(sky, {120, 60, 110}, 0.45 * smoothstep(0.55, 0.75, streak));
                    return linear(sky);
                }
                // depth runs from 0 at the horizon to 1 at the frame's bottom edge: (-0.22 + 0.58)
                // / 0.36 gives 1 at y = -0.58.
                const double depth = (horizon - p.y) / (horizon + fy - frame);
                Rgb sea = mix({58, 70, 112}, {20, 32, 64}, depth);
                // The sun's glitter widens from 6 cm at the horizon to 56 cm at the bottom and
                // fades towards its sides.
                const double path = 0.06 + 0.5 * depth;
                if (std::abs(p.x) < path && value_noise(p.x * 45, p.y * 160, 62) > 0.62)
                    sea = mix(sea, {246, 150, 70}, 0.8 * (1 - std::abs(p.x) / path));
                return linear(sea);
            }
            return linear(paint);
        }
        case Surface::wall_east: {  // at the seam: the door
            const double z = p.z, y = p.y;
            constexpr double half = 0.47, top = floor_y + 2.05;
            // A door 0.94 m wide and 2.05 m tall, centred on z = 0 with an 8 cm trim. The seam ray
            // (1, 0, 0) meets it at z = 0, 1.6 m up, clear of the handle and the grooves, so that
            // mark reads door_mark.
            if (std::abs(z) < half + 0.08 && y < top + 0.08) {
                if (std::abs(z) > half || y > top) return linear(trim);
                flat = true;
                const bool handle = z > 0.3 && z < 0.44 && std::abs(y - (floor_y + 1.0)) < 0.016;
                const bool rose = std::hypot(z - 0.4, y - (floor_y + 1.0)) < 0.035;
                if (handle || rose) return linear({200, 164, 80});
                const double side = std::abs(z), groove = 0.012;
                // The grooves are 12 mm lines just inside a panel outline, plus a middle rail at f
                // + 0.95.
                const bool in_frame = side < 0.36 && y > floor_y + 0.12 && y < top - 0.12;
                const bool on_line =
                    in_frame &&
                    (side > 0.36 - groove || y < floor_y + 0.12 + groove ||
                     y > top - 0.12 - groove || std::abs(y - (floor_y + 0.95)) < groove / 2);
                return linear(on_line ? Rgb{14, 74, 84} : door_mark);
            }
            // A light switch beside the door, 8 cm by 12 cm.
            if (z > 0.66 && z < 0.74 && y > floor_y + 1.0 && y < floor_y + 1.12)
                return linear(std::abs(y - (floor_y + 1.06)) < 0.02 && std::abs(z - 0.7) < 0.012
                                  ? Rgb{210, 208, 200}
                                  : Rgb{244, 242, 236});
            // A clock showing ten past ten.
            const double cz = -1.9, cy = 0.55, r = std::hypot(z - cz, y - cy);
            // A clock of 20 cm radius with a 1.5 cm black rim.
            if (r < 0.2) {
                if (r > 0.185) return linear({30, 30, 32});
                const double a = std::atan2(y - cy, cz - z);  // 0 at three, turning to twelve
                // A hand is a strip along its angle, reaching 1.5 cm behind the centre and len in
                // front.
                auto hand = [&](double angle, double len, double width) {
                    const double along = (cz - z) * std::cos(angle) + (y - cy) * std::sin(angle);
                    const double across = -(cz - z) * std::sin(angle) + (y - cy) * std::cos(angle);
                    return along > -0.015 && along < len && std::abs(across) < width;
                };
                // Ten past ten: the hour hand at 10.17 of 12 hours, the minute hand at 10 of 60
                // minutes, each turned from twelve by pi/2 minus the fraction of a full turn.
                if (hand(pi / 2 - 2 * pi * 10.17 / 12, 0.1, 0.008) ||
                    hand(pi / 2 - 2 * pi * 10 / 60, 0.15, 0.005))
                    return linear({20, 20, 24});
                // Distance in radians to the nearest of 12 hour marks; times r it becomes an arc
                // length, so each tick is 12 mm wide between 15 and 17.5 cm from the centre.
                const double tick = std::abs(std::remainder(a, pi / 6));
                if (r > 0.15 && r < 0.175 && tick * r < 0.006) return linear({40, 40, 44});
                return linear({246, 244, 236});
            }
            return linear(paint);
        }
        case Surface::wall_north: {  // behind at the start: windows, curtains
            for (const auto& [x0, x1] : windows) {
                // The openings themselves became outside in trace, so this trim shows only as a
                // frame 6 to 8 cm wide around each window.
                if (p.x > x0 - 0.06 && p.x < x1 + 0.06 && p.y > window_bottom - 0.08 &&
                    p.y < window_top + 0.06)
                    return linear(trim);
                // A curtain 38 cm wide centred 25 cm out from each side of a window, with folds
                // every 9.5 cm shown by a sine.
                for (double side : {x0 - 0.25, x1 + 0.25}) {
                    if (std::abs(p.x - side) < 0.19 && p.y > floor_y + 0.03 && p.y < 1.2) {
                        const double fold = 0.72 + 0.28 * std::sin((p.x - side) * 2 * pi / 0.095);
                        const Rgb cloth{170, 64, 54};
                        return linear({cloth.r * fold, cloth.g * fold, cloth.b * fold});
                    }
                }
                // A curtain rod spanning each window plus 0.5 m either side, 1.22 m above the eye.
                if (p.x > x0 - 0.5 && p.x < x1 + 0.5 && std::abs(p.y - 1.22) < 0.018)
                    return linear({50, 46, 44});
            }
            return linear(paint);
        }
        case Surface::wall_west:
            return linear(accent);
        default:
            break;
    }
    (void)d;
    return linear(paint);
}

Light3 Room::material(const Hit& hit, Vec d, bool& flat) const {
    const Vec p = hit.p;
    switch (hit.surface) {
        case Surface::floor:
            // Inside logo_core the floor is flat logo_mark, so the nadir ray returns that colour
            // exactly.
            if (p.x * p.x + p.z * p.z < logo_core * logo_core) {
                flat = true;
                return linear(logo_mark);
            }
            return linear(floor_colour(p.x, p.z));
        case Surface::ceiling:
            for (const auto& [x, z] : downlights) {
                const double r = std::hypot(p.x - x, p.z - z);
                // Each downlight shows as a glowing flat disc of 7.5 cm radius inside a lit grey
                // rim out to 9.5 cm.
                if (r < 0.075) {
                    flat = true;
                    return linear({255, 250, 236});
                }
                if (r < 0.095) return linear({200, 200, 204});
            }
            return linear({246, 243, 236});
        case Surface::outside: {
            flat = true;
            // Window bars in front of the view.
            for (const auto& [x0, x1] : windows) {
                const double mid = (x0 + x1) / 2;
                // Window bars are a centre mullion, a transom at y = 0.45 and a 4 cm frame inside
                // the opening; unlike the view behind them, they are lit.
                if (p.x > x0 && p.x < x1 &&
                    (std::abs(p.x - mid) < 0.022 || std::abs(p.y - 0.45) < 0.022 ||
                     p.x < x0 + 0.04 || p.x > x1 - 0.04 || p.y < window_bottom + 0.04 ||
                     p.y > window_top - 0.04)) {
                    flat = false;
                    return linear({238, 236, 230});
                }
            }
            return outside(d);
        }
        case Surface::thing:
            // The shade glows flat, shading from warm at the bottom to paler at the top.
            if (hit.stuff == Stuff::lamp_shade) {
                flat = true;
                const double k = smoothstep(floor_y + 1.4, floor_y + 1.76, p.y);
                return linear(mix({255, 214, 150}, {250, 234, 200}, k));
            }
            return linear(stuff_colour(hit));
        default:
            return wall_colour(hit, d, flat);
    }
}

Vec direction(double s, double t) {
    // s = 0 looks along +x, 0.25 along +z and 0.75 along -z; t = 0 is straight down and t = 1
    // straight up. The result has unit length.
    const double longitude = 2 * pi * s, latitude = pi * (t - 0.5);
    return {std::cos(latitude) * std::cos(longitude), std::sin(latitude),
            std::cos(latitude) * std::sin(longitude)};
}

}  // namespace

Panorama render_panorama(const std::filesystem::path& font_dir, int size, int samples) {
    // The room, and so the medallion and its font, is built once for the whole call.
    const Room room(font_dir);
    std::vector<Light3> light(static_cast<std::size_t>(size) * size);
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) {
            Light3 sum;
            for (int j = 0; j < samples; ++j)
                for (int i = 0; i < samples; ++i) {
                    // A samples × samples grid of ray positions, each centred in its cell: with 3
                    // samples they sit at 1/6, 1/2 and 5/6 of the pixel. t is flipped so row 0 is
                    // the top of the picture.
                    const double s = (u + (i + 0.5) / samples) / size;
                    const double t = 1 - (v + (j + 0.5) / samples) / size;
                    sum = sum + room.look(direction(s, t));
                }
            // The average is taken in linear light; conversion to sRGB comes only when the pixels
            // are set.
            light[static_cast<std::size_t>(v) * size + u] = sum * (1.0 / (samples * samples));
        }

    Panorama result{Image(size, size), Image(size / 2, size / 2), {}};
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) result.large.set(u, v, srgb(light[v * size + u]));
    for (int v = 0; v < size / 2; ++v)
        for (int u = 0; u < size / 2; ++u) {
            Light3 sum;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) sum = sum + light[(2 * v + j) * size + 2 * u + i];
            result.small.set(u, v, srgb(sum * 0.25));
        }

    struct Point {
        const char* name;
        double s, t;
        const char* what;
    };
    // Directions of the orientation marks. The nadir ray meets the flat medallion centre, so its
    // colour is fixed. The zenith ray meets plain lit ceiling, so its colour depends on the
    // lighting.
    const Point points[] = {
        {"start_view", 0.75, 0.5, "the sun of the painting straight ahead at the start (-z)"},
        {"seam", 0.0, 0.5, "the door at the seam (+x)"},
        {"nadir", 0.5, 0.0, "the medallion's centre on the floor below (every s)"},
        {"zenith", 0.5, 1.0, "the ceiling straight above (every s)"},
    };
    for (const Point& point : points)
        result.marks.push_back({point.name, point.s, point.t,
                                srgb(room.look(direction(point.s, point.t))), point.what});
    return result;
}

}  // namespace velmarin::pictures
