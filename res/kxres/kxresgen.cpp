// Build-time generator of the resource library's source: the 12 by 12 GB2312
// glyph table rendered from a CJK font, the emoticon pictures drawn here and
// written as GIF, and the icon set read from PNG files.
//
//   kxresgen <out.cpp> <font file> <icon list> <icon root>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------- glyphs

constexpr int kGlyphRows = 0xF7 - 0xA1 + 1;  // GB2312 rows A1..F7
constexpr int kGlyphsPerRow = 94;
constexpr int kGlyphBytes = 24;

unsigned GbToCodePoint(iconv_t cd, unsigned char b1, unsigned char b2) {
    char in[2] = {static_cast<char>(b1), static_cast<char>(b2)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t inLeft = 2, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) return 0;
    if (sizeof out - outLeft != 4) return 0;
    unsigned char* u = reinterpret_cast<unsigned char*>(out);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (u[3] << 24);  // UTF-32LE
}

// Picks the face of the collection that carries a 12-pixel bitmap strike
// (crisper than a hinted outline at this size), else the first face.
FT_Face OpenFace(FT_Library lib, const char* path) {
    FT_Face first = nullptr;
    if (FT_New_Face(lib, path, 0, &first)) return nullptr;
    long faces = first->num_faces;
    for (long i = 0; i < faces; ++i) {
        FT_Face f = nullptr;
        if (i == 0) {
            f = first;
        } else if (FT_New_Face(lib, path, i, &f)) {
            continue;
        }
        for (int s = 0; s < f->num_fixed_sizes; ++s) {
            if (f->available_sizes[s].height == 12) {
                if (f != first) FT_Done_Face(first);
                return f;
            }
        }
        if (f != first) FT_Done_Face(f);
    }
    return first;
}

bool MakeGlyphTable(const char* fontPath, Bytes& table) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face = OpenFace(lib, fontPath);
    if (!face) {
        std::fprintf(stderr, "kxresgen: cannot open font %s\n", fontPath);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 12, 12);
    iconv_t cd = iconv_open("UTF-32LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;

    table.assign(static_cast<size_t>(kGlyphRows) * kGlyphsPerRow * kGlyphBytes, 0);
    // Baseline two dots above the cell's bottom keeps descenders inside.
    const int baseline = 10;
    int drawn = 0;
    for (int row = 0; row < kGlyphRows; ++row) {
        for (int col = 0; col < kGlyphsPerRow; ++col) {
            unsigned cp = GbToCodePoint(cd, 0xA1 + row, 0xA1 + col);
            if (!cp) continue;
            FT_UInt gi = FT_Get_Char_Index(face, cp);
            if (!gi) continue;
            if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME))
                continue;
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            unsigned char* cell =
                &table[(static_cast<size_t>(row) * kGlyphsPerRow + col) * kGlyphBytes];
            // Full-width forms are centred in the cell, the others keep their
            // bearing.
            int x0 = g->bitmap_left;
            if (static_cast<int>(bm.width) <= 12 &&
                (x0 < 0 || x0 + static_cast<int>(bm.width) > 12))
                x0 = (12 - static_cast<int>(bm.width)) / 2;
            int y0 = baseline - g->bitmap_top;
            if (y0 < 0) y0 = 0;
            if (y0 + static_cast<int>(bm.rows) > 12)
                y0 = std::max(0, 12 - static_cast<int>(bm.rows));
            for (unsigned y = 0; y < bm.rows; ++y) {
                int ty = y0 + static_cast<int>(y);
                if (ty < 0 || ty >= 12) continue;
                const unsigned char* src = bm.buffer + y * bm.pitch;
                for (unsigned x = 0; x < bm.width; ++x) {
                    bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                  ? (src[x >> 3] & (0x80 >> (x & 7))) != 0
                                  : src[x] >= 128;
                    int tx = x0 + static_cast<int>(x);
                    if (!on || tx < 0 || tx >= 12) continue;
                    if (tx < 8)
                        cell[ty * 2] |= 0x80 >> tx;
                    else
                        cell[ty * 2 + 1] |= 0x80 >> (tx - 8);
                }
            }
            ++drawn;
        }
    }
    iconv_close(cd);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (drawn < 7000) {
        std::fprintf(stderr, "kxresgen: only %d glyphs found in %s\n", drawn, fontPath);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- pictures

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A small supersampling painter: shapes are drawn at four times the size and
// averaged down, which gives smooth edges.
class Canvas {
public:
    Canvas(int size, int scale) : m_n(size * scale), m_scale(scale), m_px(m_n * m_n) {}

    // Coordinates are in output pixels.
    void Ellipse(float cx, float cy, float rx, float ry, unsigned rgb) {
        Fill(
            [&](float x, float y) {
                float dx = (x - cx) / rx, dy = (y - cy) / ry;
                return dx * dx + dy * dy <= 1.0f;
            },
            rgb);
    }
    void Ring(float cx, float cy, float r, float width, unsigned rgb) {
        Fill(
            [&](float x, float y) {
                float d = std::hypot(x - cx, y - cy);
                return d <= r && d >= r - width;
            },
            rgb);
    }
    // An arc of a circle between two angles (radians, 0 = right, clockwise
    // with y downwards).
    void Arc(float cx, float cy, float r, float width, float a0, float a1, unsigned rgb) {
        Fill(
            [&](float x, float y) {
                float d = std::hypot(x - cx, y - cy);
                if (d > r + width / 2 || d < r - width / 2) return false;
                float a = std::atan2(y - cy, x - cx);
                if (a < a0) a += 6.2831853f;
                return a >= a0 && a <= a1;
            },
            rgb);
    }
    void Line(float x0, float y0, float x1, float y1, float width, unsigned rgb) {
        Fill(
            [&](float x, float y) {
                float vx = x1 - x0, vy = y1 - y0;
                float t = ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy);
                t = std::clamp(t, 0.0f, 1.0f);
                return std::hypot(x - (x0 + t * vx), y - (y0 + t * vy)) <= width / 2;
            },
            rgb);
    }
    // Lower half of an ellipse, for open mouths.
    void HalfEllipse(float cx, float cy, float rx, float ry, unsigned rgb) {
        Fill(
            [&](float x, float y) {
                float dx = (x - cx) / rx, dy = (y - cy) / ry;
                return y >= cy && dx * dx + dy * dy <= 1.0f;
            },
            rgb);
    }
    void Heart(float cx, float cy, float s, unsigned rgb) {
        Fill(
            [&](float x, float y) {
                float u = (x - cx) / s, v = -(y - cy) / s;
                float q = u * u + v * v - 1;
                return q * q * q - u * u * v * v * v <= 0;
            },
            rgb);
    }

    // Averages down to the output size.
    std::vector<Rgba> Resolve() const {
        int size = m_n / m_scale;
        std::vector<Rgba> out(size * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                Rgba acc;
                for (int sy = 0; sy < m_scale; ++sy)
                    for (int sx = 0; sx < m_scale; ++sx) {
                        const Rgba& p = m_px[(y * m_scale + sy) * m_n + x * m_scale + sx];
                        acc.r += p.r * p.a;
                        acc.g += p.g * p.a;
                        acc.b += p.b * p.a;
                        acc.a += p.a;
                    }
                Rgba& o = out[y * size + x];
                if (acc.a > 0) {
                    o.r = acc.r / acc.a;
                    o.g = acc.g / acc.a;
                    o.b = acc.b / acc.a;
                }
                o.a = acc.a / (m_scale * m_scale);
            }
        return out;
    }

private:
    template <class F>
    void Fill(F inside, unsigned rgb) {
        float r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f,
              b = (rgb & 0xFF) / 255.0f;
        for (int y = 0; y < m_n; ++y)
            for (int x = 0; x < m_n; ++x) {
                float fx = (x + 0.5f) / m_scale, fy = (y + 0.5f) / m_scale;
                if (inside(fx, fy)) m_px[y * m_n + x] = {r, g, b, 1.0f};
            }
    }

    int m_n, m_scale;
    std::vector<Rgba> m_px;
};

constexpr int kFace = 24;
constexpr unsigned kInk = 0x5A3A10;
constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kRed = 0xD8323C;
constexpr unsigned kPink = 0xF59A9A;
constexpr unsigned kBlue = 0x3C8CE6;

void DrawEyes(Canvas& c, int style) {
    const float lx = 8.3f, rx = 15.7f, y = 9.5f;
    switch (style) {
        case 0:  // dots
            c.Ellipse(lx, y, 1.4f, 1.9f, kInk);
            c.Ellipse(rx, y, 1.4f, 1.9f, kInk);
            break;
        case 1:  // big eyes with a highlight
            for (float x : {lx, rx}) {
                c.Ellipse(x, y, 2.4f, 2.8f, kWhite);
                c.Ring(x, y, 2.6f, 0.7f, kInk);
                c.Ellipse(x + 0.3f, y + 0.4f, 1.3f, 1.5f, kInk);
                c.Ellipse(x + 0.8f, y - 0.3f, 0.45f, 0.45f, kWhite);
            }
            break;
        case 2:  // happy closed eyes
            c.Arc(lx, y + 1.2f, 2.0f, 1.1f, 3.3f, 6.1f, kInk);
            c.Arc(rx, y + 1.2f, 2.0f, 1.1f, 3.3f, 6.1f, kInk);
            break;
        case 3:  // wink
            c.Ellipse(lx, y, 1.4f, 1.9f, kInk);
            c.Line(rx - 2.0f, y + 0.3f, rx + 2.0f, y + 0.3f, 1.2f, kInk);
            break;
        case 4:  // hearts
            c.Heart(lx, y, 2.2f, kRed);
            c.Heart(rx, y, 2.2f, kRed);
            break;
        case 5:  // dizzy crosses
            for (float x : {lx, rx}) {
                c.Line(x - 1.6f, y - 1.6f, x + 1.6f, y + 1.6f, 1.1f, kInk);
                c.Line(x - 1.6f, y + 1.6f, x + 1.6f, y - 1.6f, 1.1f, kInk);
            }
            break;
        default:  // sunglasses
            c.Ellipse(lx, y, 3.0f, 2.2f, 0x202830);
            c.Ellipse(rx, y, 3.0f, 2.2f, 0x202830);
            c.Line(lx + 2.5f, y - 0.8f, rx - 2.5f, y - 0.8f, 1.0f, 0x202830);
            c.Ellipse(lx - 1.0f, y - 0.8f, 0.7f, 0.5f, 0x8090A0);
            c.Ellipse(rx - 1.0f, y - 0.8f, 0.7f, 0.5f, 0x8090A0);
            break;
    }
}

void DrawMouth(Canvas& c, int style) {
    const float cx = 12.0f;
    switch (style) {
        case 0:  // smile
            c.Arc(cx, 12.5f, 5.0f, 1.2f, 0.45f, 2.7f, kInk);
            break;
        case 1:  // open grin
            c.HalfEllipse(cx, 14.0f, 5.2f, 4.4f, 0x8C2A1E);
            c.Ellipse(cx, 17.0f, 2.6f, 1.2f, kPink);
            c.Line(cx - 5.2f, 14.0f, cx + 5.2f, 14.0f, 1.0f, kInk);
            break;
        case 2:  // flat
            c.Line(cx - 3.5f, 16.5f, cx + 3.5f, 16.5f, 1.2f, kInk);
            break;
        case 3:  // frown
            c.Arc(cx, 20.5f, 4.2f, 1.2f, 3.7f, 5.7f, kInk);
            break;
        case 4:  // surprised
            c.Ellipse(cx, 16.8f, 2.0f, 2.5f, 0x8C2A1E);
            c.Ring(cx, 16.8f, 2.4f, 0.8f, kInk);
            break;
        case 5:  // tongue out
            c.Arc(cx, 12.5f, 5.0f, 1.2f, 0.45f, 2.7f, kInk);
            c.HalfEllipse(cx + 1.0f, 17.0f, 2.0f, 3.0f, 0xE8506A);
            break;
        case 6:  // teeth
            c.HalfEllipse(cx, 14.5f, 5.0f, 3.8f, kWhite);
            c.Arc(cx, 14.5f, 4.6f, 0.9f, 0.0f, 3.14159f, kInk);
            c.Line(cx - 5.0f, 14.5f, cx + 5.0f, 14.5f, 0.9f, kInk);
            c.Line(cx, 14.5f, cx, 18.3f, 0.6f, kInk);
            break;
        case 7:  // smirk
            c.Arc(cx + 2.0f, 13.0f, 3.8f, 1.2f, 0.3f, 1.9f, kInk);
            break;
        case 8:  // wavy
            for (int i = 0; i < 3; ++i)
                c.Arc(cx - 3.0f + i * 3.0f, 16.5f + (i % 2 ? -0.6f : 0.6f), 1.5f, 1.0f,
                      i % 2 ? 0.0f : 3.14159f, i % 2 ? 3.14159f : 6.2831f, kInk);
            break;
        default:  // kiss
            c.Heart(cx + 0.5f, 16.5f, 1.6f, kRed);
            break;
    }
}

std::vector<Rgba> DrawEmoticon(int index) {
    static const unsigned faces[] = {0xFFD23C, 0xFFC83C, 0xFFDC50, 0xFFBE46, 0xFFE066};
    const int eyes = index % 7;
    const int mouth = (index / 7) % 10;
    Canvas c(kFace, 4);
    unsigned face = faces[index % 5];
    c.Ellipse(12, 12, 11.0f, 11.0f, 0xC88C14);  // rim
    c.Ellipse(12, 12, 10.0f, 10.0f, face);
    c.Ellipse(9.0f, 6.5f, 3.2f, 1.8f, 0xFFF0B0);  // shine
    if (index % 3 == 0 && eyes != 6) {            // blush
        c.Ellipse(5.5f, 14.0f, 2.0f, 1.2f, 0xF8A07A);
        c.Ellipse(18.5f, 14.0f, 2.0f, 1.2f, 0xF8A07A);
    }
    DrawEyes(c, eyes);
    DrawMouth(c, mouth);
    if (index % 11 == 4) c.Ellipse(19.5f, 6.5f, 1.3f, 2.0f, kBlue);  // sweat drop
    return c.Resolve();
}

// Minimal GIF89a writer: one frame, a palette built from the picture, one
// transparent index, LZW with a clear code whenever the table fills.
class GifWriter {
public:
    Bytes Write(const std::vector<Rgba>& px, int w, int h) {
        // Palette: index 0 is transparent; opaque colours by frequency.
        std::map<unsigned, int> counts;
        std::vector<unsigned> rgb(px.size());
        std::vector<bool> clear(px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            // Edge pixels are blended onto white, the ground they are shown on.
            const Rgba& p = px[i];
            clear[i] = p.a < 0.4f;
            float r = p.r * p.a + (1 - p.a), g = p.g * p.a + (1 - p.a), b = p.b * p.a + (1 - p.a);
            unsigned v = (static_cast<unsigned>(std::lround(r * 255)) << 16) |
                         (static_cast<unsigned>(std::lround(g * 255)) << 8) |
                         static_cast<unsigned>(std::lround(b * 255));
            rgb[i] = v;
            if (!clear[i]) ++counts[v];
        }
        std::vector<std::pair<int, unsigned>> byCount;
        for (auto& [v, n] : counts) byCount.push_back({-n, v});
        std::sort(byCount.begin(), byCount.end());
        std::vector<unsigned> palette = {0xFFFFFF};
        for (auto& e : byCount) {
            if (palette.size() == 256) break;
            palette.push_back(e.second);
        }
        std::vector<unsigned char> indices(px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            if (clear[i]) continue;
            int best = 1;
            long bestD = -1;
            for (size_t k = 1; k < palette.size(); ++k) {
                long dr = static_cast<long>((rgb[i] >> 16) & 0xFF) - ((palette[k] >> 16) & 0xFF);
                long dg = static_cast<long>((rgb[i] >> 8) & 0xFF) - ((palette[k] >> 8) & 0xFF);
                long db = static_cast<long>(rgb[i] & 0xFF) - (palette[k] & 0xFF);
                long d = dr * dr + dg * dg + db * db;
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = static_cast<int>(k);
                }
                if (d == 0) break;
            }
            indices[i] = static_cast<unsigned char>(best);
        }
        palette.resize(256, 0);

        Bytes out;
        auto put = [&](std::initializer_list<int> b) {
            for (int v : b) out.push_back(static_cast<unsigned char>(v));
        };
        auto word = [&](int v) { put({v & 0xFF, (v >> 8) & 0xFF}); };
        for (char ch : std::string("GIF89a")) out.push_back(ch);
        word(w);
        word(h);
        put({0xF7, 0, 0});  // global table of 256 colours
        for (unsigned v : palette) put({int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF});
        put({0x21, 0xF9, 4, 0x01, 0, 0, 0, 0});  // graphic control: index 0 transparent
        put({0x2C});
        word(0);
        word(0);
        word(w);
        word(h);
        put({0});
        const int minCode = 8;
        put({minCode});
        Bytes lzw = Lzw(indices, minCode);
        for (size_t i = 0; i < lzw.size(); i += 255) {
            size_t n = std::min<size_t>(255, lzw.size() - i);
            out.push_back(static_cast<unsigned char>(n));
            out.insert(out.end(), lzw.begin() + i, lzw.begin() + i + n);
        }
        put({0, 0x3B});
        return out;
    }

private:
    static Bytes Lzw(const std::vector<unsigned char>& data, int minCode) {
        Bytes out;
        unsigned long acc = 0;
        int bits = 0;
        int codeSize = minCode + 1;
        auto emit = [&](int code) {
            acc |= static_cast<unsigned long>(code) << bits;
            bits += codeSize;
            while (bits >= 8) {
                out.push_back(static_cast<unsigned char>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        };
        const int clearCode = 1 << minCode, endCode = clearCode + 1;
        std::map<std::pair<int, int>, int> dict;
        int next = endCode + 1;
        emit(clearCode);
        if (data.empty()) {
            emit(endCode);
        } else {
            int prefix = data[0];
            for (size_t i = 1; i < data.size(); ++i) {
                int k = data[i];
                auto it = dict.find({prefix, k});
                if (it != dict.end()) {
                    prefix = it->second;
                    continue;
                }
                emit(prefix);
                if (next < 4096) {
                    dict[{prefix, k}] = next++;
                    // The decoder widens its codes one entry later than we add
                    // them, so widen when the next code no longer fits.
                    if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
                } else {
                    emit(clearCode);
                    dict.clear();
                    next = endCode + 1;
                    codeSize = minCode + 1;
                }
                prefix = k;
            }
            emit(prefix);
            // The decoder catches up by one entry on this last code.
            if (next < 4096 && next == (1 << codeSize) && codeSize < 12) ++codeSize;
            emit(endCode);
        }
        if (bits > 0) out.push_back(static_cast<unsigned char>(acc & 0xFF));
        return out;
    }
};

// ---------------------------------------------------------------- output

bool ReadFile(const std::string& path, Bytes& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), {});
    return !data.empty();
}

struct Entry {
    std::string type;
    unsigned id;
    Bytes data;
};

void WriteSource(std::ostream& out, const std::vector<Entry>& entries) {
    out << "// Generated by kxresgen. Do not edit.\n"
           "#include \"platform/resourcemodule.h\"\n\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        out << "static const unsigned char r" << i << "[] = {";
        const Bytes& d = entries[i].data;
        for (size_t k = 0; k < d.size(); ++k) {
            if (k % 32 == 0) out << "\n";
            out << static_cast<int>(d[k]) << ',';
        }
        out << "};\n";
    }
    out << "\nextern \"C\" __attribute__((visibility(\"default\"))) const QV_RESOURCE_ENTRY "
           "QvResourceTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
        out << "    {\"" << entries[i].type << "\", " << entries[i].id << ", r" << i << ", sizeof r"
            << i << "},\n";
    out << "    {nullptr, 0, nullptr, 0}};\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: kxresgen <out.cpp> <font> <icon list> <icon root>\n");
        return 2;
    }
    std::vector<Entry> entries;

    Entry glyphs{"HZKFONT", 201, {}};
    if (!MakeGlyphTable(argv[2], glyphs.data)) return 1;
    entries.push_back(std::move(glyphs));

    GifWriter gif;
    for (int i = 0; i < 70; ++i)
        entries.push_back({"STATICGIF", static_cast<unsigned>(501 + i),
                           gif.Write(DrawEmoticon(i), kFace, kFace)});

    std::ifstream list(argv[3]);
    std::string name;
    unsigned id = 301;
    while (std::getline(list, name)) {
        if (name.empty() || name[0] == '#') continue;
        if (id > 399) break;
        for (int size : {16, 32}) {
            Entry e{size == 16 ? "ICON16" : "ICON32", id, {}};
            std::string path = std::string(argv[4]) + "/" + std::to_string(size) + "x" +
                               std::to_string(size) + "/" + name;
            if (!ReadFile(path, e.data)) {
                std::fprintf(stderr, "kxresgen: cannot read icon %s\n", path.c_str());
                return 1;
            }
            entries.push_back(std::move(e));
        }
        ++id;
    }
    if (id != 400) {
        std::fprintf(stderr, "kxresgen: the icon list names %u icons, 99 needed\n", id - 301);
        return 1;
    }

    std::ostringstream src;
    WriteSource(src, entries);
    std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << src.str();
        if (!out) return 1;
    }
    return std::rename(tmp.c_str(), argv[1]) == 0 ? 0 : 1;
}
