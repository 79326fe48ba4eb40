#!/usr/bin/env python3
"""End-to-end tests of the main window's views: the real program against the
fake cloud service, on the virtual desktop of tests/with-desktop.

A translate link opens the translate view with its text, the streamed answer
shows and is stored in the history, and the history view lists it; the
onboarding walks its steps, shows the PC key caps and is marked done; a click
on a history row's remove button deletes the row and never opens it. Every
screen is saved in the light and the dark theme, the onboarding's also in
Vietnamese.

    views_e2e.py --binary build/debug/sorvane --fake-cloud build/debug/fake_cloud_server \
        --artifacts build/debug/test-artifacts
"""

import argparse
import json
import os
import re
import subprocess
import sys
import time
import urllib.parse

# The harness is imported from the source tree; leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import EN, ROOT, Failure, Program, launch_again, main_window_shown, run_cases, screenshot, wait_for  # noqa: E402

VI = json.load(open(os.path.join(ROOT, "src", "config", "locales", "vi.json"), encoding="utf-8"))
TEXTS = {"en": EN, "vi": VI}
DATA = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "com.sorvane.app")
THEMES = ("light", "dark")


def write_settings(theme, onboarding_done, locale="en"):
    prefs = {
        "source_lang": "auto", "target_lang": "vi", "font_size": 16, "theme": theme, "double_copy": True,
        "ocr_copy": True, "speech_rate": 100, "save_history": True, "recent_targets": [], "bubble": True,
        "bubble_delay": 150, "bubble_style": "text", "bubble_excluded": [],
    }
    os.makedirs(DATA, mode=0o700, exist_ok=True)
    for name in ("settings.json", "history.sqlite3", "history.sqlite3-wal", "history.sqlite3-shm"):
        try:
            os.remove(os.path.join(DATA, name))
        except FileNotFoundError:
            pass
    with open(os.path.join(DATA, "settings.json"), "w") as f:
        json.dump({"ui_locale": locale, "onboarding_done": onboarding_done, "prefs": prefs}, f)


# What a PC has not: a Mac, its Keychain, menu bar and Dock, the ⌘ ⇧ ⌥ keys.
MAC_WORDS = re.compile(r"\bmac(os)?\b|keychain|menu bar|thanh menu|\bdock\b|[⌘⇧⌥]", re.IGNORECASE)


def tells_no_mac(program, where):
    named = MAC_WORDS.search(program.page_text())
    if named:
        raise Failure("%s speaks of %r" % (where, named.group(0)))


def window_shot(artifacts, name):
    """The main window alone, as the user sees it."""
    wid = wait_for("the main window", main_window_shown)[0]
    time.sleep(0.3)  # the last paint
    subprocess.run(["import", "-window", wid, os.path.join(artifacts, name)], check=True)


def page(program, expression):
    return program.run_script("return " + expression + ";")


def wait_page(program, what, expression):
    return wait_for(what, lambda: page(program, expression))


def click_button(program, text):
    clicked = program.run_script(
        "for (const b of document.querySelectorAll('button'))"
        " if (!b.disabled && b.innerText.trim() === %s) { b.click(); return true; }"
        " return false;" % json.dumps(text))
    if not clicked:
        raise Failure("no enabled button %r" % text)


def translate_link(binary, artifacts, theme):
    text = "Good morning, <b>friends</b> & neighbours"
    # The fake cloud service echoes the task, the target and the words.
    answer = "[translate → vi] Good morning, <b>friends</b> & neighbours"
    write_settings(theme, onboarding_done=True)
    program = Program(binary)
    try:
        launch_again(binary, "sorvane://translate?" + urllib.parse.urlencode({"text": text}))
        wait_for("the main window after the link", main_window_shown)
        wait_page(program, "the linked text in the translate view",
                  "document.querySelector('[data-view=translate] textarea')?.value === %s" % json.dumps(text))
        wait_page(program, "the streamed translation",
                  "!document.querySelector('.result-panel.busy') &&"
                  " document.querySelector('.result-body .output')?.textContent.trim() === %s" % json.dumps(answer))
        if page(program, "document.querySelector('.result-body b') !== null"):
            raise Failure("the result was inserted as markup")
        window_shot(artifacts, "views-translate-%s.png" % theme)

        rows = program.run_script("return await __SV__.invoke('history_list', {query: '', limit: 200});")
        if [(r["input"], r["output"].strip(), r["task"]) for r in rows] != [(text, answer, "translate")]:
            raise Failure("the history holds %s" % rows)

        subprocess.run(["xdotool", "key", "ctrl+y"], check=True)
        wait_page(program, "the history view listing the translation",
                  "[...document.querySelectorAll('.row-input')].map((e) => e.textContent).join('|') === %s"
                  % json.dumps(text))
        tells_no_mac(program, "the history")
        window_shot(artifacts, "views-history-%s.png" % theme)
    except Exception:
        screenshot(artifacts, "e2e-translate_link-%s-failure.png" % theme)
        raise
    finally:
        program.stop()


def history_rows(program):
    return program.run_script("return (await __SV__.invoke('history_list', {query: '', limit: 200})).length;")


def click_in_page(program, wid, expression):
    """A real click, through the X server, at the point of the page `expression` names."""
    x, y = page(program, expression)
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(x)), str(int(y))], check=True)
    time.sleep(0.2)  # the pointer's hover shows the remove button
    subprocess.run(["xdotool", "click", "1"], check=True)


def history_delete(binary, artifacts):
    write_settings("light", onboarding_done=True)
    program = Program(binary)
    try:
        for n, word in enumerate(("one", "two", "three"), start=1):
            launch_again(binary, "sorvane://translate?" + urllib.parse.urlencode({"text": word}))
            wait_for("%d rows in the history" % n, lambda n=n: history_rows(program) == n)
        wid = wait_for("the main window", main_window_shown)[0]
        subprocess.run(["xdotool", "key", "ctrl+y"], check=True)
        shown = "document.querySelectorAll('.history-row').length"
        wait_page(program, "the history's three rows", shown + " === 3")
        remove = "document.querySelector('.row-remove').getBoundingClientRect()"
        # One click on the middle of a remove button, one just inside its
        # corner: each deletes its row, and none opens one.
        middle, corner = "[r.x + r.width / 2, r.y + r.height / 2]", "[r.x + 2, r.y + 2]"
        for n, point in ((2, middle), (1, corner), (0, middle)):
            click_in_page(program, wid, "((r) => %s)(%s)" % (point, remove))
            wait_page(program, "%d rows after the click" % n, shown + " === %d" % n)
            if not page(program, "document.querySelector('[data-view=history]') !== null"):
                raise Failure("the click on the remove button opened a row")
            wait_for("%d rows stored" % n, lambda n=n: history_rows(program) == n)
        wait_page(program, "the empty history's hint", "document.querySelector('.history-empty') !== null")
        tells_no_mac(program, "the empty history")
        window_shot(artifacts, "views-history-after-delete.png")
    except Exception:
        screenshot(artifacts, "e2e-history_delete-failure.png")
        raise
    finally:
        program.stop()


def onboarding_stored():
    try:
        with open(os.path.join(DATA, "settings.json")) as f:
            return json.load(f).get("onboarding_done") is True
    except (OSError, ValueError):
        return False


# The onboarding's shortcuts as a PC keyboard names them.
PC_KEY_CAPS = ["↵", "esc", "Ctrl ,", "Shift Ctrl 1", "Ctrl C C", "Shift Ctrl 2"]


def onboarding(binary, artifacts, theme, locale="en"):
    texts = TEXTS[locale]
    shot = "views-onboarding-%%d-%s%s.png" % (theme, "" if locale == "en" else "-" + locale)
    write_settings(theme, onboarding_done=False, locale=locale)
    program = Program(binary)
    step = "Number(document.querySelector('.onboarding')?.dataset.step)"
    try:
        wait_for("the main window", main_window_shown)
        wait_page(program, "step 1", step + " === 1")
        tells_no_mac(program, "step 1")
        window_shot(artifacts, shot % 1)
        click_button(program, texts["onb.next"])
        wait_page(program, "step 2", step + " === 2")
        tells_no_mac(program, "step 2")
        window_shot(artifacts, shot % 2)
        # There are no permissions to grant here: Next passes the third step.
        click_button(program, texts["onb.next"])
        wait_page(program, "step 4", step + " === 4")
        caps = page(program, "[...document.querySelectorAll('.keys .caps')]"
                             ".map((c) => [...c.querySelectorAll('kbd')].map((k) => k.textContent).join(' '))")
        if caps != PC_KEY_CAPS:
            raise Failure("the key caps read %s" % caps)
        tells_no_mac(program, "step 4")
        click_button(program, texts["onb.tryButton"])
        wait_page(program, "the sample's translation",
                  "!document.querySelector('.caret') &&"
                  " document.querySelector('.try-result .output')?.textContent.startsWith('[translate → vi]')")
        window_shot(artifacts, shot % 4)
        click_button(program, texts["onb.finish"])
        wait_page(program, "the translate view", "document.querySelector('[data-view=translate]') !== null")
        wait_for("the onboarding marked done in the settings file", onboarding_stored)
    except Exception:
        screenshot(artifacts, "e2e-onboarding-%s-failure.png" % theme)
        raise
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fake-cloud", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    os.makedirs(args.artifacts, exist_ok=True)
    fake = subprocess.Popen([args.fake_cloud, "--gap-ms", "20"], stdout=subprocess.PIPE, text=True)
    try:
        os.environ["SV_SERVER_URL"] = fake.stdout.readline().strip()
        cases = [("%s-%s" % (test.__name__, theme), lambda test=test, theme=theme: test(binary, args.artifacts, theme))
                 for test in (translate_link, onboarding) for theme in THEMES]
        cases.append(("onboarding-light-vi", lambda: onboarding(binary, args.artifacts, "light", "vi")))
        cases.append(("history_delete", lambda: history_delete(binary, args.artifacts)))
        return run_cases(cases)
    finally:
        fake.terminate()
        fake.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
