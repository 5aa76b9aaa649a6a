"""The layer check on small trees made for the test."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_layers  # noqa: E402


class CheckLayers(unittest.TestCase):
    def tree(self, files):
        top = tempfile.TemporaryDirectory()
        self.addCleanup(top.cleanup)
        for path, text in files.items():
            full = os.path.join(top.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return top.name

    def test_reaching_up_is_reported_with_its_place(self):
        repo = self.tree({
            "audio/a.cpp": '#include "audio/a.h"\n#include <vector>\n #include "board/machine.h"\n',
            "audio/tests/t.cpp": '#include "host/x.h"\n',
            "board/b.cpp": '#include "audio/audio.h"\n#include "platform/system/system.h"\n',
            "menu/m.cpp": '#include "settings/settings.h"\n#include "host/input.h"\n',
            "platform/p.cpp": '#include "board/cpu.h"\n#include "gtest/gtest.h"\n',
        })
        self.assertEqual(check_layers.violations(repo), [
            "audio/a.cpp:3: includes board/",
            "audio/tests/t.cpp:1: includes host/",
            "menu/m.cpp:2: includes host/",
            "platform/p.cpp:1: includes board/",
        ])

    def test_the_repository_keeps_its_layers(self):
        repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.assertEqual(check_layers.violations(repo), [])


if __name__ == "__main__":
    unittest.main()
