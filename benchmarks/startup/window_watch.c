/* Watches a window of the X display for the start-up benchmark, polling every millisecond.
 *
 *   window_watch start <name> <timeout ms> <checks> -- <command...>
 *     starts the command and prints "<pid> <ms to the window's mapping> <ms to its content>":
 *     the first time a window of that name is viewable, then the first time its pixels pass
 *     every check (the command keeps running, its output joined to the watch's error output).
 *   window_watch wait <name> <timeout ms> <checks>
 *     waits until the pixels of the window of that name pass every check; prints the ms waited.
 *
 * <checks>: "x,y,RRGGBB[,tolerance]" separated by "/", at positions of the window's client area
 * (Wine's X window of it), negative ones from its right or bottom edge; a tolerance of 16 on each
 * channel when none is given. Exits 1 when the
 * time runs out. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  int x, y, tolerance;
  unsigned long rgb;
} Check;

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display *display, XErrorEvent *error) {
  (void)display;
  (void)error;
  return 0;
}

static Window find_named(Display *display, Window under, const char *name) {
  char *title = NULL;
  if (XFetchName(display, under, &title) && title) {
    const int same = strcmp(title, name) == 0;
    XFree(title);
    if (same) return under;
  }
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = find_named(display, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

static int viewable(Display *display, Window window) {
  XWindowAttributes attributes;
  return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

static int channel_near(unsigned long a, unsigned long b, int shift, int tolerance) {
  const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
  return d <= tolerance && d >= -tolerance;
}

static int passes(Display *display, Window window, const Check *checks, int count) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  for (int i = 0; i < count; ++i) {
    const int x = checks[i].x < 0 ? attributes.width + checks[i].x : checks[i].x;
    const int y = checks[i].y < 0 ? attributes.height + checks[i].y : checks[i].y;
    if (x < 0 || y < 0 || x >= attributes.width || y >= attributes.height) return 0;
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const unsigned long rgb = pixel & 0xFFFFFF;
    if (!channel_near(rgb, checks[i].rgb, 16, checks[i].tolerance) ||
        !channel_near(rgb, checks[i].rgb, 8, checks[i].tolerance) ||
        !channel_near(rgb, checks[i].rgb, 0, checks[i].tolerance)) {
      return 0;
    }
  }
  return 1;
}

static int parse_checks(const char *text, Check *checks, int capacity) {
  int count = 0;
  char *copy = strdup(text);
  for (char *part = strtok(copy, "/"); part && count < capacity; part = strtok(NULL, "/")) {
    Check c = {0, 0, 16, 0};
    if (sscanf(part, "%d,%d,%lx,%d", &c.x, &c.y, &c.rgb, &c.tolerance) >= 3) checks[count++] = c;
  }
  free(copy);
  return count;
}

int main(int argc, char **argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: window_watch start|wait <name> <timeout ms> <checks> [-- command...]\n");
    return 2;
  }
  const int starting = strcmp(argv[1], "start") == 0;
  const char *name = argv[2];
  const double timeout = atof(argv[3]);
  Check checks[16];
  const int count = parse_checks(argv[4], checks, 16);
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "window_watch: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const double started = now_ms();
  pid_t child = 0;
  if (starting) {
    if (argc < 7 || strcmp(argv[5], "--") != 0) return 2;
    child = fork();
    if (child == 0) {
      /* Its output goes where the watch's errors go: the watch's own output ends with its line. */
      dup2(2, 1);
      setsid();
      execvp(argv[6], argv + 6);
      _exit(127);
    }
  }
  double mapped = -1;
  Window window = 0;
  while (now_ms() - started < timeout) {
    if (!viewable(display, window)) window = find_named(display, DefaultRootWindow(display), name);
    if (viewable(display, window)) {
      if (mapped < 0) mapped = now_ms() - started;
      if (passes(display, window, checks, count)) {
        const double content = now_ms() - started;
        if (starting) {
          printf("%d %.0f %.0f\n", (int)child, mapped, content);
        } else {
          printf("%.0f\n", content);
        }
        return 0;
      }
    }
    usleep(1000);
  }
  if (starting) printf("%d %.0f -1\n", (int)child, mapped);
  return 1;
}
