#pragma once

#include <cstdint>

#include "sdk/unknown.h"

// The host's drawing objects, as the drawing halves see them. Every object is reference counted:
// a make or query call hands out one reference, which the caller releases. Status returns are 0
// on success; on failure the out-pointer is set to null. All calls run on the user-interface
// thread.
namespace mp_gui {

struct Rect {
    float left;
    float top;
    float right;
    float bottom;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    float width;
    float height;
};

struct Point {
    float x;
    float y;
};

// Channels and opacity as four floats in [0, 1]; the channels are linear light (the brush form of
// a colour text has been through the colour table).
struct Colour {
    float r;
    float g;
    float b;
    float a;
};

// An affine transform (x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy).
struct Matrix {
    float m11;
    float m12;
    float m21;
    float m22;
    float dx;
    float dy;
};

inline constexpr Matrix kIdentity = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

struct GradientStop {
    float position;
    Colour colour;
};

// {A1D9751D-0C43-4F57-8958-E0BCE359B2FD}: found on the object drawDisplay receives.
inline constexpr mp::Guid kDrawingContextIid = {
    0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
// {3D0C2B84-6E1F-4A57-B9C2-71E5D84A0F10}
inline constexpr mp::Guid kOffscreenTargetIid = {
    0x3D0C2B84, 0x6E1F, 0x4A57, {0xB9, 0xC2, 0x71, 0xE5, 0xD8, 0x4A, 0x0F, 0x10}};
// {7A4E91D3-2C58-4B06-8F1A-C3D2E5B60711}
inline constexpr mp::Guid kDrawingFactoryIid = {
    0x7A4E91D3, 0x2C58, 0x4B06, {0x8F, 0x1A, 0xC3, 0xD2, 0xE5, 0xB6, 0x07, 0x11}};

// A paint for fills and lines: a solid colour or a linear gradient.
class Brush : public mp::IMpUnknown {
protected:
    ~Brush() = default;
};

class GradientStops : public mp::IMpUnknown {
protected:
    ~GradientStops() = default;
};

// Anything paintImage can paint: the image taken from an offscreen target or a pixel image.
class Image : public mp::IMpUnknown {
protected:
    ~Image() = default;
};

// Access to a pixel image's memory while the lock lives; releasing the lock ends the update.
class PixelLock : public mp::IMpUnknown {
public:
    // (int)w × (int)h premultiplied 32-bit pixels, top row first, rows without padding, holding
    // the image's current contents.
    virtual uint8_t* pixelAddress() = 0;
    // The word layout of the pixels, which picks the packer.
    virtual int32_t pixelFormatCode() = 0;

protected:
    ~PixelLock() = default;
};

// Pixel format codes of a lock, named by the order of a pixel's four bytes in memory; a code
// outside 0-2 means the order of kPixelBytesBGRA.
inline constexpr int32_t kPixelBytesARGB = 0;
inline constexpr int32_t kPixelBytesRGBA = 1;
inline constexpr int32_t kPixelBytesABGR = 2;
inline constexpr int32_t kPixelBytesBGRA = 3;

// Flags of lockImagePixels: the lock reads the image's contents, writes them, or both.
inline constexpr int32_t kLockRead = 1;
inline constexpr int32_t kLockWrite = 2;

class PixelImage : public Image {
public:
    // flags: kLockRead, kLockWrite or both.
    virtual int32_t lockImagePixels(int32_t flags, PixelLock** lock) = 0;

protected:
    ~PixelImage() = default;
};

// The makers every drawing surface offers; their brushes work on every surface of the host.
class BrushMaker : public mp::IMpUnknown {
public:
    virtual int32_t makeSolidBrush(const Colour& colour, Brush** brush) = 0;
    virtual int32_t makeGradientStops(const GradientStop* stops, int32_t count,
                                      GradientStops** result) = 0;
    virtual int32_t makeLinearGradient(const Point& start, const Point& end, GradientStops* stops,
                                       float opacity, const Matrix& transform, Brush** brush) = 0;

protected:
    ~BrushMaker() = default;
};

// A surface of its own to draw into, in pixels from (0, 0) at the top left; its picture becomes
// an image.
class OffscreenTarget : public BrushMaker {
public:
    virtual int32_t beginTargetDraw() = 0;
    virtual int32_t clearTarget(const Colour& colour) = 0;
    virtual int32_t fillRect(const Rect& rect, Brush* brush) = 0;
    // strokeStyle null: solid, flat ends.
    virtual int32_t strokeLine(const Point& from, const Point& to, Brush* brush, float width,
                               mp::IMpUnknown* strokeStyle) = 0;
    virtual int32_t endTargetDraw() = 0;
    virtual int32_t takeTargetImage(Image** image) = 0;

protected:
    ~OffscreenTarget() = default;
};

// Interpolation modes of paintImage: nearest pixel, or linear between pixels.
inline constexpr int32_t kInterpolationNearest = 0;
inline constexpr int32_t kInterpolationLinear = 1;

// The view being drawn, handed to drawDisplay.
class DrawingContext : public BrushMaker {
public:
    // Paints source (in image pixels) of image into destination (in view coordinates).
    virtual int32_t paintImage(Image* image, const Rect& destination, float opacity,
                               int32_t interpolationMode, const Rect& source) = 0;
    virtual int32_t makeOffscreenTarget(const Size& size, OffscreenTarget** target) = 0;

protected:
    ~DrawingContext() = default;
};

class DrawingFactory : public mp::IMpUnknown {
public:
    // A fully transparent image of width × height pixels.
    virtual int32_t createPixelImage(int32_t width, int32_t height, PixelImage** image) = 0;

protected:
    ~DrawingFactory() = default;
};

// Releases a drawing object and forgets it; null is left alone.
template <class Object>
void release(Object*& object) {
    if (object != nullptr) object->releaseReference();
    object = nullptr;
}

}  // namespace mp_gui
