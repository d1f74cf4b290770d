"use strict";
// tlx3097-monitor polling simulated lines (tlx3097-sim on temporary links), its page on a free
// loopback port, and Debian's chromium for it; everything started is stopped by stop().
const { chromium } = require("playwright-core");
const { execFileSync, spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

// Splits "--name value" pairs into an object.
function parseOptions(argv, defaults) {
  const options = { ...defaults };
  for (let i = 2; i < argv.length; i += 2) options[argv[i].slice(2)] = argv[i + 1];
  return options;
}

class MonitorFixture {
  constructor(monitorProgram, simProgram) {
    this.monitorProgram = monitorProgram;
    this.simProgram = simProgram;
    this.children = [];
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), "tlx3097-page-"));
    this.browser = null;
  }

  // A certificate for 127.0.0.1 made by Debian's openssl in the fixture's folder: its files.
  makeCertificate() {
    const cert = path.join(this.folder, "monitor.crt");
    const key = path.join(this.folder, "monitor.key");
    execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
      "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
      "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
    return { cert, key };
  }

  // Starts a program and waits for a line of its output that matches; the child and the match.
  startUntil(program, args, stream, pattern) {
    const child = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"] });
    this.children.push(child);
    const other = stream === "stdout" ? child.stderr : child.stdout;
    other.on("data", (chunk) => process.stderr.write(chunk)); // not pipe: dozens of children
    return new Promise((resolve, reject) => {
      child.on("exit", (code) => reject(new Error(`${path.basename(program)} ended with ${code}`)));
      readline.createInterface({ input: child[stream] }).on("line", (line) => {
        if (stream === "stderr") process.stderr.write(line + "\n");
        const match = pattern.exec(line);
        if (match) resolve({ child, match });
      });
    });
  }

  // lines: [{name, interval, baud?, simArgs, stations: [{station, name, location}]}]. Each line gets
  // its own simulator (simArgs added to its link); the page's URL, and the simulators by line
  // name for their signals. webConfig: the text of a web configuration (TLS, users) to name.
  async startMonitor(lines, webConfig = null) {
    const sims = {};
    let yaml = "lines:\n";
    for (const line of lines) {
      const link = path.join(this.folder, line.name);
      const { child } = await this.startUntil(this.simProgram, [...line.simArgs, "--link", link],
        "stdout", /^\//);
      sims[line.name] = child;
      yaml += `  - name: ${line.name}\n    port: ${link}\n    interval: ${line.interval}\n` +
        (line.baud ? `    baud: ${line.baud}\n` : "") + "    stations:\n";
      for (const s of line.stations) {
        yaml += `      - station: ${s.station}\n        name: ${JSON.stringify(s.name)}\n` +
          `        location: ${JSON.stringify(s.location)}\n`;
      }
    }
    yaml += 'http:\n  listen: "127.0.0.1:0"\n';
    if (webConfig !== null) {
      fs.writeFileSync(path.join(this.folder, "web.yml"), webConfig);
      yaml += "  web_config: web.yml\n";
    }
    yaml += `history:\n  path: ${JSON.stringify(path.join(this.folder, "history.sqlite"))}\n`;
    const config = path.join(this.folder, "monitor.yaml");
    fs.writeFileSync(config, yaml);
    const { match } = await this.startUntil(this.monitorProgram, ["--config", config], "stderr",
      /metrics on (https?):\/\/[^ ]+:(\d+)\//);
    return { url: `${match[1]}://127.0.0.1:${match[2]}/`, sims };
  }

  async launchBrowser() {
    this.browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking",
        "--disable-component-update", "--no-first-run", "--disable-dev-shm-usage"],
    });
    return this.browser;
  }

  async stop() {
    if (this.browser) await this.browser.close();
    for (const child of this.children.reverse()) child.kill();
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

// Runs body(fixture) and stops everything whatever happens; a failure sets the exit code.
async function withFixture(options, body) {
  const fixture = new MonitorFixture(options.monitor, options.sim);
  try {
    await body(fixture);
  } catch (error) {
    console.error(error);
    process.exitCode = 1;
  } finally {
    await fixture.stop();
  }
}

module.exports = { parseOptions, withFixture };
