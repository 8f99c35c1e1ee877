// A web caller in headless Chromium (Debian's, driven by puppeteer-core):
// the page logs in by registering, plays the door, quits, and the record is
// back in the store; a page of another origin and a flood of WebSocket
// messages are refused with the server going on. Loopback only; every wait
// is bounded. A screenshot of the door's menu is kept beside the build.
//
//   node web_call.js BUILD SOURCE
"use strict";
const { spawn, execFileSync } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");

const [build, source] = process.argv.slice(2);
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
  fs.writeFileSync(path.join(tmp, "server.conf"),
    `listen-web = 127.0.0.1:${port}\ndatabase = ${db}\nnode-root = ${tmp}/nodes\n` +
    `console-dir = ${tmp}/sysop\nweb-root = ${build}/web/root\nprobe-ms = 1000\n` +
    (process.getuid() === 0 ? "door-user = nobody\n" : "") +
    `[door velk]\ncommand = ${tmp}/door/velk --link {line} --node {node} {dir}\n`);
  const log = fs.openSync(path.join(tmp, "server.log"), "w");
  const server = spawn(path.join(build, "server", "velk-server"), ["-c", path.join(tmp, "server.conf")],
                       { stdio: ["ignore", log, log] });
  const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                           args: ["--no-sandbox", "--disable-gpu"] });
  const serverLog = () => fs.readFileSync(path.join(tmp, "server.log"), "utf8");
  try {
    await until("the server", () => serverLog().includes("ready:"));
    const page = await browser.newPage();
    await page.setViewport({ width: 900, height: 600 });
    await page.goto(`http://127.0.0.1:${port}/`);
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
    fs.mkdirSync(path.join(build, "artefacts"), { recursive: true });
    await page.screenshot({ path: path.join(build, "artefacts", "web-call-menu.png") });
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
      const req = require("http").request({ host: "127.0.0.1", port, path: "/call", headers: {
        Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13",
        "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", Origin: "http://elsewhere.example" } });
      req.on("response", (r) => resolve(r.statusCode));
      req.on("upgrade", () => resolve(101));
      req.on("error", () => resolve(0));
      req.end();
    });
    if (status403 !== 403) fail("a WebSocket from another origin got " + status403);
    await until("the refused origin in the log", () => serverLog().includes("refused: origin 'http://elsewhere.example'"));

    // A flood of messages at the login prompt ends that call alone.
    const flooded = await browser.newPage();
    await flooded.goto(`http://127.0.0.1:${port}/`);
    await until("the flooded page's prompt", async () => (await screen(flooded)).includes("Name (NEW to register):"));
    await flooded.evaluate(() => {
      const s = new WebSocket(`ws://${location.host}/call`);
      s.onopen = () => { for (let i = 0; i < 20000; ++i) s.send(new Uint8Array(200).fill(65)); };
    });
    await page.goto(`http://127.0.0.1:${port}/`);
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
