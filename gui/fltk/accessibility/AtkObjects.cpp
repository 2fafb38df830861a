/*
 * Puts ATK's C interface over the program's tree of accessible nodes. A node creates a GObject
 * whose type matches its interfaces; ATK calls a function in that type's tables, which finds the
 * node through the object and asks it for its current answer. Objects are reference counted and
 * can outlive their nodes, so the callbacks must cope with a node that has gone. UseAtk has to
 * come first, since creating a node already calls through the table, then the root node is built
 * and given to InstallAtkUtil, which also connects the bridge's event listeners.
 */
#include "fltk/accessibility/AtkObjects.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

// Borrowed pointers, set by UseAtk and InstallAtkUtil; what they point to must outlive their use
// here.
const TAtkApi* Api = nullptr;
TAccessibleNode* Root = nullptr;
const char* ToolkitName = "";

// The instance: ATK's object and the node answering for it (nullptr once the node is gone).
struct TPeerObject {
  // Must stay the first member: GObject lays the parent instance at the start, which is what makes
  // the casts between AtkObject and TPeerObject valid.
  AtkObject Parent;
  TAccessibleNode* Node;
};

// Takes void* because AtkComponent, AtkAction and AtkSelection pointers are the same instance
// address under other types.
TAccessibleNode* NodeOf(void* instance) {
  return instance ? static_cast<TPeerObject*>(instance)->Node : nullptr;
}

AtkObject* Ref(TAccessibleNode* node) {
  // The parentheses round g_object_ref keep GLib's macro of that name from expanding, so the
  // table's pointer is called. The caller owns the new reference.
  return node ? static_cast<AtkObject*>((Api->g_object_ref)(node->Object())) : nullptr;
}

// ---- AtkObject ------------------------------------------------------------------------------
const gchar* GetName(AtkObject* object) {
  TAccessibleNode* node = NodeOf(object);
  if (!node) return nullptr;
  // ATK's caller does not free the name, so the node holds the text. The pointer lasts until the
  // next request for this node's name or the node's end.
  node->HeldName = node->Name();
  return node->HeldName.c_str();
}

AtkObject* GetParent(AtkObject* object) {
  TAccessibleNode* node = NodeOf(object);
  // Borrowed, unlike RefChild, which returns a reference the caller must release.
  return node && node->Parent() ? node->Parent()->Object() : nullptr;
}

gint GetChildCount(AtkObject* object) {
  TAccessibleNode* node = NodeOf(object);
  return node ? static_cast<gint>(node->Children().size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
  TAccessibleNode* node = NodeOf(object);
  if (!node) return nullptr;
  const std::vector<TAccessibleNode*> children = node->Children();
  if (index < 0 || index >= static_cast<gint>(children.size())) return nullptr;
  return Ref(children[index]);
}

gint GetIndexInParent(AtkObject* object) {
  TAccessibleNode* node = NodeOf(object);
  if (!node || !node->Parent()) return -1;
  const std::vector<TAccessibleNode*> siblings = node->Parent()->Children();
  const auto found = std::find(siblings.begin(), siblings.end(), node);
  // -1 also covers a node its parent does not list at the moment.
  return found == siblings.end() ? -1 : static_cast<gint>(found - siblings.begin());
}

AtkRole GetRole(AtkObject* object) {
  TAccessibleNode* node = NodeOf(object);
  return node ? node->Role() : ATK_ROLE_INVALID;
}

AtkStateSet* RefStateSet(AtkObject* object) {
  AtkStateSet* states = Api->atk_state_set_new();
  TAccessibleNode* node = NodeOf(object);
  if (!node) {
    // With no node left, defunct is the one state reported. The caller owns the set in both cases.
    Api->atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  for (AtkStateType state : node->States()) Api->atk_state_set_add_state(states, state);
  return states;
}

void InitObjectClass(gpointer klass, gpointer) {
  auto* object = static_cast<AtkObjectClass*>(klass);
  object->get_name = GetName;
  object->get_parent = GetParent;
  object->get_n_children = GetChildCount;
  object->ref_child = RefChild;
  object->get_index_in_parent = GetIndexInParent;
  object->get_role = GetRole;
  object->ref_state_set = RefStateSet;
}

// ---- AtkComponent ---------------------------------------------------------------------------
void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                AtkCoordType coordinates) {
  TAccessibleNode* node = NodeOf(component);
  TExtents extents = node ? node->Extents() : TExtents{};
  if (coordinates != ATK_XY_SCREEN && node) {
    // Relative to the window the node is in: the child of the application.
    TAccessibleNode* window = node;
    while (window->Parent() && window->Parent()->Parent()) window = window->Parent();
    // The climb stops at the node whose grandparent is null. With a window at (100, 50) and a
    // button at screen position (110, 80), the button's answer is (10, 30), and the window's own
    // is (0, 0).
    const TExtents origin = window->Extents();
    extents.X -= origin.X;
    extents.Y -= origin.Y;
  }
  if (x) *x = extents.X;
  if (y) *y = extents.Y;
  if (width) *width = extents.Width;
  if (height) *height = extents.Height;
}

gboolean GrabFocus(AtkComponent* component) {
  TAccessibleNode* node = NodeOf(component);
  return node && node->GrabFocus();
}

void InitComponent(gpointer iface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(iface);
  component->get_extents = GetExtents;
  component->grab_focus = GrabFocus;
}

// ---- AtkAction ------------------------------------------------------------------------------
const gchar* HeldAction(AtkAction* action, gint index, bool keyBinding) {
  TAccessibleNode* node = NodeOf(action);
  if (!node) return nullptr;
  const std::vector<std::string> actions = node->Actions();
  if (index < 0 || index >= static_cast<gint>(actions.size())) return nullptr;
  // Two slots per action: the name at 2 * index, the key binding at the odd slot after it. Action
  // 0 uses slots 0 and 1, action 1 slots 2 and 3, so fetching a binding does not overwrite a name
  // the caller still holds.
  node->HeldStrings.resize(2 * actions.size());
  std::string& held = node->HeldStrings[2 * index + (keyBinding ? 1 : 0)];
  held = keyBinding ? node->KeyBinding(index) : actions[index];
  return held.c_str();
}

gboolean DoAction(AtkAction* action, gint index) {
  TAccessibleNode* node = NodeOf(action);
  return node && node->DoAction(index);
}

gint GetActionCount(AtkAction* action) {
  TAccessibleNode* node = NodeOf(action);
  return node ? static_cast<gint>(node->Actions().size()) : 0;
}

const gchar* GetActionName(AtkAction* action, gint index) {
  return HeldAction(action, index, false);
}

const gchar* GetKeyBinding(AtkAction* action, gint index) {
  return HeldAction(action, index, true);
}

const gchar* GetActionDescription(AtkAction*, gint) {
  return nullptr;
}

void InitAction(gpointer iface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(iface);
  action->do_action = DoAction;
  action->get_n_actions = GetActionCount;
  action->get_name = GetActionName;
  action->get_localized_name = GetActionName;
  action->get_keybinding = GetKeyBinding;
  action->get_description = GetActionDescription;
}

// ---- AtkSelection: one item at most, as in a list-only drop-down ---------------------------
gboolean AddSelection(AtkSelection* selection, gint index) {
  TAccessibleNode* node = NodeOf(selection);
  // True means the node accepted the request. The drop-down queues the choice for the event loop,
  // so SelectedIndex may still give the old item when this returns.
  return node && node->Select(index);
}

gboolean ClearSelection(AtkSelection*) {
  return false;  // a drop-down keeps its choice
}

AtkObject* RefSelection(AtkSelection* selection, gint index) {
  TAccessibleNode* node = NodeOf(selection);
  // Here index counts among the selected items, not the children, so 0 is the one valid value.
  // With the third item chosen, index 0 returns items[2].
  if (!node || index != 0 || node->SelectedIndex() < 0) return nullptr;
  const std::vector<TAccessibleNode*> items = node->Selectable();
  const int chosen = node->SelectedIndex();
  return chosen < static_cast<int>(items.size()) ? Ref(items[chosen]) : nullptr;
}

gint GetSelectionCount(AtkSelection* selection) {
  TAccessibleNode* node = NodeOf(selection);
  return node && node->SelectedIndex() >= 0 ? 1 : 0;
}

gboolean IsChildSelected(AtkSelection* selection, gint index) {
  TAccessibleNode* node = NodeOf(selection);
  // Here index is the item's position. The check for >= 0 stops a query for -1 from matching a
  // node that has no choice.
  return node && node->SelectedIndex() >= 0 && node->SelectedIndex() == index;
}

gboolean RemoveSelection(AtkSelection*, gint) {
  return false;
}

gboolean SelectAll(AtkSelection*) {
  return false;
}

void InitSelection(gpointer iface, gpointer) {
  auto* selection = static_cast<AtkSelectionIface*>(iface);
  selection->add_selection = AddSelection;
  selection->clear_selection = ClearSelection;
  selection->ref_selection = RefSelection;
  selection->get_selection_count = GetSelectionCount;
  selection->is_child_selected = IsChildSelected;
  selection->remove_selection = RemoveSelection;
  selection->select_all_selection = SelectAll;
}

void InitWindow(gpointer, gpointer) {}  // AtkWindow has signals only

// One GType per set of interfaces, registered when first needed.
GType TypeFor(unsigned interfaces) {
  // GObject refuses a second registration under the same name, so the type is remembered by its
  // interface mask.
  static std::map<unsigned, GType> types;
  if (auto found = types.find(interfaces); found != types.end()) return found->second;
  GTypeInfo info{};
  // No virtual methods are added, so the class keeps AtkObject's size; the instance is larger to
  // make room for Node.
  info.class_size = sizeof(AtkObjectClass);
  info.class_init = InitObjectClass;
  info.instance_size = sizeof(TPeerObject);
  // The mask makes the name unique per interface set: a mask of 3 gives "DornvexAccessible3".
  const std::string name = "DornvexAccessible" + std::to_string(interfaces);
  const GType type = Api->g_type_register_static(Api->atk_object_get_type(), name.c_str(), &info,
                                                 static_cast<GTypeFlags>(0));
  // Interfaces are added before the type's first object is made, because GObject takes no more
  // once the class is initialised.
  const auto add = [type](GType interface, GInterfaceInitFunc init) {
    GInterfaceInfo added{};
    added.interface_init = init;
    Api->g_type_add_interface_static(type, interface, &added);
  };
  add(Api->atk_component_get_type(), InitComponent);
  if (interfaces & ActionInterface) add(Api->atk_action_get_type(), InitAction);
  if (interfaces & SelectionInterface) add(Api->atk_selection_get_type(), InitSelection);
  if (interfaces & WindowInterface) add(Api->atk_window_get_type(), InitWindow);
  types.emplace(interfaces, type);
  return type;
}

// ---- AtkUtil --------------------------------------------------------------------------------
// The bridge's listeners, as emission hooks on the signals it names ("Gtk:AtkObject:state-change":
// a toolkit, a type, a signal). The old two-part names ("window:create") are refused, so the
// bridge listens to AtkWindow's signals instead.
std::map<guint, std::pair<guint, gulong>>& Listeners() {
  static std::map<guint, std::pair<guint, gulong>> listeners;
  return listeners;
}

guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
  // "Gtk:AtkObject:state-change" gives the type in parts[1] and the signal in parts[2]. The
  // toolkit part must be present but is not compared. The holder below frees the array on every
  // return path.
  gchar** parts = Api->g_strsplit(eventType, ":", 3);
  const auto freeParts = [](gchar** strings) { Api->g_strfreev(strings); };
  const std::unique_ptr<gchar*, decltype(freeParts)> held(parts, freeParts);
  if (!parts || !parts[0] || !parts[1] || !parts[2]) return 0;
  const GType type = Api->g_type_from_name(parts[1]);
  if (!type) return 0;
  // Signals are registered when their class or interface is first initialised, so it has to be
  // referenced before the lookup, which could otherwise return 0.
  if (Api->g_type_fundamental(type) == G_TYPE_INTERFACE) {
    Api->g_type_default_interface_ref(type);  // kept: the signal lives with the interface
  } else {
    Api->g_type_class_ref(type);
  }
  const guint signal = Api->g_signal_lookup(parts[2], type);
  if (!signal) return 0;
  // A detail of 0 hooks the signal whatever its detail, so one listener hears state changes of
  // every kind.
  const gulong hook = Api->g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
  static guint lastId = 0;
  // Ids start at 1, leaving 0 to mean that the listener was refused. Removing a hook takes both
  // the signal and the hook id, so the pair is stored.
  Listeners().emplace(++lastId, std::make_pair(signal, hook));
  return lastId;
}

void RemoveGlobalEventListener(guint id) {
  const auto found = Listeners().find(id);
  if (found == Listeners().end()) return;
  Api->g_signal_remove_emission_hook(found->second.first, found->second.second);
  Listeners().erase(found);
}

AtkObject* GetRoot() {
  return Root ? Root->Object() : nullptr;
}

const gchar* GetToolkitName() {
  return ToolkitName;
}

const gchar* GetToolkitVersion() {
  return "1.3";
}

}  // namespace

const TAtkApi& Atk() {
  // Valid only after UseAtk; there is no check for null.
  return *Api;
}

std::uint64_t StateBits(const std::vector<AtkStateType>& states) {
  std::uint64_t bits = 0;
  // State 5 sets bit 5, adding 32, and a repeated state changes nothing. The mask keeps the shift
  // below 64, beyond which it would be undefined.
  for (AtkStateType state : states) bits |= std::uint64_t{1} << (static_cast<unsigned>(state) & 63);
  return bits;
}

TAccessibleNode::TAccessibleNode(TAccessibleNode* parent, unsigned interfaces)
    : FParent(parent),
      FObject(static_cast<AtkObject*>(Api->g_object_new(TypeFor(interfaces), nullptr))) {
  // The node owns the reference g_object_new returned, and this link lets the callbacks reach it.
  // GObject zero-fills the instance, so until here NodeOf gives nullptr.
  reinterpret_cast<TPeerObject*>(FObject)->Node = this;
}

TAccessibleNode::~TAccessibleNode() {
  // Cut the link before notifying: the derived part of the node is already destroyed, and a
  // listener that asks back must get the defunct answers instead of a call into it. The bridge may
  // hold its own reference, so the object can live on after the unref.
  reinterpret_cast<TPeerObject*>(FObject)->Node = nullptr;
  Api->atk_object_notify_state_change(FObject, ATK_STATE_DEFUNCT, true);
  Api->g_object_unref(FObject);
}

void InstallAtkUtil(TAccessibleNode& root, const char* toolkitName) {
  Root = &root;
  ToolkitName = toolkitName;
  // The class reference is never released, so the overrides stay in place. This runs before the
  // bridge starts, so that its listeners and its request for the root arrive here.
  auto* util = static_cast<AtkUtilClass*>(Api->g_type_class_ref(Api->atk_util_get_type()));
  util->add_global_event_listener = AddGlobalEventListener;
  util->remove_global_event_listener = RemoveGlobalEventListener;
  util->get_root = GetRoot;
  util->get_toolkit_name = GetToolkitName;
  util->get_toolkit_version = GetToolkitVersion;
}

void UseAtk(const TAtkApi& api) {
  // Keeps the address, not a copy. LoadAtk's table is static and so lasts long enough.
  Api = &api;
}
