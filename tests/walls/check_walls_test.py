#!/usr/bin/env python3
"""scripts/check-walls over small scratch trees: a clean tree passes, and each
way of breaking a wall is reported at its line.

    check_walls_test.py [PATH-OF-check-walls]
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2] / "scripts/check-walls")

# A tree that keeps every wall, with the look-alikes a reader could mistake
# for an include: comments, strings, raw strings, digit separators.
CLEAN = {
    "src/CMakeLists.txt": "#include <gtk/gtk.h>\n",
    "src/main.cpp": '#include <gtk/gtk.h>\n#include "platform/linux/linux_platform.hpp"\n#include "app/run.hpp"\n',
    "src/base/result.hpp": "#pragma once\n#include <string>\n#include <sqlite3.h>\n",
    "src/config/context.hpp": '#include "base/result.hpp"\n',
    "src/config/locales/en.json": '{"x": "#include <gtk/gtk.h>"}\n',
    "src/platform/shell.hpp": '#include "config/context.hpp"\n#include <base/result.hpp>\n',
    "src/engine/http.hpp": '#include "platform/shell.hpp"\n#include <curl/curl.h>\n#include "http_parts.hpp"\n',
    "src/core/app.hpp": (
        '#include "engine/http.hpp"\n'
        "// #include <gtk/gtk.h>\n"
        "/* #include <X11/Xlib.h>\n"
        "#include <cairo.h> */\n"
        'const char* a = "#include <gtk/gtk.h>";\n'
        'const char* b = R"x(\n#include <gtk/gtk.h>\n)x";\n'
        "int n = 1'000; char q = '\"';\n"
        '#include "core/state.hpp"\n'
        "#if __has_include(<sys/random.h>)\n#endif\n"
        "#define WALLS 1\n"
    ),
    "src/capture/popup.cpp": '#include "core/app.hpp"\n#include "engine/http.hpp"\n',
    "src/ai/ai_run.cpp": '#include "core/app.hpp"\n',
    "src/updater/updater.cpp": '#include "core/app.hpp"\n',
    "src/app/setup.cpp": '#include "ai/ai_run.hpp"\n#include "capture/popup.hpp"\n#include "updater/updater.hpp"\n',
    "backends/README.md": "#include <gtk/gtk.h>\n",
    "backends/platform/linux/gtk_loop.cpp": (
        '#include "platform/linux/gtk_loop.hpp"\n'
        '#include "gtk_loop.hpp"\n'
        '#include "platform/shell.hpp"\n'
        '#include "config/context.hpp"\n'
        '#include "base/result.hpp"\n'
        "#include <gtk/gtk.h>\n#include <glib.h>\n#include <gio/gio.h>\n#include <X11/Xlib.h>\n"
        "#include <cairo.h>\n#include <png.h>\n#include <libsecret/secret.h>\n#include <tesseract/capi.h>\n"
        "#include <libayatana-appindicator/app-indicator.h>\n#include <webkit2/webkit2.h>\n"
    ),
    "backends/platform/memory/memory_loop.cpp": (
        '#include "platform/memory/memory_loop.hpp"\n#include "platform/shell.hpp"\n'
        '#include "config/context.hpp"\n#include "base/result.hpp"\n#include <mutex>\n'
    ),
}

# (what, file, its text, the breach expected: "line: text", a part of it)
CASES = [
    ("quoted desktop header", "src/core/x.cpp", '#include "X11/Xlib.h"\n', '1: core/ includes "X11/Xlib.h", a desktop header (X11)'),
    ("include_next", "src/core/x.cpp", "\n#include_next <gtk/gtk.h>\n", "2: core/ includes <gtk/gtk.h> by #include_next, a desktop header (GTK)"),
    ("import", "src/core/x.cpp", "#import <gtk/gtk.h>\n", "1: core/ includes <gtk/gtk.h> by #import, a desktop header"),
    ("comment inside", "src/core/x.cpp", "#include /* x */ <gtk/gtk.h>\n", "1: core/ includes <gtk/gtk.h>, a desktop header (GTK)"),
    ("comment before the directive", "src/core/x.cpp", "#/**/include <gtk/gtk.h>\n", "1: core/ includes <gtk/gtk.h>"),
    ("space after #", "src/core/x.cpp", "  #  include <gtk/gtk.h>\n", "1: core/ includes <gtk/gtk.h>"),
    ("comment over two lines", "src/core/x.cpp", "int a;\n#include /* a\n b */ <gtk/gtk.h>\n", "2: core/ includes <gtk/gtk.h>"),
    ("continued line", "src/core/x.cpp", "#include \\\n  <gtk/gtk.h>\n", "1: core/ includes <gtk/gtk.h>"),
    ("digraph", "src/core/x.cpp", "%:include <gtk/gtk.h>\n", "1: core/ includes <gtk/gtk.h>"),
    ("after a multi-line raw string", "src/core/x.cpp", 'auto s = R"(\n)";\n#include <gtk/gtk.h>\n', "3: core/ includes <gtk/gtk.h>"),
    ("macro", "src/core/x.cpp", "#define H <gtk/gtk.h>\n#include H\n", "2: core/ includes H, a header named through a macro"),
    ("macro of a harmless header", "src/base/x.cpp", "#define H <string>\n#include H\n", "2: base/ includes H, a header named through a macro"),
    ("__has_include", "src/core/x.cpp", "#if __has_include(<gtk/gtk.h>)\n#endif\n", "1: core/ asks __has_include(<gtk/gtk.h>), a desktop header (GTK)"),
    ("__has_include through a macro", "src/core/x.cpp", "#define HAVE_H __has_include(H)\n", "1: core/ asks __has_include(H), a header named through a macro"),
    ("cairo", "src/core/x.cpp", "#include <cairo.h>\n", "1: core/ includes <cairo.h>, a desktop header (cairo)"),
    ("cairo's X header", "src/core/x.cpp", "#include <cairo-xlib.h>\n", "(cairo)"),
    ("xcb", "src/core/x.cpp", "#include <xcb/xcb.h>\n", "(xcb)"),
    ("libpng", "src/core/x.cpp", "#include <png.h>\n", "1: core/ includes <png.h>, a desktop header (libpng)"),
    ("libpng by its folder", "src/core/x.cpp", "#include <libpng16/png.h>\n", "(libpng)"),
    ("EGL", "src/core/x.cpp", "#include <EGL/egl.h>\n", "(EGL)"),
    ("GL", "src/core/x.cpp", "#include <GL/gl.h>\n", "(GL)"),
    ("GLX", "src/core/x.cpp", "#include <GL/glx.h>\n", "(GL)"),
    ("GLES", "src/core/x.cpp", "#include <GLES2/gl2.h>\n", "(GL)"),
    ("GStreamer", "src/core/x.cpp", "#include <gst/gst.h>\n", "(GStreamer)"),
    ("GTK's C++ binding", "src/core/x.cpp", "#include <gtkmm.h>\n", "(GTK)"),
    ("Wayland", "src/core/x.cpp", "#include <wayland-client.h>\n", "(Wayland)"),
    ("GLib", "src/base/x.cpp", "#include <glib.h>\n", "1: base/ includes <glib.h>, a desktop header (GLib)"),
    ("GIO", "src/engine/x.cpp", "#include <gio/gio.h>\n", "(GLib)"),
    ("GObject", "src/core/x.cpp", "#include <glib-object.h>\n", "(GLib)"),
    ("GDK pixbuf", "src/core/x.cpp", "#include <gdk-pixbuf/gdk-pixbuf.h>\n", "(GDK)"),
    ("GTK by its versioned folder", "src/core/x.cpp", "#include <gtk-3.0/gtk/gtk.h>\n", "(GTK)"),
    ("WebKit by its versioned folder", "src/core/x.cpp", '#include "webkitgtk-4.1/webkit2/webkit2.h"\n', "(WebKit)"),
    ("floor above, in <>", "src/core/x.cpp", "#include <app/setup.hpp>\n", "1: core/ includes <app/setup.hpp> of app/, which does not stand under it"),
    ("engine over core", "src/engine/x.cpp", '#include "core/app.hpp"\n', "1: engine/ includes \"core/app.hpp\" of core/, which does not stand under it"),
    ("side arrow", "src/capture/x.cpp", '#include "ai/ai_run.hpp"\n', "of ai/, which does not stand under it"),
    ("relative", "src/core/x.cpp", '#include "../app/setup.hpp"\n', "by a relative path"),
    ("relative in <>", "src/core/x.cpp", "#include <../backends/platform/linux/gtk_loop.hpp>\n", "by a relative path"),
    ("back end from a floor", "src/capture/x.cpp", '#include "platform/linux/gtk_loop.hpp"\n', "a back end's header"),
    ("stray file at src/", "src/helper.cpp", "#include <gtk/gtk.h>\n", "src/helper.cpp lies outside every floor"),
    ("unknown floor", "src/gui/x.cpp", "int a;\n", "gui/ is no floor the walls check knows"),
    ("unknown back end", "backends/platform/wayland/x.cpp", "int a;\n", "platform/wayland/ is no back end the walls check knows"),
]
for floor in ("core", "engine", "ai", "capture", "updater", "app"):
    CASES.append(
        (
            f"Linux back end includes {floor}/",
            "backends/platform/linux/x.cpp",
            f'#include "{floor}/x.hpp"\n',
            f'1: the back end platform/linux/ includes "{floor}/x.hpp" of {floor}/, a product floor; '
            "a back end uses platform/, config/ and base/ only",
        )
    )
CASES += [
    ("memory back end includes core/", "backends/platform/memory/x.cpp", "#include <core/app.hpp>\n", "of core/, a product floor"),
    ("memory back end includes a desktop header", "backends/platform/memory/x.cpp", '#include "glib.h"\n', 'the back end platform/memory/ includes "glib.h", a desktop header (GLib)'),
    ("memory back end includes the Linux one", "backends/platform/memory/x.cpp", '#include "platform/linux/gtk_loop.hpp"\n', "another back end's header"),
    ("Linux back end includes the memory one", "backends/platform/linux/x.cpp", '#include "platform/memory/memory_loop.hpp"\n', "another back end's header"),
    ("back end by a relative path", "backends/platform/linux/x.cpp", '#include "../memory/memory_loop.hpp"\n', "by a relative path"),
    ("back end through a macro", "backends/platform/linux/x.cpp", "#include SV_HEADER\n", "a header named through a macro"),
]


def run_check(tree):
    with tempfile.TemporaryDirectory() as root:
        for name, text in tree.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class CheckWalls(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, out = run_check(CLEAN)
        self.assertEqual((code, out), (0, ""))

    def test_each_breach_is_reported_at_its_line(self):
        for what, name, text, expected in CASES:
            with self.subTest(what):
                code, out = run_check({**CLEAN, name: text})
                self.assertEqual(code, 1, out)
                lines = [line for line in out.splitlines() if not line.startswith("check-walls:")]
                self.assertEqual(len(lines), 1, out)
                self.assertTrue(lines[0].startswith(name + ":"), out)
                self.assertIn(expected, lines[0])

    def test_a_root_without_src_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("has no src/", done.stderr)


if __name__ == "__main__":
    unittest.main()
