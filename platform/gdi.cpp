/*
 * Draws pixels, lines, text and bitmaps into framebuffers in memory, addressed through 16-bit
 * style handles kept in one shared table. A drawing call first has TargetOf turn its context into
 * a framebuffer, an origin and a clip rectangle; pixels outside the clip are dropped. Window
 * contexts draw into the framebuffer of their top-level window, memory contexts into the bitmap
 * selected in them. Bitmaps come from XPM text or start out blank, and can be deleted only while
 * no context holds them. RenderWindow uses the same parts to compose a window's picture with frame
 * and caption.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

namespace platform {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The font: printable ASCII from ' ' on, 7 rows of 5 pixels each, the top bit of the five
// the leftmost pixel.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphRows = 7;
constexpr int kGlyphTop = 2;  // rows above the glyph in its cell
// Indexed by character code minus 32, so 'A' (65) is entry 33. Codes outside 32 to 126 have no
// entry and must be tested for before indexing.
constexpr std::uint8_t kGlyphs[95][kGlyphRows] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // ' '
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // '!'
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},  // '"'
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},  // '#'
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // '$'
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // '%'
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // '&'
    {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},  // '''
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // '('
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // ')'
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // '*'
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},  // '+'
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // ','
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // '-'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // '.'
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // '/'
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // '0'
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // '1'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // '2'
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // '3'
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // '4'
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // '5'
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // '6'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // '7'
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // '8'
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // '9'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // ':'
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},  // ';'
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // '<'
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},  // '='
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // '>'
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // '?'
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // '@'
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // 'A'
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // 'B'
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // 'C'
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // 'D'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // 'E'
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // 'F'
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // 'G'
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // 'H'
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 'I'
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // 'J'
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // 'K'
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // 'L'
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // 'M'
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // 'N'
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // 'O'
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // 'P'
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // 'Q'
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // 'R'
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // 'S'
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // 'T'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // 'U'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // 'V'
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},  // 'W'
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // 'X'
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // 'Y'
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // 'Z'
    {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},  // '['
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // '\'
    {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},  // ']'
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00},  // '^'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},  // '_'
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00},  // '`'
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // 'a'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E},  // 'b'
    {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},  // 'c'
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F},  // 'd'
    {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},  // 'e'
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08},  // 'f'
    {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'g'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // 'h'
    {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},  // 'i'
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C},  // 'j'
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // 'k'
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 'l'
    {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},  // 'm'
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // 'n'
    {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},  // 'o'
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10},  // 'p'
    {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},  // 'q'
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // 'r'
    {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},  // 's'
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06},  // 't'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},  // 'u'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04},  // 'v'
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},  // 'w'
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // 'x'
    {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},  // 'y'
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F},  // 'z'
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // '{'
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // '|'
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // '}'
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // '~'
};

// A bitmap may be selected in several contexts at once; DeleteObject refuses it until the count is
// back to 0.
struct Bitmap {
  Framebuffer pixels;
  int selectedIn = 0;  // the number of memory contexts that hold it
};

// Either a window context or a memory context, as `memory` tells; the fields of the other kind
// keep their defaults. Origin and clip are taken once in GetDC, so a context does not follow a
// window that moves afterwards.
struct DeviceContext {
  bool memory = false;
  HWND window = 0;     // window contexts: the window, and its top-level window
  HWND topLevel = 0;
  int originX = 0;     // window contexts: the window's top left in the framebuffer
  int originY = 0;
  RECT clip;           // window contexts: in framebuffer coordinates
  HBITMAP selected = 0;
  HBITMAP stock = 0;   // memory contexts: the 1 x 1 bitmap made with them
};

// Objects use the even handles 0x2000 to 0x5FFE and contexts 0x6000 to 0x7FFE, so the two kinds
// never share a value and 0 stays free to mean failure. `resources` holds views of the XPM lines,
// not copies.
struct Gdi {
  std::map<HGDIOBJ, Bitmap> bitmaps;
  std::map<HDC, DeviceContext> dcs;
  std::map<std::pair<HINSTANCE, std::string>, std::span<const char* const>> resources;
  HGDIOBJ nextObject = 0x2000;
  HDC nextDC = 0x6000;
};

// Created on first use and never destroyed, so it can be used from static initialisers and
// destructors in other files.
Gdi& G() {
  static Gdi* gdi = new Gdi;
  return *gdi;
}

// Takes the next of 8192 even handles, skipping those still in use. Since the counter moves on
// until it wraps, a deleted handle is not given out again at once.
HGDIOBJ NewObject(Framebuffer pixels) {
  Gdi& g = G();
  for (;;) {
    HGDIOBJ h = g.nextObject;
    g.nextObject = static_cast<HGDIOBJ>(g.nextObject == 0x5FFE ? 0x2000 : g.nextObject + 2);
    if (g.bitmaps.find(h) == g.bitmaps.end()) {
      g.bitmaps[h] = Bitmap{std::move(pixels), 0};
      return h;
    }
  }
}

// The same scheme as NewObject, with 4096 handles for contexts.
HDC NewDC(DeviceContext dc) {
  Gdi& g = G();
  for (;;) {
    HDC h = g.nextDC;
    g.nextDC = static_cast<HDC>(g.nextDC == 0x7FFE ? 0x6000 : g.nextDC + 2);
    if (g.dcs.find(h) == g.dcs.end()) {
      g.dcs[h] = dc;
      return h;
    }
  }
}

// The pointer stays valid while other contexts are added or removed, as std::map does not move its
// entries, but not once this context itself is erased.
DeviceContext* FindDC(HDC dc) {
  auto it = G().dcs.find(dc);
  return it == G().dcs.end() ? nullptr : &it->second;
}

Bitmap* FindBitmap(HGDIOBJ h) {
  auto it = G().bitmaps.find(h);
  return it == G().bitmaps.end() ? nullptr : &it->second;
}

// What a context draws on, in the context's own coordinates.
struct Target {
  // Null means there is nothing to draw on; callers test this before they plot.
  Framebuffer* pixels = nullptr;
  int originX = 0, originY = 0;
  RECT clip;  // in framebuffer coordinates
  HWND changed = 0;
};

// Worked out afresh for each drawing call, so a bitmap selected since, or a window destroyed
// since, is taken into account. An unknown handle gives a target without pixels.
Target TargetOf(HDC dc) {
  Target t;
  DeviceContext* d = FindDC(dc);
  if (d == nullptr) return t;
  if (d->memory) {
    Bitmap* b = FindBitmap(d->selected);
    if (b == nullptr) return t;
    t.pixels = &b->pixels;
    // The clip is the whole bitmap. LoadBitmap and CreateCompatibleBitmap allow at most 4096
    // pixels a side, which fits the 16-bit fields.
    t.clip = RECT{0, 0, static_cast<std::int16_t>(b->pixels.width), static_cast<std::int16_t>(b->pixels.height)};
    return t;
  }
  t.pixels = WindowFramebuffer(d->topLevel);
  // The window is tested as well as the framebuffer, because a child can be gone while its
  // top-level window still has one.
  if (t.pixels == nullptr || !IsWindow(d->window)) {
    t.pixels = nullptr;
    return t;
  }
  t.originX = d->originX;
  t.originY = d->originY;
  t.clip = d->clip;
  // Cuts the clip to the framebuffer's present size. Left and top need no such step, since GetDC
  // already raised them to 0.
  t.clip.right = static_cast<std::int16_t>(std::min<int>(t.clip.right, t.pixels->width));
  t.clip.bottom = static_cast<std::int16_t>(std::min<int>(t.clip.bottom, t.pixels->height));
  t.changed = d->topLevel;
  return t;
}

// Moves the point from context to framebuffer coordinates before the clip test: with an origin of
// 10, x = 5 is column 15. The test is also what keeps At within the framebuffer.
void Plot(Target& t, int x, int y, COLORREF c) {
  int fx = x + t.originX, fy = y + t.originY;
  if (t.clip.Contains(fx, fy)) t.pixels->At(fx, fy) = c;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---- XPM --------------------------------------------------------------------------------

std::optional<XpmImage> ParseXpm(std::span<const char* const> lines) {
  // The lines are a header, then one line for each colour, then one for each pixel row. Any
  // malformed part makes the whole image fail; no partial image is returned.
  if (lines.empty() || lines[0] == nullptr) return std::nullopt;
  int w = 0, h = 0, colours = 0, cpp = 0;
  // Reads width, height, number of colours and characters per pixel. Further fields in the header
  // are ignored.
  if (std::sscanf(lines[0], "%d %d %d %d", &w, &h, &colours, &cpp) != 4) return std::nullopt;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || colours <= 0 || cpp <= 0 || cpp > 2) return std::nullopt;
  // A header of "16 14 3 1" needs at least 1 + 3 + 14 = 18 lines; extra ones are ignored.
  if (lines.size() < std::size_t(1 + colours + h)) return std::nullopt;
  struct Entry {
    COLORREF colour;
    bool transparent;
  };
  std::map<std::string, Entry> table;
  for (int i = 0; i < colours; ++i) {
    // A null line is treated as empty and so fails the length test below, as cpp is at least 1.
    std::string_view line = lines[1 + i] == nullptr ? "" : lines[1 + i];
    if (line.size() < std::size_t(cpp)) return std::nullopt;
    // The key is cut off by length before the search for " c ", so a space or the letter c can
    // itself be a key. From ". c #FF8000" with one character per pixel, the key is "." and the
    // value "#FF8000".
    std::string key(line.substr(0, cpp));
    std::string_view rest = line.substr(cpp);
    std::size_t c = rest.find(" c ");
    if (c == std::string_view::npos) return std::nullopt;
    // The value runs to the end of the line, so a further entry after the colour makes it fail the
    // tests below.
    std::string_view value = rest.substr(c + 3);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    // The colour 0 is only a filler here; the transparent flag tells this entry from real black.
    if (Lower(value) == "none") {
      table[key] = Entry{0, true};
    } else if (value.size() == 7 && value[0] == '#') {
      // Two hex digits make one channel: "#FF8000" gives 15 * 16 + 15 = 255, then 128 and 0.
      // Colour names other than "none" are refused.
      int v[6];
      for (int k = 0; k < 6; ++k) {
        v[k] = HexDigit(value[1 + k]);
        if (v[k] < 0) return std::nullopt;
      }
      table[key] = Entry{RGB(static_cast<std::uint8_t>(v[0] * 16 + v[1]), static_cast<std::uint8_t>(v[2] * 16 + v[3]),
                             static_cast<std::uint8_t>(v[4] * 16 + v[5])),
                         false};
    } else {
      return std::nullopt;
    }
  }
  XpmImage image;
  image.pixels = Framebuffer(w, h, 0);
  image.transparent.assign(std::size_t(w) * h, false);
  image.colourCount = colours;
  for (int y = 0; y < h; ++y) {
    const char* row = lines[1 + colours + y];
    // The length must match exactly: 16 pixels of 2 characters need 32, and a longer row is
    // refused too. This also keeps the key lookups below inside the string.
    if (row == nullptr || std::strlen(row) != std::size_t(w * cpp)) return std::nullopt;
    for (int x = 0; x < w; ++x) {
      auto it = table.find(std::string(row + x * cpp, cpp));
      if (it == table.end()) return std::nullopt;
      image.pixels.At(x, y) = it->second.colour;
      image.transparent[std::size_t(y) * w + x] = it->second.transparent;
    }
  }
  return image;
}

// ---- Bitmaps ----------------------------------------------------------------------------

void RegisterBitmapResource(HINSTANCE module, std::string_view name, std::span<const char* const> xpm) {
  // Only the view is stored, so the lines must outlive their use. Nothing is parsed yet; a
  // malformed image shows up as LoadBitmap returning 0.
  G().resources[{module, Lower(name)}] = xpm;
}

// Parses the resource on each call and makes a new bitmap, so each handle returned needs its own
// DeleteObject.
HBITMAP LoadBitmap(HINSTANCE module, std::string_view name) {
  auto it = G().resources.find({module, Lower(name)});
  if (it == G().resources.end()) return 0;
  std::optional<XpmImage> image = ParseXpm(it->second);
  if (!image) return 0;
  for (std::size_t i = 0; i < image->transparent.size(); ++i) {
    // Bitmaps carry no transparency, so such pixels take the face colour and blend in with a
    // background of that colour.
    if (image->transparent[i]) image->pixels.pixels[i] = kFaceColour;
  }
  return NewObject(std::move(image->pixels));
}

// Returns false for an unknown handle and for a bitmap still selected, which then stays alive.
bool DeleteObject(HGDIOBJ object) {
  Bitmap* b = FindBitmap(object);
  if (b == nullptr || b->selectedIn > 0) return false;
  G().bitmaps.erase(object);
  return true;
}

bool GetBitmapSize(HBITMAP bitmap, int* width, int* height) {
  Bitmap* b = FindBitmap(bitmap);
  if (b == nullptr) return false;
  if (width) *width = b->pixels.width;
  if (height) *height = b->pixels.height;
  return true;
}

const Framebuffer* BitmapPixels(HBITMAP bitmap) {
  Bitmap* b = FindBitmap(bitmap);
  return b == nullptr ? nullptr : &b->pixels;
}

// Each memory context owns one stock bitmap that its caller never made, so these are taken off the
// total.
int LiveGdiObjects() {
  int n = 0;
  for (const auto& [h, dc] : G().dcs) n += dc.stock != 0 ? 1 : 0;
  return static_cast<int>(G().bitmaps.size()) - n;
}

// ---- Device contexts --------------------------------------------------------------------

HDC GetDC(HWND hwnd) {
  // A child draws into its top-level window's framebuffer, so the climb goes up through parents as
  // long as the window has WS_CHILD. An owned popup lacks that style and stops at itself.
  if (!IsWindow(hwnd)) return 0;
  HWND top = hwnd;
  while (GetParent(top) != 0 && (DescribeWindow(top)->style & WS_CHILD)) top = GetParent(top);
  DeviceContext d;
  d.window = hwnd;
  d.topLevel = top;
  RECT r = ClientRectInTopLevel(hwnd);
  // The origin keeps the unclipped position while the clip is cut at 0. For a client area starting
  // at -5, x = 5 in the context is then column 0, the first one visible.
  d.originX = r.left;
  d.originY = r.top;
  d.clip = r;
  d.clip.left = std::max<std::int16_t>(d.clip.left, 0);
  d.clip.top = std::max<std::int16_t>(d.clip.top, 0);
  return NewDC(d);
}

// The window argument is ignored. Memory contexts are refused, since DeleteDC must also release
// their bitmaps.
int ReleaseDC(HWND, HDC dc) {
  DeviceContext* d = FindDC(dc);
  if (d == nullptr || d->memory) return 0;
  G().dcs.erase(dc);
  return 1;
}

// The 1 x 1 bitmap means a new context already has something selected, so the first SelectObject
// has a handle to return. Its count starts at 1, which stops DeleteObject from removing it while
// selected.
HDC CreateCompatibleDC(HDC) {
  DeviceContext d;
  d.memory = true;
  d.stock = NewObject(Framebuffer(1, 1, kDarkColour));
  d.selected = d.stock;
  FindBitmap(d.stock)->selectedIn = 1;
  return NewDC(d);
}

bool DeleteDC(HDC dc) {
  DeviceContext* d = FindDC(dc);
  if (d == nullptr || !d->memory) return false;
  // A caller's bitmap still selected here is released, not deleted; the caller must still delete
  // it.
  if (Bitmap* b = FindBitmap(d->selected)) --b->selectedIn;
  // Copied first, because erasing the context leaves `d` dangling.
  HBITMAP stock = d->stock;
  G().dcs.erase(dc);
  G().bitmaps.erase(stock);
  return true;
}

int LiveDCs() { return static_cast<int>(G().dcs.size()); }

// Works only on memory contexts. The old bitmap is released before the new one is counted, so
// selecting the same one again goes from 1 to 0 and back to 1. The caller keeps the returned
// handle to restore it later.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* d = FindDC(dc);
  Bitmap* b = FindBitmap(object);
  if (d == nullptr || !d->memory || b == nullptr) return 0;
  HGDIOBJ previous = d->selected;
  if (Bitmap* p = FindBitmap(previous)) --p->selectedIn;
  ++b->selectedIn;
  d->selected = object;
  return previous;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  return NewObject(Framebuffer(width, height, kDarkColour));
}

// Copies without scaling, and SRCCOPY is the only operation accepted. A pixel outside either clip
// is skipped, leaving the destination as it was, and the call still returns true.
bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  if (rop != SRCCOPY) return false;
  Target to = TargetOf(dst);
  Target from = TargetOf(src);
  if (to.pixels == nullptr || from.pixels == nullptr) return false;
  // Read the source first, so a copy within one framebuffer is a plain copy too.
  std::vector<std::pair<std::size_t, COLORREF>> writes;
  for (int dy = 0; dy < height; ++dy) {
    for (int dx = 0; dx < width; ++dx) {
      int sx = xSrc + dx + from.originX, sy = ySrc + dy + from.originY;
      int tx = x + dx + to.originX, ty = y + dy + to.originY;
      if (!from.clip.Contains(sx, sy) || !to.clip.Contains(tx, ty)) continue;
      // Stores the position as an index by rows: column 3 of row 2 in a framebuffer 100 wide is
      // 203.
      writes.emplace_back(std::size_t(ty) * to.pixels->width + tx, from.pixels->At(sx, sy));
    }
  }
  for (const auto& [at, c] : writes) to.pixels->pixels[at] = c;
  // Only window targets have `changed` set, and a copy that was clipped away entirely reports
  // nothing.
  if (to.changed != 0 && !writes.empty()) FramebufferChanged(to.changed);
  return true;
}

// Gives CLR_INVALID both for a context without a target and for a point outside the clip.
COLORREF GetPixel(HDC dc, int x, int y) {
  Target t = TargetOf(dc);
  if (t.pixels == nullptr) return CLR_INVALID;
  int fx = x + t.originX, fy = y + t.originY;
  return t.clip.Contains(fx, fy) ? t.pixels->At(fx, fy) : CLR_INVALID;
}

// True means the context can be drawn on; a clipped point also returns true.
bool SetPixel(HDC dc, int x, int y, COLORREF colour) {
  Target t = TargetOf(dc);
  if (t.pixels == nullptr) return false;
  Plot(t, x, y, colour);
  return true;
}

// ---- What controls paint with -----------------------------------------------------------

bool FillRect(HDC dc, const RECT& rect, COLORREF colour) {
  // The right and bottom edges are left out, so rectangles that share an edge do not overlap.
  Target t = TargetOf(dc);
  if (t.pixels == nullptr) return false;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) Plot(t, x, y, colour);
  }
  return true;
}

// Takes horizontal and vertical lines only, with the ends in either order. Both ends are drawn, so
// one of the two loops runs just once; equal ends give a single pixel.
bool DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  Target t = TargetOf(dc);
  if (t.pixels == nullptr || (x0 != x1 && y0 != y1)) return false;
  for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Plot(t, x, y, colour);
  }
  return true;
}

// The -1 is needed because DrawLine includes its end points. The bottom and right lines come last,
// so the top right and bottom left corners get the bottomRight colour.
bool DrawEdge(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  if (r.Width() <= 0 || r.Height() <= 0) return false;
  DrawLine(dc, r.left, r.top, r.right - 1, r.top, topLeft);
  DrawLine(dc, r.left, r.top, r.left, r.bottom - 1, topLeft);
  DrawLine(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, bottomRight);
  return DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
}

// Plots every second pixel in a fixed colour rather than inverting, so a second call does not
// erase the rectangle; the area must be painted again.
bool DrawFocusRect(HDC dc, const RECT& r) {
  Target t = TargetOf(dc);
  if (t.pixels == nullptr || r.Width() <= 0 || r.Height() <= 0) return false;
  for (int x = r.left; x < r.right; x += 2) {
    Plot(t, x, r.top, kDarkColour);
    Plot(t, x, r.bottom - 1, kDarkColour);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    Plot(t, r.left, y, kDarkColour);
    Plot(t, r.right - 1, y, kDarkColour);
  }
  return true;
}

namespace {
// The columns a glyph uses: a proportional font, each glyph one pixel apart; a blank glyph
// (the space) takes three pixels.
struct GlyphSpan {
  int first;
  int width;
};
// Combines all rows of a glyph to find its outermost used columns. Combined bits of 0x0E give
// first = 1, last = 3 and width = 3. Characters without a glyph take the full five columns.
GlyphSpan SpanOf(unsigned char c) {
  if (c < 32 || c >= 127) return {0, kGlyphWidth};
  std::uint8_t used = 0;
  for (std::uint8_t row : kGlyphs[c - 32]) used |= row;
  // Two columns plus the gap that LayOut adds make the three pixels of a space. Returning here
  // also keeps the loops below from running without a set bit to stop at.
  if (used == 0) return {0, 2};
  int first = 0, last = kGlyphWidth - 1;
  while (!(used & (0x10 >> first))) ++first;
  while (!(used & (0x10 >> last))) --last;
  return {first, last - first + 1};
}

// Calls draw(character, x, underlined) for each character shown; returns the width.
template <typename Draw>
int LayOut(std::string_view text, bool mnemonics, Draw draw) {
  // TextWidth and TextOut both go through this, so measured and drawn text agree. With mnemonics,
  // "&File" shows File with F underlined, "&&" shows one plain '&', and a '&' at the very end is
  // shown as it is.
  int x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool underline = false;
    if (mnemonics && c == '&' && i + 1 < text.size()) {
      ++i;
      c = text[i];
      underline = c != '&';
    }
    GlyphSpan span = SpanOf(static_cast<unsigned char>(c));
    // Passes the left edge of the five-column cell, moved back by the unused columns so that the
    // first used one lands on x.
    draw(c, x - span.first, span.width, underline);
    x += span.width + 1;
  }
  // Takes off the gap after the last character; empty text has width 0.
  return x > 0 ? x - 1 : 0;
}
}  // namespace

int TextWidth(std::string_view text, bool mnemonics) {
  return LayOut(text, mnemonics, [](char, int, int, bool) {});
}

bool TextOut(HDC dc, int x, int y, std::string_view text, COLORREF colour, bool mnemonics) {
  Target t = TargetOf(dc);
  if (t.pixels == nullptr) return false;
  LayOut(text, mnemonics, [&](char c, int at, int width, bool underline) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127) {
      for (int row = 0; row < kGlyphRows; ++row) {
        std::uint8_t bits = kGlyphs[u - 32][row];
        for (int col = 0; col < kGlyphWidth; ++col) {
          if (bits & (0x10 >> col)) Plot(t, x + at + col, y + kGlyphTop + row, colour);
        }
      }
    }
    if (underline) {
      // `at` is the cell's edge, so adding the first used column puts the underline beneath the
      // visible glyph. It lies 10 rows below y, leaving one blank row under the glyph.
      int first = at + SpanOf(u).first;
      for (int col = 0; col < width; ++col) Plot(t, x + first + col, y + kGlyphTop + kGlyphRows + 1, colour);
    }
  });
  return true;
}

// ---- Frames and pictures of windows -----------------------------------------------------

Framebuffer RenderWindow(HWND topLevel) {
  // Returns an empty framebuffer when the window has no pixels or cannot be described.
  const Framebuffer* client = WindowFramebuffer(topLevel);
  std::optional<WindowInfo> info = DescribeWindow(topLevel);
  if (client == nullptr || !info) return {};
  // Any one bit of WS_CAPTION gives a frame, but the caption bar needs all of them.
  bool framed = (info->style & (WS_CAPTION | DS_MODALFRAME)) != 0;
  bool caption = (info->style & WS_CAPTION) == WS_CAPTION;
  int frame = framed ? kFrameWidth : 0;
  int top = frame + (caption ? kCaptionHeight : 0);
  // The frame goes on all four sides and the caption only on top, around a client area of
  // unchanged size.
  Framebuffer out(client->width + 2 * frame, client->height + top + frame, kFaceColour);
  if (framed) {
    for (int x = 0; x < out.width; ++x) {
      out.At(x, 0) = kHighlightColour;
      out.At(x, out.height - 1) = kDarkColour;
    }
    for (int y = 0; y < out.height; ++y) {
      out.At(0, y) = kHighlightColour;
      out.At(out.width - 1, y) = kDarkColour;
    }
  }
  if (caption) {
    // The last row of the caption's height is left in the face colour, separating the bar from the
    // client area.
    for (int y = frame; y < frame + kCaptionHeight - 1; ++y) {
      for (int x = frame; x < out.width - frame; ++x) out.At(x, y) = kCaptionColour;
    }
    // The caption's text, drawn through a scratch bitmap of the caption's size.
    HBITMAP bar = NewObject(Framebuffer(out.width - 2 * frame, kCaptionHeight - 1, kCaptionColour));
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bar);
    // Centres the text, but starts it at least 2 pixels in, so a title too long for the bar loses
    // its end and not its beginning.
    int textX = std::max(2, (out.width - 2 * frame - TextWidth(info->text)) / 2);
    TextOut(dc, textX, (kCaptionHeight - 1 - kFontCellHeight) / 2, info->text, kHighlightColour);
    const Framebuffer* pixels = BitmapPixels(bar);
    for (int y = 0; y < pixels->height; ++y) {
      for (int x = 0; x < pixels->width; ++x) out.At(frame + x, frame + y) = pixels->At(x, y);
    }
    // DeleteObject refuses a bitmap that is still selected, so the bar has to leave the context
    // before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bar);
  }
  for (int y = 0; y < client->height; ++y) {
    for (int x = 0; x < client->width; ++x) out.At(frame + x, top + y) = client->At(x, y);
  }
  return out;
}

}  // namespace platform
