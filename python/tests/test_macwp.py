"""The Python module against the macwp command: the same bytes for every
source kind, events equal to `macwp events`, slices equal to
`--paragraphs`, threads equal to sequential calls, and errors as the
exceptions they say.  MACWP_COMMAND names the built command."""
import io
import json
import os
import pydoc
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import macwp

ROOT = Path(__file__).resolve().parents[2]
SAMPLES = ROOT / "samples"
COMMAND = os.environ.get("MACWP_COMMAND", str(ROOT / "build" / "bin" / "macwp"))
NAMES = ["letter", "table", "memo"]


def command(*args, stdin=None):
    done = subprocess.run([COMMAND, *map(str, args)], capture_output=True, input=stdin)
    return done.returncode, done.stdout, done.stderr


def document(paragraphs):
    """A document of `paragraphs` paragraphs with bold words and notes."""
    out = bytearray()
    for i in range(paragraphs):
        out += b"para %d " % i
        if i % 7 == 3:
            out += b"\x9dbold\x9c "
        if i % 11 == 5:
            note = b"note %d" % i
            length = 23 + len(note)
            out += b"\xe2" + length.to_bytes(4, "big") + bytes(23) + note + bytes(4) + b"\xe2"
        out += b"\x0a"
    return bytes(out)


@pytest.mark.parametrize("name", NAMES)
def test_samples_equal_the_command_byte_for_byte(name):
    doc = SAMPLES / f"{name}.wp"
    for fmt, fn in (("text", macwp.text), ("html", macwp.html)):
        rc, out, err = command(fmt, doc)
        assert rc == 0, err
        assert fn(doc).encode("utf-8") == out
    rc, out, _ = command("html", "--body-only", doc)
    assert macwp.html(doc, body_only=True).encode("utf-8") == out
    rc, out, _ = command("events", doc)
    assert list(macwp.events(doc)) == [json.loads(line) for line in out.splitlines()]


def test_every_source_kind_gives_the_same(tmp_path):
    doc = SAMPLES / "letter.wp"
    data = doc.read_bytes()
    expected = macwp.text(str(doc))

    class Unseekable(io.RawIOBase):
        def __init__(self, data):
            self._data = io.BytesIO(data)

        def readable(self):
            return True

        def readinto(self, b):
            return self._data.readinto(b)

    with open(doc, "rb") as f:
        from_file = macwp.text(f)
    for src in (doc, str(doc), data, bytearray(data), memoryview(data), io.BytesIO(data), Unseekable(data)):
        assert macwp.text(src) == expected, type(src)
    assert from_file == expected
    # A file object read from the middle starts where it stands.
    shifted = io.BytesIO(b"JUNK" + data)
    shifted.seek(4)
    assert macwp.text(shifted) == expected
    assert list(macwp.events(io.BytesIO(data))) == list(macwp.events(doc))


def test_convert_writes_what_the_command_writes(tmp_path):
    doc = SAMPLES / "table.wp"
    assert macwp.markdown(doc).encode("utf-8") == command("md", doc)[1]
    # Every format of the command's table, and nothing else.
    names = [f["name"] for f in macwp.formats()]
    assert {"text", "html", "events", "md", "docx", "odt", "pdf"} <= set(names)
    for f in macwp.formats():
        dest = tmp_path / f"out{f['extension']}"
        assert macwp.convert(doc, f["name"], dest) == []
        assert dest.read_bytes() == command(f["name"], doc)[1]
        assert command("convert", "--help")[0] == 0
    rc, _, err = command("convert", "--to", "no-such-format", "-o", tmp_path / "out", doc)
    assert rc == 2 and b"no-such-format" in err
    with pytest.raises(ValueError):
        macwp.convert(doc, "no-such-format", tmp_path / "x.out")


def test_slices_equal_paragraph_ranges(tmp_path):
    path = tmp_path / "long.wp"
    path.write_bytes(document(300))
    doc = macwp.Document(path)
    rc, whole, _ = command("text", path)
    assert len(doc) == 301  # the last paragraph runs to the end, empty here
    assert doc[:] == whole.decode("utf-8")
    for a, b in ((0, 1), (5, 9), (100, 140), (290, 301), (17, 17)):
        expected = command("text", path, "--paragraphs", f"{a + 1}-{b}")[1].decode() if a < b else ""
        assert doc[a:b] == expected, (a, b)
        assert doc.paragraphs(a, b) == expected
    assert doc[-2] == command("text", path, "--paragraphs", "300")[1].decode()
    with pytest.raises(IndexError):
        doc[301]
    # An index written by the command serves as well as one built here.
    index = tmp_path / "long.idx"
    assert command("index", path, "-o", index)[0] == 0
    assert macwp.Document(path, index=index)[200:210] == doc[200:210]
    saved = tmp_path / "saved.idx"
    doc.save_index(saved)
    assert macwp.Document(path, index=saved)[250:260] == doc[250:260]


def test_threads_give_what_sequential_calls_give(tmp_path):
    sources = [document(200 + 37 * i) for i in range(8)]
    expected = [macwp.text(s) for s in sources]
    results = [None] * len(sources)

    def work(i):
        for _ in range(5):
            results[i] = macwp.text(sources[i])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(sources))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected


def test_errors_are_the_exceptions_they_say(tmp_path):
    damaged = b"one\xfb\x00\x01\x00two"
    assert macwp.text(damaged) == "onetwo\n"
    with pytest.raises(macwp.FormatError) as e:
        macwp.text(damaged, strict=True)
    assert e.value.position == 6
    assert "format error at byte 6" in str(e.value)
    with pytest.raises(macwp.FormatError):
        list(macwp.events(damaged, strict=True))
    dest = tmp_path / "never.txt"
    with pytest.raises(macwp.FormatError):
        macwp.convert(damaged, "text", dest, strict=True)
    assert not dest.exists()
    with pytest.raises(FileNotFoundError):
        macwp.text(tmp_path / "missing.wp")
    with pytest.raises(IsADirectoryError):
        macwp.text(tmp_path)
    with pytest.raises(TypeError):
        macwp.text(42)
    # A library that is not the filter.
    probe = ("import macwp\n"
             "try:\n    macwp.text(b'x')\n"
             "except macwp.FilterError as e:\n    print('refused:', e)\n")
    env = dict(os.environ, MACWP_FILTER=str(tmp_path / "missing.so"))
    done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, env=env)
    assert "refused:" in done.stdout and "no such file" in done.stdout, done.stdout + done.stderr


def test_identify_and_info_equal_the_command(tmp_path):
    for name in NAMES:
        doc = SAMPLES / f"{name}.wp"
        rc, out, _ = command("identify", "--json", doc)
        assert macwp.identify(str(doc)) == json.loads(out)
        rc, out, _ = command("info", "--json", doc)
        assert macwp.info(str(doc)) == json.loads(out)
    picture = tmp_path / "picture.png"
    picture.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8)
    assert macwp.identify(picture)["verdict"] == "not-document"
    assert macwp.identify(picture.read_bytes())["verdict"] == "not-document"
    assert macwp.identify(b"Just plain words.\n" * 20)["verdict"] == "plain-text"


def test_help_reads_well():
    page = pydoc.render_doc(macwp, renderer=pydoc.plaintext)
    for name in ("text(", "html(", "events(", "convert(", "Document", "FormatError", "FilterError"):
        assert name in page
    assert macwp.text.__doc__ and macwp.Document.__doc__


def pdf_fonts(path):
    """pdffonts' rows: (name, embedded)."""
    done = subprocess.run(["pdffonts", str(path)], capture_output=True, text=True, check=True)
    rows = done.stdout.splitlines()[2:]  # past the heading and its rule
    # name type encoding emb sub uni object ID: "emb" is the fourth column
    # from the right (object, ID and generation come last).
    return [(row.split()[0], row.split()[-5]) for row in rows]


def pdf_title(source):
    """pdfinfo's Title of a file, or of bytes read from standard input."""
    args = ["pdfinfo", "-"] if isinstance(source, bytes) else ["pdfinfo", str(source)]
    done = subprocess.run(args, input=source if isinstance(source, bytes) else None, capture_output=True, check=True)
    for line in done.stdout.decode("utf-8").splitlines():
        if line.startswith("Title:"):
            return line.split(":", 1)[1].strip()
    return None


def pdfa_identification(path):
    """The XMP's pdfaid part and conformance as pdfinfo reads them, and
    whether qpdf finds an /OutputIntents array in the catalogue."""
    meta = subprocess.run(["pdfinfo", "-meta", str(path)], capture_output=True, text=True, check=True).stdout
    part = meta.split("<pdfaid:part>")[1].split("<")[0] if "<pdfaid:part>" in meta else None
    conformance = meta.split("<pdfaid:conformance>")[1].split("<")[0] if "<pdfaid:conformance>" in meta else None
    qpdf = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", str(path)], capture_output=True,
                                     text=True, check=True).stdout)
    objects = qpdf["qpdf"][1]
    root = objects["trailer"]["value"]["/Root"]
    catalogue = objects["obj:" + root]["value"]
    intents = catalogue.get("/OutputIntents")
    return part, conformance, intents


@pytest.mark.parametrize("name", NAMES)
def test_pdfa_is_what_the_command_writes(name, tmp_path):
    doc = SAMPLES / f"{name}.wp"
    dest = tmp_path / f"{name}.pdf"
    assert macwp.convert(doc, "pdf", dest, pdfa=True) == []
    rc, out, err = command("pdf", "--pdfa", doc, "-o", "-")
    assert rc == 0, err
    # The same title on both paths (the file's name), so the same bytes.
    assert dest.read_bytes() == out
    fonts = pdf_fonts(dest)
    assert fonts and all(emb == "yes" for _, emb in fonts), fonts
    part, conformance, intents = pdfa_identification(dest)
    assert (part, conformance) == ("1", "B")
    assert intents is not None and len(intents) == 1
    # The title is the MacBinary name where the header gives one, else the
    # source's: "bytes" from Python, "stdin" from the command's standard
    # input; with a MacBinary name the two are the same bytes.
    data = doc.read_bytes()
    from_bytes = tmp_path / f"{name}.bytes.pdf"
    macwp.convert(data, "pdf", from_bytes, pdfa=True)
    rc, from_stdin, err = command("pdf", "--pdfa", "-", stdin=data)
    assert rc == 0, err
    mac = macwp.info(doc)["macBinary"]
    if mac:
        assert pdf_title(dest) == mac["name"]
        assert from_bytes.read_bytes() == from_stdin == out
    else:
        assert (pdf_title(dest), pdf_title(from_bytes), pdf_title(from_stdin)) == (f"{name}.wp", "bytes", "stdin")
    # Without pdfa, the plain PDF: the standard fonts, not embedded, and no
    # PDF/A identification.
    plain = tmp_path / f"{name}.plain.pdf"
    macwp.convert(doc, "pdf", plain)
    assert plain.read_bytes() == command("pdf", doc, "-o", "-")[1]
    assert all(emb == "no" for _, emb in pdf_fonts(plain))
    assert pdfa_identification(plain) == (None, None, None)


def test_pdfa_goes_with_pdf_alone(tmp_path):
    doc = SAMPLES / "memo.wp"
    for fmt in ("html", "text", "docx"):
        dest = tmp_path / f"out.{fmt}"
        with pytest.raises(ValueError, match=r'pdfa=True writes PDF/A.*"pdf", not "%s"' % fmt):
            macwp.convert(doc, fmt, dest, pdfa=True)
        assert not dest.exists()
    with pytest.raises(ValueError, match="pdfa=True"):
        list(macwp.convert_many([doc], "html", tmp_path / "batch", pdfa=True))
    with pytest.raises(ValueError, match="pdfa=True"):
        macwp.convert_task(doc, "html", tmp_path / "task", "memo.wp", pdfa=True)
    assert not (tmp_path / "batch").exists() and not (tmp_path / "task").exists()
    # As the command refuses it.
    rc, _, err = command("convert", "--to", "html", "--pdfa", "-o", tmp_path / "cmd", doc)
    assert rc == 2 and b"--pdfa" in err


def test_pdfa_batches_say_so_in_their_manifest(tmp_path):
    inputs = tmp_path / "in"
    inputs.mkdir()
    for name in NAMES:
        (inputs / f"{name}.wp").write_bytes((SAMPLES / f"{name}.wp").read_bytes())
    manifest = tmp_path / "out" / "manifest.jsonl"

    def header():
        return json.loads(manifest.read_text().splitlines()[0])["options"]

    records = list(macwp.convert_many([inputs], "pdf", tmp_path / "out", jobs=2, pdfa=True, manifest=manifest))
    assert {r["verdict"] for r in records} == {"converted"} and len(records) == 3
    assert header()["pdfa"] is True
    for name in NAMES:
        assert (tmp_path / "out" / f"{name}.pdf").read_bytes() == command("pdf", "--pdfa", SAMPLES / f"{name}.wp")[1]
    # The command's manifest of the same batch has the same options but for
    # the output folder.
    rc, _, err = command("convert", "--to", "pdf", "--pdfa", "-j", "2", "-o", tmp_path / "cmd", inputs,
                         "--manifest", tmp_path / "cmd.jsonl")
    assert rc == 0, err
    theirs = json.loads((tmp_path / "cmd.jsonl").read_text().splitlines()[0])["options"]
    assert {k: v for k, v in theirs.items() if k != "output"} == {k: v for k, v in header().items() if k != "output"}
    # Plain PDF into the same folder: false, and every PDF made again.
    again = list(macwp.convert_many([inputs], "pdf", tmp_path / "out", manifest=manifest))
    assert header()["pdfa"] is False
    assert {r["verdict"] for r in again} == {"converted"}
    assert all(emb == "no" for _, emb in pdf_fonts(tmp_path / "out" / "memo.pdf"))
    # One document of a batch, for a cluster.
    record = macwp.convert_task(inputs / "memo.wp", "pdf", tmp_path / "task", "memo.wp", pdfa=True)
    assert record["verdict"] == "converted"
    assert (tmp_path / "task" / "memo.pdf").read_bytes() == (tmp_path / "cmd" / "memo.pdf").read_bytes()
