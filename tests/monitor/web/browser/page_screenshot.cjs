"use strict";
// Takes the page's picture for the documentation (docs/page.png): tlx3097-monitor polling two
// simulated lines with drifting readings for about a minute and a half; the chosen station was
// silent for a while (the gap in its trend), another one is silent when the picture is taken.
//   node page_screenshot.cjs --monitor PROGRAM --sim PROGRAM --out FILE
const assert = require("node:assert/strict");
const { parseOptions, withFixture } = require("./monitor_fixture.cjs");

const options = parseOptions(process.argv, { monitor: null, sim: null, out: null });
assert.ok(options.monitor && options.sim && options.out,
  "--monitor PROGRAM, --sim PROGRAM and --out FILE are needed");

const pause = (seconds) => new Promise((resolve) => setTimeout(resolve, seconds * 1000));

withFixture(options, async (fixture) => {
  const { url, sims } = await fixture.startMonitor([
    { name: "hall", interval: "1s",
      simArgs: ["--stations", "1,2,4", "--temperature", "21.4", "--humidity", "43", "--live",
        "--seed", "3", "--mute-on-usr2", "2"],
      stations: [{ station: 1, name: "Entrance", location: "Floor 1" },
        { station: 2, name: "<b>Store</b>", location: "Basement" },
        { station: 4, name: "Server room", location: "Floor 2" }] },
    { name: "lab", interval: "1s",
      simArgs: ["--stations", "5,6", "--temperature", "18.2", "--humidity", "55", "--live",
        "--seed", "8", "--mute-on-usr2", "6"],
      stations: [{ station: 5, name: "Chamber A", location: "Climate chamber" },
        { station: 6, name: "Chamber B", location: "Climate chamber" }] },
  ]);
  await pause(40);
  sims.hall.kill("SIGUSR2"); // station 2 silent
  await pause(20);
  sims.hall.kill("SIGUSR2"); // station 2 answers again
  await pause(10);
  sims.lab.kill("SIGUSR2"); // station 6 silent from here on
  await pause(25);

  const browser = await fixture.launchBrowser();
  const context = await browser.newContext({ locale: "en-GB", viewport: { width: 1200, height: 900 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector("#lines tr.state-silent"), null, { timeout: 15000 });
  await page.click("#lines tbody tr:nth-child(2)");
  await page.waitForFunction(() => window.tlx3097Page.chart.data[1].includes(null), null, { timeout: 15000 });
  await pause(1);
  await page.screenshot({ path: options.out, fullPage: true });
  console.log(`page shown in ${options.out}`);
});
