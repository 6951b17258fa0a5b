// Preloaded into the app by the crash drills: while the file named by
// QUILLET_DISK_FULL_SWITCH exists, the disk under QUILLET_DISK_FULL_DIR is
// "full": a file there takes at most its first QUILLET_DISK_FULL_ROOM bytes
// (4 KiB unless set) and every write past that fails with ENOSPC, as a disk
// that runs out in the middle of a file.
// Everything else is written as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* Bytes that may still go into the file behind fd: all of them when the
   disk is not full or the file is elsewhere. */
static size_t room_for(int fd, size_t wanted) {
  const char *dir = getenv("QUILLET_DISK_FULL_DIR");
  const char *sw = getenv("QUILLET_DISK_FULL_SWITCH");
  if (!dir || !*dir || !sw || access(sw, F_OK) != 0) return wanted;
  char link[64], path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return wanted;
  path[n] = '\0';
  const size_t len = strlen(dir);
  if (strncmp(path, dir, len) != 0 || (path[len] != '/' && path[len] != '\0')) return wanted;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return wanted;
  const char *room_text = getenv("QUILLET_DISK_FULL_ROOM");
  const size_t room = room_text && *room_text ? strtoul(room_text, NULL, 10) : 4096;
  const size_t used = st.st_size < 0 ? 0 : (size_t)st.st_size;
  const size_t left = used >= room ? 0 : room - used;
  return wanted < left ? wanted : left;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void *buf, size_t count) {
  const size_t room = room_for(fd, count);
  if (count > 0 && room == 0) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(write)(fd, buf, room);
}

ssize_t writev(int fd, const struct iovec *iov, int iovcnt) {
  size_t total = 0;
  for (int i = 0; i < iovcnt; i++) total += iov[i].iov_len;
  if (total > 0 && room_for(fd, total) < total) {
    /* Written as single writes, so the room rule above applies. */
    size_t done = 0;
    for (int i = 0; i < iovcnt; i++) {
      const ssize_t w = write(fd, iov[i].iov_base, iov[i].iov_len);
      if (w < 0) return done > 0 ? (ssize_t)done : -1;
      done += (size_t)w;
      if ((size_t)w < iov[i].iov_len) break;
    }
    return (ssize_t)done;
  }
  return NEXT(writev)(fd, iov, iovcnt);
}

ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
  if (count > 0 && room_for(fd, count) < count) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite)(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t count, off_t offset) {
  if (count > 0 && room_for(fd, count) < count) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite64)(fd, buf, count, offset);
}

/* Copies made by the kernel: refused outright, so a caller falls back to
   plain writes or fails. */
ssize_t copy_file_range(int in, off_t *in_off, int out, off_t *out_off, size_t len, unsigned flags) {
  if (len > 0 && room_for(out, len) < len) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(copy_file_range)(in, in_off, out, out_off, len, flags);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t count) {
  if (count > 0 && room_for(out, count) < count) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(sendfile)(out, in, offset, count);
}

int fallocate(int fd, int mode, off_t offset, off_t len) {
  if (len > 0 && room_for(fd, (size_t)len) < (size_t)len) return errno = ENOSPC, -1;
  return NEXT(fallocate)(fd, mode, offset, len);
}

int posix_fallocate(int fd, off_t offset, off_t len) {
  if (len > 0 && room_for(fd, (size_t)len) < (size_t)len) return ENOSPC;
  return NEXT(posix_fallocate)(fd, offset, len);
}
