/* The floor of any grab-and-copy design: grabs a touchpad, makes its copy with libevdev's uinput
 * helper, then for each frame one blocking read of what is pending and one write of it to the
 * copy, unchanged. No filter, no loop, no bookkeeping: what the latency case compares the
 * daemon against, in the same boot.
 *
 * usage: bare-forwarder DEVICE   (runs until killed) */
#include <errno.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare-forwarder DEVICE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct libevdev* device = NULL;
  if (fd < 0 || libevdev_new_from_fd(fd, &device) < 0) {
    fprintf(stderr, "bare-forwarder: cannot open %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  struct libevdev_uinput* copy = NULL;
  if (libevdev_grab(device, LIBEVDEV_GRAB) != 0 ||
      libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &copy) != 0) {
    fprintf(stderr, "bare-forwarder: cannot grab or copy %s\n", argv[1]);
    return 1;
  }
  printf("COPY: %s\n", libevdev_uinput_get_devnode(copy));
  fflush(stdout);
  const int out = libevdev_uinput_get_fd(copy);
  struct input_event events[64];
  for (;;) {
    const ssize_t got = read(fd, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 1;
    if (write(out, events, (size_t)got) != got) return 1;
  }
}
