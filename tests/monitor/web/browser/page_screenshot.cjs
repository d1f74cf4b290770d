"use strict";
// Takes the page's picture for the documentation (docs/page.png): tlx3097-monitor polling three
// simulated lines with drifting readings for about a minute and a half; one station was silent
// for a while and is again, chosen from the list at the top, with the gap in its trend; another
// one is silent too. The window as it is, 1280 × 900.
//   node page_screenshot.cjs --monitor PROGRAM --sim PROGRAM --out FILE
const assert = require("node:assert/strict");
const { parseOptions, withFixture } = require("./monitor_fixture.cjs");

const options = parseOptions(process.argv, { monitor: null, sim: null, out: null });
assert.ok(options.monitor && options.sim && options.out,
  "--monitor PROGRAM, --sim PROGRAM and --out FILE are needed");

const pause = (seconds) => new Promise((resolve) => setTimeout(resolve, seconds * 1000));
const numbers = (from, to) => [...Array(to - from + 1).keys()].map((i) => i + from);
const ROOMS = ["Office", "Meeting room", "Corridor", "Archive", "Kitchen", "Lab", "Store", "Print room"];

withFixture(options, async (fixture) => {
  const { url, sims } = await fixture.startMonitor([
    { name: "hall", interval: "1s",
      simArgs: ["--stations", "1,2,4", "--temperature", "21.4", "--humidity", "43", "--live",
        "--seed", "3", "--mute-on-usr2", "2"],
      stations: [{ station: 1, name: "Entrance", location: "Floor 1" },
        { station: 2, name: "<b>Store</b>", location: "Basement" },
        { station: 4, name: "Server room", location: "Floor 2" }] },
    { name: "east", interval: "1s",
      simArgs: ["--stations", numbers(1, 16).join(","), "--temperature", "22.1", "--humidity", "46",
        "--live", "--seed", "5"],
      stations: numbers(1, 16).map((n) => ({ station: n, name: `${ROOMS[n % 8]} E${n}`,
        location: `Floor ${1 + (n >> 2)}` })) },
    { name: "lab", interval: "1s",
      simArgs: ["--stations", "5,6", "--temperature", "18.2", "--humidity", "55", "--live",
        "--seed", "8", "--mute-on-usr2", "6"],
      stations: [{ station: 5, name: "Chamber A", location: "Climate chamber" },
        { station: 6, name: "Chamber B", location: "Climate chamber" }] },
  ]);
  await pause(40);
  sims.hall.kill("SIGUSR2"); // hall 2 silent
  await pause(20);
  sims.hall.kill("SIGUSR2"); // hall 2 answers again
  await pause(10);
  sims.lab.kill("SIGUSR2"); // lab 6 silent from here on
  await pause(25);
  sims.hall.kill("SIGUSR2"); // hall 2 silent again, just before the picture

  const browser = await fixture.launchBrowser();
  const context = await browser.newContext({ locale: "en-GB", viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll("#attention-list a").length === 2, null,
    { timeout: 30000 });
  await page.click('#attention-list a[href*="hall"]');
  await page.waitForFunction(() => window.tlx3097Page.chart?.data[1].includes(null), null, { timeout: 15000 });
  await pause(1);
  await page.screenshot({ path: options.out });
  console.log(`page shown in ${options.out}`);
});
