"""Mac WordPerfect 1.0 documents for Python pipelines.

The writers of the ``macwp`` command, over the same filter library,
without a Python call per character::

    import macwp
    text = macwp.text("letter.wp")              # str
    page = macwp.html(b"...document bytes...")   # a standalone HTML page
    for event in macwp.events(open("letter.wp", "rb")):
        print(event["routine"], event["args"])
    doc = macwp.Document("big.wp")
    len(doc), doc[0], doc[10:20]                # paragraphs, through an index

A source is a path (``str`` or ``os.PathLike``), ``bytes`` (or
``bytearray``, ``memoryview``), or a binary file object.  The GIL is
released while a path or bytes is decoded, so calls in threads run in
parallel; a file object is read under the GIL.

Errors: :class:`FormatError` for damaged input when ``strict=True``
(otherwise a damaged document converts as far as it can be read),
:class:`FilterError` when the filter library is missing or unfit,
``OSError`` subclasses (``FileNotFoundError``, ``IsADirectoryError``,
``PermissionError``) for files, and ``OSError`` naming the package to
install when ``pdfa=True`` finds its fonts or colour profile missing.
"""
from __future__ import annotations

import errno
import io
import json
import os
import stat
from typing import Any, BinaryIO, Dict, Iterable, Iterator, List, Optional, Union

__all__ = ["text", "html", "markdown", "convert", "convert_many", "convert_task", "formats", "events", "identify", "info", "Document",
           "FormatError", "FilterError", "Source"]

Source = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, BinaryIO]


class FilterError(RuntimeError):
    """The filter library is missing, or is not the macwp filter."""


class FormatError(ValueError):
    """Damaged input, with strict=True.

    ``position`` is the byte that failed its test (for a group cut off by
    the end of the data, the document's size); ``message`` says so in
    words, as ``macwp`` does.
    """

    def __init__(self, message: str, position: int):
        super().__init__(message)
        self.message = message
        self.position = position


try:
    from . import _macwp
except ImportError as e:  # pragma: no cover - a broken installation
    raise FilterError(f"the native part of macwp cannot be loaded: {e}") from e

_HERE = os.path.dirname(os.path.abspath(__file__))
_FILTER = os.environ.get("MACWP_FILTER", os.path.join(_HERE, "libmacwp.so"))


def _filter() -> None:
    try:
        _macwp.load_filter(_FILTER)
    except _macwp.FilterError as e:
        raise FilterError(str(e)) from None


def _source(src: Source) -> tuple:
    """(kind, value, title) for the native part."""
    if isinstance(src, (bytes, bytearray, memoryview)):
        return "bytes", bytes(src), "bytes"
    if isinstance(src, (str, os.PathLike)):
        path = os.fspath(src)
        if isinstance(path, bytes):
            path = os.fsdecode(path)
        st = os.stat(path)  # FileNotFoundError, PermissionError
        if stat.S_ISDIR(st.st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        if not stat.S_ISREG(st.st_mode):
            raise OSError(errno.EINVAL, "not a regular file (a pipe or a device)", path)
        if not os.access(path, os.R_OK):
            raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), path)
        return "path", path, os.path.basename(path)
    if hasattr(src, "read"):
        seekable = getattr(src, "seekable", None)
        if seekable is not None and seekable():
            return "file", src, os.path.basename(str(getattr(src, "name", "document")))
        return "bytes", bytes(src.read()), os.path.basename(str(getattr(src, "name", "document")))
    raise TypeError(f"a source is a path, bytes or a binary file object, not {type(src).__name__}")


def _raise_first(errors: List[str], positions: List[int]) -> None:
    if errors:
        raise FormatError(errors[0], positions[0])


def _convert(src: Source, to: str, body_only: bool, strict: bool) -> str:
    _filter()
    kind, value, title = _source(src)
    out, errors, positions = _macwp.convert(kind, value, to, body_only, strict, title)
    if strict:
        _raise_first(errors, positions)
    return out


def text(src: Source, *, body_only: bool = False, strict: bool = False) -> str:
    """The document as text, as ``macwp text`` writes it."""
    return _convert(src, "text", body_only, strict)


def html(src: Source, body_only: bool = False, *, strict: bool = False) -> str:
    """The document as one standalone HTML page, as ``macwp html`` writes it."""
    return _convert(src, "html", body_only, strict)


def markdown(src: Source, *, body_only: bool = False, strict: bool = False) -> str:
    """The document as Markdown, as ``macwp md`` writes it."""
    return _convert(src, "md", body_only, strict)


def convert_many(inputs: Iterable[Union[str, "os.PathLike[str]"]], to: str,
                 dest: Union[str, "os.PathLike[str]"], *, jobs: Optional[int] = None, force: bool = False,
                 strict: bool = False, body_only: bool = False, pdfa: bool = False,
                 manifest: Optional[Union[str, "os.PathLike[str]"]] = None) -> Iterator[dict]:
    """Converts files and folders into the folder ``dest`` as ``macwp
    convert`` does (with ``jobs`` threads, by default one per processor),
    and yields one dict per document: the record ``macwp convert
    --manifest`` writes for it (input, relative, input_size, input_sha256,
    verdict, reason, output, output_size, output_sha256, format_errors,
    first_error, macbinary, seconds).  With ``manifest``, the manifest is
    written there too, and an earlier one there keeps what it records
    unchanged, as the command does.  ``pdfa=True`` (with ``to="pdf"``)
    writes PDF/A-1b, as ``macwp convert --to pdf --pdfa`` does, and the
    manifest's options say so."""
    _filter()
    paths = [os.fspath(p) for p in inputs]
    records, *_ = _macwp.convert_many(paths, to, os.fspath(dest), jobs or (os.cpu_count() or 1), force, strict,
                                      body_only, pdfa, os.fspath(manifest) if manifest is not None else "")
    for line in records:
        yield json.loads(line)


def convert_task(src: Union[str, "os.PathLike[str]", bytes], to: str, dest: Union[str, "os.PathLike[str]"],
                 relative: Optional[str] = None, *, name: Optional[str] = None, strict: bool = False,
                 body_only: bool = False, pdfa: bool = False) -> dict:
    """Converts one document of a batch, for a task on a cluster: ``src`` is
    a path or the document's bytes, ``relative`` its path below the input
    folder (by default its file name), and the output lands where
    ``macwp convert -o dest`` puts it (``relative`` with the format's
    extension), replaced if it is there.  Returns the document's manifest
    record, the dict ``convert_many`` yields for it (``pdfa=True``: a
    PDF/A-1b, as in ``convert_many``).  A plain function of
    plain arguments, so that it pickles; each process loads its filter once,
    on its first call."""
    _filter()
    if isinstance(src, (bytes, bytearray, memoryview)):
        kind, value = "bytes", bytes(src)
        input_name = name if name is not None else (relative or "<bytes>")
    else:
        kind, value = "path", os.fspath(src)
        input_name = name if name is not None else value
    if relative is None:
        relative = os.path.basename(input_name)
    return json.loads(_macwp.convert_task(kind, value, input_name, relative, to, os.fspath(dest), strict,
                                          body_only, pdfa))


def formats() -> List[dict]:
    """The formats this build writes, in the command's order: one dict each
    with "name" (what ``to`` takes), "extension", "binary" (bytes rather
    than text), "batch" (``macwp convert --to`` takes it), "media_type",
    "summary" and "leaves_out" (what of a document the format cannot
    express)."""
    return list(_macwp.formats())


def convert(src: Source, to: str, dest: Union[str, "os.PathLike[str]"], *, body_only: bool = False,
            strict: bool = False, pdfa: bool = False) -> List[str]:
    """Writes the document in format ``to`` (any name of ``formats()``) to the
    file ``dest``, whole or not at all.  Returns the format errors met,
    as messages (with strict=True the first raises FormatError and nothing
    is written).

    ``pdfa=True`` writes PDF/A-1b for archives, as ``macwp pdf --pdfa``
    does (the fonts of fonts-urw-base35 embedded, an sRGB output intent
    from icc-profiles-free); it goes with ``to="pdf"`` alone (another
    format raises ValueError), and raises OSError naming the package when
    the fonts or the profile are missing.  The PDF's title is the path's
    file name (``"bytes"`` for bytes, a file object's name), unless the
    document's MacBinary header names it."""
    _filter()
    kind, value, title = _source(src)
    errors, positions = _macwp.convert_to(kind, value, to, os.fspath(dest), body_only, pdfa, strict, title)
    if strict:
        _raise_first(errors, positions)
    return list(errors)


def _event(routine: int, args: List[int]) -> Dict[str, Any]:
    names = _ROUTINES.get(routine)
    if routine == 4:
        args = [dict(zip(("stopKind", "alignChar", "leaderChar", "position"), args))]
    return {"routine": names or f"Routine{routine}", "number": routine, "args": args}


_ROUTINES = {1: "EmitChar", 2: "EmitSpecial", 3: "EmitFontSize", 4: "EmitTabStop", 5: "EmitBreak",
             18: "EmitSectionKind", 20: "EmitFormatError", 31: "EmitFontId", 33: "EmitLineSpacing",
             49: "EmitRegionStart", 50: "EmitRegionEnd", 99: "EmitProperty"}


def events(src: Source, *, strict: bool = False) -> Iterator[Dict[str, Any]]:
    """Every output call of the filter, one dict per call, equal to the
    JSON objects of ``macwp events``: ``{"routine": "EmitChar",
    "number": 1, "args": [65]}``.  Streamed in chunks: memory stays flat
    however long the document."""
    _filter()
    kind, value, _ = _source(src)
    stream = _macwp.EventStream(kind, value, strict)
    try:
        while True:
            try:
                chunk = stream.next()
            except _macwp.NativeFormatError as e:
                message, position = e.args
                raise FormatError(message, position) from None
            if chunk is None:
                return
            for routine, args in chunk:
                yield _event(routine, args)
    finally:
        stream.stop()


def identify(src: Source) -> Dict[str, Any]:
    """Whether the source is a Mac WordPerfect 1.0 document, and the
    evidence: the object ``macwp identify --json`` writes for it
    (``verdict`` is "document", "probably-document", "plain-text" or
    "not-document")."""
    _filter()
    kind, value, _ = _source(src)
    return json.loads(_macwp.identify(kind, value))


def info(src: Source) -> Dict[str, Any]:
    """What the document holds: the object ``macwp info --json FILE``
    writes (size, MacBinary fields, paragraphs, words, fonts, attributes,
    regions, format errors...)."""
    _filter()
    kind, value, _ = _source(src)
    return json.loads(_macwp.info(kind, value))


class Document:
    """A document file with random access to its paragraphs.

    ``len(doc)`` is the number of paragraphs; ``doc[i]`` the text of
    paragraph ``i`` (from 0); ``doc[a:b]`` and ``doc.paragraphs(a, b)`` the
    text of paragraphs ``a`` to ``b - 1``, exactly as ``macwp text
    --paragraphs A-B`` prints it (A = a + 1, B = b).  A checkpoint index is
    built on first use, or loaded from ``index`` (a file written by ``macwp
    index`` or :meth:`save_index`); a late slice then costs what its range
    costs.
    """

    def __init__(self, path: Union[str, "os.PathLike[str]"], index: Optional[Union[str, "os.PathLike[str]"]] = None):
        _filter()
        kind, value, _ = _source(path)
        if kind != "path":
            raise TypeError("a Document is opened from a path")
        self._path = value
        self._index_path = os.fspath(index) if index is not None else None
        self._native: Optional[Any] = None

    def _doc(self) -> Any:
        if self._native is None:
            self._native = _macwp.Document(self._path, self._index_path)
        return self._native

    def __len__(self) -> int:
        return int(self._doc().paragraphs())

    def paragraphs(self, start: int = 0, stop: Optional[int] = None) -> str:
        """The text of paragraphs start to stop - 1 (from 0)."""
        count = len(self)
        start, stop, _ = slice(start, stop).indices(count)
        if start >= stop:
            return ""
        return self._doc().text(start + 1, stop).decode("utf-8")

    def __getitem__(self, key: Union[int, slice]) -> str:
        if isinstance(key, slice):
            if key.step not in (None, 1):
                raise ValueError("paragraph slices take no step")
            return self.paragraphs(key.start or 0, key.stop)
        count = len(self)
        if key < 0:
            key += count
        if not 0 <= key < count:
            raise IndexError("paragraph index out of range")
        return self.paragraphs(key, key + 1)

    def save_index(self, path: Union[str, "os.PathLike[str]"]) -> None:
        """Writes the document's index, as ``macwp index`` does."""
        with open(os.fspath(path), "wb") as f:
            f.write(self._doc().index_text())

    def __repr__(self) -> str:
        return f"macwp.Document({self._path!r})"
