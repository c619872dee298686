"""The module as cmake --install lays it out: installed into a fresh prefix
with the libraries it needs, it imports from that prefix's dist-packages in a
new interpreter and finds the libraries there through its RPATH, not the
build tree's."""
import os
import subprocess
import sys

COMPONENTS = ["python", "field", "spectral", "formats", "movie", "programs"]


def test_installed_module_imports_and_uses_the_installed_libraries(tmp_path, build_dir):
    prefix = tmp_path / "prefix"
    for component in COMPONENTS:
        subprocess.run(["cmake", "--install", build_dir, "--prefix", str(prefix),
                        "--component", component], check=True, stdout=subprocess.DEVNULL)
    # Debian's layout for a prefix other than /usr, where its interpreter looks
    packages = prefix / "lib" / ("python%d.%d" % sys.version_info[:2]) / "dist-packages"
    modules = [p for p in os.listdir(packages) if p.startswith("fieldviewer.")]
    assert len(modules) == 1 and modules[0].endswith(".so")
    script = "\n".join([
        "import numpy as np, fieldviewer as fv",
        "p = fv.radial_profile(np.random.default_rng(0).normal(size=(32, 48)))",
        "print(fv.__file__)",
        "print(int(p['cells'].sum()))",
        "print('\\n'.join(sorted({l.split()[-1] for l in open('/proc/self/maps')",
        "                         if 'libfieldviewer' in l})))",
    ])
    env = dict(os.environ, PYTHONPATH=str(packages))
    env.pop("LD_LIBRARY_PATH", None)
    run = subprocess.run(["/usr/bin/python3", "-c", script], env=env, cwd=str(tmp_path),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.split()
    assert lines[0].startswith(str(packages))
    assert lines[1] == str(32 * 48)
    libraries = lines[2:]
    assert {os.path.basename(l).split(".so")[0] for l in libraries} >= {
        "libfieldviewer-field", "libfieldviewer-spectral", "libfieldviewer-formats"}
    for library in libraries:
        assert library.startswith(str(prefix)), library


def test_installed_module_serves_the_installed_page(tmp_path, build_dir):
    prefix = tmp_path / "prefix"
    for component in COMPONENTS:
        subprocess.run(["cmake", "--install", build_dir, "--prefix", str(prefix),
                        "--component", component], check=True, stdout=subprocess.DEVNULL)
    packages = prefix / "lib" / ("python%d.%d" % sys.version_info[:2]) / "dist-packages"
    page = prefix / "share" / "fieldviewer" / "web" / "index.html"
    with open(page, "a") as f:
        f.write("<!-- the installed page -->\n")  # a mark the build tree's page lacks
    script = "\n".join([
        "import urllib.request, numpy as np, fieldviewer as fv",
        "with fv.serve(np.eye(6, 9)) as served:",
        "    print(urllib.request.urlopen(served, timeout=60).read().decode())",
    ])
    env = dict(os.environ, PYTHONPATH=str(packages))
    env.pop("LD_LIBRARY_PATH", None)
    env.pop("FIELDEXPLORER_WEB", None)
    run = subprocess.run(["/usr/bin/python3", "-c", script], env=env, cwd=str(tmp_path),
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert "<!-- the installed page -->" in run.stdout

