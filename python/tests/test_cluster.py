"""The same batch on a cluster, as users run it: a real Dask scheduler and
two workers, each its own process on 127.0.0.1, convert a folder through
macwp.convert_task; the outputs equal a local `macwp convert` of the same
folder byte for byte, the records equal its manifest's (paths taken
relative to the input and output folders, sorted by input, the time fields
and the first line set aside), and a worker killed mid-batch loses no
document.  convert_many gives the manifest's records in process."""
import json
import os
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import pytest

import macwp

distributed = pytest.importorskip("distributed")

COMMAND = os.environ.get("MACWP_COMMAND", str(Path(__file__).resolve().parents[2] / "build" / "bin" / "macwp"))


def make_folder(root: Path, count: int, lines: int = 3) -> None:
    """Documents with bold runs, notes and headers, some in a subfolder, one
    damaged and one behind a MacBinary header."""
    for i in range(count):
        body = bytearray()
        for k in range(lines):
            body += b"Document %d, paragraph %d " % (i, k)
            if k % 3 == 1:
                body += b"\x9dbold\x9c "
            if k % 5 == 2:
                note = b"note %d" % k
                body += b"\xe2" + (23 + len(note)).to_bytes(4, "big") + bytes(23) + note + bytes(4) + b"\xe2"
            body += b"\x0a"
        path = root / ("sub" if i % 4 == 3 else "") / f"doc{i:03d}.wp"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(bytes(body))
    # A 0xFB group whose closing byte is wrong.
    (root / "damaged.wp").write_bytes(b"one\xfb\x01\x00\x00two\x0a")
    data = b"behind a header\x0a"
    header = bytearray(128)
    header[1] = 3
    header[2:5] = b"Mac"
    header[83:87] = len(data).to_bytes(4, "big")
    (root / "mac.wp").write_bytes(bytes(header) + data)


def documents(root: Path):
    return sorted(p for p in root.rglob("*.wp"))


def normalised(record: dict, inputs: Path, outputs: Path) -> dict:
    r = dict(record)
    r.pop("seconds")
    r["input"] = os.path.relpath(r["input"], inputs)
    if r["output"] is not None:
        r["output"] = os.path.relpath(r["output"], outputs)
    return r


def manifest_records(path: Path, inputs: Path, outputs: Path):
    lines = [json.loads(line) for line in path.read_text().splitlines()]
    assert lines[0]["manifest"] == 1
    return sorted((normalised(r, inputs, outputs) for r in lines[1:]), key=lambda r: r["input"])


def output_files(root: Path):
    """The outputs below root (not the manifest, not a writer's temporary)."""
    return {str(p.relative_to(root)): p.read_bytes() for p in root.rglob("*")
            if p.is_file() and p.suffix != ".jsonl" and not p.name.startswith(".macwp-")}


def temporaries(root: Path):
    """The pids in the names of the writers' temporaries below root (.macwp-PID-LETTERS)."""
    return {int(p.name.split("-")[1]) for p in root.rglob(".macwp-*")}


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Cluster:
    """A scheduler and two workers, separate processes, on 127.0.0.1."""

    def __init__(self, tmp: Path):
        self.file = tmp / "scheduler.json"
        env = dict(os.environ, DASK_DISTRIBUTED__WORKER__DAEMON="False")
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
             "--port", str(free_port()), "--no-dashboard", "--scheduler-file", str(self.file)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.time() + 60
        while not self.file.exists():
            assert time.time() < deadline, "the scheduler did not start"
            time.sleep(0.1)
        self.workers = [
            subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(self.file),
                 "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny", "--no-dashboard"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            for _ in range(2)]
        self.client = distributed.Client(scheduler_file=str(self.file), timeout=60)
        self.client.wait_for_workers(2, timeout=60)

    def close(self):
        self.client.close()
        for p in self.workers + [self.scheduler]:
            if p.poll() is None:
                p.terminate()
        for p in self.workers + [self.scheduler]:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()


@pytest.fixture
def cluster(tmp_path):
    c = Cluster(tmp_path)
    yield c
    c.close()


def convert_on(cluster: Cluster, inputs: Path, dest: Path, to: str, kill_after: int = -1):
    docs = documents(inputs)
    futures = cluster.client.map(macwp.convert_task, [str(d) for d in docs], [to] * len(docs),
                                 [str(dest)] * len(docs), [str(d.relative_to(inputs)) for d in docs],
                                 pure=False, retries=2)
    if kill_after >= 0:
        done = 0
        for _ in distributed.as_completed(futures):
            done += 1
            if done == kill_after:
                victim = cluster.workers[0]
                victim.send_signal(signal.SIGKILL)
                victim.wait()
                break
    return cluster.client.gather(futures)


def test_a_cluster_converts_what_a_local_batch_converts(cluster, tmp_path):
    inputs, local, remote = tmp_path / "in", tmp_path / "local", tmp_path / "remote"
    make_folder(inputs, 40)
    done = subprocess.run([COMMAND, "convert", "--to", "html", "-j", "2", "-o", str(local), "--manifest",
                           str(local / "manifest.jsonl"), str(inputs)], capture_output=True)
    assert done.returncode == 1, done.stderr  # one document is damaged
    records = convert_on(cluster, inputs, remote, "html")
    # One manifest from the records, as the recipe in docs/cluster.md writes it.
    with open(remote / "manifest.jsonl", "w") as m:
        m.write(json.dumps({"manifest": 1, "macwp": "cluster"}) + "\n")
        for r in records:
            m.write(json.dumps(r) + "\n")
    assert output_files(remote) == output_files(local)
    assert len(output_files(local)) == 42
    assert manifest_records(remote / "manifest.jsonl", inputs, remote) == \
        manifest_records(local / "manifest.jsonl", inputs, local)
    verdicts = {r["relative"]: r["verdict"] for r in records}
    assert verdicts["damaged.wp"] == "damaged" and verdicts["sub/doc003.wp"] == "converted"


def test_a_worker_killed_mid_batch_loses_no_document(cluster, tmp_path):
    inputs, local, remote = tmp_path / "in", tmp_path / "local", tmp_path / "remote"
    make_folder(inputs, 120, lines=400)
    subprocess.run([COMMAND, "convert", "--to", "text", "-o", str(local), str(inputs)], capture_output=True)
    records = convert_on(cluster, inputs, remote, "text", kill_after=10)
    assert cluster.workers[0].poll() is not None  # it is gone
    assert sorted(r["relative"] for r in records) == sorted(str(d.relative_to(inputs)) for d in documents(inputs))
    assert output_files(remote) == output_files(local)
    # A temporary the killed worker was writing may stay (a later run writing
    # that folder removes it); none of a live process.
    assert temporaries(remote) <= {cluster.workers[0].pid}
    assert temporaries(local) == set()


def test_convert_many_yields_the_manifest_records(tmp_path):
    inputs = tmp_path / "in"
    make_folder(inputs, 9)
    records = list(macwp.convert_many([inputs], "md", tmp_path / "out", jobs=2,
                                      manifest=tmp_path / "out" / "manifest.jsonl"))
    lines = [json.loads(line) for line in (tmp_path / "out" / "manifest.jsonl").read_text().splitlines()[1:]]
    key = lambda r: r["input"]
    strip = lambda rs: sorted(({k: v for k, v in r.items() if k != "seconds"} for r in rs), key=key)
    assert strip(records) == strip(lines)
    assert len(records) == 11
    # The same documents again: every one kept, by the manifest.
    again = list(macwp.convert_many([inputs], "md", tmp_path / "out", manifest=tmp_path / "out" / "manifest.jsonl"))
    assert {r["verdict"] for r in again} == {"kept"}
    with pytest.raises(ValueError):
        list(macwp.convert_many([inputs], "events", tmp_path / "x"))
