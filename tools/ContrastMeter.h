#pragma once
// The contrast of a text on its background in a picture, as the accessibility guidelines define it:
// the pixels of the text's box are split into the text's own colour (its strokes, the pixels
// furthest from the box's middle tone) and the background around it (the rest, taken at its
// nearest to the text, so a light grain of the wood counts against a light text).
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tbx::contrast {

inline double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double luminance(QRgb p)
{
    return 0.2126 * channel(qRed(p)) + 0.7152 * channel(qGreen(p)) + 0.0722 * channel(qBlue(p));
}

inline double ratio(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The value at fraction q (0..1) of sorted values.
inline double at(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    const size_t i = std::min(sorted.size() - 1, size_t(q * double(sorted.size() - 1) + 0.5));
    return sorted[i];
}

struct Measure
{
    double text = 0;
    double background = 0;
    double contrast = 0;
    bool valid = false;
};

inline Measure measure(const QImage& image, QRect box)
{
    Measure m;
    box = box.adjusted(-2, -2, 2, 2).intersected(image.rect());
    if (box.width() < 3 || box.height() < 3)
        return m;
    std::vector<double> all;
    all.reserve(size_t(box.width()) * size_t(box.height()));
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            all.push_back(luminance(image.pixel(x, y)));
    std::sort(all.begin(), all.end());
    const double middle = at(all, 0.5);
    // The text is on the side of the middle tone that reaches further: light text on wood, dark text
    // on a light field.
    const bool light = at(all, 0.99) - middle > middle - at(all, 0.01);
    m.text = light ? at(all, 0.97) : at(all, 0.03);
    // Pixels nearer the middle than the text in contrast terms are background; of them, the one
    // nearest the text (90% of the way) stands for it.
    const double split = std::sqrt(ratio(m.text, middle));
    std::vector<double> back;
    for (double l : all)
        if (ratio(l, middle) < split || (light ? l < middle : l > middle))
            back.push_back(l);
    if (back.empty())
        return m;
    m.background = light ? at(back, 0.9) : at(back, 0.1);
    m.contrast = ratio(m.text, m.background);
    m.valid = true;
    return m;
}

} // namespace tbx::contrast
