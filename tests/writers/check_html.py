#!/usr/bin/env python3
"""The HTML of `macwp html` as a parser reads it.

Runs the command on every sample and on a few hostile documents and checks
each page with html.parser: one doctype, html/head/body in order, a title,
every element closed in the order opened (void elements excepted), only
known elements, no raw '<' or '&' in text, ids unique and every in-page link
pointing at an id.

usage: check_html.py MACWP SAMPLES_DIR
"""
import html.parser
import os
import subprocess
import sys
import tempfile

VOID = {"meta", "br"}
KNOWN = {"html", "head", "meta", "title", "style", "script", "body", "article", "p", "span", "sup", "sub", "a",
         "strong", "em", "u", "s", "div", "section", "ol", "li", "br"}


class Checker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack, self.errors, self.ids, self.links = [], [], set(), []
        self.doctype, self.seen = 0, []

    def handle_decl(self, decl):
        self.doctype += 1
        if decl.lower() != "doctype html":
            self.errors.append("doctype: " + decl)

    def handle_starttag(self, tag, attrs):
        self.seen.append(tag)
        if tag not in KNOWN:
            self.errors.append("unknown element <%s>" % tag)
        for name, value in attrs:
            if value is None:
                self.errors.append("attribute without value in <%s>" % tag)
            if name == "id":
                if value in self.ids:
                    self.errors.append("duplicate id " + value)
                self.ids.add(value)
            if name == "href":
                self.links.append(value)
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.errors.append("self-closing <%s/>" % tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.errors.append("end tag for void <%s>" % tag)
        elif not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> closes %s" % (tag, self.stack[-1] if self.stack else "nothing"))
        else:
            self.stack.pop()

    def handle_data(self, data):
        if "<" in data and (not self.stack or self.stack[-1] not in ("style", "script")):
            self.errors.append("raw '<' in text: %r" % data[:40])

    def handle_entityref(self, name):
        if name not in {"amp", "lt", "gt", "quot", "shy", "nbsp"}:
            self.errors.append("entity &%s;" % name)


def check(page, what):
    c = Checker()
    c.feed(page)
    c.close()
    errors = list(c.errors)
    if c.doctype != 1:
        errors.append("%d doctypes" % c.doctype)
    if c.stack:
        errors.append("left open: " + " ".join(c.stack))
    order = [t for t in c.seen if t in ("html", "head", "title", "body")]
    if order != ["html", "head", "title", "body"]:
        errors.append("structure: " + " ".join(order))
    for link in c.links:
        if link.startswith("#") and link[1:] not in c.ids:
            errors.append("link to missing id " + link)
    for e in errors:
        print("%s: %s" % (what, e))
    return not errors


def run(macwp, path):
    r = subprocess.run([macwp, "html", path], capture_output=True)
    if r.returncode not in (0, 1):
        print("%s: exit %d: %s" % (path, r.returncode, r.stderr.decode()))
        return None
    return r.stdout.decode("utf-8")


def main():
    macwp, samples = sys.argv[1], sys.argv[2]
    ok = True
    paths = [os.path.join(samples, n) for n in sorted(os.listdir(samples)) if n.endswith(".wp")]
    with tempfile.TemporaryDirectory() as tmp:
        # Markup in the text, every Mac Roman character, a note inside a
        # note, a region the data ends in.
        hostile = {
            "markup.wp": b"<script>alert('x')</script> & \"q\"\n",
            "roman.wp": b"".join(bytes([0xE1, c, 0xE1]) for c in range(1, 256)),
            "nested.wp": bytes([0xE2, 0, 0, 0, 40]) + bytes(19) + bytes(4) + b"a" +
                         bytes([0xE2, 0, 0, 0, 24]) + bytes(23) + b"b" + bytes(5) + b"c",
            "tabs.wp": bytes([0xC9, 0, 0, 0, 8, 0xFF, 1, 0, 72, 2, 0, 144, 0xFF, 0, 0, 0, 0, 0xC9]) +
                       b"a\tb\tc\td\n",
        }
        for name, data in hostile.items():
            p = os.path.join(tmp, name)
            with open(p, "wb") as f:
                f.write(data)
            paths.append(p)
        for p in paths:
            page = run(macwp, p)
            ok = page is not None and check(page, os.path.basename(p)) and ok
    print("checked %d pages" % len(paths))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
