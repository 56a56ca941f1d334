#!/usr/bin/env python3
"""Reads a PDF of macwp back with the readers people use and checks it.

  check_pdf.py EXPECT.json

EXPECT names the files and what they must show:
  pdf         the document's PDF
  body_pdf    the same with --body-only
  body_text   `macwp text --body-only` of the document: the truth for the
              main text, every character in order
  replace     [[from, to], ...] applied to body_text (fields the text shows
              as "[page]" and the PDF fills in)
  pages       the page count (optional)
  headers, footers, notes
              [[page, text], ...]: a header's text on the page's first
              line, a footer's on its last, a note's on the page; a page
              below 1 counts from the end (-1 the last)
  fonts       [{"text", "bold", "italic", "size", "mono"}]: the characters
              of text are drawn in such a face (mutool's stext)
  align       [{"text", "kind": left|right|centre|justify}] against the
              margins (72 and 540 points unless "left"/"right" are given)
  decimal     [texts]: lines whose decimal points share an x
  screenshots a path prefix: every page of pdf rendered there as PNG
              (PREFIX-N.png), beside the HTML's screenshots of the browser test
  pdfa_pdf    the same with --pdfa: every font embedded, the main text
              of pdfa_body_pdf (--pdfa --body-only) as body_text, and PDFBox Preflight (the class
              org.apache.pdfbox.preflight.Validator_A1b, on the class path
              preflight_classpath) takes it for a valid PDF/A-1b file
Always: qpdf --check is clean, pdfinfo gives letter pages, pdffonts lists only
standard or embedded fonts, and pdftoppm renders every page, none blank.
Problems go to standard error; the exit status is 1 when there are any.
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

STANDARD = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica", "Helvetica-Bold",
            "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold", "Courier-Oblique",
            "Courier-BoldOblique", "Symbol", "ZapfDingbats"}
problems = []


def problem(text):
    problems.append(text)


def run(*args, binary=False):
    r = subprocess.run(list(args), capture_output=True)
    if binary:
        return r.returncode, r.stdout, r.stderr.decode("utf-8", "replace")
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def squeeze(text):
    return "".join(c for c in text if not c.isspace() and c != "\u00ad" and c != "\f")


def structure(pdf, pages):
    rc, out, err = run("qpdf", "--check", pdf)
    if rc != 0 or "No syntax or stream encoding errors" not in out:
        problem(f"{pdf}: qpdf --check: rc {rc}: {out}{err}")
    rc, out, err = run("pdfinfo", pdf)
    if rc != 0 or err.strip():
        problem(f"{pdf}: pdfinfo: rc {rc}: {err}")
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    count = int(m.group(1)) if m else 0
    if pages is not None and count != pages:
        problem(f"{pdf}: {count} pages, expected {pages}")
    if "612 x 792 pts (letter)" not in out:
        problem(f"{pdf}: not letter pages: {out}")
    rc, out, err = run("pdffonts", pdf)
    for line in out.splitlines()[2:]:
        words = line.split()
        if not words:
            continue
        emb = words[-5] if len(words) >= 5 else "no"
        if words[0] not in STANDARD and emb != "yes":
            problem(f"{pdf}: font {words[0]} is neither standard nor embedded")
    # Every page rendered, and something on each.
    for n in range(1, count + 1):
        rc, img, err = run("pdftoppm", "-r", "36", "-gray", "-f", str(n), "-l", str(n), pdf, binary=True)
        if rc != 0 or not img.startswith(b"P5"):
            problem(f"{pdf}: pdftoppm fails on page {n}: {err}")
            continue
        header = img.split(b"\n", 3)
        pixels = header[3] if len(header) > 3 else b""
        if not pixels or min(pixels) > 200:
            problem(f"{pdf}: page {n} renders blank")
    return count


def page_lines(pdf, n):
    rc, out, err = run("pdftotext", "-layout", "-f", str(n), "-l", str(n), pdf, "-")
    return [l.strip() for l in out.splitlines() if l.strip()]


def stext(pdf):
    rc, out, err = run("mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf)
    if rc != 0:
        problem(f"{pdf}: mutool draw: rc {rc}: {err}")
        return []
    lines = []
    for page in ET.fromstring(out).iter("page"):
        for line in page.iter("line"):
            chars = []
            for font in line.iter("font"):
                for ch in font.iter("char"):
                    q = [float(v) for v in ch.get("quad").split()]
                    chars.append({"c": ch.get("c"), "font": font.get("name"), "size": float(font.get("size")),
                                  "x0": q[0], "x1": q[2], "x": float(ch.get("x"))})
            lines.append(chars)
    return lines


def find_line(lines, text):
    for chars in lines:
        joined = "".join(c["c"] for c in chars)
        at = joined.find(text)
        if at >= 0:
            return chars, at
    return None, -1


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        e = json.load(f)
    pdf = e["pdf"]
    count = structure(pdf, e.get("pages"))
    if "body_pdf" in e:
        structure(e["body_pdf"], None)
        rc, out, err = run("pdftotext", "-raw", e["body_pdf"], "-")
        with open(e["body_text"], encoding="utf-8") as f:
            truth = f.read()
        for a, b in e.get("replace", []):  # pairs
            truth = truth.replace(a, b)
        got, want = squeeze(out), squeeze(truth)
        if got != want:
            at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
            problem(f"{e['body_pdf']}: the main text differs from macwp text at character {at}: "
                    f"pdftotext {got[max(0, at - 20):at + 20]!r}, text {want[max(0, at - 20):at + 20]!r}")
    if "screenshots" in e:
        import os
        os.makedirs(os.path.dirname(e["screenshots"]), exist_ok=True)
        rc, out, err = run("pdftoppm", "-r", "72", "-png", pdf, e["screenshots"])
        if rc != 0:
            problem(f"{pdf}: pdftoppm -png: {err}")
        else:
            print(f"screenshots of {pdf}: {e['screenshots']}-N.png")
    if "pdfa_pdf" in e:
        a = e["pdfa_pdf"]
        structure(a, None)
        rc, out, err = run("pdffonts", a)
        for line in out.splitlines()[2:]:
            words = line.split()
            if words and words[-5] != "yes":
                problem(f"{a}: font {words[0]} is not embedded")
        rc, out, err = run("java", "-cp", e["preflight_classpath"], "org.apache.pdfbox.preflight.Validator_A1b", a)
        if rc != 0 or "is a valid PDF/A-1b file" not in out:
            problem(f"{a}: Preflight: rc {rc}: {out.strip()}")
        # The main text as macwp text gives it (the lines may break
        # elsewhere than in the plain PDF).
        rc, out, err = run("pdftotext", "-raw", e["pdfa_body_pdf"], "-")
        with open(e["body_text"], encoding="utf-8") as f:
            truth = f.read()
        for a2, b2 in e.get("replace", []):
            truth = truth.replace(a2, b2)
        if squeeze(out) != squeeze(truth):
            problem(f"{e['pdfa_body_pdf']}: the main text differs from macwp text")
    for key, where in (("headers", 0), ("footers", -1)):
        for n, text in e.get(key, []):
            n = n if n > 0 else count + 1 + n
            lines = page_lines(pdf, n)
            if not lines or text not in lines[where]:
                problem(f"{pdf}: page {n}'s {'first' if where == 0 else 'last'} line is "
                        f"{lines[where] if lines else None!r}, not the {key[:-1]} {text!r}")
    for n, text in e.get("notes", []):
        n = n if n > 0 else count + 1 + n
        page = " ".join(page_lines(pdf, n))
        if squeeze(text) not in squeeze(page):
            problem(f"{pdf}: note {text!r} is not on page {n}")
    lines = stext(pdf)
    for want in e.get("fonts", []):
        chars, at = find_line(lines, want["text"])
        if chars is None:
            problem(f"{pdf}: mutool finds no line with {want['text']!r}")
            continue
        for c in chars[at:at + len(want["text"])]:
            if c["c"].isspace():
                continue
            name = c["font"]
            if "bold" in want and ("Bold" in name) != want["bold"]:
                problem(f"{pdf}: {want['text']!r} in {name}, bold should be {want['bold']}")
            if "italic" in want and ("Italic" in name or "Oblique" in name) != want["italic"]:
                problem(f"{pdf}: {want['text']!r} in {name}, italic should be {want['italic']}")
            if "size" in want and abs(c["size"] - want["size"]) > 0.01:
                problem(f"{pdf}: {want['text']!r} at {c['size']} pt, not {want['size']}")
            if "mono" in want and ("Courier" in name) != want["mono"]:
                problem(f"{pdf}: {want['text']!r} in {name}, monospaced should be {want['mono']}")
            if "family" in want and not name.startswith(want["family"]):
                problem(f"{pdf}: {want['text']!r} in {name}, not {want['family']}")
            break
    for want in e.get("align", []):
        chars, at = find_line(lines, want["text"])
        if chars is None:
            problem(f"{pdf}: mutool finds no line with {want['text']!r}")
            continue
        ink = [c for c in chars if not c["c"].isspace()]
        x0, x1 = ink[0]["x0"], ink[-1]["x1"]
        left, right = want.get("left", 72), want.get("right", 540)
        kind = want["kind"]
        ok = {"left": abs(x0 - left) <= 1, "right": abs(x1 - right) <= 1,
              "centre": abs((x0 - left) - (right - x1)) <= 2,
              "justify": abs(x0 - left) <= 1 and abs(x1 - right) <= 1}[kind]
        if not ok:
            problem(f"{pdf}: {want['text']!r} runs from {x0:.2f} to {x1:.2f}: not {kind} between {left} and {right}")
    if e.get("decimal"):
        xs = []
        for text in e["decimal"]:
            chars, at = find_line(lines, text)
            if chars is None:
                problem(f"{pdf}: mutool finds no line with {text!r}")
                continue
            dots = [c for c in chars[at:at + len(text)] if c["c"] == "."]
            if dots:
                xs.append(dots[-1]["x0"])
        if xs and max(xs) - min(xs) > 1:
            problem(f"{pdf}: the decimal points stand at {xs}, not in one column")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
