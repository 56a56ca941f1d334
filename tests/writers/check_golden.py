#!/usr/bin/env python3
"""The golden files: one set of documents through every writer, each output
compared with its expected file in tests/golden/, so that a change of any
writer shows as a diff.

    check_golden.py MACWP GOLDEN_DIR [--fixtures MAKER] [--regenerate] DOC...

The documents: each DOC, and with --fixtures those that MAKER
(macwp_make_golden_fixtures) writes.  For each document and format the expected file is GOLDEN_DIR/NAME.EXT: .txt,
.html, .md, .jsonl (events), and for the zip formats .docx.xml and
.odt.xml, every part of the archive in its order, its XML with a line break
between two tags that meet (text is left as it is), since the archive's
bytes depend on the zlib that deflates them.  --regenerate writes the files
instead of comparing (docs/fidelity.md says when and how).
"""
import argparse
import difflib
import glob
import os
import subprocess
import sys
import tempfile
import zipfile

FORMATS = [("text", "txt"), ("html", "html"), ("md", "md"), ("events", "jsonl"), ("docx", "docx.xml"),
           ("odt", "odt.xml")]


def readable_zip(path):
    out = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            data = z.read(info.filename).decode("utf-8")
            if info.filename.endswith((".xml", ".rels")):
                data = data.replace("><", ">\n<")
            out.append(f"==== {info.filename} ({'stored' if info.compress_type == zipfile.ZIP_STORED else 'deflated'})"
                       f"\n{data}\n")
    return "".join(out)


def output(macwp, fmt, doc, tmp):
    path = os.path.join(tmp, "out")
    done = subprocess.run([macwp, fmt, doc, "-o", path], capture_output=True)
    status = f"exit {done.returncode}" + (": " + done.stderr.decode(errors="replace").strip() if done.stderr else "")
    if fmt in ("docx", "odt"):
        text = readable_zip(path) if done.returncode in (0, 1) else ""
    else:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    os.remove(path)
    # How the command ended belongs to what it gives.
    return text if done.returncode == 0 and not done.stderr else text + f"\n==== {status}\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("macwp")
    ap.add_argument("golden")
    ap.add_argument("docs", nargs="*")
    ap.add_argument("--fixtures", help="the program that writes the small documents")
    ap.add_argument("--regenerate", action="store_true")
    args = ap.parse_intermixed_args()
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        docs = list(args.docs)
        if args.fixtures:
            made = os.path.join(tmp, "fixtures")
            os.mkdir(made)
            subprocess.run([args.fixtures, made], check=True)
            docs += sorted(glob.glob(os.path.join(made, "*.wp")))
        for doc in docs:
            name = os.path.splitext(os.path.basename(doc))[0]
            for fmt, ext in FORMATS:
                got = output(args.macwp, fmt, doc, tmp)
                path = os.path.join(args.golden, f"{name}.{ext}")
                if args.regenerate:
                    with open(path, "w", encoding="utf-8", newline="") as f:
                        f.write(got)
                    continue
                try:
                    with open(path, encoding="utf-8", newline="") as f:
                        want = f.read()
                except FileNotFoundError:
                    print(f"{path}: missing (docs/fidelity.md says how to make it)")
                    failed += 1
                    continue
                if got != want:
                    failed += 1
                    diff = difflib.unified_diff(want.splitlines(), got.splitlines(), path, f"macwp {fmt} {name}",
                                                lineterm="", n=1)
                    print("\n".join(list(diff)[:40]))
    count = len(docs) * len(FORMATS)
    print(f"{'wrote' if args.regenerate else 'compared'} {count} golden files, {failed} differ")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
