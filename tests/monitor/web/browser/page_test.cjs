"use strict";
// The monitor's page in Debian's chromium (headless, driven by playwright-core; no browser
// download): the stations appear with their readings, the chart has points, a silenced station
// turns silent and leaves a gap, markup in a name stays text, and the texts follow the
// browser's language.
//   node page_test.cjs --server PROGRAM [--screenshot FILE]
// PROGRAM serves the page on a free loopback port and prints "port N"; it takes "silent S" and
// "answer S" on standard input (tests/monitor/web/page_test_server.cpp).
const { chromium } = require("playwright-core");
const { spawn } = require("node:child_process");
const assert = require("node:assert/strict");
const readline = require("node:readline");

const options = { server: null, screenshot: null };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].slice(2)] = process.argv[i + 1];
assert.ok(options.server, "--server PROGRAM is needed");

const MARKUP_NAME = '<img src=x onerror="window.injected=1">';
const WAIT = { timeout: 15000 };
const children = [];

function startServer(program) {
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  children.push(child);
  return new Promise((resolve, reject) => {
    child.on("exit", (code) => reject(new Error(`${program} ended with ${code}`)));
    readline.createInterface({ input: child.stdout }).on("line", (line) => {
      const match = /^port (\d+)$/.exec(line);
      if (match) resolve({ url: `http://127.0.0.1:${match[1]}/`, say: (text) => child.stdin.write(text + "\n") });
    });
  });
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
const chartColumn = (page, column) => page.evaluate((c) => window.tlx3097Page.chart.data[c], column);

async function english(browser, server) {
  const { page, problems } = await openPage(browser, "en-US", server.url);
  assert.equal(await page.textContent("h1"), "TLX3097 sensors");
  assert.deepEqual(await page.$$eval("#lines h2", (hs) => hs.map((h) => h.textContent)), ["Line hall", "Line lab"]);
  assert.ok((await page.textContent("#lines th:nth-child(4)")).startsWith("Temperature"));

  // The made-up readings: 20 + station + up to 0.19 °C, 40 + station %RH.
  const entrance = await rowText(page, 0);
  assert.deepEqual(entrance.slice(0, 3), ["1", "Entrance", "Floor 1"]);
  assert.match(entrance[3], /^21\.[01]\d$/);
  assert.equal(entrance[4], "41.00");
  assert.equal(entrance[5], "answering");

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
  server.say("silent 2");
  await page.waitForFunction(() => document.querySelectorAll("#lines tbody tr")[1].classList.contains("state-silent"), null, WAIT);
  const silent = await rowText(page, 1);
  assert.match(silent[5], /^silent since \d\d:\d\d:\d\d$/);
  assert.deepEqual(silent.slice(3, 5), ["—", "—"]);
  assert.match(silent[6], /^\d\d:\d\d:\d\d \(22\.\d\d °C, 42\.00 %RH\)$/);
  server.say("answer 2");
  await page.waitForFunction(() => {
    const t = window.tlx3097Page.chart.data[1];
    const gap = t.indexOf(null);
    return gap > 0 && t[gap - 1] !== null && t.slice(gap + 1).some((v) => v !== null);
  }, null, WAIT);
  const csv = await page.evaluate(() => fetch(document.getElementById("csv").href).then((r) => r.text()));
  assert.match(csv, /^time,temperature,humidity,status\n/);
  assert.match(csv, /,,,silent\n/);

  if (options.screenshot) {
    await page.waitForTimeout(4000); // the readings after the gap
    await page.screenshot({ path: options.screenshot, fullPage: true });
  }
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

(async () => {
  let browser;
  try {
    const server = await startServer(options.server);
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
        "--disable-component-update", "--no-first-run", "--disable-dev-shm-usage"],
    });
    await english(browser, server);
    await chinese(browser, server);
    console.log("page test: all checks passed");
  } catch (error) {
    console.error(error);
    process.exitCode = 1;
  } finally {
    if (browser) await browser.close();
    for (const child of children) child.kill();
  }
})();
