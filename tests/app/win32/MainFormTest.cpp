// The main window of the Windows program, made as the program makes it (the application object
// creates TForm1 from the form description built into this test), as the system sees it.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <oleacc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileRoutines.h"
#include "MainFormLayout.h"
#include "ResolutionTable.h"
#include "SourceFile.h"
#include "Unit1.h"
#include "WideText.h"
#include "dornvex/gui/Dialogs.h"
#include "dornvex/gui/Forms.h"
#include "media/Jpeg.h"

namespace {

HWND WindowOf(const TForm& form) {
  return reinterpret_cast<HWND>(form.Handle());
}

// The buffer starts zeroed, so a window without text, or a failed call, gives an empty string; a
// text longer than 255 characters is cut there.
std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The name comes back in the case it was registered with, and callers compare it with ==, which is
// case-sensitive. FindWindowExW in SetUp ignores case, so its spellings may differ from the ones
// used with this.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

LONG_PTR StyleOf(HWND window) {
  return GetWindowLongPtrW(window, GWL_STYLE);
}

// A null icon makes GetIconInfo fail and gives 0, so a missing class icon shows up as a wrong
// width in the test. GetIconInfo creates both bitmaps for the caller, who has to delete them; the
// icon itself stays with its owner.
int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  // A monochrome icon has no colour bitmap. Its mask is twice as high as the icon but just as
  // wide, so the width is right from either one.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// The client area as drawn, read back from the screen: 0x00RRGGBB, rows top to bottom.
std::vector<std::uint32_t> ClientPixels(HWND window, int width, int height) {
  // RDW_UPDATENOW paints before the call returns, and RDW_ALLCHILDREN includes the controls, which
  // are windows of their own. Without it the copy below could catch a stale or half-drawn window.
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, so pixel (x, y) is at y * width + x. At 32 bits
  // a pixel the rows need no padding.
  info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  // Copied out while the bitmap lives: bits points into memory that belongs to the DIB section and
  // goes with DeleteObject.
  std::vector<std::uint32_t> pixels(static_cast<const std::uint32_t*>(bits),
                                    static_cast<const std::uint32_t*>(bits) + width * height);
  // The bitmap has to be out of the device context before it is deleted, since GDI does not delete
  // a selected one.
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  // The top byte of a BI_RGB pixel carries no colour and may hold anything; clearing it lets
  // pixels be compared with == against Rgb's result.
  for (auto& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// A COLORREF is 0x00BBGGRR, the reverse of the order ClientPixels returns: 0x00332211 becomes
// 0x112233.
std::uint32_t Rgb(COLORREF color) {
  return GetRValue(color) << 16 | GetGValue(color) << 8 | GetBValue(color);
}

// What a modal box showed, read from inside its own message loop by a timer, which then
// presses OK.
struct TSeenBox {
  std::wstring Caption, Text;
  bool HasIcon = false;
  HWND Owner = nullptr;
};
// Global because a timer procedure gets no pointer of the caller's. ReadBox appends to it, and the
// test clears it before each click.
std::vector<TSeenBox> seenBoxes;

// Only ever sets the flag, so the caller must start it at false. The static control's type is a
// number in the low style bits, not a flag, hence the comparison under SS_TYPEMASK.
BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  if (ClassOf(child) == L"Static" && (StyleOf(child) & SS_TYPEMASK) == SS_ICON &&
      IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0)) {
    *reinterpret_cast<bool*>(found) = true;
  }
  return TRUE;
}

// Returning TRUE passes over windows that are not visible dialog boxes; FALSE ends the enumeration
// after the first box has been read and answered.
BOOL CALLBACK ReadBox(HWND window, LPARAM) {
  if (ClassOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  TSeenBox box{TextOf(window), {}, false, GetWindow(window, GW_OWNER)};
  wchar_t text[256] = {};
  GetDlgItemTextW(window, 0xFFFF, text, 256);  // the message's static text
  box.Text = text;
  EnumChildWindows(window, FindIcon, reinterpret_cast<LPARAM>(&box.HasIcon));
  seenBoxes.push_back(box);
  // Posted, not sent: the box handles its OK in its own loop after this callback has returned, so
  // it is not closed in the middle of the enumeration.
  PostMessageW(window, WM_COMMAND, IDOK, 0);
  return FALSE;
}

// Runs from whichever message loop of this thread dispatches the timer, the modal box's included.
// Only this thread's windows are enumerated, so boxes of other programs are left alone.
void CALLBACK CloseBoxes(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), ReadBox, 0);
}

// All tests share one form, made once for the suite, so whatever a test changes has to be put
// back. TearDown does this for the click handler, the selection and the focus; anything else is up
// to the test itself.
class MainFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Application->Initialize();
    Application->Title = "Dornvex";
    Application->CreateForm(Form1);
    Application->ProcessMessages();
  }

  void SetUp() override {
    // The controls are looked up by window class among the form's direct children, not through its
    // members, so the tests examine what the system really has. The handles are found again for
    // each test.
    Window = WindowOf(*Form1);
    ASSERT_NE(Window, nullptr);
    Button = FindWindowExW(Window, nullptr, L"BUTTON", nullptr);
    List = FindWindowExW(Window, nullptr, L"COMBOBOX", nullptr);
    Picture = FindWindowExW(Window, nullptr, L"TImage", nullptr);
    ASSERT_TRUE(Button && List && Picture);
    SavedOnClick = Form1->Button1->OnClick;
  }
  // The real handler returns first. The messages that the selection and focus changes leave behind
  // are then handled here, not in the next test.
  void TearDown() override {
    Form1->Button1->OnClick = SavedOnClick;
    Form1->ComboBox1->ItemIndex(0);
    Form1->Button1->SetFocus();
    Application->ProcessMessages();
  }

  // A key as the keyboard delivers it to the focused control, through the program's loop.
  static void Key(UINT message, WPARAM key, LPARAM flags = 1) {
    // Posted so that the message passes through the loop, where dialog keys such as Tab are
    // handled; a sent one would go straight to the control's window procedure. The focus is read
    // at each call, so a key after Tab reaches the newly focused control.
    PostMessageW(GetFocus(), message, key, flags);
    Application->ProcessMessages();
  }
  static void Press(WPARAM key) {
    Key(WM_KEYDOWN, key);
    // A key-up carries repeat count 1, bit 30 (the key was down) and bit 31 (it is being
    // released): 0xC0000001.
    Key(WM_KEYUP, key, 1 | 3u << 30);
  }

  HWND Window = nullptr, Button = nullptr, List = nullptr, Picture = nullptr;
  TNotifyEvent SavedOnClick;
};

TEST_F(MainFormTest, AFixedFrameAroundTheDesignedClientAreaCentredOnTheWorkArea) {
  EXPECT_EQ(TextOf(Window), L"KVZ:RD v1.0");
  const LONG_PTR style = StyleOf(Window);
  // The mask also names bits that must be off: WS_POPUP, WS_MAXIMIZEBOX and WS_THICKFRAME.
  // WS_OVERLAPPED is zero and only documents the kind of window.
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                     WS_THICKFRAME | WS_VISIBLE),
            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
  RECT client{};
  GetClientRect(Window, &client);
  EXPECT_EQ(client.right, MainFormModel().ClientWidth);
  EXPECT_EQ(client.bottom, MainFormModel().ClientHeight);
  EXPECT_EQ(Form1->ClientWidth(), MainFormModel().ClientWidth);
  EXPECT_EQ(Form1->ClientHeight(), MainFormModel().ClientHeight);

  RECT work{}, frame{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(Window, &frame);
  // An odd number of spare pixels cannot be halved: 801 leaves 400 on one side and 401 on the
  // other.
  EXPECT_NEAR(frame.left - work.left, work.right - frame.right, 1);
  EXPECT_NEAR(frame.top - work.top, work.bottom - frame.bottom, 1);

  // The class carries the program icon, big and small.
  const auto big = reinterpret_cast<HICON>(GetClassLongPtrW(Window, GCLP_HICON));
  const auto small = reinterpret_cast<HICON>(GetClassLongPtrW(Window, GCLP_HICONSM));
  EXPECT_EQ(IconWidth(big), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(IconWidth(small), GetSystemMetrics(SM_CXSMICON));
}

TEST_F(MainFormTest, TheTaskbarButtonIsTheApplicationWindowCaptionedWithTheTitle) {
  // The system gives a taskbar button to a visible window that has no owner and is not a tool
  // window. The checks below establish each of these for the form's owner, and its zero size keeps
  // it from being seen on the desktop.
  HWND owner = GetWindow(Window, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(TextOf(owner), L"Dornvex");
  EXPECT_TRUE(IsWindowVisible(owner));
  EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);
  EXPECT_FALSE(GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT frame{};
  GetWindowRect(owner, &frame);
  EXPECT_EQ(frame.right - frame.left, 0);
  EXPECT_EQ(frame.bottom - frame.top, 0);
  EXPECT_NE(GetClassLongPtrW(owner, GCLP_HICON), 0u);
}

TEST_F(MainFormTest, TheSystemsOwnControlsInMsSansSerif) {
  struct TExpected {
    const TControl* Control;
    HWND Window;
  };
  const TExpected controls[] = {
      {Form1->Image1, Picture},
      {Form1->Button1, Button},
      {Form1->ComboBox1, List},
  };
  for (const TExpected& expected : controls) {
    SCOPED_TRACE(expected.Control->Name());
    RECT bounds{};
    GetWindowRect(expected.Window, &bounds);
    // A null source window means screen coordinates. The rectangle is converted as two points,
    // giving the control's place in the form's client area, which is what the design describes.
    MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&bounds), 2);
    const TControlModel& designed = MainFormControl(expected.Control->Name());
    EXPECT_EQ(bounds.left, designed.Left);
    EXPECT_EQ(bounds.top, designed.Top);
    EXPECT_EQ(bounds.right - bounds.left, designed.Width);
    EXPECT_EQ(bounds.bottom - bounds.top, designed.Height);
    EXPECT_EQ(expected.Control->Left(), designed.Left);
    EXPECT_EQ(expected.Control->Height(), designed.Height);
  }

  EXPECT_EQ(TextOf(Button), L"&Patch");
  EXPECT_EQ(StyleOf(Button) & BS_TYPEMASK, BS_DEFPUSHBUTTON);  // focused, so the default
  EXPECT_TRUE(StyleOf(Button) & WS_TABSTOP);
  // The combo box type is a number in the two low bits: 1 simple, 2 drop-down, 3 drop-down list.
  // Testing for a set bit would accept the other two as well.
  EXPECT_EQ(StyleOf(List) & 3, CBS_DROPDOWNLIST);
  EXPECT_TRUE(StyleOf(List) & WS_TABSTOP);
  EXPECT_FALSE(StyleOf(Picture) & WS_TABSTOP);
  EXPECT_EQ(SendMessageW(List, CB_GETITEMHEIGHT, 0, 0), 13);
  // The dropped list: eight items high, scrolling through the rest.
  COMBOBOXINFO parts{};
  // GetComboBoxInfo fails unless the size is filled in beforehand.
  parts.cbSize = sizeof parts;
  ASSERT_TRUE(GetComboBoxInfo(List, &parts));
  EXPECT_TRUE(StyleOf(parts.hwndList) & WS_VSCROLL);
  // Opened only while its rectangle is measured, and closed again so that later focus and key
  // checks meet a closed list.
  SendMessageW(List, CB_SHOWDROPDOWN, TRUE, 0);
  RECT dropped{};
  GetWindowRect(parts.hwndList, &dropped);
  SendMessageW(List, CB_SHOWDROPDOWN, FALSE, 0);
  const TControlModel& field = MainFormControl("ComboBox1");
  EXPECT_EQ(dropped.right - dropped.left, field.Width);
  EXPECT_EQ(dropped.bottom - dropped.top, field.DropDownCount * field.ItemHeight.value() + 2);

  for (HWND control : {Button, List}) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW described{};
    ASSERT_TRUE(GetObjectW(font, sizeof described, &described));
    EXPECT_STREQ(described.lfFaceName, L"MS Sans Serif");
    // A negative height asks for the character height, a positive one for the cell height
    // including internal leading, so the sign matters here.
    EXPECT_EQ(described.lfHeight, -11);
    EXPECT_EQ(described.lfWeight, FW_NORMAL);
    // The face the system really draws with, not a stand-in for a missing one.
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    EXPECT_STREQ(face, L"MS Sans Serif");
  }

  // Tab goes from Patch to the list and back; the picture takes no focus.
  EXPECT_EQ(GetNextDlgTabItem(Window, Button, FALSE), List);
  // The search wraps round at the end, so with two tab stops the one after the list is Patch
  // again.
  EXPECT_EQ(GetNextDlgTabItem(Window, List, FALSE), Button);
  EXPECT_EQ(GetFocus(), Button);
  EXPECT_EQ(Form1->ActiveControl(), Form1->Button1);
}

// What the system's accessibility (Active Accessibility, which screen readers read) says of a
// control's client object: name, value, role and state.
struct TAccessibleControl {
  // Stays false when the window yields no accessible object. The other fields are then empty or
  // zero, so a test checks this one first.
  bool Found = false;
  std::wstring Name, Value;
  long Role = 0, State = 0;
};

// IAccessible's interface id, as oleacc.idl gives it (mingw-w64's IID_IAccessible links to
// another id).
constexpr GUID AccessibleId = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

TAccessibleControl AccessibleOf(HWND window) {
  TAccessibleControl seen;
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), AccessibleId,
                                        reinterpret_cast<void**>(&accessible))) ||
      !accessible)
    return seen;
  seen.Found = true;
  // CHILDID_SELF asks about the object itself and not one of its children; every query below
  // passes it.
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  // The getters for name and value have the same signature, so one loop calls both through member
  // pointers. A failed call or a null string leaves the field empty. The next loop does the same
  // for the numbers.
  for (auto [get, into] : {std::pair{&IAccessible::get_accName, &seen.Name},
                           std::pair{&IAccessible::get_accValue, &seen.Value}}) {
    BSTR text = nullptr;
    if (SUCCEEDED((accessible->*get)(self, &text)) && text) *into = text;
    SysFreeString(text);
  }
  for (auto [get, into] : {std::pair{&IAccessible::get_accRole, &seen.Role},
                           std::pair{&IAccessible::get_accState, &seen.State}}) {
    VARIANT answer{};
    // A role may also be returned as a string; only a number is taken, and otherwise the field
    // keeps its 0.
    if (SUCCEEDED((accessible->*get)(self, &answer)) && answer.vt == VT_I4) *into = answer.lVal;
    VariantClear(&answer);
  }
  accessible->Release();
  return seen;
}

// The system's own controls carry their names: the window its caption, the button its caption
// without the '&', the list its chosen entry (Windows as its value, Wine as its name too), and
// the focus moves with Tab. Wine gives every client object the client role, where Windows
// gives the button's and the combo box's own.
TEST_F(MainFormTest, TheControlsAsTheSystemsAccessibilityReadsThem) {
  const TAccessibleControl window = AccessibleOf(Window), button = AccessibleOf(Button),
                           list = AccessibleOf(List);
  ASSERT_TRUE(window.Found && button.Found && list.Found);
  for (const auto& [what, seen] :
       {std::pair{"window", &window}, std::pair{"button", &button}, std::pair{"list", &list}}) {
    // Printed before the checks, so the test's output shows the actual answers where Windows and
    // Wine differ.
    std::printf("%s: name '%s' value '%s' role %ld state 0x%lx\n", what, Utf8(seen->Name).c_str(),
                Utf8(seen->Value).c_str(), seen->Role, seen->State);
  }
  EXPECT_EQ(window.Name, L"KVZ:RD v1.0");
  EXPECT_EQ(button.Name, L"Patch");
  EXPECT_TRUE(button.Role == ROLE_SYSTEM_PUSHBUTTON || button.Role == ROLE_SYSTEM_CLIENT);
  EXPECT_TRUE(list.Role == ROLE_SYSTEM_COMBOBOX || list.Role == ROLE_SYSTEM_CLIENT);
  EXPECT_TRUE(button.State & STATE_SYSTEM_FOCUSED);
  EXPECT_TRUE(button.State & STATE_SYSTEM_FOCUSABLE);
  EXPECT_TRUE(list.State & STATE_SYSTEM_FOCUSABLE);
  EXPECT_FALSE(list.State & STATE_SYSTEM_FOCUSED);
  EXPECT_TRUE(list.Value == L"960x600" || list.Name == L"960x600");

  // Counting from 0, entry 4 of the table is 1440x900. Choosing something other than the initial
  // entry shows that the reported text follows the selection.
  Form1->ComboBox1->ItemIndex(4);
  Press(VK_TAB);
  const TAccessibleControl chosen = AccessibleOf(List);
  EXPECT_TRUE(chosen.State & STATE_SYSTEM_FOCUSED);
  // The button is asked again because the earlier reading was taken before Tab.
  EXPECT_FALSE(AccessibleOf(Button).State & STATE_SYSTEM_FOCUSED);
  EXPECT_TRUE(chosen.Value == L"1440x900" || chosen.Name == L"1440x900");
}

TEST_F(MainFormTest, ListHoldsTheResolutionsWithTheFirstSelected) {
  TStrings& items = Form1->ComboBox1->Items();
  // Fatal, so that the loop cannot index past the end of ResolutionTable when the list is longer.
  ASSERT_EQ(items.Count(), static_cast<int>(ResolutionTable.size()));
  for (int i = 0; i < items.Count(); ++i) {
    EXPECT_EQ(items.Strings(i), ResolutionTable[i].Caption) << "item " << i;
  }
  EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
  EXPECT_EQ(Form1->ComboBox1->Text(), "960x600");
}

TEST_F(MainFormTest, TheBannerAtItsNaturalSizeAtTheTopLeftAndButtonFaceAround) {
  const TRgbImage banner = DecodeJpeg(ReadSourceFile("app/assets/banner.jpg"));
  const int width = MainFormModel().ClientWidth, height = MainFormModel().ClientHeight;
  const TControlModel& image = MainFormControl("Image1");
  const std::vector<std::uint32_t> pixels = ClientPixels(Window, width, height);
  const std::uint32_t face = Rgb(GetSysColor(COLOR_BTNFACE));
  // Mismatches are counted and checked once, so a wrong picture gives one failure with a number
  // and not one for each pixel.
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int u = x - image.Left, v = y - image.Top;  // in the picture control
      // The banner is tested before the control around it, so a pixel in both is compared with the
      // picture. Pixels outside the control are not counted, as the button and the list draw
      // there.
      const bool inBanner = u >= 0 && u < banner.Width && v >= 0 && v < banner.Height;
      const bool inImage = u >= 0 && u < image.Width && v >= 0 && v < image.Height;
      if (inBanner) {
        // Three bytes a pixel, rows without padding: with a banner 200 wide, u = 2 and v = 1 start
        // at byte (1 * 200 + 2) * 3 = 606.
        const std::uint8_t* rgb =
            &banner.Pixels[(static_cast<std::size_t>(v) * banner.Width + u) * 3];
        wrong += pixels[y * width + x] != (std::uint32_t{rgb[0]} << 16 | rgb[1] << 8 | rgb[2]);
      } else if (inImage) {
        wrong += pixels[y * width + x] != face;  // the strips right of and below the picture
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pixels[(height - 1) * width + 2], face);  // the window's own background
  EXPECT_EQ(Form1->Image1->PictureWidth(), 200);
  EXPECT_EQ(Form1->Image1->PictureHeight(), 77);
}

TEST_F(MainFormTest, TheDialogKeyboardMovesTheFocusAndPressesPatch) {
  int clicks = 0;
  // Stands in for the program's handler, so the presses are counted and nothing is patched. It
  // refers to a local variable; TearDown replaces it before another test can click.
  Form1->Button1->OnClick = [&clicks](TObject*) { ++clicks; };

  Press(VK_RETURN);
  EXPECT_EQ(clicks, 1) << "Enter on the focused button";
  Press(VK_SPACE);
  EXPECT_EQ(clicks, 2) << "Space on the focused button";
  // Bit 29 says that Alt is held, which is what makes the character a mnemonic for the button.
  Key(WM_SYSCHAR, 'p', 1 | 1 << 29);
  EXPECT_EQ(clicks, 3) << "Alt+P";

  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), List);
  EXPECT_EQ(StyleOf(Button) & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button off focus";
  // On the closed list, Down moves the selection from entry 0 to entry 1 without opening it.
  Press(VK_DOWN);
  EXPECT_EQ(Form1->ComboBox1->Text(), "1280x720");
  Press(VK_RETURN);
  Press(VK_ESCAPE);
  EXPECT_EQ(clicks, 3) << "Enter on the list presses nothing";
  EXPECT_TRUE(IsWindowVisible(Window)) << "Escape does not close the window";
  Key(WM_SYSCHAR, 'p', 1 | 1 << 29);
  EXPECT_EQ(clicks, 4) << "Alt+P from the list";
  EXPECT_EQ(GetFocus(), Button) << "pressed as a dialog presses it";
}

// Boxes are captioned with the title and owned by the main window; errors get the stop icon
// and a full stop, and the window goes on afterwards.
TEST_F(MainFormTest, MessagesAndErrorsInBoxesOwnedByTheWindow) {
  // Code 5 has a text of its own, while 32 falls back to the numbered one. The thrown int is no
  // exception class at all and checks that even such a throw ends in a box.
  const struct {
    TNotifyEvent Handler;
    const wchar_t* Text;
    bool Icon;
  } cases[] = {
      {[](TObject*) { ShowMessage("Resolution Set To: 960x600"); }, L"Resolution Set To: 960x600",
       false},
      {[](TObject*) { throw EFileSystemError(5); }, L"File access denied.", true},
      {[](TObject*) { throw EFileSystemError(32); }, L"I/O error 32.", true},
      {[](TObject*) { throw 42; }, L"Unknown error.", true},
  };
  // Started before the click, because the click does not return while a box is open. With no
  // window given, the system picks the timer's id, and KillTimer needs the returned one.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseBoxes);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Text);
    seenBoxes.clear();
    Form1->Button1->OnClick = c.Handler;
    // Sent, so it returns only after the handler has run and its box is closed; seenBoxes can be
    // read straight away.
    SendMessageW(Button, BM_CLICK, 0, 0);
    ASSERT_EQ(seenBoxes.size(), 1u);
    EXPECT_EQ(seenBoxes[0].Caption, L"Dornvex");
    EXPECT_EQ(seenBoxes[0].Text, c.Text);
    EXPECT_EQ(seenBoxes[0].HasIcon, c.Icon);
    EXPECT_EQ(seenBoxes[0].Owner, Window);
    EXPECT_TRUE(IsWindowVisible(Window));
  }
  KillTimer(nullptr, timer);
}

// The taskbar button is the application window's: minimising the window minimises the
// application, and restoring the application brings the window back.
TEST_F(MainFormTest, MinimisingGoesThroughTheApplicationWindow) {
  HWND application = GetWindow(Window, GW_OWNER);
  SendMessageW(Window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Application->ProcessMessages();
  // The form itself is hidden and not iconic: only the application window takes the minimised
  // state, which is why the last check expects the restored form not to be iconic.
  EXPECT_TRUE(IsIconic(application));
  EXPECT_FALSE(IsWindowVisible(Window));
  SendMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  Application->ProcessMessages();
  EXPECT_FALSE(IsIconic(application));
  EXPECT_TRUE(IsWindowVisible(Window));
  EXPECT_FALSE(IsIconic(Window));
}

// Last: it closes the window for good.
TEST_F(MainFormTest, ClosingTheWindowEndsTheLoop) {
  // Posted before Run, which blocks: the message waits in the queue until Run's loop takes it.
  PostMessageW(Window, WM_CLOSE, 0, 0);
  Application->Run();  // returns once the window is closed
  // The form object outlives its closing, so it can still be asked.
  EXPECT_FALSE(Form1->Visible());
}

}  // namespace
