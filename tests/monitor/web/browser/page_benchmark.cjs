"use strict";
// The live page at building scale, in Debian's headless chromium (1280 × 900) against
// tlx3097-monitor polling simulated lines every second: 32 lines of 30 stations (960) beside
// 4 lines of 8 (32). Prints a Markdown table; no figure is checked.
//   node page_benchmark.cjs --monitor PROGRAM --sim PROGRAM [--seconds S] [--scales 960,32]
// Each scale runs twice for S seconds of live page: values steady while three stations go
// silent and answer again, then values drifting (tlx3097-sim --live).
const assert = require("node:assert/strict");
const { execSync } = require("node:child_process");
const fs = require("node:fs");
const { parseOptions, withFixture } = require("./monitor_fixture.cjs");

const options = parseOptions(process.argv, { monitor: null, sim: null, seconds: "60", scales: "960,32" });
assert.ok(options.monitor && options.sim, "--monitor PROGRAM and --sim PROGRAM are needed");
const SECONDS = Number(options.seconds);
const TICKS = Number(execSync("getconf CLK_TCK"));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const numbers = (n) => [...Array(n).keys()].map((i) => i + 1);

// Set before the page's own scripts: when every row was first painted, and every long task.
function instrument(expected) {
  window.__bench = { painted: null, longTasks: [] };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__bench.longTasks.push([e.startTime, e.duration]);
  }).observe({ type: "longtask", buffered: true });
  const check = () => {
    if (document.querySelectorAll("#lines tbody tr").length >= expected) {
      requestAnimationFrame(() => setTimeout(() => { window.__bench.painted = performance.now(); }));
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
}

// CPU time (s) of every chromium renderer below this process.
function rendererSeconds() {
  const parents = new Map();
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(pid, { ppid: fields[1], cpu: (Number(fields[11]) + Number(fields[12])) / TICKS });
    } catch (e) {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid; p && p !== "0" && p !== "1"; p = parents.get(p) && parents.get(p).ppid) {
      if (p === String(process.pid)) return true;
    }
    return false;
  };
  let total = 0;
  for (const [pid, { cpu }] of parents) {
    if (!ours(pid)) continue;
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) total += cpu;
    } catch (e) {
      // gone meanwhile
    }
  }
  return total;
}

async function openPage(browser, url, expected) {
  const context = await browser.newContext({ locale: "en-GB", viewport: { width: 1280, height: 900 } });
  await context.addInitScript(instrument, expected);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.__bench.painted !== null, null, { timeout: 60000 });
  return page;
}

async function measureScale(fixture, lines, perLine, live) {
  const muted = [[1, 3], [2, 7], [3, 11]]; // [line, station]: each toggled twice in the run
  const config = numbers(lines).map((l) => ({
    name: `L${l}`, interval: "1s", baud: 19200,
    simArgs: ["--stations", numbers(perLine).join(","), "--temperature", "21", "--humidity", "45",
      "--seed", String(l), ...(live ? ["--live"] : []),
      ...muted.filter(([ml]) => ml === l).flatMap(([, s]) => ["--mute-on-usr2", String(s)])],
    stations: numbers(perLine).map((s) => ({ station: s, name: `Room ${l}.${s}`, location: `Floor ${1 + (s % 6)}` })),
  }));
  const { url, sims } = await fixture.startMonitor(config);
  const total = lines * perLine;
  const browser = await fixture.launchBrowser();
  // Let the monitor poll every station once.
  const probe = await browser.newPage();
  await probe.goto(url + "api/stations");
  for (let i = 0; i < 60; i++) {
    const body = JSON.parse(await probe.evaluate(() => fetch("/api/stations").then((r) => r.text())));
    if (body.stations.every((s) => s.state === "answering")) break;
    await pause(1000);
  }
  await probe.close();

  const result = {};
  let page = await openPage(browser, url, total);
  result.cold = await page.evaluate(() => window.__bench.painted);
  result.listAt = await page.evaluate(() => performance.getEntriesByType("resource")
    .find((e) => e.name.endsWith("/api/stations")).responseEnd);
  await page.reload();
  await page.waitForFunction(() => window.__bench.painted !== null, null, { timeout: 60000 });
  result.reload = await page.evaluate(() => window.__bench.painted);
  await page.context().close();

  page = await openPage(browser, url, total);
  result.loadTask = Math.max(0, ...(await page.evaluate(() => window.__bench.longTasks.map(([, d]) => d))));
  result.height = await page.evaluate(() => document.documentElement.scrollHeight);
  result.firstScreen = await page.$$eval("#lines tbody tr", (rows) => {
    const bottom = document.getElementById("trend").getBoundingClientRect().top;
    return rows.filter((r) => { const b = r.getBoundingClientRect(); return b.top >= 0 && b.bottom <= bottom; }).length;
  });
  await pause(2000);
  const liveFrom = await page.evaluate(() => performance.now());
  let bytes = 0;
  let stationBytes = 0;
  const deltas = [];
  page.on("requestfinished", async (request) => {
    const sizes = await request.sizes();
    const size = sizes.responseBodySize + sizes.responseHeadersSize;
    bytes += size;
    if (request.url().includes("api/stations")) {
      stationBytes += size;
      deltas.push(sizes.responseBodySize);
    }
  });
  const cpuFrom = rendererSeconds();
  const started = Date.now();
  const half = Math.floor(SECONDS / 10) * 5;
  for (let t = 0; t < SECONDS; t += 5) {
    // Three stations go silent, and answer again half-way.
    if (!live && (t === 0 || t === half)) {
      for (const [l] of muted) sims[`L${l}`].kill("SIGUSR2");
    }
    await pause(Math.min(5, SECONDS - t) * 1000);
  }
  const elapsed = (Date.now() - started) / 1000;
  result.cpu = ((rendererSeconds() - cpuFrom) / elapsed) * 100;
  result.bytes = bytes / elapsed;
  result.stationBytes = stationBytes / elapsed;
  result.delta = deltas.length ? deltas.reduce((a, b) => a + b, 0) / deltas.length : 0;
  result.liveTask = Math.max(0, ...(await page.evaluate((from) =>
    window.__bench.longTasks.filter(([start]) => start >= from).map(([, d]) => d), liveFrom)));

  // A silent station from the top: one click, then its row and its trend in view.
  if (!live) {
    sims.L1.kill("SIGUSR2");
    await page.waitForSelector("#attention-list a", { timeout: 60000 });
    await page.click("#attention-list a");
    result.oneClick = await page.evaluate(() => {
      const row = document.querySelector("#lines tr.selected").getBoundingClientRect();
      const trend = document.getElementById("trend").getBoundingClientRect();
      return row.top >= 0 && row.bottom <= trend.top && trend.bottom <= innerHeight
        && document.getElementById("trend-title").textContent.includes("L1");
    });
  }
  result.full = await page.evaluate(() => fetch("/api/stations").then((r) => r.text()).then((t) => t.length));
  await page.context().close();
  return result;
}

const ms = (v) => `${Math.round(v)} ms`;
const task = (v) => (v > 0 ? ms(v) : "none over 50 ms");
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;

(async () => {
  const figures = {};
  const scales = { 960: [32, 30], 32: [4, 8] };
  for (const [lines, perLine] of options.scales.split(",").map((n) => scales[n])) {
    for (const live of [false, true]) {
      await withFixture(options, async (fixture) => {
        figures[`${lines * perLine}${live ? "live" : ""}`] = await measureScale(fixture, lines, perLine, live);
      });
      if (process.exitCode) return;
    }
  }
  const none = new Proxy({}, { get: () => NaN });
  const big = figures["960"] || none, small = figures["32"] || none;
  const bigLive = figures["960live"] || none, smallLive = figures["32live"] || none;
  const rows = [
    ["navigation → all rows painted, cold / reload", (f) => `${ms(f.cold)} / ${ms(f.reload)}`, big, small],
    ["of it, navigation → the whole list received (cold)", (f) => ms(f.listAt), big, small],
    ["longest script task at load", (f) => task(f.loadTask), big, small],
    ["longest script task while live, steady / drifting", (f, g) => `${task(f.liveTask)} / ${task(g.liveTask)}`, big, small, bigLive, smallLive],
    [`renderer CPU over ${SECONDS} s live, % of one core, steady with 3 stations changing state`, (f) => f.cpu.toFixed(1), big, small],
    [`renderer CPU over ${SECONDS} s live, % of one core, values drifting`, (f) => f.cpu.toFixed(1), bigLive, smallLive],
    ["bytes a second from the monitor for one page, values drifting (of it /api/stations)", (f) => `${kb(f.bytes)} (${kb(f.stationBytes)})`, bigLive, smallLive],
    ["/api/stations: whole list / mean delta, values drifting", (f) => `${kb(f.full)} / ${kb(f.delta)}`, bigLive, smallLive],
    ["page height / stations on the first screen", (f) => `${f.height} px / ${f.firstScreen}`, big, small],
    ["a silent station from the top: one click shows its row and trend", (f) => (f.oneClick ? "yes" : "no"), big, small],
  ];
  console.log("| Page (headless chromium, 1280 × 900, 1 s) | 960 stations | 32 stations |");
  console.log("|---|---|---|");
  for (const [label, format, a, b, c, d] of rows) {
    console.log(`| ${label} | ${c ? format(a, c) : format(a)} | ${d ? format(b, d) : format(b)} |`);
  }
})();
