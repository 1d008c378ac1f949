#include "velmarin/platform/wintypes.h"

#include <gtest/gtest.h>

#include <cstddef>

// The records are read from files and handed to routines byte for byte, so
// their field offsets must be those of the Windows layouts.
TEST(WindowsRecords, FieldOffsetsMatchTheWindowsLayouts) {
    struct Case {
        const char* field;
        std::size_t actual;
        std::size_t expected;
    };
    const Case cases[] = {
        {"bfSize", offsetof(BITMAPFILEHEADER, bfSize), 2},
        {"bfOffBits", offsetof(BITMAPFILEHEADER, bfOffBits), 10},
        {"biBitCount", offsetof(BITMAPINFOHEADER, biBitCount), 14},
        {"biClrUsed", offsetof(BITMAPINFOHEADER, biClrUsed), 32},
        {"iPixelType", offsetof(PIXELFORMATDESCRIPTOR, iPixelType), 8},
        {"cColorBits", offsetof(PIXELFORMATDESCRIPTOR, cColorBits), 9},
        {"cDepthBits", offsetof(PIXELFORMATDESCRIPTOR, cDepthBits), 23},
        {"iLayerType", offsetof(PIXELFORMATDESCRIPTOR, iLayerType), 26},
        {"dwLayerMask", offsetof(PIXELFORMATDESCRIPTOR, dwLayerMask), 28},
        {"palPalEntry", offsetof(LOGPALETTE, palPalEntry), 4},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;
}
