// The classic widgets, driven through FLTK's own event entry points. Tests without "X" in
// the suite name call the widgets' handlers directly and need no display; the X tests show
// real windows and are skipped when no X server can be reached.

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MachineNeeds.h"
#include "MainFormLayout.h"
#include "TestDisplay.h"
#include "fltk/DisplayScale.h"
#include "fltk/classic/ClassicLook.h"
#include "fltk/classic/DropDownList.h"
#include "fltk/classic/MessageDialog.h"
#include "fltk/classic/PushButton.h"

namespace {

// Feeds key and mouse events to the classic button, drop-down list and message box, and counts the
// callbacks that come back. SetKeyEvent first writes FLTK's static event fields, since handlers
// read the key from there and not from an argument. SendTo then calls one widget's handler
// directly, while Dispatch goes through Fl::handle() with a shown window, so a widget's own answer
// and FLTK's routing are tested apart. The drawing scale is shared by the whole process, so tests
// that change it set it back to 1.0 at the end.
struct TEvent {
  int Type;  // FL_KEYBOARD, FL_KEYUP or FL_SHORTCUT
  int Key;
  int State = 0;
};

// Outlives SetKeyEvent because Fl::e_text keeps only a pointer to it, which handlers read after
// that function has returned.
char EventText[8];

// Fills FLTK's event state as the X event reader would for a key with this keysym.
void SetKeyEvent(int type, int key, int state) {
  Fl::e_number = type;
  Fl::e_keysym = key;
  Fl::e_state = state;
  // A key carries text only from space to '~' and without Alt, Ctrl or Meta: 'b' gives "b" with
  // length 1, Alt+'b' gives an empty text with length 0. Shift does not suppress the text, nor
  // does it turn the letter into a capital.
  const bool printable = key >= ' ' && key < 0x7f && !(state & (FL_ALT | FL_CTRL | FL_META));
  EventText[0] = printable ? static_cast<char>(key) : '\0';
  EventText[1] = '\0';
  Fl::e_text = EventText;
  Fl::e_length = printable ? 1 : 0;
}

// Returns the handler's own answer, 1 for an event it used and 0 for one it left to others. No
// window or focus is involved, which is why these tests run without a display.
int SendTo(Fl_Widget& widget, const TEvent& event) {
  SetKeyEvent(event.Type, event.Key, event.State);
  return widget.handle(event.Type);
}

// Through Fl::handle(), so focus, grab and shortcut routing take part as for real input.
int Dispatch(Fl_Window& window, int type, int key, int state = 0) {
  // For a key press, Fl::handle() tries the grabbing window, or else the focused widget and its
  // parents, and offers what they refuse again as FL_SHORTCUT.
  SetKeyEvent(type, key, state);
  return Fl::handle(type, &window);
}

// Has the signature of an FLTK callback. The user data must point to an int that lives as long as
// the widget may call back.
void Count(Fl_Widget*, void* counter) {
  ++*static_cast<int*>(counter);
}

// The order matters to the letter tests: "a" begins items 0 and 4, "b" items 1 and 2, and the
// capital in "Banana" shows that case is ignored. Ten items are also more than the eight rows of
// the dropped list.
const std::vector<std::string> Fruits = {"apple", "Banana", "blueberry", "cherry", "avocado",
                                         "date",  "elder",  "fig",       "grape",  "kiwi"};

// The list has no parent window and belongs to the caller. A selected value of -1 leaves it
// without a choice.
std::unique_ptr<TDropDownList> MakeFruitList(int selected) {
  auto list = std::make_unique<TDropDownList>(0, 0, 117, 21);
  for (const std::string& fruit : Fruits) list->Add(fruit);
  list->ItemHeight(13);
  list->DropDownCount(8);
  list->ItemIndex(selected);
  return list;
}

}  // namespace

// UnderlinedAt is an index into Shown, not into Caption, and -1 when nothing is underlined.
// Mnemonic is in lower case, or 0 when there is none.
struct TMnemonicCase {
  const char* Caption;
  const char* Shown;
  int UnderlinedAt;
  char Mnemonic;
};

TEST(ClassicLook, ParsesMnemonicCaptions) {
  // A doubled ampersand becomes one literal character, so in "Save & Quit" the Q is at index 7.
  // With two markers, as in "A&B&C", the first one decides and the second is merely dropped.
  const TMnemonicCase cases[] = {
      {"&Patch", "Patch", 0, 'p'},      {"Save && &Quit", "Save & Quit", 7, 'q'},
      {"Plain", "Plain", -1, 0},        {"&&", "&", -1, 0},
      {"Trailing&", "Trailing", -1, 0}, {"&1024", "1024", 0, '1'},
      {"A&B&C", "ABC", 1, 'b'},         {"", "", -1, 0},
  };
  for (const TMnemonicCase& c : cases) {
    const classic::TMnemonicText parsed = classic::ParseMnemonic(c.Caption);
    EXPECT_EQ(parsed.Text, c.Shown) << c.Caption;
    EXPECT_EQ(parsed.UnderlinedAt, c.UnderlinedAt) << c.Caption;
    EXPECT_EQ(classic::MnemonicOf(c.Caption), c.Mnemonic) << c.Caption;
  }
}

struct TScaleCase {
  double DesktopScale;
  int Factor;
};

// The nearest whole factor, halves up, never below 1.
TEST(ClassicLook, DrawsAtTheNearestWholeFactor) {
  const TScaleCase cases[] = {{1.0, 1}, {1.25, 1}, {1.49, 1}, {1.5, 2},  {1.75, 2}, {2.0, 2},
                              {2.5, 3}, {3.0, 3},  {0.75, 1}, {0.25, 1}, {0.0, 1},  {-2.0, 1}};
  for (const TScaleCase& c : cases) {
    scale::SetScale(c.DesktopScale);
    EXPECT_EQ(scale::Factor(), c.Factor) << c.DesktopScale;
    EXPECT_EQ(scale::Px(75), 75 * c.Factor) << c.DesktopScale;
  }
  scale::SetScale(1.0);
}

TEST(ClassicLook, TellsListenersOfAChangedFactorOnly) {
  scale::SetScale(1.0);
  int told = 0;
  {
    const scale::TScaleListener listener([&] { ++told; });
    scale::SetScale(1.25);  // still 1x
    EXPECT_EQ(told, 0);
    scale::SetScale(2.0);
    EXPECT_EQ(told, 1);
    scale::SetScale(1.75);  // still 2x
    EXPECT_EQ(told, 1);
    scale::SetScale(1.0);
    EXPECT_EQ(told, 2);
  }
  scale::SetScale(3.0);  // the listener has gone
  EXPECT_EQ(told, 2);
  scale::SetScale(1.0);
}

struct TButtonCase {
  const char* Name;
  std::vector<TEvent> Events;
  int Presses;
};

TEST(PushButton, PressesOnItsKeys) {
  // Space presses on release, so Esc in between can still cancel it, whereas Enter presses at
  // once. As a shortcut the letter needs Alt; adding Shift does no harm, but Ctrl does not stand
  // in for Alt.
  const TButtonCase cases[] = {
      {"space pressed and released", {{FL_KEYBOARD, ' '}, {FL_KEYUP, ' '}}, 1},
      {"space still held", {{FL_KEYBOARD, ' '}}, 0},
      {"space cancelled by Esc",
       {{FL_KEYBOARD, ' '}, {FL_KEYBOARD, FL_Escape}, {FL_KEYUP, ' '}},
       0},
      {"Enter", {{FL_KEYBOARD, FL_Enter}}, 1},
      {"keypad Enter", {{FL_KEYBOARD, FL_KP_Enter}}, 1},
      {"Alt+P", {{FL_SHORTCUT, 'p', FL_ALT}}, 1},
      {"Alt+Shift+P", {{FL_SHORTCUT, 'p', FL_ALT | FL_SHIFT}}, 1},
      {"Alt+Q", {{FL_SHORTCUT, 'q', FL_ALT}}, 0},
      {"Ctrl+P", {{FL_SHORTCUT, 'p', FL_CTRL}}, 0},
      {"bare P with no button focused", {{FL_SHORTCUT, 'p'}}, 0},
      {"Alt+Enter is not Enter", {{FL_KEYBOARD, FL_Enter, FL_ALT}}, 0},
  };
  for (const TButtonCase& c : cases) {
    // Each case gets a new button, so a space left held in one case cannot count as a press in the
    // next.
    TPushButton button(0, 0, 75, 25, "&Patch");
    int presses = 0;
    button.callback(Count, &presses);
    for (const TEvent& event : c.Events) SendTo(button, event);
    EXPECT_EQ(presses, c.Presses) << c.Name;
  }
}

TEST(PushButton, CaptionSetsTheMnemonic) {
  TPushButton button(0, 0, 75, 25, "OK");
  EXPECT_EQ(button.Mnemonic(), 0);
  button.Caption("Apply && &Close");
  EXPECT_EQ(button.Mnemonic(), 'c');
}

struct TListKeyCase {
  int Start;
  TEvent Key;
  int Expected;
};

TEST(DropDownList, KeysMoveTheChoiceWhileClosed) {
  // A page is seven items, one less than the eight rows: 0 goes to 7, 8 to 1, and 5 stops at the
  // last item, 9. A letter search starts after the current item and wraps round, so "b" goes from
  // 1 to 2 and from 2 back to 1; a letter without a match leaves the choice alone.
  const TListKeyCase cases[] = {
      {-1, {FL_KEYBOARD, FL_Down}, 0},     {0, {FL_KEYBOARD, FL_Down}, 1},
      {0, {FL_KEYBOARD, FL_Up}, 0},        {3, {FL_KEYBOARD, FL_Up}, 2},
      {2, {FL_KEYBOARD, FL_Right}, 3},     {2, {FL_KEYBOARD, FL_Left}, 1},
      {9, {FL_KEYBOARD, FL_Down}, 9},      {0, {FL_KEYBOARD, FL_End}, 9},
      {5, {FL_KEYBOARD, FL_Home}, 0},      {0, {FL_KEYBOARD, FL_Page_Down}, 7},
      {5, {FL_KEYBOARD, FL_Page_Down}, 9}, {8, {FL_KEYBOARD, FL_Page_Up}, 1},
      {0, {FL_KEYBOARD, 'b'}, 1},          {1, {FL_KEYBOARD, 'b'}, 2},
      {2, {FL_KEYBOARD, 'b'}, 1},          {0, {FL_KEYBOARD, 'a'}, 4},
      {4, {FL_KEYBOARD, 'a'}, 0},          {-1, {FL_KEYBOARD, 'k'}, 9},
      {3, {FL_KEYBOARD, 'z'}, 3},
  };
  for (const TListKeyCase& c : cases) {
    auto list = MakeFruitList(c.Start);
    int changes = 0;
    list->callback(Count, &changes);
    // The key counts as used even when the choice cannot move, as with Up on item 0.
    EXPECT_EQ(SendTo(*list, c.Key), 1) << "from " << c.Start << " key " << c.Key.Key;
    EXPECT_EQ(list->ItemIndex(), c.Expected) << "from " << c.Start << " key " << c.Key.Key;
    EXPECT_EQ(list->Text(), Fruits[c.Expected]);
    // The callback runs once for a real change and not at all when the choice stays where it was.
    EXPECT_EQ(changes, c.Expected == c.Start ? 0 : 1) << "from " << c.Start << " key " << c.Key.Key;
  }
}

TEST(DropDownList, LeavesAltLettersToTheButtons) {
  auto list = MakeFruitList(0);
  int changes = 0;
  list->callback(Count, &changes);
  // Refusing the key is what lets FLTK pass it on: Alt+letter to a button's mnemonic, Tab to focus
  // navigation.
  EXPECT_EQ(SendTo(*list, {FL_KEYBOARD, 'b', FL_ALT}), 0);
  EXPECT_EQ(SendTo(*list, {FL_KEYBOARD, FL_Tab}), 0);
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_EQ(changes, 0);
}

TEST(DropDownList, ChoiceFromCodeIsCheckedAndSilent) {
  auto list = MakeFruitList(-1);
  int changes = 0;
  list->callback(Count, &changes);
  EXPECT_EQ(list->Text(), "");
  list->ItemIndex(3);
  EXPECT_EQ(list->Text(), "cherry");
  // An index past the end clears the choice; it is neither clamped to the last item nor ignored,
  // which would have left "cherry".
  list->ItemIndex(99);
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Text(), "");
  list->ItemIndex(2);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
  // An empty list refuses the key, unlike a filled one, which takes it even at its ends.
  EXPECT_EQ(SendTo(*list, {FL_KEYBOARD, FL_Down}), 0);
  EXPECT_EQ(changes, 0);
}

// A form like the program's: list and button in a shown window, the button focused.
class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DORNVEX_NEED(HaveDisplay(), "an X display");
    scale::SetScale(1.0);
    classic::ChooseUiFont();
    const TFormModel& form = MainFormModel();
    const TControlModel &button = MainFormControl("Button1"), &list = MainFormControl("ComboBox1");
    FForm =
        std::make_unique<Fl_Double_Window>(100, 100, form.ClientWidth, form.ClientHeight, "form");
    FButton = new TPushButton(button.Left, button.Top, button.Width, button.Height, "&Patch");
    FList = new TDropDownList(list.Left, list.Top, list.Width, list.Height);
    for (const std::string& fruit : Fruits) FList->Add(fruit);
    FList->ItemIndex(0);
    FForm->end();
    FButton->callback(Count, &FPresses);
    FList->callback(Count, &FChanges);
    FForm->show();
    Fl::check();
  }
  void TearDown() override {
    if (FForm) FForm->hide();
    FForm.reset();
    Fl::check();
    scale::SetScale(1.0);
  }

  // The form laid out at a whole factor, as the program places its controls.
  void LayOutAt(int factor) {
    scale::SetScale(factor);
    const TFormModel& form = MainFormModel();
    const TControlModel &button = MainFormControl("Button1"), &list = MainFormControl("ComboBox1");
    using scale::Px;
    FForm->resizable(nullptr);
    FForm->size(Px(form.ClientWidth), Px(form.ClientHeight));
    FButton->resize(Px(button.Left), Px(button.Top), Px(button.Width), Px(button.Height));
    FList->resize(Px(list.Left), Px(list.Top), Px(list.Width), Px(list.Height));
    Fl::check();
  }

  // Owns the form and, through it, the two controls; FButton and FList are plain pointers that end
  // with it.
  std::unique_ptr<Fl_Double_Window> FForm;
  TPushButton* FButton = nullptr;
  TDropDownList* FList = nullptr;
  int FPresses = 0;
  int FChanges = 0;
};

TEST_F(WidgetsTest, AltMnemonicPressesTheButtonWithoutMovingFocus) {
  ASSERT_TRUE(FList->take_focus());
  // The focused list refuses Alt+P, so Fl::handle() offers it again as a shortcut, which the
  // button takes.
  Dispatch(*FForm, FL_KEYBOARD, 'p', FL_ALT);
  EXPECT_EQ(FPresses, 1);
  EXPECT_EQ(Fl::focus(), FList);
  // Without Alt the letter belongs to the list.
  Dispatch(*FForm, FL_KEYBOARD, 'p');
  EXPECT_EQ(FPresses, 1);
}

TEST_F(WidgetsTest, BareMnemonicPressesWhileAButtonHasTheFocus) {
  ASSERT_TRUE(FButton->take_focus());
  // The bare letter is enough here because the focus is on a button; with the focus on the list
  // the same key presses nothing.
  Dispatch(*FForm, FL_KEYBOARD, 'p');
  EXPECT_EQ(FPresses, 1);
}

TEST_F(WidgetsTest, DroppedListSitsBelowAndHoldsTheGrab) {
  ASSERT_TRUE(FList->take_focus());
  Dispatch(*FForm, FL_KEYBOARD, FL_Down, FL_ALT);
  ASSERT_TRUE(FList->DroppedDown());
  // While the list is open its popup window holds the grab, which gives the tests their only
  // handle on it.
  Fl_Window* popup = Fl::grab();
  ASSERT_NE(popup, nullptr);
  EXPECT_NE(popup, FForm.get());
  // The popup is placed in screen coordinates, while the list's position is relative to the form,
  // hence the sum.
  EXPECT_EQ(popup->x(), FForm->x() + FList->x());
  EXPECT_EQ(popup->y(), FForm->y() + FList->y() + FList->h());
  EXPECT_EQ(popup->w(), FList->w());
  // Eight rows of 13 px and a 1 px frame above and below make 106 px; the other two fruits have to
  // be scrolled to.
  EXPECT_EQ(popup->h(), 8 * 13 + 2);
  // Although sent to the form, the key reaches the popup, because Fl::handle() gives keys to the
  // grabbing window first.
  Dispatch(*FForm, FL_KEYBOARD, FL_Escape);
  EXPECT_FALSE(FList->DroppedDown());
  EXPECT_EQ(Fl::grab(), nullptr);
}

struct TDroppedCase {
  const char* Name;
  std::vector<TEvent> Keys;  // after the list is dropped with F4
  int Expected;
};

TEST_F(WidgetsTest, DroppedListPicksOrCancels) {
  // Each case starts at item 0. Enter, F4 and Alt+Up all keep the row reached, and only Esc
  // returns to the old choice.
  const TDroppedCase cases[] = {
      {"Down Down Enter",
       {{FL_KEYBOARD, FL_Down}, {FL_KEYBOARD, FL_Down}, {FL_KEYBOARD, FL_Enter}},
       2},
      {"Down Esc", {{FL_KEYBOARD, FL_Down}, {FL_KEYBOARD, FL_Escape}}, 0},
      {"End F4", {{FL_KEYBOARD, FL_End}, {FL_KEYBOARD, FL_F + 4}}, 9},
      {"letter Alt+Up", {{FL_KEYBOARD, 'c'}, {FL_KEYBOARD, FL_Up, FL_ALT}}, 3},
  };
  for (const TDroppedCase& c : cases) {
    FList->ItemIndex(0);
    FChanges = 0;
    ASSERT_TRUE(FList->take_focus());
    Dispatch(*FForm, FL_KEYBOARD, FL_F + 4);
    ASSERT_TRUE(FList->DroppedDown()) << c.Name;
    for (const TEvent& key : c.Keys) Dispatch(*FForm, key.Type, key.Key, key.State);
    EXPECT_FALSE(FList->DroppedDown()) << c.Name;
    EXPECT_EQ(Fl::grab(), nullptr) << c.Name;
    EXPECT_EQ(Fl::focus(), FList) << c.Name;
    EXPECT_EQ(FList->ItemIndex(), c.Expected) << c.Name;
    // Moving through the open list is not reported step by step: two Downs and Enter give one
    // callback, Down and Esc none.
    EXPECT_EQ(FChanges, c.Expected == 0 ? 0 : 1) << c.Name;
  }
}

// The mouse lands where it would at 96 dpi: the window is that picture enlarged, so a click
// inside a row's enlarged block picks that row, and a click a device pixel outside the list's
// edge is outside, at every factor.
TEST_F(WidgetsTest, ClickElsewhereCancelsAndClickOnAnItemPicks) {
  // Set anew by each drop; click measures its window-relative position from this popup.
  Fl_Window* popup = nullptr;
  const auto click = [&](int type, int rootX, int rootY) {
    Fl::e_number = type;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = type == FL_PUSH ? FL_BUTTON1 : 0;
    Fl::e_x_root = rootX, Fl::e_y_root = rootY;
    Fl::e_x = rootX - popup->x(), Fl::e_y = rootY - popup->y();
    Fl::handle(type, popup);
  };
  // F4 toggles the list, so this must be called only while it is closed.
  const auto drop = [&] {
    Dispatch(*FForm, FL_KEYBOARD, FL_F + 4);
    popup = Fl::grab();
    return popup != nullptr;
  };
  for (const int factor : {1, 2, 3}) {
    SCOPED_TRACE(factor);
    LayOutAt(factor);
    FList->ItemIndex(0);
    FChanges = 0;
    ASSERT_TRUE(FList->take_focus());
    ASSERT_TRUE(drop());
    EXPECT_EQ(popup->h(), factor * (8 * 13 + 2));
    click(FL_PUSH, popup->x() + popup->w() + 50, popup->y() - 50);
    EXPECT_FALSE(FList->DroppedDown());
    EXPECT_EQ(Fl::grab(), nullptr);
    EXPECT_EQ(FChanges, 0);

    ASSERT_TRUE(drop());
    click(FL_PUSH, popup->x() - 1, popup->y() + popup->h() / 2);  // just left of the frame
    EXPECT_FALSE(FList->DroppedDown());
    EXPECT_EQ(FChanges, 0);

    // The fourth row's last device line, and the fifth's first.
    const int fifthRowTop = factor * (1 + 4 * 13);
    for (const auto& [y, item] : {std::pair{fifthRowTop - 1, "cherry"}, {fifthRowTop, "avocado"}}) {
      // Going back to item 0 makes each pick a real change, so exactly one callback is due.
      FList->ItemIndex(0);
      FChanges = 0;
      ASSERT_TRUE(drop());
      click(FL_PUSH, popup->x() + factor * 20, popup->y() + y);
      click(FL_RELEASE, popup->x() + factor * 20, popup->y() + y);
      EXPECT_FALSE(FList->DroppedDown());
      EXPECT_EQ(FList->Text(), item);
      EXPECT_EQ(FChanges, 1);
    }
  }
}

TEST_F(WidgetsTest, DestroyingOrHidingTheListReleasesTheGrab) {
  ASSERT_TRUE(FList->take_focus());
  Dispatch(*FForm, FL_KEYBOARD, FL_Down, FL_ALT);
  ASSERT_NE(Fl::grab(), nullptr);
  // The form is hidden with its list still open; a grab that remained would keep sending input to
  // the popup.
  FForm->hide();
  EXPECT_EQ(Fl::grab(), nullptr);
  EXPECT_FALSE(FList->DroppedDown());

  FForm->show();
  ASSERT_TRUE(FList->take_focus());
  Dispatch(*FForm, FL_KEYBOARD, FL_Down, FL_ALT);
  ASSERT_NE(Fl::grab(), nullptr);
  // This time the list itself goes while dropped. It leaves the form before being deleted, and
  // FList is cleared so that no stale pointer remains.
  FForm->remove(FList);
  delete FList;
  FList = nullptr;
  EXPECT_EQ(Fl::grab(), nullptr);
}

// A record taken while the box is open and checked after RunMessageDialog has returned. The
// defaults make a box that was never seen fail the checks.
struct TDialogSeen {
  std::string Label;
  std::string FocusCaption;
  int CentreX = 0, CentreY = 0;
  bool Shown = false;
};

struct TDismissal {
  const char* Name;
  std::vector<TEvent> Keys;
};

TEST_F(WidgetsTest, MessageDialogIsCentredFocusedAndDismissedByKeys) {
  const TDismissal dismissals[] = {
      {"Enter", {{FL_KEYBOARD, FL_Enter}}},
      {"Esc", {{FL_KEYBOARD, FL_Escape}}},
      {"Space", {{FL_KEYBOARD, ' '}, {FL_KEYUP, ' '}}},
  };
  for (const TDismissal& dismissal : dismissals) {
    static TDialogSeen seen;
    static const TDismissal* current;
    seen = {};
    current = &dismissal;
    Fl::add_timeout(0.0, [](void*) {
      Fl_Window* dialog = Fl::modal();
      if (!dialog) return;
      seen.Shown = true;
      seen.Label = dialog->label() ? dialog->label() : "";
      if (auto* ok = dynamic_cast<TPushButton*>(Fl::focus())) seen.FocusCaption = ok->Caption();
      seen.CentreX = dialog->x() + dialog->w() / 2;
      seen.CentreY = dialog->y() + dialog->h() / 2;
      for (const TEvent& key : current->Keys) Dispatch(*dialog, key.Type, key.Key, key.State);
    });
    // Guards the loop below should the keys not close the box.
    const Fl_Timeout_Handler guard = [](void*) {
      if (Fl_Window* dialog = Fl::modal()) dialog->hide();
    };
    Fl::add_timeout(10.0, guard);
    RunMessageDialog("Dornvex", "100% done: @C", TBoxIcon::Stop);
    Fl::remove_timeout(guard);
    EXPECT_TRUE(seen.Shown) << dismissal.Name;
    EXPECT_EQ(seen.Label, "Dornvex") << dismissal.Name;
    EXPECT_EQ(seen.FocusCaption, "OK") << dismissal.Name;
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh, seen.CentreX, seen.CentreY);
    EXPECT_NEAR(seen.CentreX, sx + sw / 2, 1) << dismissal.Name;
    EXPECT_NEAR(seen.CentreY, sy + sh / 2, 1) << dismissal.Name;
    EXPECT_EQ(Fl::modal(), nullptr) << dismissal.Name;
  }
}

TEST_F(WidgetsTest, MessageTextBreaksAtNewlinesAndWrapsLongLines) {
  // The width is generous, so only the newlines break the text. A carriage return before one is
  // dropped, and an empty line is kept.
  EXPECT_EQ(WrapMessageText("one\ntwo\r\n\nthree", 1000),
            (std::vector<std::string>{"one", "two", "", "three"}));
  const std::vector<std::string> wrapped = WrapMessageText("alpha beta gamma delta", 60);
  ASSERT_GT(wrapped.size(), 1u);
  std::string joined;
  // Joining the lines with single spaces must give back the input, which proves that no word is
  // lost or split wherever the font makes the breaks fall.
  for (const std::string& line : wrapped) joined += (joined.empty() ? "" : " ") + line;
  EXPECT_EQ(joined, "alpha beta gamma delta");
  // A word wider than the limit is left whole on a line of its own.
  EXPECT_EQ(WrapMessageText("unbreakable", 5), std::vector<std::string>{"unbreakable"});
}
