// The application's half: the window classes, the application window that owns the forms and
// carries the title on the taskbar, the message loop and the boxes.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "WideText.h"
#include "core/Backend.h"
#include "dornvex/gui/Forms.h"
#include "win32/Win32Backend.h"

namespace {

HWND AppWindow = nullptr;
bool MainFormHidden = false;  // by minimising the application
ATOM FormAtom = 0;
constexpr wchar_t ApplicationClassName[] = L"TApplication";
// Posted to the application window: bring the main form forward once the system is done
// activating the application window itself.
constexpr UINT ActivateMainForm = WM_APP + 1;

// The taskbar button is the application window's: minimising the program minimises it (which
// hides the forms it owns), restoring it shows them again, closing it closes the main form.
LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedCallback([&]() -> LRESULT {
    switch (message) {
      case WM_CLOSE:
        if (HWND main = MainFormWindow()) PostMessageW(main, WM_CLOSE, 0, 0);
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(window, ActivateMainForm, 0, 0);
        return 0;
      case WM_SIZE:
        // Hidden with the application and shown again when it is restored (from the taskbar).
        if (HWND main = MainFormWindow()) {
          if (wParam == SIZE_MINIMIZED && IsWindowVisible(main)) {
            MainFormHidden = true;
            ShowWindow(main, SW_HIDE);
          } else if (wParam == SIZE_RESTORED && MainFormHidden) {
            MainFormHidden = false;
            ShowWindow(main, SW_SHOW);
            PostMessageW(window, ActivateMainForm, 0, 0);
          }
        }
        return 0;
      case ActivateMainForm: {
        HWND main = MainFormWindow();
        if (main && IsWindowVisible(main) && !IsIconic(window)) SetActiveWindow(main);
        return 0;
      }
      default: return DefWindowProcW(window, message, wParam, lParam);
    }
  });
}

// The program icon in the sizes the system asks for, big (title bar of Alt+Tab, taskbar) and
// small (title bar); null without an icon resource, which leaves the system's default.
HICON ProgramIcon(int metricX, int metricY) {
  return static_cast<HICON>(LoadImageW(ProgramInstance(), L"MAINICON", IMAGE_ICON,
                                       GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                       LR_DEFAULTCOLOR));
}

ATOM Register(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ProgramInstance();
  windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  const ATOM atom = RegisterClassExW(&windowClass);
  if (!atom) throw std::runtime_error("cannot register the window class " + Utf8(name));
  return atom;
}

// Lets the dialog manager handle the keyboard for the form the message is for (Tab, Alt+P,
// Enter, Space, arrows) before it is dispatched.
void Dispatch(MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root && GetClassLongPtrW(root, GCW_ATOM) == FormAtom && IsDialogMessageW(root, &message)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

class TWin32Application final : public TApplicationPeer {
 public:
  void Initialize() override {
    Register(ApplicationClassName, ApplicationWindowProc, nullptr);
    FormAtom = Register(FormClassName, FormWindowProc, GetSysColorBrush(COLOR_BTNFACE));
    Register(PictureClassName, PictureWindowProc, nullptr);

    // Zero size, so it is never seen; centred, so the system centres what it owns sensibly.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    AppWindow =
        CreateWindowExW(0, ApplicationClassName, L"",
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                        0, 0, nullptr, nullptr, ProgramInstance(), nullptr);
    if (!AppWindow) throw std::runtime_error("cannot create the application window");
  }

  std::unique_ptr<TFormPeer> MakeForm() override { return MakeFormPeer(); }

  void Run(const TForm& /*mainForm: closing it posts WM_QUIT*/,
           const std::string& /*applicationTitle: the main form's showing gave it*/) override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
  }

  void ProcessMessages() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that waits for it
        break;
      }
      Dispatch(message);
    }
  }

  // Owned by the main form while it is shown, so the system centres the box on it.
  void ShowBox(const std::string& caption, const std::string& text, TBoxIcon icon) override {
    HWND owner = MainFormWindow();
    if (owner && !IsWindowVisible(owner)) owner = nullptr;
    MessageBoxW(owner, Utf16(text).c_str(), Utf16(caption).c_str(),
                MB_OK | (icon == TBoxIcon::Stop ? MB_ICONERROR : 0));
  }
};

}  // namespace

std::unique_ptr<TApplicationPeer> MakeApplicationPeer() {
  return std::make_unique<TWin32Application>();
}

HINSTANCE ProgramInstance() {
  return GetModuleHandleW(nullptr);
}

ATOM FormClassAtom() {
  return FormAtom;
}

HWND ApplicationWindow() {
  return AppWindow;
}
