// Starts a window program again and again and reports, for each start, the time until its
// first top-level window shows drawn content, and the program's peak memory by then.
//
//   first_frame RUNS program [args...] [-- program [args...]]...
//
// Several programs take turns: round by round, in a fresh random order each round, so a slow
// spell of the machine (whose speed drifts) falls on all of them alike rather than on whichever
// ran then.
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
#include <cstring>
#include <numeric>
#include <random>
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
  std::vector<std::vector<char*>> commands(1);
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0)
      commands.emplace_back();
    else
      commands.back().push_back(argv[i]);
  }
  if (argc < 3 || std::any_of(commands.begin(), commands.end(),
                              [](const std::vector<char*>& c) { return c.empty(); })) {
    std::fprintf(stderr, "usage: %s RUNS program [args...] [-- program [args...]]...\n", argv[0]);
    return 2;
  }
  for (std::vector<char*>& command : commands) command.push_back(nullptr);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const int runs = std::max(1, std::atoi(argv[1]));
  const std::size_t count = commands.size();
  std::vector<std::vector<double>> times(count), memory(count);
  // Warm-up: loads the libraries into the page cache.
  for (std::vector<char*>& command : commands) StartOnce(display, command.data());
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(std::random_device{}());
  for (int i = 0; i < runs; ++i) {
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t k : order) {
      const Sample sample = StartOnce(display, commands[k].data());
      if (sample.milliseconds < 0) {
        std::fprintf(stderr, "%s showed no drawn window\n", commands[k][0]);
        return 1;
      }
      times[k].push_back(sample.milliseconds);
      memory[k].push_back(static_cast<double>(sample.peakKilobytes));
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    std::printf("%s: first frame median %.1f ms (min %.1f), peak RSS median %.0f KiB\n",
                commands[k][0], Median(times[k]),
                *std::min_element(times[k].begin(), times[k].end()), Median(memory[k]));
  }
  for (std::size_t k = 1; k < count; ++k) {
    std::printf("median %s / %s: first frame %.2fx, peak RSS %.2fx\n", commands[0][0],
                commands[k][0], Median(times[0]) / Median(times[k]),
                Median(memory[0]) / Median(memory[k]));
  }
  XCloseDisplay(display);
  return 0;
}
