// A web caller in headless Chromium (Debian's, driven by puppeteer-core):
// the page logs in by registering, sees the door's menu cell for cell as the
// sysop's console shows the door's own screen, plays the door, quits, and the record is
// back in the store; a page of another origin and a flood of WebSocket
// messages are refused with the server going on. Loopback only; every wait
// is bounded. A screenshot of the door's menu is kept beside the build.
// With "tls" the server has a throw-away self-signed certificate and the
// page, its WebSocket and the refusals all go over https:// and wss://.
//
//   node web_call.js BUILD SOURCE [tls]
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");

const [build, source, mode] = process.argv.slice(2);
const tls = mode === "tls";
const scheme = tls ? "https" : "http";
const puppeteer = require(path.join(build, "web", "node_modules", "puppeteer-core"));

function fail(what) {
  console.error("FAILED: " + what);
  process.exitCode = 1;
  throw new Error(what);
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

async function until(what, check, seconds = 20) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) fail("waited for " + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function screen(page) {
  return page.evaluate(() => {
    if (!window.velkTerm) return "";  // the page is still loading
    const b = window.velkTerm.buffer.active, rows = [];
    for (let y = 0; y < window.velkTerm.rows; ++y) rows.push(b.getLine(b.baseY + y).translateToString(true));
    return rows.join("\n");
  });
}

// A certificate or key the server cannot use stops it at the start, with
// the setting and the file named.
function checkBadTls(tmp, port, cert, key) {
  const cases = [
    [`web-cert = ${tmp}/missing.pem\nweb-key = ${key}\n`, `web-cert ${tmp}/missing.pem`],
    [`web-cert = ${cert}\nweb-key = ${tmp}/missing.pem\n`, `web-key ${tmp}/missing.pem`],
    [`web-cert = ${key}\nweb-key = ${key}\n`, `web-cert ${key}`],
    [`web-cert = ${cert}\n`, "web-cert and web-key go together"],
  ];
  for (const [lines, said] of cases) {
    const conf = path.join(tmp, "bad.conf");
    fs.writeFileSync(conf, lines + `listen-web = 127.0.0.1:${port}\ndatabase = ${tmp}/bad.db\n` +
                     `[door velk]\ncommand = /bin/true\n`);
    let out = "", code = 0;
    try {
      execFileSync(path.join(build, "server", "velk-server"), ["--check", "-c", conf], { stdio: "pipe" });
    } catch (e) { out = e.stderr.toString(); code = e.status; }
    if (code !== 1 || !out.includes(said)) fail(`a bad TLS set-up (${lines.trim()}) gave ${code}: ${out}`);
  }
}

// The browser's cells as the sysop's screen dump has them: the CP437 byte
// (through the table of the tests' own terminal renderer) and the PC
// attribute, foreground with intensity and background.
async function pageCells(page, rows) {
  return page.evaluate((rows) => {
    const t = window.velkTerm, b = t.buffer.active, pc = [0, 4, 2, 6, 1, 5, 3, 7], out = [];
    for (let y = 0; y < rows; ++y) {
      const line = b.getLine(b.baseY + y), cells = [];
      for (let x = 0; x < 80; ++x) {
        const c = line.getCell(x);
        let fg = c.isFgDefault() ? 7 : c.getFgColor(), bg = c.isBgDefault() ? 0 : c.getBgColor();
        fg = pc[fg & 7] | (fg >= 8 || c.isBold() ? 8 : 0);
        bg = pc[bg & 7];
        if (c.isInverse()) [fg, bg] = [bg, fg];
        cells.push({ ch: c.getChars() || " ", fg, bg });
      }
      out.push(cells);
    }
    return { cells: out, cursor: [b.cursorX, b.cursorY] };
  }, rows);
}

// The door's own screen, as the sysop sees it: velk-sysop attached to the
// node in a tmux pane, read back through the tests' terminal renderer.
function sysopScreen(tmp, sock) {
  const support = path.join(source, "tests", "support");
  const out = execFileSync("/usr/bin/python3", [path.join(support, "pyte_screen.py"), "pane", sock],
                           { env: { PATH: "/usr/bin:/bin", LC_ALL: "C.UTF-8" } }).toString().trim().split("\n");
  const cursor = out.pop().split(" ").slice(1).map(Number);
  return { cells: out.map((row) => row.split(" ").map((cell) => {
    const [ch, attr] = cell.split("/").map((h) => parseInt(h, 16));
    return { ch, fg: attr & 15, bg: attr >> 4 };
  })), cursor };
}

function glyphs() {
  const support = path.join(source, "tests", "support");
  return [...execFileSync("/usr/bin/python3", ["-c",
    `import sys; sys.path.insert(0, ${JSON.stringify(support)}); import pyte_screen; print(pyte_screen.GLYPHS, end="")`],
    { env: { PATH: "/usr/bin:/bin", LC_ALL: "C.UTF-8", PYTHONDONTWRITEBYTECODE: "1" } }).toString()];
}

// Rows 1 to rows cell for cell: the character, and its colours (a blank's
// foreground cannot be seen, so only its background counts).
function differences(web, sysop, rows, table) {
  const out = [];
  for (let y = 0; y < rows; ++y)
    for (let x = 0; x < 80; ++x) {
      const w = web.cells[y][x], s = sysop.cells[y][x];
      const sch = s.ch === 0 ? " " : table[s.ch];
      if (w.ch !== sch || w.bg !== s.bg || (w.ch !== " " && w.fg !== s.fg))
        out.push(`row ${y + 1} col ${x + 1}: browser ${JSON.stringify(w)} sysop ${JSON.stringify({ ch: sch, fg: s.fg, bg: s.bg })}`);
    }
  if (web.cursor[0] !== sysop.cursor[0] || web.cursor[1] !== sysop.cursor[1])
    out.push(`cursor: browser ${web.cursor} sysop ${sysop.cursor}`);
  return out;
}

async function main() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "velk-web-"));
  fs.chmodSync(tmp, 0o755);
  fs.mkdirSync(path.join(tmp, "door"));
  fs.copyFileSync(path.join(build, "velk"), path.join(tmp, "door", "velk"));
  fs.chmodSync(path.join(tmp, "door", "velk"), 0o755);
  for (const f of fs.readdirSync(path.join(source, "samples")))
    fs.copyFileSync(path.join(source, "samples", f), path.join(tmp, "door", f));
  const port = await freePort();
  const db = path.join(tmp, "users.db");
  const cert = path.join(tmp, "cert.pem"), key = path.join(tmp, "key.pem");
  if (tls) {
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                             "-keyout", key, "-out", cert], { stdio: "ignore" });
    checkBadTls(tmp, port, cert, key);
  }
  fs.writeFileSync(path.join(tmp, "server.conf"),
    (tls ? `web-cert = ${cert}\nweb-key = ${key}\n` : "") +
    `listen-web = 127.0.0.1:${port}\ndatabase = ${db}\nnode-root = ${tmp}/nodes\n` +
    `console-dir = ${tmp}/sysop\nweb-root = ${build}/web/root\nprobe-ms = 1000\n` +
    (process.getuid() === 0 ? "door-user = nobody\n" : "") +
    `[door velk]\ncommand = ${tmp}/door/velk --link {line} --node {node} {dir}\n`);
  const log = fs.openSync(path.join(tmp, "server.log"), "w");
  const server = spawn(path.join(build, "server", "velk-server"), ["-c", path.join(tmp, "server.conf")],
                       { stdio: ["ignore", log, log] });
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                           args: ["--no-sandbox", "--disable-gpu"].concat(
                                             tls ? ["--ignore-certificate-errors"] : []) });
  const serverLog = () => fs.readFileSync(path.join(tmp, "server.log"), "utf8");
  try {
    await until("the server", () => serverLog().includes("ready:"));
    const page = await browser.newPage();
    await page.setViewport({ width: 900, height: 600 });
    await page.goto(`${scheme}://127.0.0.1:${port}/`);
    const type = async (text) => { await page.keyboard.type(text); await page.keyboard.press("Enter"); };
    await until("the login prompt", async () => (await screen(page)).includes("Name (NEW to register):"));
    await type("new");
    await until("the name prompt", async () => (await screen(page)).includes("Name: "));
    await type("Web Caller");
    await until("the password prompt", async () => (await screen(page)).includes("Password (at least"));
    await type("towel42");
    await until("the second password prompt", async () => (await screen(page)).includes("Password again:"));
    await type("towel42");
    await until("the location prompt", async () => (await screen(page)).includes("calling from?"));
    await type("A browser");
    const menu = await until("the door's menu", async () => {
      const s = await screen(page);
      return s.includes("Your Choise ?") && s;
    });
    // The menu as the caller sees it is the door's own screen, cell for cell.
    const sock = `velk-web-${process.pid}`;
    const tmuxConf = path.join(tmp, "tmux.conf");
    fs.writeFileSync(tmuxConf, "set -g status off\n");
    const tmux = (...args) => execFileSync("/usr/bin/tmux", ["-L", sock, "-u", "-f", tmuxConf, ...args],
                                           { env: { PATH: "/usr/bin:/bin", LC_ALL: "C.UTF-8" } }).toString();
    tmux("new-session", "-d", "-s", "velk", "-x", "80", "-y", "26",
         `exec env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TERM=xterm VELK_SYSOP_DIR=${tmp}/sysop ` +
         `${build}/tools/velk-sysop 1`);
    try {
      const table = glyphs();
      const rows = 23;  // the local screen's status bar below is the sysop's alone
      let last = [];
      await until("the door's own screen equal to the browser's", async () => {
        const sysop = sysopScreen(tmp, sock);
        last = differences(await pageCells(page, rows), sysop, rows, table);
        return last.length === 0;
      }).catch((e) => { console.error(last.slice(0, 30).join("\n")); throw e; });
    } finally {
      tmux("kill-server");
    }
    fs.mkdirSync(path.join(build, "artefacts"), { recursive: true });
    await page.screenshot({ path: path.join(build, "artefacts", tls ? "web-call-menu-tls.png" : "web-call-menu.png") });
    // The door's CP437 arrives as the characters it stands for.
    if (menu.includes("\ufffd")) fail("a replacement character on the screen:\n" + menu);
    if (!/[\u2500-\u259f]/.test(menu)) fail("no box or block character of CP437 on the menu:\n" + menu);
    await page.keyboard.type("q");
    await until("the call's end on the page", () => page.evaluate(() => window.velkEnded === true));
    const status = await page.$eval("#status", (e) => e.textContent);
    if (!status.startsWith("The call has ended.")) fail("the page says: " + status);
    const ending = await until("the call's record", () => {
      try {
        return execFileSync("sqlite3", [db, "SELECT ending || ',' || times_called FROM calls, users"]).toString().trim();
      } catch (e) { return ""; }
    });
    if (ending !== "door ended,1") fail("the record: " + ending);

    // A page elsewhere may not call: its browser names its origin.
    const status403 = await new Promise((resolve) => {
      const req = require(scheme).request({ host: "127.0.0.1", port, path: "/call", rejectUnauthorized: false, headers: {
        Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", Origin: `${scheme}://elsewhere.example` } });
      req.on("response", (r) => resolve(r.statusCode));
      req.on("upgrade", () => resolve(101));
      req.on("error", () => resolve(0));
      req.end();
    });
    if (status403 !== 403) fail("a WebSocket from another origin got " + status403);
    await until("the refused origin in the log", () => serverLog().includes(`refused: origin '${scheme}://elsewhere.example'`));

    // A flood of messages at the login prompt ends that call alone.
    const flooded = await browser.newPage();
    await flooded.goto(`${scheme}://127.0.0.1:${port}/`);
    await until("the flooded page's prompt", async () => (await screen(flooded)).includes("Name (NEW to register):"));
    await flooded.evaluate(() => {
      const s = new WebSocket(`${location.protocol === "https:" ? "wss" : "ws"}://${location.host}/call`);
      s.onopen = () => { for (let i = 0; i < 20000; ++i) s.send(new Uint8Array(200).fill(65)); };
    });
    await page.goto(`${scheme}://127.0.0.1:${port}/`);
    await until("a later caller's prompt", async () => (await screen(page)).includes("Name (NEW to register):"))
      .catch(async (e) => { console.error(await screen(page), serverLog()); throw e; });
    await until("the flood refused", () => serverLog().includes("a line longer than 80 bytes"));
    console.log("web call: passed");
  } finally {
    await browser.close();
    server.kill("SIGTERM");
    await new Promise((r) => { server.on("exit", r); setTimeout(r, 30000); });
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
