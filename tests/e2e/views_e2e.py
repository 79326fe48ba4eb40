#!/usr/bin/env python3
"""End-to-end tests of the main window's views: the real program against the
fake cloud service, on the virtual desktop of tests/with-desktop.

A translate link opens the translate view with its text, the streamed answer
shows and is stored in the history, and the history view lists it; the
onboarding walks its steps, shows the PC key caps and is marked done; a click
on a history row's remove button deletes the row and never opens it; read
aloud speaks at the preferences' reading speed and shows its stop state. Every
screen is saved in the light and the dark theme, the onboarding's also in
Vietnamese. The settings store what they change at once, show the cloud
usage, keep an own key in the Secret Service and send translations to that
provider; their tabs are saved in both themes and both languages and their
layout is checked at the main window's default and minimum sizes. A
settings.json that cannot be read is left alone while the run's changes
act, and the settings view says that they are not saved.

    views_e2e.py --binary build/debug/sorvane --fake-cloud build/debug/fake_cloud_server \
        --fake-provider build/debug/fake_provider_server --artifacts build/debug/test-artifacts [case ...]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

# The harness is imported from the source tree; leave no byte code there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (EN, ROOT, Failure, Program, close_main_window, launch_again, main_window_shown, run_cases,  # noqa: E402
                 screenshot, wait_for)

VI = json.load(open(os.path.join(ROOT, "src", "config", "locales", "vi.json"), encoding="utf-8"))
TEXTS = {"en": EN, "vi": VI}
DATA = os.path.join(os.environ.get("XDG_DATA_HOME", os.path.expanduser("~/.local/share")), "com.sorvane.app")
THEMES = ("light", "dark")


def write_settings(theme, onboarding_done, locale="en", **more_prefs):
    prefs = {
        "source_lang": "auto", "target_lang": "vi", "font_size": 16, "theme": theme, "double_copy": True,
        "ocr_copy": True, "speech_rate": 100, "save_history": True, "recent_targets": [], "bubble": True,
        "bubble_delay": 150, "bubble_style": "text", "bubble_excluded": [],
        **more_prefs,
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


def system_theme(binary, artifacts):
    """"System" follows the desktop's own dark preference (GTK's settings)."""
    folder = os.path.join(os.environ.get("XDG_CONFIG_HOME", os.path.expanduser("~/.config")), "gtk-3.0")
    ini = os.path.join(folder, "settings.ini")
    os.makedirs(folder, exist_ok=True)
    try:
        for prefer_dark, theme in ((True, "dark"), (False, "light")):
            with open(ini, "w") as f:
                f.write("[Settings]\ngtk-application-prefer-dark-theme=%s\n" % ("true" if prefer_dark else "false"))
            write_settings("system", onboarding_done=True)
            program = Program(binary)
            try:
                wait_page(program, "the page's theme %s with the desktop preferring %s" % (theme, theme),
                          "document.documentElement.getAttribute('data-theme') === %s" % json.dumps(theme))
                launch_again(binary)  # the main window, as painted
                window_shot(artifacts, "views-system-%s.png" % theme)
            except Exception:
                screenshot(artifacts, "e2e-system_theme-%s-failure.png" % theme)
                raise
            finally:
                program.stop()
    finally:
        os.remove(ini)


def history_rows(program):
    return program.run_script("return (await __SV__.invoke('history_list', {query: '', limit: 200})).length;")


def click_in_page(program, wid, expression):
    """A real click, through the X server, at the point of the page `expression` names."""
    x, y = page(program, expression)
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(x)), str(int(y))], check=True)
    time.sleep(0.2)  # the pointer's hover shows the remove button
    subprocess.run(["xdotool", "click", "1"], check=True)


def read_aloud(binary, artifacts):
    """Read aloud speaks the result (the web engine's speech, into the test desktop's null audio sink): the button
    turns into its stop state while it speaks, and the reading speed of the preferences is the speech's rate."""
    spoken = {}
    for rate in (100, 200):
        write_settings("light", onboarding_done=True, speech_rate=rate)
        program = Program(binary)
        try:
            text = "Good morning, my dear friends and neighbours, how are you all today"
            launch_again(binary, "sorvane://translate?" + urllib.parse.urlencode({"text": text}))
            wait_page(program, "the streamed translation",
                      "!document.querySelector('.result-panel.busy') &&"
                      " document.querySelector('.result-body .output')?.textContent.includes('neighbours')")
            # What the page hands to the engine, and how long the engine speaks.
            program.run_script(
                "const speak = speechSynthesis.speak.bind(speechSynthesis);"
                "window.spoken = [];"
                "speechSynthesis.speak = (u) => { spoken.push({rate: u.rate, text: u.text}); speak(u); };"
                "return null;")
            click_button(program, EN["result.speak"])
            started = time.monotonic()
            wait_page(program, "the button's speaking state",
                      "speechSynthesis.speaking && document.querySelector('button.speak').innerText.trim() === %s"
                      % json.dumps(EN["result.stopSpeak"]))
            if rate == 100:
                window_shot(artifacts, "views-read-aloud-speaking.png")
            wait_page(program, "the end of the speech",
                      "!speechSynthesis.speaking && document.querySelector('button.speak').innerText.trim() === %s"
                      % json.dumps(EN["result.speak"]))
            spoken[rate] = (time.monotonic() - started, page(program, "spoken"))
        except Exception:
            screenshot(artifacts, "e2e-read_aloud-%d-failure.png" % rate)
            raise
        finally:
            program.stop()
    for rate, (took, utterances) in spoken.items():
        print("  read aloud at %d %%: %.1f s" % (rate, took))
        if [u["rate"] for u in utterances] != [rate / 100]:
            raise Failure("the speech at %d %% was given %s" % (rate, utterances))
    # The engine applies the rate: twice the speed, about half the time.
    if spoken[200][0] > 0.8 * spoken[100][0]:
        raise Failure("speaking at 200 %% took %.1f s, at 100 %% %.1f s" % (spoken[200][0], spoken[100][0]))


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


# Hebrew, Arabic, and mixed texts lay out from their first strong letter, as
# a GTK editor lays them out.
DIRECTED_TEXTS = (("השמיים כחולים היום.", "rtl"), ("السماء زرقاء اليوم.", "rtl"),
                  ("12 שלום, Sorvane!", "rtl"), ("Sorvane אומר שלום.", "ltr"))

# The direction of the first element `selector` names, and whether the last
# character of its text sits at the end of the line the text starts (for a
# right-to-left text, left of the first letter: a Hebrew sentence's full stop).
TEXT_LAYOUT = """((el) => {
  const text = el.firstChild;
  const box = (i) => { const r = document.createRange(); r.setStart(text, i); r.setEnd(text, i + 1);
                       return r.getBoundingClientRect(); };
  const first = box(0), last = box(text.length - 1);
  const rtl = getComputedStyle(el).direction === 'rtl';
  return [getComputedStyle(el).direction, rtl ? last.right <= first.left : last.left >= first.right];
})(document.querySelector(%s))"""


def text_direction(binary, artifacts):
    hebrew = DIRECTED_TEXTS[0][0]
    write_settings("light", onboarding_done=True)
    program = Program(binary)
    textarea = "document.querySelector('[data-view=translate] textarea')"
    try:
        launch_again(binary, "sorvane://translate?" + urllib.parse.urlencode({"text": hebrew}))
        wait_for("the main window after the link", main_window_shown)
        wait_page(program, "the Hebrew text in the translate view", "%s?.value === %s" % (textarea, json.dumps(hebrew)))
        wait_page(program, "the streamed answer", "!document.querySelector('.result-panel.busy') &&"
                  " document.querySelector('.result-body .output')?.textContent.includes(%s)" % json.dumps(hebrew))
        direction = page(program, "getComputedStyle(%s).direction" % textarea)
        if direction != "rtl":
            raise Failure("the Hebrew input is laid out %s" % direction)
        # The fake service's answer starts with a Latin tag: left to right.
        if page(program, "getComputedStyle(document.querySelector('.result-body .output')).direction") != "ltr":
            raise Failure("the answer that starts with Latin letters is not laid out left to right")
        window_shot(artifacts, "views-rtl-translate-he.png")
        for text, expected in DIRECTED_TEXTS[1:]:
            direction = program.run_script(
                "const ta = %s; ta.value = %s; ta.dispatchEvent(new Event('input', {bubbles: true}));"
                " await new Promise((done) => requestAnimationFrame(() => done()));"
                " return getComputedStyle(ta).direction;" % (textarea, json.dumps(text)))
            if direction != expected:
                raise Failure("the input %r is laid out %s" % (text, direction))

        subprocess.run(["xdotool", "key", "ctrl+y"], check=True)
        wait_page(program, "the history row", "document.querySelector('.row-input')?.textContent === %s"
                  % json.dumps(hebrew))
        layout = page(program, TEXT_LAYOUT % json.dumps(".row-input"))
        if layout != ["rtl", True]:
            raise Failure("the Hebrew row reads %s (direction, full stop at its end)" % layout)
        if page(program, TEXT_LAYOUT % json.dumps(".row-output")) != ["ltr", True]:
            raise Failure("the answer's row is not laid out left to right")
        window_shot(artifacts, "views-rtl-history-he.png")
    except Exception:
        screenshot(artifacts, "e2e-text_direction-failure.png")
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
        bar = page(program, "[document.querySelector('.steps').getAttribute('aria-label'),"
                            " [...document.querySelectorAll('.step')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim())]")
        shown_steps = [texts["onb.step1"], texts["onb.step2"], "3 " + texts["onb.step4"]]
        if bar != [texts["onb.stepOf"].replace("{n}", "3").replace("{total}", "3"), shown_steps]:
            raise Failure("the step bar reads %s" % bar)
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



# ---- the settings --------------------------------------------------------------

OWN_KEY = "sk-e2e-4f1c9b7d2a"
TABS = ("general", "ai", "about")
DEFAULT_SIZE = (560, 560)
MINIMUM_SIZE = (460, 480)


def stored_settings():
    try:
        with open(os.path.join(DATA, "settings.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def stored_prefs(**expected):
    prefs = stored_settings().get("prefs", {})
    return all(prefs.get(k) == v for k, v in expected.items())


def secret_of(entry):
    """The text the Secret Service keeps for one of the program's entries, or None."""
    done = subprocess.run(["secret-tool", "lookup", "service", "com.sorvane.app", "entry", entry],
                          capture_output=True, text=True, timeout=10)
    return done.stdout if done.returncode == 0 else None


def files_holding(folder, text):
    needle = text.encode()
    hits = []
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        hits.append(path)
            except OSError:
                pass
    return hits


def type_into(program, wid, field, text):
    """Types into the field (a script expression) as the user does, until it holds the text."""
    program.run_script(field + ".focus();")
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=True)
    subprocess.run(["xdotool", "type", "--delay", "15", text], check=True)
    wait_page(program, "the typed text", "%s.value === %s" % (field, json.dumps(text)))


def press_key(wid, key):
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=True)
    subprocess.run(["xdotool", "key", key], check=True)


def shot_of(wid, artifacts, name):
    time.sleep(0.3)  # the last paint
    subprocess.run(["import", "-window", wid, os.path.join(artifacts, name)], check=True)


def resize(program, wid, size):
    subprocess.run(["xdotool", "windowsize", "--sync", wid, str(size[0]), str(size[1])], check=True)
    wait_page(program, "the page at %dx%d" % size, "innerWidth === %d && innerHeight === %d" % size)


def open_tab(program, tab):
    program.run_script("document.querySelectorAll('[data-view=settings] [role=tab]')[%d].click();" % TABS.index(tab))
    wait_page(program, "the %s tab" % tab, "document.querySelector('[data-view=settings]')?.dataset.tab === %s"
              % json.dumps(tab))
    if tab == "ai":
        wait_page(program, "the usage", "document.querySelector('.usage-text')?.textContent.includes('/')")
    elif tab == "about":
        wait_page(program, "the device id", "document.querySelector('.device') !== null")
    program.run_script("document.querySelector('.settings-body').scrollTop = 0;")


def scroll_to_end(program):
    program.run_script("const b = document.querySelector('.settings-body'); b.scrollTop = b.scrollHeight;")


# Every text of the open settings tab: cut off (wider than its box) or drawn
# over another text.
LAYOUT_CHECK = r"""
const view = document.querySelector('[data-view=settings]');
const shown = (el) => {
  for (let e = el; e; e = e.parentElement) {
    const cs = getComputedStyle(e);
    if (cs.display === 'none' || cs.opacity === '0') return false;
  }
  const r = el.getBoundingClientRect();
  return getComputedStyle(el).visibility === 'visible' && r.width > 0 && r.height > 0;
};
const ownText = (el) => [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim() !== '');
const name = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '') + ' "' + el.textContent.trim().slice(0, 40) + '"';
const texts = [...view.querySelectorAll('*')].filter((el) => !el.closest('select') && ownText(el).length && shown(el));
const problems = [];
for (const el of new Set([...texts, ...view.querySelectorAll('button, select')])) {
  if (!shown(el) || getComputedStyle(el).display === 'inline') continue;
  if (el.scrollWidth > el.clientWidth + 1) problems.push('cut off: ' + name(el) + ' ' + el.scrollWidth + ' > ' + el.clientWidth);
}
const boxes = [];
for (const el of texts) {
  for (const node of ownText(el)) {
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const r of range.getClientRects()) if (r.width > 0.5 && r.height > 0.5) boxes.push({ el, r });
  }
}
for (let i = 0; i < boxes.length; i++) {
  for (let j = i + 1; j < boxes.length; j++) {
    const a = boxes[i], b = boxes[j];
    if (a.el === b.el) continue;
    const w = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
    const h = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
    if (w > 1 && h > 1) problems.push('overlap: ' + name(a.el) + ' and ' + name(b.el));
  }
}
if (view.scrollWidth > view.clientWidth) problems.push('the view scrolls sideways');
return problems;
"""


def check_layout(program, where):
    problems = program.run_script(LAYOUT_CHECK)
    if problems:
        raise Failure("%s: %s" % (where, "; ".join(problems[:8])))


def choose_locale(program, code):
    program.run_script("const s = document.querySelector('.general-tab select');"
                       " s.value = %s; s.dispatchEvent(new Event('change', {bubbles: true}));" % json.dumps(code))
    wait_page(program, "the %s texts" % code, "document.documentElement.lang === %s" % json.dumps(code))
    wait_for("ui_locale %s in the settings file" % code, lambda: stored_settings().get("ui_locale") == code)


def choose_theme(program, theme):
    order = ("system", "dark", "light")
    program.run_script("document.querySelector('.general-tab [role=radiogroup]').children[%d].click();"
                       % order.index(theme))
    wait_page(program, "the %s theme" % theme, "document.documentElement.dataset.theme === %s" % json.dumps(theme))


def settings_view(binary, fake_cloud, fake_provider, artifacts):
    cloud = subprocess.Popen([fake_cloud, "--daily-limit", "5000", "--used-today", "1234", "--gap-ms", "10"],
                             stdout=subprocess.PIPE, text=True)
    provider = subprocess.Popen([fake_provider, "--api", "openai", "--key", OWN_KEY], stdout=subprocess.PIPE, text=True)
    os.environ["SV_SERVER_URL"] = cloud.stdout.readline().strip()
    provider_url = provider.stdout.readline().strip()
    # Excluded programs that are not running show by their names' rule.
    write_settings("light", onboarding_done=True, bubble_excluded=["org.gnome.Terminal", "python3.11"])
    term = subprocess.Popen(["xterm", "-T", "Running", "-geometry", "40x5+20+20", "-e", "sleep", "600"])
    program = Program(binary)
    try:
        wait_for("the xterm's window", lambda: subprocess.run(["xdotool", "search", "--name", "^Running$"],
                                                              capture_output=True).stdout.strip() != b"")
        # The link's event reaches only a page that already listens.
        wait_page(program, "the page", "document.querySelector('[data-view=translate]') !== null")
        launch_again(binary, "sorvane://settings")
        wid = wait_for("the main window", main_window_shown)[0]
        wait_page(program, "the general tab", "document.querySelector('[data-view=settings]')?.dataset.tab === 'general'"
                  " && document.querySelector('[data-view=settings] [role=tab][aria-selected=true]')?.textContent === %s"
                  % json.dumps(EN["settings.tabGeneral"]))

        # A key on the text-size slider and a click on a theme reach the file at once.
        program.run_script("document.querySelector('[data-view=settings] input[type=range]').focus();")
        press_key(wid, "Right")
        wait_for("font_size 17 in the settings file", lambda: stored_prefs(font_size=17))
        choose_theme(program, "dark")
        wait_for("theme dark in the settings file", lambda: stored_prefs(theme="dark", font_size=17))

        chips = page(program, "[...document.querySelectorAll('.chip-name')].map((c) => c.textContent)")
        if chips != ["Terminal", "Python3.11"]:
            raise Failure("the excluded programs show as %s" % chips)
        # A program that was running when the tab opened is in the list
        # before it is first opened (a list opened on the press shows only
        # what the page held then).
        if not page(program, "[...document.querySelectorAll('.excluded-add option')].some((o) => o.value === 'xterm')"):
            raise Failure("the running xterm is not in the list before it is first opened")

        open_tab(program, "ai")
        usage = page(program, "document.querySelector('.usage-text').textContent")
        if usage != "1,234/5,000 used today":
            raise Failure("the AI tab shows the usage %r" % usage)

        # Own key with OpenAI, on the fake provider.
        program.run_script("document.querySelector('.own-key-card').click();")
        wait_page(program, "the key form", "document.querySelector('.key-form input[type=password]') !== null")
        type_into(program, wid, "document.querySelectorAll('.key-form input[type=text]')[1]", provider_url)
        press_key(wid, "Tab")
        type_into(program, wid, "document.querySelector('.key-form input[type=password]')", OWN_KEY)
        click_button(program, EN["settings.saveKey"])
        wait_page(program, "the key saved", "document.querySelector('.key-status').textContent === %s"
                  % json.dumps(EN["settings.keySaved"]))
        if secret_of("api-key-openai") != OWN_KEY:
            raise Failure("the Secret Service holds %r for the OpenAI key" % secret_of("api-key-openai"))
        held = files_holding(os.environ["HOME"], OWN_KEY)
        if held:
            raise Failure("the key is written in %s" % held)
        ai = stored_settings().get("ai", stored_settings())
        if provider_url not in json.dumps(ai):
            raise Failure("the API address is not stored: %s" % stored_settings())
        click_button(program, EN["settings.testKey"])
        wait_page(program, "the key tested", "document.querySelector('.key-status').textContent === %s"
                  % json.dumps(EN["settings.keyWorks"].replace("{text}", "\u2068Xin chào\u2069")))

        # Every tab in both languages and both themes; the layout at both sizes.
        for code, texts in (("en", EN), ("vi", VI)):
            open_tab(program, "general")
            choose_locale(program, code)
            for theme in THEMES:
                open_tab(program, "general")
                choose_theme(program, theme)
                for tab in TABS:
                    open_tab(program, tab)
                    tells_no_mac(program, "the %s tab in %s" % (tab, code))
                    shot_of(wid, artifacts, "settings-%s-%s-%s.png" % (tab, code, theme))
                    if tab == "general":
                        scroll_to_end(program)
                        shot_of(wid, artifacts, "settings-general-end-%s-%s.png" % (code, theme))
            for size in (DEFAULT_SIZE, MINIMUM_SIZE):
                resize(program, wid, size)
                for tab in TABS:
                    open_tab(program, tab)
                    check_layout(program, "%s tab, %s, %dx%d" % (tab, code, size[0], size[1]))
                    if size == MINIMUM_SIZE:
                        shot_of(wid, artifacts, "settings-%s-%s-minimum.png" % (tab, code))
                        if tab == "general":
                            scroll_to_end(program)
                            shot_of(wid, artifacts, "settings-general-end-%s-minimum.png" % code)
            resize(program, wid, DEFAULT_SIZE)
            if texts["settings.done"] != page(program, "document.querySelector('[data-view=settings] .done').textContent"):
                raise Failure("the Done button is not in %s" % code)

        # A translation now goes to the own provider.
        launch_again(binary, "sorvane://translate?" + urllib.parse.urlencode({"text": "Good morning"}))
        wait_page(program, "the provider's translation",
                  "!document.querySelector('.result-panel.busy') &&"
                  " document.querySelector('.result-body .output')?.textContent.trim() === 'Xin chào'")
        window_shot(artifacts, "settings-own-key-translation.png")
    except Exception:
        screenshot(artifacts, "e2e-settings_view-failure.png")
        raise
    finally:
        program.stop()
        term.terminate()
        term.wait(timeout=10)
        for fake in (cloud, provider):
            fake.terminate()
        report = provider.communicate(timeout=10)[0].split("\n")
        cloud.wait(timeout=10)
    requests = int(report[0].split()[1]) if report and report[0].startswith("requests ") else 0
    violations = [line for line in report[1:] if line]
    if requests < 2 or violations:
        raise Failure("the fake provider got %d requests; violations: %s" % (requests, violations))


def unreadable_settings(binary, artifacts):
    """A settings.json that cannot be read (a folder in its place) is left alone, yet the run's changes act:
    the onboarding finished once stays finished, the locale switches the page and the tray, and the settings
    view says that changes are not saved, in either language."""
    from update_e2e import menu_layout
    write_settings("light", onboarding_done=True)
    path = os.path.join(DATA, "settings.json")
    os.remove(path)
    os.makedirs(os.path.join(path, "inside"))
    program = Program(binary)
    notice = "document.querySelector('.settings-not-saved .reason')?.textContent === %s"
    try:
        # The defaults are in use, so the onboarding shows; once skipped it does not come back.
        wait_for("the main window", main_window_shown)
        wait_page(program, "the onboarding", "document.querySelector('.onboarding') !== null")
        click_button(program, EN["onb.skip"])
        wait_page(program, "the translate view", "document.querySelector('[data-view=translate]') !== null")
        close_main_window()
        launch_again(binary)
        wid = wait_for("the main window again", main_window_shown)[0]
        if page(program, "document.querySelector('.onboarding') !== null"):
            raise Failure("the onboarding shows again")

        launch_again(binary, "sorvane://settings")
        wait_page(program, "the notice", notice % json.dumps(EN["settings.notSaved.not_read"]))
        program.run_script("const s = document.querySelector('.general-tab select');"
                           " s.value = 'vi'; s.dispatchEvent(new Event('change', {bubbles: true}));")
        wait_page(program, "the Vietnamese notice", notice % json.dumps(VI["settings.notSaved.not_read"]))
        wait_for("the tray menu in Vietnamese",
                 lambda: (menu_layout(program.pid) or ("", ""))[1].find("'%s'" % VI["tray.open"]) >= 0)
        time.sleep(1)  # a refused save must not switch the page back
        if page(program, "document.documentElement.lang") != "vi" or \
                page(program, "document.querySelector('.settings-not-saved') === null"):
            raise Failure("the page went back to %s" % page(program, "document.documentElement.lang"))
        shot_of(wid, artifacts, "settings-not-saved-vi.png")
        if not os.path.isdir(os.path.join(path, "inside")) or os.path.exists(path + ".tmp"):
            raise Failure("the unreadable settings.json was touched")
    except Exception:
        screenshot(artifacts, "e2e-unreadable_settings-failure.png")
        raise
    finally:
        program.stop()
        shutil.rmtree(path, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--fake-cloud", required=True)
    parser.add_argument("--fake-provider", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("cases", nargs="*", help="run only these cases (translate_link, onboarding, system_theme, text_direction,"
                        " history_delete, read_aloud, settings_view, unreadable_settings)")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    os.makedirs(args.artifacts, exist_ok=True)
    chosen = lambda name: not args.cases or name in args.cases  # noqa: E731
    fake = subprocess.Popen([args.fake_cloud, "--gap-ms", "20"], stdout=subprocess.PIPE, text=True)
    try:
        cloud_url = fake.stdout.readline().strip()
        cases = []
        for test in (translate_link, onboarding):
            if chosen(test.__name__):
                for theme in THEMES:
                    cases.append(("%s-%s" % (test.__name__, theme),
                                  lambda test=test, theme=theme: test(binary, args.artifacts, theme)))
        if chosen("onboarding"):
            cases.append(("onboarding-light-vi", lambda: onboarding(binary, args.artifacts, "light", "vi")))
        if chosen("system_theme"):
            cases.append(("system_theme", lambda: system_theme(binary, args.artifacts)))
        if chosen("text_direction"):
            cases.append(("text_direction", lambda: text_direction(binary, args.artifacts)))
        if chosen("history_delete"):
            cases.append(("history_delete", lambda: history_delete(binary, args.artifacts)))
        if chosen("read_aloud"):
            cases.append(("read_aloud", lambda: read_aloud(binary, args.artifacts)))
        if chosen("unreadable_settings"):
            cases.append(("unreadable_settings", lambda: unreadable_settings(binary, args.artifacts)))
        if chosen("settings_view"):
            cases.append(("settings_view", lambda: settings_view(binary, os.path.realpath(args.fake_cloud),
                                                                 os.path.realpath(args.fake_provider), args.artifacts)))

        def with_cloud(test):
            os.environ["SV_SERVER_URL"] = cloud_url
            test()

        return run_cases([(name, lambda test=test: with_cloud(test)) for name, test in cases])
    finally:
        fake.terminate()
        fake.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
