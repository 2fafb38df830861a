// Forms as top-level windows of the system: the form model realised with the window styles,
// font and colours it describes, and the controls as the system's own BUTTON and COMBOBOX
// windows beside a window that paints the picture.
#include "dornvex/gui/Forms.h"

#include <windows.h>

#include <stdexcept>

#include "WideText.h"
#include "core/FormBinding.h"
#include "core/FormModel.h"
#include "win32/FormWindow.h"
#include "win32/Win32Backend.h"

struct TForm::TState : TFormWindow {
  using TFormWindow::TFormWindow;
};

namespace {

constexpr int FirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog manager sends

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

HWND CreateChild(const wchar_t* windowClass, const std::string& text, DWORD style,
                 const TControlModel& described, int height, HWND parent, int id, void* param) {
  HWND window =
      CreateWindowExW(0, windowClass, Utf16(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                      described.Left, described.Top, described.Width, height, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ProgramInstance(), param);
  if (!window) throw std::runtime_error("cannot create the control " + described.Name);
  return window;
}

void ChangeButtonStyle(HWND button, DWORD type) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE));
  SendMessageW(button, BM_SETSTYLE, (style & 0xFFFF & ~DWORD{BS_TYPEMASK}) | type, TRUE);
}

}  // namespace

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form =
        static_cast<TFormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->Attach(window);
  }
  auto* form = reinterpret_cast<TFormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return GuardedCallback([&] { return form->Handle(message, wParam, lParam); });
}

TFormWindow::~TFormWindow() {
  FControls.clear();
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    DestroyWindow(FWindow);
  }
}

std::vector<TControl*> TFormWindow::Realise(const TFormModel& model) {
  FCaption = model.Caption;
  FVisibleAtStart = model.Visible;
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

  // The first control in tab order that can take the focus has it when the window opens.
  std::size_t firstFocus = model.Controls.size();
  for (std::size_t i = 0; i < model.Controls.size() && firstFocus == model.Controls.size(); ++i) {
    const TControlModel& described = model.Controls[i];
    if (described.TabOrder >= 0 && described.TabStop && described.Class != TControlClass::Image) {
      firstFocus = i;
    }
  }
  for (std::size_t i = 0; i < model.Controls.size(); ++i) {
    FControls.push_back(
        MakeControl(model.Controls[i], FirstControlId + static_cast<int>(i), i == firstFocus));
  }
  if (firstFocus < FControls.size()) FFirstFocus = FControls[firstFocus].get();
  std::vector<TControl*> made;
  for (const auto& control : FControls) made.push_back(control.get());
  return made;
}

std::unique_ptr<TControl> TFormWindow::MakeControl(const TControlModel& described, int id,
                                                   bool takesFirstFocus) {
  const bool tabStop = described.TabOrder >= 0 && described.TabStop;
  switch (described.Class) {
    case TControlClass::Image: {
      auto image = std::make_unique<TImage>(&FForm);
      TControlPeer& peer = PeerOf(*image);
      if (described.Picture) {
        peer.PictureWidth = described.Picture->Width;
        peer.PictureHeight = described.Picture->Height;
        peer.PictureBits = BgrxRows(*described.Picture);
      }
      peer.Background = FBackground.Get();
      peer.Window =
          CreateChild(PictureClassName, "", 0, described, described.Height, FWindow, id, &peer);
      return image;
    }
    case TControlClass::Button: {
      auto button = std::make_unique<TButton>(&FForm);
      // The focused button is the default one, which Enter presses (BS_NOTIFY reports the focus
      // moving); the button that takes the focus at start is made as the default.
      const DWORD style = BS_NOTIFY | (takesFirstFocus ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                          (tabStop ? WS_TABSTOP : 0);
      PeerOf(*button).Window = CreateChild(L"BUTTON", described.Caption, style, described,
                                           described.Height, FWindow, id, nullptr);
      SendMessageW(WindowOf(*button), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
      return button;
    }
    case TControlClass::ComboBox: {
      auto comboBox = std::make_unique<TComboBox>(&FForm);
      // Classic combo boxes drop their list as far down as the height they were created with
      // reaches: make room for DropDownCount items below the closed box.
      const int itemHeight = described.ItemHeight.value_or(LineHeightOf(FFont.Get()));
      const int height = described.Height + itemHeight * described.DropDownCount + 2;
      HWND window =
          CreateChild(L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | (tabStop ? WS_TABSTOP : 0),
                      described, height, FWindow, id, nullptr);
      PeerOf(*comboBox).Window = window;
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
      SendMessageW(window, CB_SETITEMHEIGHT, 0, itemHeight);
      // The list's height was worked out with the font the box was created with; the box's
      // height, set again now, sets it with this one.
      SetWindowPos(window, nullptr, 0, 0, described.Width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      for (const std::string& item : described.Items) comboBox->Items().Add(item);
      comboBox->ItemIndex(described.ItemIndex);
      return comboBox;
    }
  }
  throw std::logic_error("unknown control class");
}

void TFormWindow::Show() {
  if (!FWindow) return;
  const bool opening = !FEverShown;
  if (opening) {
    if (IsMainForm()) {
      // The taskbar button is the application window's, captioned with the title.
      SetWindowTextW(ApplicationWindow(), Utf16(Application->Title).c_str());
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
  if (opening && FFirstFocus) SetFocus(WindowOf(*FFirstFocus));
}

bool TFormWindow::Visible() const {
  return FEverShown ? FWindow && IsWindowVisible(FWindow) : FVisibleAtStart;
}

TControl* TFormWindow::ActiveControl() const {
  HWND focus = GetFocus();
  if (!focus) return nullptr;
  for (const auto& control : FControls) {
    HWND window = WindowOf(*control);
    if (window == focus || IsChild(window, focus)) return control.get();
  }
  return nullptr;
}

TControl* TFormWindow::ControlOf(HWND window) const {
  for (const auto& control : FControls) {
    if (WindowOf(*control) == window) return control.get();
  }
  return nullptr;
}

HWND TFormWindow::FocusTarget() const {
  if (FSavedFocus && IsWindow(FSavedFocus) && IsChild(FWindow, FSavedFocus)) return FSavedFocus;
  return FFirstFocus ? WindowOf(*FFirstFocus) : nullptr;
}

bool TFormWindow::IsMainForm() const {
  return Application->MainForm() == &FForm;
}

void TFormWindow::OnCommand(HWND from, int code) {
  auto* button = dynamic_cast<TButton*>(ControlOf(from));
  if (!button) return;
  switch (code) {
    case BN_CLICKED: InvokeEventHandler(button->OnClick, button); break;
    case BN_SETFOCUS: ChangeButtonStyle(from, BS_DEFPUSHBUTTON); break;
    case BN_KILLFOCUS: ChangeButtonStyle(from, BS_PUSHBUTTON); break;
    default: break;
  }
}

LRESULT TFormWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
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
      if ((wParam & 0xFFF0) == SC_MINIMIZE && IsMainForm() && ApplicationWindow()) {
        ShowWindow(ApplicationWindow(), SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_CLOSE:
      ShowWindow(FWindow, SW_HIDE);
      if (IsMainForm()) PostQuitMessage(0);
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

TForm::TForm(TComponent* owner)
    : TComponent(owner),
      FBindings(std::make_unique<TFormBindings>()),
      FState(std::make_unique<TState>(*this)) {
  Application->Initialize();  // the window classes must be there before anything is made
}

TForm::~TForm() = default;

std::vector<TControl*> TForm::Realise(const TFormModel& model) {
  return FState->Realise(model);
}

std::string TForm::Caption() const {
  return FState->Caption();
}

int TForm::ClientWidth() const {
  RECT client{};
  if (FState->Window()) GetClientRect(FState->Window(), &client);
  return client.right;
}

int TForm::ClientHeight() const {
  RECT client{};
  if (FState->Window()) GetClientRect(FState->Window(), &client);
  return client.bottom;
}

bool TForm::Visible() const {
  return FState->Visible();
}

void TForm::Show() {
  FState->Show();
}

TControl* TForm::ActiveControl() const {
  return FState->ActiveControl();
}

std::uintptr_t TForm::Handle() const {
  return FState->EverShown() ? reinterpret_cast<std::uintptr_t>(FState->Window()) : 0;
}
