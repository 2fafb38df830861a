#pragma once
// The accessible objects ATK hands the AT-SPI bridge: one GObject per node of the window's
// accessible tree, derived from AtkObject, whose every answer is the node's (a C++ object the
// FLTK side makes, Accessibility.cpp). A node going away leaves its object defunct, since the
// bridge and a client may still hold it.
//
// Everything here runs on the program's one thread, from the event loop, once LoadAtk() has
// given the functions.

#include <cstdint>
#include <string>
#include <vector>

#include "fltk/accessibility/AtkLibraries.h"

class TAccessibleNode;

// What ATK interfaces an object has besides AtkObject and AtkComponent.
enum TAtkInterfaces : unsigned {
  NoMoreInterfaces = 0,
  ActionInterface = 1,
  SelectionInterface = 2,
  WindowInterface = 4,
};

struct TExtents {
  int X = 0, Y = 0, Width = 0, Height = 0;  // on the screen
};

class TAccessibleNode {
 public:
  TAccessibleNode(TAccessibleNode* parent, unsigned interfaces);
  TAccessibleNode(const TAccessibleNode&) = delete;
  TAccessibleNode& operator=(const TAccessibleNode&) = delete;
  virtual ~TAccessibleNode();

  AtkObject* Object() const { return FObject; }
  TAccessibleNode* Parent() const { return FParent; }

  virtual AtkRole Role() const = 0;
  virtual std::string Name() const { return {}; }
  virtual std::vector<TAccessibleNode*> Children() const { return {}; }
  virtual std::vector<AtkStateType> States() const = 0;
  virtual TExtents Extents() const { return {}; }
  virtual bool GrabFocus() { return false; }

  // AtkAction: action names are ATK's usual ones ("click", "press").
  virtual std::vector<std::string> Actions() const { return {}; }
  virtual std::string KeyBinding(int /*action*/) const { return {}; }
  virtual bool DoAction(int /*action*/) { return false; }

  // AtkSelection, by index among the selectable objects (the items).
  virtual std::vector<TAccessibleNode*> Selectable() const { return {}; }
  virtual int SelectedIndex() const { return -1; }
  virtual bool Select(int /*index*/) { return false; }

  // What was last told a client, for the changes the event loop announces.
  std::uint64_t AnnouncedStates = 0;
  std::string AnnouncedName;
  int AnnouncedSelection = -1;
  // Strings ATK hands out as const char*: they must live until asked again.
  std::string HeldName;
  std::vector<std::string> HeldStrings;

 private:
  TAccessibleNode* FParent;
  AtkObject* FObject;
};

// A bit per state, for comparing what a node shows with what was announced.
std::uint64_t StateBits(const std::vector<AtkStateType>& states);

// The functions loaded for the objects (LoadAtk()); first of all.
void UseAtk(const TAtkApi& api);
const TAtkApi& Atk();

// Makes the util class answer for the program: its root, the toolkit's name, and the event
// listeners the bridge registers (emission hooks on ATK's signals). Once, before the bridge
// starts; root must outlive the bridge.
void InstallAtkUtil(TAccessibleNode& root, const char* toolkitName);
