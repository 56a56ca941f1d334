#!/usr/bin/env python3
"""Measures `macwp identify` on a generated set: documents, documents
damaged on purpose (both from macwp_make_identify_corpus) and files that
are not documents, made here with the standard library alone (PNG, ZIP,
gzip, tar, PDF, JPEG, BMP and WAV files, random bytes, zeros, runs of one byte value, plain ASCII
text, UTF-8 and Latin-1 text, and a MacBinary header in front of an image).
The same SEED gives the same files.  The thresholds in
features/identify/identify.cpp were chosen on seed 1; docs/identify.md gives the
rates on seed 2, which did not take part in choosing them.

    scripts/identify-rates.py MACWP CORPUS_TOOL WORKDIR SEED COUNT [--check MAX_FP MAX_FN]

Prints a Markdown table of verdicts per kind and the rates.  With --check
it exits 1 when the false-positive rate (files that are not documents
judged a document or probably one) or the false-negative rate (documents,
intact or damaged, judged neither) is above the given percentage.
"""
import gzip
import io
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tarfile
import zipfile
import zlib

WORDS = ("the of and a to in is you that it he was for on are as with his they at be this have from or one "
         "had by word but not what all were we when your can said there use an each which she do how their "
         "if will up other about out many then them these so some her would make like him into time has look "
         "two more write go see number no way could people my than first water been call who oil its now "
         "find long down day did get come made may part").split()


def sentence(r, accents=""):
    words = [r.choice(WORDS) for _ in range(r.randint(3, 16))]
    if accents:
        for i in range(len(words)):
            if r.random() < 0.15:
                words[i] += r.choice(accents)
    s = " ".join(words)
    return s[0].upper() + s[1:] + ". "


def ascii_text(r):
    kind = r.randrange(4)
    if kind == 0:  # prose
        return "".join(sentence(r) + ("\n\n" if r.random() < 0.2 else "") for _ in range(r.randint(1, 400)))
    if kind == 1:  # CSV
        rows = [",".join(str(r.randint(0, 9999)) for _ in range(5)) for _ in range(r.randint(1, 500))]
        return "id,a,b,c,d\n" + "\n".join(rows) + "\n"
    if kind == 2:  # source code
        lines = []
        for i in range(r.randint(5, 300)):
            lines.append("    int v%d = compute(%d, \"%s\");  // %s" % (i, i, r.choice(WORDS), sentence(r).strip()))
        return "#include <stdio.h>\n\nint main(void) {\n" + "\n".join(lines) + "\n    return 0;\n}\n"
    return "<html><body>" + "".join("<p>%s</p>\n" % sentence(r) for _ in range(r.randint(1, 200))) + "</body></html>\n"


def png(r):
    w, h = r.randint(1, 300), r.randint(1, 300)
    smooth = r.random() < 0.5
    rows = []
    for y in range(h):
        if smooth:
            rows.append(b"\0" + bytes(((x * 3 + y) & 0xFF) for x in range(w * 3)))
        else:
            rows.append(b"\0" + r.randbytes(w * 3))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def zip_file(r):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", r.choice([zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED])) as z:
        for i in range(r.randint(1, 5)):
            data = ascii_text(r).encode() if r.random() < 0.6 else r.randbytes(r.randint(10, 20000))
            z.writestr("file%d.txt" % i, data)
    return out.getvalue()


def gzip_file(r):
    return gzip.compress(ascii_text(r).encode(), mtime=0)


def tar_file(r):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for i in range(r.randint(1, 3)):
            data = ascii_text(r).encode()
            info = tarfile.TarInfo("doc%d.txt" % i)
            info.size, info.mtime = len(data), 0
            t.addfile(info, io.BytesIO(data))
    return out.getvalue()


def pdf(r):
    text = " ".join(r.choice(WORDS) for _ in range(r.randint(3, 40)))
    content = ("BT /F1 12 Tf 72 720 Td (%s) Tj ET" % text).encode()
    compressed = r.random() < 0.5
    stream = zlib.compress(content) if compressed else content
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d%s >>\nstream\n" % (len(stream), b" /Filter /FlateDecode" if compressed else b"") +
        stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def jpeg(r):
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
    return b"\xff\xd8" + app0 + b"\xff\xda" + r.randbytes(r.randint(100, 60000)) + b"\xff\xd9"


def bmp(r):
    w, h = r.randint(1, 200), r.randint(1, 200)
    row = (w * 3 + 3) // 4 * 4
    pixels = bytes((x * 7 + y) & 0xFF for y in range(h) for x in range(row))
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def wav(r):
    rate, n = 8000, r.randint(100, 40000)
    f = r.uniform(100, 2000)
    samples = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * f * i / rate))) for i in range(n))
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(samples)) +
            samples)


def macbinary_image(r):
    data = png(r)
    h = bytearray(128)
    h[1] = 5
    h[2:7] = b"Image"
    h[65:69], h[69:73] = b"PNGf", b"ogle"
    h[83:87] = struct.pack(">I", len(data))
    h[122], h[123] = 129, 129
    crc = 0
    for b in bytes(h[:124]):
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    h[124:126] = struct.pack(">H", crc)
    return bytes(h) + data + bytes(-len(data) % 128)


NOT_DOCUMENTS = {
    "png": png,
    "zip": zip_file,
    "gzip": gzip_file,
    "tar": tar_file,
    "pdf": pdf,
    "jpeg": jpeg,
    "bmp": bmp,
    "wav": wav,
    "random": lambda r: r.randbytes(r.choice([r.randint(1, 100), r.randint(100, 5000), r.randint(5000, 200000)])),
    "zeros": lambda r: bytes(r.randint(1, 5000)),
    "one-byte-value": lambda r: bytes([r.randrange(256)]) * r.randint(1, 5000),
    "utf8-text": lambda r: "".join(sentence(r, "éèàüöçñ€") for _ in range(r.randint(1, 200))).encode("utf-8"),
    "latin1-text": lambda r: "".join(sentence(r, "éèàüöçñ") for _ in range(r.randint(1, 200))).encode("latin-1"),
    "macbinary-png": macbinary_image,
}


def main(argv):
    if len(argv) not in (6, 9) or (len(argv) == 9 and argv[6] != "--check"):
        print(__doc__, file=sys.stderr)
        return 2
    macwp, tool, work, seed, count = argv[1], argv[2], argv[3], int(argv[4]), int(argv[5])
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run([tool, work, str(seed), str(count)], check=True)
    r = random.Random(seed)
    per_kind = max(1, count // 4)
    os.makedirs(os.path.join(work, "ascii-text"))
    for i in range(count):
        with open(os.path.join(work, "ascii-text", "%04d.txt" % i), "w") as f:
            f.write(ascii_text(r))
    for kind, make in NOT_DOCUMENTS.items():
        os.makedirs(os.path.join(work, kind))
        for i in range(per_kind):
            with open(os.path.join(work, kind, "%04d.bin" % i), "wb") as f:
                f.write(make(r))

    kinds = ["document", "damaged", "ascii-text"] + list(NOT_DOCUMENTS)
    files = [os.path.join(work, k, n) for k in kinds for n in sorted(os.listdir(os.path.join(work, k)))]
    done = subprocess.run([macwp, "identify", "--json"] + files, capture_output=True, text=True)
    if done.returncode not in (0, 1):
        print(done.stderr, file=sys.stderr)
        return 2
    verdicts = {}
    for line in done.stdout.splitlines():
        o = json.loads(line)
        verdicts[o["file"]] = o["verdict"]

    names = ["document", "probably-document", "plain-text", "not-document"]
    print("| kind | files | document | probably | plain text | not a document |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    totals = {"pos": [0, 0], "neg": [0, 0]}  # [wrong, all]
    for k in kinds:
        vs = [verdicts[f] for f in files if f.split(os.sep)[-2] == k]
        counts = [vs.count(n) for n in names]
        print("| %s | %d | %s |" % (k, len(vs), " | ".join(str(c) for c in counts)))
        positive = k in ("document", "damaged")
        wrong = (counts[2] + counts[3]) if positive else (counts[0] + counts[1])
        side = totals["pos" if positive else "neg"]
        side[0] += wrong
        side[1] += len(vs)
    fn = 100.0 * totals["pos"][0] / totals["pos"][1]
    fp = 100.0 * totals["neg"][0] / totals["neg"][1]
    print()
    print("false negatives: %d of %d documents, intact or damaged (%.2f%%)" % (totals["pos"][0], totals["pos"][1], fn))
    print("false positives: %d of %d files that are not documents (%.2f%%)" % (totals["neg"][0], totals["neg"][1], fp))
    if len(argv) == 9:
        max_fp, max_fn = float(argv[7]), float(argv[8])
        if fp > max_fp or fn > max_fn:
            print("identify rates above the bounds: false positives %.2f%% (at most %.2f%%), "
                  "false negatives %.2f%% (at most %.2f%%)" % (fp, max_fp, fn, max_fn), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
