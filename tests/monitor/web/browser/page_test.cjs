"use strict";
// The monitor's page in Debian's chromium (headless, driven by playwright-core; no browser
// download), against tlx3097-monitor polling two simulated lines: the stations appear with the
// simulated values, the chart has points, a station made silent turns silent and leaves a gap,
// markup in a name stays text, and the texts follow the browser's language.
//   node page_test.cjs --monitor PROGRAM --sim PROGRAM
const assert = require("node:assert/strict");
const { parseOptions, withFixture } = require("./monitor_fixture.cjs");

const options = parseOptions(process.argv, { monitor: null, sim: null });
assert.ok(options.monitor && options.sim, "--monitor PROGRAM and --sim PROGRAM are needed");

const MARKUP_NAME = '<img src=x onerror="window.injected=1">';
const WAIT = { timeout: 15000 };

// Line "hall": stations 1 and 2 (each SIGUSR2 to its simulator silences 2 or lets it answer
// again); line "lab": station 3.
async function startMonitor(fixture) {
  const { url, sims } = await fixture.startMonitor([
    { name: "hall", interval: "500ms",
      simArgs: ["--stations", "1,2", "--temperature", "21.5", "--humidity", "40", "--mute-on-usr2", "2"],
      stations: [{ station: 1, name: "Entrance", location: "Floor 1" },
        { station: 2, name: MARKUP_NAME, location: "<b>Store</b>" }] },
    { name: "lab", interval: "500ms",
      simArgs: ["--stations", "3", "--temperature", "18.25", "--humidity", "55.5"],
      stations: [{ station: 3, name: "Chamber", location: "Lab" }] },
  ]);
  return { url, toggleStation2: () => sims.hall.kill("SIGUSR2") };
}

async function openPage(browser, locale, url) {
  const context = await browser.newContext({ locale, viewport: { width: 1200, height: 900 } });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
  page.on("requestfailed", (request) => problems.push(`${request.url()}: ${request.failure().errorText}`));
  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll("#lines tbody tr").length === 3, null, WAIT);
  console.log(`${locale}: stations shown ${Date.now() - started} ms after the request`);
  return { page, problems };
}

const rowText = (page, index) => page.$$eval("#lines tbody tr", (rows, i) =>
  [...rows[i].cells].map((cell) => cell.textContent), index);

async function english(browser, server) {
  const { page, problems } = await openPage(browser, "en-US", server.url);
  assert.equal(await page.textContent("h1"), "TLX3097 sensors");
  assert.deepEqual(await page.$$eval("#lines h2", (hs) => hs.map((h) => h.textContent)), ["Line hall", "Line lab"]);
  assert.ok((await page.textContent("#lines th:nth-child(4)")).startsWith("Temperature"));

  // The simulated sensors' readings.
  await page.waitForFunction(() => document.querySelectorAll("#lines tr.state-answering").length === 3, null, WAIT);
  assert.deepEqual((await rowText(page, 0)).slice(0, 6), ["1", "Entrance", "Floor 1", "21.50", "40.00", "answering"]);
  assert.deepEqual((await rowText(page, 2)).slice(0, 6), ["3", "Chamber", "Lab", "18.25", "55.50", "answering"]);

  const store = await rowText(page, 1);
  assert.equal(store[1], MARKUP_NAME);
  assert.equal(store[2], "<b>Store</b>");
  assert.equal(await page.$("#lines img, #lines b, #chooser img"), null);
  assert.ok((await page.$$eval("#chooser option", (os) => os.map((o) => o.textContent))).includes(`hall / 2 ${MARKUP_NAME}`));

  // The chart of the first station fills; gaps are never bridged.
  await page.waitForFunction(() => window.tlx3097Page.chart.data[1].filter((v) => v !== null).length >= 3, null, WAIT);
  assert.deepEqual(await page.evaluate(() => window.tlx3097Page.chart.series.slice(1).map((s) => s.spanGaps)), [false, false]);

  // Zoom: drag across the middle of the plot, then double-click for all of it again.
  await page.waitForFunction(() => window.tlx3097Page.chart.data[0].length >= 8, null, WAIT);
  const span = () => page.evaluate(() => window.tlx3097Page.chart.scales.x.max - window.tlx3097Page.chart.scales.x.min);
  const full = await span();
  const over = await page.locator(".u-over").boundingBox();
  await page.mouse.move(over.x + over.width * 0.3, over.y + over.height / 2);
  await page.mouse.down();
  await page.mouse.move(over.x + over.width * 0.6, over.y + over.height / 2, { steps: 5 });
  await page.mouse.up();
  const zoomed = await span();
  assert.ok(zoomed < full * 0.5, `zoomed to ${zoomed} s of ${full} s`);
  await page.mouse.dblclick(over.x + over.width / 2, over.y + over.height / 2);
  await page.waitForFunction((z) => {
    const x = window.tlx3097Page.chart.scales.x;
    return x.max - x.min > z * 1.5;
  }, zoomed, WAIT);

  // Station 2 stops answering: silent within a few polls, a gap in its chart, then readings again.
  await page.click("#lines tbody tr:nth-child(2)");
  await page.waitForFunction(() => window.tlx3097Page.chart.data[1].filter((v) => v !== null).length >= 2, null, WAIT);
  server.toggleStation2(); // silent
  await page.waitForFunction(() => document.querySelectorAll("#lines tbody tr")[1].classList.contains("state-silent"), null, WAIT);
  const silent = await rowText(page, 1);
  assert.match(silent[5], /^silent since \d\d:\d\d:\d\d$/);
  assert.deepEqual(silent.slice(3, 5), ["—", "—"]);
  assert.match(silent[6], /^\d\d:\d\d:\d\d \(21\.50 °C, 40\.00 %RH\)$/);
  server.toggleStation2(); // answering again
  await page.waitForFunction(() => {
    const t = window.tlx3097Page.chart.data[1];
    const gap = t.indexOf(null);
    return gap > 0 && t[gap - 1] !== null && t.slice(gap + 1).some((v) => v !== null);
  }, null, WAIT);
  const csv = await page.evaluate(() => fetch(document.getElementById("csv").href).then((r) => r.text()));
  assert.match(csv, /^time,temperature,humidity,status\n/);
  assert.match(csv, /,,,silent\n/);

  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.deepEqual(problems, []);
  await page.context().close();
}

async function chinese(browser, server) {
  const { page, problems } = await openPage(browser, "zh-CN", server.url);
  await page.waitForFunction(() => document.querySelectorAll("#lines tr.state-answering").length === 3, null, WAIT);
  assert.equal(await page.textContent("h1"), "TLX3097 传感器");
  assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
  assert.deepEqual(await page.$$eval("#lines thead th", (ths) => ths.slice(0, 4).map((th) => th.firstChild.textContent)), ["站号", "名称", "位置", "温度"]);
  assert.equal((await rowText(page, 0))[5], "正常应答");
  assert.equal(await page.textContent("#csv"), "下载 CSV");
  assert.deepEqual(problems, []);
  await page.context().close();
}

withFixture(options, async (fixture) => {
  const server = await startMonitor(fixture);
  const browser = await fixture.launchBrowser();
  await english(browser, server);
  await chinese(browser, server);
  console.log("page test: all checks passed");
});
