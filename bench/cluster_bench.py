"""Documents a second through a Dask cluster of two workers (a scheduler
and two single-threaded workers, separate processes on 127.0.0.1) against
`macwp convert -j 2` on the same folder and the same machine, side by side,
in alternating rounds.

    ENV/bin/python bench/cluster_bench.py MACWP_COMMAND [DOCUMENTS] [ROUNDS]

ENV is an environment where the macwp package is installed (see
scripts/python-test.sh); the tests' folder maker makes the documents."""
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python" / "tests"))
import macwp  # noqa: E402
from test_cluster import Cluster, convert_on, make_folder  # noqa: E402


def main():
    command = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    tmp = Path(tempfile.mkdtemp())
    try:
        inputs = tmp / "in"
        make_folder(inputs, count, lines=20)
        total = count + 2
        cluster = Cluster(tmp)
        local, remote = [], []
        try:
            convert_on(cluster, inputs, tmp / "warm", "html")  # each worker loads its filter once
            for _ in range(rounds):
                shutil.rmtree(tmp / "a", ignore_errors=True)
                t = time.perf_counter()
                subprocess.run([command, "convert", "--to", "html", "-j", "2", "-o", str(tmp / "a"), str(inputs)],
                               capture_output=True)
                local.append(total / (time.perf_counter() - t))
                shutil.rmtree(tmp / "b", ignore_errors=True)
                t = time.perf_counter()
                convert_on(cluster, inputs, tmp / "b", "html")
                remote.append(total / (time.perf_counter() - t))
        finally:
            cluster.close()
        print(f"{total} documents, {rounds} alternating rounds, median documents a second:")
        print(f"  macwp convert -j 2:          {statistics.median(local):8.0f}")
        print(f"  Dask, 2 workers x 1 thread:  {statistics.median(remote):8.0f}")
        print(f"  cluster / local:             {statistics.median(remote) / statistics.median(local):8.2f}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
