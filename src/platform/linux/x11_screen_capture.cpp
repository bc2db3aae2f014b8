/*
 * Captures a rectangle of the X root window into a 32-bit RGB QImage. X11ScreenCapture hands each
 * capture an X11ScreenReader from a small idle pool, or opens one with its own xcb connection. The
 * reader asks for the root's current size, clips the wanted area to it, and reads the pixels
 * through an MIT-SHM segment when the server accepts one, else through a GetImage reply. Both
 * paths feed copyPixels, which converts the server's Z-format layout, found once per connection by
 * rootLayout. After the capture, a reader whose connection still works goes back to the pool and
 * keeps its segment attached.
 */
#include "platform/linux/x11_screen_capture.h"

#include "platform/linux/huge_page_memory.h"
#include "platform/linux/xcb_handles.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace pilo {

namespace {

template <typename T>
using XcbReply = xcb::Reply<T>;

using Connection = xcb::Connection;

// A System V shared-memory segment attached to this process.
class SharedSegment {
  public:
    // Creates a private segment open only to this user, then attaches it read-only here, since
    // only the server writes into it. When shmat fails, the id is kept with a null address, so
    // isValid is false and the destructor still removes the segment.
    explicit SharedSegment(std::size_t size) : id_(shmget(IPC_PRIVATE, size, IPC_CREAT | 0600)) {
        if (id_ < 0) return;
        void* address = shmat(id_, nullptr, SHM_RDONLY);
        if (address == reinterpret_cast<void*>(-1)) return;
        address_ = static_cast<const uchar*>(address);
    }
    // Detaches first, then marks the segment for removal. Once markForRemoval has run, id_ is -1,
    // so a second call does nothing.
    ~SharedSegment() {
        if (address_ != nullptr) shmdt(address_);
        markForRemoval();
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // True only when both creation and attachment worked.
    bool isValid() const { return address_ != nullptr; }
    // Becomes -1 once the segment is marked for removal, so it must be read before markForRemoval;
    // ensureSegment keeps that order.
    int id() const { return id_; }
    const uchar* data() const { return address_; }

    // Once the server has attached it, the segment can be marked: it then goes away with the
    // last detach, even when one of the processes dies before detaching.
    void markForRemoval() {
        if (id_ >= 0) shmctl(id_, IPC_RMID, nullptr);
        id_ = -1;
    }

  private:
    int id_;
    const uchar* address_ = nullptr;
};

// How the root window's pixels are laid out in a Z-format image.
struct PixelLayout {
    // Bits per pixel, and the row padding in bits, from the server's pixmap format for the root
    // depth.
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    // The root visual's masks that pick each channel out of a pixel word.
    quint32 red = 0;
    quint32 green = 0;
    quint32 blue = 0;
    // The pixel byte order in image data, taken from the server's image_byte_order.
    bool leastSignificantFirst = true;

    // Rounds each row up to the scanline pad. For 3 pixels at 24 bits with a 32-bit pad, 72 bits
    // become 96, which is 12 bytes; 1920 pixels at 32 bits give 7680 bytes. rootLayout rejects a
    // zero pad, which would divide by zero here.
    int bytesPerLine(int width) const {
        const long bits = static_cast<long>(width) * bitsPerPixel;
        return static_cast<int>((bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8);
    }
    // The common case, 0x00RRGGBB words in this machine's byte order, copies row by row.
    bool isHostRgb32() const {
        constexpr bool hostLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
        return bitsPerPixel == 32 && red == 0xff0000 && green == 0xff00 && blue == 0xff &&
               leastSignificantFirst == hostLittle;
    }
};

// Walks the setup's screen list, counting number down to 0. Gives nullptr when number is negative
// or past the last screen.
xcb_screen_t* screenOf(const xcb_setup_t* setup, int number) {
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), --number) {
        if (number == 0) return it.data;
    }
    return nullptr;
}

// Combines the pixmap format for the root depth with the root visual's channel masks; the last
// matching format listed wins, because the loop does not stop. Refuses palette visuals, a root
// visual absent from the allowed depths, pixel sizes other than 16, 24 or 32 bits, and pads that
// are zero or not whole bytes. A depth with no format leaves 0 bits per pixel, so it is refused
// too.
std::optional<PixelLayout> rootLayout(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    PixelLayout layout;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            layout.bitsPerPixel = it.data->bits_per_pixel;
            layout.scanlinePad = it.data->scanline_pad;
        }
    }
    bool found = false;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem && !found;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id != screen->root_visual) continue;
            // Palette visuals would need the colour map; no current desktop uses them.
            if (visual.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                visual.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
                return std::nullopt;
            }
            layout.red = visual.data->red_mask;
            layout.green = visual.data->green_mask;
            layout.blue = visual.data->blue_mask;
            found = true;
            break;
        }
    }
    layout.leastSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const int bpp = layout.bitsPerPixel;
    if (!found || (bpp != 16 && bpp != 24 && bpp != 32) || layout.scanlinePad % 8 != 0 ||
        layout.scanlinePad == 0) {
        return std::nullopt;
    }
    return layout;
}

// One colour channel scaled to 8 bits.
int channel(quint32 pixel, quint32 mask) {
    // A zero mask has no bits to scale, and countr_zero would give 32, so the channel is 0.
    if (mask == 0) return 0;
    // Shifts the channel down to bit 0 and scales it to 0–255. For a red mask of 0xf800, the shift
    // is 11 and the maximum 31: a value of 31 gives 255, and a value of 16 gives 16 * 255 / 31 =
    // 131.
    const quint32 value = (pixel & mask) >> std::countr_zero(mask);
    const quint32 maximum = mask >> std::countr_zero(mask);
    return static_cast<int>(value * 255 / maximum);
}

// Copies a Z-format image into `target` at `at`; false when the source is too short.
bool copyPixels(const uchar* source, std::size_t sourceSize, const PixelLayout& layout,
                const QSize& size, QImage& target, QPoint at) {
    // Source rows lie stride bytes apart, padded as the server pads them, while only width pixels
    // per row reach the target.
    const int stride = layout.bytesPerLine(size.width());
    // The whole source must hold stride × height bytes before anything is written, so a short
    // buffer leaves the target untouched.
    if (sourceSize < static_cast<std::size_t>(stride) * size.height()) return false;
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* row = source + static_cast<std::size_t>(stride) * y;
        // The target must be a 32-bit format that reaches at least at + size in both directions;
        // read creates its image that way.
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(at.y() + y)) + at.x();
        if (layout.isHostRgb32()) {
            const auto* in = reinterpret_cast<const quint32*>(row);
            // The server leaves the pad byte undefined; the image format wants it opaque.
            for (int x = 0; x < size.width(); ++x) out[x] = in[x] | 0xff000000u;
            continue;
        }
        // Any other layout builds each pixel from its bytes in the server's byte order, then
        // scales each channel through its mask. For 24-bit bytes 0x10 0x20 0x30, LSB-first gives
        // 0x302010 and MSB-first gives 0x102030.
        for (int x = 0; x < size.width(); ++x) {
            const uchar* bytes = row + static_cast<std::size_t>(x) * bytesPerPixel;
            quint32 pixel = 0;
            for (int byte = 0; byte < bytesPerPixel; ++byte) {
                const int shift = layout.leastSignificantFirst ? byte : bytesPerPixel - 1 - byte;
                pixel |= static_cast<quint32>(bytes[byte]) << (8 * shift);
            }
            out[x] = qRgb(channel(pixel, layout.red), channel(pixel, layout.green),
                          channel(pixel, layout.blue));
        }
    }
    return true;
}

// The fallback path: one GetImage request in Z format with all planes (~0u), then a wait for the
// reply that carries the pixels. Coordinates are cast to X's 16-bit fields, which x11DeviceRect
// keeps in range.
bool readThroughReply(xcb_connection_t* connection, xcb_window_t root, const QRect& area,
                      const PixelLayout& layout, QImage& target, QPoint at) {
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr));
    // An error from the server gives no reply, so this path yields no image.
    if (!reply) return false;
    return copyPixels(xcb_get_image_data(reply.get()),
                      static_cast<std::size_t>(xcb_get_image_data_length(reply.get())), layout,
                      area.size(), target, at);
}

}  // namespace

// A connection of its own and, once shared memory has worked, a segment the server keeps
// attached between captures: a fresh segment costs both processes a page fault per page, which
// is most of the time a capture takes.
class X11ScreenReader {
  public:
    // Connects to the named display, or to the default one when the name is empty, and uses the
    // screen that xcb_connect reports. Any failure returns null, and capture then gives a null
    // image: a connection error, an unknown screen, or a root layout this code cannot convert.
    static std::unique_ptr<X11ScreenReader> open(const QByteArray& displayName) {
        int screenNumber = 0;
        Connection connection(
            xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber));
        if (xcb_connection_has_error(connection.get())) return nullptr;
        const xcb_setup_t* setup = xcb_get_setup(connection.get());
        const xcb_screen_t* screen = screenOf(setup, screenNumber);
        if (screen == nullptr) return nullptr;
        const std::optional<PixelLayout> layout = rootLayout(setup, screen);
        if (!layout) return nullptr;
        return std::unique_ptr<X11ScreenReader>(
            new X11ScreenReader(std::move(connection), screen->root, *layout));
    }

    // The segment is detached while connection_ is still alive; members are destroyed only after
    // this body.
    ~X11ScreenReader() { releaseSegment(); }
    X11ScreenReader(const X11ScreenReader&) = delete;
    X11ScreenReader& operator=(const X11ScreenReader&) = delete;

    // An xcb connection in error stays so, which is why capture drops such a reader instead of
    // pooling it.
    bool isBroken() const { return xcb_connection_has_error(connection_.get()) != 0; }

    // A null image when nothing could be read.
    QImage read(const QRect& wanted, bool sharedMemoryAllowed, X11ScreenCapture::Path& path) {
        // Clips the request to the root's current size and reads only that part into an image the
        // size of the whole request. path is set only when an image comes back.
        xcb_connection_t* connection = connection_.get();
        // Asked each time: the screen grows and shrinks when displays come and go.
        const XcbReply<xcb_get_geometry_reply_t> root(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root_), nullptr));
        if (!root) return {};
        // A request lying wholly off the screen yields a null image rather than a black one.
        const QRect readable = wanted & QRect(0, 0, root->width, root->height);
        if (readable.isEmpty()) return {};
        QImage image = imageInHugePages(wanted.size(), QImage::Format_RGB32);
        if (image.isNull()) return {};
        // Black is filled in only when part of the request is off screen; a full read overwrites
        // every pixel.
        if (readable != wanted) image.fill(Qt::black);
        // Example: wanted (-100, 0, 1920, 1080) on a 3840 × 1080 root gives readable (0, 0, 1820,
        // 1080), drawn at (100, 0), and the first 100 columns stay black.
        const QPoint at = readable.topLeft() - wanted.topLeft();

        // Shared memory is tried first when allowed. Any failure there, including a server that
        // refuses the segment, falls through to the reply on the same call.
        if (sharedMemoryAllowed && readThroughSharedMemory(readable, image, at)) {
            path = X11ScreenCapture::Path::sharedMemory;
            return image;
        }
        if (readThroughReply(connection, root_, readable, layout_, image, at)) {
            path = X11ScreenCapture::Path::reply;
            return image;
        }
        return {};
    }

  private:
    // Learns once per connection whether the server offers MIT-SHM: the extension must be present
    // and must answer a version query. Without that, ensureSegment always fails and every read
    // goes through the reply.
    X11ScreenReader(Connection connection, xcb_window_t root, const PixelLayout& layout)
        : connection_(std::move(connection)), root_(root), layout_(layout) {
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection_.get(), &xcb_shm_id);
        if (extension != nullptr && extension->present) {
            const XcbReply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(
                connection_.get(), xcb_shm_query_version(connection_.get()), nullptr));
            sharedMemoryOffered_ = version != nullptr;
        }
    }

    // Has the server write the area into the segment at offset 0, then converts from there. The
    // reply's size bounds the bytes handed on, so a server that wrote less than stride × height
    // makes copyPixels refuse, and read falls back to the reply.
    bool readThroughSharedMemory(const QRect& area, QImage& target, QPoint at) {
        const std::size_t size = static_cast<std::size_t>(layout_.bytesPerLine(area.width())) *
                                 static_cast<std::size_t>(area.height());
        if (!ensureSegment(size)) return false;
        xcb_connection_t* connection = connection_.get();
        const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            connection,
            xcb_shm_get_image(connection, root_, static_cast<int16_t>(area.x()),
                              static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                              static_cast<uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              serverSegment_, 0),
            nullptr));
        if (!reply) return false;
        return copyPixels(segment_->data(), std::min<std::size_t>(reply->size, size), layout_,
                          area.size(), target, at);
    }

    // Keeps the current segment when it is large enough, so the segment only grows: a 1920 × 1080
    // capture followed by a smaller one reuses the larger segment. Otherwise the old segment is
    // released before a new one is created and attached with a checked request, which waits a
    // round trip for the server's answer.
    bool ensureSegment(std::size_t size) {
        if (!sharedMemoryOffered_) return false;
        if (segment_ && capacity_ >= size) return true;
        releaseSegment();
        auto segment = std::make_unique<SharedSegment>(size);
        if (!segment->isValid()) return false;
        const xcb_shm_seg_t id = xcb_generate_id(connection_.get());
        // A server on another machine cannot see the segment and refuses it; then it is never
        // tried again on this connection.
        const XcbReply<xcb_generic_error_t> refused(xcb_request_check(
            connection_.get(),
            xcb_shm_attach_checked(connection_.get(), id, static_cast<quint32>(segment->id()), 0)));
        // A refusal switches shared memory off for this connection. The new segment is destroyed
        // on return, which detaches and removes it.
        if (refused) {
            sharedMemoryOffered_ = false;
            return false;
        }
        // Marked only after the checked attach succeeded; the id was read above, while it was
        // still valid.
        segment->markForRemoval();
        segment_ = std::move(segment);
        serverSegment_ = id;
        capacity_ = size;
        return true;
    }

    // Asks the server to detach and flushes so that the request is sent, then drops the local
    // mapping. serverSegment_ keeps its old value, but a null segment_ keeps it from being used.
    void releaseSegment() {
        if (!segment_) return;
        xcb_shm_detach(connection_.get(), serverSegment_);
        xcb_flush(connection_.get());
        segment_.reset();
        capacity_ = 0;
    }

    Connection connection_;
    xcb_window_t root_;
    PixelLayout layout_;
    // Whether reads may try shared memory. The constructor sets it, and it is cleared for good
    // when the server refuses a segment.
    bool sharedMemoryOffered_ = false;
    std::unique_ptr<SharedSegment> segment_;
    xcb_shm_seg_t serverSegment_ = 0;
    // Bytes the attached segment holds; 0 when there is no segment.
    std::size_t capacity_ = 0;
};

namespace {

// Enough for every display of a large desk captured at once.
constexpr std::size_t kMaximumIdleReaders = 4;

}  // namespace

// Keeps the corner as given and multiplies only the size, rounding each value to the nearest
// integer. A display at (1920, 0) sized 1280 × 720 at scale 2 gives QRect(1920, 0, 2560, 1440).
// The negated comparisons also reject NaN, and a scale that is not positive gives an empty
// rectangle.
QRect x11DeviceRect(const Rect& displayRect, double scale) {
    const double width = displayRect.width() * scale;
    const double height = displayRect.height() * scale;
    // X coordinates are 16-bit.
    constexpr double kLimit = 32767;
    if (!(scale > 0) || !(width >= 1 && width <= kLimit) || !(height >= 1 && height <= kLimit) ||
        !(std::abs(displayRect.minX()) <= kLimit) || !(std::abs(displayRect.minY()) <= kLimit)) {
        return {};
    }
    return {static_cast<int>(std::lround(displayRect.minX())),
            static_cast<int>(std::lround(displayRect.minY())), static_cast<int>(std::lround(width)),
            static_cast<int>(std::lround(height))};
}

X11ScreenCapture::X11ScreenCapture() : X11ScreenCapture(Options{}) {}

X11ScreenCapture::X11ScreenCapture(Options options) : options_(std::move(options)) {}

X11ScreenCapture::~X11ScreenCapture() = default;

// Takes the most recently pooled reader under the mutex, and opens a fresh connection outside the
// lock, so a slow connect does not hold up other threads; concurrent captures each use their own
// reader. Afterwards the reader returns to the pool unless its connection broke. With four readers
// already idle, the extra one is destroyed, which detaches its segment.
QImage X11ScreenCapture::capture(const Rect& displayRect, double scale) {
    const QRect wanted = x11DeviceRect(displayRect, scale);
    if (wanted.isEmpty()) return {};
    std::unique_ptr<X11ScreenReader> reader;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            reader = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!reader) reader = X11ScreenReader::open(options_.displayName);
    if (!reader) return {};
    Path path = Path::none;
    // Shared memory is allowed only in automatic mode; replyOnly goes straight to the reply.
    QImage image = reader->read(wanted, options_.transfer == Transfer::automatic, path);
    // A failed capture leaves the previous path in place.
    if (!image.isNull()) lastPath_ = path;
    if (!reader->isBroken()) {
        std::lock_guard lock(mutex_);
        if (idle_.size() < kMaximumIdleReaders) idle_.push_back(std::move(reader));
    }
    return image;
}

}  // namespace pilo
