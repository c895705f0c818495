/*
 * Implements the mp_gui drawing interfaces on Cairo image surfaces held in memory. CairoDrawing
 * owns the view's pixels and hands out a factory, which makes pixel images, and a context, which
 * makes brushes, gradient stops and offscreen targets and paints pictures onto the view. When such
 * an object comes back as an interface pointer, findSource asks it for the Cairo object behind it
 * and the call is refused if there is none. The objects share one counter in the view's state,
 * from which liveObjects tells how many are still held. Drawing goes to Cairo surfaces, which are
 * flushed before their memory is read.
 */
#include "host/cairo_drawing.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/system_library.h"

namespace host {

namespace {

// Cairo is loaded with the first view, not with the host: a run that draws nothing (vkhost
// render) never maps the drawing library and the libraries it brings along. Its calls go through
// this table, filled from the library by name.
struct CairoCalls {
    decltype(&::cairo_clip) clip;
    decltype(&::cairo_create) create;
    decltype(&::cairo_destroy) destroy;
    decltype(&::cairo_fill) fill;
    decltype(&::cairo_get_source) getSource;
    decltype(&::cairo_image_surface_create) imageSurfaceCreate;
    decltype(&::cairo_image_surface_create_for_data) imageSurfaceCreateForData;
    decltype(&::cairo_line_to) lineTo;
    decltype(&::cairo_matrix_init) matrixInit;
    decltype(&::cairo_matrix_invert) matrixInvert;
    decltype(&::cairo_move_to) moveTo;
    decltype(&::cairo_paint) paint;
    decltype(&::cairo_paint_with_alpha) paintWithAlpha;
    decltype(&::cairo_pattern_add_color_stop_rgba) patternAddColorStopRgba;
    decltype(&::cairo_pattern_create_linear) patternCreateLinear;
    decltype(&::cairo_pattern_create_rgba) patternCreateRgba;
    decltype(&::cairo_pattern_destroy) patternDestroy;
    decltype(&::cairo_pattern_set_filter) patternSetFilter;
    decltype(&::cairo_pattern_set_matrix) patternSetMatrix;
    decltype(&::cairo_rectangle) rectangle;
    decltype(&::cairo_restore) restore;
    decltype(&::cairo_save) save;
    decltype(&::cairo_scale) scale;
    decltype(&::cairo_set_line_width) setLineWidth;
    decltype(&::cairo_set_operator) setOperator;
    decltype(&::cairo_set_source) setSource;
    decltype(&::cairo_set_source_surface) setSourceSurface;
    decltype(&::cairo_status_to_string) statusToString;
    decltype(&::cairo_stroke) stroke;
    decltype(&::cairo_surface_destroy) surfaceDestroy;
    decltype(&::cairo_surface_flush) surfaceFlush;
    decltype(&::cairo_surface_mark_dirty) surfaceMarkDirty;
    decltype(&::cairo_surface_reference) surfaceReference;
    decltype(&::cairo_surface_write_to_png) surfaceWriteToPng;
    decltype(&::cairo_translate) translate;
};

const CairoCalls& cairo() {
    // A function-local static is filled once, on the first call, even with several threads. If the
    // initialiser throws, nothing is stored and the next call tries again.
    static const CairoCalls calls = [] {
        const SystemLibrary library("libcairo.so.2", "the drawing library");
        CairoCalls calls{};
        library.find(calls.clip, "cairo_clip");
        library.find(calls.create, "cairo_create");
        library.find(calls.destroy, "cairo_destroy");
        library.find(calls.fill, "cairo_fill");
        library.find(calls.getSource, "cairo_get_source");
        library.find(calls.imageSurfaceCreate, "cairo_image_surface_create");
        library.find(calls.imageSurfaceCreateForData, "cairo_image_surface_create_for_data");
        library.find(calls.lineTo, "cairo_line_to");
        library.find(calls.matrixInit, "cairo_matrix_init");
        library.find(calls.matrixInvert, "cairo_matrix_invert");
        library.find(calls.moveTo, "cairo_move_to");
        library.find(calls.paint, "cairo_paint");
        library.find(calls.paintWithAlpha, "cairo_paint_with_alpha");
        library.find(calls.patternAddColorStopRgba, "cairo_pattern_add_color_stop_rgba");
        library.find(calls.patternCreateLinear, "cairo_pattern_create_linear");
        library.find(calls.patternCreateRgba, "cairo_pattern_create_rgba");
        library.find(calls.patternDestroy, "cairo_pattern_destroy");
        library.find(calls.patternSetFilter, "cairo_pattern_set_filter");
        library.find(calls.patternSetMatrix, "cairo_pattern_set_matrix");
        library.find(calls.rectangle, "cairo_rectangle");
        library.find(calls.restore, "cairo_restore");
        library.find(calls.save, "cairo_save");
        library.find(calls.scale, "cairo_scale");
        library.find(calls.setLineWidth, "cairo_set_line_width");
        library.find(calls.setOperator, "cairo_set_operator");
        library.find(calls.setSource, "cairo_set_source");
        library.find(calls.setSourceSurface, "cairo_set_source_surface");
        library.find(calls.statusToString, "cairo_status_to_string");
        library.find(calls.stroke, "cairo_stroke");
        library.find(calls.surfaceDestroy, "cairo_surface_destroy");
        library.find(calls.surfaceFlush, "cairo_surface_flush");
        library.find(calls.surfaceMarkDirty, "cairo_surface_mark_dirty");
        library.find(calls.surfaceReference, "cairo_surface_reference");
        library.find(calls.surfaceWriteToPng, "cairo_surface_write_to_png");
        library.find(calls.translate, "cairo_translate");
        return calls;
    }();
    return calls;
}

// Host-internal interface ids: how the layer finds the Cairo objects behind the interfaces it
// handed out. Answered without adding a reference.
constexpr mp::Guid kSurfaceSourceIid = {
    0x6C1D2E3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0x01}};
constexpr mp::Guid kPatternSourceIid = {
    0x6C1D2E3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0x02}};
constexpr mp::Guid kStopsSourceIid = {
    0x6C1D2E3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0x03}};

// Number of counted objects that exist now. The objects hold a reference to it, so it has to
// outlive them.
struct Counter {
    int64_t live = 0;
};

// The way from an image interface to its Cairo surface. The destructor is protected and not
// virtual, so an object cannot be deleted through this base; its lifetime follows the reference
// count of the interface side.
class SurfaceSource {
public:
    virtual cairo_surface_t* surface() = 0;

protected:
    ~SurfaceSource() = default;
};

class PatternSource {
public:
    virtual cairo_pattern_t* pattern() = 0;

protected:
    ~PatternSource() = default;
};

class StopsSource {
public:
    virtual const std::vector<mp_gui::GradientStop>& stops() const = 0;

protected:
    ~StopsSource() = default;
};

// Returns null for a null object and for one that does not know the id, which is how callers
// recognise a brush, image or stop list this layer cannot use. The cast back from void* is valid
// only because findInternal converted to the very same Source type first; id and type must stay
// paired. Nothing has to be released afterwards.
template <class Source>
Source* findSource(mp::IMpUnknown* object, const mp::Guid& iid) {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(iid, &found) != mp::kOk) return nullptr;
    return static_cast<Source*>(found);
}

// Linear light to the sRGB encoding Cairo blends in.
double encodeSrgb(float linear) {
    const double c = std::clamp(static_cast<double>(linear), 0.0, 1.0);
    // The encoding is linear near black and a power curve above: 0.002 gives about 0.026, and 0.5
    // gives about 0.735.
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

bool finite(float value) { return std::isfinite(value); }

// Common base of the objects handed out: construction and destruction keep the live count, and
// queryInterface asks the virtual findInternal, so a class has to override only that to be found
// under an id.
template <class Interface>
class Counted : public mp::RefCounted<Interface> {
public:
    explicit Counted(Counter& counter) : counter_(counter) { ++counter_.live; }
    ~Counted() override { --counter_.live; }

    int32_t queryInterface(const mp::Guid& iid, void** object) override {
        *object = findInternal(iid);
        // The out pointer was written in either case, so a refused query leaves null there and not
        // an old value.
        return *object != nullptr ? mp::kOk : mp::kNoSupport;
    }

protected:
    // A class that does not override this, such as CairoTarget or CairoPixelLock, answers
    // kNoSupport to every id. An override decides itself whether the pointer it returns carries a
    // new reference.
    virtual void* findInternal(const mp::Guid&) { return nullptr; }
    Counter& counter() { return counter_; }

private:
    Counter& counter_;
};

// Takes over the caller's reference to the pattern and drops it at the end. A Cairo context that
// has the pattern as its source holds a reference of its own, so a brush may be released right
// after drawing with it.
class CairoBrush final : public Counted<mp_gui::Brush>, public PatternSource {
public:
    CairoBrush(Counter& counter, cairo_pattern_t* pattern) : Counted(counter), pattern_(pattern) {}
    ~CairoBrush() override { cairo().patternDestroy(pattern_); }
    cairo_pattern_t* pattern() override { return pattern_; }

protected:
    void* findInternal(const mp::Guid& iid) override {
        // The cast to PatternSource must happen before the pointer becomes void*, since that base
        // may lie at another address than the Brush base.
        return iid == kPatternSourceIid ? static_cast<PatternSource*>(this) : nullptr;
    }

private:
    cairo_pattern_t* pattern_;
};

// Keeps its own copy of the stops in linear light. They are encoded and multiplied by the opacity
// only when a gradient is made, so one list can serve gradients of different opacity.
class CairoStops final : public Counted<mp_gui::GradientStops>, public StopsSource {
public:
    CairoStops(Counter& counter, std::vector<mp_gui::GradientStop> stops)
        : Counted(counter), stops_(std::move(stops)) {}
    const std::vector<mp_gui::GradientStop>& stops() const override { return stops_; }

protected:
    void* findInternal(const mp::Guid& iid) override {
        return iid == kStopsSourceIid ? static_cast<StopsSource*>(this) : nullptr;
    }

private:
    std::vector<mp_gui::GradientStop> stops_;
};

// The picture of an offscreen target.
class CairoTargetImage final : public Counted<mp_gui::Image>, public SurfaceSource {
public:
    // Takes over one reference to the surface, which the destructor gives back.
    CairoTargetImage(Counter& counter, cairo_surface_t* surface)
        : Counted(counter), surface_(surface) {}
    ~CairoTargetImage() override { cairo().surfaceDestroy(surface_); }
    cairo_surface_t* surface() override { return surface_; }

protected:
    void* findInternal(const mp::Guid& iid) override {
        return iid == kSurfaceSourceIid ? static_cast<SurfaceSource*>(this) : nullptr;
    }

private:
    cairo_surface_t* surface_;
};

// Lock and image refer to each other, so the lock's members that use the image are defined below,
// after the image class is complete.
class CairoPixelImage;

// Access to an image's pixels for as long as the object lives. There is no unlock call: releasing
// the last reference to the lock ends the access and tells Cairo that the pixels may have changed.
class CairoPixelLock final : public Counted<mp_gui::PixelLock> {
public:
    CairoPixelLock(Counter& counter, CairoPixelImage& image);
    ~CairoPixelLock() override;
    uint8_t* pixelAddress() override;
    int32_t pixelFormatCode() override { return CairoDrawing::pixelFormatCode(); }

private:
    // A plain reference; what keeps the image alive is the reference count taken in the
    // constructor and given back in the destructor.
    CairoPixelImage& image_;
};

// A tightly packed ARGB32 buffer that Cairo paints and a lock exposes.
class CairoPixelImage final : public Counted<mp_gui::PixelImage>, public SurfaceSource {
public:
    // Cairo does not copy the buffer but draws straight into pixels_. A row takes width * 4 bytes
    // without padding, so an image 3 pixels wide has rows of 12 bytes. The buffer starts at zero,
    // which is fully transparent.
    CairoPixelImage(Counter& counter, int32_t width, int32_t height)
        : Counted(counter),
          pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0u),
          surface_(
              cairo().imageSurfaceCreateForData(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                CAIRO_FORMAT_ARGB32, width, height, width * 4)) {}
    // The surface goes first, in the destructor's body; the vector beneath it is freed after that,
    // with the members.
    ~CairoPixelImage() override { cairo().surfaceDestroy(surface_); }

    int32_t lockImagePixels(int32_t, mp_gui::PixelLock** lock) override {
        // Brings drawing that Cairo may still hold back into the buffer before the caller reads or
        // writes the bytes. The first argument is ignored, so a lock always allows both.
        cairo().surfaceFlush(surface_);
        *lock = new CairoPixelLock(counter(), *this);
        return mp::kOk;
    }
    cairo_surface_t* surface() override { return surface_; }
    // The address stays the same for the image's whole life, because the vector is not resized
    // after construction.
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(pixels_.data()); }

protected:
    void* findInternal(const mp::Guid& iid) override {
        return iid == kSurfaceSourceIid ? static_cast<SurfaceSource*>(this) : nullptr;
    }

private:
    // Must stay declared before surface_: members are initialised in order of declaration, and
    // surface_ is made from this vector's data.
    std::vector<uint32_t> pixels_;
    cairo_surface_t* surface_;
};

CairoPixelLock::CairoPixelLock(Counter& counter, CairoPixelImage& image)
    : Counted(counter), image_(image) {
    // Lets a lock outlive the caller's own reference to the image.
    image_.addReference();
}

CairoPixelLock::~CairoPixelLock() {
    // Cairo must hear of the changed bytes before it uses the surface again. This has to come
    // before the release, which may delete the image together with its surface.
    cairo().surfaceMarkDirty(image_.surface());
    image_.releaseReference();
}

uint8_t* CairoPixelLock::pixelAddress() { return image_.bytes(); }

// The caller owns the returned pattern: makeSolidBrush passes it on to a brush, clearTarget
// destroys it itself. Alpha is clamped but not encoded, because it is a coverage and not a light
// level.
cairo_pattern_t* solidPattern(const mp_gui::Colour& colour) {
    return cairo().patternCreateRgba(encodeSrgb(colour.r), encodeSrgb(colour.g),
                                     encodeSrgb(colour.b), std::clamp(colour.a, 0.0f, 1.0f));
}

// The make… calls every surface offers.
template <class Interface>
class CairoMaker : public Counted<Interface> {
public:
    using Counted<Interface>::Counted;

    int32_t makeSolidBrush(const mp_gui::Colour& colour, mp_gui::Brush** brush) override {
        *brush = new CairoBrush(this->counter(), solidPattern(colour));
        return mp::kOk;
    }
    int32_t makeGradientStops(const mp_gui::GradientStop* stops, int32_t count,
                              mp_gui::GradientStops** result) override {
        *result = nullptr;
        // A count of 0 is accepted even with a null pointer and gives an empty list. A negative
        // count, or a positive one without data, fails with the result already set to null.
        if (count < 0 || (count > 0 && stops == nullptr)) return mp::kFail;
        *result = new CairoStops(this->counter(), {stops, stops + count});
        return mp::kOk;
    }
    // Builds a Cairo gradient from the stops, the opacity and the transform. These are copied into
    // the pattern, so the brush does not need the stop list afterwards.
    int32_t makeLinearGradient(const mp_gui::Point& start, const mp_gui::Point& end,
                               mp_gui::GradientStops* stops, float opacity,
                               const mp_gui::Matrix& transform, mp_gui::Brush** brush) override {
        *brush = nullptr;
        StopsSource* source = findSource<StopsSource>(stops, kStopsSourceIid);
        if (source == nullptr) return mp::kFail;
        cairo_pattern_t* pattern = cairo().patternCreateLinear(start.x, start.y, end.x, end.y);
        // The opacity goes into the alpha of each stop: an alpha of 0.5 at opacity 0.5 becomes
        // 0.25. The product is clamped, so an opacity above 1 cannot push a stop past opaque.
        for (const mp_gui::GradientStop& stop : source->stops()) {
            cairo().patternAddColorStopRgba(pattern, stop.position, encodeSrgb(stop.colour.r),
                                            encodeSrgb(stop.colour.g), encodeSrgb(stop.colour.b),
                                            std::clamp(stop.colour.a * opacity, 0.0f, 1.0f));
        }
        // The brush's transform maps brush space to the surface; Cairo wants the inverse.
        cairo_matrix_t matrix;
        // Cairo takes the parts as xx, yx, xy, yy, x0, y0, so m12 is the share of x in the new y
        // and m21 the share of y in the new x.
        cairo().matrixInit(&matrix, transform.m11, transform.m12, transform.m21, transform.m22,
                           transform.dx, transform.dy);
        // With a transform that doubles sizes, brush point 10 lies at surface point 20, so Cairo
        // needs the factor 0.5 to get from 20 back to 10. A transform without an inverse, such as
        // a scale of 0, is left out and the gradient keeps Cairo's identity matrix.
        if (cairo().matrixInvert(&matrix) == CAIRO_STATUS_SUCCESS) {
            cairo().patternSetMatrix(pattern, &matrix);
        }
        *brush = new CairoBrush(this->counter(), pattern);
        return mp::kOk;
    }
};

// A surface of its own to draw on, with a Cairo context that is made when first needed and dropped
// by endTargetDraw. The picture taken from it shares the surface.
class CairoTarget final : public CairoMaker<mp_gui::OffscreenTarget> {
public:
    CairoTarget(Counter& counter, int32_t width, int32_t height)
        : CairoMaker(counter),
          surface_(cairo().imageSurfaceCreate(CAIRO_FORMAT_ARGB32, width, height)) {}
    ~CairoTarget() override {
        if (cr_ != nullptr) cairo().destroy(cr_);
        cairo().surfaceDestroy(surface_);
    }

    int32_t beginTargetDraw() override {
        // A second begin without an end keeps the running context and its state.
        if (cr_ == nullptr) cr_ = cairo().create(surface_);
        return mp::kOk;
    }
    // Replaces the whole target, alpha included. With Cairo's default operator a transparent
    // colour would leave the old pixels standing; the SOURCE operator overwrites them. Save and
    // restore keep that operator from reaching later fills.
    int32_t clearTarget(const mp_gui::Colour& colour) override {
        cairo_t* cr = context();
        cairo().save(cr);
        cairo().setOperator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_pattern_t* pattern = solidPattern(colour);
        cairo().setSource(cr, pattern);
        cairo().paint(cr);
        // Gives back the reference from solidPattern; the context holds its own until the restore.
        cairo().patternDestroy(pattern);
        cairo().restore(cr);
        return mp::kOk;
    }
    int32_t fillRect(const mp_gui::Rect& rect, mp_gui::Brush* brush) override {
        PatternSource* paint = findSource<PatternSource>(brush, kPatternSourceIid);
        if (paint == nullptr) return mp::kFail;
        // Checked before the context is touched, so a refused rectangle leaves no piece of a path
        // behind for the next call to draw.
        if (!finite(rect.left) || !finite(rect.top) || !finite(rect.right) ||
            !finite(rect.bottom)) {
            return mp::kFail;
        }
        cairo_t* cr = context();
        cairo().rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        cairo().setSource(cr, paint->pattern());
        // Filling also empties the path, so the next call starts with a fresh one; stroke does the
        // same in strokeLine.
        cairo().fill(cr);
        return mp::kOk;
    }
    // Lines with a coordinate or width that is not finite are refused; a width of 0 or below
    // draws nothing.
    int32_t strokeLine(const mp_gui::Point& from, const mp_gui::Point& to, mp_gui::Brush* brush,
                       float width, mp::IMpUnknown*) override {
        PatternSource* paint = findSource<PatternSource>(brush, kPatternSourceIid);
        if (paint == nullptr) return mp::kFail;
        if (!finite(from.x) || !finite(from.y) || !finite(to.x) || !finite(to.y) ||
            !finite(width)) {
            return mp::kFail;
        }
        if (width <= 0.0f) return mp::kOk;
        cairo_t* cr = context();
        // Cairo centres the stroke on the line: from (0, 10) to (50, 10) with width 2 it covers y
        // from 9 to 11. The last argument of strokeLine is ignored.
        cairo().moveTo(cr, from.x, from.y);
        cairo().lineTo(cr, to.x, to.y);
        cairo().setLineWidth(cr, width);
        cairo().setSource(cr, paint->pattern());
        cairo().stroke(cr);
        return mp::kOk;
    }
    // The next drawing call gets a new context with Cairo's default state. Calling this without a
    // begin is harmless, as the null check shows, and merely flushes the surface.
    int32_t endTargetDraw() override {
        if (cr_ != nullptr) cairo().destroy(cr_);
        cr_ = nullptr;
        cairo().surfaceFlush(surface_);
        return mp::kOk;
    }
    int32_t takeTargetImage(mp_gui::Image** image) override {
        cairo().surfaceFlush(surface_);
        *image = new CairoTargetImage(counter(), cairo().surfaceReference(surface_));
        return mp::kOk;
    }

private:
    // Drawing outside begin … end still lands on the surface.
    cairo_t* context() {
        if (cr_ == nullptr) cr_ = cairo().create(surface_);
        return cr_;
    }

    cairo_surface_t* surface_;
    // Null while no drawing is under way; context() and beginTargetDraw fill it.
    cairo_t* cr_ = nullptr;
};

// The view's drawing context as the graphical half sees it. It borrows the Cairo context from
// CairoDrawing, which destroys it after releasing this object.
class CairoContext final : public CairoMaker<mp_gui::DrawingContext> {
public:
    CairoContext(Counter& counter, cairo_t* cr) : CairoMaker(counter), cr_(cr) {}

    // Maps the source rectangle of a picture onto the destination rectangle. For a source x range
    // of 10 to 30 and a destination of 100 to 140 the scale is 40 / 20 = 2, so picture column 10
    // lands at 100 and column 30 at 140.
    int32_t paintImage(mp_gui::Image* image, const mp_gui::Rect& destination, float opacity,
                       int32_t interpolationMode, const mp_gui::Rect& source) override {
        SurfaceSource* picture = findSource<SurfaceSource>(image, kSurfaceSourceIid);
        if (picture == nullptr) return mp::kFail;
        const double sourceWidth = source.right - source.left;
        const double sourceHeight = source.bottom - source.top;
        const double width = destination.right - destination.left;
        const double height = destination.bottom - destination.top;
        // Written as a negated condition so that NaN, which fails every comparison, also ends
        // here. An empty or reversed rectangle counts as success with nothing drawn, and the
        // divisions below cannot meet a zero.
        if (!(sourceWidth > 0.0 && sourceHeight > 0.0 && width > 0.0 && height > 0.0)) {
            return mp::kOk;
        }
        cairo().save(cr_);
        // The clip is set before translate and scale because the destination is given in the
        // coordinates in force at the call. It keeps parts of the picture outside the source
        // rectangle from showing.
        cairo().rectangle(cr_, destination.left, destination.top, width, height);
        cairo().clip(cr_);
        cairo().translate(cr_, destination.left, destination.top);
        cairo().scale(cr_, width / sourceWidth, height / sourceHeight);
        cairo().setSourceSurface(cr_, picture->surface(), -source.left, -source.top);
        // The filter belongs to the pattern that setSourceSurface has just made, so it can be set
        // only after that call. Any mode other than nearest is drawn bilinear.
        cairo().patternSetFilter(cairo().getSource(cr_),
                                 interpolationMode == mp_gui::kInterpolationNearest
                                     ? CAIRO_FILTER_NEAREST
                                     : CAIRO_FILTER_BILINEAR);
        cairo().paintWithAlpha(cr_, std::clamp(static_cast<double>(opacity), 0.0, 1.0));
        // Undoes clip, scaling and source together. The source pattern held a reference to the
        // picture's surface, so the context keeps no hold on it after this.
        cairo().restore(cr_);
        return mp::kOk;
    }
    int32_t makeOffscreenTarget(const mp_gui::Size& size,
                                mp_gui::OffscreenTarget** target) override {
        *target = nullptr;
        // NaN fails these comparisons and is refused too, so the conversion to int32_t below gets
        // values from 1 to 16384. Fractions are rounded up: a width of 100.2 gives 101 pixels.
        if (!(size.width > 0.0f && size.height > 0.0f && size.width <= 16384.0f &&
              size.height <= 16384.0f)) {
            return mp::kFail;
        }
        *target = new CairoTarget(counter(), static_cast<int32_t>(std::ceil(size.width)),
                                  static_cast<int32_t>(std::ceil(size.height)));
        return mp::kOk;
    }

protected:
    // Unlike the internal source ids, this public id hands out a new reference, which the caller
    // has to release.
    void* findInternal(const mp::Guid& iid) override {
        if (iid == mp_gui::kDrawingContextIid) {
            addReference();
            return static_cast<mp_gui::DrawingContext*>(this);
        }
        return nullptr;
    }

private:
    cairo_t* cr_;
};

// Makes pixel images for the graphical half. Like the context it gives out a new reference when
// asked for its public interface id.
class CairoFactory final : public Counted<mp_gui::DrawingFactory> {
public:
    using Counted::Counted;

    int32_t createPixelImage(int32_t width, int32_t height, mp_gui::PixelImage** image) override {
        *image = nullptr;
        // The upper limit also keeps the row length small: 16384 * 4 is 65536 bytes, far inside an
        // int32_t.
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return mp::kFail;
        *image = new CairoPixelImage(counter(), width, height);
        return mp::kOk;
    }

protected:
    void* findInternal(const mp::Guid& iid) override {
        if (iid == mp_gui::kDrawingFactoryIid) {
            addReference();
            return static_cast<mp_gui::DrawingFactory*>(this);
        }
        return nullptr;
    }
};

}  // namespace

// What one view owns. The surface draws into pixels, so the vector must not be resized while the
// surface exists, and counter must outlive the objects that refer to it.
struct CairoDrawing::State {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Counter counter;
    CairoContext* context = nullptr;
    CairoFactory* factory = nullptr;
};

CairoDrawing::CairoDrawing(int32_t width, int32_t height) : state_(std::make_unique<State>()) {
    // Tested before the first use of cairo(), so a wrong size is reported without loading the
    // library.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        throw HostError("the view size must lie in 1 … 16384 pixels each way");
    }
    State& s = *state_;
    s.width = width;
    s.height = height;
    s.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    s.surface = cairo().imageSurfaceCreateForData(reinterpret_cast<unsigned char*>(s.pixels.data()),
                                                  CAIRO_FORMAT_ARGB32, width, height, width * 4);
    s.cr = cairo().create(s.surface);
    s.context = new CairoContext(s.counter, s.cr);
    s.factory = new CairoFactory(s.counter);
}

// The order matters: the context object borrows cr and goes before it, and cr goes before the
// surface it draws on. The pixels and the counter are freed last, with state_, after the
// destructor's body.
CairoDrawing::~CairoDrawing() {
    State& s = *state_;
    s.factory->releaseReference();
    s.context->releaseReference();
    cairo().destroy(s.cr);
    cairo().surfaceDestroy(s.surface);
}

int32_t CairoDrawing::width() const { return state_->width; }
int32_t CairoDrawing::height() const { return state_->height; }
mp_gui::DrawingFactory* CairoDrawing::factory() { return state_->factory; }
// Adds no reference: the object stays owned by the view, as does the one from factory(). The
// receiver gets at the drawing calls by querying for the drawing context's id.
mp::IMpUnknown* CairoDrawing::drawingHost() {
    return static_cast<mp_gui::DrawingContext*>(state_->context);
}

// The CLEAR operator sets pixels to transparent whatever the source is; the restore brings back
// the former operator for the drawing that follows.
void CairoDrawing::clearView() {
    cairo_t* cr = state_->cr;
    cairo().save(cr);
    cairo().setOperator(cr, CAIRO_OPERATOR_CLEAR);
    cairo().paint(cr);
    cairo().restore(cr);
}

// A point outside the view gives 0, the same as a fully transparent pixel. The word is Cairo's
// ARGB32, with the colours already multiplied by alpha. In a view 100 pixels wide, (5, 2) is word
// 2 * 100 + 5 = 205.
uint32_t CairoDrawing::viewPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= state_->width || y >= state_->height) return 0;
    cairo().surfaceFlush(state_->surface);
    return state_->pixels[static_cast<size_t>(y) * static_cast<size_t>(state_->width) +
                          static_cast<size_t>(x)];
}

void CairoDrawing::writePng(const std::string& path) const {
    cairo().surfaceFlush(state_->surface);
    // The picture is written under another name in the same directory and then renamed, so a
    // failed write leaves an existing file at path as it was. The process id keeps two processes
    // from writing to the same temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    const cairo_status_t status = cairo().surfaceWriteToPng(state_->surface, temporary.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        throw HostError("cannot write " + path + ": " + cairo().statusToString(status));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw HostError("cannot write " + path + ": the file could not be put in place");
    }
}

// With one brush still held the counter stands at 3 and the result is 1; 0 means that everything
// handed out was released.
int64_t CairoDrawing::liveObjects() const {
    // The context and the factory are the host's own.
    return state_->counter.live - 2;
}

int32_t CairoDrawing::pixelFormatCode() {
    // ARGB32 words are native: bytes b g r a on a little-endian machine, a r g b on a big-endian
    // one.
    return std::endian::native == std::endian::little ? mp_gui::kPixelBytesBGRA
                                                      : mp_gui::kPixelBytesARGB;
}

}  // namespace host
