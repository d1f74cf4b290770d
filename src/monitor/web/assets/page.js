"use strict";
// The live page: what does not answer at the top, the stations by line with a filter, sorting
// and collapsible lines, and the chosen station's trend in a panel that stays in view. The
// stations come once from api/stations, then only what changed since (api/stations?since=), and
// only rows whose texts changed are touched. Every text from the monitor's configuration goes in
// as textContent, never as markup.
(() => {
  const STATIONS_EVERY_MS = 1000;
  const HISTORY_EVERY_MS = 2000;
  const RESYNC_EVERY_MS = 10 * 60 * 1000; // a full reload also follows a restarted monitor
  const MAX_POINTS = 200000;

  // Asked for first, so that the monitor answers while the page sets itself up.
  const fetchStations = (query) => fetch("api/stations" + query, { cache: "no-store" });
  let firstAnswer = fetchStations("");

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
  const today = () => new Date().toDateString();
  const when = (time) => {
    const d = new Date(time);
    return (d.toDateString() === today() ? timeFormat : dateTimeFormat).format(d);
  };
  const number = (value) => (value == null ? "—" : value.toFixed(2));
  const keyOf = (s) => JSON.stringify([s.line, s.station]);
  const element = (tag, className, text) => {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  };
  const setText = (el, text) => { if (el.textContent !== text) el.textContent = text; };
  const notAnswering = (s) => s.state === "silent" || s.state === "line_down";

  // --- The page's address: the chosen station and the filter, so that a link can be shared --
  const address = new URLSearchParams(location.search);
  const filterBox = document.getElementById("filter");
  const silentOnlyBox = document.getElementById("silent-only");
  filterBox.placeholder = T.filterPlaceholder;
  filterBox.value = address.get("q") || "";
  silentOnlyBox.checked = address.get("silent") === "1";
  let selectedKey = address.has("line") && address.has("station")
    ? JSON.stringify([address.get("line"), Number(address.get("station"))]) : null;

  function keepAddress() {
    const query = new URLSearchParams();
    if (selectedKey) {
      const [line, station] = JSON.parse(selectedKey);
      query.set("line", line);
      query.set("station", station);
    }
    if (filterBox.value) query.set("q", filterBox.value);
    if (silentOnlyBox.checked) query.set("silent", "1");
    const search = query.toString();
    history.replaceState(null, "", search ? "?" + search : location.pathname);
  }

  // --- The stations, grouped by line ---------------------------------------------------------
  const linesBox = document.getElementById("lines");
  const chooser = document.getElementById("chooser");
  const COLUMNS = [
    { text: T.station, sort: (s) => s.station },
    { text: T.name, sort: (s) => s.name },
    { text: T.location, sort: (s) => s.location },
    { text: T.temperature, unit: "°C", sort: (s) => (s.current ? s.current.temperature : null) },
    { text: T.humidity, unit: "%RH", sort: (s) => (s.current ? s.current.humidity : null) },
    { text: T.state, sort: (s) => ({ line_down: 0, silent: 1, waiting: 2, answering: 3 })[s.state] },
    { text: T.lastGood,
      sort: (s) => (s.state !== "answering" && s.last_good ? new Date(s.last_good.time).getTime() : null) },
  ];
  let stations = [];          // as the monitor last gave them, by index
  let rows = [];              // by index: { row, cells, key, search }
  let lines = new Map();      // line name -> { section, tbody, toggle, count, indexes }
  const collapsed = new Set();
  let sort = null;            // { column, descending }
  let layout = "";
  let version = null;
  let lastContact = null;
  let lastFull = 0;
  let shownOnce = false;
  let chartAsked = false;

  const rowTemplate = (() => {
    const row = element("tr");
    row.tabIndex = 0;
    for (const className of ["number", "name", "location", "number reading", "number reading",
      "state", "last-good"]) row.append(element("td", className));
    return row;
  })();

  // Built apart from the page and put in at once: the page lays out and styles it once.
  function build() {
    rows = [];
    lines = new Map();
    const sections = document.createDocumentFragment();
    const options = document.createDocumentFragment();
    stations.forEach((s, index) => {
      let line = lines.get(s.line);
      if (!line) {
        const section = element("section", "line");
        section.dataset.line = s.line;
        const toggle = element("button", "line-toggle");
        toggle.type = "button";
        const count = element("span", "count");
        toggle.append(element("span", "chevron"), element("span", "line-name", fill(T.line, s.line)), count);
        const table = element("table");
        const head = element("tr");
        COLUMNS.forEach((column, i) => {
          const th = element("th", column.unit ? "number" : "", column.text);
          if (column.unit) th.append(element("span", "unit", " " + column.unit));
          th.dataset.column = i;
          th.title = T.sortBy;
          head.append(th);
        });
        table.createTHead().append(head);
        const tbody = table.createTBody();
        section.append(toggle, table);
        sections.append(section);
        line = { section, tbody, toggle, count, indexes: [] };
        lines.set(s.line, line);
      }
      const row = rowTemplate.cloneNode(true);
      const cells = [...row.cells];
      cells[0].textContent = String(s.station);
      cells[1].textContent = s.name;
      cells[2].textContent = s.location;
      row.dataset.index = index;
      line.tbody.append(row);
      line.indexes.push(index);
      rows.push({ row, cells, key: keyOf(s), shown: {},
        search: [s.line, s.name, s.location].map((t) => t.toLowerCase()),
        numbers: new Set(`${s.line} ${s.name} ${s.location}`.match(/\d+/g)) });
      const label = `${s.line} / ${s.station}` + (s.name ? ` ${s.name}` : "");
      options.append(new Option(label, keyOf(s)));
    });
    chooser.replaceChildren(options);
    for (const [name, line] of lines) {
      line.section.style.setProperty("--rows", line.indexes.length);
      line.section.classList.toggle("collapsed", collapsed.has(name));
      line.toggle.setAttribute("aria-expanded", String(!collapsed.has(name)));
    }
    linesBox.replaceChildren(sections);
    showSortMarks();
  }

  function stateText(s) {
    switch (s.state) {
      case "answering": return T.answering;
      case "silent": return fill(T.silentSince, when(s.silent_since));
      case "line_down": return fill(T.lineDownSince, when(s.silent_since));
      default: return T.waiting;
    }
  }

  // Writes a row's texts and class, touching only what differs from what it shows.
  function paintRow(index) {
    const s = stations[index];
    const r = rows[index];
    const className = "state-" + s.state + (r.key === selectedKey ? " selected" : "");
    if (r.row.className !== className) r.row.className = className;
    const last = s.last_good;
    const texts = [
      number(s.current && s.current.temperature),
      number(s.current && s.current.humidity),
      stateText(s),
      // While it answers, its values are the last good reading: nothing to repeat each second.
      !last ? T.never : s.state === "answering" ? ""
        : `${when(last.time)} (${number(last.temperature)} °C, ${number(last.humidity)} %RH)`,
    ];
    for (let i = 0; i < 4; i++) {
      if (r.shown[i] !== texts[i]) {
        r.shown[i] = texts[i];
        r.cells[i + 3].textContent = texts[i];
      }
    }
  }

  // --- Find: the filter box, "not answering only", sorting, collapsing ---------------------
  const filterTerms = () => filterBox.value.trim().toLowerCase().split(/\s+/).filter(Boolean);

  function matches(index, terms) {
    const s = stations[index];
    if (silentOnlyBox.checked && !notAnswering(s)) return false;
    // A number is the station's or a whole number in its texts: "27" is not 127 or "Room 270".
    return terms.every((term) => (/^\d+$/.test(term)
      ? Number(term) === s.station || rows[index].numbers.has(term)
      : rows[index].search.some((text) => text.includes(term))));
  }

  function applyFilter() {
    const terms = filterTerms();
    let shownCount = 0;
    for (const line of lines.values()) {
      let inLine = 0;
      let answering = 0;
      for (const index of line.indexes) {
        const show = matches(index, terms);
        if (rows[index].row.hidden === show) rows[index].row.hidden = !show;
        if (show) inLine += 1;
        if (stations[index].state === "answering") answering += 1;
      }
      shownCount += inLine;
      if (line.section.hidden === (inLine > 0)) line.section.hidden = inLine === 0;
      line.section.classList.toggle("down", line.indexes.every((i) => stations[i].state === "line_down"));
      line.section.classList.toggle("trouble", line.indexes.some((i) => notAnswering(stations[i])));
      setText(line.count, fill(T.lineCount, answering, line.indexes.length));
    }
    setText(document.getElementById("shown"), fill(T.shown, shownCount, stations.length));
    document.getElementById("no-match").hidden = shownCount > 0 || !stations.length;
  }

  function sortLines(onlyLines) {
    if (!sort) return;
    const key = COLUMNS[sort.column].sort;
    for (const [name, line] of lines) {
      if (onlyLines && !onlyLines.has(name)) continue;
      const order = [...line.indexes].sort((a, b) => {
        const x = key(stations[a]);
        const y = key(stations[b]);
        // A missing value goes last whichever the direction.
        if (x == null || y == null) return x == null ? (y == null ? a - b : 1) : -1;
        const c = typeof x === "string" ? x.localeCompare(y, locale) : x - y;
        return (sort.descending ? -c : c) || a - b;
      });
      const now = [...line.tbody.rows].map((row) => Number(row.dataset.index));
      if (order.some((index, i) => index !== now[i])) line.tbody.append(...order.map((i) => rows[i].row));
    }
  }

  function showSortMarks() {
    for (const th of linesBox.querySelectorAll("th")) {
      const column = Number(th.dataset.column);
      th.setAttribute("aria-sort",
        sort && sort.column === column ? (sort.descending ? "descending" : "ascending") : "none");
    }
  }

  linesBox.addEventListener("click", (event) => {
    const th = event.target.closest("th");
    if (th) {
      const column = Number(th.dataset.column);
      sort = { column, descending: sort && sort.column === column ? !sort.descending : false };
      showSortMarks();
      sortLines(null);
      return;
    }
    const toggle = event.target.closest(".line-toggle");
    if (toggle) {
      const name = toggle.parentElement.dataset.line;
      if (collapsed.has(name)) collapsed.delete(name); else collapsed.add(name);
      toggle.parentElement.classList.toggle("collapsed", collapsed.has(name));
      toggle.setAttribute("aria-expanded", String(!collapsed.has(name)));
      return;
    }
    const row = event.target.closest("tbody tr");
    if (row) choose(rows[Number(row.dataset.index)].key, false);
  });
  linesBox.addEventListener("keydown", (event) => {
    const row = event.target.closest("tbody tr");
    if (row && event.key === "Enter") choose(rows[Number(row.dataset.index)].key, false);
  });
  filterBox.addEventListener("input", () => { applyFilter(); keepAddress(); });
  silentOnlyBox.addEventListener("change", () => { applyFilter(); keepAddress(); });

  // --- At the top: every line down and every station not answering --------------------------
  const attention = document.getElementById("attention");
  const attentionList = document.getElementById("attention-list");
  let attentionShown = "";

  function stationLink(s, text) {
    const link = element("a", "", text);
    link.href = "?" + new URLSearchParams({ line: s.line, station: s.station });
    link.dataset.key = keyOf(s);
    return link;
  }

  function showAttention() {
    const down = [];
    const silent = [];
    for (const line of lines.values()) {
      const members = line.indexes.map((i) => stations[i]);
      if (members.every((s) => s.state === "line_down")) down.push(members);
      else silent.push(...members.filter(notAnswering));
    }
    silent.sort((a, b) => new Date(a.silent_since) - new Date(b.silent_since));
    const shown = JSON.stringify([down.map((m) => [m[0].line, m[0].silent_since]),
      silent.map((s) => [keyOf(s), s.state, s.silent_since]), today()]);
    if (shown === attentionShown) return;
    attentionShown = shown;
    const count = down.reduce((n, m) => n + m.length, 0) + silent.length;
    attention.hidden = count === 0;
    setText(document.getElementById("attention-title"), fill(T.attention, count));
    const items = [];
    for (const members of down) {
      const item = element("li", "line-down");
      item.append(element("strong", "", fill(T.lineDown, members[0].line, when(members[0].silent_since))));
      const list = element("span", "members");
      for (const s of members) list.append(stationLink(s, String(s.station) + (s.name ? " " + s.name : "")));
      item.append(list);
      items.push(item);
    }
    for (const s of silent) {
      const item = element("li", "state-" + s.state);
      item.append(stationLink(s, `${fill(T.line, s.line)} / ${s.station}`),
        element("span", "name", s.name), element("span", "location", s.location),
        element("span", "since", stateText(s)));
      items.push(item);
    }
    attentionList.replaceChildren(...items);
  }

  attentionList.addEventListener("click", (event) => {
    const link = event.target.closest("a[data-key]");
    if (!link || event.ctrlKey || event.metaKey || event.shiftKey || event.button !== 0) return;
    event.preventDefault();
    choose(link.dataset.key, true);
  });

  // --- Following the monitor -------------------------------------------------------------------
  function showAll() {
    const newLayout = JSON.stringify(stations.map((s) => [s.line, s.station, s.name, s.location]));
    const rebuilt = newLayout !== layout;
    if (rebuilt) {
      layout = newLayout;
      build();
    }
    stations.forEach((s, index) => paintRow(index));
    applyFilter();
    sortLines(null);
    showAttention();
    if (rebuilt) {
      const asked = selectedKey && rows.some((r) => r.key === selectedKey);
      const key = asked ? selectedKey : chooser.value;
      selectedKey = null;
      choose(key, asked && !shownOnce); // a shared link shows its station's row
      shownOnce = true;
    }
  }

  function applyChanges(body) {
    const touchedLines = new Set();
    for (const changed of body.changed) {
      const { index, ...s } = changed;
      stations[index] = s;
      paintRow(index);
      touchedLines.add(s.line);
    }
    const r = body.readings;
    for (let i = 0; i + 2 < r.length; i += 3) {
      const s = stations[r[i]];
      s.current = s.last_good = { temperature: r[i + 1] / 100, humidity: r[i + 2] / 100 };
      paintRow(r[i]);
      touchedLines.add(s.line);
    }
    if (body.changed.length) {
      applyFilter();
      showAttention();
    }
    if (sort && sort.column >= 3) sortLines(touchedLines);
  }

  function showSummary() {
    const answering = stations.filter((s) => s.state === "answering").length;
    document.getElementById("summary").textContent =
      fill(T.summary, answering, stations.length) + " · " + fill(T.updated, timeFormat.format(new Date()));
  }

  async function pollStations() {
    let body = null;
    const full = version === null || Date.now() - lastFull > RESYNC_EVERY_MS;
    try {
      const response = await (firstAnswer
        || fetchStations(full ? "" : "?since=" + encodeURIComponent(version)));
      if (response.ok) body = await response.json();
    } catch (e) {
      body = null; // the monitor is gone or restarting: say so below
    }
    firstAnswer = null;
    setTimeout(pollStations, STATIONS_EVERY_MS);
    document.body.classList.toggle("stale", !body);
    document.getElementById("connection").textContent =
      body ? "" : fill(T.noConnection, lastContact ? when(lastContact) : "—");
    if (!body) return;
    lastContact = new Date();
    version = body.version;
    if (body.stations) {
      lastFull = Date.now();
      stations = body.stations;
      showAll();
      if (!chartAsked) {
        chartAsked = true;
        requestAnimationFrame(() => setTimeout(loadChart));
      }
    } else {
      applyChanges(body);
    }
    showSummary();
  }

  // --- The trend chart of the chosen station -----------------------------------------------
  const chartBox = document.getElementById("chart");
  const CHART_HEIGHT = 200;
  const noReadings = element("p", "no-readings", T.noReadings);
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

  // uPlot is fetched and started once the rows are on screen: the table comes first.
  let chart = null;
  window.tlx3097Page = { get chart() { return chart; } };
  chartBox.append(noReadings);
  for (const button of document.querySelectorAll("button[data-range]")) {
    button.addEventListener("click", () => { view = { range: Number(button.dataset.range) }; applyView(); });
  }

  function loadChart() {
    const script = document.createElement("script");
    script.src = "page/uPlot.iife.min.js";
    script.addEventListener("load", makeChart);
    document.head.append(script);
  }

  function makeChart() {
    chart = new uPlot({
      width: Math.max(chartBox.clientWidth, 320),
      height: CHART_HEIGHT,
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
        { values: xTicks, space: 80 }, // room for "12:34:56" beside the next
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
    new ResizeObserver(() => chart.setSize({ width: Math.max(chartBox.clientWidth, 320), height: CHART_HEIGHT }))
      .observe(chartBox);
    applyView();
  }

  function applyView() {
    const xs = data[0];
    noReadings.hidden = xs.length > 0;
    if (!chart || !xs.length || view.range === null) return;
    const last = xs[xs.length - 1];
    expectedX = { min: view.range ? last - view.range : xs[0], max: last };
    if (expectedX.min >= expectedX.max) expectedX.min = expectedX.max - 60;
    chart.setScale("x", expectedX);
  }

  // Brings a row into sight: its line opened, the filter cleared if it hides it, scrolled to.
  function reveal(index) {
    const s = stations[index];
    const line = lines.get(s.line);
    if (collapsed.delete(s.line)) {
      line.section.classList.remove("collapsed");
      line.toggle.setAttribute("aria-expanded", "true");
    }
    if (!matches(index, filterTerms())) {
      filterBox.value = "";
      silentOnlyBox.checked = false;
      applyFilter();
      keepAddress();
    }
    // Lines out of sight are laid out only when near: once more after they have been.
    rows[index].row.scrollIntoView({ block: "nearest" });
    requestAnimationFrame(() => rows[index].row.scrollIntoView({ block: "nearest" }));
  }

  function choose(key, show) {
    const index = rows.findIndex((r) => r.key === key);
    if (index < 0) return;
    chooser.value = key;
    if (show) reveal(index);
    if (key === selectedKey) return;
    const previous = rows.findIndex((r) => r.key === selectedKey);
    selectedKey = key;
    if (previous >= 0) paintRow(previous);
    paintRow(index);
    keepAddress();
    const s = stations[index];
    const title = [fill(T.trendOf, s.line, s.station), s.name, s.location].filter(Boolean).join(" · ");
    setText(document.getElementById("trend-title"), title);
    const query = new URLSearchParams({ line: s.line, station: s.station });
    document.getElementById("csv").href = "api/history.csv?" + query;
    generation += 1;
    clearTimeout(historyTimer);
    data = [[], [], []];
    lastTimeMs = null;
    view = { range: 0 };
    if (chart) chart.setData(data);
    applyView();
    loadHistory();
  }
  chooser.addEventListener("change", () => choose(chooser.value, true));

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
      if (chart && (full || h.time.length)) {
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
