#!/usr/bin/env python3
"""scripts/run_watch.py: the progress count never passes the size nor goes backwards, the whole
file once the parts are being joined; the Windows paths a failure names are found."""
import importlib.util
import os
import sys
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


if __name__ == "__main__":
    unittest.main()
