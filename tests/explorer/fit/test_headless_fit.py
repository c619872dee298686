"""fieldexplorer --profile with --fit and --compensate, run as a user runs
it: the slope it prints against numpy's least squares on the rows of the
very CSV it wrote, a field of a known power law giving its slope back within
its error, the compensated column against numpy, and a must-fail table of
command lines and ranges, none of which leaves a file behind."""
import csv
import math
import os
import re
import subprocess

import numpy as np
import pytest

from power_law_fields import power_law_field

PROGRAM = os.environ["FIELDEXPLORER"]
LINE = re.compile(r"^slope (-?\d+\.\d\d) \+- (\d+\.\d\d|nan) over periods (\S+) to (\S+)$")


def run(folder, *arguments):
    done = subprocess.run([PROGRAM, *arguments], cwd=folder, capture_output=True, text=True,
                          timeout=120)
    return done.returncode, done.stdout + done.stderr


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


@pytest.fixture(scope="module")
def fields(tmp_path_factory):
    folder = tmp_path_factory.mktemp("fields")
    # lopsided: 160 wide, 96 high, so that a swap of the axes moves the bins
    np.save(folder / "five_thirds.npy", power_law_field(96, 160, 5 / 3, seed=3,
                                                        random_amplitudes=True))
    np.save(folder / "steep.npy", power_law_field(96, 160, 3.0, seed=4, random_amplitudes=True))
    np.save(folder / "stack.npy", np.stack([power_law_field(24, 32, 2.0, seed=s)
                                            for s in (1, 2)]))
    return folder


def numpy_fit(table, shortest, longest):
    chosen = [r for r in table if r["period"] != "inf"
              and shortest <= float(r["period"]) <= longest and float(r["mean_power"]) > 0]
    x = np.log10([float(r["radius"]) for r in chosen])
    y = np.log10([float(r["mean_power"]) for r in chosen])
    slope, intercept = np.polyfit(x, y, 1)
    residuals = y - (slope * x + intercept)
    error = math.sqrt(np.sum(residuals ** 2) / (len(x) - 2) / np.sum((x - x.mean()) ** 2))
    return slope, error, len(x)


# (field, --fit value, the periods the line names)
RANGES = [
    ("five_thirds.npy", "4:64", "4", "64"),
    ("five_thirds.npy", "64:4", "4", "64"),
    ("five_thirds.npy", "2.5:30", "2.5", "30"),
    ("steep.npy", "3:40", "3", "40"),
    ("steep.npy", "8.5:160", "8.5", "160"),
]


@pytest.mark.parametrize("name,given,low,high", RANGES)
def test_slope_is_numpys_least_squares_on_the_csv(fields, tmp_path, name, given, low, high):
    status, output = run(tmp_path, "--fit", given, "--profile", "p.csv", str(fields / name))
    assert status == 0, output
    lines = [line for line in output.splitlines() if line.startswith("slope")]
    assert len(lines) == 1, output
    match = LINE.match(lines[0])
    assert match, lines[0]
    assert (match.group(3), match.group(4)) == (low, high)
    slope, error, bins = numpy_fit(rows(tmp_path / "p.csv"), float(low), float(high))
    assert bins >= 3
    assert abs(float(match.group(1)) - slope) <= 0.005 + 1e-9, (lines[0], slope)
    assert abs(float(match.group(2)) - error) <= 0.005 + 1e-9, (lines[0], error)


@pytest.mark.parametrize("name,beta", [("five_thirds.npy", 5 / 3), ("steep.npy", 3.0)])
def test_known_power_law_comes_back_within_its_error(fields, tmp_path, name, beta):
    status, output = run(tmp_path, "--fit", "3:48", "--profile", "p.csv", str(fields / name))
    assert status == 0, output
    match = LINE.match(output.splitlines()[-1])
    assert match, output
    slope, error = float(match.group(1)), float(match.group(2))
    assert 0 < error < 0.2, output
    # a few sigma, and the rounding of the two printed decimals
    assert abs(slope + beta) <= 4 * error + 0.01, (slope, error, beta)


@pytest.mark.parametrize("exponent", ["1.6666667", "3", "-0.5"])
def test_compensated_column_is_power_times_radius_to_the_n(fields, tmp_path, exponent):
    status, output = run(tmp_path, "--compensate", exponent, "--profile", "p.csv",
                         str(fields / "five_thirds.npy"))
    assert status == 0, output
    table = rows(tmp_path / "p.csv")
    assert list(table[0].keys())[-1] == "compensated_power"
    assert table[0]["bin"] == "0" and table[0]["compensated_power"] == ""
    radius = np.array([float(r["radius"]) for r in table[1:]])
    power = np.array([float(r["mean_power"]) for r in table[1:]])
    compensated = np.array([float(r["compensated_power"]) for r in table[1:]])
    np.testing.assert_allclose(compensated, power * radius ** float(exponent), rtol=1e-10)
    # the columns before it are the plain profile's
    status, output = run(tmp_path, "--profile", "plain.csv", str(fields / "five_thirds.npy"))
    assert status == 0, output
    plain = rows(tmp_path / "plain.csv")
    assert [{k: v for k, v in r.items() if k != "compensated_power"} for r in table] == plain


def test_compensated_by_its_own_slope_reads_flat(fields, tmp_path):
    status, output = run(tmp_path, "--compensate", "3", "--profile", "p.csv",
                         str(fields / "steep.npy"))
    assert status == 0, output
    table = [r for r in rows(tmp_path / "p.csv")[1:] if 3 <= float(r["period"]) <= 48]
    flat = np.log10([float(r["compensated_power"]) for r in table])
    raw = np.log10([float(r["mean_power"]) for r in table])
    assert np.ptp(raw) > 3 and np.ptp(flat) < 0.5 * np.ptp(raw) / 3


# (what, arguments, status, what the output says)
REFUSED = [
    ("no colon", ["--fit", "4", "--profile", "p.csv"], 2, "--fit needs A:B"),
    ("words", ["--fit", "a:b", "--profile", "p.csv"], 2, "not 'a:b'"),
    ("zero period", ["--fit", "0:10", "--profile", "p.csv"], 2, "above 0"),
    ("negative period", ["--fit", "-4:8", "--profile", "p.csv"], 2, "--fit needs A:B"),
    ("missing end", ["--fit", "4:", "--profile", "p.csv"], 2, "--fit needs A:B"),
    ("infinite end", ["--fit", "4:inf", "--profile", "p.csv"], 2, "--fit needs A:B"),
    ("nan end", ["--fit", "nan:3", "--profile", "p.csv"], 2, "--fit needs A:B"),
    ("three parts", ["--fit", "2:4:8", "--profile", "p.csv"], 2, "--fit needs A:B"),
    ("given twice", ["--fit", "2:4", "--fit", "4:8", "--profile", "p.csv"], 2, "given twice"),
    ("no value", ["--profile", "p.csv", "--fit"], 2, "needs a value"),
    ("compensate words", ["--compensate", "five", "--profile", "p.csv"], 2, "--compensate needs"),
    ("compensate inf", ["--compensate", "inf", "--profile", "p.csv"], 2, "--compensate needs"),
    ("one bin in range", ["--fit", "10:10.5", "--profile", "p.csv"], 1,
     "no fit over periods 10 to 10.5: it needs at least 2 bins"),
    ("past the longest period", ["--fit", "500:900", "--profile", "p.csv"], 1,
     "there are 0"),
    ("without --profile", ["--fit", "4:64", "--save", "magnitude=m.png"], 1, "need --profile"),
]


@pytest.mark.parametrize("what,arguments,status,says", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused(fields, tmp_path, what, arguments, status, says):
    # the file first, so that an option at the end has no value
    got, output = run(tmp_path, str(fields / "five_thirds.npy"), *arguments)
    assert got == status, output
    assert says in output, output
    assert sorted(os.listdir(tmp_path)) == [], "a file was left behind"


def test_stack_refused(fields, tmp_path):
    got, output = run(tmp_path, "--fit", "2:8", "--profile", "p.csv", str(fields / "stack.npy"))
    assert got == 1, output
    assert "not of a stack" in output, output
    assert os.listdir(tmp_path) == []
