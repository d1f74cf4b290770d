"use strict";
// The monitor's page in Debian's chromium (headless, driven by playwright-core; no browser
// download), against tlx3097-monitor polling three simulated lines: the stations appear with the
// simulated values, the chart has points, a station made silent turns silent and leaves a gap,
// markup in a name stays text, and the texts follow the browser's language; on the line of 30
// stations, a silenced one is listed at the top and one click shows its row and trend, the
// filter and "not answering only" find stations, a collapsed line stays so, the address keeps
// the choice, and after the first answer the page asks only for what changed.
//   node page_test.cjs --monitor PROGRAM --sim PROGRAM
const assert = require("node:assert/strict");
const { parseOptions, withFixture } = require("./monitor_fixture.cjs");

const options = parseOptions(process.argv, { monitor: null, sim: null });
assert.ok(options.monitor && options.sim, "--monitor PROGRAM and --sim PROGRAM are needed");

const MARKUP_NAME = '<img src=x onerror="window.injected=1">';
const WAIT = { timeout: 15000 };

// Line "hall": stations 1 and 2 (each SIGUSR2 to its simulator silences 2 or lets it answer
// again); line "lab": station 3; line "tower": stations 1 to 30, "Office N" but 12 "Boiler room"
// (SIGUSR2 silences 27).
const TOWER = [...Array(30).keys()].map((i) => i + 1);
async function startMonitor(fixture) {
  const { url, sims } = await fixture.startMonitor([
    { name: "hall", interval: "500ms",
      simArgs: ["--stations", "1,2", "--temperature", "21.5", "--humidity", "40", "--mute-on-usr2", "2"],
      stations: [{ station: 1, name: "Entrance", location: "Floor 1" },
        { station: 2, name: MARKUP_NAME, location: "<b>Store</b>" }] },
    { name: "lab", interval: "500ms",
      simArgs: ["--stations", "3", "--temperature", "18.25", "--humidity", "55.5"],
      stations: [{ station: 3, name: "Chamber", location: "Lab" }] },
    { name: "tower", interval: "1s",
      simArgs: ["--stations", TOWER.join(","), "--temperature", "22", "--humidity", "45", "--mute-on-usr2", "27"],
      stations: TOWER.map((n) => ({ station: n, name: n === 12 ? "Boiler room" : `Office ${n}`, location: `Floor ${n % 7}` })) },
  ]);
  return { url, toggleStation2: () => sims.hall.kill("SIGUSR2"), toggleTower27: () => sims.tower.kill("SIGUSR2") };
}

async function openPage(browser, locale, url) {
  const context = await browser.newContext({ locale, viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
  page.on("requestfailed", (request) => problems.push(`${request.url()}: ${request.failure().errorText}`));
  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll("#lines tbody tr").length === 33, null, WAIT);
  console.log(`${locale}: stations shown ${Date.now() - started} ms after the request`);
  return { page, problems };
}

const rowText = (page, index) => page.$$eval("#lines tbody tr", (rows, i) =>
  [...rows[i].cells].map((cell) => cell.textContent), index);

async function english(browser, server) {
  const { page, problems } = await openPage(browser, "en-US", server.url);
  assert.equal(await page.textContent("h1"), "TLX3097 sensors");
  assert.deepEqual(await page.$$eval("#lines .line-name", (hs) => hs.map((h) => h.textContent)), ["Line hall", "Line lab", "Line tower"]);
  assert.ok((await page.textContent("#lines th:nth-child(4)")).startsWith("Temperature"));

  // The simulated sensors' readings.
  await page.waitForFunction(() => document.querySelectorAll("#lines tr.state-answering").length === 33, null, WAIT);
  assert.deepEqual((await rowText(page, 0)).slice(0, 6), ["1", "Entrance", "Floor 1", "21.50", "40.00", "answering"]);
  assert.deepEqual((await rowText(page, 2)).slice(0, 6), ["3", "Chamber", "Lab", "18.25", "55.50", "answering"]);

  const store = await rowText(page, 1);
  assert.equal(store[1], MARKUP_NAME);
  assert.equal(store[2], "<b>Store</b>");
  assert.equal(await page.$("#lines img, #lines b, #chooser img"), null);
  assert.ok((await page.$$eval("#chooser option", (os) => os.map((o) => o.textContent))).includes(`hall / 2 ${MARKUP_NAME}`));

  // The chart of the first station fills; gaps are never bridged.
  await page.waitForFunction(() => window.tlx3097Page.chart?.data[1].filter((v) => v !== null).length >= 3, null, WAIT);
  assert.deepEqual(await page.evaluate(() => window.tlx3097Page.chart.series.slice(1).map((s) => s.spanGaps)), [false, false]);

  // Zoom: drag across the middle of the plot, then double-click for all of it again.
  await page.waitForFunction(() => window.tlx3097Page.chart?.data[0].length >= 8, null, WAIT);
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
  await page.waitForFunction(() => window.tlx3097Page.chart?.data[1].filter((v) => v !== null).length >= 2, null, WAIT);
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
  await page.waitForFunction(() => document.querySelectorAll("#lines tr.state-answering").length === 33, null, WAIT);
  assert.equal(await page.textContent("h1"), "TLX3097 传感器");
  assert.equal(await page.getAttribute("html", "lang"), "zh-CN");
  assert.deepEqual(await page.$$eval("#lines thead th", (ths) => ths.slice(0, 4).map((th) => th.firstChild.textContent)), ["站号", "名称", "位置", "温度"]);
  assert.equal((await rowText(page, 0))[5], "正常应答");
  assert.equal(await page.textContent("#csv"), "下载 CSV");
  assert.deepEqual(problems, []);
  await page.context().close();
}

// Where an element sits: within the window, and clear of the trend panel at its bottom.
function placed(selector) {
  const r = document.querySelector(selector).getBoundingClientRect();
  const trend = document.getElementById("trend").getBoundingClientRect();
  return { inWindow: r.top >= 0 && r.bottom <= innerHeight, clearOfTrend: r.bottom <= trend.top };
}
const placement = (page, selector) => page.evaluate(placed, selector);
// Waits until the element is in the window above the trend panel: scrolling settles in a frame.
const inSight = (page, selector) => page.waitForFunction(`(${placed})(${JSON.stringify(selector)}).clearOfTrend && (${placed})(${JSON.stringify(selector)}).inWindow`, null, WAIT);
const TOWER_27 = '#lines section[data-line="tower"] tbody tr[data-index="29"]'; // 3 rows before it
const shownRows = (page) => page.$$eval("#lines tbody tr", (rows) => rows
  .filter((row) => row.offsetParent !== null)
  .map((row) => `${row.closest("section").dataset.line}/${row.cells[0].textContent}`));
// Waits for two more answers of the monitor, by the time the summary gives.
async function twoUpdates(page) {
  for (let i = 0; i < 2; i++) {
    const before = await page.textContent("#summary");
    await page.waitForFunction((b) => document.getElementById("summary").textContent !== b, before, WAIT);
  }
}

async function building(browser, server) {
  const { page, problems } = await openPage(browser, "en-GB", server.url);
  const stationRequests = [];
  page.on("request", (request) => { if (request.url().includes("api/stations")) stationRequests.push(request.url()); });
  await page.waitForFunction(() => document.querySelectorAll("#lines tr.state-answering").length === 33, null, WAIT);
  assert.equal(await page.isHidden("#attention"), true, "nothing at the top while all answer");
  assert.deepEqual(await placement(page, "#trend"), { inWindow: true, clearOfTrend: false });

  // Silenced: listed at the top with line, station, name, location and since when; its row is
  // out of sight until its link is clicked, then the row and its trend are in view.
  server.toggleTower27();
  await page.waitForSelector("#attention-list a", WAIT);
  assert.equal(await page.textContent("#attention-title"), "Not answering: 1");
  const entry = await page.$$eval("#attention-list li > *", (parts) => parts.map((p) => p.textContent));
  assert.deepEqual(entry.slice(0, 3), ["Line tower / 27", "Office 27", "Floor 6"]);
  assert.match(entry[3], /^silent since \d\d:\d\d:\d\d$/);
  assert.equal((await placement(page, TOWER_27)).clearOfTrend, false);
  await page.click("#attention-list a");
  await inSight(page, TOWER_27);
  assert.deepEqual(await placement(page, "#trend"), { inWindow: true, clearOfTrend: false });
  assert.equal(await page.textContent("#trend-title"), "Trend: line tower, station 27 · Office 27 · Floor 6");
  assert.match(await page.getAttribute(TOWER_27, "class"), /selected/);
  await page.waitForFunction(() => window.tlx3097Page.chart?.data[0].length > 0, null, WAIT);
  assert.equal(new URL(page.url()).search, "?line=tower&station=27");

  // Find: by name, by number (the station's, or a whole number in its texts), by line; nothing;
  // then only what does not answer.
  for (const [text, expected] of [["boiler", ["tower/12"]], ["27", ["tower/27"]], ["LAB", ["lab/3"]],
    ["Floor 6", ["tower/6", "tower/13", "tower/20", "tower/27"]],
    ["no such", []]]) {
    await page.fill("#filter", text);
    assert.deepEqual(await shownRows(page), expected, `filter "${text}"`);
    assert.equal(await page.isVisible("#no-match"), expected.length === 0);
  }
  await page.fill("#filter", "");
  await page.check("#silent-only");
  assert.deepEqual(await shownRows(page), ["tower/27"]);
  assert.equal(await page.textContent("#shown"), "1 of 33 stations shown");
  await page.uncheck("#silent-only");
  assert.equal((await shownRows(page)).length, 33);

  // Sorted by station, descending; a collapsed line stays collapsed across updates.
  await page.click('section[data-line="hall"] th[data-column="0"]');
  await page.click('section[data-line="hall"] th[data-column="0"]');
  assert.deepEqual((await shownRows(page)).slice(0, 3), ["hall/2", "hall/1", "lab/3"]);
  await page.click('section[data-line="hall"] .line-toggle');
  await twoUpdates(page);
  assert.equal(await page.isHidden('section[data-line="hall"] table'), true);
  assert.equal(await page.textContent('section[data-line="hall"] .count'), "2 / 2 answering");
  assert.equal(await page.textContent('section[data-line="tower"] .count'), "29 / 30 answering");

  // One whole list, then only the changes.
  assert.ok(stationRequests.length >= 3);
  assert.ok(stationRequests.every((url) => /api\/stations\?since=[0-9a-f]+-\d+$/.test(url)), stationRequests[0]);
  assert.deepEqual(problems, []);

  // A shared link, in Chinese: the filter and the station come back, the row in view.
  const { page: shared, problems: sharedProblems } = await openPage(browser, "zh-CN", server.url + "?line=tower&station=27&q=Office");
  await shared.waitForSelector("#attention-list a", WAIT);
  assert.equal(await shared.inputValue("#filter"), "Office");
  assert.equal(await shared.textContent("#attention-title"), "无应答：1");
  assert.match(await shared.textContent("#attention-list .since"), /^自 \d\d:\d\d:\d\d 起无应答$/);
  assert.equal(await shared.textContent("#trend-title"), "趋势：线路 tower，站号 27 · Office 27 · Floor 6");
  await inSight(shared, TOWER_27);
  assert.equal(await shared.textContent('label:has(#silent-only)'), " 仅显示无应答");
  assert.equal(await shared.textContent('section[data-line="tower"] .count'), "29 / 30 正常应答");
  assert.deepEqual(sharedProblems, []);
  await shared.context().close();
  await page.context().close();
}

withFixture(options, async (fixture) => {
  const server = await startMonitor(fixture);
  const browser = await fixture.launchBrowser();
  await english(browser, server);
  await chinese(browser, server);
  await building(browser, server);
  console.log("page test: all checks passed");
});
