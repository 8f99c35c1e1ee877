// velk-server's figures for web callers on loopback, each beside its
// reference from the same run:
//   first  the WebSocket's connect to the door's first byte (a door that
//          writes one line, /bin/echo), a caller who logs in, typing each
//          answer as its prompt arrives; median and p90 of 50. Reference:
//          a telnet caller doing the same on the same server.
//   many   64 web callers at once, logged in and in a door that waits for
//          them (/bin/cat), each having typed a line and got it back: the
//          server's CPU (/proc/PID/schedstat) and PSS (smaps_rollup), its
//          own process apart from the calls' (a call and its WebSocket
//          relay each); reference: the 64 doors themselves.
//
//   node --experimental-websocket bench/server_web.js BUILD [first|many ...]
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");

const build = process.argv[2];
const figures = process.argv.slice(3).length ? process.argv.slice(3) : ["first", "many"];
const PROBE_ANSWER = "\x1b[1;3R\x1b[25;80R";

const freePort = () => new Promise((ok) => {
  const s = net.createServer().listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => ok(p)); });
});

async function startServer(doors) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "velk-web-bench-"));
  fs.chmodSync(tmp, 0o755);
  const web = await freePort(), telnet = await freePort();
  fs.writeFileSync(path.join(tmp, "server.conf"),
    `listen-web = 127.0.0.1:${web}\nlisten-telnet = 127.0.0.1:${telnet}\ndatabase = ${tmp}/users.db\n` +
    `node-root = ${tmp}/nodes\nconsole-dir = ${tmp}/sysop\nnodes = 100\nper-address = 100\n` +
    (process.getuid() === 0 ? "door-user = nobody\n" : "") + doors);
  const log = fs.openSync(path.join(tmp, "server.log"), "w");
  const proc = spawn(path.join(build, "server", "velk-server"), ["-c", path.join(tmp, "server.conf")],
                     { stdio: ["ignore", log, log] });
  for (let i = 0; i < 500 && !fs.readFileSync(path.join(tmp, "server.log"), "utf8").includes("ready:"); ++i)
    await new Promise((r) => setTimeout(r, 20));
  return { tmp, web, telnet, proc, stop: async () => {
    proc.kill("SIGTERM");
    await new Promise((r) => { proc.on("exit", r); setTimeout(r, 30000); });
    fs.rmSync(tmp, { recursive: true, force: true });
  } };
}

// A scripted caller over any transport: send(text), and the bytes so far.
function script(send, answers, done) {
  let got = "", step = 0, probed = false;
  return (chunk) => {
    got += chunk;
    if (!probed && got.includes("\x1b[6n")) { probed = true; send(PROBE_ANSWER); }
    while (step < answers.length && got.includes(answers[step][0])) {
      got = got.slice(got.indexOf(answers[step][0]) + answers[step][0].length);
      send(answers[step][1]);
      ++step;
    }
    if (step === answers.length && done(got)) got = "";
  };
}

const login = [["register): ", "Bench Caller\r"], ["Password: ", "benchpass\r"]];
const register = [["register): ", "new\r"], ["Name: ", "Bench Caller\r"], ["characters): ", "benchpass\r"],
                  ["again: ", "benchpass\r"], ["from? ", "Loopback\r"]];

function webCall(port, answers, until) {
  return new Promise((ok, fail) => {
    const t0 = process.hrtime.bigint();
    const ws = new WebSocket(`ws://127.0.0.1:${port}/call?cols=80&rows=25`,
                             { headers: { Origin: `http://127.0.0.1:${port}` } });
    ws.binaryType = "arraybuffer";
    const dec = new TextDecoder();
    const take = script((t) => ws.send(new TextEncoder().encode(t)), answers, (rest) => {
      if (!rest.includes(until)) return false;
      ok({ ms: Number(process.hrtime.bigint() - t0) / 1e6, ws });
      return true;
    });
    ws.onmessage = (e) => take(dec.decode(new Uint8Array(e.data), { stream: true }));
    ws.onerror = () => fail(new Error("web call failed"));
  });
}

function telnetCall(port, answers, until) {
  return new Promise((ok) => {
    const t0 = process.hrtime.bigint();
    const s = net.connect(port, "127.0.0.1");
    s.write(Buffer.from([255, 252, 31, 255, 252, 24]));  // WONT NAWS, WONT TERMINAL-TYPE
    const take = script((t) => s.write(t), answers, (rest) => {
      if (!rest.includes(until)) return false;
      ok({ ms: Number(process.hrtime.bigint() - t0) / 1e6, s });
      return true;
    });
    s.on("data", (d) => take(d.toString("latin1")));
  });
}

function show(name, xs) {
  xs.sort((a, b) => a - b);
  console.log(`first: ${name.padEnd(40)} median ${xs[xs.length >> 1].toFixed(1).padStart(6)} ms, ` +
              `p90 ${xs[Math.floor(xs.length * 0.9)].toFixed(1).padStart(6)} ms`);
}

async function figureFirst() {
  const srv = await startServer("[door echo]\ncommand = /bin/echo door-says\nlink = stdio\n");
  try {
    (await webCall(srv.web, register, "door-says")).ws.close();
    const web = [], telnet = [];
    for (let i = 0; i < 50; ++i) {
      const w = await webCall(srv.web, login, "door-says");
      web.push(w.ms);
      w.ws.close();
      const t = await telnetCall(srv.telnet, login, "door-says");
      telnet.push(t.ms);
      t.s.destroy();
    }
    show("velk-server, web caller logging in", web);
    show("velk-server, telnet caller logging in", telnet);
  } finally {
    await srv.stop();
  }
}

function tree(pid) {
  const kids = {};
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      const ppid = Number(st.slice(st.lastIndexOf(")") + 2).split(" ")[1]);
      (kids[ppid] = kids[ppid] || []).push(Number(d));
    } catch (e) { /* gone */ }
  }
  const out = [], todo = [pid];
  while (todo.length) for (const c of kids[todo.pop()] || []) { out.push(c); todo.push(c); }
  return out;
}

function usage(pid) {
  try {
    const cpu = Number(fs.readFileSync(`/proc/${pid}/schedstat`, "utf8").split(" ")[0]) / 1e9;
    const pss = Number(/Pss:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
    const comm = fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    return { cpu, pss, comm };
  } catch (e) { return { cpu: 0, pss: 0, comm: "?" }; }
}

async function figureMany() {
  const n = 64;
  const srv = await startServer("[door cat]\ncommand = /bin/cat\nlink = stdio\n");
  try {
    (await webCall(srv.web, register, "Welcome, Bench Caller.")).ws.close();
    const t0 = Date.now();
    const calls = await Promise.all(Array.from({ length: n }, () => webCall(srv.web, login, "")));
    const up = (Date.now() - t0) / 1000;
    // Each types a line once its door is there and waits for it back.
    const running = path.join(srv.tmp, "nodes");
    for (let i = 0; i < 500 && fs.readdirSync(running).length < n; ++i) await new Promise((r) => setTimeout(r, 20));
    await Promise.all(calls.map((c) => new Promise((ok) => {
      let got = "";
      c.ws.onmessage = (e) => { got += new TextDecoder().decode(new Uint8Array(e.data)); if (got.includes("ping")) ok(); };
      c.ws.send(new TextEncoder().encode("ping\r"));
    })));
    await new Promise((r) => setTimeout(r, 500));
    const own = usage(srv.proc.pid);
    let calls_cpu = 0, calls_pss = 0, ncalls = 0, doors_cpu = 0, doors_pss = 0, ndoors = 0;
    for (const p of tree(srv.proc.pid)) {
      const u = usage(p);
      if (u.comm === "velk-server") { calls_cpu += u.cpu; calls_pss += u.pss; ++ncalls; }
      else { doors_cpu += u.cpu; doors_pss += u.pss; ++ndoors; }
    }
    console.log(`many: ${n} web callers logged in after ${up.toFixed(2)} s, each in its door and echoed`);
    console.log(`many: server ${own.cpu.toFixed(2)} s CPU, ${own.pss} KB PSS; ${ncalls} call and relay processes ` +
                `${calls_cpu.toFixed(2)} s CPU, ${calls_pss} KB PSS (${(calls_pss / n).toFixed(0)} KB a caller)`);
    console.log(`many: reference, the ${ndoors} doors (/bin/cat): ${doors_cpu.toFixed(2)} s CPU, ${doors_pss} KB PSS`);
    for (const c of calls) c.ws.close();
  } finally {
    await srv.stop();
  }
}

(async () => {
  for (const f of figures) await { first: figureFirst, many: figureMany }[f]();
})().catch((e) => { console.error(e); process.exitCode = 1; });
