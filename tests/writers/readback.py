"""Every output of the macwp command read back by the reader people use, and
the events read as the truth, in one shape so that they compare.

    read(format, path)          what the reader finds in one output
    truth(events, document)     what the events say the document holds

The shape (Content): the main text's paragraphs, the headers', the footers'
and the notes' (each region a list of paragraphs, the notes in the order of
their references), every paragraph a list of (character, attributes)
pairs.  A note's reference stands in its paragraph as NOTE.  A page break
is "\\f", a line break "\\n".  Attributes are names: bold, italic,
underline, double-underline, word-underline, strike, shadow, outline,
super, sub, font=NAME, size=POINTS.

The readers: pandoc's Markdown reader (its JSON), python3-docx for the DOCX
body, headers and footers with the part's XML for what it has no interface
for (footnotes, soft hyphens, breaks), python3-odf for ODT, Python's
html.parser for HTML, and the text as it is.

What each format cannot express and what its reader normalises is applied
to the truth by project(), the same for every document; docs/fidelity.md
lists it.
"""
import html.parser
import json
import re
import subprocess
import zipfile

NOTE = "\ue000"


class Content:
    def __init__(self):
        self.main, self.headers, self.footers, self.notes = [], [], [], []
        self.problems = []  # what the reader met that the writer should not write

    def regions(self):
        return {"header": self.headers, "footer": self.footers, "note": self.notes}


def run(args):
    done = subprocess.run(args, capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} exited {done.returncode}: {done.stderr.decode(errors='replace')[:400]}")
    return done.stdout


def chars(text, attrs):
    return [(c, attrs) for c in text]


# ---- Markdown, through pandoc

MD_INLINE = {"Strong": "bold", "Emph": "italic", "Strikeout": "strike", "Superscript": "super",
             "Subscript": "sub", "Underline": "underline"}


def read_md(path):
    got = Content()
    ast = json.loads(run(["pandoc", "-f", "markdown", "-t", "json", path]))

    def inlines(items, attrs, para):
        for i in items:
            t, c = i["t"], i.get("c")
            if t == "Str":
                para += chars(c, attrs)
            elif t == "Space":
                para.append((" ", attrs))
            elif t == "LineBreak":
                para.append(("\n", attrs))
            elif t in MD_INLINE:
                inlines(c, attrs | {MD_INLINE[t]}, para)
            elif t == "Span":
                classes = c[0][1]
                inlines(c[1], attrs | ({"underline"} if {"underline", "ul"} & set(classes) else set()), para)
            elif t == "Note":
                para.append((NOTE, attrs))
                got.notes.append(blocks(c, None))
            else:
                got.problems.append(f"pandoc reads a {t}: {json.dumps(i)[:120]}")
                if t == "Quoted":
                    q = '"' if c[0]["t"] == "DoubleQuote" else "'"
                    para += chars(q, attrs)
                    inlines(c[1], attrs, para)
                    para += chars(q, attrs)
                elif t in ("Code", "RawInline"):
                    para += chars(c[1], attrs)
                elif t == "SoftBreak":
                    para.append((" ", attrs))

    def blocks(items, regions):
        paras = []
        for b in items:
            t, c = b["t"], b.get("c")
            if t in ("Para", "Plain"):
                para = []
                inlines(c, frozenset(), para)
                paras.append(para)
            elif t == "Div" and regions is not None and set(c[0][1]) & {"header", "footer"}:
                kind = "header" if "header" in c[0][1] else "footer"
                regions[kind].append(blocks(c[1], None))
            else:
                got.problems.append(f"pandoc reads a {t} block: {json.dumps(b)[:160]}")
        return paras

    got.main = blocks(ast["blocks"], {"header": got.headers, "footer": got.footers})
    return got


# ---- DOCX, through python3-docx and the parts' XML

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def docx_font_attrs(font):
    """The attributes of a run python3-docx reads."""
    a = set()
    for name, prop in (("bold", font.bold), ("italic", font.italic), ("strike", font.strike),
                       ("outline", font.outline), ("shadow", font.shadow), ("super", font.superscript),
                       ("sub", font.subscript)):
        if prop:
            a.add(name)
    u = font.underline
    if u is True or u == 1:
        a.add("underline")
    elif u == 3:
        a.add("double-underline")
    elif u == 2:
        a.add("word-underline")
    elif u:
        a.add(f"underline-{u}")
    if font.name:
        a.add("font=" + font.name)
    if font.size is not None:
        a.add("size=" + points_text(font.size.pt))
    return frozenset(a)


def docx_xml_attrs(r):
    """The same from the XML, for the footnotes' runs (python3-docx has no
    interface for the footnotes part)."""
    a = set()
    rpr = r.find(W + "rPr")
    if rpr is None:
        return frozenset()

    def on(tag):
        e = rpr.find(W + tag)
        return e is not None and e.get(W + "val") not in ("0", "false", "off")

    for name, tag in (("bold", "b"), ("italic", "i"), ("strike", "strike"), ("outline", "outline"),
                      ("shadow", "shadow")):
        if on(tag):
            a.add(name)
    v = rpr.find(W + "vertAlign")
    if v is not None:
        a.add({"superscript": "super", "subscript": "sub"}.get(v.get(W + "val"), "baseline"))
    u = rpr.find(W + "u")
    if u is not None:
        a.add({"single": "underline", "double": "double-underline", "words": "word-underline"}.get(
            u.get(W + "val"), "underline-" + str(u.get(W + "val"))))
    f = rpr.find(W + "rFonts")
    if f is not None and f.get(W + "ascii"):
        a.add("font=" + f.get(W + "ascii"))
    s = rpr.find(W + "sz")
    if s is not None:
        a.add("size=" + points_text(int(s.get(W + "val")) / 2))
    a.discard("baseline")
    return frozenset(a)


def docx_run_content(r, attrs, para, got, footnotes):
    for child in r:
        tag = child.tag
        if tag == W + "t":
            para += chars(child.text or "", attrs)
        elif tag == W + "tab":
            para.append(("\t", attrs))
        elif tag == W + "br":
            kind = child.get(W + "type")
            if kind == "page":
                para.append(("\f", attrs))
            elif kind != "column":
                para.append(("\n", attrs))
        elif tag == W + "softHyphen":
            para.append(("\u00ad", attrs))
        elif tag == W + "noBreakHyphen":
            para.append(("\u2011", attrs))
        elif tag == W + "footnoteReference":
            para.append((NOTE, attrs))
            got.notes.append(footnotes.get(child.get(W + "id"), []))
        elif tag in (W + "rPr", W + "footnoteRef", W + "fldChar", W + "instrText"):
            pass  # a field's begin, instruction and end: its result is in the runs between
        else:
            got.problems.append(f"docx: a run holds {tag}")


def read_docx(path):
    import docx  # python3-docx
    from lxml import etree

    got = Content()
    with zipfile.ZipFile(path) as z:
        notes_xml = z.read("word/footnotes.xml") if "word/footnotes.xml" in z.namelist() else None
    footnotes = {}
    if notes_xml is not None:
        for fn in etree.fromstring(notes_xml).iter(W + "footnote"):
            if fn.get(W + "type") in ("separator", "continuationSeparator"):
                continue
            paras = []
            for p in fn.iter(W + "p"):
                para = []
                for r in p.iter(W + "r"):
                    docx_run_content(r, docx_xml_attrs(r), para, got, {})
                paras.append(para)
            footnotes[fn.get(W + "id")] = paras

    def paragraph(p):
        para = []
        for run_ in p.runs:
            docx_run_content(run_._r, docx_font_attrs(run_.font), para, got, footnotes)
        return para

    d = docx.Document(path)
    got.main = [paragraph(p) for p in d.paragraphs]
    seen = set()
    for section in d.sections:
        for kind, part in (("header", section.header), ("footer", section.footer)):
            if part.is_linked_to_previous:
                continue
            name = str(part.part.partname)
            if name in seen:
                continue
            seen.add(name)
            got.regions()[kind].append([paragraph(p) for p in part.paragraphs])
    return got


# ---- ODT, through python3-odf

def points(length):
    m = re.fullmatch(r"(-?[0-9.]+)pt", length or "")
    return float(m.group(1)) if m else None


def points_text(pt):
    return ("%g" % pt)


def odt_attrs(props):
    a = set()
    if props.get("font-weight") == "bold":
        a.add("bold")
    if props.get("font-style") == "italic":
        a.add("italic")
    if props.get("text-underline-style") not in (None, "none"):
        if props.get("text-underline-type") == "double":
            a.add("double-underline")
        elif props.get("text-underline-mode") == "skip-white-space":
            a.add("word-underline")
        else:
            a.add("underline")
    if props.get("text-line-through-style") not in (None, "none"):
        a.add("strike")
    if props.get("text-outline") == "true":
        a.add("outline")
    if props.get("text-shadow") not in (None, "none"):
        a.add("shadow")
    pos = props.get("text-position", "")
    if pos.startswith("super"):
        a.add("super")
    elif pos.startswith("sub"):
        a.add("sub")
    if props.get("font-family"):
        a.add("font=" + props["font-family"].strip("'\""))
    if props.get("font-size"):
        a.add("size=" + points_text(points(props["font-size"])))
    return frozenset(a)


def odt_styles(doc):
    """Every style of an ODT document by name: the attributes of its
    property elements in one dict, and under "_tabs" the tab stops of its
    paragraph properties, each [type, position, leader text]."""
    from odf import style  # python3-odf

    styles = {}
    for container in (doc.automaticstyles, doc.styles):
        for s in container.getElementsByType(style.Style):
            props = {}
            for child in s.childNodes:
                for (_, k), v in child.attributes.items():
                    props[k] = v
                props["_tabs"] = [
                    [t.getAttribute("type") or "left", t.getAttribute("position"), t.getAttribute("leadertext")]
                    for t in child.getElementsByType(style.TabStop)
                ] if child.tagName == "style:paragraph-properties" else props.get("_tabs", [])
            styles[s.getAttribute("name")] = props
    return styles


def read_odt(path):
    from odf import opendocument, style, text  # python3-odf

    got = Content()
    doc = opendocument.load(path)
    styles = odt_styles(doc)

    def walk(node, attrs, para):
        for child in node.childNodes:
            if child.nodeType == child.TEXT_NODE:
                para += chars(str(child), attrs)
                continue
            q = child.qname[1]
            if q == "span":
                walk(child, attrs | odt_attrs(styles.get(child.getAttribute("stylename"), {})), para)
            elif q == "s":
                para += chars(" " * int(child.getAttribute("c") or 1), attrs)
            elif q == "tab":
                para.append(("\t", attrs))
            elif q == "line-break":
                para.append(("\n", attrs))
            elif q == "note":
                para.append((NOTE, attrs))
                bodies = child.getElementsByType(text.NoteBody)
                got.notes.append([paragraph(p) for p in bodies[0].childNodes if p.qname[1] == "p"] if bodies else [])
            elif q == "soft-page-break":
                pass
            elif q in ("page-number", "date"):
                walk(child, attrs, para)  # a field, showing its text
            else:
                got.problems.append(f"odt: a paragraph holds text:{q}")
                walk(child, attrs, para)

    def paragraph(p):
        props = styles.get(p.getAttribute("stylename"), {})
        para = []
        if props.get("break-before") == "page":
            para.append(("\f", frozenset()))
        walk(p, frozenset(), para)
        if props.get("break-after") == "page":
            para.append(("\f", frozenset()))
        return para

    for p in doc.text.childNodes:
        if p.qname[1] == "p":
            got.main.append(paragraph(p))
        elif p.qname[1] not in ("sequence-decls",):
            got.problems.append(f"odt: the body holds text:{p.qname[1]}")
    # Each master page's header and footer; a master page repeats those of
    # the one before that it keeps.
    last = {"header": None, "footer": None}
    for master in doc.masterstyles.getElementsByType(style.MasterPage):
        for kind, element in (("header", style.Header), ("footer", style.Footer)):
            found = master.getElementsByType(element)
            if not found:
                continue
            paras = [paragraph(p) for p in found[0].childNodes if p.qname[1] == "p"]
            if paras != last[kind]:
                got.regions()[kind].append(paras)
            last[kind] = paras
    return got


# ---- HTML, through html.parser

def css(style_text):
    out = {}
    for decl in (style_text or "").split(";"):
        if ":" in decl:
            k, v = decl.split(":", 1)
            out[k.strip()] = v.strip()
    return out


class HtmlReader(html.parser.HTMLParser):
    VOID = {"br", "meta", "link", "img", "hr", "wbr"}

    def __init__(self, got):
        super().__init__(convert_charrefs=True)
        self.got = got
        self.stack = []  # (tag, attributes added, skip content)
        self.region = None  # the list of paragraphs text goes to, outside the main text
        self.in_article = False
        self.para = None

    def attrs(self):
        a = set()
        for _, added, _ in self.stack:
            a |= added
        return frozenset(a)

    def skipping(self):
        return any(skip for _, _, skip in self.stack)

    def handle_starttag(self, tag, attrs):
        at = dict(attrs)
        classes = set((at.get("class") or "").split())
        if tag == "br":
            if self.para is not None and not self.skipping():
                self.para.append(("\n", self.attrs()))
                self.brs += 1
            return
        if tag in self.VOID:
            return
        added, skip = set(), False
        if tag == "article" and "document" in classes:
            self.in_article = True
        elif tag == "div" and classes & {"page-header", "page-footer"}:
            self.region = []
            self.got.regions()["header" if "page-header" in classes else "footer"].append(self.region)
        elif tag == "li" and (at.get("id") or "").startswith("note-"):
            self.region = []
            self.notes_by_id[at["id"]] = self.region
        elif tag == "p":
            self.para, self.brs = [], 0
        elif tag == "strong":
            added.add("bold")
        elif tag == "em":
            added.add("italic")
        elif tag == "u":
            added.add("double-underline" if "double-underline" in classes else
                      "word-underline" if "word-underline" in classes else "underline")
        elif tag == "s":
            added.add("strike")
        elif tag == "sub":
            added.add("sub")
        elif tag == "sup":
            if "note-ref" in classes:
                skip = True
                if self.para is not None:
                    self.para.append((NOTE, self.attrs()))
                    self.refs.append(None)
            else:
                added.add("super")
        elif tag == "a":
            if at.get("role") == "doc-backlink":
                skip = True
                # The space before the way back is the page's.
                if self.para and self.para[-1][0] == " ":
                    self.para.pop()
            elif at.get("role") == "doc-noteref" and self.refs and self.refs[-1] is None:
                self.refs[-1] = (at.get("href") or "#")[1:]
        elif tag == "span":
            if "shadow" in classes:
                added.add("shadow")
            if "outline" in classes:
                added.add("outline")
            if "page-break" in classes and self.para is not None:
                self.para.append(("\f", self.attrs()))
            st = css(at.get("style"))
            if "font-family" in st:
                added.add("font=" + st["font-family"].split(",")[0].strip().strip("\"'"))
            if "font-size" in st:
                added.add("size=" + points_text(points(st["font-size"])))
        self.stack.append((tag, frozenset(added), skip))

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        while self.stack:
            t, _, _ = self.stack.pop()
            if t == tag:
                break
        if tag == "p" and self.para is not None:
            # An empty paragraph holds a line break to keep its height.
            if self.brs == 1 and self.para == [("\n", self.para[0][1])]:
                self.para = []
            target = self.region if self.region is not None else (self.got.main if self.in_article else None)
            if target is None:
                self.got.problems.append("html: a paragraph outside the document")
            else:
                target.append(self.para)
            self.para = None
        elif tag in ("div", "li"):
            self.region = None
        elif tag == "article":
            self.in_article = False

    def handle_data(self, data):
        if self.para is not None and not self.skipping():
            self.para += chars(data, self.attrs())


def read_html(path):
    got = Content()
    reader = HtmlReader(got)
    reader.notes_by_id, reader.refs = {}, []
    with open(path, encoding="utf-8") as f:
        reader.feed(f.read())
    reader.close()
    # The notes in the order of their references.
    got.notes = [reader.notes_by_id.get(ref, []) for ref in reader.refs]
    if len(reader.notes_by_id) != len(reader.refs):
        got.problems.append(f"html: {len(reader.notes_by_id)} notes for {len(reader.refs)} references")
    return got


# ---- text, as it is

def read_text(path):
    got = Content()
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    region = None
    for line in lines:
        m = re.fullmatch(r"\[(header|footer|note \d+)\]", line)
        if region is None and m:
            region = []
            kind = m.group(1).split()[0]
            got.regions()[kind].append(region)
            continue
        if region is not None and re.fullmatch(r"\[/(header|footer|note \d+)\]", line):
            region = None
            continue
        para = []
        for piece in re.split(r"(\[\d+\])", line):
            if re.fullmatch(r"\[\d+\]", piece) and region is None:
                para.append((NOTE, frozenset()))
            else:
                para += chars(piece, frozenset())
        (region if region is not None else got.main).append(para)
    return got


READERS = {"md": read_md, "docx": read_docx, "odt": read_odt, "html": read_html, "text": read_text}


def read(fmt, path):
    return READERS[fmt](path)


# ---- the truth: the events

ATTRIBUTES = {2: "bold", 3: "italic", 4: "double-underline", 5: "word-underline", 7: "shadow", 8: "outline",
              10: "super", 11: "sub", 12: "strike", 13: "underline"}
# What the host shows for each special character.
SPECIALS = {1: "\t", 3: "\u00ad", 4: "\f", 6: "\u00a0", 7: "-", 8: "\u2011", 9: "[date]", 10: "[page]"}
# The Macintosh font numbers the writers name.
FONTS = {2: "New York", 3: "Geneva", 4: "Monaco", 5: "Venice", 6: "London", 7: "Athens", 8: "San Francisco",
         9: "Toronto", 11: "Cairo", 12: "Los Angeles", 13: "Zapf Dingbats", 14: "Bookman", 15: "Helvetica Narrow",
         16: "Palatino", 18: "Zapf Chancery", 20: "Times", 21: "Helvetica", 22: "Courier", 23: "Symbol",
         33: "Avant Garde", 34: "New Century Schoolbook"}


def region_kind(document, position):
    """A region's kind from its group in the document: a header or footer
    group's text starts 24 bytes after its code, its flag byte telling a
    footer; anything else is a note."""
    g = position - 24
    if g >= 0 and document[g] == 0xD1 and int.from_bytes(document[g + 1:g + 5], "big") > 19:
        return "footer" if document[g + 5] & 0x02 else "header"
    return "note"


def truth(events_path, document):
    """The document as the events tell it: the characters, the
    paragraphs, the regions and each character's attributes, font and size.
    A paragraph after the last break is one only when it holds something
    (a character, a special character, a note's reference); so is a
    region's."""
    got = Content()
    attrs, font, size = set(), 0, 24
    saved = None
    region = None  # (kind, paragraphs)
    para = []

    def fmt():
        a = set(attrs)
        if font in FONTS:
            a.add("font=" + FONTS[font])
        if size not in (0, 24):
            a.add("size=" + points_text(size / 2))
        return frozenset(a)

    def content(p):
        return bool(p)

    main_para = None
    with open(events_path, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            r, a = e["number"], e["args"]
            if r == 1:
                code = a[0] & 0xFFFF
                if 0x20 <= code <= 0x7E or 0x80 <= code <= 0xFF:
                    para.append((bytes([code]).decode("mac_roman"), fmt()))
            elif r == 2:
                if a[0] in SPECIALS:
                    para += chars(SPECIALS[a[0]], fmt())
            elif r == 5 and a[0] & 0xFFFF == 1:
                (region[1] if region else got.main).append(para)
                para = []
            elif r == 99 and a[0] == 8:
                name = ATTRIBUTES.get(a[1])
                if name:
                    (attrs.add if a[2] else attrs.discard)(name)
            elif r == 31:
                font = a[0] & 0xFFFF
            elif r == 3:
                size = a[0] & 0xFFFF
            elif r == 49:
                kind = region_kind(document, a[1])
                if kind == "note":
                    para.append((NOTE, fmt()))
                saved = (set(attrs), font, size)
                main_para, para = para, []
                region = (kind, [])
            elif r == 50 and region:
                if content(para):
                    region[1].append(para)
                got.regions()[region[0]].append(region[1])
                attrs, font, size = saved
                para, region = main_para, None
    if region:
        if content(para):
            region[1].append(para)
        got.regions()[region[0]].append(region[1])
        para = main_para
    if content(para):
        got.main.append(para)
    return got


def _superseded(got, events_path, document):
    """For each header and footer, whether no main-text break came before
    the next one of its kind: a format that shows one per section may have
    no paragraph to show it on."""
    marks = {"header": [], "footer": []}
    breaks_since = {"header": None, "footer": None}
    in_region = False
    with open(events_path, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            r, a = e["number"], e["args"]
            if r == 49:
                kind = region_kind(document, a[1])
                in_region = True
                if kind in marks:
                    if breaks_since[kind] is not None:
                        marks[kind][-1] = breaks_since[kind] == 0
                    marks[kind].append(False)
                    breaks_since[kind] = 0
            elif r == 50:
                in_region = False
            elif r == 5 and a[0] & 0xFFFF == 1 and not in_region:
                for k in breaks_since:
                    if breaks_since[k] is not None:
                        breaks_since[k] += 1
    got.superseded = marks


# ---- what each format keeps, and what its reader changes

ALL_ATTRIBUTES = frozenset(ATTRIBUTES.values())
UNDERLINES = ("double-underline", "underline", "word-underline")  # the one a run keeps, first first


def _one_of_each(a):
    """DOCX and ODT: one underline per run, and one of superscript and
    subscript (superscript)."""
    a = set(a)
    kept = [u for u in UNDERLINES if u in a]
    for u in kept[1:]:
        a.discard(u)
    if "super" in a:
        a.discard("sub")
    return frozenset(a)


def _md_attrs(a):
    out = {x for x in a if x in ("bold", "italic", "strike", "super", "sub")}
    if a & set(UNDERLINES):
        out.add("underline")
    return frozenset(out)


def _fold_space(para):
    """pandoc's reading of white space: a run of spaces and tabs inside a
    paragraph is one space, and white space at its end is none.  (At its
    start the writer writes references, which the reader keeps.)"""
    out, i = [], 0
    while i < len(para) and para[i][0] in " \t":
        out.append(para[i])
        i += 1
    run_ = None
    for c, a in para[i:]:
        if c in " \t":
            if run_ is None:
                run_ = (" ", a)
            continue
        if run_ is not None:
            out.append(run_)
            run_ = None
        out.append((c, a))
    return out


def _odt_page_breaks(para):
    """ODF breaks pages between paragraphs: breaks before anything of the
    paragraph are one before it, the others one after it."""
    lead = 0
    while lead < len(para) and para[lead][0] == "\f":
        lead += 1
    rest = [x for x in para[lead:] if x[0] != "\f"]
    out = ([("\f", frozenset())] if lead else []) + rest
    if len(rest) != len(para) - lead:
        out.append(("\f", frozenset()))
    return out


def shape(fmt, got, is_truth):
    """The content as `fmt` can hold it and its reader gives it back, for
    the truth (is_truth) and for what a reader found alike."""
    def paragraphs(paras, in_region):
        out = []
        for para in paras:
            if is_truth:
                if fmt == "md":
                    para = [(c, _md_attrs(a)) for c, a in para if c != "\f"]
                elif fmt in ("docx", "odt"):
                    para = [("\n" if in_region and c == "\f" else c, _one_of_each(a)) for c, a in para]
                    if fmt == "odt" and not in_region:
                        para = _odt_page_breaks(para)
                elif fmt == "text":
                    para = [(c, frozenset()) for c, a in para if c != "\u00ad"]
            if fmt == "md":
                para = _fold_space(para)
                if not para:
                    continue  # Markdown has no empty paragraph
            out.append(para)
        # A header, footer or note holds at least one paragraph (an HTML
        # note, for its way back to the reference).
        if not out and (in_region in ("headers", "footers", "notes") and fmt in ("docx", "odt") or
                        in_region == "notes" and fmt == "html"):
            out = [[]]
        return out

    shaped = Content()
    shaped.problems = got.problems
    shaped.main = paragraphs(got.main, False)
    for kind in ("headers", "footers", "notes"):
        setattr(shaped, kind, [paragraphs(r, kind) for r in getattr(got, kind)])
    if fmt in ("docx", "odt"):
        # A header or footer like the one before it is one.
        for kind in ("headers", "footers"):
            kept, marks, last = [], [], None
            for i, r in enumerate(getattr(shaped, kind)):
                if r != last:
                    kept.append(r)
                    marks.append(getattr(got, "superseded", {}).get(kind[:-1], [False] * (i + 1))[i]
                                 if is_truth else False)
                elif marks and is_truth:
                    marks[-1] = marks[-1] and getattr(got, "superseded", {}).get(kind[:-1])[i]
                last = r
            setattr(shaped, kind, kept)
            if is_truth:
                shaped.__dict__.setdefault("superseded", {})[kind] = marks
    return shaped


def _text(para):
    return "".join(c for c, _ in para)


def _compare_paragraphs(where, want, got, fmt, out):
    if len(want) != len(got):
        out.append(f"{where}: {len(got)} paragraphs, the events have {len(want)}: "
                   f"{[_text(p)[:40] for p in got][:6]!r} / {[_text(p)[:40] for p in want][:6]!r}")
        return
    for i, (w, g) in enumerate(zip(want, got)):
        if _text(w) != _text(g):
            out.append(f"{where} paragraph {i + 1}: {_text(g)!r} where the events have {_text(w)!r}")
            continue
        for k, ((c, wa), (_, ga)) in enumerate(zip(w, g)):
            # A note's reference, a break, and white space where the
            # format lays it out (Markdown keeps markers off it, HTML
            # makes a tab a gap between cells) carry no attributes.
            if c in (NOTE, "\f", "\n") or (fmt == "md" and c in " \t") or (fmt == "html" and c == "\t"):
                continue
            if wa != ga:
                out.append(f"{where} paragraph {i + 1} character {k + 1} {c!r} of {_text(w)[:60]!r}: "
                           f"{sorted(ga)} where the events have {sorted(wa)}")
                break


def compare(fmt, want, got):
    """The differences between the truth and a reader's content, both
    shaped for `fmt`."""
    out = list(got.problems)
    _compare_paragraphs("main text", want.main, got.main, fmt, out)
    for kind in ("headers", "footers"):
        w, g = getattr(want, kind), getattr(got, kind)
        marks = getattr(want, "superseded", {}).get(kind)
        if fmt == "docx" and marks:
            # One that another replaced before a paragraph came may be on no
            # page: the others are there, in order.
            found, j = [], 0
            for r in w:
                found.append(j < len(g) and g[j] == r)
                j += found[-1]
            missing = [i for i, (f, m) in enumerate(zip(found, marks)) if not f and not m]
            extra = len(g) - j
            if missing or extra:
                out.append(f"{kind}: {[[_text(p)[:30] for p in r] for r in g]!r} where the events have "
                           f"{[[_text(p)[:30] for p in r] for r in w]!r} (the paragraphs, the events have them "
                           f"as {[_text(p)[:30] for p in sum(w, [])]!r})")
            continue
        if len(w) != len(g):
            out.append(f"{kind}: {len(g)}, the events have {len(w)}")
            continue
        for i, (wr, gr) in enumerate(zip(w, g)):
            _compare_paragraphs(f"{kind[:-1]} {i + 1}", wr, gr, fmt, out)
    if len(want.notes) != len(got.notes):
        out.append(f"notes: {len(got.notes)}, the events have {len(want.notes)}")
    else:
        for i, (wr, gr) in enumerate(zip(want.notes, got.notes)):
            _compare_paragraphs(f"note {i + 1}", wr, gr, fmt, out)
    return out


def check(fmt, output_path, events_path, document):
    """The differences between one output and its document's events."""
    t = truth(events_path, document)
    _superseded(t, events_path, document)
    return compare(fmt, shape(fmt, t, True), shape(fmt, read(fmt, output_path), False))
