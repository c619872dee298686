"""fv.serve: the explorer served from a thread of this process on 127.0.0.1
with a token; its address, the token's guard, one port a server, closing,
the must-fail table of its arguments; and fv.show's choice between the page
in a notebook and the window (a stand-in IPython kernel here; the real
kernel and browser are in tests/web/notebook_test.js)."""
import http.client
import re
import socket
import sys
import types

import numpy as np
import pytest

import fieldviewer as fv
from conftest import lopsided

ADDRESS = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})$")


def get(port, target, headers=None):
    """(status, headers, body) of GET target on 127.0.0.1:port."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.request("GET", target, headers=headers or {})
        answer = connection.getresponse()
        return answer.status, dict(answer.getheaders()), answer.read()
    finally:
        connection.close()


def refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=60).close()
    except ConnectionRefusedError:
        return True
    return False


@pytest.fixture
def server():
    served = fv.serve(lopsided(21, 34))
    yield served
    served.close()


def test_serve_returns_the_address_with_its_port_and_token(server):
    found = ADDRESS.match(server)
    assert found, server
    assert isinstance(server, str)
    assert int(found.group(1)) == server.port and found.group(2) == server.token
    assert server.running


def test_a_request_needs_the_token(server):
    status, headers, body = get(server.port, "/?token=" + server.token)
    assert status == 200 and b"<html" in body
    # the page carries the token to its own requests, no cookie needed
    assert ('<base href="/token/%s/">' % server.token).encode() in body
    assert "frame-ancestors 'self' http://localhost:*" in headers["Content-Security-Policy"]
    status, _, _ = get(server.port, "/token/%s/js/main.js" % server.token)
    assert status == 200
    wrong = server.token[::-1]
    for target in ["/", "/index.html", "/js/main.js", "/?token=" + wrong, "/?token=",
                   "/token/%s/js/main.js" % wrong, "/socket"]:
        status, _, body = get(server.port, target)
        assert status == 403, target
        assert b"token" in body


def test_two_servers_take_two_ports_and_two_tokens():
    a = lopsided(9, 14)
    first, second = fv.serve(a), fv.serve(a)
    try:
        assert first.port != second.port and first.token != second.token
        # each answers to its own token only
        assert get(first.port, "/?token=" + first.token)[0] == 200
        assert get(second.port, "/?token=" + first.token)[0] == 403
    finally:
        first.close()
        second.close()


def test_closing_stops_the_server_and_frees_its_port():
    served = fv.serve(lopsided(8, 13))
    port = served.port
    assert get(port, "/?token=" + served.token)[0] == 200
    served.close()
    assert not served.running
    assert refused(port)
    served.close()  # twice is fine
    # the port is free again: a server may take it
    again = fv.serve(lopsided(8, 13), port=port)
    try:
        assert again.port == port and again.running
    finally:
        again.close()


def test_the_block_of_a_with_statement_closes_it():
    with fv.serve(np.eye(5, 7)) as served:
        port = served.port
        assert get(port, "/?token=" + served.token)[0] == 200
    assert not served.running and refused(port)


def test_close_servers_closes_every_one_still_serving():
    served = [fv.serve(np.eye(4, 6)) for _ in range(3)]
    fv.close_servers()
    for one in served:
        assert not one.running and refused(one.port)


def test_a_port_in_use_is_said():
    with fv.serve(np.eye(4, 6)) as first:
        with pytest.raises(RuntimeError, match=str(first.port)):
            fv.serve(np.eye(4, 6), port=first.port)


@pytest.mark.parametrize("arguments, error", [
    (dict(a=np.ones(5)), ValueError),
    (dict(a=np.ones((2, 3, 4))), ValueError),
    (dict(a=np.ones((0, 4))), ValueError),
    (dict(a=np.full((3, 4), np.nan)), ValueError),
    (dict(a=np.array([["x", "y"]])), ValueError),
    (dict(a=np.ones((3, 4)), origin="top"), ValueError),
    (dict(a=np.ones((3, 4)), origin=None), ValueError),
    (dict(a=np.ones((3, 4)), args="--colormap viridis"), TypeError),
    (dict(a=np.ones((3, 4)), args=["--colormap", "rainbowish"]), ValueError),
    (dict(a=np.ones((3, 4)), args=["--no-such-option"]), ValueError),
    (dict(a=np.ones((3, 4)), args=["picture.png"]), RuntimeError),
    (dict(a=np.ones((3, 4)), args=["--save", "picture=p.png"]), RuntimeError),
    (dict(a=np.ones((3, 4)), args=["--live", "wave"]), RuntimeError),
    (dict(a=np.ones((3, 4)), args=["--mask", "/nonexistent/mask.png"]), RuntimeError),
    (dict(a=np.ones((3, 4)), port=-1), ValueError),
    (dict(a=np.ones((3, 4)), port=70000), ValueError),
    (dict(a=np.ones((3, 4)), frame_ancestors="'self'; script-src *"), RuntimeError),
    (dict(a=np.ones((3, 4)), frame_ancestors=""), RuntimeError),
])
def test_wrong_arguments_serve_nothing(arguments, error):
    with pytest.raises(error):
        fv.serve(**arguments)


def test_options_set_the_session_up(tmp_path):
    # a wrong filter's value is refused by the explorer's own parser, a right one taken
    with fv.serve(np.eye(6, 9), args=["--colormap", "viridis", "--lowpass", "4"]) as served:
        assert served.running


class StandInKernel:
    """IPython as a Jupyter kernel has it: get_ipython() with a kernel, and
    display() keeping what it is given."""

    def __init__(self, monkeypatch):
        self.shown = []
        ipython = types.ModuleType("IPython")
        shell = types.SimpleNamespace(kernel=object())
        ipython.get_ipython = lambda: shell
        display = types.ModuleType("IPython.display")
        display.HTML = lambda text: ("html", text)
        display.display = self.shown.append
        ipython.display = display
        monkeypatch.setitem(sys.modules, "IPython", ipython)
        monkeypatch.setitem(sys.modules, "IPython.display", display)


def test_outside_a_kernel_show_is_not_inline(monkeypatch):
    monkeypatch.delitem(sys.modules, "IPython", raising=False)
    assert not fv.in_jupyter()
    # IPython imported, but no kernel (a terminal IPython)
    ipython = types.ModuleType("IPython")
    ipython.get_ipython = lambda: types.SimpleNamespace()
    monkeypatch.setitem(sys.modules, "IPython", ipython)
    assert not fv.in_jupyter()
    monkeypatch.setenv("FIELDVIEWER_EXPLORER", "/nonexistent/fieldexplorer")
    with pytest.raises(FileNotFoundError):  # the window's way, as before
        fv.show(np.ones((4, 4)))


def test_in_a_kernel_show_displays_an_iframe_of_its_server(monkeypatch):
    kernel = StandInKernel(monkeypatch)
    assert fv.in_jupyter()
    served = fv.show(lopsided(12, 19), height=500)
    try:
        assert ADDRESS.match(served)
        assert len(kernel.shown) == 1
        kind, text = kernel.shown[0]
        assert kind == "html"
        src = re.search(r'<iframe src="([^"]+)"', text).group(1)
        assert src.replace("&amp;", "&") == served
        assert 'height="500"' in text
        assert get(served.port, "/?token=" + served.token)[0] == 200
    finally:
        served.close()


def test_in_a_kernel_the_window_is_still_there_when_asked_for(monkeypatch):
    kernel = StandInKernel(monkeypatch)
    monkeypatch.setenv("FIELDVIEWER_EXPLORER", "/nonexistent/fieldexplorer")
    # inline=False, options that write files, or subprocess options: the program, not a page
    for arguments in [dict(inline=False), dict(args=["--save", "picture=p.png"]),
                      dict(stdout=None)]:
        with pytest.raises(FileNotFoundError):
            fv.show(np.ones((4, 4)), **arguments)
    assert kernel.shown == []
    with pytest.raises(TypeError):
        fv.show(np.ones((4, 4)), inline=True, stdout=None)
    assert kernel.shown == []
