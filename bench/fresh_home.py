"""A throw-away HOME for one run of the program in a desktop benchmark: the
environment that points every XDG folder into it, and the settings file."""

import json
import os
import shutil
import tempfile


class FreshHome:
    def __init__(self, prefix):
        self.path = tempfile.mkdtemp(prefix=prefix)
        os.makedirs(self.path + "/runtime", mode=0o700)

    def env(self, extra=None):
        env = dict(os.environ)
        h = self.path
        env.update({"HOME": h, "XDG_CONFIG_HOME": h + "/.config", "XDG_DATA_HOME": h + "/.local/share",
                    "XDG_CACHE_HOME": h + "/.cache", "XDG_RUNTIME_DIR": h + "/runtime",
                    "SV_SERVER_URL": "http://127.0.0.1:9"})
        env.update(extra or {})
        return env

    def write_settings(self, settings):
        folder = self.path + "/.local/share/com.sorvane.app"
        os.makedirs(folder, mode=0o700)
        with open(folder + "/settings.json", "w") as f:
            json.dump(settings, f)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
