/* The latency case's player and reader, at real-time priority, in the guest.
 *
 * stream PAD COPY FRAMES OUT [KEYBOARD]
 *   Puts one finger down on PAD and moves it one frame every 997 us (a period that does not
 *   lock to the kernel's tick), each frame at a position no other frame of the run has, and
 *   notes CLOCK_MONOTONIC after each write. A reader of COPY knows each frame by its position
 *   and notes when it arrives by the same clock: the copy's own stamps may be the pad's. With
 *   KEYBOARD, keys are typed on it at a typing pace meanwhile. OUT gets one line per frame:
 *   its index and its delay in ns, or `lost`. Prints what was lost, duplicated or reordered.
 *
 * stalls PAD COPY KEYBOARD PID
 *   Stops PID (SIGSTOP) for 2 s four times while frames flow: the finger held through; lifted
 *   inside; lifted and put down again; the same with a key typed just before SIGCONT. 200 ms
 *   after each SIGCONT the copy must hold the finger as the pad holds it, and once it is lifted,
 *   no contact. One line per stall; exit status 1 when one was not recovered. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum { period_ns = 997000, player_priority = 50, reader_priority = 60 };

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void sleep_until(int64_t when_ns) {
  const struct timespec t = {(time_t)(when_ns / 1000000000), (long)(when_ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
  }
}

static void set_priority(int priority) {
  const struct sched_param param = {.sched_priority = priority};
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
    fprintf(stderr, "latency-probe: no real-time priority\n");
    exit(2);
  }
}

static int open_or_die(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "latency-probe: %s: %s\n", path, strerror(errno));
    exit(2);
  }
  return fd;
}

/* ---- positions: a raster over the pad, each step wide enough that the kernel's fuzz filter of
 * the pad or of its copy never changes or drops a value. */

static struct { int x_min, y_min, columns, rows, step; } raster;

static int fuzz_of(int fd, int code) {
  struct input_absinfo info;
  return ioctl(fd, EVIOCGABS(code), &info) == 0 ? info.fuzz : 0;
}

static void raster_init(int pad, int copy) {
  struct input_absinfo x, y;
  if (ioctl(pad, EVIOCGABS(ABS_MT_POSITION_X), &x) != 0 ||
      ioctl(pad, EVIOCGABS(ABS_MT_POSITION_Y), &y) != 0) {
    fprintf(stderr, "latency-probe: the pad has no ABS_MT_POSITION_X/Y\n");
    exit(2);
  }
  int fuzz = 0;
  const int codes[] = {ABS_X, ABS_Y, ABS_MT_POSITION_X, ABS_MT_POSITION_Y};
  for (size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
    if (fuzz_of(pad, codes[i]) > fuzz) fuzz = fuzz_of(pad, codes[i]);
    if (copy >= 0 && fuzz_of(copy, codes[i]) > fuzz) fuzz = fuzz_of(copy, codes[i]);
  }
  raster.step = 2 * fuzz + 2;
  raster.x_min = x.minimum;
  raster.y_min = y.minimum;
  raster.columns = (x.maximum - x.minimum) / raster.step + 1;
  raster.rows = (y.maximum - y.minimum) / raster.step + 1;
}

static void position_of(long index, int* x, int* y) {
  *x = raster.x_min + (int)(index % raster.columns) * raster.step;
  *y = raster.y_min + (int)(index / raster.columns % raster.rows) * raster.step;
}

static long index_of(int x, int y) {
  const int dx = x - raster.x_min, dy = y - raster.y_min;
  if (dx < 0 || dy < 0 || dx % raster.step || dy % raster.step) return -1;
  return (long)(dy / raster.step) * raster.columns + dx / raster.step;
}

/* ---- writing frames to a device node (the kernel passes them to whoever grabbed it) */

struct frame {
  struct input_event events[16];
  int count;
};

static void add(struct frame* f, int type, int code, int value) {
  f->events[f->count++] =
      (struct input_event){.type = (uint16_t)type, .code = (uint16_t)code, .value = value};
}

static void send_frame(int fd, struct frame* f) {
  add(f, EV_SYN, SYN_REPORT, 0);
  const ssize_t size = (ssize_t)(f->count * (int)sizeof f->events[0]);
  if (write(fd, f->events, (size_t)size) != size) {
    fprintf(stderr, "latency-probe: write: %s\n", strerror(errno));
    exit(2);
  }
  f->count = 0;
}

static int next_tracking_id(void) {
  static int id = -1;
  if (id < 0) id = (int)(now_ns() / 1000000 % 30000);
  return ++id;
}

static void finger_down(int pad, long index) {
  struct frame f = {.count = 0};
  int x, y;
  position_of(index, &x, &y);
  add(&f, EV_ABS, ABS_MT_SLOT, 0);
  add(&f, EV_ABS, ABS_MT_TRACKING_ID, next_tracking_id());
  add(&f, EV_ABS, ABS_MT_POSITION_X, x);
  add(&f, EV_ABS, ABS_MT_POSITION_Y, y);
  add(&f, EV_ABS, ABS_MT_PRESSURE, 60);
  add(&f, EV_KEY, BTN_TOUCH, 1);
  add(&f, EV_KEY, BTN_TOOL_FINGER, 1);
  add(&f, EV_ABS, ABS_X, x);
  add(&f, EV_ABS, ABS_Y, y);
  add(&f, EV_ABS, ABS_PRESSURE, 60);
  send_frame(pad, &f);
}

static void finger_moves(int pad, long index) {
  struct frame f = {.count = 0};
  int x, y;
  position_of(index, &x, &y);
  add(&f, EV_ABS, ABS_MT_POSITION_X, x);
  add(&f, EV_ABS, ABS_MT_POSITION_Y, y);
  add(&f, EV_ABS, ABS_X, x);
  add(&f, EV_ABS, ABS_Y, y);
  send_frame(pad, &f);
}

static void finger_up(int pad) {
  struct frame f = {.count = 0};
  add(&f, EV_ABS, ABS_MT_SLOT, 0);
  add(&f, EV_ABS, ABS_MT_TRACKING_ID, -1);
  add(&f, EV_KEY, BTN_TOUCH, 0);
  add(&f, EV_KEY, BTN_TOOL_FINGER, 0);
  add(&f, EV_ABS, ABS_PRESSURE, 0);
  send_frame(pad, &f);
}

static void key(int keyboard, int code, int value) {
  struct frame f = {.count = 0};
  add(&f, EV_MSC, MSC_SCAN, 0x70000 + code);
  add(&f, EV_KEY, code, value);
  send_frame(keyboard, &f);
}

/* ---- stream */

struct stream {
  int pad, copy, keyboard;
  long frames;
  int64_t* sent;
  int64_t* arrived;
  volatile int playing;
  long duplicated, reordered, foreign;
};

static void* read_copy(void* arg) {
  struct stream* s = arg;
  set_priority(reader_priority);
  /* The copy's slot 0 as it is now: a frame that repeats a value carries no event for it. */
  int32_t request[3] = {ABS_MT_POSITION_X, 0, 0};
  ioctl(s->copy, EVIOCGMTSLOTS(sizeof request), request);
  int x = request[1];
  request[0] = ABS_MT_POSITION_Y;
  ioctl(s->copy, EVIOCGMTSLOTS(sizeof request), request);
  int y = request[1];
  int slot = 0, touched = 0, lifted = 0;
  long latest = -1;
  struct input_event events[256];
  for (;;) {
    /* A plain blocking read: a timeout would arm a timer in the path measured. */
    const ssize_t got = read(s->copy, events, sizeof events);
    if (got <= 0) break;
    for (size_t i = 0; i < (size_t)got / sizeof events[0]; ++i) {
      const struct input_event* e = &events[i];
      if (e->type == EV_ABS && e->code == ABS_MT_SLOT) slot = e->value;
      if (e->type == EV_ABS && slot == 0) {
        if (e->code == ABS_MT_POSITION_X) x = e->value, touched = 1;
        if (e->code == ABS_MT_POSITION_Y) y = e->value, touched = 1;
        if (e->code == ABS_MT_TRACKING_ID) touched = 1, lifted = e->value < 0;
      }
      if (e->type != EV_SYN || e->code != SYN_REPORT || !touched) continue;
      const int64_t when = now_ns();
      touched = 0;
      if (lifted) {
        lifted = 0;
        if (!s->playing) return NULL;
        continue;
      }
      const long index = index_of(x, y);
      if (index < 0 || index >= s->frames) {
        ++s->foreign;
      } else if (s->arrived[index]) {
        ++s->duplicated;
      } else {
        s->arrived[index] = when;
        if (index < latest) ++s->reordered;
        if (index > latest) latest = index;
      }
    }
  }
  return NULL;
}

static void* type_keys(void* arg) {
  struct stream* s = arg;
  set_priority(player_priority);
  /* A key every 137 ms, held 45 ms: a quick typist, never a repeat. */
  static const int keys[] = {KEY_T, KEY_Y, KEY_P, KEY_I, KEY_N, KEY_G};
  int64_t at = now_ns() + 200000000;
  for (unsigned k = 0; s->playing; ++k) {
    const int code = keys[k % (sizeof keys / sizeof keys[0])];
    sleep_until(at);
    key(s->keyboard, code, 1);
    sleep_until(at + 45000000);
    key(s->keyboard, code, 0);
    at += 137000000;
  }
  return NULL;
}

static int stream(char** argv, int argc) {
  struct stream s = {.keyboard = -1};
  s.pad = open_or_die(argv[0], O_WRONLY);
  s.copy = open_or_die(argv[1], O_RDONLY);
  s.frames = atol(argv[2]);
  FILE* out = fopen(argv[3], "w");
  if (argc > 4) s.keyboard = open_or_die(argv[4], O_WRONLY);
  if (s.frames <= 0 || !out) return 2;
  raster_init(s.pad, s.copy);
  if (s.frames > (long)raster.columns * raster.rows) {
    fprintf(stderr, "latency-probe: at most %ld frames\n", (long)raster.columns * raster.rows);
    return 2;
  }
  s.sent = calloc((size_t)s.frames, sizeof *s.sent);
  s.arrived = calloc((size_t)s.frames, sizeof *s.arrived);
  s.playing = 1;
  pthread_t reader, typist;
  pthread_create(&reader, NULL, read_copy, &s);
  if (s.keyboard >= 0) pthread_create(&typist, NULL, type_keys, &s);
  set_priority(player_priority);
  /* A periodic timer, re-armed by the kernel as it fires: the player arms none between its
   * write and the copy's arrival, where it would cost more or less by the phase of the tick. */
  const int ticks = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const struct itimerspec period = {{0, period_ns}, {0, 50000000}};
  if (ticks < 0 || timerfd_settime(ticks, 0, &period, NULL) != 0) return 2;
  for (long i = 0; i < s.frames; ++i) {
    uint64_t expired = 0;
    if (read(ticks, &expired, sizeof expired) != sizeof expired) return 2;
    if (i == 0) {
      finger_down(s.pad, i);
    } else {
      finger_moves(s.pad, i);
    }
    s.sent[i] = now_ns();
  }
  s.playing = 0;
  sleep_until(now_ns() + 20000000);
  finger_up(s.pad);
  close(ticks);
  if (s.keyboard >= 0) pthread_join(typist, NULL);
  /* The lift ends the reader; a copy that never shows it is cut off after 2 s. */
  struct timespec limit;
  clock_gettime(CLOCK_REALTIME, &limit);
  limit.tv_sec += 2;
  if (pthread_timedjoin_np(reader, NULL, &limit) != 0) {
    pthread_cancel(reader);
    pthread_join(reader, NULL);
  }
  long lost = 0;
  for (long i = 0; i < s.frames; ++i) {
    if (s.arrived[i]) {
      fprintf(out, "%ld %lld\n", i, (long long)(s.arrived[i] - s.sent[i]));
    } else {
      fprintf(out, "%ld lost\n", i);
      ++lost;
    }
  }
  fclose(out);
  printf("frames %ld lost %ld duplicated %ld reordered %ld foreign %ld\n", s.frames, lost,
         s.duplicated, s.reordered, s.foreign);
  return 0;
}

/* ---- stalls */

struct contact {
  int down, x, y;
};

static struct contact contact_of(int fd) {
  struct contact c = {0, 0, 0};
  int32_t request[3] = {ABS_MT_TRACKING_ID, -1, -1};
  if (ioctl(fd, EVIOCGMTSLOTS(sizeof request), request) == 0) c.down = request[1] >= 0;
  request[0] = ABS_MT_POSITION_X;
  if (ioctl(fd, EVIOCGMTSLOTS(sizeof request), request) == 0) c.x = request[1];
  request[0] = ABS_MT_POSITION_Y;
  if (ioctl(fd, EVIOCGMTSLOTS(sizeof request), request) == 0) c.y = request[1];
  unsigned char keys[KEY_MAX / 8 + 1] = {0};
  if (ioctl(fd, EVIOCGKEY(sizeof keys), keys) >= 0 && (keys[BTN_TOUCH / 8] >> (BTN_TOUCH % 8) & 1))
    c.down |= 2;
  return c;
}

static int same(struct contact a, struct contact b) {
  return a.down == b.down && (!a.down || (a.x == b.x && a.y == b.y));
}

static const char* shown(struct contact c, char* text) {
  if (!c.down) return "no contact";
  sprintf(text, "%s at %d,%d", c.down == 3 ? "down" : "half down", c.x, c.y);
  return text;
}

enum stall_kind { held, lifted, put_down_again, key_before_cont };

struct scenario {
  int pad, keyboard;
  int64_t start;
  long index;
  int down;
};

/* A frame every period until `until_ns` (since the scenario began): the finger put down or
 * lifted first when it is not as wanted, then moving while it is down. */
static void flow(struct scenario* s, int64_t until_ns, int want_down) {
  for (int64_t t = now_ns() - s->start; t < until_ns; t += period_ns) {
    sleep_until(s->start + t);
    if (want_down && !s->down) {
      finger_down(s->pad, ++s->index);
      s->down = 1;
    } else if (!want_down && s->down) {
      finger_up(s->pad);
      s->down = 0;
    } else if (s->down) {
      finger_moves(s->pad, ++s->index);
    }
  }
}

static int stalls(char** argv) {
  struct scenario s = {.index = 0};
  s.pad = open_or_die(argv[0], O_WRONLY);
  const int copy = open_or_die(argv[1], O_RDONLY);
  s.keyboard = open_or_die(argv[2], O_WRONLY);
  const pid_t daemon = (pid_t)atol(argv[3]);
  const int pad_read = open_or_die(argv[0], O_RDONLY);
  raster_init(s.pad, copy);
  set_priority(player_priority);
  static const char* names[] = {"finger held through", "lifted inside", "lifted and put down again",
                                "the same, a key before SIGCONT"};
  int failed = 0;
  for (int kind = held; kind <= key_before_cont; ++kind) {
    s.start = now_ns();
    const int64_t ms = 1000000, stop_at = 300 * ms, cont_at = stop_at + 2000 * ms;
    flow(&s, stop_at, 1);
    kill(daemon, SIGSTOP);
    switch (kind) {
      case held:
        flow(&s, cont_at, 1);
        break;
      case lifted:
        flow(&s, stop_at + 800 * ms, 1);
        flow(&s, cont_at, 0);
        break;
      case put_down_again:
      case key_before_cont:
        flow(&s, stop_at + 600 * ms, 1);
        flow(&s, stop_at + 1000 * ms, 0);
        flow(&s, cont_at - 20 * ms, 1);
        if (kind == key_before_cont) {
          key(s.keyboard, KEY_K, 1);
          key(s.keyboard, KEY_K, 0);
        }
        flow(&s, cont_at, 1);
        break;
    }
    kill(daemon, SIGCONT);
    flow(&s, cont_at + 200 * ms, s.down);
    /* The last frame's own delay, a few ms at most, before the two are compared. */
    sleep_until(now_ns() + 10 * ms);
    const struct contact on_pad = contact_of(pad_read), on_copy = contact_of(copy);
    if (s.down) finger_up(s.pad);
    s.down = 0;
    sleep_until(now_ns() + 300 * ms);
    const struct contact after_lift = contact_of(copy);
    const int ok = same(on_pad, on_copy) && !after_lift.down;
    char pad_text[64], copy_text[64], lift_text[64];
    printf(
        "%-4s stall, %s: 200 ms after SIGCONT the pad has %s, the copy %s; after the lift "
        "the copy has %s\n",
        ok ? "ok" : "FAIL", names[kind], shown(on_pad, pad_text), shown(on_copy, copy_text),
        shown(after_lift, lift_text));
    failed |= !ok;
  }
  return failed;
}

int main(int argc, char** argv) {
  mlockall(MCL_CURRENT | MCL_FUTURE);
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (argc >= 6 && strcmp(argv[1], "stream") == 0) return stream(argv + 2, argc - 2);
  if (argc == 6 && strcmp(argv[1], "stalls") == 0) return stalls(argv + 2);
  fprintf(stderr,
          "usage: latency-probe stream PAD COPY FRAMES OUT [KEYBOARD]\n"
          "       latency-probe stalls PAD COPY KEYBOARD PID\n");
  return 2;
}
