#!/usr/bin/env python3
"""The HTML of `macwp html` in a real browser and through pandoc.

Each page (the samples and the layout documents of make_layout_docs) is
loaded in headless Chromium with a probe script added to a copy of it; the
script finds texts in the page, measures where the browser drew them and
writes the figures into the page, which --dump-dom gives back.  The checks
know the documents' stops and texts, not the markup:

  - a decimal stop's decimal points line up within 1 px, on the stop;
  - right-stop text ends at its stop, centred text is centred on it;
  - no cell of a tabbed line wraps or overlaps the next, with the page's
    script and without it;
  - text after a label longer than its stop starts past the label, on the
    same line, at the next stop;
  - a hanging indent keeps its number at the margin and its text at the
    indent; a note does not take the paragraph's first-line indent;
  - headers above the body, footers below its last line, notes after it;
  - bold, italic, underline, double underline, strike, superscript and
    subscript as the browser draws them; outlined and shadowed text and dot
    leaders leave ink in a screenshot (and a gap without a leader none).

Then pandoc reads the pages (-t markdown keeps the emphasis, -t plain a
separator between tab cells) and, where installed, the Nu Html Checker
validates them.  Screenshots of every page go to OUT.

usage: browser_check.py --macwp MACWP --make-docs TOOL --samples DIR --out DIR

Exit status 77 (skipped) when no Chromium is found, unless
MACWP_REQUIRE_BROWSER=1.  Chromium is `chromium` on PATH, or MACWP_CHROMIUM.
"""
import argparse
import concurrent.futures
import html
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PX_PER_PT = 96 / 72
SKIP = 77

PROBE_JS = r"""
window.addEventListener('load', function () {
  var probes = JSON.parse(document.getElementById('macwp-probes').textContent);
  var nodes = [], starts = [], text = '';
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
    acceptNode: function (n) {
      var e = n.parentNode;
      while (e) { if (e.nodeName === 'SCRIPT' || e.nodeName === 'STYLE') return NodeFilter.FILTER_REJECT; e = e.parentNode; }
      return NodeFilter.FILTER_ACCEPT;
    }});
  var n;
  while ((n = walker.nextNode())) { nodes.push(n); starts.push(text.length); text += n.data; }
  function at(i) {
    var lo = 0, hi = nodes.length - 1;
    while (lo < hi) { var mid = (lo + hi + 1) >> 1; if (starts[mid] <= i) lo = mid; else hi = mid - 1; }
    return [nodes[lo], i - starts[lo]];
  }
  function range(i, j) {
    var r = document.createRange(), a = at(i), b = at(j - 1);
    r.setStart(a[0], a[1]); r.setEnd(b[0], b[1] + 1); return r;
  }
  function box(r) { return [r.left, r.top, r.right, r.bottom]; }
  function rects(r) { var out = [], l = r.getClientRects(); for (var k = 0; k < l.length; k++) if (l[k].width > 0) out.push(box(l[k])); return out; }
  function block(node) { var e = node.parentNode; while (e && !/^(P|LI|DIV|SECTION|ARTICLE)$/.test(e.nodeName)) e = e.parentNode; return e; }
  function styles(node) {
    var out = [], e = node.parentNode;
    while (e && e.nodeName !== 'P') {
      var s = getComputedStyle(e);
      out.push({tag: e.nodeName, weight: s.fontWeight, style: s.fontStyle, line: s.textDecorationLine,
                deco: s.textDecorationStyle, valign: s.verticalAlign});
      e = e.parentNode;
    }
    return out;
  }
  var results = {probes: [], rows: []};
  probes.forEach(function (p) {
    var i = -1, from = 0;
    var whole = (p.before || '') + p.text + (p.after || '');
    for (var k = 0; k <= (p.nth || 0); k++) { i = text.indexOf(whole, from); if (i < 0) break; from = i + 1; }
    if (i < 0) { results.probes.push(null); return; }
    i += (p.before || '').length;
    var r = range(i, i + p.text.length), res = {box: box(r.getBoundingClientRect()), rects: rects(r)};
    var first = at(i)[0], b = block(first);
    if (b) res.block = box(b.getBoundingClientRect());
    res.styles = styles(first);
    if (p.char) { var c = p.text.indexOf(p.char); res.char = box(range(i + c, i + c + 1).getBoundingClientRect()); }
    results.probes.push(res);
  });
  // Every paragraph with a tab: its cells, split at the tab characters.
  var ps = document.querySelectorAll('p');
  for (var q = 0; q < ps.length; q++) {
    var first = -1, last = -1;
    for (var k = 0; k < nodes.length; k++) if (ps[q].contains(nodes[k])) { if (first < 0) first = k; last = k; }
    if (first < 0) continue;
    var a = starts[first], z = starts[last] + nodes[last].data.length, t = text.slice(a, z);
    if (t.indexOf('\t') < 0) continue;
    var cells = [], s = 0;
    t.split('\t').forEach(function (piece) {
      var trimmed = piece.replace(/\s+$/, '');
      cells.push({text: piece, rects: trimmed.length ? rects(range(a + s, a + s + trimmed.length)) : []});
      s += piece.length + 1;
    });
    results.rows.push({cells: cells, block: box(ps[q].getBoundingClientRect())});
  }
  var pre = document.createElement('pre');
  pre.id = 'macwp-results';
  pre.textContent = JSON.stringify(results);
  pre.hidden = true;
  document.body.appendChild(pre);
});
"""


class Failures:
    def __init__(self):
        self.items = []
        self.passed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.items.append(what)
            print("FAIL: " + what)
        return ok


def find_chromium():
    c = os.environ.get("MACWP_CHROMIUM")
    if c:
        return c
    for name in ("chromium", "chromium-browser"):
        p = shutil.which(name)
        if p:
            return p
    return None


def chromium_run(chromium, args, url):
    with tempfile.TemporaryDirectory() as profile:
        cmd = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--window-size=1000,1600", "--force-device-scale-factor=1",
               "--hide-scrollbars", "--virtual-time-budget=3000"]
        if os.geteuid() == 0:
            cmd.append("--no-sandbox")
        r = subprocess.run(cmd + args + [url], capture_output=True, timeout=120)
        return r.stdout.decode("utf-8", "replace")


def make_probe_page(page, probes, keep_script=True):
    if not keep_script:
        page = re.sub(r"<script>.*?</script>\n", "", page, count=1, flags=re.S)
    inject = ('<script type="application/json" id="macwp-probes">' +
              json.dumps(probes).replace("<", "\\u003c") + "</script>\n<script>" + PROBE_JS + "</script>\n")
    return page.replace("</head>", inject + "</head>", 1)


def measure(chromium, path):
    out = chromium_run(chromium, ["--dump-dom"], "file://" + path)
    m = re.search(r'<pre id="macwp-results"[^>]*>(.*?)</pre>', out, re.S)
    if not m:
        raise RuntimeError("no measurements from %s: %s" % (path, out[-500:]))
    return json.loads(html.unescape(m.group(1)))


def read_png(path):
    """RGB rows of an 8-bit PNG, as Chromium writes its screenshots."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color in (2, 6), "8-bit RGB or RGBA"
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, channels, rows


def ink(png, box, threshold=160):
    """Pixels inside box [l, t, r, b] darker than threshold."""
    width, height, channels, rows = png
    l, t, r, b = int(box[0]) + 1, int(box[1]) + 1, int(box[2]), int(box[3])
    count = 0
    for y in range(max(t, 0), min(b, height)):
        row = rows[y]
        for x in range(max(l, 0), min(r, width)):
            i = x * channels
            if (row[i] * 299 + row[i + 1] * 587 + row[i + 2] * 114) // 1000 < threshold:
                count += 1
    return count


def same_line(a, b):
    overlap = min(a[3], b[3]) - max(a[1], b[1])
    return overlap > 0.5 * min(a[3] - a[1], b[3] - b[1])


def check_rows(f, name, results, script):
    """No cell but the last wraps; no cell overlaps the next."""
    how = "with script" if script else "without script"
    for row in results["rows"]:
        cells = [c for c in row["cells"][:-1] if c["rects"]]
        for c in cells:
            f.check(all(same_line(c["rects"][0], r) for r in c["rects"]),
                    "%s (%s): cell %r wraps" % (name, how, c["text"]))
        filled = [c for c in row["cells"] if c["rects"]]
        for a, b in zip(filled, filled[1:]):
            ra, rb = a["rects"][-1], b["rects"][0]
            if same_line(ra, rb):
                f.check(ra[2] <= rb[0] + 0.5, "%s (%s): cell %r overlaps %r (%.1f > %.1f)" %
                        (name, how, a["text"], b["text"], ra[2], rb[0]))
            else:
                f.check(rb[1] >= ra[3] - 0.5, "%s (%s): cell %r drawn above %r" % (name, how, b["text"], a["text"]))


def near(f, got, want, what, tolerance=1.0):
    return f.check(abs(got - want) <= tolerance, "%s: %.2f, expected %.2f" % (what, got, want))


class Page:
    """A page and its probes, looked up by text."""

    def __init__(self, name, html_text, probes):
        self.name, self.html, self.probes = name, html_text, probes
        self.results = self.bare = self.png = None

    def probe(self, text, nth=0, bare=False):
        for p, r in zip(self.probes, (self.bare if bare else self.results)["probes"]):
            if p["text"] == text and p.get("nth", 0) == nth:
                if r is None:
                    raise RuntimeError("%s: %r not found in the page" % (self.name, text))
                return r
        raise KeyError(text)


def probes_for(name):
    t = lambda s, **k: dict(text=s, **k)
    table = {
        "tabs": [t("Ref"), t("Name"), t("Left"), t("L2"), t("y4"), t("B5"), t("Middle"), t("Centred text"),
                 t("c4"), t("C5"), t("Right"), t("Rx"), t("end4"), t("D5"), t("1.5", char="."),
                 t("12.25", char="."), t("1,234.00", char="."), t("0.125", char="."), t("77"), t("Intro"),
                 t("Part"), t("3.75", char="."), t("Page 12"), t("A very long label that runs past both stops"),
                 t("Next"), t("Short"), t("Second"), t("Third"), t("1.", before="\n", after="\t"), t("Hanging"),
                 t("line in the page")],
        "attrs": [t("Ref"), t("plain"), t("bold"), t("italic"), t("under"), t("strike"), t("E=mc"), t("2"),
                  t("2", nth=1), t("double"), t("words apart"), t("words"), t("apart"), t("Outlined"),
                  t("Shadowed")],
        "regions": [t("Header text"), t("Footer text"), t("Body one"), t("Body two with a note"),
                    t("Last body line"), t("Note text"), t("\u21a9")],
        "align": [t("Ref"), t("Centred line"), t("Right line")],
        "table": [t("Price list"), t("Qty"), t("12"), t("1", before="\t", after="\t"), t("104"), t("3.50", char="."),
                  t("24.00", char="."), t("0.25", char=".")],
        "memo": [t("To: all staff"), t("From: the office")],
        "letter": [t("Acme Typewriter Company"), t("12 Mill Lane"), t("March 3, 1987"), t("J. Smith"),
                   t("Received on 2 March.")],
    }
    return table.get(name, [])


def check_tabs_without_script(f, page):
    """Where every cell fits, the page without its script has the stops too."""
    P = lambda text: page.probe(text, bare=True)
    margin = P("Ref")["box"][0]
    stop = lambda pt: margin + pt * PX_PER_PT
    for s in ("Left", "L2", "y4", "B5"):
        near(f, P(s)["box"][0], stop(72), "tabs without script: %r starts at its left stop" % s)
    for s in ("Middle", "c4", "C5"):
        b = P(s)["box"]
        near(f, (b[0] + b[2]) / 2, stop(216), "tabs without script: %r centred on its stop" % s)
    for s in ("Right", "Rx", "end4", "D5"):
        near(f, P(s)["box"][2], stop(324), "tabs without script: %r ends at its right stop" % s)
    points = [P(s)["char"][0] for s in ("1.5", "12.25", "1,234.00", "0.125")]
    f.check(max(points) - min(points) <= 1.0, "tabs without script: decimal points within 1 px: %s" % points)
    near(f, points[0], stop(432), "tabs without script: decimal point on its stop")
    label, nxt = P("A very long label that runs past both stops"), P("Next")["box"]
    f.check(same_line(label["rects"][-1], nxt) and nxt[0] >= label["box"][2],
            "tabs without script: text after a long label past it on the same line")


def check_tabs(f, page):
    check_tabs_without_script(f, page)
    P = page.probe
    margin = P("Ref")["box"][0]
    stop = lambda pt: margin + pt * PX_PER_PT
    near(f, P("Name")["box"][0], margin, "tabs: first cell at the margin")
    for s in ("Left", "L2", "y4", "B5"):
        near(f, P(s)["box"][0], stop(72), "tabs: %r starts at its left stop" % s)
    for s in ("Middle", "Centred text", "c4", "C5"):
        b = P(s)["box"]
        near(f, (b[0] + b[2]) / 2, stop(216), "tabs: %r centred on its stop" % s)
    for s in ("Right", "Rx", "end4", "D5"):
        near(f, P(s)["box"][2], stop(324), "tabs: %r ends at its right stop" % s)
    points = [P(s)["char"][0] for s in ("1.5", "12.25", "1,234.00", "0.125")]
    f.check(max(points) - min(points) <= 1.0, "tabs: decimal points within 1 px: %s" % points)
    near(f, points[0], stop(432), "tabs: decimal point on its stop")
    near(f, P("77")["box"][2], stop(432), "tabs: a decimal cell without a point ends at the stop")
    # Leaders: dots between Intro and Part (left stop, dots), between the
    # number and 12 (right stop, dots); none in a gap without a leader.
    intro, part, num, twelve = P("Intro")["box"], P("Part")["box"], P("3.75"), P("Page 12")["box"]
    near(f, part[0], stop(144), "tabs: text after a dot leader starts at its stop")
    near(f, num["char"][0], stop(288), "tabs: decimal point of a dotted decimal stop on it")
    near(f, twelve[2], stop(432), "tabs: text before a dotted right stop ends on it")
    band = lambda a, b: [a[2] + 2, min(a[1], b[1]), b[0] - 2, max(a[3], b[3])]
    f.check(ink(page.png, band(intro, part), 200) >= 8, "tabs: dot leader drawn before a left stop")
    f.check(ink(page.png, band(num["box"], twelve), 200) >= 8, "tabs: dot leader drawn before a right stop")
    f.check(ink(page.png, band(P("Name")["box"], P("Left")["box"]), 200) == 0, "tabs: no leader where none is set")
    # A long label: the text after it goes on to the next stop past it.
    label, nxt = P("A very long label that runs past both stops"), P("Next")["box"]
    f.check(len(label["rects"]) >= 1 and all(same_line(label["rects"][0], r) for r in label["rects"]),
            "tabs: the long label is one line")
    f.check(same_line(label["rects"][-1], nxt), "tabs: text after a long label on the same line")
    end_pt = (label["box"][2] - margin) / PX_PER_PT
    want = (int(end_pt // 36) + 1) * 36
    f.check(nxt[0] >= label["box"][2], "tabs: text after a long label starts past it")
    near(f, nxt[0], stop(want), "tabs: text after a long label at the next default stop")
    near(f, P("Second")["box"][0], stop(36), "tabs: a short label's next cell at the first stop")
    near(f, P("Third")["box"][0], stop(108), "tabs: and the one after at the second")
    # Hanging indent.
    num1, hang = P("1."), P("Hanging")["box"]
    near(f, num1["box"][0], margin, "tabs: a hanging indent's number at the margin")
    near(f, hang[0], stop(36), "tabs: a hanging indent's text at the indent")
    f.check(same_line(num1["box"], hang), "tabs: number and text on one line")
    later = P("line in the page")["rects"]
    para = num1["block"]
    f.check(para[3] - para[1] > 2 * (hang[3] - hang[1]), "tabs: the hanging paragraph wraps")
    near(f, para[0], stop(36), "tabs: a hanging paragraph's next lines at the indent")
    f.check(bool(later), "tabs: wrapped text found")


def check_attrs(f, page):
    P = page.probe
    def has(s, key, pred):
        return any(pred(st[key]) for st in P(s)["styles"])
    f.check(has("bold", "weight", lambda w: int(w) >= 600), "attrs: bold is bold")
    f.check(not has("plain", "weight", lambda w: int(w) >= 600), "attrs: plain is not bold")
    f.check(has("italic", "style", lambda s: s == "italic"), "attrs: italic is italic")
    f.check(has("under", "line", lambda s: "underline" in s), "attrs: underline is underlined")
    f.check(has("strike", "line", lambda s: "line-through" in s), "attrs: strikeout is struck")
    f.check(has("double", "deco", lambda s: s == "double"), "attrs: double underline is double")
    f.check(has("words apart", "line", lambda s: "underline" in s), "attrs: word underline is underlined")
    base, sup, sub = P("E=mc")["box"], P("2")["box"], P("2", 1)["box"]
    f.check(sup[3] < base[3] - 1, "attrs: superscript above the baseline")
    f.check(sub[3] > base[3] + 1, "attrs: subscript below the baseline")
    words, apart = P("words")["box"], P("apart")["box"]
    f.check(ink(page.png, [words[0], words[3] - 5, words[2], words[3]]) > 0, "attrs: word underline under a word")
    f.check(ink(page.png, [words[2] + 1, words[1], apart[0] - 1, words[3]]) == 0,
            "attrs: word underline not under the space between words")
    for s in ("Outlined", "Shadowed"):
        f.check(ink(page.png, P(s)["box"]) >= 40, "attrs: %s text leaves ink (%d dark pixels)" %
                (s.lower(), ink(page.png, P(s)["box"])))


def check_regions(f, page):
    P = page.probe
    header, footer = P("Header text")["box"], P("Footer text")["box"]
    first, last, note = P("Body one")["box"], P("Last body line")["box"], P("Note text")
    f.check(header[3] <= first[1], "regions: the header above the body")
    f.check(footer[1] >= last[3], "regions: the footer below the last body line")
    f.check(note["box"][1] >= last[3], "regions: the notes after the body")
    f.check(footer[1] >= note["box"][3], "regions: the footer below the notes")
    near(f, note["box"][0], note["block"][0], "regions: a note starts at its margin, not at the paragraph's indent")
    f.check(same_line(note["box"], P("\u21a9")["box"]), "regions: the back link on the note's line")


def check_align(f, page):
    P = page.probe
    c, r = P("Centred line"), P("Right line")
    near(f, (c["box"][0] + c["box"][2]) / 2, (c["block"][0] + c["block"][2]) / 2, "align: centred line centred")
    near(f, r["box"][2], r["block"][2], "align: flush-right line at the right edge")


def check_samples(f, page):
    P = page.probe
    if page.name == "table":
        margin = P("Price list")["box"][0]
        for s in ("Qty", "12", "1", "104"):
            near(f, P(s)["box"][2], margin + 216 * PX_PER_PT, "table: %r ends at its right stop" % s)
        points = [P(s)["char"][0] for s in ("3.50", "24.00", "0.25")]
        f.check(max(points) - min(points) <= 1.0, "table: decimal points within 1 px: %s" % points)
        near(f, points[0], margin + 324 * PX_PER_PT, "table: decimal point on its stop")
    elif page.name == "memo":
        a, b = P("To: all staff"), P("From: the office")["box"]
        f.check(len(a["rects"]) == 1 or all(same_line(a["rects"][0], r) for r in a["rects"]),
                "memo: 'To: all staff' is one line")
        f.check(same_line(a["box"], b) and b[0] >= a["box"][2], "memo: the next cell past the label")
    elif page.name == "letter":
        header, footer = P("Acme Typewriter Company")["box"], P("12 Mill Lane")["box"]
        f.check(header[3] <= P("March 3, 1987")["box"][1], "letter: the header above the body")
        f.check(footer[1] >= P("J. Smith")["box"][3], "letter: the footer below the last body line")
        f.check(P("Received on 2 March.")["box"][1] >= P("J. Smith")["box"][3], "letter: the note after the body")


def pandoc(page_path, to):
    r = subprocess.run(["pandoc", "-f", "html", "-t", to, "--wrap=none", page_path], capture_output=True, timeout=120)
    if r.returncode != 0:
        raise RuntimeError("pandoc failed on %s: %s" % (page_path, r.stderr.decode()))
    return r.stdout.decode()


def check_pandoc(f, paths):
    md = pandoc(paths["attrs"], "markdown")
    for want, what in (("**bold**", "bold as **"), ("*italic*", "italic as *"), ("~~strike~~", "strike as ~~"),
                       ("E=mc^2^", "superscript as ^^"), ("H~2~O", "subscript as ~~"),
                       ("[under]{.underline}", "underline as [..]{.underline}")):
        f.check(want in md, "pandoc markdown: %s (%r not in %r)" % (what, want, md))
    regions = pandoc(paths["regions"], "markdown")
    f.check("::: page-header" in regions, "pandoc markdown: the header keeps its class")
    f.check("::: page-footer" in regions, "pandoc markdown: the footer keeps its class")
    for name, cells in (("table", ["Item", "Qty", "Price"]), ("tabs", ["Name", "Left", "Middle", "Right", "1.5"]),
                        ("memo", ["To: all staff", "From: the office"])):
        plain = pandoc(paths[name], "plain")
        f.check(re.search(r"\s+".join(re.escape(c) for c in cells), plain) is not None,
                "pandoc plain: %s keeps a separator between %s: %r" % (name, cells, plain))


def check_vnu(f, paths):
    jar = os.environ.get("MACWP_VNU_JAR") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "build-tools", "npm", "node_modules", "vnu-jar",
        "build", "dist", "vnu.jar")
    java = shutil.which("java")
    if not (java and os.path.exists(jar)):
        msg = "Nu Html Checker not installed (java and %s): validation skipped" % jar
        if os.environ.get("MACWP_REQUIRE_BROWSER") == "1":
            f.check(False, msg)
        else:
            print(msg)
        return
    r = subprocess.run([java, "-jar", jar, "--errors-only", "--format", "text"] + sorted(paths.values()),
                       capture_output=True, timeout=300)
    f.check(r.returncode == 0, "vnu: the pages are valid HTML5:\n" + r.stdout.decode() + r.stderr.decode())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--macwp", required=True)
    ap.add_argument("--make-docs", required=True)
    ap.add_argument("--samples", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("no Chromium (chromium on PATH or MACWP_CHROMIUM)")
        return 1 if os.environ.get("MACWP_REQUIRE_BROWSER") == "1" else SKIP
    if not shutil.which("pandoc"):
        print("no pandoc")
        return 1 if os.environ.get("MACWP_REQUIRE_BROWSER") == "1" else SKIP
    os.makedirs(a.out, exist_ok=True)
    docs = os.path.join(a.out, "docs")
    os.makedirs(docs, exist_ok=True)
    subprocess.run([a.make_docs, docs], check=True)
    sources = {n[:-3]: os.path.join(a.samples, n) for n in sorted(os.listdir(a.samples)) if n.endswith(".wp")}
    sources.update({n[:-3]: os.path.join(docs, n) for n in sorted(os.listdir(docs)) if n.endswith(".wp")})
    pages, paths = [], {}
    for name, src in sources.items():
        r = subprocess.run([a.macwp, "html", src], capture_output=True, check=True)
        text = r.stdout.decode()
        paths[name] = os.path.join(a.out, name + ".html")
        with open(paths[name], "w") as out:
            out.write(text)
        pages.append(Page(name, text, probes_for(name)))

    def run(page):
        probed = os.path.join(a.out, page.name + ".probed.html")
        with open(probed, "w") as out:
            out.write(make_probe_page(page.html, page.probes))
        bare = os.path.join(a.out, page.name + ".noscript.html")
        with open(bare, "w") as out:
            out.write(make_probe_page(page.html, page.probes, keep_script=False))
        shot = os.path.join(a.out, page.name + ".png")
        page.results = measure(chromium, os.path.abspath(probed))
        page.bare = measure(chromium, os.path.abspath(bare))
        chromium_run(chromium, ["--screenshot=" + os.path.abspath(shot)], "file://" + os.path.abspath(probed))
        page.png = read_png(shot)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        list(pool.map(run, pages))
    f = Failures()
    for page in pages:
        check_rows(f, page.name, page.results, True)
        check_rows(f, page.name, page.bare, False)
        try:
            {"tabs": check_tabs, "attrs": check_attrs, "regions": check_regions,
             "align": check_align}.get(page.name, check_samples)(f, page)
        except RuntimeError as e:  # a text not in the page: its checks cannot run
            f.check(False, str(e))
    check_pandoc(f, paths)
    check_vnu(f, paths)
    print("screenshots in %s" % a.out)
    print("%d passed, %d failed" % (f.passed, len(f.items)))
    return 1 if f.items else 0


if __name__ == "__main__":
    sys.exit(main())
