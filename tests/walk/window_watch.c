/* Watches a window of the X display, polling its pixels (every millisecond, or every
 * $WINDOW_WATCH_INTERVAL_MS): for the driven walk's waits and the start-up benchmark. A running
 * watch follows the screen closely even on a loaded machine, where a program started for each
 * look (a screenshot and its reading) can miss a look that lasts a few seconds.
 *
 *   window_watch start <window> <timeout ms> <checks> -- <command...>
 *     starts the command and prints "<pid> <ms to the window's mapping> <ms to its content>":
 *     the first time the window is viewable, then the first time its pixels pass every check
 *     (the command keeps running, its output joined to the watch's error output).
 *   window_watch wait <window> <timeout ms> <checks>
 *     waits until the window's pixels pass every check (looked at least once); prints the ms
 *     waited. When the time runs out, prints the colours last seen at the checks to its error
 *     output.
 *   window_watch colours <window> <points>
 *     prints the colour at each point ("x,y" separated by "/") as RRGGBB, separated by blanks.
 *
 * <window>: a window's name, or its id (a number). <checks>: "x,y,RRGGBB[,tolerance]" separated
 * by "/", at positions of the window's client area (Wine's X window of it), negative ones from
 * its right or bottom edge; "x,y,!RRGGBB[,tolerance]" passes when the colour there is not that
 * one. A tolerance of 16 on each channel when none is given. Exits 1 when the time runs out. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <ctype.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  int x, y, tolerance, unlike;
  unsigned long rgb;
  long seen; /* the colour last seen there, -1 before a look */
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

/* A number names the window by its id, anything else by its name. */
static Window find_window(Display *display, const char *window) {
  if (isdigit((unsigned char)window[0])) return (Window)strtoul(window, NULL, 0);
  return find_named(display, DefaultRootWindow(display), window);
}

static int viewable(Display *display, Window window) {
  XWindowAttributes attributes;
  return window && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

static int channel_near(unsigned long a, unsigned long b, int shift, int tolerance) {
  const int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
  return d <= tolerance && d >= -tolerance;
}

static int colour_near(unsigned long a, unsigned long b, int tolerance) {
  return channel_near(a, b, 16, tolerance) && channel_near(a, b, 8, tolerance) && channel_near(a, b, 0, tolerance);
}

/* The colour at (x, y) of the window (negative: from its right or bottom edge), or -1. */
static long colour_at(Display *display, Window window, const XWindowAttributes *attributes, int x, int y) {
  if (x < 0) x += attributes->width;
  if (y < 0) y += attributes->height;
  if (x < 0 || y < 0 || x >= attributes->width || y >= attributes->height) return -1;
  XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return (long)(pixel & 0xFFFFFF);
}

static int passes(Display *display, Window window, Check *checks, int count) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 0;
  int all = 1;
  for (int i = 0; i < count; ++i) {
    checks[i].seen = colour_at(display, window, &attributes, checks[i].x, checks[i].y);
    if (checks[i].seen < 0 ||
        colour_near((unsigned long)checks[i].seen, checks[i].rgb, checks[i].tolerance) == checks[i].unlike) {
      all = 0;
    }
  }
  return all;
}

static int parse_checks(const char *text, Check *checks, int capacity) {
  int count = 0;
  char *copy = strdup(text);
  for (char *part = strtok(copy, "/"); part && count < capacity; part = strtok(NULL, "/")) {
    Check c = {0, 0, 16, 0, 0, -1};
    int colour_at_char = 0;
    if (sscanf(part, "%d,%d,%n", &c.x, &c.y, &colour_at_char) < 2 || colour_at_char == 0) continue;
    const char *colour = part + colour_at_char;
    if (*colour == '!') {
      c.unlike = 1;
      ++colour;
    }
    if (sscanf(colour, "%lx,%d", &c.rgb, &c.tolerance) >= 1) checks[count++] = c;
  }
  free(copy);
  return count;
}

static int print_colours(Display *display, const char *window_text, const char *points) {
  const Window window = find_window(display, window_text);
  XWindowAttributes attributes;
  if (!window || !XGetWindowAttributes(display, window, &attributes)) return 1;
  char *copy = strdup(points);
  int first = 1, status = 0;
  for (char *part = strtok(copy, "/"); part; part = strtok(NULL, "/")) {
    int x = 0, y = 0;
    const long colour = sscanf(part, "%d,%d", &x, &y) == 2 ? colour_at(display, window, &attributes, x, y) : -1;
    if (colour < 0) status = 1;
    printf(colour < 0 ? "%s-" : "%s%06lX", first ? "" : " ", (unsigned long)colour);
    first = 0;
  }
  printf("\n");
  free(copy);
  return status;
}

int main(int argc, char **argv) {
  if (argc < 4 || (strcmp(argv[1], "colours") != 0 && argc < 5)) {
    fprintf(stderr,
            "usage: window_watch start|wait <window> <timeout ms> <checks> [-- command...]\n"
            "       window_watch colours <window> <points>\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "window_watch: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  if (strcmp(argv[1], "colours") == 0) return print_colours(display, argv[2], argv[3]);

  const int starting = strcmp(argv[1], "start") == 0;
  const char *name = argv[2];
  const double timeout = atof(argv[3]);
  const char *interval_text = getenv("WINDOW_WATCH_INTERVAL_MS");
  const useconds_t interval = interval_text && atoi(interval_text) > 0 ? (useconds_t)atoi(interval_text) * 1000 : 1000;
  Check checks[16];
  const int count = parse_checks(argv[4], checks, 16);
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
  for (;;) {
    if (!viewable(display, window)) window = find_window(display, name);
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
    if (now_ms() - started >= timeout) break;
    usleep(interval);
  }
  if (starting) {
    printf("%d %.0f -1\n", (int)child, mapped);
  } else {
    fprintf(stderr, "seen:");
    for (int i = 0; i < count; ++i) {
      if (checks[i].seen < 0) {
        fprintf(stderr, " (%d, %d) nothing", checks[i].x, checks[i].y);
      } else {
        fprintf(stderr, " (%d, %d) #%06lX", checks[i].x, checks[i].y, (unsigned long)checks[i].seen);
      }
    }
    fprintf(stderr, "\n");
  }
  return 1;
}
