/*
 * Gives drawing code a fake drawing host that draws nothing and logs the calls made on it as
 * DrawCall entries. The context and the factory hand out counted objects, each with its own
 * number, and all of them share one State that holds the log, the live count and the test
 * switches. A log entry names the object called, its float arguments, the numbers of the objects
 * passed in and the number of the object returned, so a test can follow an object from creation to
 * its "destroy" entry. Because objects write to State even while dying, State must outlive them
 * all.
 */
#include "host/recording_drawing.h"

#include <cstring>

namespace host {

namespace {

// Host-internal: the number of a recorded object, answered without a reference.
constexpr mp::Guid kRecordedIid = {
    0x2B7C4D1E, 0x9F30, 0x4A62, {0x85, 0x1D, 0xC6, 0xE7, 0xF8, 0x09, 0x1A, 0x01}};

// Side interface that idOf asks for to read an object's number. It is not reference counted, so a
// pointer to it is good only while the caller already holds the object.
class Recorded {
public:
    virtual int32_t recordedId() const = 0;

protected:
    // Protected and not virtual: nobody can delete an object through a Recorded pointer and so
    // bypass the reference count.
    ~Recorded() = default;
};

// Answers -1 for null and for objects that are not recorded ones. The query takes no reference, so
// nothing is released here and the counts that tests look at stay as they were.
int32_t idOf(mp::IMpUnknown* object) {
    void* found = nullptr;
    if (object == nullptr || object->queryInterface(kRecordedIid, &found) != mp::kOk) return -1;
    return static_cast<Recorded*>(found)->recordedId();
}

void addColour(std::vector<float>& args, const mp_gui::Colour& c) {
    args.insert(args.end(), {c.r, c.g, c.b, c.a});
}

}  // namespace

// Numbers in the log: 0 is the context, -2 the factory, -1 stands for no object, and created
// objects count up from 1.
struct RecordingDrawing::State {
    std::vector<DrawCall> calls;
    int32_t nextId = 1;
    // Counts the context and the factory too; liveObjects takes those two off again.
    int64_t live = 0;
    int32_t formatCode = mp_gui::kPixelBytesBGRA;
    bool refuseLocks = false;
    bool refusePixelImages = false;
    // Points into the living pixel images, which enter themselves on construction and leave on
    // destruction. Nothing here owns the bytes.
    std::map<int32_t, std::vector<uint8_t>*> pixelImages;
    std::map<int32_t, int32_t> pixelWidths;
    mp::IMpUnknown* context = nullptr;
    mp::IMpUnknown* factory = nullptr;

    void record(std::string name, int32_t on, std::vector<float> args = {},
                std::vector<int32_t> objects = {}, int32_t result = -1) {
        calls.push_back({std::move(name), on, std::move(args), std::move(objects), result});
    }
};

namespace {

using State = RecordingDrawing::State;

template <class Interface>
class RecordedObject : public mp::RefCounted<Interface>, public Recorded {
public:
    explicit RecordedObject(State& state) : state_(state), id_(state.nextId++) { ++state_.live; }
    // Takes a fixed number without using up nextId, for the context and the factory.
    RecordedObject(State& state, int32_t id) : state_(state), id_(id) { ++state_.live; }
    // Runs after the derived destructor, so whatever that one releases is logged before this
    // object's own "destroy".
    ~RecordedObject() override {
        --state_.live;
        state_.record("destroy", id_);
    }

    // The private id is answered without a reference; other ids go to findOther, which must take
    // the reference itself. An unknown id sets the result to null and answers kNoSupport.
    int32_t queryInterface(const mp::Guid& iid, void** object) override {
        if (iid == kRecordedIid) {
            *object = static_cast<Recorded*>(this);
            return mp::kOk;
        }
        *object = findOther(iid);
        return *object != nullptr ? mp::kOk : mp::kNoSupport;
    }
    int32_t recordedId() const override { return id_; }

protected:
    virtual void* findOther(const mp::Guid&) { return nullptr; }

    State& state_;
    const int32_t id_;
};

class RecordedBrush final : public RecordedObject<mp_gui::Brush> {
public:
    using RecordedObject::RecordedObject;
};

class RecordedStops final : public RecordedObject<mp_gui::GradientStops> {
public:
    using RecordedObject::RecordedObject;
};

class RecordedImage final : public RecordedObject<mp_gui::Image> {
public:
    using RecordedObject::RecordedObject;
};

class RecordedLock final : public RecordedObject<mp_gui::PixelLock> {
public:
    // Holds a reference on the image for the lock's whole life, because pixels_ points into the
    // image's own buffer.
    RecordedLock(State& state, mp::IMpUnknown& image, uint8_t* pixels)
        : RecordedObject(state), image_(image), pixels_(pixels) {
        image_.addReference();
    }
    ~RecordedLock() override { image_.releaseReference(); }
    uint8_t* pixelAddress() override { return pixels_; }
    // Reads the shared setting at the time of the call, so setPixelFormatCode also affects locks
    // already handed out.
    int32_t pixelFormatCode() override { return state_.formatCode; }

private:
    mp::IMpUnknown& image_;
    uint8_t* pixels_;
};

class RecordedPixelImage final : public RecordedObject<mp_gui::PixelImage> {
public:
    // Four zeroed bytes per pixel. The sides are widened to size_t before multiplying, since 40000
    // x 40000 pixels would already overflow 32 bits once multiplied by 4.
    RecordedPixelImage(State& state, int32_t width, int32_t height)
        : RecordedObject(state),
          pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {
        state_.pixelImages[id_] = &pixels_;
        state_.pixelWidths[id_] = width;
    }
    ~RecordedPixelImage() override {
        state_.pixelImages.erase(id_);
        state_.pixelWidths.erase(id_);
    }
    int32_t lockImagePixels(int32_t flags, mp_gui::PixelLock** lock) override {
        *lock = nullptr;
        if (!state_.refuseLocks) *lock = new RecordedLock(state_, *this, pixels_.data());
        // A refused lock is logged as well, with result -1, so a test can see the attempt.
        state_.record("lockImagePixels", id_, {static_cast<float>(flags)}, {},
                      *lock != nullptr ? idOf(*lock) : -1);
        return *lock != nullptr ? mp::kOk : mp::kFail;
    }

private:
    std::vector<uint8_t> pixels_;
};

template <class Interface>
class RecordedMaker : public RecordedObject<Interface> {
public:
    using RecordedObject<Interface>::RecordedObject;

    // The brush is made before the entry is written, since the entry needs its number as the
    // result. The members are reached through this-> because the base class depends on the
    // template parameter.
    int32_t makeSolidBrush(const mp_gui::Colour& colour, mp_gui::Brush** brush) override {
        *brush = new RecordedBrush(this->state_);
        std::vector<float> args;
        addColour(args, colour);
        this->state_.record("makeSolidBrush", this->id_, std::move(args), {}, idOf(*brush));
        return mp::kOk;
    }
    // Logs five floats per stop, the position and then r, g, b, a: stop i starts at args[5 * i],
    // and two stops give ten floats.
    int32_t makeGradientStops(const mp_gui::GradientStop* stops, int32_t count,
                              mp_gui::GradientStops** result) override {
        *result = new RecordedStops(this->state_);
        std::vector<float> args;
        for (int32_t i = 0; i < count; ++i) {
            args.push_back(stops[i].position);
            addColour(args, stops[i].colour);
        }
        this->state_.record("makeGradientStops", this->id_, std::move(args), {}, idOf(*result));
        return mp::kOk;
    }
    int32_t makeLinearGradient(const mp_gui::Point& start, const mp_gui::Point& end,
                               mp_gui::GradientStops* stops, float opacity, const mp_gui::Matrix& m,
                               mp_gui::Brush** brush) override {
        *brush = new RecordedBrush(this->state_);
        // Argument order is start 0-1, end 2-3, opacity 4 and the matrix 5-10; the stops appear as
        // an object number, not as values.
        this->state_.record(
            "makeLinearGradient", this->id_,
            {start.x, start.y, end.x, end.y, opacity, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy},
            {idOf(stops)}, idOf(*brush));
        return mp::kOk;
    }
};

class RecordedTarget final : public RecordedMaker<mp_gui::OffscreenTarget> {
public:
    // Logs its own creation as a call on object 0, the context, with its fresh number as the
    // result. That is why makeOffscreenTarget adds no entry itself.
    RecordedTarget(State& state, const mp_gui::Size& size) : RecordedMaker(state) {
        state_.record("makeOffscreenTarget", 0, {size.width, size.height}, {}, id_);
    }

    int32_t beginTargetDraw() override {
        state_.record("beginTargetDraw", id_);
        return mp::kOk;
    }
    int32_t clearTarget(const mp_gui::Colour& colour) override {
        std::vector<float> args;
        addColour(args, colour);
        state_.record("clearTarget", id_, std::move(args));
        return mp::kOk;
    }
    int32_t fillRect(const mp_gui::Rect& r, mp_gui::Brush* brush) override {
        state_.record("fillRect", id_, {r.left, r.top, r.right, r.bottom}, {idOf(brush)});
        return mp::kOk;
    }
    int32_t strokeLine(const mp_gui::Point& from, const mp_gui::Point& to, mp_gui::Brush* brush,
                       float width, mp::IMpUnknown* style) override {
        // A null style shows up as -1 in the second object slot.
        state_.record("strokeLine", id_, {from.x, from.y, to.x, to.y, width},
                      {idOf(brush), idOf(style)});
        return mp::kOk;
    }
    int32_t endTargetDraw() override {
        state_.record("endTargetDraw", id_);
        return mp::kOk;
    }
    int32_t takeTargetImage(mp_gui::Image** image) override {
        *image = new RecordedImage(state_);
        state_.record("takeTargetImage", id_, {}, {}, idOf(*image));
        return mp::kOk;
    }
};

class RecordedContext final : public RecordedMaker<mp_gui::DrawingContext> {
public:
    explicit RecordedContext(State& state) : RecordedMaker(state, 0) {}

    int32_t paintImage(mp_gui::Image* image, const mp_gui::Rect& d, float opacity,
                       int32_t interpolationMode, const mp_gui::Rect& s) override {
        // Destination is args 0-3, opacity 4, interpolation mode 5 and source 6-9.
        state_.record("paintImage", id_,
                      {d.left, d.top, d.right, d.bottom, opacity,
                       static_cast<float>(interpolationMode), s.left, s.top, s.right, s.bottom},
                      {idOf(image)});
        return mp::kOk;
    }
    int32_t makeOffscreenTarget(const mp_gui::Size& size,
                                mp_gui::OffscreenTarget** target) override {
        *target = new RecordedTarget(state_, size);
        return mp::kOk;
    }

protected:
    void* findOther(const mp::Guid& iid) override {
        if (iid != mp_gui::kDrawingContextIid) return nullptr;
        // The caller receives a counted reference and has to release it. The "queryContext" entry
        // makes such queries visible to tests.
        addReference();
        state_.record("queryContext", id_);
        return static_cast<mp_gui::DrawingContext*>(this);
    }
};

class RecordedFactory final : public RecordedObject<mp_gui::DrawingFactory> {
public:
    explicit RecordedFactory(State& state) : RecordedObject(state, -2) {}

    int32_t createPixelImage(int32_t width, int32_t height, mp_gui::PixelImage** image) override {
        *image = nullptr;
        // A refused or non-positive size makes no object and uses up no number, but the call is
        // still logged with result -1.
        if (!state_.refusePixelImages && width > 0 && height > 0) {
            *image = new RecordedPixelImage(state_, width, height);
        }
        state_.record("createPixelImage", id_,
                      {static_cast<float>(width), static_cast<float>(height)}, {},
                      *image != nullptr ? idOf(*image) : -1);
        return *image != nullptr ? mp::kOk : mp::kFail;
    }
};

}  // namespace

RecordingDrawing::RecordingDrawing() : state_(std::make_unique<State>()) {
    state_->context = static_cast<mp_gui::DrawingContext*>(new RecordedContext(*state_));
    state_->factory = static_cast<mp_gui::DrawingFactory*>(new RecordedFactory(*state_));
}

// The State is still alive in this body, so the "destroy" entries of the factory and the context
// have somewhere to go. Objects handed out earlier must be gone by now.
RecordingDrawing::~RecordingDrawing() {
    state_->factory->releaseReference();
    state_->context->releaseReference();
}

mp_gui::DrawingFactory* RecordingDrawing::factory() {
    return static_cast<mp_gui::DrawingFactory*>(state_->factory);
}

mp::IMpUnknown* RecordingDrawing::drawingHost() { return state_->context; }

// Refers to the live log: later calls add to it, and clearCalls empties it without resetting
// numbers or living objects.
const std::vector<DrawCall>& RecordingDrawing::calls() const { return state_->calls; }

std::vector<DrawCall> RecordingDrawing::callsNamed(const std::string& name) const {
    std::vector<DrawCall> result;
    for (const DrawCall& call : state_->calls) {
        if (call.name == name) result.push_back(call);
    }
    return result;
}

void RecordingDrawing::clearCalls() { state_->calls.clear(); }
void RecordingDrawing::setPixelFormatCode(int32_t code) { state_->formatCode = code; }
void RecordingDrawing::refuseLocks(bool refuse) { state_->refuseLocks = refuse; }
void RecordingDrawing::refusePixelImages(bool refuse) { state_->refusePixelImages = refuse; }

// Null once the image is destroyed or if the number never belonged to a pixel image.
const uint8_t* RecordingDrawing::pixelBytes(int32_t imageId) const {
    auto it = state_->pixelImages.find(imageId);
    return it == state_->pixelImages.end() ? nullptr : it->second->data();
}

// The word is built with the first byte lowest, whatever the machine's byte order: bytes 10 20 30
// FF give 0xFF302010. In an image 10 wide, x 3 and y 2 start at byte (2 * 10 + 3) * 4 = 92. x and
// y must lie inside the image; an unknown image gives 0.
uint32_t RecordingDrawing::pixelWord(int32_t imageId, int32_t x, int32_t y) const {
    const uint8_t* bytes = pixelBytes(imageId);
    if (bytes == nullptr) return 0;
    const uint8_t* p =
        bytes + (static_cast<size_t>(y) * static_cast<size_t>(pixelImageWidth(imageId)) +
                 static_cast<size_t>(x)) *
                    4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t RecordingDrawing::pixelImageWidth(int32_t imageId) const {
    auto it = state_->pixelWidths.find(imageId);
    return it == state_->pixelWidths.end() ? 0 : it->second;
}

// Numbers only grow and the map is ordered by them, so its last key is the youngest image still
// alive.
int32_t RecordingDrawing::latestPixelImage() const {
    return state_->pixelImages.empty() ? -1 : state_->pixelImages.rbegin()->first;
}

int64_t RecordingDrawing::liveObjects() const { return state_->live - 2; }

}  // namespace host
