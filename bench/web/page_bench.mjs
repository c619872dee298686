// bench/web/page_bench.mjs: the explorer's page measured in Debian's
// chromium for bench/compare, one measurement a run, its result one JSON
// line on standard output:
//   node page_bench.mjs --explorer=PATH --modules=DIR --scratch=DIR WHAT ARGS...
//     first-frame FILE   seconds from the start to the first complete frame,
//                        bytes received for it
//     pan FILE SECONDS   frames a second the page draws while dragged
//     stroke FILE DABS   the time from each dab of a shift + drag to its
//                        spectrum drawn
//     live NAME          frames shown a second, between "start" and "stop"
//                        lines on standard input
//     notebook FILE      ours for the notebook comparison: the first picture,
//                        then a low-pass change
//     notebook-baseline FILE  numpy + matplotlib in a waiting Python, each
//                        PNG shown in a page
// (--explorer, --modules and --scratch as the web tests take them.)
const [what, ...args] = process.argv.slice(2).filter((a) => !a.startsWith("--"));
const commands = {
  "first-frame": async () => (await import("./first_frame.mjs")).firstFrame(args[0], process.cwd()),
  pan: async () => (await import("./pan.mjs")).pan(args[0], Number(args[1]), process.cwd()),
  stroke: async () => (await import("./stroke.mjs")).stroke(args[0], Number(args[1]), process.cwd()),
  live: async () => (await import("./live.mjs")).live(args[0], process.cwd()),
  notebook: async () => (await import("./notebook.mjs")).ours(args[0], process.cwd()),
  "notebook-baseline": async () => (await import("./notebook.mjs")).baseline(args[0], process.cwd()),
};
if (!commands[what]) {
  process.stderr.write(`page_bench.mjs: no measurement "${what}" (${Object.keys(commands).join(", ")})\n`);
  process.exit(2);
}
commands[what]().catch((error) => {
  process.stderr.write(`page_bench.mjs ${what}: ${error.stack || error}\n`);
  process.exit(1);
});
