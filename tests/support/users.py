"""Real users made for a test and removed after it (root only: machine.can_make_users())."""
import pwd
import subprocess


class TUser:
    def __init__(self, name):
        subprocess.run(["useradd", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin", name],
                       check=True, capture_output=True)
        entry = pwd.getpwnam(name)
        self.name, self.uid, self.gid = name, entry.pw_uid, entry.pw_gid

    def remove(self):
        subprocess.run(["userdel", self.name], capture_output=True)

    def prefix(self):
        """What runs a command as this user, with no other group."""
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups"]
