"""bench/compare's rows of the explorer's page (fieldexplorer --serve) in
Debian's chromium, measured by bench/web/page_bench.mjs beside what a user
would use instead, each pair in the same run:

  web-big (with --big)  the first complete frame of a page on the 20000 x
          10000 float32 .npy from the program's start, vs the window's first
          frame (explorer-open's measurement), rounds alternating; the bytes
          the page received for it per screen pixel, vs 2; frames a second
          the page draws while a drag pans that field seen whole, vs 60
  web     a stroke at 1024^2: the time from a dab's mouse event to the
          page's spectrum drawn current, vs the window's time a spectrum
          while bench_xtest_painter paints (explorer-paint's measurement);
          the Gray-Scott example at 512^2 followed in a page: frames shown a
          second vs 30, and the producer's rate vs alone (interleaved); a
          4096^2 field: the first picture and a low-pass change in the page
          vs numpy + matplotlib's Agg in a waiting Python, each PNG shown in
          a page (bench/web/notebook_kernel.py)
"""
import importlib.util
import json
import os
import shutil
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_BENCH = os.path.join(HERE, "web", "page_bench.mjs")
OPEN_SIZE = (20000, 10000)
PAN_SECONDS = 4
STROKE_DABS = 40
LIVE_SIDE = 512
LIVE_FRAMES = 2000
NOTEBOOK_SIDE = 4096
ROUNDS = 3
# the targets
BYTES_A_PIXEL = 2.0
PAN_RATE = 60.0
LIVE_SHOWN = 30.0


def _command(build_dir, folder, what, *args):
    node = shutil.which("node")
    if node is None:
        raise RuntimeError("the web rows need node (Debian's nodejs)")
    return [node, PAGE_BENCH, "--explorer=" + os.path.join(build_dir, "explorer", "fieldexplorer"),
            "--modules=" + os.path.join(build_dir, "tests", "web"),
            "--scratch=" + os.path.join(folder, "page-bench-scratch"), what] + [str(a) for a in args]


def page_bench(build_dir, folder, what, *args, env=None):
    """The one JSON line of one page_bench.mjs run."""
    out = subprocess.run(_command(build_dir, folder, what, *args), cwd=folder, check=True,
                         stdout=subprocess.PIPE, text=True, env=env, timeout=900).stdout
    return json.loads(out.strip().splitlines()[-1])


def measure_first_frame(helpers, build_dir, folder, rows):
    import numpy as np
    w, h = OPEN_SIZE
    name = "web_open_%dx%d.npy" % (w, h)
    np.save(os.path.join(folder, name),
            np.random.default_rng(0).standard_normal((h, w), dtype=np.float32))
    server = helpers.Xvfb(helpers.screen)
    try:
        window, page, bytes_, pans = [], [], [], []
        for _ in range(ROUNDS):
            window.append(helpers.open_in_window(helpers.programs.explorer, folder,
                                                 server.display, name)[0])
            result = page_bench(build_dir, folder, "first-frame", name)
            page.append(result["seconds"])
            bytes_.append(result["bytes"] / result["pixels"])
        for _ in range(ROUNDS):
            pans.append(page_bench(build_dir, folder, "pan", name, PAN_SECONDS)["framesPerSecond"])
    finally:
        server.stop()
        os.remove(os.path.join(folder, name))
    label = "web first frame %dx%d" % (w, h)
    rows.append((label, statistics.median(page), statistics.median(window), "s",
                 "the window's first"))
    rows.append(("web bytes, first frame", statistics.median(bytes_), BYTES_A_PIXEL, "B/pixel",
                 "2 B a screen pixel"))
    rows.append(("web pan %dx%d, whole" % (w, h), 1 / statistics.median(pans), 1 / PAN_RATE,
                 "s/frame", "60 frames/s aimed"))
    print("%s: page %s s, window %s s; bytes a pixel %s; pan %s frames/s" %
          (label, " ".join("%.3f" % s for s in page), " ".join("%.3f" % s for s in window),
           " ".join("%.3f" % b for b in bytes_), " ".join("%.1f" % p for p in pans)), flush=True)


def measure_stroke(helpers, build_dir, folder, rows):
    shutil.copy(os.path.join(folder, "picture_1024x1024.png"), os.path.join(folder, "picture.png"))
    server = helpers.Xvfb(helpers.screen)
    try:
        window, page, shown = [], [], []
        for _ in range(ROUNDS):
            made = helpers.painted_rate(helpers.programs, folder, server.display, 150,
                                        spectra=True)[3]
            window.append(1 / made)
            result = page_bench(build_dir, folder, "stroke", "picture.png", STROKE_DABS)
            page.append(result["latency"])
            shown.append(result["spectraPerSecond"])
    finally:
        server.stop()
    rows.append(("web stroke 1024^2", statistics.median(page), statistics.median(window), "s",
                 "window s/spectrum"))
    print("web stroke 1024^2: page input to spectrum %s s (dragged freely %s spectra/s), window "
          "%s s/spectrum" % (" ".join("%.4f" % s for s in page),
                             " ".join("%.1f" % s for s in shown),
                             " ".join("%.4f" % s for s in window)), flush=True)


def measure_live(helpers, build_dir, folder, rows):
    gray_scott = os.path.join(build_dir, "tools", "gray_scott")
    name = "bench-web-live-%d" % os.getpid()
    size = "%dx%d" % (LIVE_SIDE, LIVE_SIDE)
    first = subprocess.Popen([gray_scott, "--size", size, "--steps", "1", "--live", name],
                             stdout=subprocess.DEVNULL)
    follower = None
    try:
        # the server opens the stream once it is there: the producer's first frame
        segment = "/dev/shm/fieldviewer-%d-%s" % (os.getuid(), name)
        deadline = time.monotonic() + 60
        while not os.path.exists(segment) and time.monotonic() < deadline:
            time.sleep(0.05)
        follower = subprocess.Popen(_command(build_dir, folder, "live", name), cwd=folder,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if "following" not in json.loads(follower.stdout.readline() or "{}"):
            raise RuntimeError("the page did not follow the stream")
        first.terminate()
        first.wait(timeout=10)
        attached, alone, shown = [], [], []
        for _ in range(5):
            follower.stdin.write("start\n")
            follower.stdin.flush()
            attached.append(helpers.producer_rate(gray_scott, name, LIVE_FRAMES, size))
            follower.stdin.write("stop\n")
            follower.stdin.flush()
            shown.append(json.loads(follower.stdout.readline())["shownPerSecond"])
            alone.append(helpers.producer_rate(gray_scott, name + "-alone", LIVE_FRAMES, size))
        follower.stdin.close()
        follower.wait(timeout=60)
    finally:
        if first.poll() is None:
            first.terminate()
            first.wait(timeout=10)
        if follower is not None and follower.poll() is None:
            follower.terminate()
            follower.wait(timeout=30)
    rows.append(("web live %d^2: shown" % LIVE_SIDE, 1 / statistics.median(shown), 1 / LIVE_SHOWN,
                 "s/frame", "30 frames/s aimed"))
    rows.append(("web live %d^2: producer" % LIVE_SIDE, 1 / statistics.median(attached),
                 1 / statistics.median(alone), "s/frame", "the producer alone"))
    print("web live %s: shown %s frames/s; producer %s frames/s followed, %s alone" %
          (size, " ".join("%.1f" % s for s in shown), " ".join("%.0f" % r for r in attached),
           " ".join("%.0f" % r for r in alone)), flush=True)


def measure_notebook(build_dir, folder, rows):
    import numpy as np
    if importlib.util.find_spec("matplotlib") is None:
        raise RuntimeError("the notebook rows need matplotlib: source tools/packages.sh; "
                           "ensure_packages \"${BENCH_PACKAGES[@]}\"")
    side = NOTEBOOK_SIDE
    name = "web_notebook_%d.npy" % side
    y, x = np.mgrid[0:side, 0:side].astype(np.float32)
    field = 0.5 + 0.3 * np.sin(90 * x / side + 20 * y / side) * np.cos(70 * y / side)
    field += 0.1 * np.random.default_rng(side).random((side, side))
    np.save(os.path.join(folder, name), field.astype(np.float32))
    del x, y, field
    env = dict(os.environ)
    # numpy at its best: the env's OpenBLAS kernel pins slow it
    env.pop("OPENBLAS_CORETYPE", None)
    env.pop("OPENBLAS_L2_SIZE", None)
    ours, theirs = [], []
    try:
        for _ in range(ROUNDS):
            ours.append(page_bench(build_dir, folder, "notebook", name))
            theirs.append(page_bench(build_dir, folder, "notebook-baseline", name, env=env))
    finally:
        os.remove(os.path.join(folder, name))
    for key, what in (("first", "first picture"), ("lowpass", "low-pass change")):
        rows.append(("web %d^2 %s" % (side, what), statistics.median(r[key] for r in ours),
                     statistics.median(r[key] for r in theirs), "s", "numpy+matplotlib"))
    print("web notebook %d^2: ours first %s, low pass %s; numpy + matplotlib first %s, low pass %s"
          % (side, " ".join("%.3f" % r["first"] for r in ours),
             " ".join("%.3f" % r["lowpass"] for r in ours),
             " ".join("%.3f" % r["first"] for r in theirs),
             " ".join("%.3f" % r["lowpass"] for r in theirs)), flush=True)


def measure_web(parts, helpers, build_dir, folder, rows):
    """helpers: bench/compare's Xvfb, screen, programs, open_in_window, painted_rate and
    producer_rate."""
    if "web" in parts:
        measure_stroke(helpers, build_dir, folder, rows)
        measure_live(helpers, build_dir, folder, rows)
        measure_notebook(build_dir, folder, rows)
    if "web-big" in parts:
        measure_first_frame(helpers, build_dir, folder, rows)
