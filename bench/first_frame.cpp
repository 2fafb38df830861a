// Starts a window program again and again and reports, for each start, the time until its
// first top-level window shows drawn content, and the program's peak memory by then.
//
//   first_frame RUNS program [args...]
//
// "Drawn" means the window's pixels hold at least three colours: an undrawn window is one
// flat background colour. The check reads the window back from the X server, so it measures
// what a person would see, for any program, without its cooperation.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool HasContent(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < image->height && colours.size() < 3; y += 2)
    for (int x = 0; x < image->width && colours.size() < 3; x += 2)
      colours.insert(XGetPixel(image, x, y));
  XDestroyImage(image);
  return colours.size() >= 3;
}

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}  // windows may vanish under us

struct Sample {
  double milliseconds;
  long peakKilobytes;
};

Sample StartOnce(Display* display, char** command) {
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    _exit(127);
  }

  Window window = 0;
  double milliseconds = -1;
  while (milliseconds < 0) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // A window of a pixel or none is no frame to wait for (a Windows program's hidden
      // application window, under Wine).
      XWindowAttributes mapped;
      if (event.type == MapNotify && !event.xmap.override_redirect && !window &&
          XGetWindowAttributes(display, event.xmap.window, &mapped) && mapped.width > 1)
        window = event.xmap.window;
    }
    if (window && HasContent(display, window))
      milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (std::chrono::duration<double>(Clock::now() - start).count() > 20) break;
  }

  kill(child, SIGKILL);
  int status;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  XSelectInput(display, root, 0);
  return {milliseconds, usage.ru_maxrss};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS program [args...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<double> times, memory;
  StartOnce(display, argv + 2);  // warm-up: loads the libraries into the page cache
  for (int i = 0; i < runs; ++i) {
    const Sample sample = StartOnce(display, argv + 2);
    if (sample.milliseconds < 0) {
      std::fprintf(stderr, "%s showed no drawn window\n", argv[2]);
      return 1;
    }
    times.push_back(sample.milliseconds);
    memory.push_back(static_cast<double>(sample.peakKilobytes));
  }
  std::printf("%s: first frame median %.1f ms (min %.1f), peak RSS median %.0f KiB\n", argv[2],
              Median(times), *std::min_element(times.begin(), times.end()), Median(memory));
  XCloseDisplay(display);
  return 0;
}
