"""./run and tools/deps.sh in a fake tree: who starts the browser, and what the install starts.

Each script runs for real, copied into a scratch tree; what it would build, install or start
is a stand-in that only reports how it was called."""

import os
import pwd
import re
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

ROOT = os.environ.get("CORVANA_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")

# What the stand-in browser (and the demo) print: who runs it, and with what sandbox.
REPORT = """#!/bin/sh
echo "started=$0 uid=$(id -u) sandbox=${QTWEBENGINE_DISABLE_SANDBOX-unset} home=$HOME args=$*"
"""


def write(path, text, mode=0o755):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


class ScratchTree(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="corvana-scripts-")
        os.chmod(self.tree, 0o755)  # another user must reach the stand-in browser
        self.shims = os.path.join(self.tree, "shims")
        os.makedirs(self.shims)

    def tearDown(self):
        shutil.rmtree(self.tree)

    def shim(self, name, text):
        write(os.path.join(self.shims, name), text)


@unittest.skipUnless(os.geteuid() == 0, "./run takes its root road only for root")
class RunAsRoot(ScratchTree):
    def setUp(self):
        super().setUp()
        shutil.copy(os.path.join(ROOT, "run"), os.path.join(self.tree, "run"))
        write(os.path.join(self.tree, "tools", "deps.sh"), "#!/bin/sh\nexit 0\n")
        write(os.path.join(self.tree, "tools", "demo.sh"), REPORT)
        write(os.path.join(self.tree, "build", "bin", "pcorvanabrowser"), REPORT)
        self.shim("cmake", "#!/bin/sh\nexit 0\n")

    def run_script(self, *args, **env):
        base = {"PATH": self.shims + ":/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM": "offscreen"}
        base.update(env)
        return subprocess.run([os.path.join(self.tree, "run"), *args], env=base,
                              capture_output=True, text=True, timeout=60)

    def test_without_a_user_to_run_as_it_refuses_and_says_what_to_type(self):
        for sudo_user in (None, "root", "no-such-user-of-corvana"):
            env = {} if sudo_user is None else {"SUDO_USER": sudo_user}
            r = self.run_script(**env)
            self.assertEqual(r.returncode, 1, sudo_user)
            self.assertNotIn("started=", r.stdout, sudo_user)
            self.assertIn("not starting the tool as root", r.stderr)
            self.assertIn("./run --demo", r.stderr)

    def test_under_sudo_the_browser_runs_as_the_user_with_its_sandbox_on(self):
        nobody = pwd.getpwnam("nobody")
        r = self.run_script("--lang", "x", SUDO_USER="nobody", QTWEBENGINE_DISABLE_SANDBOX="1",
                            HOME="/root")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("pcorvanabrowser uid=%d sandbox=unset home=%s args=--lang x"
                      % (nobody.pw_uid, nobody.pw_dir), r.stdout)

    def test_the_demo_still_runs_as_root_with_the_sandbox_off(self):
        r = self.run_script("--demo", "--type", "02")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("demo.sh uid=0 sandbox=1", r.stdout)
        self.assertIn("args=--type 02", r.stdout)


class Demo(ScratchTree):
    """tools/demo.sh with its loopback stand-ins, a stand-in remote and browser."""

    def setUp(self):
        super().setUp()
        for d in ("portal", "codeserver"):
            shutil.copytree(os.path.join(ROOT, "tools", d), os.path.join(self.tree, "tools", d))
        shutil.copy(os.path.join(ROOT, "tools", "demo.sh"), os.path.join(self.tree, "tools"))
        write(os.path.join(self.tree, "build", "bin", "remotesim"), """#!/bin/sh
while [ "$1" != --env-file ]; do shift; done
echo "CORVANA_SIM=1" >"$2"
exec sleep 60
""")
        write(os.path.join(self.tree, "build", "bin", "pcorvanabrowser"),
              '#!/bin/sh\necho "state=$XDG_STATE_HOME"\n')
        self.home = os.path.join(self.tree, "home")

    def test_run_logs_of_the_demo_are_kept_apart_from_the_users(self):
        env = {"PATH": os.environ["PATH"], "HOME": self.home, "QT_QPA_PLATFORM": "offscreen"}
        for state, expected in ((None, self.home + "/.local/state/corvana-demo"),
                                ("/somewhere/state", "/somewhere/state/corvana-demo")):
            if state:
                env["XDG_STATE_HOME"] = state
            r = subprocess.run([os.path.join(self.tree, "tools", "demo.sh")], env=env,
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("state=" + expected + "\n", r.stdout)
            # Closing the tool ended the stand-ins: their ports take no connection.
            ports = re.findall(r"(?:portal|code server) +port (\d+)", r.stdout)
            self.assertEqual(len(ports), 2, r.stdout)
            for port in ports:
                with self.assertRaises(ConnectionRefusedError, msg=port):
                    socket.create_connection(("127.0.0.1", int(port)), timeout=5).close()


class DepsInstall(ScratchTree):
    """tools/deps.sh with stand-ins for dpkg-query, apt-get and the service tools."""

    def setUp(self):
        super().setUp()
        self.calls = os.path.join(self.tree, "calls")
        self.policy = os.path.join(self.tree, "policy-rc.d")
        for tool in ("bash", "sh", "grep", "mv", "rm", "chmod", "cat"):
            os.symlink(shutil.which(tool), os.path.join(self.shims, tool))
        self.shim("id", "#!/bin/sh\necho 0\n")
        missing = "vsftpd nginx python3"
        self.shim("dpkg-query", """#!/bin/sh
for p in %s; do [ "$p" = "$3" ] && exit 1; done
printf 'install ok installed'
""" % missing)
        # The install reports whether a service start would have been refused at that moment.
        self.shim("apt-get", """#!/bin/sh
echo "apt-get $*" >>"%s"
case "$1" in install) "%s"; echo "policy says $?" >>"%s" ;; esac
""" % (self.calls, self.policy, self.calls))

    def service_tools(self):
        for tool in ("systemctl", "service", "update-rc.d"):
            self.shim(tool, '#!/bin/sh\necho "%s $*" >>"%s"\n' % (tool, self.calls))

    def deps(self):
        env = {"PATH": self.shims, "CORVANA_POLICY_RC_D": self.policy}
        return subprocess.run(["/bin/bash", os.path.join(ROOT, "tools", "deps.sh")], env=env,
                              capture_output=True, text=True, timeout=60)

    def calls_made(self):
        with open(self.calls) as f:
            return f.read().splitlines()

    def test_daemons_installed_now_are_never_started_and_end_disabled(self):
        self.service_tools()
        r = self.deps()
        self.assertEqual(r.returncode, 0, r.stderr)
        calls = self.calls_made()
        install = [c for c in calls if c.startswith("apt-get install")]
        self.assertEqual(len(install), 1, calls)
        self.assertEqual(set(install[0].split()[-3:]), {"vsftpd", "nginx", "python3"})
        self.assertIn("policy says 101", calls)
        self.assertFalse(os.path.exists(self.policy))
        for d in ("vsftpd", "nginx"):
            self.assertIn("systemctl disable " + d, calls)
            self.assertIn("update-rc.d %s disable" % d, calls)
        self.assertFalse([c for c in calls if "python3" in c and not c.startswith("apt-get")])

    def test_a_policy_already_there_comes_back_and_missing_service_tools_are_no_failure(self):
        write(self.policy, "#!/bin/sh\nexit 0\n")
        r = self.deps()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("policy says 101", self.calls_made())
        with open(self.policy) as f:
            self.assertEqual(f.read(), "#!/bin/sh\nexit 0\n")
        self.assertTrue(os.stat(self.policy).st_mode & stat.S_IXUSR)


if __name__ == "__main__":
    unittest.main()
