"use strict";
// The monitor's page over HTTPS with a user, in Debian's chromium: with the user's password the
// stations and a trend show as over HTTP, under the page's own Content-Security-Policy; without
// it the monitor answers 401 and asks for a login.
//   node page_https_test.cjs --monitor PROGRAM --sim PROGRAM
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const { parseOptions, withFixture } = require("./monitor_fixture.cjs");

const options = parseOptions(process.argv, { monitor: null, sim: null });
assert.ok(options.monitor && options.sim, "--monitor PROGRAM and --sim PROGRAM are needed");
const WAIT = { timeout: 15000 };

withFixture(options, async (fixture) => {
  const { cert, key } = fixture.makeCertificate();
  // The hash as an operator makes it: Debian's mkpasswd (package whois).
  const hash = execFileSync("mkpasswd", ["-m", "bcrypt", "-R", "10", "-s"], { input: "s3cret" })
    .toString().trim();
  const { url } = await fixture.startMonitor([
    { name: "hall", interval: "500ms", simArgs: ["--stations", "1,2", "--temperature", "21.5", "--humidity", "40"],
      stations: [{ station: 1, name: "Entrance", location: "Floor 1" }, { station: 2, name: "Store", location: "Floor 1" }] },
  ], `tls_server_config:\n  cert_file: ${cert}\n  key_file: ${key}\n` +
     `basic_auth_users:\n  operator: '${hash}'\n`);
  assert.ok(url.startsWith("https://"), url);
  const browser = await fixture.launchBrowser();

  // Without a login: 401, and a login asked for (headless chromium, which cannot ask, gives up).
  const stranger = await browser.newContext({ ignoreHTTPSErrors: true });
  const refused = await stranger.request.get(url);
  assert.equal(refused.status(), 401);
  assert.equal(refused.headers()["www-authenticate"], "Basic");
  await assert.rejects((await stranger.newPage()).goto(url), /ERR_INVALID_AUTH_CREDENTIALS/);
  await stranger.close();

  const context = await browser.newContext({ ignoreHTTPSErrors: true, locale: "en-US",
    httpCredentials: { username: "operator", password: "s3cret" } });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
  page.on("requestfailed", (request) => problems.push(`${request.url()}: ${request.failure().errorText}`));
  const answer = await page.goto(url);
  assert.equal(answer.status(), 200);
  assert.ok(answer.headers()["content-security-policy"], "the page keeps its Content-Security-Policy");
  await page.waitForFunction(() => document.querySelectorAll("#lines tr.state-answering").length === 2, null, WAIT);
  const first = await page.$$eval("#lines tbody tr", (rows) => [...rows[0].cells].map((c) => c.textContent));
  assert.deepEqual(first.slice(0, 6), ["1", "Entrance", "Floor 1", "21.50", "40.00", "answering"]);
  await page.waitForFunction(() => window.tlx3097Page.chart?.data[1].filter((v) => v !== null).length >= 3, null, WAIT);
  assert.deepEqual(problems, []);
  console.log("the page over HTTPS with a login: stations and trend shown");
});
