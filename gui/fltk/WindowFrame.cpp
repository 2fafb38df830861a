#include "fltk/WindowFrame.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <array>

namespace {

// The Motif hints' layout and bits; no header of ours or the system's carries them.
constexpr long MwmHintsFunctions = 1L << 0;
constexpr long MwmHintsDecorations = 1L << 1;
constexpr long MwmFuncMove = 1L << 2;
constexpr long MwmFuncMinimize = 1L << 3;
constexpr long MwmFuncClose = 1L << 5;
constexpr long MwmDecorBorder = 1L << 1;
constexpr long MwmDecorTitle = 1L << 3;
constexpr long MwmDecorMenu = 1L << 4;
constexpr long MwmDecorMinimize = 1L << 5;

Atom AtomNamed(const char* name) {
  return XInternAtom(fl_display, name, False);
}

void SetHints(Window xid, TWindowFrame frame, Fl_Window* owner) {
  // Listing the functions and decorations wanted (without the "all" bit, which some window
  // managers read as "all but these" and others as "all") leaves out maximize and resizing.
  const bool dialog = frame == TWindowFrame::Dialog;
  std::array<long, 5> motif{};
  motif[0] = MwmHintsFunctions | MwmHintsDecorations;
  motif[1] = MwmFuncMove | MwmFuncClose | (dialog ? 0 : MwmFuncMinimize);
  motif[2] = MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | (dialog ? 0 : MwmDecorMinimize);
  const Atom motifHints = AtomNamed("_MOTIF_WM_HINTS");
  XChangeProperty(fl_display, xid, motifHints, motifHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif.data()), static_cast<int>(motif.size()));
  if (!dialog) return;

  const Atom dialogType = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
  XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dialogType), 1);
  if (owner && owner->shown()) XSetTransientForHint(fl_display, xid, fl_xid(owner));
}

}  // namespace

void ShowFramed(Fl_Window& window, TWindowFrame frame, Fl_Window* owner) {
  if (window.shown()) {
    window.show();
    return;
  }
  // FLTK creates and maps the window in one call. Holding the server for that moment keeps the
  // window manager from reading the window's properties before ours replace FLTK's own.
  fl_open_display();
  XGrabServer(fl_display);
  window.show();
  SetHints(fl_xid(&window), frame, owner);
  XUngrabServer(fl_display);
  XFlush(fl_display);
}
