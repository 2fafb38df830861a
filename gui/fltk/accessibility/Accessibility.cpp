#include "fltk/accessibility/Accessibility.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "fltk/PictureBox.h"
#include "fltk/accessibility/AtkLibraries.h"
#include "fltk/accessibility/AtkObjects.h"
#include "fltk/accessibility/BusStatus.h"
#include "fltk/classic/DropDownList.h"
#include "fltk/classic/DropDownPopup.h"
#include "fltk/classic/MessageDialog.h"
#include "fltk/classic/PushButton.h"

namespace {

// ---- actions run from the event loop -------------------------------------------------------
// An action asked over the bus runs after the call has been answered, as a click does: a patch
// opens a modal box, which must not wait inside the bus's dispatch (nor keep the client
// waiting for its reply).
class TDeferred {
 public:
  void Add(const TAccessibleNode* owner, std::function<void()> action) {
    FQueue.emplace_back(owner, std::move(action));
    Fl::add_timeout(0.0, Run, this);
  }
  // A node that goes takes its pending actions with it.
  void Forget(const TAccessibleNode* owner) {
    std::erase_if(FQueue, [owner](const auto& entry) { return entry.first == owner; });
  }

 private:
  static void Run(void* self) {
    auto& queue = static_cast<TDeferred*>(self)->FQueue;
    while (!queue.empty()) {
      std::function<void()> action = std::move(queue.front().second);
      queue.erase(queue.begin());
      action();  // may open a box and run a nested event loop
    }
  }

  std::vector<std::pair<const TAccessibleNode*, std::function<void()>>> FQueue;
};

TDeferred Deferred;

// A node whose actions run later forgets them when it goes.
class TActingNode : public TAccessibleNode {
 public:
  using TAccessibleNode::TAccessibleNode;
  ~TActingNode() override { Deferred.Forget(this); }

 protected:
  void Later(std::function<void()> action) { Deferred.Add(this, std::move(action)); }
};

// ---- nodes over widgets --------------------------------------------------------------------
TExtents ExtentsOf(Fl_Widget& widget) {
  if (Fl_Window* window = widget.as_window())
    return {window->x(), window->y(), window->w(), window->h()};
  const Fl_Window* top = widget.top_window();
  const int x = top ? top->x() : 0, y = top ? top->y() : 0;
  return {x + widget.x(), y + widget.y(), widget.w(), widget.h()};
}

void AddShownStates(Fl_Widget& widget, std::vector<AtkStateType>& states) {
  Fl_Window* top = widget.as_window() ? widget.as_window() : widget.top_window();
  if (widget.visible()) states.push_back(ATK_STATE_VISIBLE);
  if (widget.visible_r() && top && top->shown()) states.push_back(ATK_STATE_SHOWING);
  if (widget.active_r()) {
    states.push_back(ATK_STATE_ENABLED);
    states.push_back(ATK_STATE_SENSITIVE);
  }
}

void AddFocusStates(Fl_Widget& widget, std::vector<AtkStateType>& states) {
  states.push_back(ATK_STATE_FOCUSABLE);
  if (Fl::focus() == &widget) states.push_back(ATK_STATE_FOCUSED);
}

// A caption as it reads: "&Patch" is "Patch", "&&" an ampersand.
std::string WithoutMnemonic(const std::string& caption) {
  std::string plain;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

class TButtonNode final : public TActingNode {
 public:
  TButtonNode(TAccessibleNode* parent, TPushButton& button)
      : TActingNode(parent, ActionInterface), FButton(button) {}
  AtkRole Role() const override { return ATK_ROLE_PUSH_BUTTON; }
  std::string Name() const override { return WithoutMnemonic(FButton.Caption()); }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states;
    AddShownStates(FButton, states);
    AddFocusStates(FButton, states);
    return states;
  }
  TExtents Extents() const override { return ExtentsOf(FButton); }
  bool GrabFocus() override { return FButton.take_focus() != 0; }
  std::vector<std::string> Actions() const override { return {"click"}; }
  std::string KeyBinding(int) const override {
    if (!FButton.Mnemonic()) return {};
    return std::string("<Alt>") +
           static_cast<char>(std::tolower(static_cast<unsigned char>(FButton.Mnemonic())));
  }
  bool DoAction(int action) override {
    if (action != 0) return false;
    Later([this] { FButton.do_callback(); });
    return true;
  }
  Fl_Widget& Widget() const { return FButton; }

 private:
  TPushButton& FButton;
};

class TItemNode final : public TActingNode {
 public:
  TItemNode(TAccessibleNode* parent, TDropDownList& list, int index)
      : TActingNode(parent, ActionInterface), FList(list), FIndex(index) {}
  AtkRole Role() const override { return ATK_ROLE_MENU_ITEM; }
  std::string Name() const override { return FIndex < FList.Count() ? FList.Item(FIndex) : ""; }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states{ATK_STATE_VISIBLE, ATK_STATE_SELECTABLE};
    if (FList.active_r()) {
      states.push_back(ATK_STATE_ENABLED);
      states.push_back(ATK_STATE_SENSITIVE);
    }
    if (FList.DroppedDown()) states.push_back(ATK_STATE_SHOWING);
    if (FList.ItemIndex() == FIndex) states.push_back(ATK_STATE_SELECTED);
    return states;
  }
  std::vector<std::string> Actions() const override { return {"click"}; }
  bool DoAction(int action) override {
    if (action != 0) return false;
    Later([this] {
      FList.CloseUp(false);
      FList.Choose(FIndex);
    });
    return true;
  }

 private:
  TDropDownList& FList;
  int FIndex;
};

// The drop-down's list of items, shown while it is dropped (as GTK's combo box has its menu).
class TMenuNode final : public TAccessibleNode {
 public:
  TMenuNode(TAccessibleNode* parent, TDropDownList& list)
      : TAccessibleNode(parent, NoMoreInterfaces), FList(list) {
    Refresh();
  }
  AtkRole Role() const override { return ATK_ROLE_MENU; }
  std::vector<TAccessibleNode*> Children() const override {
    std::vector<TAccessibleNode*> children;
    for (const auto& item : FItems) children.push_back(item.get());
    return children;
  }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states{ATK_STATE_VISIBLE, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE};
    if (FList.DroppedDown()) states.push_back(ATK_STATE_SHOWING);
    return states;
  }
  // The items as the list holds them now.
  void Refresh() {
    if (static_cast<int>(FItems.size()) == FList.Count()) return;
    FItems.clear();
    for (int i = 0; i < FList.Count(); ++i)
      FItems.push_back(std::make_unique<TItemNode>(this, FList, i));
  }

 private:
  TDropDownList& FList;
  std::vector<std::unique_ptr<TItemNode>> FItems;
};

class TComboNode final : public TActingNode {
 public:
  TComboNode(TAccessibleNode* parent, TDropDownList& list)
      : TActingNode(parent, ActionInterface | SelectionInterface),
        FList(list),
        FMenu(std::make_unique<TMenuNode>(this, list)) {}
  AtkRole Role() const override { return ATK_ROLE_COMBO_BOX; }
  // Its value, as GTK's combo box names itself.
  std::string Name() const override { return FList.Text(); }
  std::vector<TAccessibleNode*> Children() const override {
    FMenu->Refresh();
    return {FMenu.get()};
  }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states{ATK_STATE_EXPANDABLE};
    AddShownStates(FList, states);
    AddFocusStates(FList, states);
    if (FList.DroppedDown()) states.push_back(ATK_STATE_EXPANDED);
    return states;
  }
  TExtents Extents() const override { return ExtentsOf(FList); }
  bool GrabFocus() override { return FList.take_focus() != 0; }
  std::vector<std::string> Actions() const override { return {"press"}; }
  bool DoAction(int action) override {
    if (action != 0) return false;
    Later([this] {
      if (FList.DroppedDown()) {
        FList.CloseUp(false);
      } else {
        FList.take_focus();
        FList.DropDown();
      }
    });
    return true;
  }
  std::vector<TAccessibleNode*> Selectable() const override { return FMenu->Children(); }
  int SelectedIndex() const override { return FList.ItemIndex(); }
  bool Select(int index) override {
    if (index < 0 || index >= FList.Count()) return false;
    Later([this, index] {
      FList.CloseUp(false);
      FList.Choose(index);
    });
    return true;
  }

 private:
  TDropDownList& FList;
  std::unique_ptr<TMenuNode> FMenu;
};

class TImageNode final : public TAccessibleNode {
 public:
  TImageNode(TAccessibleNode* parent, TPictureBox& picture)
      : TAccessibleNode(parent, NoMoreInterfaces), FPicture(picture) {}
  AtkRole Role() const override { return ATK_ROLE_IMAGE; }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states;
    AddShownStates(FPicture, states);
    return states;
  }
  TExtents Extents() const override { return ExtentsOf(FPicture); }

 private:
  TPictureBox& FPicture;
};

// A part of a box that is no widget of its own: its text, its icon.
class TBoxPartNode final : public TAccessibleNode {
 public:
  TBoxPartNode(TAccessibleNode* parent, AtkRole role, std::string name, Fl_Window& box)
      : TAccessibleNode(parent, NoMoreInterfaces), FRole(role), FName(std::move(name)), FBox(box) {}
  AtkRole Role() const override { return FRole; }
  std::string Name() const override { return FName; }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states;
    AddShownStates(FBox, states);
    return states;
  }
  TExtents Extents() const override { return ExtentsOf(FBox); }

 private:
  AtkRole FRole;
  std::string FName;
  Fl_Window& FBox;
};

bool HoldsFocus(const Fl_Window& window) {
  return Fl::focus() && Fl::focus()->top_window() == &window;
}

// A top-level window: the main window (a frame) or a box (an alert).
class TWindowNode : public TAccessibleNode {
 public:
  TWindowNode(TAccessibleNode* parent, Fl_Window& window)
      : TAccessibleNode(parent, WindowInterface), FWindow(window) {}
  Fl_Window& Window() const { return FWindow; }
  std::vector<TAccessibleNode*> Children() const override {
    std::vector<TAccessibleNode*> children;
    for (const auto& child : FChildren) children.push_back(child.get());
    return children;
  }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states;
    AddShownStates(FWindow, states);
    if (HoldsFocus(FWindow)) states.push_back(ATK_STATE_ACTIVE);
    return states;
  }
  TExtents Extents() const override { return ExtentsOf(FWindow); }

 protected:
  std::vector<std::unique_ptr<TAccessibleNode>> FChildren;

 private:
  Fl_Window& FWindow;
};

class TFrameNode final : public TWindowNode {
 public:
  TFrameNode(TAccessibleNode* parent, Fl_Window& window) : TWindowNode(parent, window) {
    // The controls in the window's order, which is the tab order.
    for (int i = 0; i < window.children(); ++i) {
      Fl_Widget* widget = window.child(i);
      if (auto* button = dynamic_cast<TPushButton*>(widget)) {
        FChildren.push_back(std::make_unique<TButtonNode>(this, *button));
      } else if (auto* list = dynamic_cast<TDropDownList*>(widget)) {
        FChildren.push_back(std::make_unique<TComboNode>(this, *list));
      } else if (auto* picture = dynamic_cast<TPictureBox*>(widget)) {
        FChildren.push_back(std::make_unique<TImageNode>(this, *picture));
      }
    }
  }
  AtkRole Role() const override { return ATK_ROLE_FRAME; }
  std::string Name() const override { return Window().label() ? Window().label() : ""; }
};

class TAlertNode final : public TWindowNode {
 public:
  TAlertNode(TAccessibleNode* parent, const TOpenDialog& box)
      : TWindowNode(parent, box.Window), FCaption(box.Caption) {
    if (box.Icon == TBoxIcon::Stop)
      FChildren.push_back(std::make_unique<TBoxPartNode>(this, ATK_ROLE_ICON, "", box.Window));
    FChildren.push_back(std::make_unique<TBoxPartNode>(this, ATK_ROLE_LABEL, box.Text, box.Window));
    if (auto* ok = dynamic_cast<TPushButton*>(&box.Ok))
      FChildren.push_back(std::make_unique<TButtonNode>(this, *ok));
  }
  AtkRole Role() const override { return ATK_ROLE_ALERT; }
  std::string Name() const override { return FCaption; }
  std::vector<AtkStateType> States() const override {
    std::vector<AtkStateType> states = TWindowNode::States();
    states.push_back(ATK_STATE_MODAL);
    return states;
  }

 private:
  std::string FCaption;
};

// ---- the application and what it tells the bus ---------------------------------------------
void EmitChildrenChanged(TAccessibleNode& parent, bool added, int index, TAccessibleNode& child) {
  Atk().g_signal_emit_by_name(parent.Object(),
                              added ? "children-changed::add" : "children-changed::remove",
                              static_cast<guint>(index), static_cast<gpointer>(child.Object()));
}

// What a new node shows is taken as told, but for the focus and the active window, which a
// screen reader must hear of.
void Adopt(TAccessibleNode& node) {
  node.AnnouncedStates = StateBits(node.States()) & ~((std::uint64_t{1} << ATK_STATE_FOCUSED) |
                                                      (std::uint64_t{1} << ATK_STATE_ACTIVE));
  node.AnnouncedName = node.Name();
  node.AnnouncedSelection = node.SelectedIndex();
  for (TAccessibleNode* child : node.Children()) Adopt(*child);
}

// Tells the bus what changed on node and below since last told: states going off when
// turningOn is false (so a focus leaves before it arrives), else those coming on, names and
// choices.
void Announce(TAccessibleNode& node, bool turningOn) {
  const TAtkApi& atk = Atk();
  const std::uint64_t now = StateBits(node.States());
  const std::uint64_t changed = (now ^ node.AnnouncedStates) & (turningOn ? now : ~now);
  for (unsigned state = 0; state < 64; ++state) {
    if (!(changed >> state & 1)) continue;
    const auto type = static_cast<AtkStateType>(state);
    atk.atk_object_notify_state_change(node.Object(), type, turningOn);
    if (type == ATK_STATE_FOCUSED && turningOn) atk.atk_focus_tracker_notify(node.Object());
    if (type == ATK_STATE_ACTIVE && dynamic_cast<TWindowNode*>(&node))
      atk.g_signal_emit_by_name(node.Object(), turningOn ? "activate" : "deactivate");
  }
  node.AnnouncedStates ^= changed;
  if (turningOn) {
    if (std::string name = node.Name(); name != node.AnnouncedName) {
      node.AnnouncedName = std::move(name);
      atk.g_object_notify(reinterpret_cast<GObject*>(node.Object()), "accessible-name");
    }
    if (const int selected = node.SelectedIndex(); selected != node.AnnouncedSelection) {
      node.AnnouncedSelection = selected;
      atk.g_signal_emit_by_name(node.Object(), "selection-changed");
    }
  }
  for (TAccessibleNode* child : node.Children()) Announce(*child, turningOn);
}

class TApplicationNode final : public TAccessibleNode {
 public:
  explicit TApplicationNode(std::string name)
      : TAccessibleNode(nullptr, NoMoreInterfaces), FName(std::move(name)) {}
  AtkRole Role() const override { return ATK_ROLE_APPLICATION; }
  std::string Name() const override { return FName; }
  std::vector<AtkStateType> States() const override { return {}; }
  std::vector<TAccessibleNode*> Children() const override {
    std::vector<TAccessibleNode*> children;
    for (const auto& window : FWindows) children.push_back(window.get());
    return children;
  }

  // The program's top-level windows as they are now: a window shown since is added, one gone
  // removed. The dropped list is part of its drop-down, and the box is told of by itself.
  void FindWindows() {
    std::vector<Fl_Window*> shown;
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
      if (!dynamic_cast<TDropDownPopup*>(window) && !IsBox(*window)) shown.push_back(window);
    }
    for (std::size_t i = FWindows.size(); i-- > 0;) {
      if (!IsBox(FWindows[i]->Window()) &&
          std::find(shown.begin(), shown.end(), &FWindows[i]->Window()) == shown.end())
        Remove(i);
    }
    for (Fl_Window* window : shown) {
      if (!Find(*window)) Add(std::make_unique<TFrameNode>(this, *window));
    }
  }

  void BoxOpened(const TOpenDialog& box) { Add(std::make_unique<TAlertNode>(this, box)); }
  void BoxClosed() {
    for (std::size_t i = FWindows.size(); i-- > 0;) {
      if (dynamic_cast<TAlertNode*>(FWindows[i].get())) {
        Remove(i);
        return;
      }
    }
  }

  void RemoveAll() {
    while (!FWindows.empty()) Remove(FWindows.size() - 1);
  }

 private:
  bool IsBox(const Fl_Window& window) const {
    return std::any_of(FWindows.begin(), FWindows.end(), [&window](const auto& node) {
      return &node->Window() == &window && dynamic_cast<TAlertNode*>(node.get());
    });
  }
  TWindowNode* Find(const Fl_Window& window) const {
    for (const auto& node : FWindows)
      if (&node->Window() == &window) return node.get();
    return nullptr;
  }
  void Add(std::unique_ptr<TWindowNode> window) {
    TWindowNode& added = *window;
    FWindows.push_back(std::move(window));
    Adopt(added);
    EmitChildrenChanged(*this, true, static_cast<int>(FWindows.size()) - 1, added);
    Atk().g_signal_emit_by_name(added.Object(), "create");
  }
  void Remove(std::size_t index) {
    TWindowNode& removed = *FWindows[index];
    if (removed.AnnouncedStates >> ATK_STATE_ACTIVE & 1)
      Atk().g_signal_emit_by_name(removed.Object(), "deactivate");
    Atk().g_signal_emit_by_name(removed.Object(), "destroy");
    EmitChildrenChanged(*this, false, static_cast<int>(index), removed);
    FWindows.erase(FWindows.begin() + static_cast<std::ptrdiff_t>(index));
  }

  std::string FName;
  std::vector<std::unique_ptr<TWindowNode>> FWindows;
};

// ---- GLib's main context, served from FLTK's loop ------------------------------------------
class TGlibPump {
 public:
  // Dispatches what GLib has ready, then has FLTK wake for GLib's descriptors and its next
  // timeout. Never from inside itself (a dispatch that runs FLTK's loop).
  void Pump() {
    if (FPumping) return;
    FPumping = true;
    const TAtkApi& atk = Atk();
    GMainContext* context = atk.g_main_context_default();
    gint timeout = -1;
    if (atk.g_main_context_acquire(context)) {
      for (int round = 0; round < MaxRounds; ++round) {
        gint priority = 0;
        atk.g_main_context_prepare(context, &priority);
        gint count;
        while ((count = atk.g_main_context_query(context, priority, &timeout, FPoll.data(),
                                                 static_cast<gint>(FPoll.size()))) >
               static_cast<gint>(FPoll.size()))
          FPoll.resize(count);
        FPoll.resize(count);
        if (count > 0) poll(reinterpret_cast<pollfd*>(FPoll.data()), FPoll.size(), 0);
        if (!atk.g_main_context_check(context, priority, FPoll.data(), count)) break;
        atk.g_main_context_dispatch(context);
        timeout = 0;  // more may be ready: another round, or FLTK wakes at once
      }
      atk.g_main_context_release(context);
    }
    Watch(timeout);
    FPumping = false;
  }

  void Stop() {
    for (const auto& [fd, events] : FWatched) Fl::remove_fd(fd);
    FWatched.clear();
    Fl::remove_timeout(OnTimeout, this);
  }

 private:
  static constexpr int MaxRounds = 16;

  void Watch(gint timeout) {
    std::vector<std::pair<int, int>> wanted;
    for (const GPollFD& polled : FPoll) {
      int when = 0;
      if (polled.events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) when |= FL_READ;
      if (polled.events & G_IO_OUT) when |= FL_WRITE;
      if (polled.events & G_IO_PRI) when |= FL_EXCEPT;
      const auto same = std::find_if(wanted.begin(), wanted.end(),
                                     [&polled](const auto& fd) { return fd.first == polled.fd; });
      if (same != wanted.end()) {
        same->second |= when;
      } else if (when) {
        wanted.emplace_back(polled.fd, when);
      }
    }
    if (wanted != FWatched) {
      for (const auto& [fd, when] : FWatched) Fl::remove_fd(fd);
      for (const auto& [fd, when] : wanted) Fl::add_fd(fd, when, OnReady, this);
      FWatched = std::move(wanted);
    }
    Fl::remove_timeout(OnTimeout, this);
    if (timeout >= 0) Fl::add_timeout(timeout / 1000.0, OnTimeout, this);
  }

  static void OnReady(FL_SOCKET, void* self) { static_cast<TGlibPump*>(self)->Pump(); }
  static void OnTimeout(void* self) { static_cast<TGlibPump*>(self)->Pump(); }

  std::vector<GPollFD> FPoll = std::vector<GPollFD>(8);
  std::vector<std::pair<int, int>> FWatched;
  bool FPumping = false;
};

// Once started, the application's object lives as long as the process: the bridge keeps it as
// its root, and may still ask it while the process exits.
struct TAccessibility {
  explicit TAccessibility(const std::string& name) : Root(name) {}
  TApplicationNode Root;
  TGlibPump Pump;
};

TAccessibility* Started = nullptr;

// Whether node or one below it shows what has not been told yet.
bool Untold(const TAccessibleNode& node) {
  if (StateBits(node.States()) != node.AnnouncedStates || node.Name() != node.AnnouncedName ||
      node.SelectedIndex() != node.AnnouncedSelection)
    return true;
  const std::vector<TAccessibleNode*> children = node.Children();
  return std::any_of(children.begin(), children.end(),
                     [](const TAccessibleNode* child) { return Untold(*child); });
}

// A change is told once it has held for a moment: as the window manager hands the focus from
// one window to another, it passes through none for a turn of the loop or two, which a screen
// reader would speak.
constexpr double SettleSeconds = 0.02;
const Fl_Widget* FocusSeen = nullptr;

void Tell(void*) {
  Announce(Started->Root, false);
  Announce(Started->Root, true);
  Started->Pump.Pump();
}

// Before FLTK waits for events: what changed is told when it has settled, and GLib is served.
void OnLoopTurn(void*) {
  Started->Root.FindWindows();
  if (Fl::focus() != FocusSeen) {
    FocusSeen = Fl::focus();
    Fl::remove_timeout(Tell);
  }
  if (!Fl::has_timeout(Tell) && Untold(Started->Root)) Fl::add_timeout(SettleSeconds, Tell);
  Started->Pump.Pump();
}

void OnBox(const TOpenDialog* box) {
  if (box) {
    Started->Root.BoxOpened(*box);
  } else {
    Started->Root.BoxClosed();
  }
  OnLoopTurn(nullptr);
}

}  // namespace

void StartAccessibility(const std::string& applicationName) {
  if (Started || !AssistiveTechnologyListens()) return;
  const TAtkApi* atk = LoadAtk();
  if (!atk) return;
  UseAtk(*atk);
  Started = new TAccessibility(applicationName);
  InstallAtkUtil(Started->Root, "FLTK");
  if (atk->atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    // No bridge after all (no accessibility bus): the objects stay unasked.
    return;
  }
  WatchMessageDialogs(OnBox);
  Fl::add_check(OnLoopTurn, nullptr);
  OnLoopTurn(nullptr);
}

void StopAccessibility() {
  if (!Started) return;
  Fl::remove_check(OnLoopTurn, nullptr);
  Fl::remove_timeout(Tell);
  WatchMessageDialogs(nullptr);
  Started->Root.RemoveAll();
  Started->Pump.Pump();  // the last events go out
  Started->Pump.Stop();
}
