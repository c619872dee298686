"""fieldspectrum --live under mpirun with FIELDSPECTRUM_RANKS ranks, following
slab_publisher (SLAB_PUBLISHER) run with as many ranks: each rank publishes
its slab of a lopsided volume or 2-D field with the pattern of its rank and
step (slab_pattern.h, mirrored here), and the profile of each step the
follower writes must be that of the slabs' union at that step
(spectrum_reference.py). A rank that is killed, or that stops publishing
while the others go on, is reported with its step, the last whole step
kept in the CSV. Every wait has a deadline; none is a bare sleep."""
import os
import select
import signal
import subprocess
import time

import numpy as np
import pytest

import mpirun
import spectrum_reference as reference
from test_fieldspectrum import PROFILE, expect_rows, rows_of

PROGRAM = os.environ["FIELDSPECTRUM"]
PUBLISHER = os.environ["SLAB_PUBLISHER"]
RANKS = int(os.environ.get("FIELDSPECTRUM_RANKS", "1")) or 1
DEADLINE = 60
# A rank of an oversubscribed run on a loaded machine may lag the others by
# seconds: where the test is not about a stalled rank, the follower waits
# longer than the test does before it calls one stopped.
PATIENT = ("--stall-timeout", "600")


def share(lines, ranks, rank):
    block = (lines + ranks - 1) // ranks
    first = min(rank * block, lines)
    return first, min(first + block, lines) - first


def pattern_frame(shape, step, ranks=RANKS):
    """The frame (D, H, W) or (H, W) the ranks' slabs make at `step`."""
    cells = int(np.prod(shape))
    line = cells // shape[0]
    frame = np.zeros(cells, dtype=np.float32)
    index = np.arange(cells)
    for r in range(ranks):
        first, count = share(shape[0], ranks, r)
        part = slice(first * line, (first + count) * line)
        frame[part] = r * 100000 + step * 100 + index[part] % 89
    return frame.reshape(shape)


def size_argument(shape):
    return "x".join(str(n) for n in reversed(shape))


def profile_of(frame):
    return reference.shell_profile(frame) if frame.ndim == 3 else reference.radial_profile(frame)


class Producer:
    """slab_publisher under mpirun, its standard input kept open."""

    def __init__(self, name, shape, steps, *options):
        command = mpirun.mpirun_command(RANKS, [PUBLISHER, name, size_argument(shape), str(steps)]
                                        + list(options))
        env = dict(os.environ, OMPI_MCA_pml="ob1", OMPI_MCA_odls_base_sigkill_timeout="0")
        self.name = name
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, bufsize=1, start_new_session=True)
        self.lines = []
        self.pending = ""

    def wait_for(self, start):
        """Until the producer printed a line that starts with `start`.
        Read from the descriptor itself: a buffered reader could hold a
        line that select() then never reports."""
        deadline = time.monotonic() + DEADLINE
        while True:
            for line in self.lines:
                if line.startswith(start):
                    return line
            left = deadline - time.monotonic()
            assert left > 0, "no line %r from the producer: %r" % (start, self.lines)
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                data = os.read(self.process.stdout.fileno(), 65536).decode()
                assert data, "the producer ended before %r: %r %s" % (
                    start, self.lines, self.process.stderr.read())
                self.pending += data
                *whole, self.pending = self.pending.split("\n")
                self.lines += whole

    def say(self, text):
        self.process.stdin.write(text)
        self.process.stdin.flush()

    def finish(self):
        """Closes its input and waits for it to end; its status."""
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            raise AssertionError("the producer did not end")
        finally:
            self.process.stdout.close()
            self.process.stderr.close()
            segment = "/dev/shm/fieldviewer-%d-%s" % (os.geteuid(), self.name)
            if os.path.exists(segment):
                os.unlink(segment)  # a killed producer leaves its segment


class Follower:
    """fieldspectrum --live under mpirun, in the background."""

    def __init__(self, cwd, *args):
        command = mpirun.mpirun_command(RANKS, [PROGRAM] + list(args))
        env = dict(os.environ, OMPI_MCA_pml="ob1", OMPI_MCA_odls_base_sigkill_timeout="0")
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)

    def still_running(self):
        """Fails with what it said when it has ended already."""
        if self.process.poll() is not None:
            out, err = self.process.communicate()
            raise AssertionError("fieldspectrum --live ended early (%d): %s %s"
                                 % (self.process.returncode, out, err))

    def result(self):
        try:
            out, err = self.process.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            out, err = self.process.communicate()
            raise AssertionError("fieldspectrum --live did not end: %s %s" % (out, err))
        return self.process.returncode, out, err


def wait_for_steps(path, count, follower):
    """Until the CSV holds `count` steps: the file is renamed into place
    whole, so each look sees a whole one."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        if os.path.exists(path) and len({r["frame"] for r in rows_of(path)}) >= count:
            return
        follower.still_running()
        time.sleep(0.02)
    raise AssertionError("%s never held %d steps" % (path, count))


def stream_name(what):
    return "livespectrum-%s-%d-%d" % (what, RANKS, os.getpid())


def expect_steps(path, shape, steps):
    rows = rows_of(path)
    assert sorted({int(r["frame"]) for r in rows}) == steps, path
    for step in steps:
        want = profile_of(pattern_frame(shape, step))
        expect_rows([r for r in rows if r["frame"] == str(step)], want, PROFILE,
                    "%s step %d" % (shape, step))


# (D, H, W) volumes, their depth dividing among none of 2, 3, 4 ranks, one
# of 3 planes (a fourth rank holds none), and a lopsided 2-D field of rows.
@pytest.mark.parametrize("shape,route", [((7, 5, 6), "shared"), ((3, 6, 4), "shared"),
                                         ((9, 6), "shared"), ((7, 5, 6), "gather"),
                                         ((9, 6), "gather")])
def test_the_profile_of_each_step_is_that_of_the_slabs_union(tmp_path, shape, route):
    name = stream_name("each")
    producer = Producer(name, shape, 3, "--route", route, "--pace", "--hold")
    try:
        producer.wait_for("publishing")
        follower = Follower(tmp_path, "--live", name, "--profile", "p.csv", *PATIENT)
        for step in (1, 2, 3):
            producer.say("go\n")
            wait_for_steps(tmp_path / "p.csv", step, follower)
        assert producer.finish() == 0
        status, out, err = follower.result()
    finally:
        producer.finish()
    assert status == 0, out + err
    assert "wrote p.csv (3 steps)" in out
    expect_steps(tmp_path / "p.csv", shape, [1, 2, 3])


def test_a_file_a_step_and_steps_counted(tmp_path):
    name = stream_name("numbered")
    shape = (5, 4, 6)
    producer = Producer(name, shape, 4, "--pace", "--hold")
    try:
        producer.wait_for("publishing")
        follower = Follower(tmp_path, "--live", name, "--profile", "s_%02d.csv", "--steps", "2",
                            *PATIENT)
        for step in (1, 2):
            producer.say("go\n")
            deadline = time.monotonic() + DEADLINE
            while not os.path.exists(tmp_path / ("s_%02d.csv" % step)):
                assert time.monotonic() < deadline, "no file for step %d" % step
                follower.still_running()
                time.sleep(0.02)
        status, out, err = follower.result()  # --steps 2 ends it
    finally:
        producer.finish()
    assert status == 0, out + err
    for step in (1, 2):
        expect_rows(rows_of(tmp_path / ("s_%02d.csv" % step)), profile_of(pattern_frame(shape, step)),
                    PROFILE, "step %d" % step)


def test_a_killed_rank_is_told_and_the_last_whole_step_kept(tmp_path):
    name = stream_name("killed")
    shape = (6, 5, 4)
    dying = RANKS - 1
    producer = Producer(name, shape, 40, "--stop", str(dying), "7", "--die")
    try:
        producer.wait_for("publishing")
        status, out, err = Follower(tmp_path, "--live", name, "--profile", "p.csv",
                                    *PATIENT).result()
    finally:
        producer.finish()
    assert status == 1, out + err
    assert "rank %d stopped publishing at step 7 (its process is gone)" % dying in err, err
    assert "p.csv holds the steps to 7" in err
    rows = rows_of(tmp_path / "p.csv")
    assert max(int(r["frame"]) for r in rows) == 7
    expect_steps(tmp_path / "p.csv", shape, sorted({int(r["frame"]) for r in rows}))


@pytest.mark.skipif(RANKS < 2, reason="a rank falls behind others: needs two")
def test_a_rank_that_stops_while_the_others_go_on_is_told(tmp_path):
    name = stream_name("stalled")
    shape = (8, 3, 5)
    producer = Producer(name, shape, 12, "--stop", "1", "5", "--hold")
    try:
        producer.wait_for("published")
        status, out, err = Follower(tmp_path, "--live", name, "--profile", "p.csv",
                                    "--stall-timeout", "0.3").result()
    finally:
        assert producer.finish() == 0
    assert status == 1, out + err
    assert "rank 1 stopped publishing at step 5 (the others went on)" in err, err
    expect_steps(tmp_path / "p.csv", shape, [5])


REFUSED = [
    (["--live", "a/b", "--profile", "p.csv"], 2, "may hold only letters"),
    (["--live", "x", "--profile", "p.csv", "f.npy"], 2, "give no file"),
    (["--live", "x", "--energy-spectrum", "p.csv"], 2, "--energy-spectrum, --volume and --frame"),
    (["--live", "x", "--volume", "--profile", "p.csv"], 2, "--energy-spectrum, --volume"),
    (["--profile", "p.csv", "--steps", "3", "f.npy"], 2, "go with --live"),
    (["--live", "x", "--profile", "p.csv", "--stall-timeout", "0"], 2, "seconds above 0"),
    (["--live", "x", "--profile", "p.csv", "--steps", "0"], 2, "steps from 1"),
    (["--live", "nosuchstream-%d" % os.getpid(), "--profile", "p.csv"], 1, "no stream"),
    (["--live", "x", "--profile", "nofolder/p.csv"], 1, "there is no folder"),
]


@pytest.mark.parametrize("args,code,says", REFUSED)
def test_wrong_live_lines_are_refused(tmp_path, args, code, says):
    status, out, err = mpirun.run([PROGRAM] + args, ranks=RANKS, cwd=tmp_path)
    assert status == code, out + err
    assert says in err
    assert not os.path.exists(tmp_path / "p.csv")
