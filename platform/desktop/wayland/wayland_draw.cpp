// Frames to the compositor and pixels back from the screen.
//
// A window has a few shared-memory buffers; the compositor reads the one
// last sent until it releases it, so a frame goes into another. Each buffer
// remembers which frame it holds. A buffer that missed some frames of a
// dissolve catches up through their change lists, which the window keeps,
// so a frame costs the changed pixels of the frames the buffer missed, not
// a whole picture; only where that history does not reach is the newest
// frame copied over first.
#include "platform/desktop/wayland/wayland_internal.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/bitmap.h"
#include "platform/posix/event_wait.h"

namespace lumivale {

namespace {

// Buffers a window keeps at most, and the frames whose change lists it
// keeps for them.
constexpr size_t MaxBuffers = 4;
constexpr size_t MaxHistory = MaxBuffers - 1;
// How long a draw waits for the compositor to release a buffer before it
// takes another one.
constexpr int32_t ReleaseWaitMs = 30;
// A buffer's generation when its pixels are not known.
constexpr uint64_t UnknownFrame = ~uint64_t(0);

void OnRelease(void* data, wl_buffer*) {
  static_cast<QWlBuffer*>(data)->Busy = false;
}
const wl_buffer_listener BufferListener = {OnRelease};

void FreeBuffer(QWlBuffer& b) {
  if (b.Buffer) wl_buffer_destroy(b.Buffer);
  if (b.Pixels) munmap(b.Pixels, b.Bytes);
  b = QWlBuffer{};
}

// A shared-memory buffer of Width x Height 32-bit pixels in Format (zeroed,
// so black); false when it cannot be made.
bool MakeBuffer(QWlState& s, int32_t width, int32_t height, uint32_t format, int32_t stride,
                QWlBuffer& b) {
  uint64_t bytes = 0;
  if (width <= 0 || height <= 0 || stride < width * 4 ||
      !CheckedBitmapSize(width, height, 32, bytes))
    return false;
  // A pool's size is an int32_t: a longer row (a screen copy's) must fit too.
  bytes = uint64_t(stride) * uint64_t(height);
  if (bytes > uint64_t(INT32_MAX)) return false;
  const int fd = memfd_create("lumivale-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* pixels = MAP_FAILED;
  if (ftruncate(fd, off_t(bytes)) == 0)
    pixels = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(s.Shm, fd, int32_t(bytes));
  b.Buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  wl_shm_pool_destroy(pool);
  close(fd); // the compositor holds its own copy of the descriptor
  b.Pixels = static_cast<uint8_t*>(pixels);
  b.Bytes = size_t(bytes);
  return b.Buffer != nullptr;
}

QPixelTarget TargetOf(QWlWindow& w, QWlBuffer& b) {
  return QPixelTarget{b.Pixels, w.BufferWidth, w.BufferHeight, w.BufferWidth * 4};
}

QWlBuffer* AddBuffer(QWlWindow& w) {
  auto b = std::make_unique<QWlBuffer>();
  if (!MakeBuffer(*w.S, w.BufferWidth, w.BufferHeight, WL_SHM_FORMAT_XRGB8888, w.BufferWidth * 4,
                  *b)) {
    FreeBuffer(*b);
    return nullptr;
  }
  wl_buffer_add_listener(b->Buffer, &BufferListener, b.get());
  w.Buffers.push_back(std::move(b));
  return w.Buffers.back().get();
}

// The free buffer that holds the newest frame; nullptr when all are busy.
QWlBuffer* FreeBufferOf(QWlWindow& w) {
  QWlBuffer* best = nullptr;
  for (auto& b : w.Buffers) {
    if (b->Busy) continue;
    const uint64_t g = b->Generation == UnknownFrame ? 0 : b->Generation;
    if (!best || g > (best->Generation == UnknownFrame ? 0 : best->Generation)) best = b.get();
  }
  return best;
}

// The buffer the next frame goes into: a released one, else a new one, else
// the one the compositor has held longest (a frame torn while it is read
// is better than a show that hangs on a compositor that keeps its buffers).
QWlBuffer* NextBuffer(QWlWindow& w) {
  if (QWlBuffer* b = FreeBufferOf(w)) return b;
  if (w.Buffers.size() < 2)
    if (QWlBuffer* b = AddBuffer(w)) return b;
  QWlBuffer* released = nullptr;
  WaitToTake(
      ReleaseWaitMs, [&] { return (released = FreeBufferOf(w)) != nullptr; },
      [&](int32_t left) {
        if (!w.Surface || w.S->Broken) return false;
        WaylandDispatch(*w.S, left);
        return true;
      });
  if (released) return released;
  if (w.Buffers.size() < MaxBuffers)
    if (QWlBuffer* b = AddBuffer(w)) return b;
  QWlBuffer* oldest = nullptr;
  for (auto& b : w.Buffers)
    if (w.Front < 0 || b.get() != w.Buffers[size_t(w.Front)].get())
      if (!oldest || b->Generation < oldest->Generation) oldest = b.get();
  return oldest;
}

int32_t IndexOf(const QWlWindow& w, const QWlBuffer* b) {
  for (size_t i = 0; i < w.Buffers.size(); ++i)
    if (w.Buffers[i].get() == b) return int32_t(i);
  return -1;
}

// True when the run holds exactly the indices of List.
bool SameRun(const uint32_t* run, int64_t count, const std::vector<uint32_t>& list) {
  return count == int64_t(list.size()) &&
         (count == 0 || std::memcmp(run, list.data(), size_t(count) * sizeof(uint32_t)) == 0);
}

// Brings B up to the window's newest frame before a draw continues it with
// Changes (nullptr: a draw of its own): through the change lists of the
// frames it missed where the window still has them, else by copying the
// newest frame. A dissolve's consecutive frames share a run (the pixels
// that pass from the mean to the new picture in one frame left the old
// one in the frame before), so a run that is rendered anyway is rendered
// once.
void CatchUp(QWlWindow& w, QWlBuffer& b, const QDibDraw& draw, const QDrawChanges* changes) {
  if (b.Generation == w.Generation) return;
  QWlBuffer* front = w.Front >= 0 ? w.Buffers[size_t(w.Front)].get() : nullptr;
  const bool listed = changes && b.Generation != UnknownFrame && b.Generation >= w.ChangesFrom &&
                      !w.History.empty() && w.History.front().Generation <= b.Generation + 1;
  if (listed) {
    QPixelTarget t = TargetOf(w, b);
    std::vector<const std::vector<uint32_t>*> done;
    for (const QWlChangedFrame& f : w.History) {
      if (f.Generation <= b.Generation) continue;
      QDrawChanges missed;
      for (int32_t r = 0; r < f.Runs; ++r) {
        const std::vector<uint32_t>& run = f.Pixels[r];
        bool again = false;
        for (int32_t c = 0; c < changes->Runs && c < 4 && !again; ++c)
          again = SameRun(changes->Pixels[c], changes->Counts[c], run);
        for (const std::vector<uint32_t>* d : done)
          again = again || SameRun(d->data(), int64_t(d->size()), run);
        if (again) continue;
        done.push_back(&run);
        missed.Pixels[missed.Runs] = run.data();
        missed.Counts[missed.Runs++] = int64_t(run.size());
      }
      // The bits hold the newest frame: every pixel a missed frame changed
      // takes its newest value.
      if (missed.Runs > 0) DibRenderChanges(draw, missed, t);
    }
  } else if (front && front != &b) {
    std::memcpy(b.Pixels, front->Pixels, std::min(b.Bytes, front->Bytes));
  }
  b.Generation = w.Generation;
}

// Keeps the frame's change list for the buffers that miss it, in the
// storage of the oldest kept frame once there are enough of them.
void Remember(QWlWindow& w, const QDrawChanges& changes) {
  QWlChangedFrame f;
  if (w.History.size() >= MaxHistory) {
    f = std::move(w.History.front());
    w.History.pop_front();
  }
  f.Generation = w.Generation;
  f.Runs = 0;
  for (int32_t r = 0; r < changes.Runs && r < 4; ++r)
    if (changes.Pixels[r] && changes.Counts[r] > 0)
      f.Pixels[f.Runs++].assign(changes.Pixels[r], changes.Pixels[r] + changes.Counts[r]);
  w.History.push_back(std::move(f));
}

// Sends the newest frame to the configured surface, with the damage given.
void Present(QWlWindow& w, const std::vector<QRect>& damage) {
  if (!w.Surface || !w.Configured || w.Front < 0 || w.S->Broken) return;
  QWlBuffer& b = *w.Buffers[size_t(w.Front)];
  wl_surface_attach(w.Surface, b.Buffer, 0, 0);
  for (const QRect& r : damage)
    wl_surface_damage_buffer(w.Surface, r.Left, r.Top, RectWidth(r), RectHeight(r));
  wl_surface_commit(w.Surface);
  b.Busy = true;
  w.Shown = true;
  WaylandFlush(*w.S);
}

// Makes the window's buffers its current size; false when they cannot be.
bool SizeBuffers(QWlWindow& w) {
  const int32_t width = RectWidth(w.Rect), height = RectHeight(w.Rect);
  if (width == w.BufferWidth && height == w.BufferHeight && !w.Buffers.empty()) return true;
  WaylandFreeBuffers(w);
  w.BufferWidth = width;
  w.BufferHeight = height;
  return AddBuffer(w) != nullptr;
}

} // namespace

void WaylandFreeBuffers(QWlWindow& w) {
  for (auto& b : w.Buffers) FreeBuffer(*b);
  w.Buffers.clear();
  w.BufferWidth = w.BufferHeight = 0;
  w.Front = -1;
  w.Generation = 0;
  w.ChangesFrom = 0;
  w.History.clear();
  w.Last = QLastDraw{};
}

void WaylandPresentWhole(QWlWindow& w) {
  // Buffers of the surface's size; with nothing drawn yet the surface shows
  // black until the program draws.
  if (!SizeBuffers(w)) return;
  if (w.Front < 0) {
    w.Front = 0;
    w.Buffers[0]->Generation = w.Generation;
  }
  Present(w, {Bounds(0, 0, w.BufferWidth, w.BufferHeight)});
}

int32_t WaylandDraw(QWlWindow& w, const QDibDraw& draw, const QDrawChanges* changes) {
  const int32_t width = RectWidth(w.Rect), height = RectHeight(w.Rect);
  const int32_t lines = RectHeight(draw.Source);
  const QRect dest = ClipRect(draw.Dest, width, height);
  // A window of no size, or a destination outside it, draws nothing: that is
  // clipping, not a failure.
  if (RectWidth(dest) <= 0 || RectHeight(dest) <= 0) return lines;
  if (!SizeBuffers(w)) return 0;
  QWlBuffer* b = NextBuffer(w);
  if (!b) return 0;
  QPixelTarget t = TargetOf(w, *b);
  std::vector<QRect> damage;
  if (w.Front >= 0 && ContinuesLastDraw(draw, changes, w.Last)) {
    CatchUp(w, *b, draw, changes);
    // The damage: the drawn columns over the rows from the first to the
    // last changed pixel.
    const QRect changed = DibRenderChanges(draw, *changes, t);
    if (RectWidth(changed) > 0 && RectHeight(changed) > 0) damage = {changed};
    ++w.Generation;
    Remember(w, *changes);
  } else {
    // A draw that does not cover the window keeps what the newest frame
    // shows around it.
    if (dest != Bounds(0, 0, width, height)) CatchUp(w, *b, draw, nullptr);
    if (!DibRender(draw, t)) {
      b->Generation = UnknownFrame;
      w.Last = QLastDraw{};
      return 0;
    }
    damage = {dest};
    ++w.Generation;
    // The frames from here on continue this one.
    w.History.clear();
    w.ChangesFrom = w.Generation;
  }
  b->Generation = w.Generation;
  w.Front = IndexOf(w, b);
  w.Last = LastDrawOf(draw);
  Present(w, damage);
  return lines;
}

bool WaylandReadWindow(QWlWindow& w, const QRect& rect, QPixelTarget& target) {
  for (int32_t y = 0; y < target.Height; ++y)
    std::memset(target.Pixels + size_t(y) * size_t(target.Stride), 0, size_t(target.Width) * 4u);
  if (w.Front < 0) return true;
  const QWlBuffer& b = *w.Buffers[size_t(w.Front)];
  QRect r = ClipRect(rect, w.BufferWidth, w.BufferHeight);
  r.Right = std::min(r.Right, r.Left + target.Width);
  r.Bottom = std::min(r.Bottom, r.Top + target.Height);
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    uint8_t* dst = target.Pixels + size_t(y - rect.Top) * size_t(target.Stride) +
                   size_t(r.Left - rect.Left) * 4u;
    std::memcpy(dst, b.Pixels + (size_t(y) * size_t(w.BufferWidth) + size_t(r.Left)) * 4u,
                size_t(RectWidth(r)) * 4u);
    for (int32_t x = 0; x < RectWidth(r); ++x) dst[x * 4 + 3] = 0;
  }
  return true;
}

// --- the screen copy ------------------------------------------------------------------

namespace {

// One output's picture as the compositor copies it.
struct QCopy {
  bool Offered = false;   // a shared-memory buffer was described
  bool Described = false; // every buffer kind was described
  bool Done = false;
  bool Failed = false;
  uint32_t Format = 0;
  int32_t Width = 0, Height = 0, Stride = 0;
  bool YInvert = false;
};

void OnCopyBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width,
                  uint32_t height, uint32_t stride) {
  auto& c = *static_cast<QCopy*>(data);
  c.Offered = true;
  c.Format = format;
  c.Width = int32_t(width);
  c.Height = int32_t(height);
  c.Stride = int32_t(stride);
}
void OnCopyFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
  static_cast<QCopy*>(data)->YInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void OnCopyReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<QCopy*>(data)->Done = true;
}
void OnCopyFailed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<QCopy*>(data)->Failed = true;
}
void OnCopyDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnCopyDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void OnCopyBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<QCopy*>(data)->Described = true;
}
const zwlr_screencopy_frame_v1_listener CopyListener = {OnCopyBuffer,    OnCopyFlags,  OnCopyReady,
                                                        OnCopyFailed,    OnCopyDamage, OnCopyDmabuf,
                                                        OnCopyBufferDone};

// How long the copy of one output may take in all.
constexpr int32_t CopyTimeoutMs = 2000;

// Handles events until Ready says so or the time is up.
bool DispatchUntil(QWlState& s, const std::function<bool()>& ready) {
  return WaitToTake(CopyTimeoutMs, ready, [&](int32_t left) { return WaylandDispatch(s, left); });
}

// The pixel of a copied buffer at (X, Y) of what the output shows, as
// blue, green, red: the copy holds the output's framebuffer, which a
// transform turns (and flips) before it is shown.
const uint8_t* CopiedPixel(const QCopy& c, const uint8_t* pixels, int32_t transform, int32_t x,
                           int32_t y) {
  // The shown picture's size.
  const int32_t sw = (transform & 1) ? c.Height : c.Width;
  const int32_t sh = (transform & 1) ? c.Width : c.Height;
  if (transform >= WL_OUTPUT_TRANSFORM_FLIPPED) x = sw - 1 - x;
  int32_t bx = x, by = y;
  switch (transform & 3) {
  case WL_OUTPUT_TRANSFORM_90: // the framebuffer turned a quarter anticlockwise
    bx = sh - 1 - y;
    by = x;
    break;
  case WL_OUTPUT_TRANSFORM_180:
    bx = sw - 1 - x;
    by = sh - 1 - y;
    break;
  case WL_OUTPUT_TRANSFORM_270:
    bx = y;
    by = sw - 1 - x;
    break;
  default:
    break;
  }
  if (c.YInvert) by = c.Height - 1 - by;
  return pixels + size_t(by) * size_t(c.Stride) + size_t(bx) * 4u;
}

// Copies one output into Target where it lies under Rect.
void CopyOutput(QWlState& s, const QWlOutput& o, const QRect& bounds, const QRect& rect,
                QPixelTarget& target) {
  QCopy c;
  zwlr_screencopy_frame_v1* frame =
      zwlr_screencopy_manager_v1_capture_output(s.ScreenCopy, 0, o.Output);
  zwlr_screencopy_frame_v1_add_listener(frame, &CopyListener, &c);
  // Before version 3 the shared-memory buffer is the only kind, and its
  // description is all there is to wait for.
  const bool v3 = s.ScreenCopyVersion >= 3;
  QWlBuffer b;
  if (DispatchUntil(s, [&] { return c.Failed || (c.Offered && (!v3 || c.Described)); }) &&
      !c.Failed && c.Offered &&
      (c.Format == WL_SHM_FORMAT_XRGB8888 || c.Format == WL_SHM_FORMAT_ARGB8888 ||
       c.Format == WL_SHM_FORMAT_XBGR8888 || c.Format == WL_SHM_FORMAT_ABGR8888) &&
      MakeBuffer(s, c.Width, c.Height, c.Format, c.Stride, b)) {
    zwlr_screencopy_frame_v1_copy(frame, b.Buffer);
    if (DispatchUntil(s, [&] { return c.Done || c.Failed; }) && c.Done) {
      // Red and blue swap places in the formats named after them the other way round.
      const bool swap = c.Format == WL_SHM_FORMAT_XBGR8888 || c.Format == WL_SHM_FORMAT_ABGR8888;
      const int32_t sw = (o.Transform & 1) ? c.Height : c.Width;
      const int32_t sh = (o.Transform & 1) ? c.Width : c.Height;
      QRect area =
          ClipRect(Bounds(bounds.Left - rect.Left, bounds.Top - rect.Top,
                          std::min(sw, RectWidth(bounds)), std::min(sh, RectHeight(bounds))),
                   target.Width, target.Height);
      for (int32_t y = area.Top; y < area.Bottom; ++y) {
        uint8_t* dst = target.Pixels + size_t(y) * size_t(target.Stride) + size_t(area.Left) * 4u;
        const int32_t oy = y + rect.Top - bounds.Top;
        for (int32_t x = area.Left; x < area.Right; ++x, dst += 4) {
          const uint8_t* p = CopiedPixel(c, b.Pixels, o.Transform, x + rect.Left - bounds.Left, oy);
          dst[0] = swap ? p[2] : p[0];
          dst[1] = p[1];
          dst[2] = swap ? p[0] : p[2];
          dst[3] = 0;
        }
      }
    }
  }
  zwlr_screencopy_frame_v1_destroy(frame);
  FreeBuffer(b);
}

} // namespace

void WaylandReadScreen(QWlState& s, const QRect& rect, QPixelTarget& target) {
  for (int32_t y = 0; y < target.Height; ++y)
    std::memset(target.Pixels + size_t(y) * size_t(target.Stride), 0, size_t(target.Width) * 4u);
  if (!s.ScreenCopy || s.Broken) return;
  for (const auto& [name, o] : s.Outputs) {
    if (!OutputUsable(o)) continue;
    const QRect bounds = OutputBounds(s, o);
    if (bounds.Right > rect.Left && bounds.Left < rect.Right && bounds.Bottom > rect.Top &&
        bounds.Top < rect.Bottom)
      CopyOutput(s, o, bounds, rect, target);
  }
}

} // namespace lumivale
