#!/usr/bin/env python3
"""End-to-end cases of the demo: the real program, its stdin, the real file
dialog and real keys, each case on its own X server.

    cases.py --list
    cases.py [options] CASE...       (no CASE: every case, one after the other)

Prints one verdict line per case, diagnostics under a failing one; exits 0 when
all passed, 77 when the only case run was skipped, 1 otherwise."""

import argparse
import glob
import os
import shutil
import sys
import time

from driver import (Failure, Overlay, Program, Screen, Xvfb, check, locate_frame,
                    new_temp_dir, program_env, remove_dir)

SOURCE_MENU = ("  1. camera input (640 x 480)\n"
               "  2. camera input (320 x 240)\n"
               "  3. video file input (*.avi)\n"
               "select video source[1-3]: ")
METHOD_MENU = ("\n"
               "  1. HOG (INRIA)\n"
               "  2. HOG (Daimler)\n"
               "  3. hogcascades\n"
               "  4. haarcascades\n"
               "select detection method[1-4]: ")
SOURCE_PROMPT = "select video source[1-3]: "
METHOD_PROMPT = "select detection method[1-4]: "
CANT_OPEN_CAMERA = "can't open camera\n"
CANT_OPEN_FILE = "can't open video file\n"
CASCADE_ERROR = "ERROR: Could not load classifier cascade\n"

WINDOW = "morvatel"
DIALOG = "Open"
HOG_MODEL = "hogcascade_pedestrians.xml"
HAAR_MODEL = "haarcascade_fullbody.xml"

MOVING = ("moving.avi", (320, 240))      # outlasts every key case
SHORT = ("short.avi", (320, 240))        # 20 frames
PEOPLE = ("people.avi", (768, 576))      # the sample walk at full size

EXIT_TIMEOUT = 20        # from the last action to the program's end
QUIET_EXIT = 5           # a run that ends by itself ends this fast
SKIPPED = 77
LIBRARY_LOG_PREFIXES = ("[ WARN", "[ERROR", "[ INFO", "[DEBUG", "[FATAL")


class Skip(Exception):
    pass


# Qt's X plugin prints this when a window maps and unmaps quickly on a loaded
# server; it is about the toolkit and the server, not the program's behaviour.
QT_XCB_INTERNAL = "qt.qpa.xcb: internal error:"


def program_stderr(program):
    return "".join(line for line in program.stderr.splitlines(keepends=True)
                   if not line.startswith(QT_XCB_INTERNAL))


# ---------------------------------------------------------------- one case's world

class Run:
    """The world of one case: a private X server, a fresh home and working
    folder, and at most one program under test. close() ends all of it."""

    def __init__(self, name, options, display=True):
        self.name, self.options = name, options
        self.program = self.xvfb = self.screen = self.last_grab = None
        self.dirs = [new_temp_dir(prefix) for prefix in ("e2e-work-", "e2e-home-", "e2e-xdg-")]
        self.workdir, self.home, self.runtime = self.dirs
        if display:
            try:
                self.xvfb = Xvfb().start()
            except Exception:
                self.close()
                raise
            self.screen = Screen(self.env())

    def env(self, display=None):
        if display is None:
            display = self.xvfb.display if self.xvfb else ""
        return program_env(display, self.home, self.runtime)

    def close(self):
        if self.program:
            self.program.kill()
        if self.xvfb:
            self.xvfb.stop()
        for path in self.dirs:
            remove_dir(path)

    # -- the program

    def start(self, display=None):
        self.program = Program([self.options.program], self.env(display), cwd=self.workdir)
        self.program.wait_stdout(SOURCE_PROMPT)
        return self.program

    def details(self):
        return self.program.diagnostics() if self.program else ""

    def expect_exit(self, status=0, timeout=EXIT_TIMEOUT, watch_window=False):
        """Wait for the end; with watch_window, fail if the window shows meanwhile."""
        deadline = time.monotonic() + timeout
        rc = None
        while time.monotonic() < deadline:
            rc = self.program.wait_exit(0.05 if watch_window else deadline - time.monotonic())
            if rc is not None:
                break
            if watch_window:
                check(not self.screen.visible(WINDOW), "a window opened", self.details())
        check(rc is not None, "still running %d s later" % timeout, self.details())
        check(rc == status, "exit status %s, expected %s" % (rc, status), self.details())
        self.expect_no_library_log()

    def expect_stdout(self, expected):
        check(self.program.stdout == expected, "stdout differs: expected %r" % expected,
              self.details())

    def expect_stderr(self, expected):
        check(program_stderr(self.program) == expected, "stderr differs: expected %r" % expected,
              self.details())

    def expect_no_library_log(self):
        for line in (self.program.stdout + self.program.stderr).splitlines():
            check(not line.startswith(LIBRARY_LOG_PREFIXES) and "GStreamer" not in line,
                  "library log line reached the console: %r" % line, self.details())

    # -- the file dialog

    def dialog(self):
        wid = self.screen.wait_window(DIALOG, program=self.program)
        check(wid, "no file dialog", self.details())
        return wid

    def type_path(self, path):
        wid = self.dialog()
        # the "File name" field by its mnemonic, then replace whatever it holds
        self.screen.press(wid, "alt+n", "ctrl+a")
        self.screen.type_text(wid, path)
        return wid

    def pick(self, path, attempts=3):
        """Choose path. A later dialog in one process may need a second Return,
        and on a loaded machine typed text can arrive before the field is ready:
        type it again."""
        for _ in range(attempts):
            wid = self.type_path(path)
            for _ in range(2):
                self.screen.xdo("key", "--window", wid, "Return")
                if self.screen.wait_gone(DIALOG, 2.0):
                    return
        raise Failure("the dialog stayed open after %s was typed" % path, self.details())

    def cancel_dialog(self):
        self.screen.press(self.dialog(), "Escape")
        check(self.screen.wait_gone(DIALOG), "the dialog stayed open after Escape", self.details())

    def choose_clip(self, clip, method_answer, folder=None):
        """Start, pick the clip (from folder, else the clip folder), answer the method."""
        self.start()
        self.program.send("3\n")
        self.pick(os.path.join(folder or self.options.clips, clip[0]))
        self.program.wait_stdout(METHOD_PROMPT)
        self.program.send(method_answer)

    def open_clip(self, clip, method_answer, folder=None):
        """choose_clip, then the id of the window it shows."""
        self.choose_clip(clip, method_answer, folder)
        return self.window()

    def window(self, other_than=()):
        wid = self.screen.wait_window(WINDOW, program=self.program, other_than=other_than)
        check(wid, "no window %r" % WINDOW, self.details())
        return wid

    # -- what the window shows

    def frame(self, wid, size, timeout=5):
        """The video frame as shown now, or None when the window has gone. A
        window just mapped may not be painted yet: wait for the frame to show."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screen.grab(wid)
            if image is None:
                return None
            self.last_grab = image
            origin = locate_frame(image, *size)
            if origin:
                return image.crop(origin[0], origin[1], *size)
            check(time.monotonic() < deadline, "no %dx%d frame found in a %dx%d grab" % (
                size + (image.width, image.height)), self.details())
            time.sleep(0.1)

    def playing(self, wid, size, timeout=4):
        """Whether the picture changes within timeout."""
        deadline = time.monotonic() + timeout
        first = self.frame(wid, size)
        while first is not None and time.monotonic() < deadline:
            time.sleep(0.2)
            now = self.frame(wid, size)
            if now is not None and now.data != first.data:
                return True
        return False

    def frozen(self, wid, size, settle=3, hold=1.0):
        """Whether the picture stops changing within settle and then holds for hold s."""
        deadline = time.monotonic() + settle
        previous = self.frame(wid, size)
        while time.monotonic() < deadline:
            time.sleep(0.4)
            now = self.frame(wid, size)
            if now is not None and previous is not None and now.data == previous.data:
                time.sleep(hold)
                later = self.frame(wid, size)
                return later is not None and later.data == now.data
            previous = now
        return False

    def expect_playing(self, wid, size, after):
        check(self.playing(wid, size), "the picture stands still after %s" % after, self.details())

    def pause(self, wid, size):
        self.screen.press(wid, "space")
        check(self.frozen(wid, size), "Space did not freeze the picture", self.details())

    def quit_with_escape(self, wid):
        self.screen.press(wid, "Escape")
        check(self.screen.wait_gone(WINDOW), "the window stayed after Escape", self.details())
        self.expect_exit(0)

    def save_last_grab(self):
        if self.last_grab is None or not self.options.artifacts:
            return None
        os.makedirs(self.options.artifacts, exist_ok=True)
        path = os.path.join(self.options.artifacts, self.name + ".png")
        self.last_grab.save_png(path, self.screen)
        return path

    # -- working folders and model files

    def add_models(self, folder=None, hog_name=HOG_MODEL, haar_name=HAAR_MODEL):
        folder = folder or self.workdir
        shutil.copy(self.options.hog_model, os.path.join(folder, hog_name))
        shutil.copy(self.options.haar_model, os.path.join(folder, haar_name))

    def other_folder(self):
        """A folder beside the working one (not below it) holding the clips."""
        folder = new_temp_dir("e2e-videos-")
        self.dirs.append(folder)
        for clip in (MOVING, PEOPLE):
            os.symlink(os.path.join(self.options.clips, clip[0]), os.path.join(folder, clip[0]))
        return folder


def has_camera():
    return bool(glob.glob("/dev/video*"))


# ---------------------------------------------------------------- the dialogue

# (name, input, expected stdout); the input ends with end of file
CONSOLE_TABLE = [
    ("first-answer-0", "0\n", SOURCE_MENU),
    ("first-answer-4", "4\n", SOURCE_MENU),
    ("first-answer-x", "x\n", SOURCE_MENU),
    ("end-of-input-at-first-prompt", "", SOURCE_MENU),
    ("no-camera-640", "1\n", SOURCE_MENU + CANT_OPEN_CAMERA),
    ("no-camera-320", "2\n", SOURCE_MENU + CANT_OPEN_CAMERA),
    # the 2 stays in the input for the method prompt, never reached without a camera
    ("camera-and-method-on-one-line", "12\n", SOURCE_MENU + CANT_OPEN_CAMERA),
    ("blanks-before-first-answer", " \t \n\n   2\n", SOURCE_MENU + CANT_OPEN_CAMERA),
]


def console_case(run, answers, expected):
    if CANT_OPEN_CAMERA in expected and has_camera():
        raise Skip("this machine has a camera")
    run.start()
    run.program.send(answers)
    run.program.close_stdin()
    run.expect_exit(0, QUIET_EXIT, watch_window=True)
    run.expect_stdout(expected)
    if CANT_OPEN_CAMERA in expected:
        run.expect_stderr("")


def blanks_before_file_answer(run):
    run.start()
    run.program.send("   \n\n \t3\n")
    run.cancel_dialog()
    run.expect_exit(0)
    run.expect_stdout(SOURCE_MENU)


def dialog_cancelled(run):
    run.start()
    run.program.send("3\n")
    run.cancel_dialog()
    run.expect_exit(0)
    run.expect_stdout(SOURCE_MENU)


def missing_file_typed(run):
    """An open dialog refuses a missing file with a box of its own title."""
    run.start()
    run.program.send("3\n")
    dialog = run.type_path(os.path.join(run.workdir, "nope.avi"))
    run.screen.xdo("key", "--window", dialog, "Return")
    deadline = time.monotonic() + 5
    while len(run.screen.visible(DIALOG)) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
    windows = run.screen.visible(DIALOG)
    check(len(windows) == 2, "no message box over the dialog (windows %s)" % windows, run.details())
    for _ in range(4):
        ids = run.screen.visible(DIALOG)
        if not ids:
            break
        run.screen.press(ids[-1], "Escape")
        run.screen.wait_gone(DIALOG, 0.5)
    check(not run.screen.visible(DIALOG), "the dialog did not close", run.details())
    run.expect_exit(0, watch_window=True)
    run.expect_stdout(SOURCE_MENU)


def not_a_video(run):
    notes = os.path.join(run.workdir, "notes.txt")
    # one line: FFmpeg plays longer text files as ANSI art
    with open(notes, "w") as f:
        f.write("Shopping list: milk, bread.\n")
    run.start()
    run.program.send("3\n")
    run.pick(notes)
    run.expect_exit(0, watch_window=True)
    run.expect_stdout(SOURCE_MENU + CANT_OPEN_FILE)


# (name, input after the pick or None for end of input)
SECOND_ANSWER_TABLE = [
    ("second-answer-5", "5\n"),
    ("second-answer-x", "x\n"),
    ("end-of-input-at-second-prompt", None),
]


def no_method(run, answer):
    # The first answer was 3: with the model files at hand, a stale answer
    # taken as the method would open the window.
    run.add_models()
    run.start()
    run.program.send("3\n")
    run.pick(os.path.join(run.options.clips, MOVING[0]))
    run.program.wait_stdout(METHOD_PROMPT)
    if answer is None:
        run.program.close_stdin()
    else:
        run.program.send(answer)
    run.expect_exit(0, QUIET_EXIT, watch_window=True)
    run.expect_stdout(SOURCE_MENU + METHOD_MENU)
    run.expect_stderr("")


def file_and_method_on_one_line(run):
    run.start()
    run.program.send("31\n")
    run.pick(os.path.join(run.options.clips, MOVING[0]))
    wid = run.window()
    run.expect_stdout(SOURCE_MENU + METHOD_MENU)
    run.quit_with_escape(wid)


def unused_display():
    n = 250
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return ":%d" % n


# (name, DISPLAY value maker)
NO_DISPLAY_TABLE = [
    ("dialog-with-empty-display", lambda: ""),
    ("dialog-with-display-of-no-server", unused_display),
]


def dialog_without_display(run, display):
    run.start(display=display())
    run.program.send("3\n")
    run.expect_exit(0)
    run.expect_stdout(SOURCE_MENU)
    check("could not connect" not in run.program.stderr and "abort" not in run.program.stderr.lower(),
          "the GUI toolkit gave up", run.details())


# ---------------------------------------------------------------- playback and keys

def escape_quits(run):
    # blanks and empty lines before the method answer are skipped too
    wid = run.open_clip(MOVING, "\n  \n\t1\n")
    run.expect_playing(wid, MOVING[1], "the window opened")
    run.quit_with_escape(wid)
    run.expect_stdout(SOURCE_MENU + METHOD_MENU)
    run.expect_stderr("")


def space_pauses_and_resumes(run):
    wid = run.open_clip(MOVING, "2\n")
    run.expect_playing(wid, MOVING[1], "the window opened")
    run.pause(wid, MOVING[1])
    run.screen.press(wid, "space")
    run.expect_playing(wid, MOVING[1], "the second Space")
    run.quit_with_escape(wid)


def escape_while_paused(run):
    wid = run.open_clip(MOVING, "1\n")
    run.pause(wid, MOVING[1])
    run.quit_with_escape(wid)


# Left and Up arrive as 81 and 82 ('Q', 'R'); Delete as 255
OTHER_KEYS = ["a", "q", "Q", "Return", "BackSpace", "Delete", "Left", "Up", "F1", "1"]


def other_keys_ignored(run):
    wid = run.open_clip(MOVING, "1\n")
    for key in OTHER_KEYS:
        run.screen.press(wid, key)
        check(run.screen.visible(WINDOW), "the window went after %s" % key, run.details())
        run.expect_playing(wid, MOVING[1], "key %s" % key)
    run.quit_with_escape(wid)


def video_ends(run):
    run.open_clip(SHORT, "2\n")
    run.expect_exit(0, timeout=20)
    check(not run.screen.visible(WINDOW), "the window stayed after the end", run.details())
    run.expect_stdout(SOURCE_MENU + METHOD_MENU)


# (name, pause first)
USER_CLOSE_TABLE = [
    ("window-closed-while-playing", False),
    ("window-closed-while-paused", True),
]


def user_closes_window(run, paused):
    wid = run.open_clip(MOVING, "1\n")
    if paused:
        run.pause(wid, MOVING[1])
    closed = run.screen.tool(run.options.xclose, wid)
    check(closed.returncode == 0, "xclose failed: %s" % closed.stderr, run.details())
    # the next frame may reopen it at once, as a new X window
    check(run.screen.wait_id_gone(WINDOW, wid), "the window did not close", run.details())
    again = run.window(other_than=(wid,))
    run.expect_playing(again, MOVING[1], "the window came back")
    run.quit_with_escape(again)


# (name, method answer): the dialog visits another folder; the working folder
# must be the start-up one afterwards, which the cascade methods show by
# finding their model files there
WORKING_FOLDER_TABLE = [
    ("working-folder-kept-hog", "1\n"),
    ("working-folder-kept-hogcascade", "3\n"),
    ("working-folder-kept-haarcascade", "4\n"),
]


def working_folder_kept(run, answer):
    run.add_models()
    wid = run.open_clip(PEOPLE, answer, folder=run.other_folder())
    cwd = os.readlink("/proc/%d/cwd" % run.program.pid)
    check(cwd == os.path.realpath(run.workdir), "working folder is %s while playing" % cwd,
          run.details())
    run.quit_with_escape(wid)
    run.expect_stderr("")


# ---------------------------------------------------------------- what is drawn

# (name, method answer, clip, smallest box, largest single box, a box below
# this size expected): every frame of the people clip holds a figure that only
# the 48x96 model finds, below the 64x128 window
DRAWING_TABLE = [
    ("overlay-hog-default", "1\n", PEOPLE, (64, 128), None, None),
    ("overlay-hog-daimler", "2\n", PEOPLE, (48, 96), None, (64, 128)),
    ("overlay-hogcascade", "3\n", PEOPLE, (48, 96), (100, 200), None),
    ("overlay-haarcascade", "4\n", PEOPLE, (48, 96), (100, 200), None),
]
MIN_TEXT_PIXELS = 300     # "FPS: 9.9" alone draws more than twice this
BOX_LINE = 3              # a 2-px line adds up to this much to a box's extent


FRAME_SAMPLES = 5         # the Haar model finds nobody on about one frame in four


def below_size(boxes, size):
    return [b for b in boxes if b[2] < size[0] or b[3] < size[1]]


def check_boxes(overlay, smallest, largest):
    seen = repr(overlay)
    check(overlay.text_pixels >= MIN_TEXT_PIXELS, "no FPS text at its place", seen)
    small = below_size(overlay.whole_boxes(), smallest)
    check(not small, "boxes smaller than %dx%d: %s" % (smallest + (small,)), seen)
    if largest:
        large = [b for b in overlay.single_boxes()
                 if b[2] > largest[0] + BOX_LINE or b[3] > largest[1] + BOX_LINE]
        check(not large, "boxes larger than %dx%d: %s" % (largest + (large,)), seen)


def overlay_drawn(run, answer, clip, smallest, largest, below):
    """Paused frames, until one shows boxes (and one below `below`, if given);
    every frame looked at must have its text and boxes of the method's sizes."""
    run.add_models()
    wid = run.open_clip(clip, answer)
    seen = []
    for _ in range(FRAME_SAMPLES):
        run.pause(wid, clip[1])
        overlay = Overlay(run.frame(wid, clip[1]))
        seen.append(repr(overlay))
        check_boxes(overlay, smallest, largest)
        if overlay.boxes and (not below or below_size(overlay.whole_boxes(), below)):
            break
        run.screen.press(wid, "space")
        run.expect_playing(wid, clip[1], "Space")
    else:
        what = "a box below %dx%d" % below if below else "a box"
        raise Failure("%s on none of %d frames of people" % (what, FRAME_SAMPLES), "\n".join(seen))
    run.quit_with_escape(wid)


def text_placed(run):
    """On a clip with nothing to find, the only green is the FPS text, at its place."""
    wid = run.open_clip(MOVING, "1\n")
    run.pause(wid, MOVING[1])
    overlay = Overlay(run.frame(wid, MOVING[1]))
    seen = repr(overlay)
    check(overlay.text_pixels >= MIN_TEXT_PIXELS, "no FPS text at its place", seen)
    check(not overlay.boxes, "green outside the text", seen)
    x, y, w, h = overlay.text_extent
    # baseline at (5, 35): the glyphs start a pixel or two right of 5, and
    # nothing of "FPS: ..." goes much below the baseline
    check(4 <= x <= 9 and 10 <= y <= 16 and 33 <= y + h - 1 <= 38,
          "FPS text at %s, expected from x 5, between y 10 and 37" % (overlay.text_extent,), seen)
    run.screen.press(wid, "space")
    run.quit_with_escape(wid)


# ---------------------------------------------------------------- model files

# (name, method answer)
CASCADE_METHODS = [("hogcascade", "3\n"), ("haarcascade", "4\n")]


def model_missing(run, answer):
    run.choose_clip(MOVING, answer)
    run.expect_exit(0, QUIET_EXIT, watch_window=True)
    run.expect_stdout(SOURCE_MENU + METHOD_MENU)
    run.expect_stderr(CASCADE_ERROR)


def truncate_half(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:len(data) // 2])


def model_truncated(run, answer):
    run.add_models()
    truncate_half(os.path.join(run.workdir, HOG_MODEL))
    truncate_half(os.path.join(run.workdir, HAAR_MODEL))
    run.choose_clip(MOVING, answer)
    run.expect_exit(1, EXIT_TIMEOUT, watch_window=True)
    lines = [line for line in program_stderr(run.program).splitlines() if line.strip()]
    check(len(lines) == 1, "expected one line on stderr", run.details())
    run.expect_stdout(SOURCE_MENU + METHOD_MENU)


def model_of_other_kind(run, answer):
    run.add_models(hog_name=HAAR_MODEL, haar_name=HOG_MODEL)
    wid = run.open_clip(PEOPLE, answer)
    run.expect_playing(wid, PEOPLE[1], "the window opened")
    run.quit_with_escape(wid)
    run.expect_stderr("")


# ---------------------------------------------------------------- the table of cases

def build_cases():
    cases = {}

    def add(name, function, *params, display=True):
        assert name not in cases, name
        cases[name] = (function, params, display)

    for name, answers, expected in CONSOLE_TABLE:
        add(name, console_case, answers, expected)
    add("blanks-before-file-answer", blanks_before_file_answer)
    add("dialog-cancelled", dialog_cancelled)
    add("missing-file-typed", missing_file_typed)
    add("not-a-video", not_a_video)
    for name, answer in SECOND_ANSWER_TABLE:
        add(name, no_method, answer)
    add("file-and-method-on-one-line", file_and_method_on_one_line)
    for name, display in NO_DISPLAY_TABLE:
        add(name, dialog_without_display, display, display=False)
    add("escape-quits", escape_quits)
    add("space-pauses-and-resumes", space_pauses_and_resumes)
    add("escape-while-paused", escape_while_paused)
    add("other-keys-ignored", other_keys_ignored)
    add("video-ends", video_ends)
    for name, paused in USER_CLOSE_TABLE:
        add(name, user_closes_window, paused)
    for name, answer in WORKING_FOLDER_TABLE:
        add(name, working_folder_kept, answer)
    add("fps-text-placed", text_placed)
    for name, answer, clip, smallest, largest, below in DRAWING_TABLE:
        add(name, overlay_drawn, answer, clip, smallest, largest, below)
    for kind, answer in CASCADE_METHODS:
        add("model-missing-" + kind, model_missing, answer)
        add("model-truncated-" + kind, model_truncated, answer)
        add("model-of-other-kind-" + kind, model_of_other_kind, answer)
    return cases


CASES = build_cases()


def run_case(name, options):
    function, params, display = CASES[name]
    started = time.monotonic()
    run = None
    try:
        run = Run(name, options, display=display)
        function(run, *params)
        verdict, details, status = "PASS", "", 0
    except Skip as reason:
        verdict, details, status = "SKIP (%s)" % reason, "", SKIPPED
    except Failure as failure:
        verdict, details, status = "FAIL: %s" % failure, failure.details, 1
        png = run.save_last_grab() if run else None
        if png:
            details += "\nlast grab: %s" % png
    except Exception as error:                      # the driver's own trouble
        verdict, details, status = "ERROR: %r" % error, run.details() if run else "", 1
    finally:
        if run:
            run.close()
    print("%s %s (%.1f s)" % (name, verdict, time.monotonic() - started), flush=True)
    if details:
        print("    " + details.replace("\n", "\n    "), flush=True)
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("--program", help="the executable under test")
    parser.add_argument("--xclose", help="the WM_DELETE_WINDOW helper")
    parser.add_argument("--clips", help="folder with the test videos")
    parser.add_argument("--hog-model", help="HOG-feature cascade file")
    parser.add_argument("--haar-model", help="Haar-feature cascade file")
    parser.add_argument("--artifacts", help="folder for grabs of failing cases")
    parser.add_argument("cases", nargs="*")
    options = parser.parse_args()
    if options.list:
        print(";".join(CASES))
        return 0
    for required in ("program", "xclose", "clips", "hog_model", "haar_model"):
        if not getattr(options, required):
            parser.error("--%s is needed" % required.replace("_", "-"))
    for path in ("program", "xclose", "clips", "hog_model", "haar_model", "artifacts"):
        if getattr(options, path):
            setattr(options, path, os.path.abspath(getattr(options, path)))
    names = options.cases or list(CASES)
    unknown = [n for n in names if n not in CASES]
    if unknown:
        parser.error("unknown cases: %s" % ", ".join(unknown))
    statuses = [run_case(name, options) for name in names]
    failed = sum(1 for s in statuses if s == 1)
    if len(names) > 1:
        print("%d passed, %d failed" % (statuses.count(0), failed))
    if failed:
        return 1
    return SKIPPED if statuses and all(s == SKIPPED for s in statuses) else 0


if __name__ == "__main__":
    sys.exit(main())
