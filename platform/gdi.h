// Drawing: bitmaps (loaded from XPM text resources or made empty), device contexts of a
// window's client area and of memory, SelectObject and BitBlt, and the few drawing calls
// the controls paint themselves with. A top-level window's client area is a framebuffer
// of 24-bit colours that can be read pixel by pixel (pictures/png_file.h writes it as PNG).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "platform/user.h"

namespace platform {

using HDC = std::uint16_t;
using HGDIOBJ = std::uint16_t;
using HBITMAP = HGDIOBJ;
// 0x00BBGGRR, as RGB() makes it.
using COLORREF = std::uint32_t;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr COLORREF RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}
constexpr std::uint8_t GetRValue(COLORREF c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GetGValue(COLORREF c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t GetBValue(COLORREF c) { return static_cast<std::uint8_t>(c >> 16); }

inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Pixels, row by row from the top left.
struct Framebuffer {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;

  Framebuffer() = default;
  Framebuffer(int w, int h, COLORREF fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  COLORREF At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  COLORREF& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
};

// An image read from XPM text (the C array form: header "W H NCOLORS CHARS", the colour
// lines with "c #RRGGBB" or "c None", then the rows). Transparent pixels are flagged.
struct XpmImage {
  Framebuffer pixels;
  std::vector<bool> transparent;
  int colourCount = 0;
};
std::optional<XpmImage> ParseXpm(std::span<const char* const> lines);

// ---- Bitmaps ----------------------------------------------------------------------------

// A bitmap resource of a module, by name ("PCNTONLED", or "#1414" for a number).
void RegisterBitmapResource(HINSTANCE module, std::string_view name,
                            std::span<const char* const> xpm);
// A new bitmap object with the resource's pixels, or 0 when there is none or it does not
// parse. Transparent pixels take the button face colour.
HBITMAP LoadBitmap(HINSTANCE module, std::string_view name);
// Returns false for a handle that names no object, or a bitmap still selected into a DC.
bool DeleteObject(HGDIOBJ object);
bool GetBitmapSize(HBITMAP bitmap, int* width, int* height);
const Framebuffer* BitmapPixels(HBITMAP bitmap);
int LiveGdiObjects();  // bitmaps not yet deleted

// ---- Device contexts --------------------------------------------------------------------

// The client area of a window: for a top-level window its framebuffer; for a child its
// part of the top-level framebuffer, with the child's top left as origin and clipped to
// the child. Returns 0 for no window.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);  // 1 done, 0 failure
// A memory context with a 1 x 1 bitmap selected, until SelectObject puts another in.
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
int LiveDCs();
// Selects a bitmap into a memory context; returns the bitmap selected before, 0 on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Copies width x height pixels from src (xSrc, ySrc) to dst (x, y), clipped to both;
// only SRCCOPY. Returns false for an unknown context or operation.
bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);  // CLR_INVALID outside
bool SetPixel(HDC dc, int x, int y, COLORREF colour);

// ---- What controls paint with -----------------------------------------------------------

bool FillRect(HDC dc, const RECT& rect, COLORREF colour);
// A one-pixel frame: top and left edges in `topLeft`, bottom and right in `bottomRight`.
bool DrawEdge(HDC dc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
bool DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour);  // horizontal or vertical
// The dotted frame that marks the control with the keyboard focus.
bool DrawFocusRect(HDC dc, const RECT& rect);

// Text in this platform's one font, the dialog font "helv" 8-point: proportional glyphs up
// to 5 x 7 pixels, one pixel apart, in lines 11 pixels high; 6 pixels is the average
// character's width. "&" marks the next character as the underlined mnemonic when
// `mnemonics` is true.
inline constexpr int kFontCellWidth = 6;
inline constexpr int kFontCellHeight = 11;
int TextWidth(std::string_view text, bool mnemonics = false);
// Draws the text with its cell's top left at (x, y), clipped to the context.
bool TextOut(HDC dc, int x, int y, std::string_view text, COLORREF colour, bool mnemonics = false);

// The system colours the controls use.
inline constexpr COLORREF kFaceColour = RGB(192, 192, 192);
inline constexpr COLORREF kShadowColour = RGB(128, 128, 128);
inline constexpr COLORREF kHighlightColour = RGB(255, 255, 255);
inline constexpr COLORREF kDarkColour = RGB(0, 0, 0);
inline constexpr COLORREF kWindowColour = RGB(255, 255, 255);
inline constexpr COLORREF kSelectionColour = RGB(0, 0, 128);
inline constexpr COLORREF kGrayTextColour = RGB(128, 128, 128);
inline constexpr COLORREF kCaptionColour = RGB(0, 0, 128);

// ---- Frames and pictures of windows -----------------------------------------------------

// The client-area framebuffer of a top-level window (nullptr for others). Owned by the
// window manager (windows.cpp); valid until the window is destroyed or resized.
Framebuffer* WindowFramebuffer(HWND topLevel);
// Tells the frontend that the window's pixels changed (windows.cpp).
void FramebufferChanged(HWND topLevel);
// The whole window as a person sees it: frame, caption bar with its text, client area.
Framebuffer RenderWindow(HWND topLevel);

}  // namespace platform
