// Forms as top-level windows of the system: the form model realised with the window styles,
// font and colours it describes, and the controls as the system's own BUTTON and COMBOBOX
// windows beside a window that paints the picture.
#include "dornvex/gui/Forms.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "WideText.h"
#include "core/FormModel.h"
#include "win32/ControlPeers.h"
#include "win32/FormWindow.h"
#include "win32/Win32Backend.h"

namespace {

DWORD StyleOf(const TFormModel& model) {
  DWORD style = 0;
  switch (model.BorderStyle) {
    case TBorderStyle::Fixed: style = WS_OVERLAPPED | WS_CAPTION; break;
    case TBorderStyle::Sizeable: style = WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME; break;
    case TBorderStyle::Borderless: return WS_POPUP;
  }
  // As in the class library, the minimize and maximize boxes come with the system menu only.
  if (model.BorderIcons.SystemMenu) {
    style |= WS_SYSMENU;
    if (model.BorderIcons.Minimize) style |= WS_MINIMIZEBOX;
    if (model.BorderIcons.Maximize) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

HBRUSH SystemBrush(TSystemColor color) {
  return GetSysColorBrush(color == TSystemColor::Window ? COLOR_WINDOW : COLOR_BTNFACE);
}

std::vector<std::uint32_t> BgrxRows(const TRgbImage& image) {
  std::vector<std::uint32_t> bits(static_cast<std::size_t>(image.Width) * image.Height);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const std::uint8_t* rgb = &image.Pixels[i * 3];
    bits[i] = std::uint32_t{rgb[2]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[0]} << 16;
  }
  return bits;
}

int LineHeightOf(HFONT font) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

void ChangeButtonStyle(HWND button, DWORD type) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE));
  SendMessageW(button, BM_SETSTYLE, (style & 0xFFFF & ~DWORD{BS_TYPEMASK}) | type, TRUE);
}

}  // namespace

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TWin32Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->Attach(window);
  }
  auto* form = reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return GuardedCallback([&] { return form->HandleMessage(message, wParam, lParam); });
}

namespace {

HWND MainForm = nullptr;

}  // namespace

HWND MainFormWindow() {
  return MainForm;
}

std::unique_ptr<TFormPeer> MakeFormPeer() {
  return std::make_unique<TWin32Form>();
}

TWin32Form::~TWin32Form() {
  if (MainForm == FWindow) MainForm = nullptr;
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    DestroyWindow(FWindow);
  }
}

void TWin32Form::Realise(const TFormModel& model) {
  FPlacement = model.Placement;

  if (!model.FontName.empty() || model.FontHeight != 0) {
    const std::wstring face = model.FontName.empty() ? L"MS Sans Serif" : Utf16(model.FontName);
    if (HFONT font =
            CreateFontW(model.FontHeight != 0 ? model.FontHeight : -11, 0, 0, 0, FW_NORMAL, FALSE,
                        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str())) {
      FFont.Own(font);
    }
  }
  if (!FFont.Get()) FFont.Borrow(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  if (model.Color.System == TSystemColor::Rgb) {
    if (HBRUSH brush =
            CreateSolidBrush(RGB(model.Color.Red, model.Color.Green, model.Color.Blue))) {
      FBackground.Own(brush);
    }
  }
  if (!FBackground.Get()) FBackground.Borrow(SystemBrush(model.Color.System));

  // The client area is the designed one; the frame goes around it.
  const DWORD style = StyleOf(model);
  RECT frame{0, 0, model.ClientWidth, model.ClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const bool designed = model.Placement == TFormPlacement::Designed;
  const int x = model.Placement == TFormPlacement::WindowManager ? CW_USEDEFAULT : model.Left;
  CreateWindowExW(0, FormClassName, Utf16(model.Caption).c_str(), style, x,
                  designed ? model.Top : 0, frame.right - frame.left, frame.bottom - frame.top,
                  ApplicationWindow(), nullptr, ProgramInstance(), this);
  if (!FWindow) throw std::runtime_error("cannot create the window of " + model.Name);
}

HWND TWin32Form::CreateChild(const wchar_t* windowClass, const std::string& text, DWORD style,
                             const TControlModel& described, int height, void* param) {
  HWND window = CreateWindowExW(0, windowClass, Utf16(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                described.Left, described.Top, described.Width, height, FWindow,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(FNextId++)),
                                ProgramInstance(), param);
  if (!window) throw std::runtime_error("cannot create the control " + described.Name);
  return window;
}

std::unique_ptr<TImagePeer> TWin32Form::AddImage(const TControlModel& described) {
  TPictureBits picture;
  if (described.Picture) {
    picture.Width = described.Picture->Width;
    picture.Height = described.Picture->Height;
    picture.Rows = BgrxRows(*described.Picture);
  }
  picture.Background = FBackground.Get();
  auto image = std::make_unique<TWin32Image>(std::move(picture));
  // The window paints what the peer keeps, which outlives it.
  image->Window(CreateChild(PictureClassName, "", 0, described, described.Height,
                            const_cast<TPictureBits*>(&image->Picture())));
  return image;
}

std::unique_ptr<TButtonPeer> TWin32Form::AddButton(const TControlModel& described, bool firstFocus,
                                                   std::function<void()> clicked) {
  auto button = std::make_unique<TWin32Button>();
  // The focused button is the default one, which Enter presses (BS_NOTIFY reports the focus
  // moving); the button that takes the focus at start is made as the default.
  const bool tabStop = described.TabOrder >= 0 && described.TabStop;
  const DWORD style =
      BS_NOTIFY | (firstFocus ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (tabStop ? WS_TABSTOP : 0);
  button->Window(
      CreateChild(L"BUTTON", described.Caption, style, described, described.Height, nullptr));
  SendMessageW(button->Window(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
  FButtons.emplace_back(button->Window(), std::move(clicked));
  if (firstFocus) FFirstFocus = button->Window();
  return button;
}

std::unique_ptr<TComboBoxPeer> TWin32Form::AddComboBox(const TControlModel& described,
                                                       bool firstFocus) {
  auto comboBox = std::make_unique<TWin32ComboBox>();
  // Classic combo boxes drop their list as far down as the height they were created with
  // reaches: make room for DropDownCount items below the closed box.
  const bool tabStop = described.TabOrder >= 0 && described.TabStop;
  const int itemHeight = described.ItemHeight.value_or(LineHeightOf(FFont.Get()));
  const int height = described.Height + itemHeight * described.DropDownCount + 2;
  HWND window =
      CreateChild(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | (tabStop ? WS_TABSTOP : 0),
                  described, height, nullptr);
  comboBox->Window(window);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
  SendMessageW(window, CB_SETITEMHEIGHT, 0, itemHeight);
  // The list's height was worked out with the font the box was created with; the box's
  // height, set again now, sets it with this one.
  SetWindowPos(window, nullptr, 0, 0, described.Width, height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (firstFocus) FFirstFocus = window;
  return comboBox;
}

void TWin32Form::Show(const TFormShowing& showing) {
  if (!FWindow) return;
  const bool opening = !FEverShown;
  if (opening) {
    if (showing.MainForm) {
      MainForm = FWindow;
      // The taskbar button is the application window's, captioned with the title.
      SetWindowTextW(ApplicationWindow(), Utf16(showing.ApplicationTitle).c_str());
      ShowWindow(ApplicationWindow(), SW_SHOWNA);
    }
    if (FPlacement == TFormPlacement::CentreOnScreen) {
      RECT work{}, frame{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      GetWindowRect(FWindow, &frame);
      const int width = frame.right - frame.left, height = frame.bottom - frame.top;
      SetWindowPos(FWindow, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  FEverShown = true;
  ShowWindow(FWindow, SW_SHOWNORMAL);
  UpdateWindow(FWindow);
  if (opening && FFirstFocus) SetFocus(FFirstFocus);
}

int TWin32Form::ClientWidth() const {
  RECT client{};
  if (FWindow) GetClientRect(FWindow, &client);
  return client.right;
}

int TWin32Form::ClientHeight() const {
  RECT client{};
  if (FWindow) GetClientRect(FWindow, &client);
  return client.bottom;
}

HWND TWin32Form::FocusTarget() const {
  if (FSavedFocus && IsWindow(FSavedFocus) && IsChild(FWindow, FSavedFocus)) return FSavedFocus;
  return FFirstFocus;
}

void TWin32Form::OnCommand(HWND from, int code) {
  const auto button = std::ranges::find(FButtons, from, &decltype(FButtons)::value_type::first);
  if (button == FButtons.end()) return;
  switch (code) {
    case BN_CLICKED: button->second(); break;
    case BN_SETFOCUS: ChangeButtonStyle(from, BS_DEFPUSHBUTTON); break;
    case BN_KILLFOCUS: ChangeButtonStyle(from, BS_PUSHBUTTON); break;
    default: break;
  }
}

LRESULT TWin32Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // IDOK and IDCANCEL (Enter with no default button, Escape) come without a control: the
      // window has no OK or Cancel button, so neither does anything.
      if (lParam) OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      // As in a dialog, the focus goes back to the control that had it when the window was
      // left (for a message box, say), not to the window itself.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(FWindow, focus)) FSavedFocus = focus;
      } else if (HWND target = FocusTarget(); target && !IsIconic(FWindow)) {
        SetFocus(target);
      }
      return 0;
    case WM_SETFOCUS:
      if (HWND target = FocusTarget()) SetFocus(target);
      return 0;
    case WM_SYSCOMMAND:
      // The main form minimises with the application, whose window has the taskbar button.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && FWindow == MainForm && ApplicationWindow()) {
        ShowWindow(ApplicationWindow(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_CLOSE:
      ShowWindow(FWindow, SW_HIDE);
      if (FWindow == MainForm) PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(FWindow, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, FBackground.Get());
      return 1;
    }
    default: break;
  }
  return DefWindowProcW(FWindow, message, wParam, lParam);
}
