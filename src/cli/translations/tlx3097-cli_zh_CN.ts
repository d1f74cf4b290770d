<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Cli</name>
    <message>
        <source>The new address must be a number from 1 to 35.</source>
        <translation>新地址必须是 1 到 35 之间的数字。</translation>
    </message>
    <message>
        <source>Give addresses from 1 to 35 (the present one up to 255).</source>
        <translation>请指定 1 到 35 之间的地址（当前地址最大 255）。</translation>
    </message>
    <message>
        <source>The sensor&apos;s present address (with set).</source>
        <translation>传感器当前的地址（与 set 一起使用）。</translation>
    </message>
    <message>
        <source>Use: address, or address set NEW --from OLD.</source>
        <translation>用法：address，或 address set 新地址 --from 原地址。</translation>
    </message>
    <message>
        <source>List the serial devices present, the COMn entry that reaches each, and whether you can open it now.</source>
        <translation>列出现有的串口设备、对应的 COMn 以及现在能否打开。</translation>
    </message>
    <message>
        <source>Read the temperature (°C), humidity (%RH) and illuminance once.</source>
        <translation>读取一次温度（°C）、湿度（%RH）和光照度。</translation>
    </message>
    <message>
        <source>Poll the readings and write them as CSV rows (time, station, temperature, humidity, status), until --count, --duration or Ctrl+C. Several stations (--address 1,2,5-8) are polled in turn.</source>
        <translation>循环读取数据并写成 CSV 行（时间、站号、温度、湿度、状态），直到 --count、--duration 或 Ctrl+C。多个站号（--address 1,2,5-8）依次读取。</translation>
    </message>
    <message>
        <source>Read the four calibration parameters, or write one and read it back. NAME is temperature-offset, humidity-offset, light-offset or light-scaling. Put -- before a negative VALUE if it is not the last argument.</source>
        <translation>读取四个校正参数，或写入一个参数并读回核对。NAME 为 temperature-offset、humidity-offset、light-offset 或 light-scaling。负的 VALUE 不是最后一个参数时，请在其前面加 --。</translation>
    </message>
    <message>
        <source>Read the sensor&apos;s address (this works only with one sensor on the line), or give the sensor at OLD the address NEW (1 to 35) and check that it answers there.</source>
        <translation>读取传感器的地址（线路上只能接一个传感器），或把地址为 OLD 的传感器改为地址 NEW（1 到 35）并核对新地址是否应答。</translation>
    </message>
    <message>
        <source>Station address of the sensor, 1 to 247 (default 1).</source>
        <translation>传感器的站号，1 到 247（默认 1）。</translation>
    </message>
    <message>
        <source>Further attempts after a time-out or a bad CRC, 0 to 10 (default 2).</source>
        <translation>超时或 CRC 错误后的重试次数，0 到 10（默认 2）。</translation>
    </message>
    <message>
        <source>Print the result as JSON.</source>
        <translation>以 JSON 格式输出结果。</translation>
    </message>
    <message>
        <source>No port given: name one with --port (list them with: tlx3097-cli ports).</source>
        <translation>没有指定串口：请用 --port 指定（用 tlx3097-cli ports 列出串口）。</translation>
    </message>
    <message>
        <source>--baud must be a whole number from %1 to %2, such as 9600.</source>
        <translation>--baud 必须是 %1 到 %2 之间的整数，例如 9600。</translation>
    </message>
    <message>
        <source>--address must be stations from 1 to 247, such as 1 or 1,2,5-8, each once.</source>
        <translation>--address 必须是 1 到 247 之间的站号，例如 1 或 1,2,5-8，每个只能出现一次。</translation>
    </message>
    <message>
        <source>--address must be one station from 1 to 247.</source>
        <translation>--address 必须是 1 到 247 之间的一个站号。</translation>
    </message>
    <message>
        <source>--timeout must be a whole number of ms from 1 to %1.</source>
        <translation>--timeout 必须是 1 到 %1 之间的整数毫秒。</translation>
    </message>
    <message>
        <source>--retries must be a whole number from 0 to %1.</source>
        <translation>--retries 必须是 0 到 %1 之间的整数。</translation>
    </message>
    <message>
        <source>A reply from another station or to another request came instead of station %1&apos;s. Check that every sensor on the line has its own address.</source>
        <translation>收到的不是站号 %1 的应答，而是其他站号或其他请求的应答。请确认线路上每个传感器的地址各不相同。</translation>
    </message>
    <message>
        <source>Station %1 refused the request with exception %2 (%3). Check the address and the value.</source>
        <translation>站号 %1 以异常码 %2（%3）拒绝了请求。请检查地址和数值。</translation>
    </message>
    <message>
        <source>The port %1 went away. Check the adapter and its cable.</source>
        <translation>串口 %1 已断开。请检查适配器及其电缆。</translation>
    </message>
    <message>
        <source>illegal function</source>
        <translation>非法功能码</translation>
    </message>
    <message>
        <source>illegal data address</source>
        <translation>非法数据地址</translation>
    </message>
    <message>
        <source>illegal data value</source>
        <translation>非法数据值</translation>
    </message>
    <message>
        <source>server device failure</source>
        <translation>从站设备故障</translation>
    </message>
    <message>
        <source>unknown exception</source>
        <translation>未知异常</translation>
    </message>
    <message>
        <source>The port %1 went away; trying to open it again every second.</source>
        <translation>串口 %1 已断开；每秒尝试重新打开一次。</translation>
    </message>
    <message>
        <source>The port %1 is back; polling goes on.</source>
        <translation>串口 %1 已恢复；继续循环读取。</translation>
    </message>
    <message>
        <source>--interval must be a whole number of ms from %1 to %2.</source>
        <translation>--interval 必须是 %1 到 %2 之间的整数毫秒。</translation>
    </message>
    <message>
        <source>--count must be a whole number of polls, 1 or more.</source>
        <translation>--count 必须是不小于 1 的整数。</translation>
    </message>
    <message>
        <source>--duration must be a time such as 90, 90s, 15m or 2h (up to 24 days).</source>
        <translation>--duration 必须是时间，例如 90、90s、15m 或 2h（最长 24 天）。</translation>
    </message>
    <message>
        <source>Time between polls in ms, %1 to %2 (default 1000).</source>
        <translation>两次读取之间的间隔，单位毫秒，%1 到 %2（默认 1000）。</translation>
    </message>
    <message>
        <source>Stop after N polls of every station.</source>
        <translation>每个站号读取 N 次后停止。</translation>
    </message>
    <message>
        <source>Stop after this time: 90, 90s, 15m or 2h.</source>
        <translation>经过这段时间后停止：90、90s、15m 或 2h。</translation>
    </message>
    <message>
        <source>Append the rows to FILE (the header only when it is new or empty) instead of printing them.</source>
        <translation>把数据行追加到 FILE（仅当文件为新文件或为空时写表头），而不是输出到屏幕。</translation>
    </message>
    <message>
        <source>Cannot open %1 for appending: %2.</source>
        <translation>无法以追加方式打开 %1：%2。</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>显示本帮助。</translation>
    </message>
    <message>
        <source>Show the version.</source>
        <translation>显示版本。</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>命令：</translation>
    </message>
    <message>
        <source>Run tlx3097-cli COMMAND --help for a command&apos;s options.</source>
        <translation>运行 tlx3097-cli 命令 --help 查看该命令的选项。</translation>
    </message>
    <message>
        <source>See: tlx3097-cli %1 --help</source>
        <translation>参见：tlx3097-cli %1 --help</translation>
    </message>
    <message>
        <source>Reads, logs and sets up TLX3097 temperature and humidity sensors over a serial line (Modbus RTU).</source>
        <translation>通过串口（Modbus RTU）读取、记录和设置 TLX3097 温湿度传感器。</translation>
    </message>
    <message>
        <source>One of the commands below.</source>
        <translation>下列命令之一。</translation>
    </message>
    <message>
        <source>See: tlx3097-cli --help</source>
        <translation>参见：tlx3097-cli --help</translation>
    </message>
    <message>
        <source>No command given. See: tlx3097-cli --help</source>
        <translation>没有给出命令。参见：tlx3097-cli --help</translation>
    </message>
    <message>
        <source>Unknown command %1. See: tlx3097-cli --help</source>
        <translation>未知命令 %1。参见：tlx3097-cli --help</translation>
    </message>
    <message>
        <source>%1 is too large for %2: the largest value is 5.</source>
        <translation>%1 对 %2 来说太大：最大值为 5。</translation>
    </message>
    <message>
        <source>The station address does not fit a byte.</source>
        <translation>站号超出一个字节的范围。</translation>
    </message>
    <message>
        <source>Station %1 acknowledged %2 = %3 but holds %4. Write it again; if it stays, the sensor does not keep its calibration.</source>
        <translation>站号 %1 已确认 %2 = %3，但实际保存的是 %4。请重新写入；如仍如此，说明传感器没有保存校正参数。</translation>
    </message>
    <message>
        <source>Use: params, or params set NAME VALUE.</source>
        <translation>用法：params，或 params set 名称 数值。</translation>
    </message>
    <message>
        <source>Unknown parameter %1: use temperature-offset, humidity-offset, light-offset or light-scaling.</source>
        <translation>未知参数 %1：请使用 temperature-offset、humidity-offset、light-offset 或 light-scaling。</translation>
    </message>
    <message>
        <source>can be opened</source>
        <translation>可以打开</translation>
    </message>
    <message>
        <source>No serial device found. Plug in the USB adapter and try again.</source>
        <translation>没有找到串口设备。请插上 USB 适配器后重试。</translation>
    </message>
    <message>
        <source>No sensor answered the address read. Check the baud rate (%1) and the wiring; the address read works only with one sensor on the line.</source>
        <translation>没有传感器应答读地址命令。请检查波特率（%1）和接线；读地址时线路上只能接一个传感器。</translation>
    </message>
    <message>
        <source>Give a reference: --temperature REF, --humidity REF or both.</source>
        <translation>请给出参考值：--temperature REF、--humidity REF 或两者。</translation>
    </message>
    <message>
        <source>The readings did not settle within %1 s (%2 samples within %3). Keep the sensor and the reference out of draughts and try again, or give a larger --tolerance.</source>
        <translation>读数在 %1 秒内未稳定（%2 个采样相差不超过 %3）。请让传感器和参考仪器避开气流后重试，或给出更大的 --tolerance。</translation>
    </message>
    <message>
        <source>Reference temperature in °C.</source>
        <translation>参考温度（°C）。</translation>
    </message>
    <message>
        <source>Reference humidity in %RH.</source>
        <translation>参考湿度（%RH）。</translation>
    </message>
    <message>
        <source>Consecutive samples that must agree before the readings count as settled, 2 to %1 (default 5).</source>
        <translation>读数视为稳定前须一致的连续采样数，2 到 %1（默认 5）。</translation>
    </message>
    <message>
        <source>How far settled samples may spread, in °C and %RH (default 0.1).</source>
        <translation>稳定采样之间允许的最大差值，单位 °C 和 %RH（默认 0.1）。</translation>
    </message>
    <message>
        <source>Time between samples in ms, %1 to %2 (default 1000).</source>
        <translation>采样间隔（毫秒），%1 到 %2（默认 1000）。</translation>
    </message>
    <message>
        <source>Longest wait for settled readings in s, 1 to %1 (default 120).</source>
        <translation>等待读数稳定的最长时间（秒），1 到 %1（默认 120）。</translation>
    </message>
    <message>
        <source>Write an offset beyond -20.00 to 20.00 too.</source>
        <translation>超出 -20.00 到 20.00 的偏移也写入。</translation>
    </message>
    <message>
        <source>--temperature must be a number of °C, such as 23.5.</source>
        <translation>--temperature 必须是摄氏度数值，例如 23.5。</translation>
    </message>
    <message>
        <source>--humidity must be a number of %RH from 0 to 100, such as 45.</source>
        <translation>--humidity 必须是 0 到 100 之间的 %RH 数值，例如 45。</translation>
    </message>
    <message>
        <source>--samples must be a whole number from 2 to %1.</source>
        <translation>--samples 必须是 2 到 %1 之间的整数。</translation>
    </message>
    <message>
        <source>--time-limit must be a whole number of s from 1 to %1.</source>
        <translation>--time-limit 必须是 1 到 %1 之间的整数秒。</translation>
    </message>
    <message>
        <source>--tolerance must be a number from 0 to 10, such as 0.1.</source>
        <translation>--tolerance 必须是 0 到 10 之间的数，例如 0.1。</translation>
    </message>
    <message>
        <source>Waiting for %1 samples within %2 of each other...</source>
        <translation>正在等待 %1 个相差不超过 %2 的采样……</translation>
    </message>
    <message>
        <source>The %1 would become %2, beyond -20.00 to 20.00: check the reference and the sensor. Nothing was written; --force writes it anyway.</source>
        <translation>%1 将变为 %2，超出 -20.00 到 20.00：请检查参考值和传感器。未写入任何内容；--force 可强制写入。</translation>
    </message>
    <message>
        <source>The %1 would become %2, which the sensor cannot hold. Nothing was written.</source>
        <translation>%1 将变为 %2，传感器无法保存该值。未写入任何内容。</translation>
    </message>
    <message>
        <source>offsets read back: temperature-offset %1, humidity-offset %2</source>
        <translation>读回的偏移：temperature-offset %1，humidity-offset %2</translation>
    </message>
    <message>
        <source>Find the sensors on the line: at each baud rate (4800, 9600, 14400, 19200, or --baud), the address read, then a read at each station of --range. One try each unless --retries is given.</source>
        <translation>查找线路上的传感器：在每个波特率（4800、9600、14400、19200 或 --baud）下先读地址，再逐个读取 --range 中的站号。除非给出 --retries，每处只试一次。</translation>
    </message>
    <message>
        <source>Find out why the sensor does not answer: checks of the port, the line and the settings, then what to do.</source>
        <translation>查明传感器为何不应答：检查串口、线路和设置，然后给出处理办法。</translation>
    </message>
    <message>
        <source>Bring the readings to a reference instrument&apos;s: waits for settled readings, writes the offsets, reads them back and shows the difference left. Either reference may be given alone.</source>
        <translation>按参考仪器校正读数：等待读数稳定，写入偏移，读回核对，并显示剩余差值。可只给出其中一个参考值。</translation>
    </message>
    <message>
        <source>Give a batch of sensors their addresses, one sensor at a time: waits for it, writes the next free address of the plan, checks it there, calibrates it when references are given, and appends a row to the record.</source>
        <translation>为一批传感器逐个设置地址：等待传感器接入，写入计划中下一个未用的地址，在新地址核对，给出参考值时进行校正，并在记录中追加一行。</translation>
    </message>
    <message>
        <source>Every address of the plan is used in this batch (the record file says so): give more with --addresses, or start a new record.</source>
        <translation>计划中的地址在本批中均已使用（见记录文件）：请用 --addresses 给出更多地址，或新建记录。</translation>
    </message>
    <message>
        <source>A sensor answers at address %1: it becomes %2.</source>
        <translation>地址为 %1 的传感器已应答：将改为 %2。</translation>
    </message>
    <message>
        <source>Connect the next sensor alone and press Enter; q and Enter to stop.</source>
        <translation>请单独接入下一个传感器并按回车；输入 q 并回车结束。</translation>
    </message>
    <message>
        <source>Waiting for one sensor on %1 (Ctrl+C stops)...</source>
        <translation>正在等待 %1 上的一个传感器（Ctrl+C 停止）……</translation>
    </message>
    <message>
        <source>This sensor already has address %1 from this batch: it is not given another. Connect the next sensor.</source>
        <translation>该传感器已在本批中获得地址 %1，不再分配新地址。请接入下一个传感器。</translation>
    </message>
    <message>
        <source>Several sensors answer at once (or the line is noisy): connect one sensor at a time.</source>
        <translation>多个传感器同时应答（或线路有干扰）：请一次只接一个传感器。</translation>
    </message>
    <message>
        <source>The sensor acknowledged the new address %1, but does not answer there: recorded as failed, address %1 stays free.</source>
        <translation>传感器已确认新地址 %1，但在该地址不应答：记录为失败，地址 %1 仍可使用。</translation>
    </message>
    <message>
        <source>The addresses to give, in order, such as 2-20 (each 1 to 35).</source>
        <translation>依次分配的地址，例如 2-20（每个 1 到 35）。</translation>
    </message>
    <message>
        <source>The batch&apos;s CSV record, appended to; it tells which addresses are used.</source>
        <translation>本批的 CSV 记录（追加写入），据此得知哪些地址已用。</translation>
    </message>
    <message>
        <source>One sensor, without questions (for scripts).</source>
        <translation>只处理一个传感器，不提问（用于脚本）。</translation>
    </message>
    <message>
        <source>Give the plan and the record: --addresses 2-20 --record FILE.csv</source>
        <translation>请给出地址计划和记录文件：--addresses 2-20 --record FILE.csv</translation>
    </message>
    <message>
        <source>--addresses must be addresses from 1 to 35, such as 2-20.</source>
        <translation>--addresses 必须是 1 到 35 之间的地址，例如 2-20。</translation>
    </message>
    <message>
        <source>Every address of the plan is given.</source>
        <translation>计划中的地址已全部分配。</translation>
    </message>
    <message>
        <source>the port %1 exists</source>
        <translation>串口 %1 存在</translation>
    </message>
    <message>
        <source>The port is not there. Plug in the adapter, then find its name with: tlx3097-cli ports</source>
        <translation>串口不存在。请插上适配器，然后用 tlx3097-cli ports 查找其名称。</translation>
    </message>
    <message>
        <source>this user may open it</source>
        <translation>当前用户可以打开它</translation>
    </message>
    <message>
        <source>This user may not open the port.</source>
        <translation>当前用户无权打开该串口。</translation>
    </message>
    <message>
        <source>Join the dialout group: %1, then log in again.</source>
        <translation>请加入 dialout 组：%1，然后重新登录。</translation>
    </message>
    <message>
        <source>no other program holds it</source>
        <translation>没有其他程序占用它</translation>
    </message>
    <message>
        <source>Another program holds the port. Close it (the window tool, a terminal program) and try again.</source>
        <translation>另一个程序占用了该串口。请关闭它（窗口工具、终端程序）后重试。</translation>
    </message>
    <message>
        <source>%1 holds the port. Close it, or stop it: kill %2.</source>
        <translation>%1 占用了该串口。请关闭它，或结束它：kill %2。</translation>
    </message>
    <message>
        <source>brltty is a braille display service that takes USB serial adapters; without a braille display remove it: sudo apt remove brltty</source>
        <translation>brltty 是盲文显示器服务，会占用 USB 串口适配器；如不使用盲文显示器，请卸载：sudo apt remove brltty</translation>
    </message>
    <message>
        <source>our own request does not come back to us</source>
        <translation>发出的请求没有被回送</translation>
    </message>
    <message>
        <source>station %1 answers at %2 baud</source>
        <translation>站号 %1 在 %2 波特率下应答</translation>
    </message>
    <message>
        <source>The sensor answers. The adapter echoes each request; this program skips the echo, other tools may not.</source>
        <translation>传感器有应答。适配器会回送每个请求；本程序会跳过回送，其他工具可能不会。</translation>
    </message>
    <message>
        <source>The sensor answers: nothing is wrong with the line or these settings.</source>
        <translation>传感器有应答：线路和这些设置都没有问题。</translation>
    </message>
    <message>
        <source>replies arrive once the sensor has sent them: %1 ms later (the median of %2), beyond wire time and turn-around</source>
        <translation>传感器发出应答后即可收到：除去线路传输时间和传感器的响应时间，还晚 %1 ms（%2 次的中位数）</translation>
    </message>
    <message>
        <source>The sensor answers, but its replies reach this computer about %1 ms after it finished them: the USB adapter holds what it receives until its latency timer runs out, which adds that much to every read.</source>
        <translation>传感器有应答，但应答在传感器发完约 %1 ms 后才到达本机：USB 适配器会把收到的数据留到其延迟定时器（latency timer）到时才送出，每次读取都因此变慢这么多。</translation>
    </message>
    <message>
        <source>Its latency timer is %1 ms (%2). Set it to 1 ms in the Device Manager: the port's Properties, Port Settings, Advanced, Latency Timer; then unplug the adapter and plug it in again.</source>
        <translation>它的延迟定时器为 %1 ms（%2）。请在设备管理器中改为 1 ms：该端口的属性、端口设置、高级、Latency Timer；然后拔下适配器再插上。</translation>
    </message>
    <message>
        <source>Its driver shows no latency timer here: look for one in the Device Manager (the port's Properties, Port Settings, Advanced) or the maker's own settings, use an adapter without one, or poll fewer stations per interval.</source>
        <translation>它的驱动程序在这里没有显示延迟定时器：请在设备管理器（该端口的属性、端口设置、高级）或厂家自己的设置中查找，或换用没有延迟定时器的适配器，或减少每个周期轮询的站数。</translation>
    </message>
    <message>
        <source>Its latency timer is %1 ms (%2). Set it to 1 ms: echo 1 | sudo tee %2 (until the adapter is plugged in again; a udev rule keeps it).</source>
        <translation>它的延迟定时器为 %1 ms（%2）。改为 1 ms：echo 1 | sudo tee %2（在适配器重新插上之前有效；用 udev 规则可以一直保持）。</translation>
    </message>
    <message>
        <source>Its driver shows no latency timer: look for one in the maker's own tools, use an adapter without one, or poll fewer stations per interval.</source>
        <translation>它的驱动程序没有提供延迟定时器：请在厂家自己的工具中查找，或换用没有延迟定时器的适配器，或减少每个周期轮询的站数。</translation>
    </message>
    <message>
        <source>%1 bytes arrive that form no valid reply</source>
        <translation>收到 %1 个字节，但不构成有效应答</translation>
    </message>
    <message>
        <source>anything at all arrives</source>
        <translation>收到任何数据</translation>
    </message>
    <message>
        <source>Bytes arrive but never form a valid reply, at any baud rate. Swap the A and B wires, put a 120 ohm terminator at the far end of a long line, and check the sensor&apos;s baud rate.</source>
        <translation>收到了数据，但在任何波特率下都不构成有效应答。请对调 A、B 线，在长线路远端加 120 欧终端电阻，并检查传感器的波特率。</translation>
    </message>
    <message>
        <source>Only our own request comes back: the adapter echoes what it sends, or the RS-485 line is wired back to its receiver, and no sensor answers. Switch the adapter&apos;s echo off (or use one without), check the wiring and the sensor&apos;s power.</source>
        <translation>只收到自己发出的请求：适配器回送了发出的数据，或 RS-485 线路接回了接收端，且没有传感器应答。请关闭适配器的回送（或换用无回送的适配器），检查接线和传感器电源。</translation>
    </message>
    <message>
        <source>Replies to the address read at %1 baud run into each other: several sensors seem to be on the line, none at station %2. Find them with: tlx3097-cli scan --baud %1</source>
        <translation>%1 波特率下读地址的应答相互冲突：线路上似乎有多个传感器，但站号 %2 没有传感器。请用 tlx3097-cli scan --baud %1 查找。</translation>
    </message>
    <message>
        <source>Nothing arrives at any baud rate. Check the sensor&apos;s power, the wiring (A to A, B to B), and that the adapter switches its direction by itself (automatic send/receive control).</source>
        <translation>在任何波特率下都收不到数据。请检查传感器电源、接线（A 接 A，B 接 B），以及适配器能否自动切换收发方向（自动收发控制）。</translation>
    </message>
    <message>
        <source>a sensor answers at %1 baud, station %2</source>
        <translation>有传感器在 %1 波特率、站号 %2 应答</translation>
    </message>
    <message>
        <source>a sensor answers the address read at %1 baud</source>
        <translation>有传感器在 %1 波特率下应答读地址</translation>
    </message>
    <message>
        <source>The sensor answers at %1 baud, station %2, not at %3 baud, station %4. Use: %5</source>
        <translation>传感器在 %1 波特率、站号 %2 应答，而不是 %3 波特率、站号 %4。请使用：%5</translation>
    </message>
    <message>
        <source>(in the window: choose %1 in 波特率 and click 保存设置).</source>
        <translation>（在窗口中：在 波特率 中选择 %1 并点击 保存设置）。</translation>
    </message>
    <message>
        <source>%1 takes no arguments: %2</source>
        <translation>%1 不接受参数：%2</translation>
    </message>
    <message>
        <source>%1 s left</source>
        <translation>剩余 %1 秒</translation>
    </message>
    <message>
        <source>%1 baud, address read</source>
        <translation>%1 波特率，读地址</translation>
    </message>
    <message>
        <source>%1 baud, station %2</source>
        <translation>%1 波特率，站号 %2</translation>
    </message>
    <message>
        <source>Stations to try, such as 1-35 (the default) or 1-247.</source>
        <translation>要尝试的站号，例如 1-35（默认）或 1-247。</translation>
    </message>
    <message>
        <source>--range must be stations from 1 to 247, such as 1-35 or 1,7,30.</source>
        <translation>--range 必须是 1 到 247 之间的站号，例如 1-35 或 1,7,30。</translation>
    </message>
    <message>
        <source>Scanning %1 at %2 baud, %3 stations each: %4 tries, at most %5 s. Ctrl+C stops and shows what was found.</source>
        <translation>正在扫描 %1，波特率 %2，每个波特率 %3 个站号：共 %4 次尝试，最多 %5 秒。Ctrl+C 停止并显示已找到的传感器。</translation>
    </message>
    <message>
        <source>No sensor answered. Find out why with: tlx3097-cli doctor --port %1</source>
        <translation>没有传感器应答。请用 tlx3097-cli doctor --port %1 查明原因。</translation>
    </message>
    <message>
        <source>--from must be the sensor&apos;s present address, a whole number from 1 to 247.</source>
        <translation>--from 必须是传感器当前的地址，1 到 247 之间的整数。</translation>
    </message>
    <message>
        <source>The sensor still answers at %1: its address was not changed.</source>
        <translation>传感器仍在地址 %1 应答：地址未被修改。</translation>
    </message>
    <message>
        <source>%1, and nothing answers at %2 or at %3: the new address may have been applied. Find the sensor with: tlx3097-cli address (one sensor on the line) or tlx3097-cli scan</source>
        <translation>%1，而地址 %2 和 %3 都没有应答：新地址可能已经生效。请用 tlx3097-cli address（线上只接一个传感器）或 tlx3097-cli scan 查找传感器</translation>
    </message>
    <message>
        <source>Station %1 acknowledged the new address %2</source>
        <translation>站号 %1 已确认新地址 %2</translation>
    </message>
    <message>
        <source>The change from %1 to %2 was not acknowledged</source>
        <translation>从 %1 改为 %2 未得到确认</translation>
    </message>
    <message>
        <source>The address was not changed.</source>
        <translation>地址未被修改。</translation>
    </message>
    <message>
        <source>The change from %1 to %2 was sent, but not checked. Check with: tlx3097-cli read --address %2</source>
        <translation>从 %1 改为 %2 的请求已发送，但未经核对。请用 tlx3097-cli read --address %2 检查</translation>
    </message>
    <message>
        <source>The sensor has address %1 already: nothing to change.</source>
        <translation>传感器的地址已经是 %1：无需修改。</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
    <message>
        <source>%1 is not a file of this kind: its first line is not &quot;%2&quot;. Give a new file, or one written by this command.</source>
        <translation>%1 不是此类文件：其第一行不是“%2”。请指定新文件，或由本命令写入的文件。</translation>
    </message>
    <message>
        <source>%1; its last line is incomplete</source>
        <translation>%1；其最后一行不完整</translation>
    </message>
    <message>
        <source>Cannot write %1: %2.</source>
        <translation>无法写入 %1：%2。</translation>
    </message>
    <message>
        <source>Stopped by %1 while waiting for settled readings.</source>
        <translation>等待读数稳定时收到 %1 而停止。</translation>
    </message>
    <message>
        <source>No offset was written.</source>
        <translation>未写入任何偏移。</translation>
    </message>
    <message>
        <source>Written and acknowledged: %1; not written: %2.</source>
        <translation>已写入并确认：%1；未写入：%2。</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Stopped by %1 while waiting for a sensor; nothing was written to it.</source>
        <translation>等待传感器时收到 %1 而停止；未向其写入任何内容。</translation>
    </message>
    <message>
        <source>The address of this sensor was not changed.</source>
        <translation>此传感器的地址未被修改。</translation>
    </message>
    <message>
        <source>The new address %1 was sent but not checked: recorded as interrupted. Check with: tlx3097-cli read --address %1</source>
        <translation>新地址 %1 已发送但未经核对：记录为 interrupted。请用 tlx3097-cli read --address %1 检查</translation>
    </message>
    <message>
        <source>The new address %1 was not acknowledged and nothing answers there: recorded as failed, address %1 stays free. The change may have been applied: find the sensor with: tlx3097-cli address</source>
        <translation>新地址 %1 未得到确认，且该地址没有应答：记录为 failed，地址 %1 保持空闲。修改可能已经生效：请用 tlx3097-cli address 查找传感器</translation>
    </message>
    <message>
        <source>Stopped by %1; sensors recorded in this session: %2 (in %3).</source>
        <translation>收到 %1 而停止；本次记录的传感器：%2 个（见 %3）。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has a comma: write the decimal point as a point, such as 1.5.</source>
        <translation>“%1”含有逗号：小数点请写成点，例如 1.5。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a decimal number: inf, nan and hexadecimal are not accepted.</source>
        <translation>“%1”不是十进制数：不接受 inf、nan 和十六进制。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a decimal number: give digits with a point, such as 1.5.</source>
        <translation>“%1”不是十进制数：请用数字和小数点，例如 1.5。</translation>
    </message>
    <message>
        <source>Stopped by %1 before the checks were done.</source>
        <translation>检查完成前收到 %1 而停止。</translation>
    </message>
    <message>
        <source>No answer from station %1 on %2 (%3). Check the baud rate (%4), the address and the wiring.</source>
        <translation>站号 %1 在 %2 上没有应答（%3）。请检查波特率（%4）、地址和接线。</translation>
    </message>
    <message>
        <source>Replies from station %1 failed the CRC check (%2). Check the wiring and the bus termination.</source>
        <translation>站号 %1 的应答未通过 CRC 校验（%2）。请检查接线和总线终端电阻。</translation>
    </message>
    <message>
        <source>Stopped by %1 before station %2 answered; nothing more was sent.</source>
        <translation>站号 %2 应答前收到 %1 而停止；之后未再发送任何请求。</translation>
    </message>
    <message>
        <source>The write of %1 was sent but not acknowledged: it may have been applied. Check with: %2</source>
        <translation>%1 的写入已发送但未得到确认：可能已经生效。请用以下命令检查：%2</translation>
    </message>
    <message>
        <source>%1 was not written.</source>
        <translation>%1 未写入。</translation>
    </message>
    <message>
        <source>1 attempt</source>
        <translation>尝试 1 次</translation>
    </message>
    <message>
        <source>%1 attempts</source>
        <translation>尝试 %1 次</translation>
    </message>
    <message>
        <source>log writes CSV; --json is for every other command.</source>
        <translation>log 输出 CSV；--json 适用于其他所有命令。</translation>
    </message>
    <message>
        <source>Stopped by %1.</source>
        <translation>收到 %1 而停止。</translation>
    </message>
    <message>
        <source>%1: %2 ok, %3, %4, %5, %6, %7 disconnected.</source>
        <translation>%1：%2 次成功，%3，%4，%5，%6，%7 次断开。</translation>
    </message>
    <message>
        <source>1 poll</source>
        <translation>1 次轮询</translation>
    </message>
    <message>
        <source>%1 polls</source>
        <translation>%1 次轮询</translation>
    </message>
    <message>
        <source>1 time-out</source>
        <translation>1 次超时</translation>
    </message>
    <message>
        <source>%1 time-outs</source>
        <translation>%1 次超时</translation>
    </message>
    <message>
        <source>1 CRC error</source>
        <translation>1 次 CRC 错误</translation>
    </message>
    <message>
        <source>%1 CRC errors</source>
        <translation>%1 次 CRC 错误</translation>
    </message>
    <message>
        <source>1 exception</source>
        <translation>1 次异常</translation>
    </message>
    <message>
        <source>%1 exceptions</source>
        <translation>%1 次异常</translation>
    </message>
    <message>
        <source>1 bad reply</source>
        <translation>1 次错误应答</translation>
    </message>
    <message>
        <source>%1 bad replies</source>
        <translation>%1 次错误应答</translation>
    </message>
    <message>
        <source>The log ends at its last whole row; free some space or give another file.</source>
        <translation>记录文件止于最后一整行；请释放磁盘空间或换一个文件。</translation>
    </message>
    <message>
        <source>Exit codes: 0 success, 2 usage error (nothing was sent), 3 port error, 4 no answer, 5 bad reply (CRC, exception), 6 verification failed, 7 output error (a file or standard output could not be written), 8 interrupted (SIGINT, SIGTERM, SIGHUP).</source>
        <translation>退出码：0 成功，2 用法错误（未发送任何内容），3 串口错误，4 无应答，5 应答错误（CRC、异常），6 校验失败，7 输出错误（文件或标准输出无法写入），8 被中断（SIGINT、SIGTERM、SIGHUP）。</translation>
    </message>
    <message>
        <source>Cannot write to standard output: %1.</source>
        <translation>无法写入标准输出：%1。</translation>
    </message>
    <message>
        <source>The command, then its arguments as the usage line shows them.</source>
        <translation>命令及其参数，如用法一行所示。</translation>
    </message>
    <message>
        <source>from 0 to 5</source>
        <translation> 0 到 5 </translation>
    </message>
    <message>
        <source>from -327.67 to 327.68</source>
        <translation> -327.67 到 327.68 </translation>
    </message>
    <message>
        <source>%1 is not a value %2 can hold: give a number %3.</source>
        <translation>%1 不是 %2 能保存的值：请给出一个数字，范围%3。</translation>
    </message>
    <message>
        <source>Station %1 acknowledged %2 = %3, but it was not read back. Check with: %4</source>
        <translation>站号 %1 已确认 %2 = %3，但未能读回。请用以下命令检查：%4</translation>
    </message>
    <message>
        <source>%1 cannot hold %2: its register would read back as %3. Give a value %4.</source>
        <translation>%1 不能保存 %2：其寄存器将读回为 %3。请给出范围%4的值。</translation>
    </message>
    <message>
        <source>Stopped by %1 before the end: the table shows what answered so far.</source>
        <translation>扫描未完成即收到 %1 而停止：表中为到目前为止应答的传感器。</translation>
    </message>
    <message>
        <source>the name %1 resolves</source>
        <translation>名称 %1 能解析</translation>
    </message>
    <message>
        <source>The name %1 is not known. Check its spelling and the DNS settings, or give the server&apos;s IP address.</source>
        <translation>名称 %1 无法解析。请检查拼写和 DNS 设置，或直接给出服务器的 IP 地址。</translation>
    </message>
    <message>
        <source>a connection to %1 is made</source>
        <translation>能建立到 %1 的连接</translation>
    </message>
    <message>
        <source>%1 refuses the connection: nothing listens on that port. Check the port in the server&apos;s settings (502 for Modbus TCP; a device server&apos;s TCP server port, such as 4001) and that its TCP server mode is on.</source>
        <translation>%1 拒绝连接：该端口上没有服务在监听。请检查服务器设置中的端口（Modbus TCP 为 502；串口服务器的 TCP 服务器端口，如 4001），并确认已开启其 TCP 服务器模式。</translation>
    </message>
    <message>
        <source>%1 does not answer the connection within a few seconds. Check the address, that the server is powered, and any firewall between.</source>
        <translation>%1 在几秒内没有响应连接。请检查地址、服务器是否通电，以及中间的防火墙。</translation>
    </message>
    <message>
        <source>%1 cannot be reached (%2). Check the network cable, the address and that this computer is in the server&apos;s subnet.</source>
        <translation>无法到达 %1（%2）。请检查网线、地址，以及本机是否与服务器在同一子网。</translation>
    </message>
    <message>
        <source>Cannot connect to %1: %2.</source>
        <translation>无法连接 %1：%2。</translation>
    </message>
    <message>
        <source>station %1 answers: the gateway reports exception %2 (%3)</source>
        <translation>站号 %1 应答：网关报告异常 %2（%3）</translation>
    </message>
    <message>
        <source>The gateway works, but the sensor behind it does not answer. Check the gateway&apos;s serial settings (the sensor&apos;s baud rate, 8N1), the RS-485 wiring (A to A, B to B) and the station.</source>
        <translation>网关工作正常，但其后的传感器没有应答。请检查网关的串口设置（传感器的波特率，8N1）、RS-485 接线（A 接 A，B 接 B）和站号。</translation>
    </message>
    <message>
        <source>The gateway has no path to unit id %1. Check how it routes unit ids to its serial ports.</source>
        <translation>网关没有到单元标识 %1 的路径。请检查网关如何把单元标识分配到各串口。</translation>
    </message>
    <message>
        <source>station %1 answers through %2</source>
        <translation>站号 %1 经 %2 应答</translation>
    </message>
    <message>
        <source>a reply comes from unit id %1, not %2</source>
        <translation>应答来自单元标识 %1，而不是 %2</translation>
    </message>
    <message>
        <source>A reply comes from unit id %1 instead of %2. Use --address %1, or check how the server maps unit ids.</source>
        <translation>应答来自单元标识 %1 而不是 %2。请使用 --address %1，或检查服务器如何映射单元标识。</translation>
    </message>
    <message>
        <source>Bytes arrive through the server but never form a valid reply. Check the server&apos;s serial settings (the sensor&apos;s baud rate, 8N1) and swap the A and B wires.</source>
        <translation>经服务器收到了数据，但始终不构成有效应答。请检查服务器的串口设置（传感器的波特率，8N1），并对调 A、B 线。</translation>
    </message>
    <message>
        <source>The connection is made but nothing answers behind it: look at the server&apos;s serial side. Check its baud rate setting (the sensor&apos;s rate, 8N1), the RS-485 wiring (A to A, B to B) and the station.</source>
        <translation>连接已建立，但其后没有任何应答：请检查服务器的串口一侧。检查其波特率设置（传感器的波特率，8N1）、RS-485 接线（A 接 A，B 接 B）和站号。</translation>
    </message>
    <message>
        <source>Serial port: COM1 to COM16, a device path, or a /dev/serial/by-id name; or rtuovertcp://HOST:PORT (a serial device server), tcp://HOST[:PORT] (a Modbus TCP gateway, port 502 by default) or mbaps://HOST[:PORT] (Modbus TCP over TLS, port 802 by default, with --cert, --key and --ca) (default: the port in the window&apos;s comm.set).</source>
        <translation>串口：COM1 到 COM16、设备路径或 /dev/serial/by-id 下的名称；或 rtuovertcp://主机:端口（串口服务器）、tcp://主机[:端口]（Modbus TCP 网关，默认端口 502）或 mbaps://主机[:端口]（基于 TLS 的 Modbus TCP，默认端口 802，需配合 --cert、--key 和 --ca）（默认：窗口程序 comm.set 中的串口）。</translation>
    </message>
    <message>
        <source>Baud rate (default: the window&apos;s comm.set, else 9600). Ignored over the network: the server&apos;s serial side has its own setting.</source>
        <translation>波特率（默认：窗口程序的 comm.set，否则 9600）。经网络时忽略：由服务器串口一侧自己的设置决定。</translation>
    </message>
    <message>
        <source>Response time-out in ms (default: from the baud rate, about 120 ms at 9600; 1000 ms over the network).</source>
        <translation>应答超时，单位毫秒（默认按波特率计算，9600 时约 120 毫秒；经网络时 1000 毫秒）。</translation>
    </message>
    <message>
        <source>Least time in ms from the end of one exchange to the next request, for slow gateways and sensors (default: the frame gap on a serial line, 0 over the network).</source>
        <translation>从一次通信结束到下一个请求的最短间隔，单位毫秒，用于较慢的网关和传感器（默认：串口线路上为帧间隔，经网络时为 0）。</translation>
    </message>
    <message>
        <source>Print every frame sent and received on standard error, with the time in ms and the bytes in hex (the MBAP header too over tcp:// and mbaps://).</source>
        <translation>在标准错误输出上打印收发的每一帧，带毫秒时间和十六进制字节（经 tcp:// 和 mbaps:// 时包括 MBAP 报头）。</translation>
    </message>
    <message>
        <source>--pause must be a whole number of ms from 0 to %1.</source>
        <translation>--pause 必须是 0 到 %1 之间的整数毫秒。</translation>
    </message>
    <message>
        <source>No answer from station %1 through %2 (%3). Check the server&apos;s serial settings (baud rate), the RS-485 wiring behind it and the address.</source>
        <translation>站号 %1 经 %2 没有应答（%3）。请检查服务器的串口设置（波特率）、其后的 RS-485 接线和地址。</translation>
    </message>
    <message>
        <source>The gateway %1 got no answer from station %2 (exception 11, %3). Check the gateway&apos;s serial settings (baud rate), the RS-485 wiring and the address.</source>
        <translation>网关 %1 没有收到站号 %2 的应答（异常 11，%3）。请检查网关的串口设置（波特率）、RS-485 接线和地址。</translation>
    </message>
    <message>
        <source>The gateway %1 has no path to unit id %2 (exception 10, %3). Check its routing of unit ids to serial ports.</source>
        <translation>网关 %1 没有到单元标识 %2 的路径（异常 10，%3）。请检查其单元标识到串口的路由设置。</translation>
    </message>
    <message>
        <source>The connection to %1 dropped (%2). Check the server and the network.</source>
        <translation>到 %1 的连接已断开（%2）。请检查服务器和网络。</translation>
    </message>
    <message>
        <source>gateway path unavailable</source>
        <translation>网关路径不可用</translation>
    </message>
    <message>
        <source>gateway target device failed to respond</source>
        <translation>网关目标设备无应答</translation>
    </message>
    <message>
        <source>The connection to %1 dropped; trying to connect again every second, each attempt up to %2 s.</source>
        <translation>到 %1 的连接已断开；每秒尝试重新连接一次，每次最多等待 %2 秒。</translation>
    </message>
    <message>
        <source>The connection to %1 is made again; polling goes on.</source>
        <translation>到 %1 的连接已恢复；继续循环读取。</translation>
    </message>
    <message>
        <source>network endpoint</source>
        <translation>网络端点</translation>
    </message>
    <message>
        <source>station %1</source>
        <translation>站号 %1</translation>
    </message>
    <message>
        <source>Scanning %1, %2 stations: at most %3 s. Ctrl+C stops and shows what was found.</source>
        <translation>正在扫描 %1，%2 个站号：最多 %3 秒。Ctrl+C 停止并显示已找到的传感器。</translation>
    </message>
    <message>
        <source>--port %1: %2.</source>
        <translation>--port %1：%2。</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>a failure, then what to do</comment>
        <translation>%1%2</translation>
    </message>
    <message>
        <source>Cannot open %1: %2.</source>
        <translation>无法打开 %1：%2。</translation>
    </message>
    <message>
        <source>Plug in the adapter, or list the ports with: tlx3097-cli ports</source>
        <translation>请插上适配器，或用 tlx3097-cli ports 列出串口。</translation>
    </message>
    <message>
        <source>Close that program (the window tool, a terminal) and try again.</source>
        <translation>请关闭该程序（窗口工具、终端程序）后重试。</translation>
    </message>
    <message>
        <source>Close it, or stop it (kill %1), and try again.</source>
        <translation>请关闭或结束它（kill %1）后重试。</translation>
    </message>
    <message>
        <source>Check the name, or give the server&apos;s address.</source>
        <translation>请检查名称，或直接给出服务器的地址。</translation>
    </message>
    <message>
        <source>Check the TCP port and that the server&apos;s TCP server mode is on.</source>
        <translation>请检查 TCP 端口，并确认服务器已开启 TCP 服务器模式。</translation>
    </message>
    <message>
        <source>Check the cable, the address and the subnet.</source>
        <translation>请检查网线、地址和子网。</translation>
    </message>
    <message>
        <source>Check the address and any firewall between.</source>
        <translation>请检查地址和中间的防火墙。</translation>
    </message>
    <message>
        <source>Check the adapter, or list the ports with: tlx3097-cli ports</source>
        <translation>请检查适配器，或用 tlx3097-cli ports 列出串口。</translation>
    </message>
    <message>
        <source>%1. %2</source>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>--%1 needs --rs485.</source>
        <translation>--%1 需要与 --rs485 一起使用。</translation>
    </message>
    <message>
        <source>--rs485 is for a serial port: the server behind %1 switches the RS-485 direction itself.</source>
        <translation>--rs485 只用于串口：%1 后面的服务器自己切换 RS-485 收发方向。</translation>
    </message>
    <message>
        <source>--rs485-rts must be high or low: RTS's level while sending.</source>
        <translation>--rs485-rts 必须是 high 或 low：发送时 RTS 的电平。</translation>
    </message>
    <message>
        <source>--%1 must be a whole number of ms from 0 to %2.</source>
        <translation>--%1 必须是 0 到 %2 之间的整数毫秒数。</translation>
    </message>
    <message>
        <source>Have the serial port's driver switch the RS-485 transceiver by RTS around each request (RTS high while sending, no delays), for the RS-485 ports of industrial PCs and boards; a port that cannot is refused. Not over the network.</source>
        <translation>由串口驱动在每次请求前后用 RTS 切换 RS-485 收发器（发送时 RTS 为高，无延时），用于工控机和板卡的 RS-485 口；不支持的端口会被拒绝。不能用于网络连接。</translation>
    </message>
    <message>
        <source>With --rs485: RTS's level while sending, high or low (default high).</source>
        <translation>与 --rs485 一起使用：发送时 RTS 的电平，high 或 low（默认 high）。</translation>
    </message>
    <message>
        <source>With --rs485: ms from switching RTS to the first bit, 0 to 100 (default 0).</source>
        <translation>与 --rs485 一起使用：从切换 RTS 到第一位的毫秒数，0 到 100（默认 0）。</translation>
    </message>
    <message>
        <source>With --rs485: ms from the last bit to switching RTS back, 0 to 100 (default 0).</source>
        <translation>与 --rs485 一起使用：从最后一位到切回 RTS 的毫秒数，0 到 100（默认 0）。</translation>
    </message>
    <message>
        <source>Leave out --rs485 where the adapter switches the direction itself (most USB–RS-485 adapters do); check with: tlx3097-cli doctor</source>
        <translation>适配器自己切换方向时（大多数 USB–RS-485 适配器如此）请去掉 --rs485；可用以下命令检查：tlx3097-cli doctor</translation>
    </message>
    <message>
        <source>--%1 is for an mbaps:// port (Modbus/TCP Security), which %2 is not.</source>
        <translation>--%1 只用于 mbaps:// 端口（Modbus/TCP 安全协议），而 %2 不是。</translation>
    </message>
    <message>
        <source>%1 needs --cert, --key and --ca: the certificate and key this program presents, and the CA that issued the server&apos;s certificate; --%2 is missing.</source>
        <translation>%1 需要 --cert、--key 和 --ca：本程序出示的证书和私钥，以及签发服务器证书的 CA；缺少 --%2。</translation>
    </message>
    <message>
        <source>With mbaps://: the certificate this program presents to the server (PEM; the chain after it, if any).</source>
        <translation>用于 mbaps://：本程序向服务器出示的证书（PEM 格式；如有证书链，跟在其后）。</translation>
    </message>
    <message>
        <source>With mbaps://: the private key of --cert (PEM, unencrypted).</source>
        <translation>用于 mbaps://：--cert 证书的私钥（PEM 格式，未加密）。</translation>
    </message>
    <message>
        <source>With mbaps://: the CA certificates (PEM) that alone may have issued the server&apos;s certificate, which must also name the host as given (its name, or its address as an IP SAN).</source>
        <translation>用于 mbaps://：唯一可签发服务器证书的 CA 证书（PEM 格式）；服务器证书还须载明所给的主机（其主机名，或以 IP SAN 载明其地址）。</translation>
    </message>
    <message>
        <source>Check the certificate, key and CA files.</source>
        <translation>请检查证书、私钥和 CA 文件。</translation>
    </message>
    <message>
        <source>Check that the CA file holds the CA that issued the server&apos;s certificate, and that the certificate names the host as given.</source>
        <translation>请检查 CA 文件中是否有签发服务器证书的 CA，以及该证书是否载明所给的主机。</translation>
    </message>
    <message>
        <source>Check that the server trusts the CA that issued our certificate, and that the certificate is one for a client.</source>
        <translation>请检查服务器是否信任签发本机证书的 CA，以及该证书是否为客户端证书。</translation>
    </message>
</context>
<context>
    <name>Line</name>
    <message>
        <source>only rtuovertcp://HOST:PORT (a serial device server), tcp://HOST[:PORT] (Modbus TCP) and mbaps://HOST[:PORT] (Modbus TCP over TLS) are URLs a port can be</source>
        <translation>只有 rtuovertcp://主机:端口（串口服务器）、tcp://主机[:端口]（Modbus TCP）和 mbaps://主机[:端口]（基于 TLS 的 Modbus TCP）这几种网址可以作为端口</translation>
    </message>
    <message>
        <source>the host is missing: give a name, an IPv4 address or an IPv6 address in brackets, such as tcp://[fd00::5]:502</source>
        <translation>没有指定主机：请给出主机名、IPv4 地址或方括号中的 IPv6 地址，如 tcp://[fd00::5]:502</translation>
    </message>
    <message>
        <source>the host must be a name, an IPv4 address or an IPv6 address in brackets, such as tcp://[fd00::5]:502</source>
        <translation>主机必须是主机名、IPv4 地址或方括号中的 IPv6 地址，如 tcp://[fd00::5]:502</translation>
    </message>
    <message>
        <source>the URL needs a TCP port, such as rtuovertcp://192.168.1.20:4001</source>
        <translation>网址需要 TCP 端口，如 rtuovertcp://192.168.1.20:4001</translation>
    </message>
    <message>
        <source>the TCP port must be a whole number from 1 to 65535</source>
        <translation>TCP 端口必须是 1 到 65535 之间的整数</translation>
    </message>
    <message>
        <source>nothing may follow HOST:PORT (no path, user or query)</source>
        <translation>主机:端口之后不能再有任何内容（路径、用户或查询）</translation>
    </message>
    <message>
        <source>no serial device has this name: give COM1 to COM16, a device path, or a /dev/serial/by-id name</source>
        <translation>没有这个名称的串口设备：请给出 COM1 到 COM16、设备路径或 /dev/serial/by-id 下的名称</translation>
    </message>
    <message>
        <source>it is not there</source>
        <translation>设备不存在</translation>
    </message>
    <message>
        <source>no permission</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>it is in use by another program</source>
        <translation>正被其他程序占用</translation>
    </message>
    <message>
        <source>it is in use by %1</source>
        <translation>正被 %1 占用</translation>
    </message>
    <message>
        <source>the host name is not known</source>
        <translation>主机名无法解析</translation>
    </message>
    <message>
        <source>the connection was refused</source>
        <translation>连接被拒绝</translation>
    </message>
    <message>
        <source>the network or host is unreachable (%1)</source>
        <translation>网络或主机不可达（%1）</translation>
    </message>
    <message>
        <source>no connection within a few seconds</source>
        <translation>几秒内未能建立连接</translation>
    </message>
    <message>
        <source>it would not open</source>
        <translation>无法打开</translation>
    </message>
    <message>
        <source>its driver cannot switch the RS-485 direction by RTS, which the rs485 setting asks for</source>
        <translation>其驱动不能用 RTS 切换 RS-485 收发方向，而 rs485 设置需要这样做</translation>
    </message>
    <message>
        <source>its driver cannot switch the RS-485 direction by RTS, which the rs485 setting asks for (%1)</source>
        <translation>其驱动不能用 RTS 切换 RS-485 收发方向，而 rs485 设置需要这样做（%1）</translation>
    </message>
    <message>
        <source>low latency asked of the driver: granted</source>
        <translation>已向驱动请求低延迟：已准许</translation>
    </message>
    <message>
        <source>low latency asked of the driver: the device does not know the request (%1)</source>
        <translation>已向驱动请求低延迟：该设备不支持此请求（%1）</translation>
    </message>
    <message>
        <source>low latency asked of the driver: refused (%1)</source>
        <translation>已向驱动请求低延迟：被拒绝（%1）</translation>
    </message>
    <message>
        <source>; the adapter's latency timer is %1 ms</source>
        <translation>；适配器的延迟定时器为 %1 毫秒</translation>
    </message>
    <message>
        <source>RS-485 direction by RTS: on, RTS %1 while sending, switched %2 ms before and %3 ms after</source>
        <translation>用 RTS 切换 RS-485 方向：已开启，发送时 RTS 为%1，提前 %2 毫秒切换，结束后 %3 毫秒切回</translation>
    </message>
    <message>
        <source>high</source>
        <translation>高</translation>
    </message>
    <message>
        <source>low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>RS-485 direction by RTS: the driver has it (off)</source>
        <translation>用 RTS 切换 RS-485 方向：驱动支持（未开启）</translation>
    </message>
    <message>
        <source>RS-485 direction by RTS: the driver has none (%1); the adapter switches by itself, if at all</source>
        <translation>用 RTS 切换 RS-485 方向：驱动不支持（%1）；如需切换，只能由适配器自己完成</translation>
    </message>
    <message>
        <source>RS-485 direction by RTS: could not be asked (%1)</source>
        <translation>用 RTS 切换 RS-485 方向：无法查询（%1）</translation>
    </message>
    <message>
        <source>after an mbaps:// URL the file needs the lines cert=FILE, key=FILE and ca=FILE, each once, and nothing else</source>
        <translation>mbaps:// 网址之后，文件须有 cert=文件、key=文件 和 ca=文件 三行，各一次，不能有其他内容</translation>
    </message>
    <message>
        <source>TLS cannot be set up: %1</source>
        <translation>无法建立 TLS：%1</translation>
    </message>
    <message>
        <source>the server&apos;s certificate failed verification: %1</source>
        <translation>服务器的证书未通过验证：%1</translation>
    </message>
    <message>
        <source>the server refused the TLS handshake with our certificate %1</source>
        <translation>服务器拒绝了使用本机证书 %1 的 TLS 握手</translation>
    </message>
</context>
</TS>
