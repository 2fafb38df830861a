#include "fltk/DisplayScale.h"

#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace scale {
namespace {

int CurrentFactor = 1;
// Never destroyed: the application's forms, whose widgets are listeners, are static too and may
// be destroyed after this file's statics at exit.
std::vector<TScaleListener*>& Listeners = *new std::vector<TScaleListener*>;

}  // namespace

int FactorFor(double desktopScale) {
  if (!(desktopScale > 0)) return 1;
  return std::max(1, static_cast<int>(std::floor(desktopScale + 0.5)));
}

void SetScale(double desktopScale) {
  const int factor = FactorFor(desktopScale);
  if (factor == CurrentFactor) return;
  CurrentFactor = factor;
  // A listener may end another's life (a box closed by its relayout): walk a copy, skipping
  // whoever has gone meanwhile.
  const std::vector<TScaleListener*> listeners = Listeners;
  for (TScaleListener* listener : listeners) {
    if (std::find(Listeners.begin(), Listeners.end(), listener) != Listeners.end())
      listener->FChanged();
  }
}
int Factor() {
  return CurrentFactor;
}
int Px(int design) {
  return design * CurrentFactor;
}

TScaleListener::TScaleListener(std::function<void()> changed) : FChanged(std::move(changed)) {
  Listeners.push_back(this);
}
TScaleListener::~TScaleListener() {
  Listeners.erase(std::remove(Listeners.begin(), Listeners.end(), this), Listeners.end());
}

namespace {

// An offscreen pixmap for as long as it is painted and read.
class TCanvas {
 public:
  TCanvas(int w, int h) : FId(fl_create_offscreen(w, h)) {}
  ~TCanvas() { fl_delete_offscreen(FId); }
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;
  Fl_Offscreen Id() const { return FId; }

 private:
  const Fl_Offscreen FId;
};

// The design picture, RGB row by row, as each pixel a factor x factor block.
std::vector<unsigned char> Enlarged(const std::vector<unsigned char>& design, int w, int h,
                                    int factor) {
  const std::size_t row = static_cast<std::size_t>(w) * factor * 3;
  std::vector<unsigned char> shown(row * h * factor);
  unsigned char* out = shown.data();
  for (int y = 0; y < h; ++y) {
    unsigned char* first = out;
    const unsigned char* in = design.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x, in += 3) {
      for (int k = 0; k < factor; ++k, out += 3) std::memcpy(out, in, 3);
    }
    for (int k = 1; k < factor; ++k, out += row) std::memcpy(out, first, row);
  }
  return shown;
}

}  // namespace

void PaintEnlarged(int x, int y, int w, int h, Fl_Color background,
                   const std::function<void(int x, int y, int w, int h)>& paint) noexcept {
  const int factor = CurrentFactor;
  if (factor == 1) {
    try {
      paint(x, y, w, h);
    } catch (...) {
      // As far as it got.
    }
    return;
  }
  const int dw = w / factor, dh = h / factor;
  if (dw <= 0 || dh <= 0) return;
  std::vector<unsigned char> design(static_cast<std::size_t>(dw) * dh * 3);
  {
    const TCanvas canvas(dw, dh);
    fl_begin_offscreen(canvas.Id());
    try {
      fl_color(background);
      fl_rectf(0, 0, dw, dh);
      paint(0, 0, dw, dh);
    } catch (...) {
      // A painter that failed leaves its canvas as far as it got.
    }
    fl_read_image(design.data(), 0, 0, dw, dh);
    fl_end_offscreen();
  }
  const std::vector<unsigned char> shown = Enlarged(design, dw, dh, factor);
  fl_draw_image(shown.data(), x, y, dw * factor, dh * factor, 3);
}

}  // namespace scale
