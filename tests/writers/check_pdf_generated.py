#!/usr/bin/env python3
"""The PDF of generated documents read back by the readers of check_pdf.py.

  check_pdf_generated.py MACWP [--count N] [--seed S]

For each document of generate_documents (the property test's generator):
qpdf, pdfinfo, pdffonts and pdftoppm as check_pdf.py runs them, and the main
text of `macwp pdf --body-only` as pdftotext gives it, every character in
the order `macwp text --body-only` gives it (a page-number field is the
page's number on a one-page document; on a longer one the comparison is
left out where the text has that field).  A page that renders blank is a
fault unless the document's main text has nothing but white space.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_documents  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("macwp")
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--seed", type=int, default=31)
    a = ap.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="macwp-pdf-generated-") as root:
        docs = generate_documents.documents(a.count, a.seed)
        for name, data in docs:
            base = os.path.join(root, name)
            with open(base + ".wp", "wb") as f:
                f.write(data)
            for args, out in ((["pdf"], ".pdf"), (["pdf", "--body-only"], ".body.pdf"),
                              (["text", "--body-only"], ".body.txt")):
                r = subprocess.run([a.macwp] + args + [base + ".wp", "-o", base + out], capture_output=True)
                if r.returncode not in (0, 1):  # 1: format errors, the document converted as far as it reads
                    print(f"{name}: macwp {' '.join(args)} exited {r.returncode}: {r.stderr.decode()[:300]}")
                    failures += 1
            info = subprocess.run(["pdfinfo", base + ".body.pdf"], capture_output=True, text=True).stdout
            pages = int(info.split("Pages:")[1].split()[0])
            with open(base + ".body.txt", encoding="utf-8") as f:
                text = f.read()
            e = {"pdf": base + ".pdf"}
            if pages == 1 or "[page]" not in text:
                e.update({"body_pdf": base + ".body.pdf", "body_text": base + ".body.txt",
                          "replace": [["[page]", "1"]]})
            with open(base + ".json", "w") as f:
                json.dump(e, f)
            c = subprocess.run([sys.executable, os.path.join(HERE, "check_pdf.py"), base + ".json"],
                               capture_output=True, text=True)
            blank_ok = not text.strip()
            problems = [p for p in c.stderr.splitlines() if p and not (blank_ok and "renders blank" in p)]
            if problems:
                failures += 1
                print(f"{name}:\n  " + "\n  ".join(problems[:5]))
        print(f"{len(docs)} generated documents, {failures} with problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
