#pragma once
// The toolkit side of a control: its FLTK widget. The control owns the widget; the form's
// window only lists it among its children, so a form destroys its controls before its window.

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <memory>

#include "core/Backend.h"
#include "dornvex/gui/Controls.h"
#include "fltk/DetachedFromOpenGroup.h"

struct TControlPeer {
  explicit TControlPeer(std::unique_ptr<Fl_Widget> widget) : Widget(std::move(widget)) {}
  TControlPeer(const TControlPeer&) = delete;
  TControlPeer& operator=(const TControlPeer&) = delete;
  ~TControlPeer() {
    if (Fl_Group* parent = Widget->parent()) parent->remove(*Widget);
  }

  std::unique_ptr<Fl_Widget> Widget;
};

// The control's widget as the class the backend made it with.
template <class TWidget>
TWidget& WidgetOf(TControl& control) {
  return static_cast<TWidget&>(*PeerOf(control).Widget);
}
template <class TWidget>
const TWidget& WidgetOf(const TControl& control) {
  return static_cast<const TWidget&>(*PeerOf(control).Widget);
}

// A new widget must not join whatever group happens to be open; the form adds it to its window.
template <class TWidget, class... TArgs>
std::unique_ptr<TControlPeer> MakePeer(TArgs&&... args) {
  const TDetachedFromOpenGroup detached;
  return std::make_unique<TControlPeer>(std::make_unique<TWidget>(std::forward<TArgs>(args)...));
}
