"use strict";
// The page's texts in English and Simplified Chinese; {0} stands for a time.
const TLX_TEXTS = {
  en: {
    title: "TLX3097 sensors",
    line: "Line {0}",
    station: "Station",
    name: "Name",
    location: "Location",
    time: "Time",
    temperature: "Temperature",
    humidity: "Humidity",
    state: "State",
    lastGood: "Last good reading",
    answering: "answering",
    silentSince: "silent since {0}",
    lineDownSince: "line down since {0}",
    waiting: "waiting for the first poll",
    never: "none yet",
    summary: "{0} of {1} stations answering",
    updated: "updated {0}",
    noConnection: "No answer from the monitor since {0}: the values shown are not current.",
    trend: "Trend",
    stationChooser: "Station:",
    lastHour: "1 h",
    last6Hours: "6 h",
    last24Hours: "24 h",
    all: "All",
    csv: "Download CSV",
    zoomHint: "Drag across the chart to zoom into a time range; double-click to show all. A break in a line is a time the sensor did not answer.",
    noReadings: "No readings recorded yet.",
    temperatureAxis: "Temperature (°C)",
    humidityAxis: "Humidity (%RH)",
  },
  zh: {
    title: "TLX3097 传感器",
    line: "线路 {0}",
    station: "站号",
    name: "名称",
    location: "位置",
    time: "时间",
    temperature: "温度",
    humidity: "湿度",
    state: "状态",
    lastGood: "最后有效读数",
    answering: "正常应答",
    silentSince: "自 {0} 起无应答",
    lineDownSince: "自 {0} 起线路断开",
    waiting: "等待首次轮询",
    never: "暂无",
    summary: "{1} 个站点中 {0} 个正常应答",
    updated: "更新于 {0}",
    noConnection: "自 {0} 起监控程序无响应：所示数值不是当前值。",
    trend: "趋势",
    stationChooser: "站点：",
    lastHour: "1 小时",
    last6Hours: "6 小时",
    last24Hours: "24 小时",
    all: "全部",
    csv: "下载 CSV",
    zoomHint: "在图上拖动以放大某一时间段；双击显示全部。曲线中断处为传感器无应答的时间。",
    noReadings: "尚无记录的读数。",
    temperatureAxis: "温度 (°C)",
    humidityAxis: "湿度 (%RH)",
  },
};

// The first of the browser's languages that the page has; English otherwise.
function tlxLanguage(languages) {
  for (const tag of languages || []) {
    const primary = String(tag).toLowerCase().split("-")[0];
    if (primary in TLX_TEXTS) return primary;
  }
  return "en";
}
