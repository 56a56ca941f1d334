#!/usr/bin/env python3
"""The cross-format property test: every writer's output of a document, read
back by its real reader, against the document's events.

    check_fidelity.py MACWP SAMPLES_DIR [--generated N] [--seed S] [--jobs J]
                      [--formats text,html,md,docx,odt] [--keep DIR]

The documents: the samples, the documents of the known faults (CASES
below) and N generated ones (generate_documents.py).  Each is converted
to every format by `macwp convert` and to its events by `macwp events`;
readback.py reads each output with its reader and compares it with the
events, shaped by what the format can hold (docs/fidelity.md): the same
characters in order, the same main-text paragraphs, every header, footer
and note with its text, the notes' references in place, and for each
character the attributes, font and size its format can express.  Every
HTML page also passes check_html's structural checks.

KNOWN lists the differences that belong to another writer's open work,
each with why: they are reported, and fail nothing; one that no longer
appears is reported too, so that the list is kept short.
"""
import argparse
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_html  # noqa: E402
import generate_documents  # noqa: E402
import readback  # noqa: E402

FORMATS = ["text", "html", "md", "docx", "odt"]

# The documents of the faults found so far, by what each showed.
CASES = {
    "soft-hyphen": "736f6674ac797068656e",
    "two-headers": "d10000001500000000000000000000000000000000480048483100000000006f6e650a"
                   "d100000015000000000000000000000000000000004800484832000000000074776f",
    "page-break-first": "610a0c620a63",
    "curly-quotes": "e1d200e1d300e1d400e1d500",
    "underline-superscript": "bd9461629563b8",
    "empty-note": "61e200000017000001000000000000000000480048000000000000000000000000000a6e657874",
    "superscript-subscript": "bd61bc62b863b9",
    "leading-blanks": "0909202061200a2062",
    "ends-with-break": "6f6e650a74776f0a74687265650a",
    "soft-hyphen-last": "610aac",
}

# (format, pattern of the difference, why it is left).
KNOWN = []


def convert(macwp, fmt, src, dst, jobs):
    os.makedirs(dst, exist_ok=True)
    done = subprocess.run([macwp, "convert", "--to", fmt, "-j", str(jobs), "-o", dst, src], capture_output=True)
    if done.returncode != 0:
        raise SystemExit(f"convert --to {fmt} exited {done.returncode}: {done.stderr.decode(errors='replace')[:500]}")


def check_one(job):
    name, formats, root = job
    with open(os.path.join(root, "in", name + ".wp"), "rb") as f:
        document = f.read()
    events = os.path.join(root, "events", name + ".jsonl")
    found = []
    for fmt in formats:
        ext = {"text": "txt", "html": "html", "md": "md", "docx": "docx", "odt": "odt"}[fmt]
        out = os.path.join(root, fmt, name + "." + ext)
        try:
            differences = readback.check(fmt, out, events, document)
        except Exception as e:  # a reader that fails is a finding too
            differences = [f"the reader fails: {type(e).__name__}: {e}"]
        if fmt == "html":
            with open(out, encoding="utf-8") as f:
                c = check_html.Checker()
                c.feed(f.read())
                c.close()
                differences += ["html structure: " + e for e in c.errors]
        found += [(fmt, d) for d in differences]
    return name, found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("macwp")
    ap.add_argument("samples")
    ap.add_argument("--generated", type=int, default=300)
    ap.add_argument("--seed", type=int, default=27)
    ap.add_argument("--jobs", type=int, default=max(1, min(4, os.cpu_count() or 1)))
    ap.add_argument("--formats", default=",".join(FORMATS))
    ap.add_argument("--keep", help="keep the documents and outputs in this folder")
    args = ap.parse_args()
    formats = args.formats.split(",")

    root = args.keep or tempfile.mkdtemp(prefix="macwp-fidelity-")
    if args.keep:
        shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "in"), exist_ok=True)
    docs = [(os.path.splitext(n)[0], open(os.path.join(args.samples, n), "rb").read())
            for n in sorted(os.listdir(args.samples)) if n.endswith(".wp")]
    docs += [(name, bytes.fromhex(h)) for name, h in CASES.items()]
    docs += generate_documents.documents(args.generated, args.seed)
    for name, data in docs:
        with open(os.path.join(root, "in", name + ".wp"), "wb") as f:
            f.write(data)
    try:
        for fmt in formats:
            convert(args.macwp, fmt, os.path.join(root, "in"), os.path.join(root, fmt), args.jobs)
        os.makedirs(os.path.join(root, "events"), exist_ok=True)
        for name, _ in docs:
            done = subprocess.run([args.macwp, "events", os.path.join(root, "in", name + ".wp"), "-o",
                                   os.path.join(root, "events", name + ".jsonl")], capture_output=True)
            if done.returncode != 0:
                raise SystemExit(f"events {name} exited {done.returncode}: {done.stderr.decode()[:300]}")
        with multiprocessing.Pool(args.jobs) as pool:
            results = pool.map(check_one, [(name, formats, root) for name, _ in docs], chunksize=4)
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)

    failures, known, seen_known = 0, 0, set()
    checks = len(docs) * len(formats)
    for name, found in results:
        for fmt, difference in found:
            why = next((i for i, (f, pattern, _) in enumerate(KNOWN)
                        if re.fullmatch(f, fmt) and re.search(pattern, difference)), None)
            if why is not None:
                known += 1
                seen_known.add(why)
                continue
            failures += 1
            if failures <= 60:
                print(f"{name} {fmt}: {difference}")
    for i, (fmt, pattern, reason) in enumerate(KNOWN):
        state = "seen" if i in seen_known else "no longer seen: take it off the list"
        print(f"known ({state}): {fmt} /{pattern}/: {reason}")
    print(f"{len(docs)} documents, {len(formats)} formats: {checks} outputs read back, "
          f"{failures} differences, {known} known")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
