"""Random but valid documents for the cross-format property test.

    documents(count, seed) -> [(name, bytes)]

Each document is a few paragraphs of words and white space with what the
writers have to carry: markup characters, typographic quotes,
abbreviations, the special characters (tab, soft hyphen, hard space,
non-breaking hyphen, page break, the fields), every character attribute
turned on and off anywhere (underline in each mode), fonts and sizes,
layout groups, columns, empty paragraphs, a last paragraph with or without
its break, and headers, footers and notes (empty ones too, several
paragraphs, a page break inside) at the start or in the middle of a
paragraph.  Every group is whole and every region's length is its own, so
that the filter reads each document to its end without a format error.
A few are behind a MacBinary header.  The same seed gives the same
documents.
"""
import random

# Words that the writers must escape or keep as they are.
WORDS = [
    "alpha", "Beta", "gamma", "x", "42", "3.50", "Ms.", "Mr.", "e.g.", "Dr.", "p.", "end.", "it's", "'q'",
    "\"dq\"", "1.", "a)", "-", "--", "a-b", "...", "*star*", "_under_", "<tag>", "&amp", "#hash", "~tilde",
    "x^2", "[link", "{b}", "a|b", "$5", "@at", "back\\slash", "`code`", "bang!", "+plus", "=eq", "%pct",
    ":colon", "(paren)", "a.b", "!", "+", ">", "#", "***", "<!--", "http://x.y", "<a@b.c>", "a*b*c", "No.",
    "Mrs.", "i.e.", "vs.", "(@)", "^[x", "{#id}", "\\(x", "''", "=====", "1)", "A.",
]
# Mac Roman characters given by code (0xE1 groups): quotes, accents, dashes.
CHARACTERS = [0xD2, 0xD3, 0xD4, 0xD5, 0x8E, 0x87, 0xA5, 0xC9, 0xD0, 0xD1, 0xCA, 0xC7, 0xC8, 0xA1, 0x27, 0x22]
# Attribute codes, on and off.
ATTRIBUTES = [(0x9D, 0x9C), (0xB2, 0xB3), (0x94, 0x95), (0x92, 0x93), (0xB4, 0xB5), (0xB6, 0xB7),
              (0xBD, 0xB8), (0xBC, 0xB9)]
FONTS = [0, 2, 3, 20, 21, 22, 99]
SIZES = [9, 10, 12, 14, 18]


def be16(v):
    return bytes([(v >> 8) & 0xFF, v & 0xFF])


def be32(v):
    return v.to_bytes(4, "big")


def header_footer(text, footer):
    return (bytes([0xD1]) + be32(19 + len(text)) + bytes([0x02 if footer else 0]) + bytes(14) + be16(72) +
            be16(72) + text + bytes(4) + bytes([0xD1]))


def note(text):
    return (bytes([0xE2]) + be32(23 + len(text)) + bytes([0]) + be16(1) + bytes(8) + be16(72) + be16(72) +
            bytes(4) + be16(0) + be16(0) + text + bytes(4) + bytes([0xE2]))


def inline(rng, in_region):
    """One piece of a paragraph."""
    r = rng.random()
    if r < 0.40:
        return rng.choice(WORDS).encode("ascii")
    if r < 0.55:
        return rng.choice([b" ", b" ", b"  ", b"\t", b"\x09\x09", b"   "])
    if r < 0.72:
        on, off = rng.choice(ATTRIBUTES)
        return bytes([rng.choice([on, on, off])])
    if r < 0.76:
        return bytes([0xE1, rng.choice(CHARACTERS), 0xE1])
    if r < 0.82:
        return rng.choice([b"\xac", b"\xa0", b"\x8f", b"\x0c", b"\xeb\xe1\xeb", b"\xeb\xe0\xeb", b"\x89"])
    if r < 0.86:
        return bytes([0xDA, 0, rng.randrange(4), 0xDA])
    if r < 0.90:
        return bytes([0xCB, 0, 0, 0, rng.choice(FONTS), 0xCB])
    if r < 0.93:
        return bytes([0xF4, 0, rng.choice(SIZES), 0xF4])
    if r < 0.95 and not in_region:
        return rng.choice([bytes([0xFB, 0, rng.randrange(4), 0xFB]), bytes([0xCC, 0, 0]) + be16(36) + b"\xcc",
                           bytes([0xC9]) + be32(8) + b"\xff\x01\x00\x48\x02\x00\x90\xff" + bytes(4) + b"\xc9"])
    return rng.choice(WORDS).encode("ascii")


def paragraph(rng, in_region):
    return b"".join(inline(rng, in_region) for _ in range(rng.randrange(0, 9)))


def region_text(rng):
    if rng.random() < 0.08:
        return bytes(rng.choice(ATTRIBUTES))  # formatting alone: an empty region
    paras = [paragraph(rng, True) for _ in range(rng.choice([0, 1, 1, 1, 2, 3]))]
    text = b"\n".join(paras)
    if paras and rng.random() < 0.3:
        text += b"\n"
    return text


def document(rng):
    out = bytearray()
    paras = rng.randrange(1, 8)
    columns = False
    for i in range(paras):
        if rng.random() < 0.15:
            out += header_footer(region_text(rng), rng.random() < 0.5)
        out += paragraph(rng, False)
        if rng.random() < 0.3:
            out += note(region_text(rng))
            out += paragraph(rng, False)
        if rng.random() < 0.1:
            out += header_footer(region_text(rng), rng.random() < 0.5)
            out += paragraph(rng, False)
        if rng.random() < 0.05 and not columns:
            out += bytes([0xF3]) + bytes(97) + bytes([2]) + bytes(97)
            out += b"\x87"
            columns = True
        last = i == paras - 1
        if columns and rng.random() < 0.5:
            out += b"\x8c"
        elif not last or rng.random() < 0.5:
            out += b"\n"
        if last and rng.random() < 0.2:
            on, off = rng.choice(ATTRIBUTES)  # formatting alone after the last break
            out += bytes([on, off])
    if columns:
        out += b"\x88"
    return bytes(out)


def macbinary(data):
    """The document behind a 128-byte MacBinary header (version I)."""
    header = bytearray(128)
    header[1] = 8
    header[2:10] = b"Document"
    header[83:87] = be32(len(data))
    return bytes(header) + data


def documents(count, seed):
    rng = random.Random(seed)
    out = []
    for i in range(count):
        d = document(rng)
        out.append((f"generated-{i:03d}", macbinary(d) if rng.random() < 0.05 else d))
    return out
