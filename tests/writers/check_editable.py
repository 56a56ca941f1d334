#!/usr/bin/env python3
"""Reads one document's DOCX, ODT and Markdown outputs back with the readers
people use and checks them against what the document holds.

    check_editable.py EXPECT.json OUT.docx OUT.odt OUT.md

EXPECT.json names what must be found (every key is optional):

    paragraphs   the main text's non-empty paragraphs, in order (tabs and
                 runs of spaces read as one space)
    inline       {"Strong": [...], "Emph": [...], "Underline": [...],
                 "Strikeout": [...], "Superscript": [...], "Subscript": [...]}:
                 the text of each such element pandoc finds in the body, in order
    notes        the notes' texts, in order
    header, footer   the texts of the page's header and footer paragraphs
    later_header the header of the last section (master page), defined later
    runs         [{"text", "font", "size", "bold", "italic", "underline"}]:
                 a run with that text carries those properties
    formats      [{"text", "align", "left", "right", "first", "tabs":
                 [[kind, position, leader], ...], "line_exact"}]: the
                 paragraph with that text has that layout (twips; first
                 relative to left; an exact line height)
    page_breaks, column_breaks   how many of each the body holds
    pieces       the paragraphs are this many: one w:p and one text:p each,
                 however long

Each zip must pass `unzip -t`, Python's zipfile test and zipcmp against a
second copy made by the same command; each XML part must be well-formed
(xmllint).  The Markdown goes through pandoc to HTML, which must hold the
same emphasis and footnotes.
"""
import html.parser
import json
import os
import re
import subprocess
import sys
import zipfile

import docx  # python3-docx
import docx.enum.text
from odf import opendocument, style, text  # python3-odf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readback  # noqa: E402

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)


def run(args, data=None):
    done = subprocess.run(args, capture_output=True, input=data)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(args)} exited {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout


def norm(s):
    return re.sub(r"\s+", " ", s.replace("\u00a0", " ")).strip()


# ---- pandoc's AST

def stringify(inlines, notes=None):
    out = []
    for i in inlines:
        t, c = i["t"], i.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t == "Note":
            if notes is not None:
                notes.append(norm(" ".join(block_text(b) for b in c)))
        elif t in ("Span", "Link"):
            out.append(stringify(c[1], notes))
        elif t in ("Quoted",):
            q = '"' if c[0]["t"] == "DoubleQuote" else "'"
            out.append(q + stringify(c[1], notes) + q)
        elif t in ("Code", "Math", "RawInline"):
            out.append(c[1])
        elif isinstance(c, list):
            out.append(stringify(c, notes))
    return "".join(out)


def block_text(b):
    if b["t"] in ("Para", "Plain"):
        return stringify(b["c"])
    if b["t"] in ("BlockQuote",):
        return " ".join(block_text(x) for x in b["c"])
    if b["t"] == "Div":
        return " ".join(block_text(x) for x in b["c"][1])
    return ""


def ast_paragraphs(blocks, notes, divs):
    """The body's paragraphs; notes collected; Divs by class to `divs`."""
    paras = []
    for b in blocks:
        if b["t"] in ("Para", "Plain"):
            s = norm(stringify(b["c"], notes))
            if s:
                paras.append(s)
        elif b["t"] == "BlockQuote":
            paras += ast_paragraphs(b["c"], notes, divs)
        elif b["t"] == "Div":
            classes = b["c"][0][1]
            inner = ast_paragraphs(b["c"][1], notes, divs)
            if classes:
                divs.setdefault(classes[0], []).extend(inner)
            else:
                paras += inner
    return paras


def ast_inline(blocks, kinds):
    found = {k: [] for k in kinds}

    def walk(node):
        if isinstance(node, dict):
            t = node.get("t")
            if t == "Note" or (t == "Div" and set(node["c"][0][1]) & {"header", "footer"}):
                return
            if t in found:
                found[t].append(norm(stringify(node["c"])))
            c = node.get("c")
            if isinstance(c, (list, dict)):
                walk(c)
        elif isinstance(node, list):
            for x in node:
                walk(x)

    walk(blocks)
    return found


def check_ast(fmt, ast, expect, underline_as=None):
    notes, divs = [], {}
    paras = ast_paragraphs(ast["blocks"], notes, divs)
    if "paragraphs" in expect:
        check(paras == [norm(p) for p in expect["paragraphs"]],
              f"{fmt}: pandoc's paragraphs {paras!r} are not {expect['paragraphs']!r}")
    if "notes" in expect:
        check(notes == [norm(n) for n in expect["notes"]], f"{fmt}: pandoc's notes {notes!r} != {expect['notes']!r}")
    inline = dict(expect.get("inline", {}))
    inline.update(expect.get("inline_" + fmt, {}))
    if underline_as and "Underline" in inline:
        # The reader reads underline as another element: what it finds of
        # that is both, and underline is checked in the XML.
        inline[underline_as] = inline.get(underline_as, []) + inline.pop("Underline")
        unordered = {underline_as}
    else:
        unordered = set()
    found = ast_inline(ast["blocks"], list(inline))
    for kind, texts in inline.items():
        # Readers split and join elements differently: the words each kind
        # covers are compared, in order.
        got, want = words(found[kind]), words(texts)
        if kind in unordered:
            got, want = sorted(got), sorted(want)
        check(got == want, f"{fmt}: pandoc's {kind} {found[kind]!r} != {texts!r}")
    return divs


def words(texts):
    return " ".join(norm(t) for t in texts).split()


# ---- the zip and its XML parts

def check_zip(path, copy):
    subprocess.run(["unzip", "-tq", path], check=False, capture_output=True).returncode == 0 or check(
        False, f"{path}: unzip -t fails")
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, f"{path}: zipfile finds a bad entry")
        for info in z.infolist():
            check(info.date_time == (1980, 1, 1, 0, 0, 0), f"{path}: {info.filename} has the time {info.date_time}")
            if info.filename.endswith((".xml", ".rels")):
                data = z.read(info.filename)
                lint = subprocess.run(["xmllint", "--noout", "-"], input=data, capture_output=True)
                check(lint.returncode == 0, f"{path}: {info.filename} is not well-formed: {lint.stderr[:300]!r}")
        names = z.namelist()
    cmp = subprocess.run(["zipcmp", path, copy], capture_output=True, text=True)
    check(cmp.returncode == 0, f"{path}: zipcmp finds the second copy different: {cmp.stdout[:300]}")
    with open(path, "rb") as a, open(copy, "rb") as b:
        check(a.read() == b.read(), f"{path}: a second conversion gives other bytes")
    return names


# ---- DOCX

ALIGN_DOCX = {"left": 0, "center": 1, "right": 2, "justify": 3}
TAB_DOCX = {"left": 0, "center": 1, "right": 2, "decimal": 3}
LEADER_DOCX = {"none": None, "dot": 1, "hyphen": 2, "underscore": 3}


def check_docx(path, expect):
    names = check_zip(path, path + ".again")
    divs = check_ast("docx", json.loads(run(["pandoc", "-f", "docx", "-t", "json", path])), expect)
    del divs
    d = docx.Document(path)
    body = [p for p in d.paragraphs]
    if "pieces" in expect:
        check(len(body) == expect["pieces"], f"docx: {len(body)} w:p, not {expect['pieces']}")
    for r in expect.get("runs", []):
        runs = [run_ for p in body for run_ in p.runs if run_.text == r["text"]]
        check(runs, f"docx: no run {r['text']!r}")
        for run_ in runs[:1]:
            f = run_.font
            if "font" in r:
                check(f.name == r["font"], f"docx: run {r['text']!r} font {f.name!r} != {r['font']!r}")
            if "size" in r:
                check(f.size is not None and f.size.pt == r["size"], f"docx: run {r['text']!r} size {f.size}")
            for prop in ("bold", "italic", "outline", "shadow"):
                if prop in r:
                    check(bool(getattr(f, prop)) == r[prop], f"docx: run {r['text']!r} {prop} {getattr(f, prop)}")
            if "underline" in r:
                u = f.underline
                want = {"single": True, "double": 3, "words": 2, "none": None}[r["underline"]]
                check(u == want or (want is None and not u), f"docx: run {r['text']!r} underline {u!r}")
    for fm in expect.get("formats", []):
        ps = [p for p in body if norm(p.text) == norm(fm["text"])]
        check(ps, f"docx: no paragraph {fm['text']!r}")
        for p in ps[:1]:
            pf = p.paragraph_format
            if "align" in fm:
                a = p.alignment
                check((a or 0) == ALIGN_DOCX[fm["align"]], f"docx: {fm['text']!r} aligned {a}")
            for key, attr in (("left", "left_indent"), ("right", "right_indent"), ("first", "first_line_indent")):
                if key in fm:
                    v = getattr(pf, attr)
                    check((v.twips if v is not None else 0) == fm[key], f"docx: {fm['text']!r} {attr} {v}")
            if "line_exact" in fm:
                exact = pf.line_spacing_rule == docx.enum.text.WD_LINE_SPACING.EXACTLY
                check(exact and pf.line_spacing.twips == fm["line_exact"],
                      f"docx: {fm['text']!r} line spacing {pf.line_spacing_rule} {pf.line_spacing}")
            if "tabs" in fm:
                tabs = [[t.alignment, t.position.twips, t.leader] for t in pf.tab_stops]
                want = [[TAB_DOCX[k], pos, LEADER_DOCX[leader]] for k, pos, leader in fm["tabs"]]
                tabs = [[a, p_, l if l not in (0,) else None] for a, p_, l in tabs]
                check(tabs == want, f"docx: {fm['text']!r} tabs {tabs} != {want}")
    section = d.sections[-1]
    if "header" in expect:
        got = [norm(p.text) for p in d.sections[0].header.paragraphs if norm(p.text)]
        check(got == expect["header"], f"docx: header {got!r} != {expect['header']!r}")
    if "footer" in expect:
        got = [norm(p.text) for p in d.sections[0].footer.paragraphs if norm(p.text)]
        check(got == expect["footer"], f"docx: footer {got!r} != {expect['footer']!r}")
    if "later_header" in expect:
        got = [norm(p.text) for p in section.header.paragraphs if norm(p.text)]
        check(len(d.sections) > 1 and got == expect["later_header"], f"docx: the last section's header {got!r}")
    with zipfile.ZipFile(path) as z:
        notes_xml = z.read("word/footnotes.xml").decode()
        document_xml = z.read("word/document.xml").decode()
    count = len(re.findall(r'<w:footnote w:id="[1-9]', notes_xml))
    check(count == len(expect.get("notes", [])), f"docx: footnotes.xml holds {count} notes")
    refs = len(re.findall(r"<w:footnoteReference ", document_xml))
    check(refs == count, f"docx: {refs} references for {count} footnotes")
    if "page_breaks" in expect:
        n = document_xml.count('<w:br w:type="page"/>')
        check(n == expect["page_breaks"], f"docx: {n} page breaks")
    if "column_breaks" in expect:
        n = document_xml.count('<w:br w:type="column"/>')
        check(n == expect["column_breaks"], f"docx: {n} column breaks")
    if "pieces" in expect:
        n = document_xml.count("<w:p>")
        check(n == expect["pieces"], f"docx: {n} <w:p> in the body")
    for part in ("word/document.xml", "word/styles.xml", "word/footnotes.xml", "[Content_Types].xml"):
        check(part in names, f"docx: no {part}")


# ---- ODT

def odt_text(node):
    """A paragraph's text as a reader shows it, without its notes."""
    out = []
    for child in node.childNodes:
        if child.nodeType == child.TEXT_NODE:
            out.append(str(child))
        elif child.qname[1] == "note":
            continue
        elif child.qname[1] == "s":
            out.append(" " * int(child.getAttribute("c") or 1))
        elif child.qname[1] == "tab":
            out.append("\t")
        else:
            out.append(odt_text(child))
    return "".join(out)


def points(length):
    m = re.fullmatch(r"(-?[0-9.]+)pt", length or "0pt")
    return round(float(m.group(1)) * 20) if m else None


def master_text(master, element):
    regions = master.getElementsByType(element)
    if not regions:
        return []
    return [norm(odt_text(p)) for p in regions[0].getElementsByType(text.P) if norm(odt_text(p))]


def check_odt(path, expect):
    names = check_zip(path, path + ".again")
    check(names[0] == "mimetype", "odt: mimetype is not the first entry")
    with zipfile.ZipFile(path) as z:
        info = z.infolist()[0]
        check(info.compress_type == zipfile.ZIP_STORED, "odt: mimetype is compressed")
        check(z.read("mimetype") == b"application/vnd.oasis.opendocument.text", "odt: the mimetype")
        content = z.read("content.xml").decode()
        styles_xml = z.read("styles.xml").decode()
    check_ast("odt", json.loads(run(["pandoc", "-f", "odt", "-t", "json", path])), expect, underline_as="Emph")
    doc = opendocument.load(path)
    styles = readback.odt_styles(doc)
    body = doc.text.getElementsByType(text.P)
    notes = [n for n in doc.text.getElementsByType(text.Note)]
    note_paras = set(id(p) for n in notes for p in n.getElementsByType(text.P))
    main = [p for p in body if id(p) not in note_paras]
    if "pieces" in expect:
        check(len(main) == expect["pieces"], f"odt: {len(main)} text:p, not {expect['pieces']}")
        n = content.count("<text:p ")
        check(n == expect["pieces"], f"odt: {n} <text:p in the body")
    check(len(notes) == len(expect.get("notes", [])), f"odt: {len(notes)} notes")

    def span_props(needle):
        for span in doc.text.getElementsByType(text.Span):
            if needle in odt_text(span):
                return styles.get(span.getAttribute("stylename"), {})
        return None

    for r in expect.get("runs", []):
        props = span_props(r["text"])
        plain = props is None
        props = props or {}
        if plain:
            check(not r.get("bold") and not r.get("italic") and "font" not in r and "size" not in r
                  and r.get("underline", "none") == "none", f"odt: no span {r['text']!r}")
        if "font" in r:
            check(props.get("font-family", "").strip("'") == r["font"], f"odt: {r['text']!r} font {props}")
        if "size" in r:
            check(points(props.get("font-size")) == r["size"] * 20, f"odt: {r['text']!r} size {props}")
        if "bold" in r:
            check((props.get("font-weight") == "bold") == r["bold"], f"odt: {r['text']!r} bold {props}")
        if "italic" in r:
            check((props.get("font-style") == "italic") == r["italic"], f"odt: {r['text']!r} italic {props}")
        if "outline" in r:
            check((props.get("text-outline") == "true") == r["outline"], f"odt: {r['text']!r} outline {props}")
        if "shadow" in r:
            check(("text-shadow" in props) == r["shadow"], f"odt: {r['text']!r} shadow {props}")
        if "underline" in r:
            u = r["underline"]
            got = "none"
            if props.get("text-underline-style") == "solid":
                got = "double" if props.get("text-underline-type") == "double" else (
                    "words" if props.get("text-underline-mode") == "skip-white-space" else "single")
            check(got == u, f"odt: {r['text']!r} underline {got} != {u}")
    # Underline in the XML, since pandoc reads it as emphasis.
    for t in expect.get("inline", {}).get("Underline", []):
        props = span_props(t)
        check(props is not None and props.get("text-underline-style") == "solid", f"odt: {t!r} not underlined")
    align = {"left": "start", "right": "end", "center": "center", "justify": "justify"}
    kinds = {"left": "left", "right": "right", "center": "center", "decimal": "char"}
    for fm in expect.get("formats", []):
        ps = [p for p in main if norm(odt_text(p)) == norm(fm["text"])]
        check(ps, f"odt: no paragraph {fm['text']!r}")
        for p in ps[:1]:
            props = styles.get(p.getAttribute("stylename"), {})
            if "align" in fm:
                check(props.get("text-align") == align[fm["align"]], f"odt: {fm['text']!r} align {props}")
            for key, attr in (("left", "margin-left"), ("right", "margin-right"), ("first", "text-indent")):
                if key in fm:
                    check((points(props.get(attr)) or 0) == fm[key], f"odt: {fm['text']!r} {attr} {props}")
            if "line_exact" in fm:
                check(points(props.get("line-height")) == fm["line_exact"], f"odt: {fm['text']!r} line {props}")
            if "tabs" in fm:
                left = fm.get("left", 0)
                want = [[kinds[k], pos - left, leader] for k, pos, leader in fm["tabs"]]
                got = [[k, points(pos), {None: "none", "": "none", ".": "dot", "-": "hyphen", "_": "underscore"}
                        .get(lt, lt)] for k, pos, lt in props.get("_tabs", [])]
                check(got == want, f"odt: {fm['text']!r} tabs {got} != {want}")
                tabs_in_text = len(p.getElementsByType(text.Tab))
                check(tabs_in_text == fm["text"].count("\t"), f"odt: {fm['text']!r} has {tabs_in_text} text:tab")
    masters = doc.masterstyles.getElementsByType(style.MasterPage)
    for key, element in (("header", style.Header), ("footer", style.Footer)):
        if key in expect:
            got = master_text(masters[0], element) if masters else []
            check(got == expect[key], f"odt: {key} {got!r} != {expect[key]!r}")
    if "later_header" in expect:
        got = master_text(masters[-1], style.Header) if masters else []
        check(len(masters) > 1 and got == expect["later_header"], f"odt: the last master's header {got!r}")
    if "page_breaks" in expect:
        n = sum((styles.get(p.getAttribute("stylename"), {}).get("break-after") == "page") +
                (styles.get(p.getAttribute("stylename"), {}).get("break-before") == "page") for p in main)
        check(n == expect["page_breaks"], f"odt: {n} page breaks")
    if "column_breaks" in expect:
        n = sum(1 for p in main if styles.get(p.getAttribute("stylename"), {}).get("break-before") == "column")
        check(n == expect["column_breaks"], f"odt: {n} column breaks")
    del styles_xml


# ---- Markdown through pandoc to HTML

class Tags(html.parser.HTMLParser):
    """The text of each element of the page, by tag, outside the notes'
    section; a note reference's superscript is not a superscript of the
    text."""

    VOID = ("br", "hr", "meta", "link", "img", "wbr")

    def __init__(self):
        super().__init__()
        self.stack, self.found, self.notes = [], {}, 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "li" and (a.get("id") or "").startswith("fn"):
            self.notes += 1
        if tag in self.VOID:
            return
        key = tag
        if tag == "span" and "underline" in classes:
            key = "u"
        if tag == "a" and "footnote-ref" in classes:
            key = "noteref"
        if tag == "sup" and self.stack and self.stack[-1][0] == "noteref":
            key = "noteref-sup"
        if {"footnotes", "header", "footer"} & set(classes) or (self.stack and self.stack[-1][0] == "notes"):
            key = "notes"
        self.stack.append([key, []])

    def handle_endtag(self, tag):
        if tag in self.VOID or not self.stack:
            return
        key, parts = self.stack.pop()
        s = "".join(parts)
        if key != "notes" and not any(k == "notes" for k, _ in self.stack):
            self.found.setdefault(key, []).append(norm(s))
        if self.stack:
            self.stack[-1][1].append(s)

    def handle_data(self, data):
        if self.stack:
            self.stack[-1][1].append(data)


def check_md(path, expect):
    with open(path, "rb") as f:
        data = f.read()
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        check(False, "md: not UTF-8")
    divs = check_ast("md", json.loads(run(["pandoc", "-f", "markdown", "-t", "json", path])), expect)
    for key in ("header", "footer"):
        if key in expect:
            want = expect[key] + (expect.get("later_header", []) if key == "header" else [])
            check(divs.get(key, []) == want, f"md: {key} blocks {divs.get(key)!r} != {want!r}")
    page = Tags()
    page.feed(run(["pandoc", "-f", "markdown", "-t", "html", path]).decode())
    tags = {"Strong": "strong", "Emph": "em", "Strikeout": "del", "Superscript": "sup", "Subscript": "sub",
            "Underline": "u"}
    for kind, texts in expect.get("inline", {}).items():
        got = [t for t in page.found.get(tags[kind], []) if t]
        check(words(got) == words(texts), f"md: HTML {tags[kind]} {got!r} != {texts!r}")
    check(page.notes == len(expect.get("notes", [])), f"md: HTML has {page.notes} footnotes")


def main():
    expect_path, docx_path, odt_path, md_path = sys.argv[1:5]
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)
    check_docx(docx_path, expect)
    check_odt(odt_path, expect)
    check_md(md_path, expect)
    if FAILURES:
        print("\n".join(FAILURES[:40]), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
