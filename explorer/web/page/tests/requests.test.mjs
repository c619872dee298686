// What the page asks of the server and when: a pane's tile requests (one
// `view` at a time, naming the revision each tile is held at, only the
// newest `viewed` taken, a view change letting the tiles go), the readouts
// (one at a time, the newest next) and the address (written at most once an
// interval, the last change never lost).
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { AddressWriter } from "../js/address.js";
import { PaneRequests } from "../js/pane_requests.js";
import { Readouts } from "../js/readouts.js";
import { TileCache } from "../js/tile_cache.js";

const pane = (view, revision, levels = [[300, 200], [150, 100]]) =>
  ({ view, revision, levels, tileSide: 256 });

describe("a pane's tile requests", () => {
  test("one view at a time, the tiles not current with the revision held", () => {
    const cache = new TileCache();
    const requests = new PaneRequests(1, cache);
    const sent = [];
    const send = (m) => (sent.push(m), true);
    requests.takeState(pane("magnitude", 3));
    cache.put(1, 0, 1, 0, 3, "held", 44, 200);
    cache.put(1, 0, 0, 1, 2, "stale", 256, 1);
    const need = { level: 0, tiles: [[0, 0], [1, 0], [0, 1]] };
    requests.ask(need, 3, send);
    assert.deepEqual(sent, [{ t: "view", pane: 1, level: 0, tiles: [[0, 0, -1], [0, 1, 2]] }]);
    // nothing more while it waits
    requests.ask(need, 3, send);
    assert.equal(sent.length, 1);
    // an answer to another view is not this one's
    assert.equal(requests.takeViewed({ pane: 1, view: 7, level: 0, revision: 3 }), false);
    assert.notEqual(requests.waiting, null);
    // the tiles sent came, then the viewed: the held ones named are current
    cache.put(1, 0, 0, 0, 3, "sent", 256, 200);
    assert.equal(requests.takeViewed({ pane: 1, view: 1, level: 0, revision: 3 }), true);
    assert.equal(cache.heldRevision(1, 0, 0, 1), 3, "unchanged since 2: current as of 3");
    assert.equal(requests.waiting, null);
    requests.ask(need, 3, send);
    assert.equal(sent.length, 1, "all current: no view");
    // a new revision: the next view, counted
    requests.ask(need, 4, send);
    assert.equal(sent.length, 2);
    assert.deepEqual(sent[1].tiles, [[0, 0, 3], [1, 0, 3], [0, 1, 3]]);
    assert.equal(requests.waiting.view, 2);
  });
  test("a view that could not be sent is not waited for", () => {
    const requests = new PaneRequests(0, new TileCache());
    requests.takeState(pane("picture", 1));
    requests.ask({ level: 0, tiles: [[0, 0]] }, 1, () => false);
    assert.equal(requests.waiting, null);
    assert.equal(requests.views, 0);
  });
  test("another view or size lets the pane's tiles go and passes over tiles of the old", () => {
    const released = [];
    const cache = new TileCache((t) => released.push(t));
    const requests = new PaneRequests(0, cache);
    requests.takeState(pane("picture", 5));
    cache.put(0, 0, 0, 0, 5, "picture", 256, 200);
    cache.put(1, 0, 0, 0, 5, "other pane", 256, 200);
    requests.takeState(pane("picture", 6));
    assert.deepEqual(released, [], "the same view, newer cells: kept until replaced");
    requests.takeState(pane("filtered", 7));
    assert.deepEqual(released, ["picture"]);
    assert.equal(requests.accepts({ revision: 6 }), false, "a tile of the picture still coming");
    assert.equal(requests.accepts({ revision: 7 }), true);
    cache.put(0, 0, 0, 0, 7, "filtered", 256, 200);
    requests.takeState(pane("filtered", 8, [[300, 201], [150, 101]]));
    assert.deepEqual(released, ["picture", "filtered"], "another size");
    assert.equal(cache.heldRevision(1, 0, 0, 0), 5);
  });
});

describe("readouts", () => {
  test("one at a time, the newest asked meanwhile next", () => {
    const sent = [];
    const readouts = new Readouts((m) => (sent.push(m), true));
    assert.equal(readouts.waiting, false);
    readouts.ask("a");
    readouts.ask("b");
    readouts.ask("c");
    assert.deepEqual(sent, ["a"]);
    assert.equal(readouts.waiting, true);
    readouts.answered();
    assert.deepEqual(sent, ["a", "c"]);
    assert.equal(readouts.waiting, true);
    readouts.answered();
    assert.equal(readouts.waiting, false);
  });
  test("not sent: not waited for", () => {
    const readouts = new Readouts(() => false);
    readouts.ask("a");
    assert.equal(readouts.waiting, false);
  });
});

describe("the address", () => {
  // timers run by hand
  const clock = () => {
    const due = [];
    return { setTimeout: (f) => due.push(f), run: () => due.splice(0).forEach((f) => f()), due };
  };
  test("written at once, then at most once an interval, the last change kept", () => {
    const timers = clock();
    const writes = [];
    let told = 0;
    const address = new AddressWriter("", (t) => writes.push(t), () => told++, 100, timers);
    address.changed(() => "a=1");
    assert.deepEqual(writes, ["a=1"]);
    assert.equal(address.waiting, false);
    address.changed(() => "a=2");
    address.changed(() => "a=3");
    assert.deepEqual(writes, ["a=1"]);
    assert.equal(address.waiting, true);
    timers.run();
    assert.deepEqual(writes, ["a=1", "a=3"]);
    assert.equal(address.waiting, false);
    assert.equal(told, 1);
    timers.run();
    assert.equal(timers.due.length, 0, "quiet: no timer left");
    // the same text again is not written again
    address.changed(() => "a=3");
    assert.deepEqual(writes, ["a=1", "a=3"]);
  });
});
