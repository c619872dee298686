"""How arrays go in and out: every layout and real dtype gives what its
float32 C copy gives, rows are flipped consistently (a picture's top row is
row 0 of the array), results own their memory and pickle."""
import pickle
import threading

import numpy as np
import pytest

import fieldviewer as fv
from conftest import layouts, lopsided

CALLS = [
    ("radial_profile", lambda a: fv.radial_profile(a)),
    ("radial_profile hann", lambda a: fv.radial_profile(a, window="hann")),
    ("periodic_smooth", lambda a: fv.periodic_smooth(a)),
    ("windowed", lambda a: fv.windowed(a, "tukey:0.4")),
    ("filtered", lambda a: fv.filtered(a, bandpass=(3, 12), shape="butterworth", order=4)),
]


def flat(result):
    if isinstance(result, dict):
        return [result[k] for k in result]
    if isinstance(result, tuple):
        return list(result)
    return [result]


@pytest.mark.parametrize("name,call", CALLS)
def test_every_layout_and_dtype_gives_the_float32_result(name, call):
    a = lopsided(29, 42)
    for layout, given, seen in layouts(a):
        for got, want in zip(flat(call(given)), flat(call(seen))):
            np.testing.assert_array_equal(got, want, err_msg=layout)


def test_bool_and_small_integers_are_real_numbers():
    cells = np.zeros((6, 9), bool)
    cells[1:3, 2:7] = True
    np.testing.assert_array_equal(fv.windowed(cells, "hann"),
                                  fv.windowed(cells.astype(np.float32), "hann"))
    np.testing.assert_array_equal(fv.windowed(cells.astype(np.int8), "hann"),
                                  fv.windowed(cells.astype(np.float32), "hann"))


def test_results_own_their_memory_and_are_c_ordered():
    a = lopsided(19, 26)
    results = flat(fv.radial_profile(a)) + flat(fv.periodic_smooth(a)) + \
        [fv.windowed(a, "hann"), fv.filtered(a, lowpass=4)]
    for r in results:
        assert r.flags.owndata and r.base is None
        assert r.flags.c_contiguous and r.flags.writeable
    # the input is left as it was
    before = a.copy()
    fv.periodic_smooth(a)
    np.testing.assert_array_equal(a, before)


def test_rows_keep_the_array_orientation():
    # a ramp that rises down the rows stays so through the decomposition and
    # the filters (the library's rows run the other way)
    a = np.repeat(np.arange(12, dtype=np.float64)[:, None], 7, axis=1)
    per, smooth = fv.periodic_smooth(a)
    assert smooth[0, 3] < 0 < smooth[-1, 3]  # the smooth part carries the ramp's jump
    g = fv.filtered(a, lowpass=3)
    assert g[2, 3] < g[9, 3]


def test_results_pickle():
    a = lopsided(15, 22)
    for result in (fv.radial_profile(a, window="kaiser:3"), fv.periodic_smooth(a),
                   fv.filtered(a, highpass=5)):
        back = pickle.loads(pickle.dumps(result))
        for got, want in zip(flat(back), flat(result)):
            np.testing.assert_array_equal(got, want)


def test_calls_from_threads_give_the_same_results():
    fields = [lopsided(64 + t, 80, seed=t) for t in range(4)]
    want = [fv.periodic_smooth(f)[1] for f in fields]
    got = [None] * len(fields)

    def work(t):
        for _ in range(5):
            got[t] = fv.periodic_smooth(fields[t])[1]

    threads = [threading.Thread(target=work, args=(t,)) for t in range(len(fields))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for g, w in zip(got, want):
        np.testing.assert_array_equal(g, w)


def test_functions_pickle_by_name():
    # Dask and multiprocessing ship the functions themselves to workers
    for function in (fv.read, fv.write, fv.radial_profile, fv.periodic_smooth, fv.windowed,
                     fv.filtered, fv.show, fv.display_scale, fv.power_law, fv.fit_power_law,
                     fv.compensated):
        assert pickle.loads(pickle.dumps(function)) is function
    assert sorted(fv.__all__) == sorted(
        ["read", "write", "radial_profile", "periodic_smooth", "windowed", "filtered",
         "energy_spectrum", "helmholtz", "display_scale", "power_law", "fit_power_law",
         "compensated", "show",
         "explorer_program"] +
        (["Stream"] if hasattr(fv, "Stream") else []))
    for name in fv.__all__:
        assert getattr(fv, name).__doc__, name
