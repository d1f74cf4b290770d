"use strict";
// The live page: the stations' table polled from api/stations, one trend chart from api/history.
// Every text from the monitor's configuration goes in as textContent, never as markup.
(() => {
  const STATIONS_EVERY_MS = 1000;
  const HISTORY_EVERY_MS = 2000;
  const RESYNC_EVERY_MS = 10 * 60 * 1000; // a full reload also follows a restarted monitor
  const MAX_POINTS = 200000;

  const lang = tlxLanguage(navigator.languages && navigator.languages.length
    ? navigator.languages : [navigator.language]);
  const T = TLX_TEXTS[lang];
  const locale = lang === "zh" ? "zh-CN" : "en-GB";
  document.documentElement.lang = lang === "zh" ? "zh-CN" : "en";
  document.title = T.title;
  for (const el of document.querySelectorAll("[data-text]")) el.textContent = T[el.dataset.text];

  const fill = (text, ...args) => text.replace(/\{(\d)\}/g, (_, i) => args[Number(i)]);
  const timeFormat = new Intl.DateTimeFormat(locale,
    { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" });
  const dateTimeFormat = new Intl.DateTimeFormat(locale, {
    year: "numeric", month: "2-digit", day: "2-digit",
    hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
  });
  const when = (time) => {
    const d = new Date(time);
    return (d.toDateString() === new Date().toDateString() ? timeFormat : dateTimeFormat).format(d);
  };
  const number = (value) => (value == null ? "—" : value.toFixed(2));
  const keyOf = (s) => JSON.stringify([s.line, s.station]);
  const element = (tag, className, text) => {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  };

  // --- The stations, grouped by line -------------------------------------------------------
  const linesBox = document.getElementById("lines");
  const chooser = document.getElementById("chooser");
  let rows = new Map();
  let layout = "";
  let lastContact = null;

  function build(stations) {
    linesBox.replaceChildren();
    chooser.replaceChildren();
    rows = new Map();
    let table = null;
    let line = null;
    for (const s of stations) {
      if (s.line !== line) {
        line = s.line;
        const section = element("section", "line");
        section.append(element("h2", "", fill(T.line, line)));
        table = element("table");
        const head = element("tr");
        for (const [text, unit] of [[T.station], [T.name], [T.location], [T.temperature, "°C"],
          [T.humidity, "%RH"], [T.state], [T.lastGood]]) {
          const th = element("th", unit ? "number" : "", text);
          if (unit) th.append(element("span", "unit", " " + unit));
          head.append(th);
        }
        const thead = element("thead");
        thead.append(head);
        table.append(thead, element("tbody"));
        section.append(table);
        linesBox.append(section);
      }
      const row = element("tr");
      const cells = {
        station: element("td", "number", String(s.station)),
        name: element("td", "name", s.name),
        location: element("td", "location", s.location),
        temperature: element("td", "number reading"),
        humidity: element("td", "number reading"),
        state: element("td", "state"),
        lastGood: element("td", "last-good"),
      };
      row.append(...Object.values(cells));
      row.dataset.key = keyOf(s);
      row.addEventListener("click", () => choose(row.dataset.key));
      table.tBodies[0].append(row);
      rows.set(row.dataset.key, { row, cells });
      const label = `${s.line} / ${s.station}` + (s.name ? ` ${s.name}` : "");
      chooser.append(new Option(label, row.dataset.key));
    }
  }

  function stateText(s) {
    switch (s.state) {
      case "answering": return T.answering;
      case "silent": return fill(T.silentSince, when(s.silent_since));
      case "line_down": return fill(T.lineDownSince, when(s.silent_since));
      default: return T.waiting;
    }
  }

  function show(stations) {
    const newLayout = JSON.stringify(stations.map((s) => [s.line, s.station, s.name, s.location]));
    if (newLayout !== layout) {
      layout = newLayout;
      build(stations);
      choose(selectedKey && rows.has(selectedKey) ? selectedKey : chooser.value);
    }
    let answering = 0;
    for (const s of stations) {
      const { row, cells } = rows.get(keyOf(s));
      row.className = "state-" + s.state + (keyOf(s) === selectedKey ? " selected" : "");
      cells.temperature.textContent = number(s.current && s.current.temperature);
      cells.humidity.textContent = number(s.current && s.current.humidity);
      cells.state.textContent = stateText(s);
      const last = s.last_good;
      cells.lastGood.textContent = !last ? T.never : s.state === "answering" ? when(last.time)
        : `${when(last.time)} (${number(last.temperature)} °C, ${number(last.humidity)} %RH)`;
      if (s.state === "answering") answering += 1;
    }
    document.getElementById("summary").textContent =
      fill(T.summary, answering, stations.length) + " · " + fill(T.updated, timeFormat.format(new Date()));
  }

  async function pollStations() {
    let body = null;
    try {
      const response = await fetch("api/stations", { cache: "no-store" });
      if (response.ok) body = await response.json();
    } catch (e) {
      body = null; // the monitor is gone or restarting: say so below
    }
    setTimeout(pollStations, STATIONS_EVERY_MS);
    document.body.classList.toggle("stale", !body);
    document.getElementById("connection").textContent =
      body ? "" : fill(T.noConnection, lastContact ? when(lastContact) : "—");
    if (body) {
      lastContact = new Date();
      show(body.stations);
    }
  }

  // --- The trend chart of the chosen station -----------------------------------------------
  const chartBox = document.getElementById("chart");
  const noReadings = element("p", "no-readings", T.noReadings);
  let selectedKey = null;
  let data = [[], [], []];
  let lastTimeMs = null;
  let generation = 0;       // a new choice drops the answers still on their way for the old one
  let view = { range: 0 };  // range: seconds back from the newest point; 0 all; null the user's zoom
  let expectedX = null;
  let historyTimer = null;

  const monthNames = lang === "zh"
    ? { MMMM: [...Array(12).keys()].map((m) => `${m + 1}月`), MMM: [...Array(12).keys()].map((m) => `${m + 1}月`),
        WWWW: ["星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"],
        WWW: ["周日", "周一", "周二", "周三", "周四", "周五", "周六"] }
    : undefined;
  // uPlot's tick formats by tick size, in 24-hour time and ISO dates: [size, tick, then the line
  // under the first tick and under a tick where the year, month, day, hour, minute changes].
  const xTicks = [
    [86400 * 365, "{YYYY}", null, null, null, null, null, null, 1],
    [86400 * 28, "{YYYY}-{MM}", null, null, null, null, null, null, 1],
    [86400, "{MM}-{DD}", "\n{YYYY}", null, null, null, null, null, 1],
    [60, "{HH}:{mm}", "\n{YYYY}-{MM}-{DD}", null, "\n{MM}-{DD}", null, null, null, 1],
    [1, "{HH}:{mm}:{ss}", "\n{YYYY}-{MM}-{DD}", null, "\n{MM}-{DD}", null, null, null, 1],
  ];
  const valueText = (unit) => (u, v) => (v == null ? "—" : `${v.toFixed(2)} ${unit}`);

  const chart = new uPlot({
    width: Math.max(chartBox.clientWidth, 320),
    height: 320,
    fmtDate: (template) => uPlot.fmtDate(template, monthNames),
    scales: { x: { time: true } },
    series: [
      { label: T.time, value: (u, v) => (v == null ? "—" : dateTimeFormat.format(new Date(v * 1000))) },
      { label: T.temperature, scale: "°C", stroke: "#c2410c", width: 1.5, spanGaps: false,
        value: valueText("°C") },
      { label: T.humidity, scale: "%RH", stroke: "#1d4ed8", width: 1.5, spanGaps: false,
        value: valueText("%RH") },
    ],
    axes: [
      { values: xTicks },
      { scale: "°C", label: T.temperatureAxis, stroke: "#c2410c" },
      { scale: "%RH", label: T.humidityAxis, side: 1, stroke: "#1d4ed8", grid: { show: false } },
    ],
    hooks: {
      setScale: [(u, key) => {
        if (key !== "x" || !expectedX) return;
        const x = u.scales.x;
        if (Math.abs(x.min - expectedX.min) > 1e-3 || Math.abs(x.max - expectedX.max) > 1e-3) {
          view = { range: null };
          expectedX = null;
        }
      }],
    },
  }, data, chartBox);
  chartBox.append(noReadings);
  chart.over.addEventListener("dblclick", () => { view = { range: 0 }; applyView(); });
  new ResizeObserver(() => chart.setSize({ width: Math.max(chartBox.clientWidth, 320), height: 320 }))
    .observe(chartBox);
  for (const button of document.querySelectorAll("button[data-range]")) {
    button.addEventListener("click", () => { view = { range: Number(button.dataset.range) }; applyView(); });
  }
  window.tlx3097Page = { chart };

  function applyView() {
    const xs = data[0];
    noReadings.hidden = xs.length > 0;
    if (!xs.length || view.range === null) return;
    const last = xs[xs.length - 1];
    expectedX = { min: view.range ? last - view.range : xs[0], max: last };
    if (expectedX.min >= expectedX.max) expectedX.min = expectedX.max - 60;
    chart.setScale("x", expectedX);
  }

  function choose(key) {
    if (!key || !rows.has(key)) return;
    chooser.value = key;
    if (key === selectedKey) return;
    selectedKey = key;
    for (const [k, { row }] of rows) row.classList.toggle("selected", k === key);
    const [line, station] = JSON.parse(key);
    const query = new URLSearchParams({ line, station });
    document.getElementById("csv").href = "api/history.csv?" + query;
    generation += 1;
    clearTimeout(historyTimer);
    data = [[], [], []];
    lastTimeMs = null;
    view = { range: 0 };
    chart.setData(data);
    applyView();
    loadHistory();
  }
  chooser.addEventListener("change", () => choose(chooser.value));

  let lastResync = 0;
  async function loadHistory() {
    if (!selectedKey) return;
    const ours = generation;
    const [line, station] = JSON.parse(selectedKey);
    const query = new URLSearchParams({ line, station });
    const full = lastTimeMs === null || Date.now() - lastResync > RESYNC_EVERY_MS;
    if (!full) query.set("since", lastTimeMs);
    try {
      const response = await fetch("api/history?" + query, { cache: "no-store" });
      if (!response.ok) throw new Error(response.status);
      const h = await response.json();
      if (ours !== generation) return;
      if (full) {
        data = [[], [], []];
        lastResync = Date.now();
      }
      for (let i = 0; i < h.time.length; i++) {
        data[0].push(h.time[i] / 1000);
        data[1].push(h.temperature[i]);
        data[2].push(h.humidity[i]);
      }
      if (h.time.length) lastTimeMs = h.time[h.time.length - 1];
      else if (full) lastTimeMs = 0;
      const extra = data[0].length - MAX_POINTS;
      if (extra > 0) data = data.map((column) => column.slice(extra));
      if (full || h.time.length) {
        chart.setData(data, view.range !== null);
        applyView();
      }
    } catch (e) {
      // The table says the monitor is gone; the chart keeps what it has.
    }
    if (ours === generation) historyTimer = setTimeout(loadHistory, HISTORY_EVERY_MS);
  }

  pollStations();
})();
