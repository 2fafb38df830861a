// The display's resolution from the primary monitor. Its current display mode gives pixels
// whatever the desktop's scaling; the monitor's rectangle, which a program that has not declared
// itself aware of scaling sees scaled, serves only when the mode cannot be read.
#include <windows.h>

#include "Platform.h"

namespace {

std::optional<TResolution> Fitting(long width, long height) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return std::nullopt;
  return TResolution{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
}

}  // namespace

TNativeResolution NativeResolution() {
  const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
    return {std::nullopt, "no display (Windows reports no primary monitor)"};
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
    if (const auto size =
            Fitting(static_cast<long>(mode.dmPelsWidth), static_cast<long>(mode.dmPelsHeight))) {
      return {size, ""};
    }
  }
  if (const auto size = Fitting(info.rcMonitor.right - info.rcMonitor.left,
                                info.rcMonitor.bottom - info.rcMonitor.top)) {
    return {size, ""};
  }
  return {std::nullopt, "the primary monitor reports no usable size"};
}
