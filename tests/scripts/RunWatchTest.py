#!/usr/bin/env python3
"""scripts/run_watch.py: the progress count never passes the size nor goes backwards, the whole
file once the parts are being joined; the rate and the time left beside it; the Windows paths a failure names are found; the folder is
named as Wine names it, or not at all; the /f name the watcher is given is the one the program
reads from the same switches."""
import contextlib
import importlib.util
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
spec = importlib.util.spec_from_file_location("run_watch", os.path.join(ROOT, "scripts", "run_watch.py"))
run_watch = importlib.util.module_from_spec(spec)
spec.loader.exec_module(run_watch)

SIZE = 52428800


class ProgressTest(unittest.TestCase):
    def test_a_run_and_its_join(self):
        # The bytes in the data folder as the watcher reports them, and what is shown.
        polls = [
            (0, 0),
            (20000000, 20000000),
            (52428800, 52428800),
            (58897311, SIZE),          # the parts and the growing joined file together
            (45000000, SIZE),          # parts deleted as they are joined
            (52428800, SIZE),
        ]
        shown = 0
        for count, expected in polls:
            with self.subTest(count=count):
                shown = run_watch.progress(count, SIZE, shown)
                self.assertEqual(expected, shown)

    def test_paths_a_failure_names(self):
        text = ("Cannot rename downloaded file from temp folder (C:\\users\\me\\Orx\\file_7\\file.bin) to "
                "Z:\\tmp\\out The file has been saved in temp folder.")
        self.assertEqual(["C:\\users\\me\\Orx\\file_7\\file.bin", "Z:\\tmp\\out"], run_watch.windows_paths(text))
        self.assertEqual([], run_watch.windows_paths("The requested file doesn't exist."))

    def test_unknown_size(self):
        # Not known yet: the count as it comes, and never backwards.
        self.assertEqual(1234, run_watch.progress(1234, 0, 0))
        self.assertEqual(1234, run_watch.progress(1000, 0, 1234))


class RateTest(unittest.TestCase):
    """The progress line's rate covers the last five seconds of counts, and the time left is the
    bytes still to come at that rate, in the texts the program's window uses."""

    def test_the_rate_over_the_last_seconds(self):
        cases = [
            # (seconds, bytes done) as the counts came, and the rate then
            ("one count", [(0.0, 0)], None),
            ("less than a second", [(0.0, 0), (0.5, 500000)], None),
            ("one second", [(0.0, 0), (1.0, 1048576)], 1048576.0),
            ("steady", [(t * 0.5, t * 524288) for t in range(21)], 1048576.0),
            # The fast start ten seconds ago no longer counts: only what the last five brought.
            ("slower now", [(0.0, 0), (1.0, 50000000), (10.0, 50000000), (15.0, 55242880)], 1048576.0),
            ("stalled", [(0.0, 0), (1.0, 1000000), (7.0, 1000000), (12.0, 1000000)], 0.0),
        ]
        for why, counts, expected in cases:
            with self.subTest(why=why):
                rate = run_watch.Rate()
                for now, done in counts:
                    rate.add(now, done)
                got = rate.per_second()
                if expected is None:
                    self.assertIsNone(got)
                else:
                    self.assertAlmostEqual(expected, got, delta=1.0)

    def test_the_line(self):
        cases = [
            (36962304, 104857600, None, "36962304 / 104857600 bytes (35%)"),
            (36962304, 104857600, 3565158.4, "36962304 / 104857600 bytes (35%), 3.40 MB/sec, 19 sec left"),
            (57473000, 104857600, 483328.0, "57473000 / 104857600 bytes (54%), 472.00 KB/sec, 1 min 38 sec left"),
            (1000, 104857600, 700.0, "1000 / 104857600 bytes (0%), 700 Bytes/sec, 41 hour(s) 36 min left"),
            (5000, 0, 2048.0, "5000 / ? bytes, 2.00 KB/sec"),
            (5000, 104857600, 0.0, "5000 / 104857600 bytes (0%), 0 Bytes/sec"),
            (104857600, 104857600, 3565158.4, "104857600 / 104857600 bytes (100%), 3.40 MB/sec"),
            (2147483648, 4294967296, 1073741824.0, "2147483648 / 4294967296 bytes (50%), 1.00 GB/sec, 2 sec left"),
        ]
        for done, size, rate, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(expected, run_watch.progress_line(done, size, rate))


class WatchLoopTest(unittest.TestCase):
    """The run's own loop puts the rate and the time left on the progress line as the watcher's
    counts come in, and lowers the rate while no byte comes."""

    class Watcher:
        def __init__(self, clock, events):
            self.clock, self.events = clock, list(events)

        def line(self, timeout):
            if not self.events:
                return None
            at, text = self.events.pop(0)
            self.clock.now = at
            return text

        def tell(self, what):
            pass

    class Clock:
        now = 0.0

        def monotonic(self):
            return self.now

    class Program:
        returncode = None

        def poll(self):
            return None

    def run_loop(self, events):
        clock = self.Clock()
        saved = run_watch.time
        run_watch.time = clock
        out = io.StringIO()
        try:
            with contextlib.redirect_stdout(out):
                status = run_watch.watch(self.Watcher(clock, events), self.Program())
        finally:
            run_watch.time = saved
        return status, [line for line in out.getvalue().replace("\n", "\r").split("\r") if line.strip()]

    def test_the_lines_of_a_run(self):
        mib = 1048576
        cases = [
            ("steady", [(t, "progress\t%d\t%d" % (t * mib, 10 * mib)) for t in range(4)],
             ["0 / 10485760 bytes (0%)",
              "1048576 / 10485760 bytes (10%), 1.00 MB/sec, 9 sec left",
              "2097152 / 10485760 bytes (20%), 1.00 MB/sec, 8 sec left",
              "3145728 / 10485760 bytes (30%), 1.00 MB/sec, 7 sec left"]),
            # No count for a while: the same bytes, over a longer time.
            ("stalled", [(0.0, "progress\t0\t%d" % (10 * mib)), (2.0, "progress\t%d\t%d" % (2 * mib, 10 * mib)),
                         (4.0, "")],
             ["0 / 10485760 bytes (0%)",
              "2097152 / 10485760 bytes (20%), 1.00 MB/sec, 8 sec left",
              "2097152 / 10485760 bytes (20%), 512.00 KB/sec, 16 sec left"]),
        ]
        for why, events, expected in cases:
            with self.subTest(why=why):
                events = events + [(events[-1][0], "complete\tC:\\out\\file.bin\t1")]
                status, lines = self.run_loop(events)
                self.assertEqual(0, status)
                self.assertEqual(expected + ["C:\\out\\file.bin"], [line.rstrip() for line in lines])


class GivenNameTest(unittest.TestCase):
    def test_the_name_the_program_reads(self):
        cases = [
            ([], ""),
            (["/f", "x.bin"], "x.bin"),
            (["-F", "x.bin"], "x.bin"),
            (["/h", "/f", "CON"], "CON"),
            (["/f", "a.bin", "/f", "b.bin"], "b.bin"),
            # A switch in place of the name cancels it and is itself dropped.
            (["/f", "/a", "x.bin"], ""),
            (["/f"], ""),
            (["/a", "x.bin"], ""),
            (["/p", "/f", "x.bin"], ""),
        ]
        for switches, expected in cases:
            with self.subTest(switches=switches):
                self.assertEqual(expected, run_watch.given_name(switches))

    def test_why_a_run_ended(self):
        self.assertIn("took the download over ended", run_watch.ended_text("held", 0))
        self.assertEqual("The program took no download of the address (status 1).", run_watch.ended_text("none", 1))
        self.assertEqual("The program ended before the download completed (status -9).", run_watch.ended_text("", -9))


class WineFolderTest(unittest.TestCase):
    """The program starts beside the watcher only with the name Wine itself gives the folder: with
    another one the watcher would not know the download by its folder."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="orx-winefolder.")
        self.addCleanup(shutil.rmtree, self.top)
        self.prefix = os.path.join(self.top, "prefix")
        os.makedirs(os.path.join(self.prefix, "dosdevices"))
        os.makedirs(os.path.join(self.prefix, "drive_c", "users"))
        os.symlink("../drive_c", os.path.join(self.prefix, "dosdevices", "c:"))
        os.symlink("/", os.path.join(self.prefix, "dosdevices", "z:"))
        os.symlink("/dev/ttyS0", os.path.join(self.prefix, "dosdevices", "com1"))
        self.old = os.environ.get("WINEPREFIX")
        os.environ["WINEPREFIX"] = self.prefix

    def tearDown(self):
        if self.old is None:
            os.environ.pop("WINEPREFIX", None)
        else:
            os.environ["WINEPREFIX"] = self.old

    def folder(self, *names):
        path = os.path.join(self.top, *names)
        os.makedirs(path, exist_ok=True)
        return path

    def test_the_drive_that_holds_the_folder_most_closely(self):
        inside = os.path.join(self.prefix, "drive_c", "users", "dl")
        os.makedirs(inside)
        out = self.folder("out put", "caf\u00e9")
        cases = [
            (inside, "C:\\users\\dl"),
            (os.path.join(self.prefix, "drive_c"), "C:\\"),
            (out, "Z:" + out.replace("/", "\\")),
            ("/", "Z:\\"),
        ]
        for folder, expected in cases:
            with self.subTest(folder=folder):
                self.assertEqual(expected, run_watch.wine_folder(folder))

    def test_no_name_without_a_drive_or_a_windows_form(self):
        for name in ("a:b", "what?", "trailing.", "star*"):
            with self.subTest(name=name):
                self.assertIsNone(run_watch.wine_folder(self.folder(name)))
        self.assertIsNone(run_watch.wine_folder(os.path.join(self.top, "missing")))
        os.remove(os.path.join(self.prefix, "dosdevices", "z:"))
        self.assertIsNone(run_watch.wine_folder(self.folder("plain")))

    @unittest.skipUnless(shutil.which("winepath") and os.environ.get("ORX_TEST_WINEPREFIX"), "no Wine prefix")
    def test_wine_names_it_the_same(self):
        os.environ["WINEPREFIX"] = os.environ["ORX_TEST_WINEPREFIX"]
        inside = tempfile.mkdtemp(prefix="orx-winefolder.", dir=os.path.join(os.environ["WINEPREFIX"], "drive_c"))
        self.addCleanup(shutil.rmtree, inside)
        for folder in (self.folder("plain"), self.folder("with space", "caf\u00e9"), inside):
            with self.subTest(folder=folder):
                wine = subprocess.run(["winepath", "-w", folder], capture_output=True, text=True,
                                      timeout=120).stdout.strip()
                self.assertEqual(wine, run_watch.wine_folder(folder))


if __name__ == "__main__":
    unittest.main()
