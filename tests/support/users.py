"""Real users made for a test and removed after it (root only: machine.can_make_users())."""
import pwd
import subprocess
import time


class TUser:
    def __init__(self, name, groups=()):
        """A user of its own group, and of `groups` (objects with a .name) beside it."""
        extra = ["-G", ",".join(g.name for g in groups)] if groups else []
        subprocess.run(["useradd", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", *extra,
                        name], check=True, capture_output=True)
        entry = pwd.getpwnam(name)
        self.name, self.uid, self.gid = name, entry.pw_uid, entry.pw_gid

    def remove(self):
        # userdel refuses (8) while a process of the user is still ending.
        for _ in range(20):
            if subprocess.run(["userdel", self.name], capture_output=True).returncode != 8:
                return
            time.sleep(0.25)

    def prefix(self, group=None):
        """What runs a command as this user: with only its own group, or with `group` beside it."""
        groups = [f"--groups={group.gid}"] if group else ["--clear-groups"]
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", *groups]
