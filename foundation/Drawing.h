// Colour tables, hit tests and the layout of numeric rulers: the drawing helpers that need no
// window system. Painting them is in foundation/ui/Drawing.h.
//
// Colours are ints with red in the lowest byte, green in the middle and blue in the third byte
// (0x00BBGGRR). Gradient tables come out with the two outer bytes exchanged (0x00RRGGBB, the order of
// 32-bit image pixels and of QRgb), ready to be written into images.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Exchanges the lowest and the third byte; the middle byte stays, the top byte becomes 0.
int SwapRedBlue(int color);

// Step i of n from colour a to colour b, each byte a + i * (b - a) / n (truncated toward zero),
// with the lowest and the third byte exchanged in the result. A negative step counts as 0.
int BlendColor(int a, int b, int i, int n);

// table[i] := BlendColor(a, b, i, n) for i = 0 ... n - 1 (the last element is step n - 1, not b).
void FillGradient(int* table, int a, int b, int n);
// The first n / 2 elements from a to b, the rest from b to c.
void FillGradient3(int* table, int a, int b, int c, int n);

// True when left <= x < right and top <= y < bottom.
inline bool PointInRect(int x, int y, int left, int top, int right, int bottom)
{
    return left <= x && x < right && top <= y && y < bottom;
}

// The layout of a numeric ruler from start to end over width pixels: a major step of 1, 2 or 5
// times a power of ten, five minor ticks per major step (every fifth long), and a label ("%0.2lf")
// on every tenth tick where it fits after the previous one.
struct TNumberScale {
    struct TTick {
        int X;
        bool Long;
    };
    struct TLabel {
        int X; // left edge of the text
        std::string Text;
    };
    double Step = 0;      // major step
    double MinorStep = 0; // distance of two ticks
    std::vector<TTick> Ticks;
    std::vector<TLabel> Labels;
};

// Empty when the range is below 1e-8 (or not a number), the width below 30 or the height below 10.
// textWidth gives the width of a label in pixels.
TNumberScale PlanNumberScale(double start, double end, int width, int height,
                             const std::function<int(const std::string&)>& textWidth);
