"""Self-checks of tests/stage.sh, the skip reporting of ./test's stage scripts: a stage that
cannot install its Debian packages exits 77 and says why, in its output and in the file named
by KELP_SKIP_REASON. The package tools are stand-ins on PATH.

Usage: python3 -m unittest discover -s tests -p test_stage.py
"""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

STAGE = Path(__file__).resolve().parent / "stage.sh"


class NeedDebianPackages(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.bin = Path(self.dir.name) / "bin"
        self.bin.mkdir()
        self.calls = Path(self.dir.name) / "calls"
        self.reason = Path(self.dir.name) / "reason"
        # Only the stand-ins and the basic tools a stage script uses are found.
        for tool in ("bash", "cat", "env", "grep", "mktemp", "rm", "tail"):
            (self.bin / tool).symlink_to(subprocess.run(["bash", "-c", f"command -v {tool}"], capture_output=True,
                                                        text=True, check=True).stdout.strip())
        self.tool("dpkg", "exit 1")  # every package is missing

    def tearDown(self):
        self.dir.cleanup()

    def tool(self, name, body):
        path = self.bin / name
        path.write_text(f'#!/bin/sh\necho "{name} $*" >>"{self.calls}"\n{body}\n')
        path.chmod(0o755)

    def run_stage(self):
        script = f'source "{STAGE}"; need_debian_packages librust-a-dev librust-b-dev; echo ran'
        env = {"PATH": str(self.bin), "KELP_SKIP_REASON": str(self.reason), "KELP_APT_LOCK_TIMEOUT": "7"}
        r = subprocess.run([str(self.bin / "bash"), "-c", script], capture_output=True, text=True, env=env)
        calls = self.calls.read_text() if self.calls.exists() else ""
        reason = self.reason.read_text() if self.reason.exists() else ""
        return r, calls, reason

    def test_cases(self):
        lock = "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 42 (apt-get)"
        cases = [
            # (uid, sudo present, apt-get body, exit status, reason, apt-get runs through sudo)
            ("1000", False, "exit 0", 77,
             "librust-a-dev librust-b-dev missing, and neither root nor sudo to install them", None),
            ("1000", True, "exit 0", 0, "", True),
            ("0", False, f'echo "W: a warning" >&2; echo "{lock}" >&2; exit 100', 77,
             f"could not install librust-a-dev librust-b-dev ({lock})", False),
        ]
        for uid, sudo, apt, status, reason, through_sudo in cases:
            with self.subTest(uid=uid, sudo=sudo, apt=apt):
                for f in (self.calls, self.reason, self.bin / "sudo"):
                    f.unlink(missing_ok=True)
                self.tool("id", f"echo {uid}")
                self.tool("apt-get", apt)
                if sudo:
                    self.tool("sudo", 'exec "$@"')
                r, calls, written = self.run_stage()
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                self.assertEqual(written.strip(), reason)
                if status == 77:
                    self.assertIn("SKIPPED: " + reason, r.stdout)
                    self.assertNotIn("ran", r.stdout)
                if through_sudo is not None:
                    lines = calls.splitlines()
                    self.assertEqual(any(c.startswith("sudo ") and " install " in c for c in lines), through_sudo, calls)
                    self.assertTrue(any(c.startswith("apt-get -o DPkg::Lock::Timeout=7 install ") for c in lines), calls)

    def test_nothing_missing_installs_nothing(self):
        self.tool("dpkg", "exit 0")
        self.tool("apt-get", "exit 0")
        self.tool("id", "echo 1000")
        r, calls, written = self.run_stage()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "ran\n")
        self.assertNotIn("apt-get", calls)


if __name__ == "__main__":
    unittest.main()
