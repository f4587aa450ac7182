#include "foundation/Drawing.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

int SwapRedBlue(int color)
{
    const uint32_t c = static_cast<uint32_t>(color);
    return static_cast<int>(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

int BlendColor(int a, int b, int i, int n)
{
    if (i < 0)
        i = 0;
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int64_t from = (static_cast<uint32_t>(a) >> shift) & 0xFF;
        const int64_t to = (static_cast<uint32_t>(b) >> shift) & 0xFF;
        // No steps at all leaves the first colour.
        const int64_t value = n > 0 ? from + i * (to - from) / n : from;
        result |= static_cast<uint32_t>(value & 0xFF) << shift;
    }
    return SwapRedBlue(static_cast<int>(result));
}

void FillGradient(int* table, int a, int b, int n)
{
    for (int i = 0; i < n; ++i)
        table[i] = BlendColor(a, b, i, n);
}

void FillGradient3(int* table, int a, int b, int c, int n)
{
    if (n <= 0)
        return;
    const int half = n / 2;
    FillGradient(table, a, b, half);
    FillGradient(table + half, b, c, n - half);
}

TNumberScale PlanNumberScale(double start, double end, int width, int height,
                             const std::function<int(const std::string&)>& textWidth)
{
    TNumberScale scale;
    const double range = end - start;
    if (!(range >= 1e-8) || !std::isfinite(range) || width < 30 || height < 10)
        return scale;

    double step = 1.0;
    if (range > 1) {
        while (10 * step < range)
            step *= 10;
    } else {
        while (step > range)
            step /= 10;
    }
    const double g = std::trunc(range / step + 0.5);
    if (g == 1)
        step /= 10;
    else if (g == 2 || g == 3)
        step /= 5;
    else if (g >= 4 && g <= 7)
        step /= 2;
    scale.Step = step;
    const double minor = step / 5;
    scale.MinorStep = minor;

    const double first = std::ceil(start / minor);
    // Ticks are counted from zero: every fifth one is long, every tenth may carry a label.
    int c = static_cast<int>(std::fmod(first, 10.0));
    if (c < 0)
        c += 10;
    int lastLabelEnd = -2;
    // Tick values are multiples of the minor step (not sums, which drift). A range far from zero
    // may be too fine for doubles to step through; a ruler never needs more ticks than this.
    double v = first * minor;
    for (int count = 1; v <= end && count <= 100000; ++count) {
        const int x = static_cast<int>(std::trunc((v - start) / range * width));
        if (c == 0 && x - 2 >= lastLabelEnd) {
            char text[64];
            std::snprintf(text, sizeof text, "%0.2lf", v);
            lastLabelEnd = x + textWidth(text) + 1;
            int left = x - 2;
            if (std::fabs(v) < 0.01) {
                lastLabelEnd += 2;
                left = x;
            }
            if (lastLabelEnd - 5 <= width)
                scale.Labels.push_back({left, text});
        }
        scale.Ticks.push_back({x, c == 0 || c == 5});
        const double next = (first + count) * minor;
        if (next <= v)
            break;
        v = next;
        c = (c + 1) % 10;
    }
    return scale;
}
