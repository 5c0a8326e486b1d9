"""Helpers for driving the demo end to end: a private X server, the program on
pipes, xdotool for windows and keys, and pixel checks on window grabs.

Every helper has a deadline; nothing here blocks without one."""

import os
import select
import shutil
import subprocess
import tempfile
import threading
import time

SCREEN = "1920x1080x24"      # the OpenCV window is at least 1501 px wide
POLL = 0.05
TOOL_TIMEOUT = 10
QT_GREY = (239, 239, 239)    # window background around the frame
GREEN = (0, 255, 0)          # overlay colour; symmetric, so RGB grabs match BGR


class Failure(Exception):
    """A case failed: message for the one-line verdict, details for the log."""

    def __init__(self, message, details=""):
        super().__init__(message)
        self.details = details


def check(condition, message, details=""):
    if not condition:
        raise Failure(message, details)


# ---------------------------------------------------------------- X server

class Xvfb:
    """One X server for one case, on a display number it picks itself.

    -noreset: without it the server resets whenever its last client leaves, and
    a connection made during the reset fails."""

    def __init__(self):
        self.proc = None
        self.display = None

    def __enter__(self):
        return self.start()

    def start(self):
        read_end, write_end = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        try:
            self.display = ":" + _read_line(read_end, 15).strip()
        except Exception:
            self.stop()
            raise
        finally:
            os.close(read_end)
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __exit__(self, *exc):
        self.stop()


def _read_line(fd, timeout):
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError("Xvfb gave no display number in %d s" % timeout)
        chunk = os.read(fd, 64)
        if not chunk:
            raise RuntimeError("Xvfb exited at start")
        data += chunk
    return data.decode()


def program_env(display, home, runtime_dir):
    """The environment of a user at a plain X session; display may be ''.

    OPENCV_LOG_LEVEL stays unset on purpose: the program itself must keep the
    library's log lines off the console."""
    dropped = ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM",
               "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "XAUTHORITY", "OPENCV_LOG_LEVEL",
               "OPENCV_VIDEOIO_DEBUG")
    env = {k: v for k, v in os.environ.items() if k not in dropped}
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=runtime_dir, LC_ALL="C.UTF-8")
    return env


# ---------------------------------------------------------------- the program

class Program:
    """The program under test on pipes; stdout and stderr are collected by threads."""

    def __init__(self, argv, env, cwd):
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._streams = {"out": bytearray(), "err": bytearray()}
        self._changed = threading.Condition()
        self._readers = [threading.Thread(target=self._drain, args=(pipe, key), daemon=True)
                         for pipe, key in ((self.proc.stdout, "out"), (self.proc.stderr, "err"))]
        for reader in self._readers:
            reader.start()

    def _drain(self, pipe, key):
        while True:
            chunk = pipe.read1(65536)
            with self._changed:
                if not chunk:
                    self._changed.notify_all()
                    return
                self._streams[key] += chunk
                self._changed.notify_all()

    @property
    def pid(self):
        return self.proc.pid

    @property
    def stdout(self):
        with self._changed:
            return self._streams["out"].decode(errors="replace")

    @property
    def stderr(self):
        with self._changed:
            return self._streams["err"].decode(errors="replace")

    def running(self):
        return self.proc.poll() is None

    def send(self, text):
        """Write to stdin; a program that already left just does not read it."""
        try:
            self.proc.stdin.write(text.encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def close_stdin(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def wait_stdout(self, text, timeout=10):
        """Wait until stdout ends with text (a prompt) or contains it."""
        deadline = time.monotonic() + timeout
        needle = text.encode()
        with self._changed:
            while needle not in self._streams["out"]:
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not self._readers_alive()):
                    raise Failure("no %r on stdout" % text, self.diagnostics())
                self._changed.wait(min(left, 0.2))

    def _readers_alive(self):
        return any(r.is_alive() for r in self._readers)

    def wait_exit(self, timeout):
        """Exit status, or None when the program was still running at the deadline."""
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        for reader in self._readers:
            reader.join(2)
        return rc

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for reader in self._readers:
            reader.join(2)
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                pipe.close()
            except (BrokenPipeError, OSError):
                pass

    def diagnostics(self):
        status = self.proc.poll()
        return "exit status: %s\nstdout: %r\nstderr: %r" % (
            "still running" if status is None else status, self.stdout, self.stderr)


# ---------------------------------------------------------------- windows and keys

class Screen:
    """xdotool, xwininfo and ImageMagick against one display."""

    def __init__(self, env):
        self.env = env

    def _run(self, argv, binary=False):
        try:
            return subprocess.run(argv, env=self.env, capture_output=True,
                                  text=not binary, timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess(argv, None, b"" if binary else "", "")

    def tool(self, *argv):
        """Any X client run against this display, with a deadline."""
        return self._run(list(argv))

    def xdo(self, *args):
        return self._run(["xdotool", *args])

    def visible(self, title):
        """Ids of mapped windows whose whole title is title (xdotool's regex is unanchored)."""
        return self.xdo("search", "--onlyvisible", "--name", "^%s$" % title).stdout.split()

    def wait_window(self, title, timeout=10, program=None, other_than=()):
        """First id of a visible window with that title, or None at the deadline or
        when program has exited."""
        deadline = time.monotonic() + timeout
        while True:
            ids = [i for i in self.visible(title) if i not in other_than]
            if ids:
                return ids[0]
            if time.monotonic() > deadline or (program and not program.running()):
                return None
            time.sleep(POLL)

    def wait_gone(self, title, timeout=5):
        deadline = time.monotonic() + timeout
        while self.visible(title):
            if time.monotonic() > deadline:
                return False
            time.sleep(POLL)
        return True

    def wait_id_gone(self, title, wid, timeout=5):
        """Whether window wid stops being visible; another of that title may be."""
        deadline = time.monotonic() + timeout
        while wid in self.visible(title):
            if time.monotonic() > deadline:
                return False
            time.sleep(POLL)
        return True

    def press(self, wid, *keys):
        """Focus wid (there is no window manager to do it), then send each key."""
        self.xdo("windowfocus", "--sync", wid)
        for key in keys:
            self.xdo("key", "--window", wid, key)

    def type_text(self, wid, text):
        self.xdo("type", "--window", wid, "--delay", "2", text)

    def grab(self, wid, png=None):
        """What the window shows now as an Image, or None when it has gone."""
        info = self._run(["xwininfo", "-id", wid])
        if info.returncode != 0 or "Height:" not in info.stdout:
            return None
        height = int(info.stdout.split("Height:")[1].split()[0])
        shot = self._run(["import", "-window", wid, "-depth", "8", "rgb:-"], binary=True)
        if shot.returncode != 0 or not shot.stdout or height == 0:
            return None
        image = Image(len(shot.stdout) // 3 // height, height, shot.stdout)
        if png:
            image.save_png(png, self)
        return image


# ---------------------------------------------------------------- pixels

class Image:
    """Packed RGB, as ImageMagick writes rgb:-."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x0, y0, width, height):
        rows = [self.data[((y0 + y) * self.width + x0) * 3:((y0 + y) * self.width + x0 + width) * 3]
                for y in range(height)]
        return Image(width, height, b"".join(rows))

    def save_png(self, path, screen):
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "rgb:-", path], input=self.data, env=screen.env,
                       capture_output=True, timeout=TOOL_TIMEOUT)

    def green_mask(self):
        """Set of (x, y) whose pixel is exactly the overlay colour."""
        mask = set()
        data, width = self.data, self.width
        start = data.find(b"\x00\xff\x00")
        while start != -1:
            if start % 3 == 0:
                p = start // 3
                mask.add((p % width, p // width))
                start = data.find(b"\x00\xff\x00", start + 3)
            else:
                start = data.find(b"\x00\xff\x00", start + 1)
        return mask


def locate_frame(image, frame_w, frame_h):
    """Top-left of the video frame inside a grab of the OpenCV window, or None.

    A bare window (GUI_NORMAL) is the frame itself; the default Qt window puts a
    28 px toolbar above it and centres it horizontally when the window is wider."""
    if (image.width, image.height) == (frame_w, frame_h):
        return 0, 0
    x = (image.width - frame_w + 1) // 2
    for y in [28] + list(range(0, image.height - frame_h + 1)):
        if y + frame_h > image.height or x < 1:
            continue
        if image.pixel(x - 1, y + frame_h // 2) == QT_GREY and \
                image.pixel(x, y + frame_h // 2) != QT_GREY and \
                (y == 0 or image.pixel(x + frame_w // 2, y - 1) != image.pixel(x + frame_w // 2, y)):
            return x, y
    return None


def components(points):
    """8-connected groups of a set of points, each as a list."""
    left = set(points)
    groups = []
    while left:
        seed = left.pop()
        group, todo = [seed], [seed]
        while todo:
            x, y = todo.pop()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in left:
                        left.remove(n)
                        group.append(n)
                        todo.append(n)
        groups.append(group)
    return groups


def bounding_box(group):
    xs = [p[0] for p in group]
    ys = [p[1] for p in group]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def is_single_outline(group, box, band=3, filled=0.9):
    """True when the group is one rectangle outline: every point near the edge of
    its bounding box and each of the four sides mostly drawn."""
    x0, y0, w, h = box
    if w < 2 * band or h < 2 * band:
        return False
    points = set(group)
    for x, y in group:
        if band <= x - x0 < w - band and band <= y - y0 < h - band:
            return False
    sides = [[(x, y0 + d) for x in range(x0, x0 + w)] for d in (0, 1)] + \
            [[(x, y0 + h - 1 - d) for x in range(x0, x0 + w)] for d in (0, 1)] + \
            [[(x0 + d, y) for y in range(y0, y0 + h)] for d in (0, 1)] + \
            [[(x0 + w - 1 - d, y) for y in range(y0, y0 + h)] for d in (0, 1)]
    best = [max(sum(p in points for p in s) / len(s) for s in sides[i:i + 2])
            for i in range(0, 8, 2)]
    return all(b >= filled for b in best)


def new_temp_dir(prefix):
    return tempfile.mkdtemp(prefix=prefix)


def remove_dir(path):
    shutil.rmtree(path, ignore_errors=True)


# ---------------------------------------------------------------- the overlay

TEXT_AREA = (5, 10, 160, 37)       # x0, y0, x1, y1 inclusive, frame pixels
TEXT_ZONE = (0, 0, 260, 45)        # "FPS: 99999.9" fits; boxes crossing it merge with the text
MIN_BOX_PIXELS = 8                 # smaller specks are not drawn outlines


class Overlay:
    """What the green overlay of one frame looks like."""

    def __init__(self, frame):
        mask = frame.green_mask()
        x0, y0, x1, y1 = TEXT_AREA
        self.text_pixels = sum(1 for x, y in mask if x0 <= x <= x1 and y0 <= y <= y1)
        zx0, zy0, zx1, zy1 = TEXT_ZONE
        in_zone = {p for p in mask if zx0 <= p[0] <= zx1 and zy0 <= p[1] <= zy1}
        self.text_extent = bounding_box(list(in_zone)) if in_zone else None
        self.boxes = []
        for group in components(mask - in_zone):
            if len(group) < MIN_BOX_PIXELS:
                continue
            box = bounding_box(group)
            bx, by, bw, bh = box
            at_edge = bx <= 1 or by <= 1 or bx + bw >= frame.width - 1 or by + bh >= frame.height - 1
            at_text = bx <= zx1 + 1 and by <= zy1 + 1
            self.boxes.append({"box": box, "clipped": at_edge or at_text,
                               "single": is_single_outline(group, box)})

    def whole_boxes(self):
        """Boxes neither cut by the frame's edge nor merged with the text."""
        return [b["box"] for b in self.boxes if not b["clipped"]]

    def single_boxes(self):
        return [b["box"] for b in self.boxes if not b["clipped"] and b["single"]]

    def __repr__(self):
        return "text pixels %d, text extent %s, boxes %s" % (
            self.text_pixels, self.text_extent,
            [(b["box"], "clipped" if b["clipped"] else "whole", "single" if b["single"] else "merged")
             for b in self.boxes])
